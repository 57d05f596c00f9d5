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

  // The grid draws only the rows and columns in view (a full sheet has 64516 cells): the
  // table stays in the corner of its frame, over a sizer as large as the whole sheet, and
  // shows the cells from the frame's scroll position on, one row or column per step.
  const frame = document.getElementById('grid-frame');
  const sizer = document.getElementById('grid-sizer');
  const rowHeight = 24;
  const columnWidth = 104;
  const headerWidth = 40;
  let firstRow = 1;
  let firstColumn = 1;
  let activeRow = 1;
  let activeColumn = 1;
  let hovered = null;

  function positionOf(td) {
    return {row: Number(td.parentElement.getAttribute('aria-rowindex')) - 1,
            column: Number(td.getAttribute('aria-colindex')) - 1};
  }

  function showCell(row, column) {
    if (!row) {
      cellName.textContent = cellText.textContent = cellAttribute.textContent = '-';
      return;
    }
    const cell = cells.get(row * 256 + column);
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
    const html = ['<thead><tr aria-rowindex="1"><td class="corner"></td>'];
    for (let c = firstColumn; c <= lastColumn; ++c) {
      html.push('<th scope="col" aria-colindex="', c + 1, '">', columnName(c), '</th>');
    }
    html.push('</tr></thead><tbody>');
    for (let r = firstRow; r <= lastRow; ++r) {
      html.push('<tr aria-rowindex="', r + 1, '"><th scope="row" aria-colindex="1">', r, '</th>');
      for (let c = firstColumn; c <= lastColumn; ++c) {
        const cell = cells.get(r * 256 + c);
        const active = r === activeRow && c === activeColumn
            ? ' tabindex="0" aria-selected="true" aria-describedby="cell-attribute"' : '';
        const kind = cell && cell.text.startsWith('=') ? ' class="formula"' : '';
        html.push('<td aria-colindex="', c + 1, '"', kind, active, '>',
                  cell ? escapeHtml(cell.text) : '', '</td>');
      }
      html.push('</tr>');
    }
    html.push('</tbody>');
    grid.innerHTML = html.join('');
    const td = renderedCell(activeRow, activeColumn);
    if (hadFocus) {
      (td || frame).focus({preventScroll: true});
    }
  }

  // Makes row and column the active cell, scrolled into view, with the focus when asked.
  function activate(row, column, focus) {
    activeRow = Math.min(Math.max(row, 1), rows);
    activeColumn = Math.min(Math.max(column, 1), columns);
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
    if (to) {
      event.preventDefault();
      activate(to[0], to[1], true);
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
      activate(row, column, true);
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

  // Shows the sheet. cellTable: the bytes of web_cells; infoText: the lines of tabrel-csv info.
  function show(cellTable, infoText) {
    const {read, maxRow, maxColumn} = readCells(cellTable);
    cells = read;
    rows = Math.max(maxRow, 1);
    columns = Math.max(maxColumn, 1);
    grid.setAttribute('aria-rowcount', String(rows + 1));
    grid.setAttribute('aria-colcount', String(columns + 1));
    sizer.style.width = `${headerWidth + columns * columnWidth}px`;
    sizer.style.height = `${(rows + 1) * rowHeight}px`;
    frame.scrollTop = 0;
    frame.scrollLeft = 0;
    activate(1, 1, false);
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
    rows = columns = 0;
    sizer.style.width = sizer.style.height = '0';
    showCell(null);
    note.textContent = message;
  }

  return {show, clear, columnName};
})();
