// The sheet preview: the grid of cells as the handheld shows it (rows 1 to 254, columns A to
// IT), the cell panel with the text and attribute of the cell under the pointer or in focus,
// and the details of the database as tabrel-csv info gives them.
'use strict';

const TabrelPreview = (() => {
  const decoder = new TextDecoder('windows-1252');
  const grid = document.getElementById('grid');
  const note = document.getElementById('preview-note');
  const details = document.getElementById('details');
  const cellName = document.getElementById('cell-name');
  const cellText = document.getElementById('cell-text');
  const cellAttribute = document.getElementById('cell-attribute');

  let cells = new Map();  // row * 256 + column -> {text, attribute}
  let rows = 0;
  let columns = 0;
  let active = null;      // the cell that takes the focus in the grid

  // A column as the handheld names it: A to Z, then AA to AZ, BA and so on up to IT (254).
  function columnName(column) {
    const letter = (n) => String.fromCharCode(64 + n);
    return column <= 26 ? letter(column)
                        : letter(Math.floor((column - 1) / 26)) + letter((column - 1) % 26 + 1);
  }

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

  function positionOf(td) {
    return {row: td.parentElement.rowIndex, column: td.cellIndex};
  }

  function showCell(td) {
    if (!td) {
      cellName.textContent = cellText.textContent = cellAttribute.textContent = '-';
      return;
    }
    const {row, column} = positionOf(td);
    const cell = cells.get(row * 256 + column);
    cellName.textContent = columnName(column) + row;
    cellText.textContent = cell ? cell.text : '(empty)';
    cellAttribute.textContent = describeAttribute(cell);
  }

  function activate(td, focus) {
    if (active && active !== td) {
      active.removeAttribute('tabindex');
      active.removeAttribute('aria-describedby');
      active.removeAttribute('aria-selected');
    }
    active = td;
    td.tabIndex = 0;
    td.setAttribute('aria-selected', 'true');
    td.setAttribute('aria-describedby', 'cell-attribute');
    showCell(td);
    if (focus) {
      td.focus();
    }
  }

  function cellAt(row, column) {
    row = Math.min(Math.max(row, 1), rows);
    column = Math.min(Math.max(column, 1), columns);
    return grid.rows[row].cells[column];
  }

  grid.addEventListener('keydown', (event) => {
    if (!active || event.target !== active) {
      return;
    }
    const {row, column} = positionOf(active);
    const moves = {
      ArrowUp: [row - 1, column], ArrowDown: [row + 1, column],
      ArrowLeft: [row, column - 1], ArrowRight: [row, column + 1],
      Home: event.ctrlKey ? [1, 1] : [row, 1],
      End: event.ctrlKey ? [rows, columns] : [row, columns],
      PageUp: [row - 10, column], PageDown: [row + 10, column],
    };
    const to = moves[event.key];
    if (to) {
      event.preventDefault();
      activate(cellAt(to[0], to[1]), true);
    }
  });
  grid.addEventListener('click', (event) => {
    const td = event.target.closest('td');
    if (td) {
      activate(td, true);
    }
  });
  grid.addEventListener('mouseover', (event) => {
    const td = event.target.closest('td');
    if (td) {
      showCell(td);
    }
  });
  grid.addEventListener('mouseleave', () => showCell(active));

  // Shows the sheet. cellTable: the bytes of web_cells; infoText: the lines of tabrel-csv info.
  function show(cellTable, infoText) {
    const {read, maxRow, maxColumn} = readCells(cellTable);
    cells = read;
    rows = Math.max(maxRow, 1);
    columns = Math.max(maxColumn, 1);
    active = null;
    const html = ['<thead><tr><td class="corner"></td>'];
    for (let c = 1; c <= columns; ++c) {
      html.push('<th scope="col">', columnName(c), '</th>');
    }
    html.push('</tr></thead><tbody>');
    for (let r = 1; r <= rows; ++r) {
      html.push('<tr><th scope="row">', r, '</th>');
      for (let c = 1; c <= columns; ++c) {
        const cell = read.get(r * 256 + c);
        if (!cell) {
          html.push('<td></td>');
        } else if (cell.text.startsWith('=')) {
          html.push('<td class="formula">', escapeHtml(cell.text), '</td>');
        } else {
          html.push('<td>', escapeHtml(cell.text), '</td>');
        }
      }
      html.push('</tr>');
    }
    html.push('</tbody>');
    grid.innerHTML = html.join('');
    grid.setAttribute('aria-rowcount', String(rows + 1));
    grid.setAttribute('aria-colcount', String(columns + 1));
    activate(cellAt(1, 1), false);
    note.textContent = read.size === 0
        ? 'The sheet has no cells.'
        : `${read.size} ${read.size === 1 ? 'cell' : 'cells'}, rows 1 to ${maxRow}, ` +
          `columns A to ${columnName(maxColumn)}.`;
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
    grid.replaceChildren();
    grid.removeAttribute('aria-rowcount');
    grid.removeAttribute('aria-colcount');
    details.replaceChildren();
    cells = new Map();
    active = null;
    showCell(null);
    note.textContent = message;
  }

  return {show, clear, columnName};
})();
