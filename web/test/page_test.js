// The page in a real browser, against the command-line tools on the same
// bytes: opened from file://, fed the sample through the file input and the
// damaged sample through a drop, then a file that is no D88 image and one
// too large to read. The zip's files must equal what d88cut writes, byte for
// byte, and the JSON what d88info --json prints; no request may leave the
// page and the console must stay free of errors.
//
// node page_test.js PAGE.html TOOLS_DIR [SCREENSHOT.png]
// TOOLS_DIR holds d88cut, d88info and make_sample. Exits 77 (skipped) when
// chromium or the page is missing.
'use strict';
const assert = require('assert');
const childProcess = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

const kChromium = '/usr/bin/chromium';
const kSkipped = 77;
const kDamagedLength = 277000;  // the sample cut off inside track 63
const kLargestFile = 256 * 1024 * 1024;

const [pagePath, toolsDir, screenshotPath] = process.argv.slice(2);
if (!pagePath || !toolsDir) {
  console.error('usage: node page_test.js PAGE.html TOOLS_DIR [SCREENSHOT.png]');
  process.exit(2);
}
if (!fs.existsSync(kChromium)) {
  console.log(`skipped: ${kChromium} is not installed (Debian chromium)`);
  process.exit(kSkipped);
}
if (!fs.existsSync(pagePath)) {
  console.log(`skipped: ${pagePath} is not built (cmake --preset web && cmake --build --preset web)`);
  process.exit(kSkipped);
}
let chromium;
let fflate;
try {
  ({ chromium } = require('playwright-core'));
  fflate = require('fflate');
} catch (error) {
  console.log(`skipped: web/node_modules lacks playwright-core or fflate (run npm ci in web/): ${error.message}`);
  process.exit(kSkipped);
}

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'd88cut-page-'));
const tool = (name) => path.resolve(toolsDir, name);

// What d88cut writes for bytes, by file name, and what d88info --json prints.
function native(name, bytes) {
  const dir = fs.mkdtempSync(path.join(scratch, 'native-'));
  fs.writeFileSync(path.join(dir, name), bytes);
  childProcess.execFileSync(tool('d88cut'), [name], { cwd: dir, stdio: 'pipe' });
  const files = {};
  for (const entry of fs.readdirSync(dir)) {
    if (entry !== name) {
      files[entry] = fs.readFileSync(path.join(dir, entry));
    }
  }
  const json = childProcess.execFileSync(tool('d88info'), ['--json', name], { cwd: dir }).toString('utf8');
  return { files, json };
}

function sameFiles(zipBytes, expected) {
  const unzipped = fflate.unzipSync(new Uint8Array(zipBytes));
  assert.deepStrictEqual(Object.keys(unzipped).sort(), Object.keys(expected).sort());
  for (const [name, bytes] of Object.entries(expected)) {
    assert.ok(Buffer.from(unzipped[name]).equals(bytes), `${name} differs from what d88cut writes`);
  }
}

const results = [];
async function check(what, body) {
  try {
    await body();
    results.push([what, null]);
    console.log(`ok: ${what}`);
  } catch (error) {
    results.push([what, error]);
    console.log(`FAILED: ${what}\n${error && error.stack ? error.stack : error}`);
  }
}

