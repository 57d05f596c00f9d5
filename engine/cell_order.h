// The order of a database's cell records. The writer stores a sheet's cells row by row and,
// within a row, column by column, one record a cell; the CSV form writes the cells in the
// records' order, each to the right of or below the one before it. A record whose cell does not
// come after the cell before it (an earlier cell, or the same cell again) runs into what was
// written before it: its text is joined to the previous cell's field, or starts a line of its
// own that holds the cells of many records. The readers keep writing as the form has it, and
// note such records so that the user is told.
#pragma once

#include <cstddef>
#include <vector>

#include "engine/first_few.h"
#include "engine/hot_inline.h"

namespace tabrel {

// A record whose cell (row, column) does not come after the cell of the record before it.
struct CellOrderRecord {
    size_t record = 0;
    int row = 0;
    int column = 0;
    int previousRow = 0;
    int previousColumn = 0;
};

// How many such records, and the first kKept of them.
struct CellOrder : FirstFew<CellOrderRecord, 3> {
    using Record = CellOrderRecord;

    // Takes the next cell record, its index in the database and its cell (row and column from
    // 0 to 255).
    TABREL_HOT_INLINE void See(size_t record, int row, int column) {
        const int place = (row << 8) | column;
        if (place <= m_place) [[unlikely]] {
            Note(record, row, column);
        }
        m_place = place;
    }

    // A record out of order, for a reader that tells the order itself: FirstFew::Note.
    using FirstFew::Note;

private:
    TABREL_APART void Note(size_t record, int row, int column) {
        Note(Record{record, row, column, m_place >> 8, m_place & 0xFF});
    }

    int m_place = 0;  // of the cell before: row * 256 + column
};

}  // namespace tabrel
