// The page's calls into a module of the converter (tabrel.js, or tabrel-xlsx.js, which has
// the workbook form too; web/web_entry.h): tabrel-csv's command line, the cells of a database,
// the check of a cell text, the names of columns, and the conversions and the edited database
// as the page asks for them, over the module's file system in memory. The page runs them in
// its worker (worker.js), and the check of a typed text, which the editor needs at once, and
// the names of the grid's columns in a module of its own.
'use strict';

// eslint-disable-next-line no-unused-vars
function tabrelCalls(tabrel) {
  const work = '/work';
  const edit = '/edit';
  const compared = '/compared';
  for (const folder of [work, edit, compared]) {
    tabrel.FS.mkdir(folder);
  }
  tabrel.FS.chdir(work);

  // A file name as an operand of the tool: "-" would be standard input or output.
  function operand(name) {
    return name === '-' ? './-' : name;
  }

  function withBytes(bytes, call) {
    const address = tabrel._malloc(Math.max(bytes.length, 1));
    tabrel.HEAPU8.set(bytes, address);
    try {
      return call(address, bytes.length);
    } finally {
      tabrel._free(address);
    }
  }

  function withPath(path, call) {
    return withBytes(new TextEncoder().encode(path + '\0'), call);
  }

  // The findings of the last run, as data for the page's words (web_findings).
  function findings() {
    return JSON.parse(tabrel.UTF8ToString(tabrel._web_findings()));
  }

  // The tool's checks of the CSV file at path under these separators (web_input_checks).
  function inputChecks(path, separators) {
    return withPath(path, (address) => JSON.parse(tabrel.UTF8ToString(
        tabrel._web_input_checks(address, separators.charCodeAt(0), separators.charCodeAt(1)))));
  }

  // Runs tabrel-csv with args; returns its exit status and what it printed.
  function run(args) {
    const encoder = new TextEncoder();
    const parts = args.map((arg) => encoder.encode(arg + '\0'));
    const joined = new Uint8Array(parts.reduce((sum, part) => sum + part.length, 0));
    let at = 0;
    for (const part of parts) {
      joined.set(part, at);
      at += part.length;
    }
    const status = withBytes(joined, (address, length) => tabrel._web_run(address, length));
    return {
      status,
      output: tabrel.UTF8ToString(tabrel._web_output()),
      messages: tabrel.UTF8ToString(tabrel._web_messages()),
    };
  }

  function cells(path) {
    return withPath(path, (pathAddress) => withBytes(new Uint8Array(4), (sizeAddress) => {
      const address = tabrel._web_cells(pathAddress, sizeAddress);
      const size = tabrel.HEAPU32[sizeAddress >> 2];
      return tabrel.HEAPU8.slice(address, address + size);
    }));
  }

  // '' for a text that a cell holds, else why not.
  function checkText(text) {
    return withBytes(new TextEncoder().encode(text), (address, length) =>
      tabrel.UTF8ToString(tabrel._web_check_text(address, length)));
  }

  // Empties a folder: each conversion sees only its own files.
  function clear(folder) {
    for (const name of tabrel.FS.readdir(folder)) {
      if (name === '.' || name === '..') {
        continue;
      }
      const path = folder + '/' + name;
      if (tabrel.FS.isDir(tabrel.FS.stat(path).mode)) {
        clear(path);
        tabrel.FS.rmdir(path);
      } else {
        tabrel.FS.unlink(path);
      }
    }
  }

  // A folder beside the input for a file of the page's own (the database for --keep-from, an
  // output named as the input): one that no file of the user's is named.
  function ownFolder(base, taken) {
    let folder = base;
    for (let n = 1; taken.includes(folder); ++n) {
      folder = `${base}.${n}`;
    }
    tabrel.FS.mkdir(folder);
    return folder;
  }

  // The database at path for the grid: its bytes (those given, which are the file's), cells and
  // details.
  function sheetOf(name, path, bytes) {
    return {name, bytes: bytes || tabrel.FS.readFile(path), cells: cells(path),
            info: run(['--utf8', '--', 'info', path])};
  }

  // Writes a file of the job's own bytes, which the worker was handed as a copy: the file
  // system takes them as they are, so that a large file is not held twice.
  function writeOwn(path, bytes) {
    tabrel.FS.writeFile(path, bytes, {canOwn: true});
  }

  // Whether the file begins with a sheet database's header (the engine's test), and whether
  // it starts as a zip archive, as the tool tells a workbook (its test too).
  function detect({source}) {
    clear(work);
    writeOwn(operand(source.name), source.bytes);
    const isDatabase = withPath(operand(source.name), tabrel._web_is_database) === 1;
    const isWorkbook = withPath(operand(source.name), tabrel._web_is_workbook) === 1;
    clear(work);
    return {isDatabase, isWorkbook};
  }

  // Whether bytes start as a zip archive, as the tool tells a workbook: its test, on the
  // first bytes alone.
  function isWorkbook(bytes) {
    const start = edit + '/start';
    tabrel.FS.writeFile(start, bytes.subarray(0, 64));
    try {
      return withPath(start, tabrel._web_is_workbook) === 1;
    } finally {
      tabrel.FS.unlink(start);
    }
  }

  // The letters of a column from 1, as the tool names it: A to Z, AA and on up to IT (254).
  function columnName(column) {
    return tabrel.UTF8ToString(tabrel._web_column_name(column));
  }

  // Converts job.source with the page's options: the tool's outcome, the output's bytes and
  // the database for the grid (the one written, or the one read). For a workbook, read or
  // written, the options of the CSV form are not given.
  function convert(job) {
    const {source, output, direction, workbook, separators, utf8, cellsOnly, keep,
           keepSpelling} = job;
    const toPdb = direction === 'to-pdb';
    clear(work);
    writeOwn(operand(source.name), source.bytes);
    // An output named as the input is another file, as a download is: it is written in a
    // folder of its own.
    const taken = [source.name, output];
    const outputPath = output === source.name
        ? ownFolder('output', taken) + '/' + output : operand(output);
    // The output is the name the user saves as, in the page's own folder: never a second input.
    const args = ['--replace'];
    if (!workbook) {
      args.push('--list-separator', separators[0], '--decimal-symbol', separators[1]);
    }
    if (!workbook && utf8) {
      args.push('--utf8');
    }
    if (direction === 'to-csv' && cellsOnly) {
      args.push('--cells-only');
    }
    if (toPdb && keep) {
      // Under its own name where that is no other file's, so that the tool's messages name it
      // as the user does.
      const keepPath = [...taken, 'output'].includes(keep.name) || keep.name === '-'
          ? ownFolder('keep-from', taken) + '/' + keep.name : keep.name;
      tabrel.FS.writeFile(keepPath, keep.bytes);
      args.push('--keep-from', keepPath);
      if (keepSpelling) {
        args.push('--keep-spelling');
      }
    }
    args.push('--', direction, operand(source.name), outputPath);
    const outcome = run(args);
    const failed = outcome.status !== 0;
    const items = findings();
    // The checks the tool made of the file, where the page words what they found: the
    // separator it warned of, the character set read against what the file holds.
    const checked = toPdb && !workbook &&
        (!utf8 || failed || items.some((item) => item.wrongSeparator));
    const database = toPdb ? (failed ? null : outputPath) : operand(source.name);
    const done = {
      status: outcome.status,
      messages: outcome.messages,
      items,
      checks: checked ? inputChecks(operand(source.name), separators) : null,
      result: failed ? null : tabrel.FS.readFile(outputPath),
    };
    // The grid's database is the output, or the input: its bytes are held once.
    done.sheet = database ? sheetOf(toPdb ? output : source.name, database,
                                    toPdb ? done.result : source.bytes) : null;
    clear(work);
    return done;
  }

  // A database as it is, for the grid and for its own download (the edits go into it).
  function open({source}) {
    clear(work);
    writeOwn(operand(source.name), source.bytes);
    const done = {status: 0, messages: '', result: source.bytes,
                  sheet: sheetOf(source.name, operand(source.name), source.bytes)};
    clear(work);
    return done;
  }

  // Writes the edited sheet through the converter: the entry layer writes the cells with the
  // edits as a CSV file of the cells alone, and to-pdb --keep-from the database in the grid
  // makes the database of it, so that the attributes, the sheet's numbers and records 1 and 2
  // stay and a new cell gets the default attribute. The database is named after name.
  function writeEdited({sheet, edits, name, stem}) {
    clear(edit);
    tabrel.FS.mkdir(edit + '/keep');
    tabrel.FS.mkdir(edit + '/cells');
    const keep = 'keep/' + sheet.name;
    const csv = 'cells/' + stem + '.csv';
    tabrel.FS.writeFile(edit + '/' + keep, sheet.bytes);
    const written = withPath(edit + '/' + keep, (original) =>
      withPath(edit + '/' + csv, (path) => withBytes(edits, (address, length) =>
        tabrel._web_write_edited(original, address, length, path))));
    if (written !== 0) {
      clear(edit);
      return {status: 1, messages: tabrel.UTF8ToString(tabrel._web_messages()), items: [],
              result: null};
    }
    tabrel.FS.chdir(edit);
    try {
      const outcome = run(['--replace', '--list-separator', ',', '--decimal-symbol', '.',
                           '--keep-from', keep, '--', 'to-pdb', csv, operand(name)]);
      const written = outcome.status === 0;
      return {status: outcome.status, messages: outcome.messages, items: findings(),
              result: written ? tabrel.FS.readFile(operand(name)) : null,
              cells: written ? cells(operand(name)) : null};
    } finally {
      tabrel.FS.chdir(work);
      clear(edit);
    }
  }

  // What changed, in the words of tabrel-csv diff and as its JSON: from the sheet as read to
  // the sheet with its edits, or from the file against (a database, a CSV file read with the
  // page's options, or a workbook) to the sheet with its edits.
  function changes({sheet, edits, name, stem, against, separators, utf8}) {
    clear(compared);
    const newPath = compared + '/new/' + operand(name);
    tabrel.FS.mkdir(compared + '/new');
    tabrel.FS.mkdir(compared + '/old');
    if (edits) {
      const written = writeEdited({sheet, edits, name, stem});
      if (written.status !== 0) {
        clear(compared);
        return written;
      }
      tabrel.FS.writeFile(newPath, written.result);
    } else {
      tabrel.FS.writeFile(newPath, sheet.bytes);
    }
    const old = against || sheet;
    const oldPath = compared + '/old/' + operand(old.name);
    tabrel.FS.writeFile(oldPath, old.bytes);
    const options = ['--list-separator', separators[0], '--decimal-symbol', separators[1]];
    if (utf8) {
      options.push('--utf8');
    }
    const sides = ['--', 'diff', oldPath, newPath];
    const json = run(['--json', ...options, ...sides]);
    const text = run(['--color=never', ...options, ...sides]);
    clear(compared);
    return {status: json.status, messages: json.messages, json: json.output,
            text: text.output.split(compared + '/old/').join('')
                .split(compared + '/new/').join('')};
  }

  return {run, cells, checkText, columnName, isWorkbook, detect, convert, open, writeEdited,
          changes, heapBytes: () => tabrel.HEAPU8.length};
}
