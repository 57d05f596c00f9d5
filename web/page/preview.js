// The sheet: the grid of cells as the handheld shows it (rows 1 to 254, columns A to IT), the
// cell panel with the text and attribute of the cell under the pointer or in focus, and the
// details of the database as tabrel-csv info gives them. The cells can be edited: the edits
// are kept beside the cells as read, with their undo and redo, and app.js writes them
// through the converter (web_write_edited) into the database. A block of cells goes out and in
// through the clipboard as desktop spreadsheets copy one: texts between tabs, rows on lines.
'use strict';

const TabrelPreview = (() => {
  const decoder = new TextDecoder('windows-1252');
  const grid = document.getElementById('grid');
  const note = document.getElementById('preview-note');
  const details = document.getElementById('details');
  const cellName = document.getElementById('cell-name');
  const cellText = document.getElementById('cell-text');
  const cellAttribute = document.getElementById('cell-attribute');

  const editor = document.getElementById('cell-editor');
  const problem = document.getElementById('cell-problem');
  const defaultAttribute = 3840;  // a new cell's, as the converter gives it

  let cells = new Map();  // row * 256 + column -> {text, attribute}, as read
  let rows = 0;
  let columns = 0;
  // The edits: row * 256 + column -> text ('' for a cleared cell); undo and redo hold steps,
  // each a list of changes {key, before, after} (the edit's text, or undefined for no edit),
  // so that a pasted block is one step.
  let edits = new Map();
  let undoSteps = [];
  let redoSteps = [];
  let editable = false;
  let checkText = () => '';      // the converter's check of a cell text: '' or why not
  let onEdit = () => {};         // told after every change of the edits
  let editing = null;            // {row, column} of the cell in the editor
  let undoFallback = () => {};   // called by an undo with no step left
  let marks = new Map();         // row * 256 + column -> what a comparison found there

  // A column as the handheld names it (A to Z, then AA to AZ, BA and so on up to IT, 254):
  // the converter's names, set with setColumnNames.
  let columnName = (column) => String(column);

  function escapeHtml(text) {
    return text.replace(/[&<>"]/g, (c) => ({'&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;'}[c]));
  }

  // Reads the table of web_cells (web/web_entry.h).
  function readCells(bytes) {
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    const count = view.getUint32(0, true);
    const read = new Map();
    let maxRow = 0;
    let maxColumn = 0;
    for (let i = 0, at = 4; i < count; ++i) {
      const row = bytes[at];
      const column = bytes[at + 1];
      const attribute = bytes[at + 2] ? view.getInt32(at + 3, true) : null;
      const length = view.getUint16(at + 7, true);
      const text = decoder.decode(bytes.subarray(at + 9, at + 9 + length));
      at += 9 + length;
      // Of two records for one cell the preview shows the last.
      read.set(row * 256 + column, {text, attribute});
      maxRow = Math.max(maxRow, row);
      maxColumn = Math.max(maxColumn, column);
    }
    return {read, maxRow, maxColumn};
  }

  // The cell as it stands with the edits: {text, attribute, edited}, or undefined for none.
  function cellAt(key) {
    const cell = cells.get(key);
    if (!edits.has(key)) {
      return cell;
    }
    const text = edits.get(key);
    if (text === '') {
      return undefined;
    }
    return {text, attribute: cell ? cell.attribute : defaultAttribute, edited: true};
  }

  function describeAttribute(cell) {
    if (!cell) {
      return 'no cell';
    }
    if (cell.attribute === null) {
      return 'none (format version before 20)';
    }
    const hex = (cell.attribute >>> 0).toString(16).toUpperCase().padStart(8, '0');
    return `${cell.attribute} (0x${hex})`;
  }

  // The grid draws only the rows and columns in view (a full sheet has 64516 cells): the
  // table stays in the corner of its frame, over a sizer as large as the whole sheet, and
  // shows the cells from the frame's scroll position on, one row or column per step.
  const frame = document.getElementById('grid-frame');
  const sizer = document.getElementById('grid-sizer');
  // The sizes of a row, a column and the row numbers as the browser draws them: 24, 104 and
  // 40 pixels with the usual font, more with a larger one (measured after each drawing).
  let rowHeight = 24;
  let columnWidth = 104;
  let headerWidth = 40;
  let firstRow = 1;
  let firstColumn = 1;
  let activeRow = 1;
  let activeColumn = 1;
  // The other corner of the selected cells (Shift with the arrow keys or a click); the active
  // cell is the one in focus.
  let anchorRow = 1;
  let anchorColumn = 1;
  let hovered = null;

  function selection() {
    return {top: Math.min(activeRow, anchorRow), bottom: Math.max(activeRow, anchorRow),
            left: Math.min(activeColumn, anchorColumn),
            right: Math.max(activeColumn, anchorColumn)};
  }

  function positionOf(td) {
    return {row: Number(td.parentElement.getAttribute('aria-rowindex')) - 1,
            column: Number(td.getAttribute('aria-colindex')) - 1};
  }

  function showCell(row, column) {
    if (!row) {
      cellName.textContent = cellText.textContent = cellAttribute.textContent = '-';
      return;
    }
    const cell = cellAt(row * 256 + column);
    cellName.textContent = columnName(column) + row;
    cellText.textContent = cell ? cell.text : '(empty)';
    cellAttribute.textContent = describeAttribute(cell);
  }

  function renderedCell(row, column) {
    const r = row - firstRow + 1;
    const c = column - firstColumn + 1;
    const tr = grid.rows[r];
    return r >= 1 && c >= 1 && tr && c < tr.cells.length ? tr.cells[c] : null;
  }

  let lastDrawn = '';

  // Takes the sizes of the drawn grid; true when they changed (the sizer follows them).
  function measure() {
    const body = grid.tBodies[0];
    const tr = body && body.rows[0];
    if (!tr || tr.cells.length < 2) {
      return false;
    }
    const height = tr.getBoundingClientRect().height;
    const width = tr.cells[1].getBoundingClientRect().width;
    const header = tr.cells[0].getBoundingClientRect().width;
    if (!height || (height === rowHeight && width === columnWidth && header === headerWidth)) {
      return false;
    }
    rowHeight = height;
    columnWidth = width;
    headerWidth = header;
    grow(rows, columns);
    lastDrawn = '';
    return true;
  }
  // Draws the cells in view; the active cell keeps the focus when it had it.
  function render() {
    if (!rows) {
      return;
    }
    const hadFocus = grid.contains(document.activeElement) || document.activeElement === frame;
    firstRow = Math.min(Math.floor(frame.scrollTop / rowHeight) + 1, rows);
    firstColumn = Math.min(Math.floor(frame.scrollLeft / columnWidth) + 1, columns);
    const lastRow = Math.min(rows, firstRow + Math.ceil(frame.clientHeight / rowHeight));
    const lastColumn = Math.min(columns,
                                firstColumn + Math.ceil((frame.clientWidth - headerWidth) / columnWidth));
    const chosen = selection();
    const several = chosen.top !== chosen.bottom || chosen.left !== chosen.right;
    const html = ['<thead><tr aria-rowindex="1"><td class="corner"></td>'];
    for (let c = firstColumn; c <= lastColumn; ++c) {
      html.push('<th scope="col" aria-colindex="', c + 1, '">', columnName(c), '</th>');
    }
    html.push('</tr></thead><tbody>');
    for (let r = firstRow; r <= lastRow; ++r) {
      html.push('<tr aria-rowindex="', r + 1, '"><th scope="row" aria-colindex="1">', r, '</th>');
      for (let c = firstColumn; c <= lastColumn; ++c) {
        const key = r * 256 + c;
        const cell = cellAt(key);
        const inside = r >= chosen.top && r <= chosen.bottom && c >= chosen.left &&
                       c <= chosen.right;
        const classes = [cell && cell.text.startsWith('=') ? 'formula' : '',
                         edits.has(key) && changed(key) ? 'edited' : '',
                         several && inside ? 'chosen' : '',
                         marks.has(key) ? 'differs' : ''].filter(Boolean);
        const kind = classes.length ? ` class="${classes.join(' ')}"` : '';
        const title = marks.has(key) ? ` title="${escapeHtml(marks.get(key))}"` : '';
        html.push('<td aria-colindex="', c + 1, '"', kind, title,
                  inside ? ' aria-selected="true">' : '>', cell ? escapeHtml(cell.text) : '',
                  '</td>');
      }
      html.push('</tr>');
    }
    html.push('</tbody>');
    // The same cells are not drawn again, so that a click does not replace the cell it
    // lands on (a double-click is two clicks on one element).
    const drawn = html.join('');
    if (drawn !== lastDrawn) {
      grid.innerHTML = drawn;
      lastDrawn = drawn;
    }
    if (measure()) {
      render();
      return;
    }
    const td = renderedCell(activeRow, activeColumn);
    for (const old of grid.querySelectorAll('td[tabindex]')) {
      if (old !== td) {
        old.removeAttribute('tabindex');
        old.removeAttribute('aria-describedby');
      }
    }
    if (td) {
      td.setAttribute('tabindex', '0');
      td.setAttribute('aria-describedby', 'cell-attribute');
    }
    // The Tab key reaches the grid also when the active cell is scrolled out of view: the
    // frame takes the focus and hands it to the cell.
    frame.tabIndex = td ? -1 : 0;
    if (editing) {
      placeEditor();
    } else if (hadFocus) {
      (td || frame).focus({preventScroll: true});
    }
  }

  // Makes row and column the active cell, scrolled into view, with the focus when asked; the
  // selection is that cell alone, or reaches from its other corner to it when extend is set.
  // In an editable sheet the keys reach every cell of the handheld's sheet: the grid grows to
  // the active cell.
  function activate(row, column, focus, extend) {
    const lastRow = editable ? 254 : rows;
    const lastColumn = editable ? 254 : columns;
    activeRow = Math.min(Math.max(row, 1), lastRow);
    activeColumn = Math.min(Math.max(column, 1), lastColumn);
    if (!extend) {
      anchorRow = activeRow;
      anchorColumn = activeColumn;
    }
    if (activeRow > rows || activeColumn > columns) {
      grow(Math.max(rows, activeRow), Math.max(columns, activeColumn));
    }
    const shownRows = Math.max(Math.floor(frame.clientHeight / rowHeight) - 2, 1);
    const shownColumns = Math.max(Math.floor((frame.clientWidth - headerWidth) / columnWidth) - 1, 1);
    if (activeRow < firstRow) {
      frame.scrollTop = (activeRow - 1) * rowHeight;
    } else if (activeRow >= firstRow + shownRows) {
      frame.scrollTop = (activeRow - shownRows) * rowHeight;
    }
    if (activeColumn < firstColumn) {
      frame.scrollLeft = (activeColumn - 1) * columnWidth;
    } else if (activeColumn >= firstColumn + shownColumns) {
      frame.scrollLeft = (activeColumn - shownColumns) * columnWidth;
    }
    render();
    showCell(activeRow, activeColumn);
    const td = renderedCell(activeRow, activeColumn);
    if (focus && td) {
      td.focus({preventScroll: true});
    }
  }

  frame.addEventListener('keydown', (event) => {
    if (!rows) {
      return;
    }
    const row = activeRow;
    const column = activeColumn;
    const page = Math.max(Math.floor(frame.clientHeight / rowHeight) - 2, 1);
    const moves = {
      ArrowUp: [row - 1, column], ArrowDown: [row + 1, column],
      ArrowLeft: [row, column - 1], ArrowRight: [row, column + 1],
      Home: event.ctrlKey ? [1, 1] : [row, 1],
      End: event.ctrlKey ? [rows, columns] : [row, columns],
      PageUp: [row - page, column], PageDown: [row + page, column],
    };
    const to = moves[event.key];
    showProblem('');
    if (to) {
      event.preventDefault();
      activate(to[0], to[1], true, event.shiftKey);
      return;
    }
    editKey(event);
  });

  // The keys that edit the active cell: Enter or F2 edit its text, a character types over
  // it, Delete or Backspace clear the selected cells; Ctrl+Z undoes, Ctrl+Y or Ctrl+Shift+Z
  // redoes. Ctrl+C and Ctrl+V are the browser's copy and paste (below).
  function editKey(event) {
    const command = event.ctrlKey || event.metaKey;
    const key = event.key.length === 1 ? event.key.toLowerCase() : event.key;
    if (command && !event.altKey && (key === 'z' || key === 'y')) {
      event.preventDefault();
      (key === 'y' || event.shiftKey ? redo : undo)();
      return;
    }
    if (!editable || command || event.altKey) {
      return;
    }
    const at = activeRow * 256 + activeColumn;
    if (event.key === 'Enter' || event.key === 'F2') {
      event.preventDefault();
      const cell = cellAt(at);
      startEditing(cell ? cell.text : '');
    } else if (event.key === 'Delete' || event.key === 'Backspace') {
      event.preventDefault();
      const {top, bottom, left, right} = selection();
      const cleared = [];
      for (let r = top; r <= bottom; ++r) {
        for (let c = left; c <= right; ++c) {
          cleared.push({key: r * 256 + c, text: ''});
        }
      }
      record(cleared);
    } else if (event.key.length === 1 || [...event.key].length === 1) {
      event.preventDefault();
      startEditing(event.key);
    }
  }

  // The texts before and after an edit differ from the cell as read.
  function changed(key) {
    const cell = cells.get(key);
    return edits.get(key) !== (cell ? cell.text : '');
  }

  function textAt(key) {
    const cell = cellAt(key);
    return cell ? cell.text : '';
  }

  // Why the cell key cannot take text, or '': the converter's check, which a text the cell
  // holds already, or held as read, needs not pass (the database's own bytes stay as they
  // are, such as a 0x81 that Windows-1252 leaves undefined).
  function refusal(key, text) {
    const cell = cells.get(key);
    return text === textAt(key) || text === (cell ? cell.text : '') ? '' : checkText(text);
  }

  function setEdit(key, text) {
    record([{key, text}]);
  }

  // Records the texts of cells ({key, text} each) as one step that undo takes back; the cells
  // whose text stays the same are left out.
  function record(texts) {
    const changes = texts.filter(({key, text}) => textAt(key) !== text)
        .map(({key, text}) => ({key, before: edits.get(key), after: text}));
    if (changes.length === 0) {
      return;
    }
    undoSteps.push(changes);
    redoSteps = [];
    applyStep(changes, 'after');
  }

  // Gives each cell of the step its text before or after; the first cell becomes the active
  // one, and the selection holds them all.
  function applyStep(changes, side) {
    for (const change of changes) {
      const text = change[side];
      if (text === undefined) {
        edits.delete(change.key);
      } else {
        edits.set(change.key, text);
      }
    }
    const rowsOf = changes.map(({key}) => Math.floor(key / 256));
    const columnsOf = changes.map(({key}) => key % 256);
    const last = [Math.max(...rowsOf), Math.max(...columnsOf)];
    if (last[0] > rows || last[1] > columns) {
      grow(Math.max(rows, last[0]), Math.max(columns, last[1]));
    }
    selectBlock(Math.min(...rowsOf), Math.min(...columnsOf), last[0], last[1], !editing);
    onEdit();
  }

  // Selects the cells from top, left to bottom, right; the top left one is active.
  function selectBlock(top, left, bottom, right, focus) {
    activate(bottom, right, false);
    activate(top, left, focus, true);
  }

  function undo() {
    const step = undoSteps.pop();
    if (step) {
      redoSteps.push(step);
      applyStep(step, 'before');
    } else {
      undoFallback();
    }
  }

  function redo() {
    const step = redoSteps.pop();
    if (step) {
      undoSteps.push(step);
      applyStep(step, 'after');
    }
  }

  // The selected cells as desktop spreadsheets put cells on the clipboard: the texts of a row
  // between tabs, the rows on lines of their own; a text that holds a tab, a line break or a
  // quotation mark in quotation marks, each of its own doubled.
  function blockText() {
    const {top, bottom, left, right} = selection();
    const lines = [];
    for (let r = top; r <= bottom; ++r) {
      const texts = [];
      for (let c = left; c <= right; ++c) {
        const text = textAt(r * 256 + c);
        texts.push(/[\t\n\r"]/.test(text) ? `"${text.replace(/"/g, '""')}"` : text);
      }
      lines.push(texts.join('\t'));
    }
    return lines.join('\r\n');
  }

  // The rows of texts of a block as blockText writes it, and as spreadsheets and text editors
  // copy one: a line break after the last row ends it; a field in quotation marks is taken
  // as quoted only when its closing mark ends it, else as it stands.
  function parseBlock(text) {
    const block = [];
    let row = [];
    let at = 0;
    for (;;) {
      let field = null;
      if (text[at] === '"') {
        let quoted = '';
        let from = at + 1;
        for (;;) {
          const mark = text.indexOf('"', from);
          if (mark < 0) {
            break;
          }
          if (text[mark + 1] === '"') {
            quoted += text.slice(from, mark + 1);
            from = mark + 2;
            continue;
          }
          if (mark + 1 === text.length || '\t\r\n'.includes(text[mark + 1])) {
            field = quoted + text.slice(from, mark);
            at = mark + 1;
          }
          break;
        }
      }
      if (field === null) {
        let end = at;
        while (end < text.length && !'\t\r\n'.includes(text[end])) {
          ++end;
        }
        field = text.slice(at, end);
        at = end;
      }
      row.push(field.replace(/\r\n?/g, '\n'));
      if (text[at] === '\t') {
        ++at;
        continue;
      }
      block.push(row);
      row = [];
      at += text.startsWith('\r\n', at) ? 2 : 1;
      if (at >= text.length) {
        return block;
      }
    }
  }

  // Fills the cells from the top left of the selection with a block: every text checked as a
  // typed one; a block that does not fit the sheet or holds a refused text changes nothing,
  // and the reasons stand at the cell.
  function pasteBlock(block) {
    const {top, left} = selection();
    const width = Math.max(...block.map((texts) => texts.length));
    const from = columnName(left) + top;
    if (top + block.length - 1 > 254 || left + width - 1 > 254) {
      showProblem(`${from}: the block of ${block.length} ${block.length === 1 ? 'row' : 'rows'} ` +
                  `and ${width} ${width === 1 ? 'column' : 'columns'} does not fit: the sheet ` +
                  'ends at row 254 and column IT. Nothing was pasted.', true);
      return;
    }
    const texts = [];
    const refused = [];
    block.forEach((line, r) => line.forEach((text, c) => {
      const key = (top + r) * 256 + left + c;
      const why = refusal(key, text);
      if (why) {
        refused.push(`${columnName(left + c)}${top + r}: ${why}`);
      }
      texts.push({key, text});
    }));
    if (refused.length) {
      const more = refused.length > 3 ? `\n(and ${refused.length - 3} more)` : '';
      showProblem(`${refused.slice(0, 3).join('\n')}${more}\nNothing was pasted.`, true);
      return;
    }
    record(texts);
    selectBlock(top, left, top + block.length - 1, left + width - 1, true);
  }

  function inGrid() {
    return rows > 0 && (grid.contains(document.activeElement) || document.activeElement === frame);
  }

  document.addEventListener('copy', (event) => {
    if (inGrid() && !editing) {
      event.preventDefault();
      event.clipboardData.setData('text/plain', blockText());
    }
  });
  document.addEventListener('paste', (event) => {
    const text = event.clipboardData.getData('text/plain');
    // In the editor a text goes into the cell, line breaks and all; a block of several cells
    // (tabs between them) fills the cells from the one edited.
    if (editing && text.includes('\t')) {
      event.preventDefault();
      const {row, column} = editing;
      stopEditing();
      activate(row, column, true);
      pasteBlock(parseBlock(text));
    } else if (inGrid() && !editing && editable) {
      event.preventDefault();
      pasteBlock(parseBlock(text));
    }
  });

  // The editor: a text field over the active cell, whose text may hold line breaks.
  function startEditing(text) {
    editing = {row: activeRow, column: activeColumn};
    editor.value = text;
    editor.hidden = false;
    editor.setAttribute('aria-label', `Text of cell ${columnName(activeColumn)}${activeRow}`);
    showProblem('');
    placeEditor();
    editor.focus();
    editor.setSelectionRange(text.length, text.length);
  }

  // The editor stands over the cell, 20rem wide or half the grid's width when that is less (on
  // a phone's screen, which shows a few columns), never narrower than the cell, and inside the
  // grid's frame with its focus ring; the reason for a refused text stands below it.
  const ring = 4;
  function placeEditor() {
    const td = renderedCell(editing.row, editing.column);
    const view = editor.offsetParent;
    if (!td || !view) {
      return;
    }
    const box = td.getBoundingClientRect();
    const origin = view.getBoundingClientRect();
    const inside = frame.getBoundingClientRect();
    const room = inside.left + frame.clientWidth - ring;
    const rem = parseFloat(getComputedStyle(document.documentElement).fontSize);
    const width = Math.min(Math.max(box.width, Math.min(20 * rem, frame.clientWidth / 2)),
                           room - inside.left - ring);
    const left = Math.max(Math.min(box.left, room - width), inside.left + ring);
    editor.style.left = `${left - origin.left}px`;
    editor.style.top = `${box.top - origin.top}px`;
    editor.style.width = `${width}px`;
    editor.style.maxWidth = `${room - left}px`;
    placeProblem(left - origin.left, box.top - origin.top + editor.offsetHeight,
                 room - left);
  }

  function placeProblem(left, top, width) {
    problem.style.left = `${left}px`;
    problem.style.top = `${top}px`;
    problem.style.maxWidth = `${width}px`;
  }

  // The reason a text or a block was refused, at the cell edited, or below the active cell
  // for a block (atCell), until the next key or click in the grid.
  function showProblem(text, atCell) {
    problem.textContent = text;
    problem.hidden = !text;
    if (atCell && text) {
      const td = renderedCell(activeRow, activeColumn);
      const view = problem.offsetParent || frame.offsetParent;
      if (td && view) {
        const box = td.getBoundingClientRect();
        const origin = view.getBoundingClientRect();
        const inside = frame.getBoundingClientRect();
        const left = Math.max(box.left, inside.left);
        placeProblem(left - origin.left, box.bottom - origin.top,
                     inside.left + frame.clientWidth - left);
      }
      return;
    }
    editor.setAttribute('aria-invalid', text ? 'true' : 'false');
  }

  // Takes the editor's text into the cell, unless the converter refuses it: the reason then
  // stands at the cell and the editor stays open. Returns whether the text was taken.
  function commitEditing() {
    const text = editor.value.replace(/\r\n?/g, '\n');
    const key = editing.row * 256 + editing.column;
    const why = refusal(key, text);
    if (why) {
      showProblem(`${columnName(editing.column)}${editing.row}: ${why}`);
      return false;
    }
    stopEditing();
    setEdit(key, text);
    return true;
  }

  function stopEditing() {
    editing = null;
    editor.hidden = true;
    showProblem('');
  }

  function cancelEditing() {
    stopEditing();
    activate(activeRow, activeColumn, true);
  }

  editor.addEventListener('keydown', (event) => {
    if (event.key === 'Escape') {
      event.preventDefault();
      cancelEditing();
    } else if (event.key === 'Enter' && event.altKey) {
      // Alt+Enter, as in a desktop spreadsheet, and Shift+Enter: a line break.
      event.preventDefault();
      editor.setRangeText('\n', editor.selectionStart, editor.selectionEnd, 'end');
    } else if ((event.key === 'Enter' && !event.shiftKey) || event.key === 'Tab') {
      event.preventDefault();
      const row = editing.row;
      const column = editing.column;
      if (commitEditing()) {
        if (event.key === 'Tab') {
          activate(row, event.shiftKey ? column - 1 : column + 1, true);
        } else {
          activate(row + 1, column, true);
        }
      }
    }
  });
  editor.addEventListener('blur', () => {
    // A click elsewhere takes the text; a refused one stays in the editor with its reason.
    if (editing && !problem.textContent) {
      const key = editing.row * 256 + editing.column;
      const text = editor.value.replace(/\r\n?/g, '\n');
      if (!refusal(key, text)) {
        stopEditing();
        setEdit(key, text);
        return;
      }
      commitEditing();
    }
  });
  grid.addEventListener('dblclick', (event) => {
    const td = event.target.closest('td[aria-colindex]');
    if (td && editable) {
      const {row, column} = positionOf(td);
      activate(row, column, true);
      const cell = cellAt(row * 256 + column);
      startEditing(cell ? cell.text : '');
    }
  });
  frame.addEventListener('focus', () => {
    if (rows && !editing) {
      activate(activeRow, activeColumn, true, true);
    }
  });
  let scrollPending = false;
  frame.addEventListener('scroll', () => {
    if (!scrollPending) {
      scrollPending = true;
      requestAnimationFrame(() => {
        scrollPending = false;
        render();
      });
    }
  });
  grid.addEventListener('click', (event) => {
    const td = event.target.closest('td[aria-colindex]');
    if (td) {
      const {row, column} = positionOf(td);
      if (!editing) {
        showProblem('');
      }
      activate(row, column, true, event.shiftKey);
    }
  });
  // The cell under the pointer, when the pointer moves: a redraw under a still pointer (the
  // keys scrolled the grid) is no new hover, so that the keys keep showing the active cell.
  let pointer = '';
  grid.addEventListener('mousemove', (event) => {
    const at = event.clientX + ',' + event.clientY;
    const td = event.target.closest('td[aria-colindex]');
    if (at === pointer || !td) {
      return;
    }
    pointer = at;
    const {row, column} = positionOf(td);
    if (row * 256 + column !== hovered) {
      hovered = row * 256 + column;
      showCell(row, column);
    }
  });
  grid.addEventListener('mouseleave', () => {
    hovered = null;
    showCell(activeRow, activeColumn);
  });
  new ResizeObserver(() => render()).observe(frame);

  // The grid as large as rows and columns.
  function grow(newRows, newColumns) {
    rows = newRows;
    columns = newColumns;
    grid.setAttribute('aria-rowcount', String(rows + 1));
    grid.setAttribute('aria-colcount', String(columns + 1));
    sizer.style.width = `${headerWidth + columns * columnWidth}px`;
    sizer.style.height = `${(rows + 1) * rowHeight}px`;
  }

  // Shows the sheet. cellTable: the bytes of web_cells; infoText: the lines of tabrel-csv info;
  // canEdit: whether the cells may be edited (the whole database was read). The edits of the
  // sheet shown before are dropped.
  // keepEdits: the sheet is the one shown, its edits stay.
  // keepEdits may also be the editState() of the sheet, whose edits it brings back.
  function show(cellTable, infoText, canEdit, keepEdits) {
    const {read, maxRow, maxColumn} = readCells(cellTable);
    cells = read;
    marks = new Map();
    if (editing) {
      stopEditing();
    }
    if (keepEdits && keepEdits.edits) {
      edits = new Map(keepEdits.edits);
      undoSteps = keepEdits.undoSteps.slice();
      redoSteps = keepEdits.redoSteps.slice();
    } else if (!keepEdits) {
      edits = new Map();
      undoSteps = [];
      redoSteps = [];
    }
    editable = canEdit;
    grid.setAttribute('aria-readonly', String(!canEdit));
    let editedRows = maxRow;
    let editedColumns = maxColumn;
    for (const key of edits.keys()) {
      editedRows = Math.max(editedRows, Math.floor(key / 256));
      editedColumns = Math.max(editedColumns, key % 256);
    }
    grow(Math.max(editedRows, 1), Math.max(editedColumns, 1));
    frame.scrollTop = 0;
    frame.scrollLeft = 0;
    showProblem('');
    activate(1, 1, false);
    const counted = read.size === 0
        ? 'The sheet has no cells.'
        : `${read.size} ${read.size === 1 ? 'cell' : 'cells'}, rows 1 to ${maxRow}, ` +
          `columns A to ${columnName(maxColumn)}.`;
    note.textContent = canEdit ? counted
        : `Only part of the sheet: the database breaks a rule (the problem under Details), ` +
          `and the cells after it are not shown. ${counted.replace(/\.$/, '')} before it; ` +
          `the part cannot be edited.`;
    note.classList.toggle('partial', !canEdit);
    showDetails(infoText);
  }

  // The lines of info are a label padded to 12 characters and its value.
  function showDetails(infoText) {
    details.replaceChildren();
    for (const line of infoText.split('\n')) {
      if (!line) {
        continue;
      }
      const dt = document.createElement('dt');
      dt.textContent = line.slice(0, 12).trim();
      const dd = document.createElement('dd');
      dd.textContent = line.slice(12);
      details.append(dt, dd);
    }
  }

  function clear(message) {
    lastDrawn = '';
    if (editing) {
      stopEditing();
    }
    edits = new Map();
    undoSteps = [];
    redoSteps = [];
    editable = false;
    grid.replaceChildren();
    grid.removeAttribute('aria-rowcount');
    grid.removeAttribute('aria-colcount');
    details.replaceChildren();
    cells = new Map();
    marks = new Map();
    rows = columns = 0;
    sizer.style.width = sizer.style.height = '0';
    showCell(null);
    note.textContent = message;
    note.classList.remove('partial');
  }

  // The edits as web_write_edited takes them (web/web_entry.h): each edited cell with its
  // text in UTF-8.
  function editTable() {
    const encoder = new TextEncoder();
    const entries = [...edits].filter(([key]) => changed(key))
        .map(([key, text]) => [key, encoder.encode(text)]);
    const size = 4 + entries.reduce((sum, [, bytes]) => sum + 6 + bytes.length, 0);
    const table = new Uint8Array(size);
    const view = new DataView(table.buffer);
    view.setUint32(0, entries.length, true);
    let at = 4;
    for (const [key, bytes] of entries) {
      table[at] = Math.floor(key / 256);
      table[at + 1] = key % 256;
      view.setUint32(at + 2, bytes.length, true);
      table.set(bytes, at + 6);
      at += 6 + bytes.length;
    }
    return table;
  }

  // The cells of a table of web_cells, by their records, and the rows and columns they reach.
  function sizeOf(cellTable) {
    const {read, maxRow, maxColumn} = readCells(cellTable);
    const records = new DataView(cellTable.buffer, cellTable.byteOffset).getUint32(0, true);
    return {cells: records || read.size, rows: maxRow, columns: maxColumn};
  }

  // The number of cells whose text the edits changed.
  function editCount() {
    return [...edits.keys()].filter(changed).length;
  }

  // The names of the edited cells, in the sheet's order (row by row).
  function editedCells() {
    return [...edits.keys()].filter(changed).sort((a, b) => a - b)
        .map((key) => columnName(key % 256) + Math.floor(key / 256));
  }

  // A text still open in the editor is taken, or refused with its reason at the cell (the
  // editor then keeps the focus). Returns the reason, or '' when no text is left open.
  function takeOpenText() {
    if (!editing) {
      return '';
    }
    if (commitEditing()) {
      return '';
    }
    editor.focus();
    return problem.textContent;
  }

  // Marks the cells a comparison found (row * 256 + column -> what it found), drawn at once.
  function setMarks(found) {
    if (found.size || marks.size) {
      marks = found;
      render();
    }
  }

  return {
    show, clear, columnName: (column) => columnName(column), editTable, editCount, editedCells,
    takeOpenText, setMarks, undo, redo, sizeOf,
    editState: () => ({edits: new Map(edits), undoSteps: undoSteps.slice(),
                       redoSteps: redoSteps.slice()}),
    canUndo: () => undoSteps.length > 0,
    setUndoFallback: (call) => { undoFallback = call; },
    canRedo: () => redoSteps.length > 0,
    setChecker: (check) => { checkText = check; },
    setColumnNames: (name) => { columnName = name; },
    onEdit: (call) => { onEdit = call; },
  };
})();
