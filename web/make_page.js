// Puts d88cut.html together: the template with its style sheet, the page's
// script, and the worker's script (zip writer, module loader, the module's
// bytes in base64, and the worker's own part) inlined. The policy admits
// the page's own script and style by their hashes and nothing else.
//
// node make_page.js WEB_DIR LOADER.js MODULE.wasm OUT.html
'use strict';
const crypto = require('crypto');
const fs = require('fs');
const path = require('path');

const [webDir, loaderPath, wasmPath, outPath] = process.argv.slice(2);
if (!outPath) {
  console.error('usage: node make_page.js WEB_DIR LOADER.js MODULE.wasm OUT.html');
  process.exit(2);
}
const read = (name) => fs.readFileSync(path.resolve(webDir, name), 'utf8');

// Inline text must not end its element early or open a comment in it.
function inlinable(what, text, closing) {
  for (const bad of [closing, '<!--', '<script']) {
    if (text.toLowerCase().includes(bad)) {
      console.error(`make_page.js: ${what} holds "${bad}" and cannot be inlined`);
      process.exit(1);
    }
  }
  return text;
}

const hash = (text) => `'sha256-${crypto.createHash('sha256').update(text, 'utf8').digest('base64')}'`;

const style = inlinable('page.css', read('page.css'), '</style');
const script = inlinable('page.js', read('page.js'), '</script');
const worker = inlinable('the worker', [
  read('node_modules/fflate/umd/index.js'),
  fs.readFileSync(loaderPath, 'utf8'),
  `const kWasmBase64 = '${fs.readFileSync(wasmPath).toString('base64')}';`,
  read('worker.js'),
].join('\n'), '</script');

const policy = [
  "default-src 'none'",
  `script-src ${hash(script)} 'wasm-unsafe-eval'`,
  `style-src ${hash(style)}`,
  'img-src blob: data:',
  'worker-src blob:',
  "connect-src 'none'",
  "base-uri 'none'",
  "form-action 'none'",
].join('; ');

const fill = { '@CSP@': policy, '@STYLE@': style, '@SCRIPT@': script, '@WORKER@': worker };
const page = read('page.html').replace(/@(CSP|STYLE|SCRIPT|WORKER)@/g, (key) => fill[key]);
fs.writeFileSync(outPath, page);
