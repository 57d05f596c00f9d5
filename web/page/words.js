// The page's words for what a conversion found: the findings that the converter hands over as
// data (web_findings, web/web_entry.h), the checks of a CSV file's separator and character
// set (web_input_checks), and the summary of what was written. Each names the files as the
// user gave them and each fix by the page's own controls: the Options and Direction choices,
// the field for an earlier database, never an option of the command line or a file of the
// page's own.
'use strict';

// eslint-disable-next-line no-unused-vars
const TabrelWords = (() => {
  const keepFromControl = '"Keep attributes, sheet numbers and records 1 and 2 from an earlier ' +
                          'database" under Options';
  const keepSpellingControl = '"Give back the earlier database\'s texts of values that a ' +
                              'spreadsheet spelled its own way" under Options';
  const separatorControl = '"List separator and decimal symbol" under Options';
  const encodingControl = '"CSV character set" under Options';
  const workbookControl = '"Sheet database to Workbook (.xlsx)" under Direction';
  const separatorChoices = {';': ';,', ',': ',.'};  // the page's choices by list separator

  function plural(count, one, many) {
    return `${count} ${count === 1 ? one : many}`;
  }

  // A column's letters as the converter names it, through the grid's namer (preview.js).
  const columnName = (column) => TabrelPreview.columnName(column);

  const cellName = (place) => columnName(place.column) + place.row;
  const hexByte = (byte) => byte.toString(16).toUpperCase().padStart(2, '0');

  // A character as the messages show it: in quotation marks, or by name when it does not show.
  function shown(c) {
    const names = {'\t': 'the tab', '\n': 'a line feed', '\r': 'a carriage return',
                   ' ': 'the space', '\u00a0': 'the no-break space'};
    return names[c] || `"${c}"`;
  }

  function quoted(text) {
    const cut = text.length > 40 ? text.slice(0, 40) + '...' : text;
    return `"${cut.replace(/[\r\n]/g, ' ')}"`;
  }

  function listed(parts) {
    return parts.length < 2 ? parts.join('')
        : parts.slice(0, -1).join(', ') + ' and ' + parts[parts.length - 1];
  }

  // "B3, C4 and 7 more": the cells of a finding, the first few and how many more.
  function cells(finding) {
    const names = finding.items.map((item) => cellName(item.at));
    const more = finding.count - names.length;
    return more > 0 ? names.join(', ') + ` and ${more} more` : listed(names);
  }

  function lines(first, last) {
    return first === last ? `line ${first}` : `lines ${first} to ${last}`;
  }

  function hasFix(finding, kind) {
    return finding.fixes.some((fix) => fix.kind === kind);
  }

  // The words for the findings of one conversion.
  class Words {
    constructor(item, names) {
      this.lines = [];
      this.input = names.input;
      this.earlier = names.earlier ||
          (item.conversion === 'workbook-to-database' ? 'the sheet that the workbook holds'
                                                      : 'the earlier database');
      this.output = names.output;
      this.workbookIn = item.conversion === 'workbook-to-database';
      this.written = item.conversion === 'database-to-workbook' ? 'the workbook' : 'the CSV file';
    }

    // A place of the input: its line, and the field on it, where the finding has them.
    where(place, field) {
      const parts = [this.input];
      if (place && place.line) {
        parts.push(`line ${place.line}`);
      }
      if (field && place.field) {
        parts.push(`field ${place.field}`);
      }
      return parts.join(', ');
    }

    say(severity, where, text) {
      this.lines.push(`${severity === 'note' ? 'Note' : 'Warning'}: ${where}: ${text}`);
    }

    warn(where, text) {
      this.say('warning', where, text);
    }

    // Each place of a finding that names fields, and how many more there are.
    places(finding, what) {
      for (const item of finding.items) {
        this.warn(this.where(item.at, true), what);
      }
      const more = finding.count - finding.items.length;
      if (more > 0) {
        this.warn(this.input, `${more} more such fields`);
      }
    }

    fixesOf(finding) {
      const words = {
        'keep-from-earlier': () => `choose the database the CSV file was made from at ${keepFromControl}`,
        'save-with-formulas': () => 'save the CSV file with formulas instead of values in the ' +
                                    'spreadsheet and choose it again',
        'delete-rows': (fix) => `delete ${plural(fix.count, 'row', 'rows')} above line ${fix.line} ` +
                                '(the inserted or empty ones) and choose the file again',
        'insert-rows': (fix) => `insert ${fix.count === 1 ? 'an empty row' : fix.count + ' empty rows'} ` +
                                `above line ${fix.line} again and choose the file again`,
      };
      return finding.fixes.filter((fix) => words[fix.kind]).map((fix) => words[fix.kind](fix));
    }

    finding(f) {
      const n = f.number;
      switch (f.kind) {
        case 'nul-cut':
          this.places(f, 'a NUL byte cuts the line there, and the rest of the line is left out ' +
                         '(a CSV file holds no NUL bytes: remove it to keep the rest)');
          break;
        case 'left-out-for-separator': {
          const what = {
            'stray-quote': (k) => `${plural(k, 'field', 'fields')} with quotation marks out of place`,
            'spacer-line-used': () => 'line 258',
            'not-coded-numbers': (k) => `${plural(k, 'field', 'fields')} below the cells that are ` +
                                        'no coded numbers (=N/0)',
            'formula-became-value': (k) => `${plural(k, 'formula', 'formulas')} that came back as values`,
          };
          const parts = f.items.filter((item) => what[item.kind])
              .map((item) => what[item.kind](item.number));
          this.say('note', this.input, `the warnings about ${listed(parts)} are left out: the ` +
                                       'list separator is their likely cause (see above)');
          break;
        }
        case 'skipped-texts':
          this.warn(this.input, `${plural(n, 'text', 'texts')} skipped (${lines(f.first, f.last)}): ` +
                                'they carry nothing into a sheet (a sheet has 254 rows, and line ' +
                                '256 eleven numbers)');
          break;
        case 'lines-below-moved': {
          const moved = Math.abs(n);
          let text = `the lines below the cells start at line ${f.first} instead of 255: ` +
                     `${plural(moved, 'row', 'rows')} ${moved === 1 ? 'was' : 'were'} ` +
                     `${n > 0 ? 'inserted' : 'deleted'} among rows 1 to 254`;
          const effects = [];
          if (n > 0 && f.count) {
            effects.push(`the ${plural(f.count, 'text', 'texts')} on ${lines(255, f.first - 1)} ` +
                         'fell below row 254 and are no cells');
          }
          if (n < 0 && f.count) {
            effects.push(`${lines(f.first, 254)} became cells (${plural(f.count, 'text', 'texts')})`);
          }
          if (f.flags & 2) {
            effects.push('the sheet\'s numbers, records 1 and 2 and the cell attributes were ' +
                         'read from the wrong lines');
          }
          if (effects.length) {
            text += ', so ' + effects.join(' and ');
          }
          if (f.flags & 1) {
            text += '; a desktop spreadsheet also saved values instead of formulas there';
          }
          const fixes = this.fixesOf(f);
          this.warn(this.where(f.at), text + (fixes.length ? '. To mend it, ' + fixes.join(', or ') : ''));
          break;
        }
        case 'decimal-symbol-in-texts':
          this.say('note', this.where(f.at), `the decimal symbol ${shown(f.character)} becomes "." ` +
                   'in every text, so the handheld will show "." in ' +
                   `${plural(f.count, 'text that is no number', 'texts that are no numbers')}: ${cells(f)}`);
          break;
        case 'stray-quote':
          this.places(f, 'a quotation mark inside an unquoted text: a quotation mark is probably ' +
                         'missing or extra here or above, and the rows after it may have moved');
          break;
        case 'text-after-quote':
          this.places(f, 'text after the closing quotation mark (its first character was taken ' +
                         'as the separator and dropped): a quotation mark is probably missing or extra');
          break;
        case 'spacer-line-used':
          this.warn(this.where(f.at), 'line 258 is not empty (the converter leaves it empty): the ' +
                    'lines below row 254 may have moved, or a quotation mark is missing above them');
          break;
        case 'rows-beyond-sheet':
          this.warn(this.where(f.at), `${plural(n, 'field', 'fields')} on ${lines(f.first, f.last)} ` +
                    'skipped: a sheet has 254 rows, and the lines below them carry the sheet\'s ' +
                    'numbers and attributes as coded numbers (=N/0)');
          break;
        case 'not-coded-numbers':
          this.warn(this.where(f.at, true), `${plural(n, 'field', 'fields')} on ` +
                    `${lines(f.first, f.last)} ${n === 1 ? 'is' : 'are'} no coded number (=N/0), ` +
                    `the first ${quoted(f.text)}: a desktop spreadsheet ` +
                    `${f.flags & 1 ? 'saved' : 'may have saved'} values instead of formulas, and ` +
                    'what those lines carry took its defaults. To keep it, ' +
                    this.fixesOf(f).join(', or '));
          break;
        case 'number-out-of-range':
          this.places(f, 'the coded number lies beyond the range of 32-bit numbers and was read ' +
                         'as the nearest end of it');
          break;
        case 'formula-became-value':
          for (const item of f.items) {
            this.warn(this.input, this.workbookIn
                ? `cell ${cellName(item.at)}: ${quoted(item.text)} stands where ${this.earlier} ` +
                  `held the formula ${quoted(item.earlier)}`
                : `cell ${cellName(item.at)}: the spreadsheet saved the value ${quoted(item.text)} ` +
                  `of the formula ${quoted(item.earlier)}`);
          }
          if (f.count > f.items.length) {
            this.warn(this.input, `${f.count - f.items.length} more formulas came back as values`);
          }
          this.warn(this.input, 'to keep the formulas, ' + (hasFix(f, 'type-formulas-back')
              ? 'type them back into their cells as texts and choose the file again'
              : 'save the CSV file with formulas instead of values and choose it again'));
          break;
        case 'coded-numbers-unused':
          this.say('note', this.where(f.at), 'the coded numbers of the CSV file (=N/0, from this ' +
                   'line on) were not used: the attributes, the sheet\'s numbers and records 1 ' +
                   `and 2 come from ${this.earlier}`);
          break;
        case 'lines-moved': {
          const runs = [];
          for (const [moves, rows] of [[f.movedRows, true], [f.movedColumns, false]]) {
            for (const [first, last, from, copy] of moves) {
              const name = (line) => (rows ? String(line) : columnName(line));
              const count = last - first + 1;
              const kind = rows ? (count === 1 ? 'row ' : 'rows ') : (count === 1 ? 'column ' : 'columns ');
              const span = (start) => kind + name(start) + (count === 1 ? '' : ' to ' + name(start + count - 1));
              runs.push(span(first) + (copy ? (count === 1 ? ' copies ' : ' copy ')
                                            : (count === 1 ? ' was ' : ' were ')) + span(from));
            }
          }
          const shownRuns = runs.slice(0, 6).join(', ') +
              (runs.length > 6 ? ` and ${plural(runs.length - 6, 'more move', 'more moves')}` : '');
          this.say('note', this.where(f.at), `${f.movedColumns.length === 0 ? 'rows'
              : f.movedRows.length === 0 ? 'columns' : 'rows and columns'} stand elsewhere than ` +
              `in ${this.earlier}, and each cell keeps the attribute of the cell it was there: ${shownRuns}`);
          break;
        }
        case 'attribute-undecided':
          this.warn(this.where(f.at), `${f.count === 1 ? 'cell' : 'cells'} ${cells(f)} ` +
                    `${f.count === 1 ? 'takes' : 'take'} the default attribute: their rows or ` +
                    `columns moved, and several cells of ${this.earlier} hold their texts with ` +
                    'other attributes, so which cells they were cannot be told; set their ' +
                    'attributes again on the handheld');
          break;
        case 'respelled': {
          const restored = f.severity === 'note';
          for (const item of f.items) {
            this.say(f.severity, this.where(item.at), `cell ${cellName(item.at)}: ` +
                     `${quoted(item.text)} is ${quoted(item.earlier)} of ${this.earlier} in another ` +
                     'spelling' + (restored ? `: the cell keeps ${quoted(item.earlier)}`
                         : this.workbookIn ? ' (the cell holds a number now, which the workbook ' +
                                             'spells its own way)'
                         : ' (a spreadsheet read the text as a value and saved it its own way)'));
          }
          if (f.count > f.items.length) {
            this.say(f.severity, this.input, `${f.count - f.items.length} more cells spell their ` +
                     `values otherwise than ${this.earlier}`);
          }
          if (hasFix(f, 'keep-spellings')) {
            this.warn(this.input, `to give these cells their texts from ${this.earlier} back, ` +
                      `tick ${keepSpellingControl}`);
          }
          break;
        }
        case 'record-out-of-order':
          for (const item of f.items) {
            const again = item.at.row === item.from.row && item.at.column === item.from.column;
            this.warn(this.input, `record ${item.at.record} holds cell ${cellName(item.at)}` +
                      (again ? ' again, after the record before it'
                             : `, which comes before cell ${cellName(item.from)} of the record before it`));
          }
          if (f.count > f.items.length) {
            this.warn(this.input, `${f.count - f.items.length} more cell records out of order`);
          }
          this.warn(this.input, this.written === 'the CSV file'
              ? 'a sheet\'s cells are stored row by row and column by column; the CSV file holds ' +
                'them in the records\' order all the same, where a cell out of order runs into ' +
                'the cells before it, so the CSV file does not convert back to the same sheet'
              : 'a sheet\'s cells are stored row by row and column by column; the workbook holds ' +
                'each cell once, in that order, with the text of its last record');
          break;
        case 'text-cut':
          for (const item of f.items) {
            this.warn(this.input, `record ${item.at.record} (cell ${cellName(item.at)}) holds a ` +
                      'text of 4096 characters, one more than a cell holds: ' +
                      `${this.written} has its first 4095 (the last, ${shown(item.character)}, is left out)`);
          }
          if (f.count > f.items.length) {
            this.warn(this.input, `${f.count - f.items.length} more such records`);
          }
          break;
        case 'regional-character-in-texts': {
          const what = f.which === 0 ? 'the list separator' : 'the decimal symbol';
          this.say('note', this.input, `${plural(f.count, 'text holds', 'texts hold')} ${what} ` +
                   `${shown(f.character)} (${cells(f)}), which comes back from the CSV file as ` +
                   `${shown(f.becomes)} when it is converted to a database` +
                   (hasFix(f, 'convert-to-workbook')
                       ? `; a workbook keeps ${f.count === 1 ? 'this text as it is' : 'these texts as they are'} ` +
                         `(${workbookControl})` : ''));
          break;
        }
        case 'texts-rewritten':
          this.say('note', this.input, `${f.count === 1 ? 'cell' : 'cells'} ${cells(f)}: the ` +
                   `spreadsheet that saved the workbook changed ${f.count === 1 ? 'the text' : 'the texts'} ` +
                   `on its own: ${f.count === 1 ? 'it keeps its text' : 'they keep their texts'} ` +
                   `of ${this.earlier}`);
          break;
        case 'workbook-note':
          this.say(f.severity, this.input, f.text);
          break;
        case 'other-separator-fits':
          this.lines.push(separatorWords({separator: f.character, inUse: f.becomes,
                                          fields: f.number, lines: f.count, evenLines: f.first,
                                          inUseEvenLines: f.which}, {input: this.input}));
          break;
        case 'looks-like-utf8':
          this.warn(this.input, `it looks like UTF-8 (line ${f.at.line} is the first with a ` +
                    'character beyond ASCII), but it is read as Windows-1252: choose "UTF-8" ' +
                    `at ${encodingControl}`);
          break;
        case 'utf8-by-mark':
          this.say('note', this.input, 'it starts with a UTF-8 byte order mark, so it is read ' +
                   'as UTF-8');
          break;
        case 'empty-input':
          this.say('note', this.input, 'the file is empty: the database holds no cells');
          break;
        case 'workbook-named-csv':
          this.say('note', this.input, 'the file is a workbook (a zip archive), not CSV text: ' +
                   'it is read as a workbook');
          break;
        case 'option-left-out':
          this.say('note', this.input, 'the options of CSV text do not apply to a workbook');
          break;
        case 'database-named':
          this.say('note', this.input, `the database is named "${f.text}", the name that the ` +
                   `workbook holds, not "${f.other}" after ${this.output}`);
          break;
        case 'earlier-name-differs':
          this.say('note', this.output, `the database is named "${f.text}", and ` +
                   `${this.earlier} is named "${f.other}": the handheld will take it for ` +
                   `another sheet than "${f.other}"`);
          break;
        case 'more-workbook-notes':
          this.say('note', this.input, `${f.count} more cells of the kinds above (numbers shown ` +
                   'as dates, times, percentages or amounts, or in scientific notation, -0, truth ' +
                   'values, error values)');
          break;
        default:
          this.lines.push(this.failure(f));
      }
    }

    // A place of a character: its line and field, or its cell.
    cellWhere(f) {
      return f.at.row ? `${this.input}, cell ${cellName(f.at)}` : this.where(f.at, true);
    }

    // A failure: nothing was written. The engine's words for a status (statusText) name what
    // went wrong where the finding has no kind of its own.
    failure(f) {
      const reason = f.text ? ` (${f.text})` : '';
      const at = this.where(f.at);
      switch (f.kind) {
        case 'cannot-open':
          return `${this.input}: the file could not be read${reason}.`;
        case 'cannot-create':
          return `${this.output} could not be written${reason}.`;
        case 'unmatched-quote':
          return `${at}: a quoted field begins on this line and never ends (no quotation mark ` +
                 'followed by the list separator or a line end): add its closing quotation ' +
                 'mark, or choose the list separator the file was saved with, and choose the ' +
                 'file again.';
        case 'too-many-columns':
          return `${at}: field ${f.at.field} lies beyond the sheet's last column: a sheet has ` +
                 '254 columns (A to IT).';
        case 'too-many-lines':
          return `${at}: the file goes on past the lines a sheet's CSV file can have (a sheet's ` +
                 'has 512).';
        case 'cell-text-too-long':
          return `${at}: column ${columnName(f.at.field)} holds more than 4095 characters, the ` +
                 'most a cell holds.';
        case 'no-windows1252-form':
          return `${this.cellWhere(f)}: U+${f.number.toString(16).toUpperCase().padStart(4, '0')} ` +
                 'has no Windows-1252 form, and the database holds its texts in Windows-1252: ' +
                 'replace the character or remove it, then choose the file again.';
        case 'replacement-character':
          return `${this.cellWhere(f)}: U+FFFD is the replacement character, which the program ` +
                 'that saved the file put in place of characters it could not read: save the ' +
                 'file again from the original with the right character set.';
        case 'invalid-utf8':
          return `${this.cellWhere(f)}: byte 0x${hexByte(f.byte)} is in no UTF-8 character: the ` +
                 `file may be Windows-1252: choose "Windows-1252" at ${encodingControl}.`;
        case 'undefined-byte':
          return `${this.cellWhere(f)}: byte 0x${hexByte(f.byte)} is no Windows-1252 character, ` +
                 `so it has no UTF-8 form: choose "Windows-1252" at ${encodingControl}, which ` +
                 'copies the database\'s bytes as they are, or change the cell.';
        case 'line-too-long':
          return `${at}: the line is longer than a sheet's line can be` + (f.number
              ? `; the quoted field that begins on line ${f.number} is still open there: if ` +
                'its closing quotation mark is missing, add it.'
              : '.');
        default:
          return `${this.input}: ${f.statusText}${reason}.`;
      }
    }
  }

  // The separator check of a CSV file as the page words it: which of its choices fits.
  function separatorWords(guess, names) {
    const choice = separatorChoices[guess.separator];
    const current = guess.inUse;
    const cut = `${shown(guess.separator)} cuts ${guess.evenLines} of the ${guess.lines} cell ` +
                `lines that hold anything into ${guess.fields > 254 ? 'more than 254' : guess.fields} ` +
                `fields each, ${shown(current)} ` +
                (guess.inUseEvenLines === 0 ? 'none of them into two or more fields'
                                            : `only ${guess.inUseEvenLines} of them into one number of fields`);
    const fix = choice
        ? `choose ${choice === ';,' ? '";" and ","' : '"," and "."'} at ${separatorControl}`
        : `the page reads "," and ";" as list separators only: save the CSV file with one of ` +
          `them from the spreadsheet and choose it again`;
    return `Warning: ${names.input}: the list separator seems to be ${shown(guess.separator)}, ` +
           `not ${shown(current)}: ${cut}. ${fix[0].toUpperCase()}${fix.slice(1)}.`;
  }

  // The text of a conversion's outcome in the page's words, and the converter's own messages of
  // what it gives no data for (a note of its own, a failure before the conversion that the
  // checks do not tell). outcome: {items (web_findings), checks (web_input_checks or null),
  // failed, summary ({cells, rows, columns, bytes}, for a conversion done), messages (the
  // converter's)}; names: {input, earlier, output} as the user gave them; options: {utf8}.
  function conversion(outcome, names, options) {
    const lines = [];
    const checks = outcome.checks;
    const kinds = new Set(outcome.items.flatMap((item) => item.findings.map((f) => f.kind)));
    if (checks && checks.utf8 === 'utf8' && !options.utf8 && !kinds.has('looks-like-utf8')) {
      lines.push(`Warning: ${names.input} looks like UTF-8 (line ${checks.utf8Line} is the first ` +
                 'with a character beyond ASCII), but it is read as Windows-1252: choose ' +
                 `"UTF-8" at ${encodingControl}.`);
    }
    const items = outcome.items;
    if (checks && checks.separator && items.some((item) => item.wrongSeparator) &&
        !kinds.has('other-separator-fits')) {
      lines.push(separatorWords(checks.separator, names));
    }
    let failure = false;
    for (const item of items) {
      const words = new Words(item, names);
      for (const f of item.findings) {
        failure = failure || f.severity === 'error';
        words.finding(f);
      }
      lines.push(...words.lines);
    }
    // A file refused before its conversion: by its first bytes, or its character set.
    const worded = !outcome.failed || failure;
    const refusal = worded || !checks ? ''
        : checks.foreign ? `${names.input}: this is ${checks.foreign.what}: ${checks.foreign.fix}.`
        : checks.notText ? `${names.input} holds no CSV text: save it as CSV in UTF-8 or ` +
                           `Windows-1252, and choose which at ${encodingControl}.`
        : options.utf8 && checks.utf8 === 'not-utf8'
        ? `${names.input} is not UTF-8: it may be Windows-1252: choose "Windows-1252" at ` +
          `${encodingControl}.`
        : '';
    if (refusal) {
      return refusal;
    }
    if (!worded) {
      return outcome.messages;
    }
    lines.push(...outcome.messages.split('\n').filter(Boolean));
    if (!outcome.failed && outcome.summary) {
      const {cells: count, rows, columns, bytes} = outcome.summary;
      lines.push(`${names.input} -> ${names.output}: ${plural(count, 'cell', 'cells')}, ` +
                 `${plural(rows, 'row', 'rows')}, ${plural(columns, 'column', 'columns')}, ` +
                 `${plural(bytes, 'byte', 'bytes')}`);
    }
    return lines.join('\n');
  }

  return {conversion};
})();