async function main() {
  const samplePath = path.join(scratch, 'sample.d88');
  childProcess.execFileSync(tool('make_sample'), [samplePath]);
  const sample = fs.readFileSync(samplePath);
  const damaged = sample.subarray(0, kDamagedLength);
  const pageUrl = 'file://' + path.resolve(pagePath);

  const browser = await chromium.launch({ executablePath: kChromium, headless: true, args: ['--no-sandbox'] });
  const context = await browser.newContext({ acceptDownloads: true, locale: 'en-US', viewport: { width: 1400, height: 1000 } });
  const requests = [];
  const problems = [];
  context.on('request', (request) => requests.push(request.url()));
  const page = await context.newPage();
  page.on('console', (message) => {
    if (message.type() === 'error' || message.type() === 'warning') {
      problems.push(`console ${message.type()}: ${message.text()}`);
    }
  });
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  await page.goto(pageUrl);
  await page.waitForSelector('body[data-state="ready"]', { timeout: 30000 });

  const finished = () => page.waitForSelector('body[data-state="done"], body[data-state="error"]', { timeout: 60000 });
  const download = async (selector) => {
    const [file] = await Promise.all([page.waitForEvent('download'), page.click(selector)]);
    return fs.readFileSync(await file.path());
  };
  const rows = () => page.$$eval('#catalogue tbody tr', (all) => all.map((row) => ({
    name: row.cells[1].textContent, outcome: row.dataset.outcome, reason: row.cells[5].textContent })));

  let firstZip = null;
  await check('the sample, picked with the file input', async () => {
    await page.setInputFiles('#image', samplePath);
    await finished();
    assert.strictEqual(await page.getAttribute('body', 'data-state'), 'done');
    const recognition = await page.textContent('#recognition');
    assert.match(recognition, /image 0 at offset 0: Disk A を認識しました\./);
    assert.match(recognition, /image 1 at offset 348848: Disk B を認識しました\./);
    const table = await rows();
    assert.strictEqual(table.length, 21);
    assert.ok(table.every((row) => row.outcome === 'written'), JSON.stringify(table));
    assert.ok(await page.$eval('#map', (img) => img.complete && img.naturalWidth > 0 && img.src.startsWith('blob:')));
    assert.ok(await page.isVisible('#map'));
    const expected = native('sample.d88', sample);
    firstZip = await download('#download-zip');
    sameFiles(firstZip, expected.files);
    assert.strictEqual((await download('#download-json')).toString('utf8'), expected.json);
  });

  await check('the same image gives the same zip', async () => {
    await page.setInputFiles('#image', samplePath);
    await finished();
    assert.ok((await download('#download-zip')).equals(firstZip));
  });

  await check('the damaged sample, dropped on the page', async () => {
    const dataTransfer = await page.evaluateHandle((bytes) => {
      const transfer = new DataTransfer();
      transfer.items.add(new File([new Uint8Array(bytes)], 'damaged.d88'));
      return transfer;
    }, Array.from(damaged));
    await page.dispatchEvent('body', 'drop', { dataTransfer });
    await finished();
    assert.strictEqual(await page.getAttribute('body', 'data-state'), 'done');
    assert.match(await page.textContent('#recognition'), /image 0 at offset 0: Disk A を認識しました\./);
    const table = await rows();
    const outcome = Object.fromEntries(table.map((row) => [row.name, row]));
    assert.strictEqual(outcome.ADPCM100.outcome, 'written');
    assert.strictEqual(outcome.ADPCM101.outcome, 'short');
    assert.match(outcome.ADPCM101.reason, /the image file ends 216 bytes into sector C 31 H 1 R 8 N 1 of track 63/);
    for (const name of ['ADPCM102', 'ADPCM103', 'ADPCM104', 'ADPCM105', 'ADPCM106']) {
      assert.strictEqual(outcome[name].outcome, 'skipped', name);
      assert.match(outcome[name].reason, /^not written: /, name);
    }
    assert.ok(await page.$eval('#map', (img) => img.complete && img.naturalWidth > 0));
    if (screenshotPath) {
      // Tall enough to show the tracks the damage made unreadable.
      await page.setViewportSize({ width: 1400, height: 1250 });
      await page.$eval('#map-frame', (frame) => { frame.scrollTop = 0; });
      await page.screenshot({ path: screenshotPath });
      await page.setViewportSize({ width: 1400, height: 1000 });
    }
    const expected = native('damaged.d88', damaged);
    sameFiles(await download('#download-zip'), expected.files);
    assert.strictEqual((await download('#download-json')).toString('utf8'), expected.json);
  });

  await check('a file that is not a D88 image gets the no-disk notice', async () => {
    await page.setInputFiles('#image', { name: 'notes.txt', mimeType: 'text/plain', buffer: Buffer.from('not a disk\n'.repeat(100)) });
    await finished();
    assert.strictEqual(await page.getAttribute('body', 'data-state'), 'done');
    assert.ok(await page.isVisible('#notice'));
    assert.match(await page.textContent('#notice'), /^No Disk A or Disk B found in this file\. "notes\.txt": not a D88 image/);
    assert.ok(!(await page.isVisible('#download-zip')));
    assert.ok(!(await page.isVisible('#catalogue')));
  });

  await check('a file over 256 MiB is not read', async () => {
    const largePath = path.join(scratch, 'large.d88');
    fs.closeSync(fs.openSync(largePath, 'w'));
    fs.truncateSync(largePath, kLargestFile + 1);
    await page.setInputFiles('#image', largePath);
    await finished();
    assert.strictEqual(await page.getAttribute('body', 'data-state'), 'error');
    assert.match(await page.textContent('#status'), /larger than 256 MiB, so it was not read/);
  });

  await check('labels in Japanese and English, by the browser and by the switch', async () => {
    assert.strictEqual(await page.textContent('#language'), '日本語');
    await page.click('#language');
    assert.strictEqual(await page.textContent('#catalogue th:nth-child(2)'), 'ファイル');
    assert.strictEqual(await page.getAttribute('html', 'lang'), 'ja');
    await page.click('#language');
    const japanese = await browser.newContext({ locale: 'ja-JP' });
    const other = await japanese.newPage();
    await other.goto(pageUrl);
    await other.waitForSelector('body[data-state="ready"]', { timeout: 30000 });
    assert.strictEqual(await other.textContent('#language'), 'English');
    await japanese.close();
  });

  await check('no request leaves the page, and the console shows no error', async () => {
    const outside = requests.filter((url) => url !== pageUrl && !url.startsWith('blob:') && !url.startsWith('data:'));
    assert.deepStrictEqual(outside, []);
    assert.deepStrictEqual(problems, []);
  });

  await browser.close();
}

main().then(
  () => {
    fs.rmSync(scratch, { recursive: true, force: true });
    const failed = results.filter(([, error]) => error).length;
    console.log(`${results.length - failed} passed, ${failed} failed`);
    process.exit(failed === 0 && results.length > 0 ? 0 : 1);
  },
  (error) => {
    console.log(`FAILED: ${error && error.stack ? error.stack : error}`);
    process.exit(1);
  });
