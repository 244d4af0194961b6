// The page's size, raw and gzip-compressed, and how long it takes in
// chromium to analyse the sample and 64 x Disk A (the file read, the cut,
// the three reports and the zip, as the page's worker times it) against the
// native tools on the same bytes: d88cut alone, and d88cut with the three
// d88info reports, the same work the page does. The goal is the page within
// 4 times native d88cut. Not a test; nothing runs it but a person.
//
// node bench/page_bench.js PAGE.html TOOLS_DIR [ROUNDS]
// TOOLS_DIR holds d88cut, d88info and make_sample, best from a Release build.
'use strict';
const childProcess = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const zlib = require('zlib');
const { chromium } = require(path.join(__dirname, '..', 'web', 'node_modules', 'playwright-core'));

const kDiskALength = 348848;  // the sample's first image
const kGoal = 4;

const [pagePath, toolsDir, roundsWord] = process.argv.slice(2);
if (!pagePath || !toolsDir) {
  console.error('usage: node bench/page_bench.js PAGE.html TOOLS_DIR [ROUNDS]');
  process.exit(2);
}
const rounds = Number(roundsWord || 7);
const tool = (name) => path.resolve(toolsDir, name);
const median = (values) => values.slice().sort((a, b) => a - b)[Math.floor(values.length / 2)];

function nativeMs(args, dir) {
  const times = [];
  for (let i = 0; i < rounds; ++i) {
    const started = process.hrtime.bigint();
    childProcess.execFileSync(args[0], args.slice(1), { cwd: dir, stdio: 'ignore' });
    times.push(Number(process.hrtime.bigint() - started) / 1e6);
  }
  return median(times);
}

async function main() {
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'd88cut-page-bench-'));
  const sample = path.join(scratch, 'sample.d88');
  childProcess.execFileSync(tool('make_sample'), [sample]);
  const diskA = fs.readFileSync(sample).subarray(0, kDiskALength);
  const many = path.join(scratch, 'disk-a-x64.d88');
  fs.writeFileSync(many, Buffer.concat(Array(64).fill(diskA)));

  const page = fs.readFileSync(pagePath);
  console.log(`page: ${page.length} bytes, ${zlib.gzipSync(page, { level: 9 }).length} bytes gzip-compressed`);

  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args: ['--no-sandbox'] });
  const tab = await browser.newPage();
  await tab.goto('file://' + path.resolve(pagePath));
  await tab.waitForSelector('body[data-state="ready"]');
  console.log('| input | size | page ms | d88cut ms | page / d88cut | d88cut + 3 reports ms | page / same work | goal |');
  console.log('|---|---:|---:|---:|---:|---:|---:|---|');
  let missed = false;
  const breakdowns = [];
  for (const [label, file] of [['sample (Disk A + Disk B)', sample], ['64 x Disk A', many]]) {
    const times = [];
    let parts = null;
    for (let i = 0; i < rounds; ++i) {
      await tab.setInputFiles('#image', file);
      await tab.waitForSelector('body[data-state="done"]', { timeout: 120000 });
      const figures = await tab.$eval('#result', (element) => [element.dataset.milliseconds, element.dataset.timings]);
      times.push(Number(figures[0]));
      if (Number(figures[0]) === median(times)) {
        parts = figures[1];
      }
    }
    const pageMs = median(times);
    breakdowns.push(`${label}: the page's ${pageMs.toFixed(1)} ms, in ms: ${parts}`);
    const name = path.basename(file);
    const cutDir = fs.mkdtempSync(path.join(scratch, 'cut-'));
    fs.copyFileSync(file, path.join(cutDir, name));
    const cutMs = nativeMs([tool('d88cut'), name], cutDir);
    const reportsMs = nativeMs([tool('d88info'), name], cutDir) + nativeMs([tool('d88info'), '--json', name], cutDir) +
                      nativeMs([tool('d88info'), '--svg', name], cutDir);
    const ratio = pageMs / cutMs;
    missed = missed || ratio > kGoal;
    console.log(`| ${label} | ${fs.statSync(file).size} | ${pageMs.toFixed(1)} | ${cutMs.toFixed(1)} | ${ratio.toFixed(2)} | ` +
                `${(cutMs + reportsMs).toFixed(1)} | ${(pageMs / (cutMs + reportsMs)).toFixed(2)} | ` +
                `${ratio > kGoal ? `missed: > ${kGoal}` : `ok: <= ${kGoal}`} |`);
  }
  for (const line of breakdowns) {
    console.log(line);
  }
  await browser.close();
  fs.rmSync(scratch, { recursive: true, force: true });
  process.exit(missed ? 1 : 0);
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
