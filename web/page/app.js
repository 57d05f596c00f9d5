// The page: takes a file, runs tabrel-csv on it inside the WebAssembly module (tabrel.js), and
// offers the result for download with the tool's messages, and the sheet in the preview. The
// module's file system lives in memory: nothing leaves the browser.
'use strict';

(() => {
  const $ = (id) => document.getElementById(id);
  const fileInput = $('file-input');
  const keepInput = $('keep-from');
  const outputName = $('output-name');
  const download = $('download');
  const messages = $('messages');
  const messageText = $('message-text');
  const work = '/work';

  let tabrel = null;       // the module
  let source = null;       // {name, bytes}: the file to convert
  let keepFrom = null;     // {name, bytes}: the database for --keep-from
  let result = null;       // {name, bytes}: the converted file
  let nameEdited = false;  // the user typed the output name
  let sheet = null;        // {name, bytes}: the database in the grid, which the edits change
  let editVersion = 0;     // counts the changes of the edits
  let savedVersion = 0;    // the edits as last downloaded

  function direction() {
    return document.querySelector('input[name="direction"]:checked').value;
  }

  // A file name as an operand of the tool: "-" would be standard input or output.
  function operand(name) {
    return name === '-' ? './-' : name;
  }

  // The file name without its last extension, as tabrel-csv --output-dir names its outputs.
  function stem(name) {
    const dot = name.lastIndexOf('.');
    return dot <= 0 ? name : name.slice(0, dot);
  }

  // Runs tabrel-csv with args; returns its exit status and what it printed.
  function run(args) {
    const encoder = new TextEncoder();
    const parts = args.map((arg) => encoder.encode(arg + '\0'));
    const length = parts.reduce((sum, part) => sum + part.length, 0);
    const address = tabrel._malloc(Math.max(length, 1));
    let at = address;
    for (const part of parts) {
      tabrel.HEAPU8.set(part, at);
      at += part.length;
    }
    const status = tabrel._web_run(address, length);
    tabrel._free(address);
    return {
      status,
      output: tabrel.UTF8ToString(tabrel._web_output()),
      messages: tabrel.UTF8ToString(tabrel._web_messages()),
    };
  }

  function cellsOf(path) {
    const sizeAddress = tabrel._malloc(4);
    const address = tabrel._web_cells(path, sizeAddress);
    const size = tabrel.HEAPU32[sizeAddress >> 2];
    tabrel._free(sizeAddress);
    return tabrel.HEAPU8.slice(address, address + size);
  }

  function withPath(path, call) {
    const bytes = new TextEncoder().encode(path + '\0');
    const address = tabrel._malloc(bytes.length);
    tabrel.HEAPU8.set(bytes, address);
    try {
      return call(address);
    } finally {
      tabrel._free(address);
    }
  }

  // Empties the work folder: each conversion sees only its own files.
  function clearWork(folder) {
    for (const name of tabrel.FS.readdir(folder)) {
      if (name === '.' || name === '..') {
        continue;
      }
      const path = folder + '/' + name;
      if (tabrel.FS.isDir(tabrel.FS.stat(path).mode)) {
        clearWork(path);
        tabrel.FS.rmdir(path);
      } else {
        tabrel.FS.unlink(path);
      }
    }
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

  // The name to save as: the input's, with the other extension, as tabrel-csv --output-dir
  // names its outputs; a name the user typed keeps its stem when the direction changes.
  function defaultOutputName() {
    const extension = direction() === 'to-pdb' ? '.pdb' : '.csv';
    const other = extension === '.pdb' ? '.csv' : '.pdb';
    if (source && !nameEdited) {
      outputName.value = stem(source.name) + extension;
    } else if (nameEdited && outputName.value.toLowerCase().endsWith(other)) {
      outputName.value = outputName.value.slice(0, -other.length) + extension;
    }
  }

  function updateOptions() {
    const toPdb = direction() === 'to-pdb';
    $('cells-only').disabled = toPdb;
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
    nameButton(download, 'Download', file && file.name);
  }

  // The longest name to save as: a browser writes a download under its name and a suffix of
  // its own first, and the folder takes 255 bytes.
  const longestName = 240;

  // The characters that the browser writes as "_" in the name of a download: the controls and
  // the marks and overrides of the writing direction.
  const replacedInDownloads = /[\u0000-\u001f\u007f\u200e\u200f\u202a-\u202e\u2066-\u2069]/g;

  // The name to save as made the name the download gets, so that the button, the database's
  // name and the file saved agree; the change is said in the messages.
  function takeDownloadName() {
    const name = outputName.value;
    const saved = name.replace(replacedInDownloads, '_');
    if (saved === name) {
      return '';
    }
    outputName.value = saved;
    const codes = [...new Set(name.match(replacedInDownloads))]
        .map((c) => 'U+' + c.codePointAt(0).toString(16).toUpperCase().padStart(4, '0'));
    return `The name to save as is "${saved}": the browser saves "_" for ${codes.join(', ')} ` +
           'in the name of a download.';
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

  // Converts the file with the options on the page and shows the outcome.
  function convert() {
    if (tabrel && source) {
      convertSource();
      counted();
    }
  }

  // The folder beside the input for a file of the page's own (the database for --keep-from,
  // an output named as the input): one that no file of the user's is named.
  function ownFolder(base, taken) {
    let folder = base;
    for (let n = 1; taken.includes(folder); ++n) {
      folder = `${base}.${n}`;
    }
    return folder;
  }

  function convertSource() {
    setResult(null);
    const toPdb = direction() === 'to-pdb';
    const renamed = takeDownloadName();
    const output = outputName.value;
    const problem = nameProblem(output);
    if (problem) {
      say(problem, true);
      dropEdits('there is no name to save as');
      sheet = null;
      TabrelPreview.clear('No sheet: give the name to save as.');
      showEdits();
      return;
    }
    clearWork(work);
    tabrel.FS.writeFile(operand(source.name), source.bytes);
    // An output named as the input is another file, as a download is: it is written in a
    // folder of its own.
    const taken = [source.name, output];
    const outputPath = output === source.name
        ? ownFolder('output', taken) + '/' + output : operand(output);
    if (outputPath !== operand(output)) {
      tabrel.FS.mkdir(outputPath.slice(0, outputPath.indexOf('/')));
    }
    const separators = $('separators').value;
    const args = ['-v', '--list-separator', separators[0], '--decimal-symbol', separators[1]];
    if ($('encoding').value === 'utf8') {
      args.push('--utf8');
    }
    if (!toPdb && $('cells-only').checked) {
      args.push('--cells-only');
    }
    if (toPdb && keepFrom) {
      const keepFolder = ownFolder('keep-from', taken);
      tabrel.FS.mkdir(keepFolder);
      const keepPath = keepFolder + '/' + keepFrom.name;
      tabrel.FS.writeFile(keepPath, keepFrom.bytes);
      args.push('--keep-from', keepPath);
      if ($('keep-spelling').checked) {
        args.push('--keep-spelling');
      }
    }
    args.push('--', direction(), operand(source.name), outputPath);
    const outcome = run(args);
    const failed = outcome.status !== 0;
    const said = outcome.messages.trimEnd() || (failed ? 'The conversion failed.' : 'Converted.');
    say(renamed ? renamed + '\n' + said : said, failed);
    if (!failed) {
      setResult({name: output, bytes: tabrel.FS.readFile(outputPath)});
    }
    // The preview shows the database: the one written, or the one read.
    const database = toPdb ? (failed ? null : outputPath) : operand(source.name);
    if (database) {
      showSheet(toPdb ? output : source.name, tabrel.FS.readFile(database),
                withPath(database, cellsOf), run(['--utf8', '--', 'info', database]));
    } else {
      dropEdits('the conversion failed');
      sheet = null;
      TabrelPreview.clear('No sheet: the conversion failed.');
    }
    showEdits();
  }

  function sameBytes(a, b) {
    return a.length === b.length && a.every((byte, i) => byte === b[i]);
  }

  // Shows the database name holds in the grid; the edits stay when it is the database shown.
  function showSheet(name, bytes, cellTable, info) {
    const same = sheet !== null && sameBytes(sheet.bytes, bytes);
    if (!same) {
      dropEdits('the sheet changed');
    }
    sheet = {name, bytes};
    // info fails for a database that breaks a rule: its cells are read only up to it.
    TabrelPreview.show(cellTable, info.output, info.status === 0, same);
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
  }

  // Writes the edited sheet through the converter: the entry layer writes the cells with the
  // edits as a CSV file of the cells alone, and to-pdb --keep-from the database in the grid
  // makes the database of it, so that the attributes, the sheet's numbers and records 1 and
  // 2 stay and a new cell gets the default attribute.
  function writeEdited() {
    const name = editedName();
    const problem = nameProblem(name);
    if (problem) {
      say(problem, true);
      return null;
    }
    const folder = '/edit';
    if (!tabrel.FS.analyzePath(folder).exists) {
      tabrel.FS.mkdir(folder);
    }
    clearWork(folder);
    tabrel.FS.mkdir(folder + '/keep');
    tabrel.FS.mkdir(folder + '/cells');
    const keep = 'keep/' + sheet.name;
    const csv = 'cells/' + stem(name) + '.csv';
    tabrel.FS.writeFile(folder + '/' + keep, sheet.bytes);
    const table = TabrelPreview.editTable();
    const address = tabrel._malloc(table.length);
    tabrel.HEAPU8.set(table, address);
    const written = withPath(folder + '/' + keep, (original) =>
      withPath(folder + '/' + csv, (path) =>
        tabrel._web_write_edited(original, address, table.length, path)));
    tabrel._free(address);
    if (written !== 0) {
      say(tabrel.UTF8ToString(tabrel._web_messages()), true);
      return null;
    }
    tabrel.FS.chdir(folder);
    try {
      const outcome = run(['-v', '--list-separator', ',', '--decimal-symbol', '.',
                           '--keep-from', keep, '--', 'to-pdb', csv, operand(name)]);
      const failed = outcome.status !== 0;
      say(outcome.messages.trimEnd() || (failed ? 'The database was not written.' : 'Written.'),
          failed);
      return failed ? null : {name, bytes: tabrel.FS.readFile(operand(name))};
    } finally {
      tabrel.FS.chdir(work);
      clearWork(folder);
    }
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
    if (tabrel) {
      clearWork(work);
      tabrel.FS.writeFile(operand(source.name), source.bytes);
      const isDatabase = withPath(operand(source.name), tabrel._web_is_database) === 1;
      document.querySelector(`input[name="direction"][value="${isDatabase ? 'to-csv' : 'to-pdb'}"]`)
          .checked = true;
    }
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
    const type = file.name.toLowerCase().endsWith('.csv') ? 'text/csv' : 'application/octet-stream';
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
  $('download-edited').addEventListener('click', () => {
    if (!tabrel || !sheet) {
      return;
    }
    const file = writeEdited();
    if (file) {
      save(file);
      savedVersion = editVersion;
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
  TabrelPreview.setChecker((text) => {
    const bytes = new TextEncoder().encode(text);
    const address = tabrel._malloc(Math.max(bytes.length, 1));
    tabrel.HEAPU8.set(bytes, address);
    const why = tabrel.UTF8ToString(tabrel._web_check_text(address, bytes.length));
    tabrel._free(address);
    return why;
  });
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
  // For the browser tests and the benchmark: the module and the tool's command line.
  window.tabrelPage = {
    ready: createTabrel().then((module) => {
      tabrel = module;
      tabrel.FS.mkdir(work);
      tabrel.FS.chdir(work);
      say('Choose or drop a file.', false);
      window.tabrelPage.module = module;
      if (source) {
        takeFile(new File([source.bytes], source.name));
      }
    }, (error) => say(loadFailure(error), true)),
    run: (args) => run(args),
    cells: (path) => withPath(path, cellsOf),
  };
})();
