// The page's own script: it takes a file picked or dropped, hands it to the
// worker, and shows what comes back. It never reads a file's bytes itself,
// so however hostile a file is, the page stays responsive.
'use strict';
(function () {
  const kLargestFile = 256 * 1024 * 1024;
  // A file whose analysis takes longer than this has the worker stopped;
  // no real image comes near it.
  const kLongestAnalysisMs = 120000;

  const kLabels = {
    en: {
      switchTo: '日本語',
      tagline: 'Cuts the files of Disk A and Disk B out of a D88 floppy-disk image, in this page: nothing to install, nothing uploaded.',
      pick: 'D88 image:',
      drop: 'Or drop the file anywhere on this page.',
      loading: 'Starting…',
      ready: 'Ready. Pick or drop a D88 image.',
      working: 'Reading %s…',
      done: '%s: done.',
      tooLarge: '%s is larger than 256 MiB, so it was not read. A D88 image of floppy disks is far smaller.',
      failed: 'The page could not analyse %s: %s',
      stopped: 'The analysis of %s took too long and was stopped.',
      noDisk: 'No Disk A or Disk B found in this file.',
      imageLine: 'image %d at offset %d',
      neither: 'neither disk',
      downloadZip: 'Download all files (zip)',
      downloadJson: 'Download the report (JSON)',
      colImage: 'image', colName: 'file', colSize: 'size', colRead: 'bytes read', colOutcome: 'outcome', colReason: 'why',
      written: 'written', short: 'short: the rest is zeros', skipped: 'not written', 'earlier-kept': 'earlier copy kept', failed: 'failed',
      mapHeading: 'Map of the disk',
      mapAlt: 'Map of the disk: every track and sector, coloured by the file it belongs to',
      reportHeading: 'd88info report',
      footer: 'Everything runs inside this page, offline. The same results as the d88cut and d88info commands on the same file.',
    },
    ja: {
      switchTo: 'English',
      tagline: 'D88 フロッピーディスクイメージから Disk A と Disk B のファイルを切り出します。インストール不要、アップロードもしません。',
      pick: 'D88 イメージ:',
      drop: 'ファイルをこのページのどこにでもドロップできます。',
      loading: '準備中…',
      ready: '準備ができました。D88 イメージを選ぶかドロップしてください。',
      working: '%s を読んでいます…',
      done: '%s: 完了しました。',
      tooLarge: '%s は 256 MiB を超えるため読み込みませんでした。フロッピーディスクの D88 イメージはずっと小さいはずです。',
      failed: '%s を解析できませんでした: %s',
      stopped: '%s の解析に時間がかかりすぎたため中止しました。',
      noDisk: 'このファイルには Disk A も Disk B も見つかりませんでした。',
      imageLine: 'イメージ %d (オフセット %d)',
      neither: 'どちらのディスクでもありません',
      downloadZip: 'すべてのファイルをダウンロード (zip)',
      downloadJson: 'レポートをダウンロード (JSON)',
      colImage: 'イメージ', colName: 'ファイル', colSize: 'サイズ', colRead: '読めたバイト数', colOutcome: '結果', colReason: '理由',
      written: '書き出し済み', short: '不足分はゼロ埋め', skipped: '書き出しなし', 'earlier-kept': '先のコピーを保持', failed: '失敗',
      mapHeading: 'ディスクのマップ',
      mapAlt: 'ディスクのマップ: 各トラックとセクタを、属するファイルの色で示します',
      reportHeading: 'd88info レポート',
      footer: 'すべてこのページの中で、オフラインで動きます。同じファイルに対する d88cut と d88info コマンドと同じ結果です。',
    },
  };

  const body = document.body;
  const input = document.getElementById('image');
  const status = document.getElementById('status');
  const languageButton = document.getElementById('language');
  let language = (navigator.language || '').toLowerCase().startsWith('ja') ? 'ja' : 'en';
  let statusKey = 'loading';
  let statusArgs = [];
  let shown = null;      // the last result, kept to show again in the other language
  let objectUrls = [];   // revoked when the next result replaces them
  let worker = null;
  let workerReady = false;
  let timer = null;
  let pending = null;    // a file given before the worker was ready

  function label(key, ...args) {
    let text = kLabels[language][key];
    for (const arg of args) {
      text = text.replace(/%[sd]/, String(arg));
    }
    return text;
  }

  function setStatus(state, key, ...args) {
    body.dataset.state = state;
    statusKey = key;
    statusArgs = args;
    status.textContent = label(key, ...args);
    input.disabled = state === 'working' || state === 'loading';
  }

  function applyLanguage() {
    document.documentElement.lang = language;
    for (const element of document.querySelectorAll('[data-label]')) {
      element.textContent = label(element.dataset.label);
    }
    languageButton.textContent = label('switchTo');
    status.textContent = label(statusKey, ...statusArgs);
    document.getElementById('map').alt = label('mapAlt');
    if (shown) {
      render(shown);
    }
  }

  function element(tag, text, className) {
    const made = document.createElement(tag);
    if (text !== undefined) {
      made.textContent = text;
    }
    if (className) {
      made.className = className;
    }
    return made;
  }

  function objectUrl(parts, type) {
    const url = URL.createObjectURL(new Blob(parts, { type }));
    objectUrls.push(url);
    return url;
  }

  // Makes the downloads and the map's picture once per result.
  function prepare(result) {
    for (const url of objectUrls) {
      URL.revokeObjectURL(url);
    }
    objectUrls = [];
    result.fileUrls = new Map();
    for (const file of result.files) {
      result.fileUrls.set(file.name, objectUrl([file.bytes], 'application/octet-stream'));
    }
    result.zipUrl = result.zip ? objectUrl([result.zip], 'application/zip') : null;
    result.jsonUrl = objectUrl([result.json], 'application/json');
    // An <img> shows the map as a picture: nothing in an SVG shown so can run.
    result.mapUrl = objectUrl([result.svg], 'image/svg+xml');
  }

  function render(result) {
    const summary = result.summary;
    document.getElementById('result').hidden = false;
    document.getElementById('file-heading').textContent = result.name;
    const notice = document.getElementById('notice');
    notice.hidden = summary.recognised;
    notice.textContent = summary.recognised ? '' : label('noDisk') + ' ' + result.firstLine;

    const recognition = document.getElementById('recognition');
    recognition.replaceChildren();
    for (const image of summary.images) {
      const item = element('li');
      item.append(element('span', label('imageLine', image.index, image.offset) + ': '));
      if (image.disk) {
        item.append(element('span', image.message, 'disk'));
      } else {
        item.append(element('span', label('neither') + ' — ' + image.recognition));
      }
      recognition.append(item);
    }

    const zip = document.getElementById('download-zip');
    zip.hidden = !result.zipUrl;
    zip.href = result.zipUrl || '';
    zip.download = result.baseName + '-files.zip';
    const json = document.getElementById('download-json');
    json.href = result.jsonUrl;
    json.download = result.baseName + '-report.json';

    const table = document.getElementById('catalogue');
    const rows = table.tBodies[0];
    rows.replaceChildren();
    for (const entry of summary.catalogue) {
      const row = element('tr', undefined, entry.outcome);
      row.dataset.outcome = entry.outcome;
      row.append(element('td', String(entry.image), 'number'));
      const name = element('td');
      const url = entry.outcome === 'written' || entry.outcome === 'short' ? result.fileUrls.get(entry.name) : null;
      if (url) {
        const link = element('a', entry.name);
        link.href = url;
        link.download = entry.name;
        name.append(link);
      } else {
        name.textContent = entry.name;
      }
      row.append(name);
      row.append(element('td', String(entry.length), 'number'));
      row.append(element('td', String(entry.delivered), 'number'));
      row.append(element('td', label(entry.outcome), 'outcome'));
      row.append(element('td', entry.reason, 'reason'));
      rows.append(row);
    }
    table.hidden = summary.catalogue.length === 0;

    const map = document.getElementById('map');
    map.src = result.mapUrl;
    document.getElementById('report-text').textContent = result.text;
  }

  function startWorker() {
    workerReady = false;
    const source = document.getElementById('worker-source').textContent;
    const url = URL.createObjectURL(new Blob([source], { type: 'text/javascript' }));
    worker = new Worker(url);
    URL.revokeObjectURL(url);
    worker.onmessage = (event) => onWorkerMessage(event.data);
    worker.onerror = (event) => {
      event.preventDefault();
      failWorker(event.message || 'the worker stopped');
    };
  }

  function failWorker(reason) {
    clearTimeout(timer);
    worker.terminate();
    setStatus('error', 'failed', current ? current.name : '', reason);
    startWorker();
  }

  let current = null;

  function onWorkerMessage(message) {
    if (message.type === 'ready') {
      workerReady = true;
      if (pending) {
        const file = pending;
        pending = null;
        analyse(file);
      } else if (body.dataset.state === 'loading') {
        setStatus('ready', 'ready');
      }
      return;
    }
    clearTimeout(timer);
    if (message.type === 'result') {
      const result = message;
      result.name = current.name;
      result.baseName = current.name.replace(/\.[^.]*$/, '') || 'image';
      result.firstLine = result.text.split('\n', 1)[0];
      prepare(result);
      document.getElementById('result').dataset.milliseconds = result.milliseconds.toFixed(1);
      document.getElementById('result').dataset.timings = JSON.stringify(result.timings);
      shown = result;
      render(result);
      setStatus('done', 'done', current.name);
    } else if (message.type === 'too-large') {
      setStatus('error', 'tooLarge', current.name);
    } else {
      setStatus('error', 'failed', current ? current.name : '', message.reason);
    }
  }

  function analyse(file) {
    current = file;
    if (file.size > kLargestFile) {
      setStatus('error', 'tooLarge', file.name);
      return;
    }
    if (!workerReady) {
      pending = file;
      return;
    }
    setStatus('working', 'working', file.name);
    timer = setTimeout(() => {
      worker.terminate();
      setStatus('error', 'stopped', file.name);
      startWorker();
    }, kLongestAnalysisMs);
    worker.postMessage({ file });
  }

  input.addEventListener('change', () => {
    if (input.files.length > 0) {
      analyse(input.files[0]);
    }
    input.value = '';
  });
  window.addEventListener('dragover', (event) => {
    event.preventDefault();
    body.classList.add('dragging');
  });
  window.addEventListener('dragleave', (event) => {
    if (event.relatedTarget === null) {
      body.classList.remove('dragging');
    }
  });
  window.addEventListener('drop', (event) => {
    event.preventDefault();
    body.classList.remove('dragging');
    const files = event.dataTransfer ? event.dataTransfer.files : [];
    if (files.length > 0 && body.dataset.state !== 'working') {
      analyse(files[0]);
    }
  });
  languageButton.addEventListener('click', () => {
    language = language === 'ja' ? 'en' : 'ja';
    applyLanguage();
  });

  applyLanguage();
  setStatus('loading', 'loading');
  startWorker();
})();
