// The page: takes a file, runs tabrel-csv on it inside the WebAssembly module (tabrel.js) in a
// worker (worker.js), and offers the result for download with the tool's messages, and the
// sheet in the preview. The module's file system lives in memory: nothing leaves the browser.
'use strict';

(() => {
  const $ = (id) => document.getElementById(id);
  const fileInput = $('file-input');
  const keepInput = $('keep-from');
  const outputName = $('output-name');
  const download = $('download');
  const messages = $('messages');
  const messageText = $('message-text');

  let calls = null;        // the page's own module, for the check of a typed text
  let worker = null;       // the worker that runs the conversions
  let source = null;       // {name, bytes}: the file to convert
  let sourceIsWorkbook = false;  // it starts as a zip archive, as a workbook does
  let keepFrom = null;     // {name, bytes}: the database for --keep-from
  let result = null;       // {name, bytes}: the converted file
  let nameEdited = false;  // the user typed the output name
  let sheet = null;        // {name, bytes}: the database in the grid, which the edits change
  let editVersion = 0;     // counts the changes of the edits
  let savedVersion = 0;    // the edits as last downloaded

  function direction() {
    return document.querySelector('input[name="direction"]:checked').value;
  }

  // The file name without its last extension, as tabrel-csv --output-dir names its outputs.
  function stem(name) {
    const dot = name.lastIndexOf('.');
    return dot <= 0 ? name : name.slice(0, dot);
  }

  // Puts text in element with each of the file names in names isolated (<bdi>), so that a
  // right-to-left or override character of a name does not turn the text around it.
  function isolated(element, text, names) {
    const shown = [...new Set(names.filter(Boolean))].sort((a, b) => b.length - a.length);
    element.replaceChildren();
    let rest = text;
    while (rest) {
      let at = -1;
      let name = '';
      for (const candidate of shown) {
        const found = rest.indexOf(candidate);
        if (found >= 0 && (at < 0 || found < at)) {
          at = found;
          name = candidate;
        }
      }
      if (at < 0) {
        element.append(rest);
        break;
      }
      const bdi = document.createElement('bdi');
      bdi.textContent = name;
      element.append(rest.slice(0, at), bdi);
      rest = rest.slice(at + name.length);
    }
  }

  function fileNames() {
    return [source && source.name, outputName.value, keepFrom && keepFrom.name,
            sheet && sheet.name, editedName()];
  }

  // The tool's messages: a failure, warnings (the conversion is done, but the file says
  // something that needs a look) or a clean conversion, each in its own look and words.
  function say(text, failed) {
    const warnings = failed ? 0 : text.split('\n').filter((line) => line.includes(': warning: ')).length;
    isolated(messageText, text, fileNames());
    messages.classList.toggle('failed', failed);
    messages.classList.toggle('warned', warnings > 0);
    $('messages-heading').textContent = failed ? 'Messages: failed'
        : warnings ? `Messages: done, with ${warnings} ${warnings === 1 ? 'warning' : 'warnings'}`
        : 'Messages';
    messages.setAttribute('role', failed || warnings ? 'alert' : 'status');
  }

  // Whether the conversion reads or writes a workbook: it runs in the workbook module, and
  // the options of the CSV form mean nothing for it.
  function workbookJob() {
    return direction() === 'to-xlsx' || (direction() === 'to-pdb' && sourceIsWorkbook);
  }

  const extensions = {'to-pdb': '.pdb', 'to-csv': '.csv', 'to-xlsx': '.xlsx'};

  // The name to save as: the input's, with the output's extension, as tabrel-csv --output-dir
  // names its outputs; a name the user typed keeps its stem when the direction changes.
  function defaultOutputName() {
    const extension = extensions[direction()];
    const typed = Object.values(extensions)
        .find((other) => outputName.value.toLowerCase().endsWith(other));
    if (source && !nameEdited) {
      // A name that is an extension alone (".csv") has no stem to give.
      outputName.value = (source.name.lastIndexOf('.') === 0 ? 'Sheet' : stem(source.name)) +
                         extension;
    } else if (nameEdited && typed) {
      outputName.value = outputName.value.slice(0, -typed.length) + extension;
    }
  }

  function updateOptions() {
    const toPdb = direction() === 'to-pdb';
    for (const id of ['separators', 'encoding']) {
      $(id).disabled = workbookJob();
    }
    $('csv-only').hidden = !workbookJob();
    $('cells-only').disabled = direction() !== 'to-csv';
    keepInput.disabled = !toPdb;
    $('keep-from-clear').disabled = !toPdb || !keepFrom;
    $('keep-spelling').disabled = !toPdb || !keepFrom;
  }

  // A button that names the file it downloads, the name isolated.
  function nameButton(button, label, name) {
    button.replaceChildren(label);
    if (name) {
      const bdi = document.createElement('bdi');
      bdi.textContent = name;
      button.append(' ', bdi);
    }
  }

  function setResult(file) {
    result = file;
    download.disabled = !file;
    labelDownload();
  }

  // The conversion's download holds none of the edits in the grid, and says so while there are
  // any: those go into the database of "Download the database".
  function labelDownload() {
    nameButton(download, 'Download', result && result.name);
    if (result && TabrelPreview.editCount()) {
      download.append(' (without the edits)');
    }
  }

  // The longest name to save as: a browser writes a download under its name and a suffix of
  // its own first, and the folder takes 255 bytes.
  const longestName = 240;

  // The characters that the browser writes as "_" in the name of a download: the controls and
  // the marks and overrides of the writing direction.
  const replacedInDownloads = /[\u0000-\u001f\u007f\u200e\u200f\u202a-\u202e\u2066-\u2069]/g;

  // The name to save as made the name the download gets, so that the button, the database's
  // name and the file saved agree; each change is said in the messages.
  function takeDownloadName() {
    const name = outputName.value;
    const notes = [];
    let saved = name.replace(replacedInDownloads, '_');
    if (saved !== name) {
      const codes = [...new Set(name.match(replacedInDownloads))]
          .map((c) => 'U+' + c.codePointAt(0).toString(16).toUpperCase().padStart(4, '0'));
      notes.push(`the browser saves "_" for ${codes.join(', ')} in the name of a download`);
    }
    const trimmed = saved.replace(/^[.\s]+/, '');
    if (trimmed !== saved && trimmed) {
      saved = trimmed;
      notes.push('the browser saves no dot or space at the start of a name');
    }
    const shortened = shortenedName(saved);
    if (shortened !== saved) {
      notes.push(`the browser saves a file under a name of at most ${longestName} bytes, and ` +
                 `this one had ${utf8Length(saved)}`);
      saved = shortened;
    }
    if (notes.length === 0) {
      return '';
    }
    outputName.value = saved;
    return `The name to save as is "${saved}": ${notes.join('; ')}.`;
  }

  function utf8Length(text) {
    return new TextEncoder().encode(text).length;
  }

  // name cut to longestName bytes of UTF-8 at a character, its extension kept.
  function shortenedName(name) {
    if (utf8Length(name) <= longestName) {
      return name;
    }
    const dot = name.lastIndexOf('.');
    const extension = dot > 0 && utf8Length(name.slice(dot)) < longestName ? name.slice(dot) : '';
    let room = longestName - utf8Length(extension);
    let kept = '';
    for (const character of name.slice(0, name.length - extension.length)) {
      room -= utf8Length(character);
      if (room < 0) {
        break;
      }
      kept += character;
    }
    return kept + extension;
  }

  // Why the name to save as cannot be used, or ''.
  function nameProblem(name) {
    if (!validName(name)) {
      return 'Give the name of the file to save as (without "/").';
    }
    const length = new TextEncoder().encode(name).length;
    if (length > longestName) {
      return `The name to save as is ${length} bytes long: the browser saves a file under a ` +
             `name of at most ${longestName} bytes. Give a shorter name.`;
    }
    return '';
  }

  // The worker's jobs: each answered in the order sent. A module grown for a large file is
  // given back after it: the worker is ended and a new one started.
  const largeHeap = 64 << 20;
  const jobs = new Map();
  let nextJob = 0;
  let busyJobs = 0;

  function startWorker() {
    const started = new Worker('worker.js');
    const loaded = new Promise((resolve, reject) => {
      started.onmessage = ({data}) => {
        if (data.ready) {
          resolve();
        } else if (data.loading) {
          showBusy(0, 'Loading the workbook part of the converter...');
        } else if (data.loadError) {
          reject(new Error(data.loadError));
        } else {
          answer(data);
        }
      };
      started.onerror = (event) => {
        event.preventDefault();
        reject(new Error(event.message || 'the worker did not start'));
      };
    });
    worker = started;
    window.tabrelPage.workers = (window.tabrelPage.workers || 0) + 1;
    return loaded;
  }

  function answer({id, done, error, workbookMissing, heapBytes}) {
    const job = jobs.get(id);
    jobs.delete(id);
    window.tabrelPage.workerHeapBytes = heapBytes;
    if (heapBytes > largeHeap && jobs.size === 0) {
      worker.terminate();
      startWorker().catch((failure) => say(loadFailure(failure), true));
    }
    showBusy(-1);
    if (error) {
      job.reject(Object.assign(new Error(error), {workbookMissing}));
    } else {
      job.resolve(done);
    }
  }

  // Sends a job to the worker; the busy sign shows until it is answered.
  function send(kind, job, what) {
    const id = ++nextJob;
    showBusy(1, what);
    return new Promise((resolve, reject) => {
      jobs.set(id, {resolve, reject});
      worker.postMessage({id, kind, job});
    });
  }

  function showBusy(change, what) {
    busyJobs += change;
    const busy = $('busy');
    if (what) {
      isolated(busy, what, [source && source.name, editedName()]);
    }
    busy.hidden = busyJobs === 0;
    document.body.setAttribute('aria-busy', String(busyJobs > 0));
  }

  let converting = 0;  // the last conversion asked for: an earlier one's outcome is not shown

  // Converts the file with the options on the page and shows the outcome.
  async function convert() {
    if (!worker || !source) {
      return;
    }
    const ticket = ++converting;
    setResult(null);
    const renamed = takeDownloadName();
    const output = outputName.value;
    const problem = nameProblem(output);
    if (problem) {
      say(problem, true);
      dropEdits('there is no name to save as');
      sheet = null;
      TabrelPreview.clear('No sheet: give the name to save as.');
      showEdits();
      counted();
      return;
    }
    const separators = $('separators').value;
    let done;
    try {
      done = await send('convert', {
        source, output, direction: direction(), workbook: workbookJob(), separators,
        utf8: $('encoding').value === 'utf8',
        cellsOnly: $('cells-only').checked, keep: keepFrom, keepSpelling: $('keep-spelling').checked,
      }, `Converting ${source.name}...`);
    } catch (error) {
      if (ticket === converting) {
        say(error.workbookMissing
            ? `${source.name} was not converted: the workbook part of the converter ` +
              `(tabrel-xlsx) could not be loaded (${error.message}). Check the connection ` +
              'to the site, then choose the file again.'
            : `${source.name}: the conversion stopped: ${error.message}`, true);
        counted();
      }
      return;
    }
    if (ticket !== converting) {
      return;
    }
    const failed = done.status !== 0;
    const said = done.messages.trimEnd() || (failed ? 'The conversion failed.' : 'Converted.');
    say(renamed ? renamed + '\n' + said : said, failed);
    if (!failed) {
      setResult({name: output, bytes: done.result});
    }
    if (done.sheet) {
      showSheet(done.sheet);
    } else {
      dropEdits('the conversion failed');
      sheet = null;
      TabrelPreview.clear('No sheet: the conversion failed.');
    }
    showEdits();
    counted();
  }

  function sameBytes(a, b) {
    return a.length === b.length && a.every((byte, i) => byte === b[i]);
  }

  // Shows a database in the grid; the edits stay when it is the database shown.
  function showSheet({name, bytes, cells, info}) {
    const same = sheet !== null && sameBytes(sheet.bytes, bytes);
    if (!same) {
      dropEdits('the sheet changed');
    }
    sheet = {name, bytes};
    // info fails for a database that breaks a rule: its cells are read only up to it.
    TabrelPreview.show(cells, info.output, info.status === 0, same);
  }

  let dropped = '';  // what became of edits that a new sheet replaced
  function dropEdits(why) {
    const count = TabrelPreview.editCount();
    dropped = count === 0 ? ''
        : count === 1 ? `The edit of the sheet before was dropped: ${why}.`
        : `The ${count} edits of the sheet before were dropped: ${why}.`;
  }

  function unsavedEdits() {
    return TabrelPreview.editCount() > 0 && editVersion !== savedVersion;
  }

  // The name of the edited database: the name to save as, with ".pdb".
  function editedName() {
    return stem(outputName.value) + '.pdb';
  }

  function showEdits() {
    const count = TabrelPreview.editCount();
    $('edit-state').textContent = count
        ? `${count} ${count === 1 ? 'cell' : 'cells'} edited` +
          (unsavedEdits() ? ', not yet downloaded.' : ', downloaded.')
        : dropped || 'No cell edited.';
    $('undo').disabled = !TabrelPreview.canUndo();
    $('redo').disabled = !TabrelPreview.canRedo();
    const button = $('download-edited');
    button.disabled = count === 0;
    nameButton(button, 'Download the database', count ? editedName() : '');
    labelDownload();
  }

  // The edited sheet as a database, written in the worker (module_calls.js).
  async function writeEdited() {
    const name = editedName();
    const problem = nameProblem(name);
    if (problem) {
      say(problem, true);
      return null;
    }
    const done = await send('writeEdited', {sheet, edits: TabrelPreview.editTable(), name,
                                            stem: stem(name)}, `Writing ${name}...`);
    const failed = done.status !== 0;
    say(done.messages.trimEnd() || (failed ? 'The database was not written.' : 'Written.'),
        failed);
    return failed ? null : {name, bytes: done.result};
  }

  function validName(name) {
    return !(name === '' || name.includes('/') || name === '.' || name === '..');
  }

  async function readFile(file) {
    return {name: file.name, bytes: new Uint8Array(await file.arrayBuffer())};
  }

  // Counted for the browser tests, which wait for each outcome of a file or an option.
  function counted() {
    window.tabrelPage.conversions = (window.tabrelPage.conversions || 0) + 1;
  }

  // A file that could not be read, or a drop that gave none or several: nothing converted.
  function refuse(text) {
    source = null;
    setResult(null);
    $('file-name').replaceChildren();
    say(text, true);
    dropEdits('no file is chosen');
    sheet = null;
    TabrelPreview.clear('No sheet: no file is chosen.');
    showEdits();
    counted();
  }

  let taking = 0;  // the last file taken: a file that takes longer to read gives way to it

  // Takes a new file: the direction follows from its first bytes.
  async function takeFile(file) {
    const ticket = ++taking;
    let read;
    try {
      read = await readFile(file);
    } catch (error) {
      if (ticket === taking) {
        refuse(`${file.name}: the file could not be read (${error.message || error}). ` +
               'Choose it again once it is complete.');
      }
      return;
    }
    if (ticket !== taking) {
      return;
    }
    source = read;
    isolated($('file-name'), `${source.name}, ${source.bytes.length} bytes`, [source.name]);
    if (!worker) {
      return;  // taken once the converter is loaded
    }
    let detected;
    try {
      detected = await send('detect', {source}, `Reading ${source.name}...`);
    } catch (error) {
      if (ticket === taking) {
        refuse(`${source.name}: the file could not be read (${error.message}).`);
      }
      return;
    }
    if (ticket !== taking) {
      return;
    }
    sourceIsWorkbook = detected.isWorkbook;
    document.querySelector(
        `input[name="direction"][value="${detected.isDatabase ? 'to-csv' : 'to-pdb'}"]`)
        .checked = true;
    nameEdited = false;
    defaultOutputName();
    updateOptions();
    convert();
  }

  fileInput.addEventListener('change', () => {
    if (fileInput.files.length) {
      takeFile(fileInput.files[0]);
      // The same file chosen again, changed or not, is read again.
      fileInput.value = '';
    }
  });
  keepInput.addEventListener('change', async () => {
    keepFrom = keepInput.files.length ? await readFile(keepInput.files[0]) : null;
    updateOptions();
    convert();
  });
  outputName.addEventListener('input', () => showEdits());
  $('keep-from-clear').addEventListener('click', () => {
    keepFrom = null;
    keepInput.value = '';
    updateOptions();
    convert();
  });
  for (const radio of document.querySelectorAll('input[name="direction"]')) {
    radio.addEventListener('change', () => {
      defaultOutputName();
      updateOptions();
      convert();
    });
  }
  for (const id of ['separators', 'encoding', 'cells-only', 'keep-spelling']) {
    $(id).addEventListener('change', convert);
  }
  outputName.addEventListener('input', () => {
    nameEdited = true;
  });
  outputName.addEventListener('change', convert);

  function save(file) {
    const type = file.name.toLowerCase().endsWith('.csv') ? 'text/csv'
        : file.name.toLowerCase().endsWith('.xlsx')
        ? 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet'
        : 'application/octet-stream';
    const url = URL.createObjectURL(new Blob([file.bytes], {type}));
    const link = document.createElement('a');
    link.href = url;
    link.download = file.name;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 10000);
  }

  download.addEventListener('click', () => {
    if (result) {
      save(result);
    }
  });
  $('download-edited').addEventListener('click', async () => {
    if (!worker || !sheet) {
      return;
    }
    const version = editVersion;
    let file;
    try {
      file = await writeEdited();
    } catch (error) {
      say(`The database was not written: ${error.message}`, true);
      return;
    }
    if (file) {
      save(file);
      savedVersion = version;
      showEdits();
    }
  });
  $('undo').addEventListener('click', () => TabrelPreview.undo());
  $('redo').addEventListener('click', () => TabrelPreview.redo());
  TabrelPreview.onEdit(() => {
    ++editVersion;
    dropped = '';
    showEdits();
  });
  TabrelPreview.setChecker((text) => calls.checkText(text));
  TabrelPreview.setColumnNames((column) => calls.columnName(column));
  // Edits not downloaded: the browser asks before the page goes.
  window.addEventListener('beforeunload', (event) => {
    if (unsavedEdits()) {
      event.preventDefault();
      event.returnValue = '';
    }
  });

  // A file dropped anywhere on the page.
  document.addEventListener('dragover', (event) => {
    event.preventDefault();
    document.body.classList.add('dragging');
  });
  document.addEventListener('dragleave', (event) => {
    if (!event.relatedTarget) {
      document.body.classList.remove('dragging');
    }
  });
  document.addEventListener('drop', (event) => {
    event.preventDefault();
    document.body.classList.remove('dragging');
    const files = event.dataTransfer.files;
    if (files.length === 1) {
      takeFile(files[0]);
    } else if (files.length > 1) {
      refuse(`${files.length} files were dropped: the page converts one file at a time. ` +
             'Drop or choose one of them.');
    }
  });

  // Why the module did not load, and what to do.
  function loadFailure(error) {
    if (location.protocol === 'file:') {
      return 'The converter cannot start from a file opened in the browser (file://): the ' +
             'browser loads its WebAssembly only from a web server. Serve the page\'s folder, ' +
             'for example with "python3 -m http.server --directory FOLDER 8000" (FOLDER: the ' +
             'folder of this index.html), and open http://127.0.0.1:8000/ instead.';
    }
    if (String(error).includes('CompileError') || String(error).includes('WebAssembly')) {
      return 'The browser did not let the converter (WebAssembly) start. A ' +
             'Content-Security-Policy of the site that serves this page may forbid it: its ' +
             'script-src must allow \'wasm-unsafe-eval\'. ' + `(${error})`;
    }
    return `The converter could not be loaded: ${error}`;
  }

  updateOptions();
  TabrelPreview.clear('The sheet appears here once a file is converted.');
  // For the browser tests and the benchmark: the page's own module and the tool's command
  // line in it (the conversions run in the worker's).
  window.tabrelPage = {};
  const loading = Promise.resolve().then(() => Promise.all([
    createTabrel().then((module) => {
      calls = tabrelCalls(module);
      window.tabrelPage.module = module;
    }),
    startWorker(),
  ]));
  window.tabrelPage.ready = loading.then(() => {
    say('Choose or drop a file.', false);
    if (source) {
      takeFile(new File([source.bytes], source.name));
    }
  }, (error) => {
    worker = null;
    say(loadFailure(error), true);
  });
  window.tabrelPage.run = (args) => calls.run(args);
  window.tabrelPage.cells = (path) => calls.cells(path);
})();
