// The worker's own part, after the zip writer and the module's loader in the
// same script: it starts the module from the bytes inlined here, analyses
// each file the page sends, and sends back plain data the page only shows.
'use strict';
const kLargestFileBytes = 256 * 1024 * 1024;
// Every entry of every zip carries this time, so that the same image always
// gives the same zip. Local time, as the zip format keeps it.
const kZipTime = new Date(1980, 0, 1, 12, 0, 0);

function wasmBytes() {
  const text = atob(kWasmBase64);
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; ++i) {
    bytes[i] = text.charCodeAt(i);
  }
  return bytes;
}

let d88cut = null;

// Milliseconds since the mark before, for the page's figures.
function lap(timings, what, since) {
  const now = performance.now();
  timings[what] = now - since;
  return now;
}

function analyse(bytes, name, timings) {
  let mark = performance.now();
  const address = d88cut._malloc(Math.max(bytes.length, 1));
  d88cut.HEAPU8.set(bytes, address);
  let analysis;
  try {
    analysis = new d88cut.PageAnalysis(address, bytes.length, name);
  } finally {
    d88cut._free(address);
  }
  mark = lap(timings, 'cut', mark);
  try {
    const files = [];
    for (let i = 0; i < analysis.fileCount(); ++i) {
      const fileName = analysis.fileName(i);
      // A view of the module's memory: copied before anything else runs.
      files.push({ name: fileName, bytes: analysis.fileBytes(i).slice() });
    }
    const result = { type: 'result', summary: JSON.parse(analysis.summaryJson()), files };
    mark = lap(timings, 'files', mark);
    const decoder = new TextDecoder();
    result.text = decoder.decode(analysis.textView());
    result.json = decoder.decode(analysis.jsonView());
    result.svg = decoder.decode(analysis.svgView());
    lap(timings, 'reports', mark);
    return result;
  } finally {
    analysis.delete();
  }
}

function zipOf(files) {
  if (files.length === 0) {
    return null;
  }
  const entries = {};
  for (const file of files) {
    entries[file.name] = file.bytes;
  }
  return fflate.zipSync(entries, { mtime: kZipTime });
}

self.onmessage = async (event) => {
  const file = event.data.file;
  try {
    if (file.size > kLargestFileBytes) {
      self.postMessage({ type: 'too-large' });
      return;
    }
    const started = performance.now();
    const timings = {};
    const bytes = new Uint8Array(await file.arrayBuffer());
    lap(timings, 'read', started);
    const result = analyse(bytes, file.name, timings);
    const zipped = performance.now();
    result.zip = zipOf(result.files);
    lap(timings, 'zip', zipped);
    // From the file's first byte read to the zip made, for bench/page_bench.js.
    result.milliseconds = performance.now() - started;
    result.timings = timings;
    const transfer = result.files.map((entry) => entry.bytes.buffer);
    if (result.zip) {
      transfer.push(result.zip.buffer);
    }
    self.postMessage(result, transfer);
  } catch (error) {
    self.postMessage({ type: 'failed', reason: String(error && error.message ? error.message : error) });
  }
};

createD88cutModule({ wasmBinary: wasmBytes(), print: () => {}, printErr: () => {} }).then(
  (module) => {
    d88cut = module;
    self.postMessage({ type: 'ready' });
  },
  (error) => self.postMessage({ type: 'failed', reason: String(error) }));
