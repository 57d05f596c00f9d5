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
  let sourceIsDatabase = false;  // it is a sheet database
  let keepFrom = null;     // {name, bytes}: the database for --keep-from
  let result = null;       // {name, bytes}: the converted file
  let nameEdited = false;  // the user typed the output name
  let sheet = null;        // {name, bytes}: the database in the grid, which the edits change
  let editVersion = 0;     // counts the changes of the edits
  let savedVersion = 0;    // the edits as last downloaded
  let shown = null;        // the file and options whose outcome the page shows (settings())
  let dropped = null;      // a sheet with edits that another replaced, for Undo (snapshot())
  let against = null;      // {name, bytes, workbook}: the file the sheet is compared with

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
            sheet && sheet.name, against && against.name];
  }

  // The messages: a failure, warnings (the conversion is done, but the file says something
  // that needs a look) or a clean conversion, each in its own look and words.
  function say(text, failed) {
    const warnings = failed ? 0
        : text.split('\n').filter((line) => /^Warning: |: warning: /.test(line)).length;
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
    labelDownload();
  }

  // The one download: the conversion, with the edits of the grid in it when there are any
  // (the edited database, or the file converted from it).
  function labelDownload() {
    const count = TabrelPreview.editCount();
    const name = result ? result.name : count && sheet ? outputName.value : '';
    download.disabled = !name;
    nameButton(download, 'Download', name);
    if (name && count) {
      download.append(` (with ${count} edited ${count === 1 ? 'cell' : 'cells'})`);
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
      isolated(busy, what, [source && source.name, outputName.value]);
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
    const renamed = takeDownloadName();
    const output = outputName.value;
    const problem = nameProblem(output);
    if (problem) {
      setResult(null);
      say(problem, true);
      // A name replaces no sheet: edits stay, to be downloaded under a name that can be used.
      if (!TabrelPreview.editCount()) {
        sheet = null;
        TabrelPreview.clear('No sheet: give the name to save as.');
      }
      showEdits();
      counted();
      return;
    }
    const separators = $('separators').value;
    // A database is its own sheet database: the download is the database, with the edits.
    const asIs = direction() === 'to-pdb' && sourceIsDatabase;
    let done;
    download.disabled = true;
    try {
      done = await send(asIs ? 'open' : 'convert', {
        source, output, direction: direction(), workbook: workbookJob(), separators,
        utf8: $('encoding').value === 'utf8',
        cellsOnly: $('cells-only').checked, keep: keepFrom, keepSpelling: $('keep-spelling').checked,
      }, `Converting ${source.name}...`);
    } catch (error) {
      if (ticket === converting) {
        say(error.workbookMissing
            ? `${source.name} was not converted: the workbook part of the converter could ` +
              'not be loaded from the site. Check the connection to the site, then choose the ' +
              'file again.'
            : `${source.name}: the conversion stopped, as the converter met a fault it could ` +
              'not go on from (a file too large for the memory this browser gives a page ' +
              'is the likeliest). Choose the file again, or convert it with the tool.', true);
        setResult(null);
        showEdits();
        counted();
      }
      return;
    }
    if (ticket !== converting) {
      return;
    }
    const replacing = sheet !== null && TabrelPreview.editCount() > 0 &&
                      !(done.sheet && sameSheet(sheet, done.sheet));
    let before = null;
    if (replacing) {
      const choice = unsavedEdits() ? await ask() : 'drop';
      if (ticket !== converting) {
        return;
      }
      if (choice === 'download' && !await downloadWith(shown)) {
        keepShown('Nothing was downloaded, and the edits are kept');
        return;
      }
      if (choice === 'keep') {
        keepShown('The edits are kept');
        return;
      }
      before = snapshot();
    }
    const failed = done.status !== 0;
    const said = outcomeWords(done, {input: source.name, earlier: keepFrom && keepFrom.name,
                                     output}, done.sheet) ||
        (failed ? 'The conversion failed.'
        : asIs ? `${source.name} is a sheet database: the download is the database, with the ` +
                 'edits of the grid.'
        : 'Converted.');
    say(renamed ? renamed + '\n' + said : said, failed);
    setResult(failed ? null : {name: output, bytes: done.result});
    // Back to the sheet whose edits went with it (the option chosen again): they come back.
    const back = !before && dropped && !TabrelPreview.editCount() && done.sheet &&
                 sameSheet(dropped.sheet, done.sheet);
    if (back) {
      sheet = done.sheet;
      ({editVersion, savedVersion} = dropped);
      TabrelPreview.show(sheet.cells, sheet.info.output, sheet.info.status === 0, dropped.grid);
      const {count} = dropped;
      isolated(messageText, `${messageText.textContent}\nThe ` +
               `${count === 1 ? 'edit' : `${count} edits`} of this sheet ` +
               `${count === 1 ? 'is' : 'are'} back.`, fileNames());
      dropped = null;
      showChanges();
    } else if (done.sheet) {
      showSheet(done.sheet);
    } else {
      sheet = null;
      TabrelPreview.clear('No sheet: the conversion failed.');
    }
    shown = settings();
    if (before) {
      dropped = before;
      const {count} = before;
      isolated($('edit-state'), `The ${count === 1 ? 'edit' : `${count} edits`} of ` +
               `${before.settings.source.name} went with its sheet: Undo brings ` +
               `${count === 1 ? 'it' : 'them'} back.`, [before.settings.source.name]);
    }
    showEdits();
    counted();
  }

  // The file and the options on the page, as a download of the edits takes them.
  function settings() {
    return {source, sourceIsWorkbook, sourceIsDatabase, keepFrom, nameEdited,
            direction: direction(), separators: $('separators').value,
            encoding: $('encoding').value, cellsOnly: $('cells-only').checked,
            keepSpelling: $('keep-spelling').checked, output: outputName.value};
  }

  function setSettings(taken) {
    ({source, sourceIsWorkbook, sourceIsDatabase, keepFrom, nameEdited} = taken);
    document.querySelector(`input[name="direction"][value="${taken.direction}"]`).checked = true;
    $('separators').value = taken.separators;
    $('encoding').value = taken.encoding;
    $('cells-only').checked = taken.cellsOnly;
    $('keep-spelling').checked = taken.keepSpelling;
    outputName.value = taken.output;
    const files = new DataTransfer();
    if (keepFrom) {
      files.items.add(new File([keepFrom.bytes], keepFrom.name));
    }
    keepInput.files = files.files;
    isolated($('file-name'), source ? `${source.name}, ${source.bytes.length} bytes` : '',
             [source && source.name]);
    updateOptions();
  }

  // The change that would have replaced the edited sheet is undone: the file and options
  // whose outcome the page shows are back.
  function keepShown(why) {
    setSettings(shown);
    say(`${why}: the file and options are as they were.`, false);
    showEdits();
    counted();
  }

  // All that the page shows of a sheet and its edits, which Undo brings back.
  function snapshot() {
    return {settings: shown, result, sheet, grid: TabrelPreview.editState(), editVersion,
            savedVersion, count: TabrelPreview.editCount()};
  }

  function bringBack() {
    const back = dropped;
    dropped = null;
    ++converting;  // a conversion under way gives way to the sheet brought back
    setSettings(back.settings);
    shown = back.settings;
    result = back.result;
    sheet = back.sheet;
    editVersion = back.editVersion;
    savedVersion = back.savedVersion;
    TabrelPreview.show(sheet.cells, sheet.info.output, sheet.info.status === 0, back.grid);
    const count = TabrelPreview.editCount();
    say(`The ${count === 1 ? 'edit' : `${count} edits`} of ${back.settings.source.name} ` +
        `${count === 1 ? 'is' : 'are'} back, with its sheet and options.`, false);
    showEdits();
    showChanges();
  }

  // Asks what becomes of edits not yet downloaded when a change would replace their sheet:
  // 'keep' (the change is undone), 'download' (first) or 'drop'. Escape keeps them.
  function ask() {
    const dialog = $('ask');
    const cells = TabrelPreview.editedCells();
    const count = cells.length;
    isolated($('ask-text'), `${shown.source.name} has ${count} edited ` +
             `${count === 1 ? 'cell' : 'cells'} (${listed(cells)}), not yet downloaded. ` +
             'The change gives another sheet in place of this one.', [shown.source.name]);
    return new Promise((resolve) => {
      const answer = (choice) => {
        dialog.onclose = null;
        for (const button of dialog.querySelectorAll('button')) {
          button.onclick = null;
        }
        dialog.close();
        resolve(choice);
      };
      for (const button of dialog.querySelectorAll('button')) {
        button.onclick = () => answer(button.value);
      }
      dialog.onclose = () => answer('keep');
      dialog.showModal();
      $('ask-keep').focus();
    });
  }

  // Cell names as a list to read: the first ten, then how many more.
  function listed(cells) {
    const first = cells.slice(0, 10).join(', ');
    return cells.length > 10 ? `${first} and ${cells.length - 10} more` : first;
  }

  function sameBytes(a, b) {
    return a.length === b.length && a.every((byte, i) => byte === b[i]);
  }

  // The database name in a database's header (up to its first NUL), as a text.
  const headerName = (bytes) => {
    const field = bytes.subarray(0, 32);
    const end = field.indexOf(0);
    return new TextDecoder('windows-1252').decode(field.subarray(0, end < 0 ? 32 : end));
  };

  // The same sheet, whatever its database's name: a new name to save as renames the
  // database that a CSV file gives, and the edits of its sheet stay.
  function sameSheet(shownSheet, next) {
    const a = shownSheet.bytes;
    const b = next.bytes;
    return a.length === b.length && sameBytes(a.subarray(32), b.subarray(32));
  }

  // Shows a database in the grid; the edits stay when it is the sheet shown.
  function showSheet(next) {
    const same = sheet !== null && sameSheet(sheet, next);
    sheet = next;
    // info fails for a database that breaks a rule: its cells are read only up to it.
    TabrelPreview.show(next.cells, next.info.output, next.info.status === 0, same);
    showChanges();
  }

  function unsavedEdits() {
    return TabrelPreview.editCount() > 0 && editVersion !== savedVersion;
  }

  // The file the edited database is written as, in the module: named after the sheet's own
  // database name, which the tool names it after, so that the handheld takes it for the same
  // sheet; '' where no file name gives that name (the name to save as then names it).
  function editedName() {
    const name = headerName(sheet.bytes);
    return /^[\x20-\x7e]+$/.test(name) && !name.includes('/') && name !== '.' && name !== '..'
        ? name + '.pdb' : '';
  }

  function showEdits() {
    const count = TabrelPreview.editCount();
    if (count || !dropped) {
      $('edit-state').textContent = count
          ? `${count} ${count === 1 ? 'cell' : 'cells'} edited` +
            (unsavedEdits() ? ', not yet downloaded.' : ', downloaded.')
          : 'No cell edited.';
    }
    $('undo').disabled = !TabrelPreview.canUndo() && !dropped;
    $('redo').disabled = !TabrelPreview.canRedo();
    labelDownload();
  }

  // The edited sheet as a database, written in the worker (module_calls.js): {bytes, note},
  // the note saying what the database is named when that is not the sheet's own name, or
  // null after saying why it was not written.
  async function writeEdited(saveAs) {
    const own = headerName(sheet.bytes);
    const name = editedName() || stem(saveAs) + '.pdb';
    const done = await send('writeEdited', {sheet, edits: TabrelPreview.editTable(), name,
                                            stem: stem(name)}, `Writing ${saveAs}...`);
    if (done.status !== 0) {
      say(editedWords(done, saveAs) || 'The database was not written.', true);
      return null;
    }
    const named = headerName(done.result);
    const note = named === own ? ''
        : `${saveAs} holds the sheet under the name "${named}", not its own "${own}": the ` +
          'page names a database after a file name of ASCII characters only, and the ' +
          'handheld will take it for another sheet.';
    return {bytes: done.result, note, messages: editedWords(done, saveAs)};
  }

  // What a job of the worker found, in the page's words (words.js), with the names the user
  // gave; with database (the cells written or read), the line that sums it up.
  function outcomeWords(done, names, database) {
    const failed = done.status !== 0;
    const summary = failed || !database ? null
        : {...TabrelPreview.sizeOf(database.cells), bytes: done.result.length};
    return TabrelWords.conversion({items: done.items || [], checks: done.checks, failed, summary,
                                   messages: (done.messages || '').trimEnd()},
                                  names, {utf8: $('encoding').value === 'utf8'});
  }

  // The same for the edited sheet written as saveAs, or converted from it: the page says what
  // the download holds itself.
  function editedWords(done, saveAs) {
    return outcomeWords(done, {input: `${sheet.name} with the edits`, earlier: sheet.name,
                               output: saveAs}, null);
  }

  // Downloads the outcome of these settings (settings()) with the edits of the grid: the
  // edited database, or for a CSV file or a workbook the conversion of it; says which cells
  // the file holds. Returns whether it was downloaded.
  async function downloadWith(taken) {
    const cells = TabrelPreview.editedCells();
    const version = editVersion;
    const saveAs = taken.output;
    let file = result;
    let note = '';
    let messagesOf = '';
    try {
      if (cells.length) {
        const edited = await writeEdited(saveAs);
        if (!edited) {
          return false;
        }
        ({note} = edited);
        messagesOf = edited.messages;
        file = {name: saveAs, bytes: edited.bytes};
        if (taken.direction !== 'to-pdb') {
          const done = await send('convert', {
            source: {name: sheet.name, bytes: edited.bytes}, output: saveAs,
            direction: taken.direction, workbook: taken.direction === 'to-xlsx',
            separators: taken.separators, utf8: taken.encoding === 'utf8',
            cellsOnly: taken.cellsOnly, keep: null, keepSpelling: false,
          }, `Writing ${saveAs}...`);
          if (done.status !== 0) {
            say(editedWords(done, saveAs) || 'The conversion failed.', true);
            return false;
          }
          messagesOf = editedWords(done, saveAs);
          file = {name: saveAs, bytes: done.result};
        }
      }
    } catch (error) {
      say(`${saveAs} was not written: ${error.message}`, true);
      return false;
    }
    if (!file) {
      return false;
    }
    save(file);
    savedVersion = version;
    if (cells.length) {
      const own = headerName(sheet.bytes);
      const differs = !note && taken.direction === 'to-pdb' && stem(saveAs) !== own
          ? `\n${saveAs} holds the sheet "${own}", the name the handheld knows it by: the ` +
            'name to save as names the file only.' : '';
      say(`${saveAs} downloaded, with the ${cells.length === 1 ? 'edited cell'
          : `${cells.length} edited cells`} ${listed(cells)}.` + differs +
          (note ? '\n' + note : '') + (messagesOf ? '\n' + messagesOf : ''), false);
    }
    showEdits();
    return true;
  }

  // What changed, before the download: the changes of the edits, or the differences from the
  // file compared with, in the words of tabrel-csv diff; compared cells are marked in the grid.
  let changesAsked = 0;
  let changesTimer = 0;
  function showChanges() {
    clearTimeout(changesTimer);
    const ticket = ++changesAsked;
    window.tabrelPage.changesPending = true;
    const edits = TabrelPreview.editCount() ? TabrelPreview.editTable() : null;
    if (!sheet || !worker || (!edits && !against)) {
      renderChanges(null);
      return;
    }
    changesTimer = setTimeout(async () => {
      const name = editedName() || stem(outputName.value) + '.pdb';
      let done;
      try {
        done = await send('changes', {
          sheet, edits, name, stem: stem(name), against,
          workbook: Boolean(against && against.workbook), separators: $('separators').value,
          utf8: $('encoding').value === 'utf8',
        });
      } catch (error) {
        done = {status: 2, messages: error.message};
      }
      if (ticket === changesAsked) {
        renderChanges(done);
      }
    }, 150);
  }

  function renderChanges(done) {
    const list = $('changes-list');
    const heading = against ? `Differences from ${against.name}` : 'What changed';
    isolated($('changes-heading'), heading, [against && against.name]);
    $('compare-clear').disabled = !against;
    list.replaceChildren();
    const marks = new Map();
    let summary = against ? 'Comparing...' : 'No cell edited.';
    if (done && done.status > 1) {
      summary = `The sheets could not be compared: ${done.messages.trimEnd()}`;
    } else if (done) {
      const lines = done.text.split('\n').filter(Boolean);
      summary = done.status === 0 ? 'The sheets are the same.' : lines.pop() || '';
      for (const line of lines) {
        const item = document.createElement('li');
        isolated(item, line, [against && against.name]);
        list.append(item);
      }
      if (against) {
        for (const cell of JSON.parse(done.json).cells) {
          const place = /^([A-Z]+)(\d+)$/.exec(cell.cell || cell.old_cell);
          if (place) {
            const column = [...place[1]].reduce((n, c) => n * 26 + c.charCodeAt(0) - 64, 0);
            marks.set(Number(place[2]) * 256 + column, `${cell.change}: ${cell.old_text ?? ''}` +
                      ` -> ${cell.new_text ?? ''}`);
          }
        }
      }
    }
    isolated($('changes-summary'), summary, [against && against.name]);
    TabrelPreview.setMarks(marks);
    window.tabrelPage.changesShown = (window.tabrelPage.changesShown || 0) + 1;
    window.tabrelPage.changesPending = false;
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
  // A sheet with edits stays as it is.
  function refuse(text) {
    if (TabrelPreview.editCount()) {
      say(text + ' The sheet shown and its edits stay as they were.', true);
      counted();
      return;
    }
    source = null;
    setResult(null);
    $('file-name').replaceChildren();
    say(text, true);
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
    if (!worker) {
      source = read;
      return;  // taken once the converter is loaded
    }
    let detected;
    try {
      // Its first bytes tell: the worker gets those, not a copy of a large file.
      detected = await send('detect', {source: {name: read.name, bytes: read.bytes.slice(0, 65536)}},
                            `Reading ${read.name}...`);
    } catch (error) {
      if (ticket === taking) {
        refuse(`${read.name}: the file could not be read (${error.message}).`);
      }
      return;
    }
    if (ticket !== taking) {
      return;
    }
    source = read;
    isolated($('file-name'), `${source.name}, ${source.bytes.length} bytes`, [source.name]);
    sourceIsWorkbook = detected.isWorkbook;
    sourceIsDatabase = detected.isDatabase;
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

  download.addEventListener('click', async () => {
    // A text still open in a cell's editor is taken first, or the download waits for it.
    const refused = TabrelPreview.takeOpenText();
    if (refused) {
      say(`Nothing was downloaded: ${refused}. Correct the text, or press Escape to leave ` +
          'the cell as it was; then download again.', true);
      return;
    }
    if (worker && (result || sheet)) {
      await downloadWith(settings());
    }
  });
  $('undo').addEventListener('click', () => TabrelPreview.undo());
  $('redo').addEventListener('click', () => TabrelPreview.redo());
  // Undo past the first edit of a sheet brings back the edits of the sheet it replaced.
  TabrelPreview.setUndoFallback(() => {
    if (dropped) {
      bringBack();
    }
  });
  TabrelPreview.onEdit(() => {
    ++editVersion;
    showEdits();
    showChanges();
  });
  $('compare-with').addEventListener('change', async () => {
    const field = $('compare-with');
    if (!field.files.length) {
      return;
    }
    const read = await readFile(field.files[0]);
    field.value = '';
    against = {...read, workbook: calls.isWorkbook(read.bytes)};
    showChanges();
  });
  $('compare-clear').addEventListener('click', () => {
    against = null;
    showChanges();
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
    if ($('ask').open) {
      return;  // the question about the edits is answered first
    }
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
