/*
 * Converts an xlsx workbook to a database file, and summarizes a workbook without writing one.
 * Both paths load it with ReadWorkbookFile, where RecordedTextsChooser can pick the sheet among
 * several worksheets, then let ReadExtrasWorksheet rebuild the earlier sheet from the second
 * worksheet, and RestoreUnreadable put back texts that the database could not hold as they came.
 * The conversion goes on to note special values, move the cells into records with SheetCells,
 * compare these with the earlier cells and write the result. SheetCells empties the sheet's texts,
 * so the steps that read them come before it.
 */
#include "engine/workbook/xlsx_to_db.h"

#include <algorithm>
#include <array>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/cell_names.h"
#include "engine/sheet_db.h"
#include "engine/sheet_extras.h"
#include "engine/sheet_to_db.h"
#include "engine/text_rewrites.h"
#include "engine/workbook/sheet_xlsx.h"
#include "engine/workbook/xlsx_reader.h"
#include "platform/file.h"
#include "platform/freed_memory.h"

namespace tabrel {
namespace {

// A failure of the second worksheet: what it should hold at a cell.
struct ExtrasFailure {
    std::string reason;
};

// Throwing lets the readers below stop at any depth. Both callers of ReadExtrasWorksheet catch the
// failure and turn it into a status, so it must not be thrown outside their try blocks.
[[noreturn]] void FailExtras(int row, int column, const std::string& what) {
    throw ExtrasFailure{std::string(kExtrasSheetName) + "!" + CellName(row, column) + ": " + what +
                        " (this worksheet holds what the database holds besides its texts, "
                        "as the converter wrote it: leave it as it is)"};
}

// Reads the whole input, one of unknown size (a pipe, a device), into bytes, up to
// kMaxWorkbookFileBytes. False when it is longer.
bool ReadWhole(InputFile& in, std::string& bytes) {
    constexpr size_t kChunk = size_t{1} << 20;
    for (;;) {
        const size_t at = bytes.size();
        // Checked before each chunk, so the buffer grows past the limit by one chunk at most,
        // however long the input is.
        if (at > kMaxWorkbookFileBytes) {
            return false;
        }
        bytes.resize(at + kChunk);
        const size_t n = in.Read(bytes.data() + at, kChunk);
        // A read may give less than a chunk; the unused part is cut off and the next read goes on
        // from there. Only a read of 0 bytes ends the input.
        bytes.resize(at + n);
        if (n == 0) {
            return bytes.size() <= kMaxWorkbookFileBytes;
        }
    }
}

// The cells of the second worksheet by place: its first rows by column, its cell lines by the
// four columns they use.
class ExtrasCells {
public:
    // This and kLineColumns are the last columns kept, not counts: the arrays are one larger, so
    // that a column number is the index itself.
    static constexpr int kHeadColumns = kFirstValueColumn + static_cast<int>(kMaxEntries);
    static constexpr int kLineColumns = kCellExactColumn + kExactFormPieces - 1;

    // Keeps pointers into extras.cells, so extras must outlive this object and its cells must not
    // be added to or removed meanwhile. Cells to the right of the kept columns are passed over.
    explicit ExtrasCells(WorkbookWorksheet& extras) {
        for (WorkbookCell& cell : extras.cells) {
            if (cell.row < kFirstCellRow) {
                if (cell.column <= kHeadColumns) {
                    m_head[static_cast<size_t>(cell.row)][static_cast<size_t>(cell.column)] = &cell;
                }
            } else if (cell.column <= kLineColumns) {
                const auto line = static_cast<size_t>(cell.row - kFirstCellRow);
                // The cells may come in any order. A line that no cell stands on becomes a row of
                // null pointers, which ReadExtrasNumber later reports as a missing number.
                if (line >= m_lines.size()) {
                    m_lines.resize(line + 1);
                }
                m_lines[line][static_cast<size_t>(cell.column)] = &cell;
            }
        }
    }
    // Gives nullptr for an empty place. Neither this nor Line checks its range: row must be below
    // kFirstCellRow and column at most kHeadColumns.
    const WorkbookCell* Head(int row, int column) const {
        return m_head[static_cast<size_t>(row)][static_cast<size_t>(column)];
    }
    size_t lines() const { return m_lines.size(); }
    // The cell is not const, since ReadExtrasWorksheet moves its text out.
    WorkbookCell* Line(size_t line, int column) const {
        return m_lines[line][static_cast<size_t>(column)];
    }

private:
    std::array<std::array<const WorkbookCell*, kHeadColumns + 1>, kFirstCellRow> m_head{};
    std::vector<std::array<WorkbookCell*, kLineColumns + 1>> m_lines;
};

// A number as SpellNumber spells it (a typed number reads the same), within low to high.
int32_t ReadExtrasNumber(const WorkbookCell* cell, int row, int column, int64_t low, int64_t high) {
    if (cell == nullptr) {
        FailExtras(row, column, "a number is missing here");
    }
    const std::string& text = cell->text;
    const bool negative = !text.empty() && text.front() == '-';
    const std::string digits = text.substr(negative ? 1 : 0);
    // Ten digits at most keep stoll from overflowing; the range check below then narrows the
    // value. "-12" gives the digits "12" and passes, while "", "007", "-0", "+5" and "1.0" are
    // refused.
    const bool spelled = !digits.empty() && digits.size() <= 10 &&
                         digits.find_first_not_of("0123456789") == std::string::npos &&
                         (digits == "0" || digits.front() != '0') && !(negative && digits == "0");
    const int64_t value = spelled ? (negative ? -1 : 1) * std::stoll(digits) : 0;
    if (!spelled || value < low || value > high) {
        FailExtras(row, column,
                   "\"" + text.substr(0, 40) + "\" is not a number from " + std::to_string(low) +
                       " to " + std::to_string(high));
    }
    // Loses nothing as long as low and high lie within 32 bits, which callers must see to.
    return static_cast<int32_t>(value);
}

// Reads an entry list: the columns on row, the values on the next row, from column B on.
template <class Append>
void ReadEntries(const ExtrasCells& cells, int row, int64_t lowValue, int64_t highValue,
                 Append append) {
    for (int column = kFirstValueColumn; column < ExtrasCells::kHeadColumns + 1; ++column) {
        if (cells.Head(row, column) == nullptr) {
            // The first empty column cell ends the list, but not when a value stands under it:
            // that entry would otherwise be lost without a word.
            if (cells.Head(row + 1, column) != nullptr) {
                FailExtras(row, column, "the column of the value below is missing");
            }
            break;
        }
        // The range 0 to 255 makes the cast to uint8_t below exact.
        const int32_t index = ReadExtrasNumber(cells.Head(row, column), row, column, 0, 255);
        const int32_t value =
            ReadExtrasNumber(cells.Head(row + 1, column), row + 1, column, lowValue, highValue);
        append(static_cast<uint8_t>(index), value);
    }
}

// The database the second worksheet describes: its name, sheet record, records 1 and 2, and
// its cells with their attributes and texts, which are taken from extras (not copied).
// The copy of a text that the second worksheet holds may come back holding a character that
// no database text holds (openpyxl gives the _x0000_ of a text as NUL) when the line holds the
// text's exact form; any other cell of it that does is the failure.
std::unordered_set<const WorkbookCell*> CheckUnreadable(const WorkbookWorksheet& extras,
                                                        const ExtrasCells& cells) {
    std::unordered_set<const WorkbookCell*> copies;
    for (const auto& [index, problem] : extras.unreadable) {
        const WorkbookCell& cell = extras.cells[index];
        // The row is tested before the line is looked up: the subtraction would wrap for a head
        // row. For a text cell of a line, the constructor has already made that line.
        if (cell.row < kFirstCellRow || cell.column != kCellTextColumn ||
            cells.Line(static_cast<size_t>(cell.row - kFirstCellRow), kCellExactColumn) ==
                nullptr) {
            throw ExtrasFailure{problem.reason};
        }
        // Cells are remembered by address, which stays the same when their texts are moved out
        // later.
        copies.insert(&cell);
    }
    return copies;
}

// Fills content, which must be new since entries and cells are appended to it. Texts are moved out
// of extras, so it can be read only once. On ExtrasFailure content may be half filled.
void ReadExtrasWorksheet(WorkbookWorksheet& extras, NamedSheet& content) {
    const ExtrasCells cells(extras);
    const std::unordered_set<const WorkbookCell*> unreadable = CheckUnreadable(extras, cells);
    const WorkbookCell* format = cells.Head(kExtrasTitleRow, kFirstValueColumn);
    // Tested before the values are read, since the rows and columns used below have their meaning
    // only in this format.
    if (format == nullptr || format->text != kExtrasFormat) {
        FailExtras(kExtrasTitleRow, kFirstValueColumn,
                   "\"" + std::string(kExtrasFormat) +
                       "\" is missing here: the worksheet was not written by this converter, or by "
                       "another version of it");
    }
    const WorkbookCell* name = cells.Head(kNameRow, kFirstValueColumn);
    // A missing name cell stands for an empty name.
    content.name = name ? name->text : std::string();
    if (content.name.size() > kMaxNameLength) {
        FailExtras(
            kNameRow, kFirstValueColumn,
            "a database name holds " + std::to_string(kMaxNameLength) + " characters at most");
    }
    SheetExtras& sheet = content.sheet;
    // Fields are numbered from 1, so field 1 stands in kFirstValueColumn itself and field 2 in the
    // next column.
    for (size_t field = 1; field <= kSheetRecordFields; ++field) {
        const int column = kFirstValueColumn + static_cast<int>(field) - 1;
        StoreLittleEndian32(sheet.sheetBody.data() + SheetLineFieldOffset(field),
                            ReadExtrasNumber(cells.Head(kSheetRecordRow, column), kSheetRecordRow,
                                             column, INT32_MIN, INT32_MAX));
    }
    // Values of record 1 must fit a signed byte; those of record 2 below may take all 32 bits.
    ReadEntries(cells, kRecord1Row, INT8_MIN, INT8_MAX, [&](uint8_t index, int32_t value) {
        AppendRecord1Entry(sheet.record1Body, index, value);
    });
    ReadEntries(cells, kRecord2Row, INT32_MIN, INT32_MAX, [&](uint8_t index, int32_t value) {
        AppendRecord2Entry(sheet.record2Body, index, value);
    });
    int lastRow = 0;
    int lastColumn = 0;
    for (size_t line = 0; line < cells.lines(); ++line) {
        const int row = kFirstCellRow + static_cast<int>(line);
        SheetExtras::Cell cell;
        cell.row = ReadExtrasNumber(cells.Line(line, kCellRowColumn), row, kCellRowColumn,
                                    kMinCellPosition, kMaxCellPosition);
        cell.column = ReadExtrasNumber(cells.Line(line, kCellColumnColumn), row, kCellColumnColumn,
                                       kMinCellPosition, kMaxCellPosition);
        const int32_t attribute = ReadExtrasNumber(cells.Line(line, kCellAttributeColumn), row,
                                                   kCellAttributeColumn, INT32_MIN, INT32_MAX);
        // Cells must rise strictly by row, then by column: after row 3, column 5, another 3,5 or a
        // 3,4 fails, while 3,6 or 4,1 passes. This also rules out duplicates, and the binary
        // search in RestoreUnreadable depends on it.
        if (cell.row < lastRow || (cell.row == lastRow && cell.column <= lastColumn)) {
            FailExtras(row, kCellRowColumn,
                       "the cell " + CellName(cell.row, cell.column) + " comes after the cell " +
                           CellName(lastRow, lastColumn) + " (out of the sheet's order, or twice)");
        }
        lastRow = cell.row;
        lastColumn = cell.column;
        WorkbookCell* text = cells.Line(line, kCellTextColumn);
        const bool unreadableCopy = text != nullptr && unreadable.count(text) != 0;
        // A line without a text cell describes a cell with an empty text, which may still have an
        // attribute and an exact form.
        cell.text = text ? std::move(text->text) : std::string();
        if (cells.Line(line, kCellExactColumn) != nullptr) {
            std::string form;
            // A long exact form is spread over neighbouring columns; the pieces are joined from
            // the left until one is missing or the last column is reached.
            for (int piece = kCellExactColumn;
                 piece <= ExtrasCells::kLineColumns && cells.Line(line, piece) != nullptr;
                 ++piece) {
                form += cells.Line(line, piece)->text;
            }
            std::string exact;
            if (!ReadExactForm(form, exact) || exact.size() > kMaxCellTextLength) {
                FailExtras(
                    row, kCellExactColumn,
                    "the text's exact form is damaged (a \"" + std::string(1, kExactFormEscape) +
                        "\" is not followed by the two digits of a character it stands for)");
            }
            // The exact form is the text proper, and the listed text is kept as copy only where it
            // differs or was unreadable. RestoreUnreadable accepts a cell only with such a copy,
            // so an unreadable one is kept in any case.
            if (exact != cell.text || unreadableCopy) {
                // The listed text must be moved to copy before exact takes its place.
                cell.copy = std::move(cell.text);
                cell.text = std::move(exact);
            }
        }
        sheet.attributes.at(cell.row, cell.column) = attribute;
        // A formula is held in both lists, so it is copied here before the next statement moves
        // the cell away.
        if (cell.text.starts_with('=')) {
            sheet.formulas.push_back(cell);
        }
        sheet.cells.push_back(std::move(cell));
    }
}

// A note of kind about the workbook as a whole.
WorkbookNote NoteOf(WorkbookNoteKind kind) {
    WorkbookNote note;
    note.kind = kind;
    return note;
}

// The notes of the cells of the sheet that held no text nor formula.
void NoteValues(const WorkbookWorksheet& sheet, ConversionReport& report) {
    for (const WorkbookCell& cell : sheet.cells) {
        // Plain numbers need no note, nor do cells that held a text or formula.
        if (!cell.isValue || cell.kind == WorkbookValueKind::kNumber) {
            continue;
        }
        WorkbookNoteKind kind = WorkbookNoteKind::kShownAsDate;
        switch (cell.kind) {
            case WorkbookValueKind::kDate:
                break;
            case WorkbookValueKind::kTime:
                kind = WorkbookNoteKind::kShownAsTime;
                break;
            case WorkbookValueKind::kPercentage:
                kind = WorkbookNoteKind::kShownAsPercentage;
                break;
            case WorkbookValueKind::kCurrency:
                kind = WorkbookNoteKind::kShownAsAmount;
                break;
            case WorkbookValueKind::kScientific:
                kind = WorkbookNoteKind::kShownScientific;
                break;
            case WorkbookValueKind::kNegativeZero:
                kind = WorkbookNoteKind::kNegativeZero;
                break;
            case WorkbookValueKind::kBoolean:
                kind = WorkbookNoteKind::kTruthValue;
                break;
            case WorkbookValueKind::kError:
                kind = WorkbookNoteKind::kErrorValue;
                break;
            case WorkbookValueKind::kDateText:
                kind = WorkbookNoteKind::kDateText;
                break;
            case WorkbookValueKind::kNumber:
                // Goes on with the next cell, not just out of the switch, so no note is made.
                continue;
        }
        WorkbookNote note = NoteOf(kind);
        note.row = cell.row;
        note.column = cell.column;
        note.worksheet = sheet.name;
        // Copied, not moved: SheetCells still needs the text for the record.
        note.text = cell.text;
        report.workbookNotes.Note(std::move(note));
    }
}

// The names of worksheets for a message: "A", "B" and "C".
std::string NamesOf(const std::vector<std::string>& names, const std::vector<size_t>& places) {
    std::string list;
    for (size_t i = 0; i < places.size(); ++i) {
        // With three places this gives "A", then a comma before "B", then "and" before "C"; with
        // two, just the "and".
        list += (i == 0 ? "" : i + 1 == places.size() ? " and " : ", ");
        list += "\"" + names[places[i]] + "\"";
    }
    return list;
}

// The sheet among the worksheets: the one that holds the most of the texts whose copies the
// second worksheet lists, wherever they stand, when no other holds half as many; for a sheet
// that had no texts, the one named as the sheet was written. It scores each worksheet as its
// cells come, so that none of them need be held.
class RecordedTextsChooser final : public SheetChooser {
public:
    // Has to run before the other methods, which compare with what it gathers. The keys are views
    // into the texts of extras, so the chooser must not be used for counting once
    // ReadExtrasWorksheet has moved those texts out.
    void Begin(const WorkbookWorksheet& extras) override {
        for (const WorkbookCell& cell : extras.cells) {
            if (cell.row >= kFirstCellRow && cell.column == kCellTextColumn && !cell.text.empty()) {
                ++m_recorded[cell.text];
                ++m_recordedCount;
            } else if (cell.row == kNameRow && cell.column == kFirstValueColumn) {
                // The database name is put through WorksheetNameFor, so that it compares with the
                // name a worksheet would carry for it.
                m_writtenName = WorksheetNameFor(cell.text);
            }
        }
    }

    size_t Likely(const std::vector<std::string>& names) const override {
        const auto named = std::find(names.begin(), names.end(), m_writtenName);
        // The first worksheet stands in when none has the written name.
        return named == names.end() ? 0 : static_cast<size_t>(named - names.begin());
    }

    void Count(size_t candidate, const WorkbookCell& cell) override {
        // The cells of one worksheet must come in one run: a change of candidate clears the
        // counts, and returning to an earlier one would score its texts a second time.
        if (candidate != m_counting) {
            m_found.clear();
            m_counting = candidate;
        }
        if (candidate >= m_scores.size()) {
            m_scores.resize(candidate + 1);
        }
        auto listed = m_recorded.find(cell.text);
        // A text scores at most as often as it was recorded: listed twice and found five times, it
        // adds 2. This keeps a worksheet that repeats one common text from winning. The key is the
        // recorded view, not the cell's text, which need not outlive this call.
        if (listed != m_recorded.end() && m_found[listed->first]++ < listed->second) {
            ++m_scores[candidate];
        }
    }

    bool Choose(const std::vector<std::string>& names, size_t& chosen,
                WorkbookProblem& problem) override {
        // Worksheets that no cell was counted for get a score of 0 here, so that each name has
        // one.
        m_scores.resize(names.size());
        std::vector<size_t> all(names.size());
        for (size_t i = 0; i < all.size(); ++i) {
            all[i] = i;
        }
        const std::string dataName(kExtrasSheetName);
        problem.status = kStatusWorkbookRefused;
        if (m_recordedCount == 0) {
            std::vector<size_t> named;
            for (size_t i = 0; i < names.size(); ++i) {
                if (names[i] == m_writtenName) {
                    named.push_back(i);
                }
            }
            // The name decides only when exactly one worksheet carries it.
            if (named.size() == 1) {
                chosen = named.front();
                return true;
            }
            problem.reason = "the worksheets " + NamesOf(names, all) +
                             " may each be the sheet, which had no " +
                             "texts when it was written, and none is named \"" + m_writtenName +
                             "\" as it was: move the worksheets that are not the sheet into "
                             "another workbook and convert again";
            return false;
        }
        // Of equal scores the first is taken, which does no harm: the test for likely worksheets
        // below refuses a tie.
        chosen = static_cast<size_t>(std::max_element(m_scores.begin(), m_scores.end()) -
                                     m_scores.begin());
        const size_t best = m_scores[chosen];
        if (best == 0) {
            problem.reason = "none of the worksheets " + NamesOf(names, all) +
                             " holds any of the texts that \"" + dataName +
                             "\" lists for the sheet, so none can be told for it: if one of them "
                             "is the sheet, move the others into another workbook and convert "
                             "again";
            return false;
        }
        std::vector<size_t> likely;
        for (size_t i = 0; i < names.size(); ++i) {
            // Doubling avoids a division that would round. With a best score of 100, a worksheet
            // with 50 is likely too and leads to a refusal, one with 49 is not. The best one
            // passes its own test, so a list of one means that it stands alone.
            if (2 * m_scores[i] >= best) {
                likely.push_back(i);
            }
        }
        if (likely.size() > 1) {
            problem.reason = "the worksheets " + NamesOf(names, likely) +
                             " each hold many of the texts that \"" + dataName +
                             "\" lists for the sheet, so that any of them may be the sheet (a "
                             "copy of it?): move those that are not the sheet into another "
                             "workbook and convert again";
            return false;
        }
        return true;
    }

private:
    // The texts of the cell lines (views into the second worksheet), each with how often.
    std::unordered_map<std::string_view, size_t> m_recorded;
    // Counts repeated texts each time; 0 means that the scores cannot tell anything and the name
    // must decide.
    size_t m_recordedCount = 0;
    std::string m_writtenName;
    // The worksheet counted, and how often it holds each recorded text so far.
    size_t m_counting = SIZE_MAX;
    std::unordered_map<std::string_view, size_t> m_found;
    std::vector<size_t> m_scores;
};

// The cells of the sheet whose texts hold a character that no database text holds: each that
// equals the second worksheet's copy at its place, and so is untouched, gets its earlier text
// back (a spreadsheet undid an escape in it, or changed it otherwise); the first other one is
// the failure. earlier: the second worksheet's cells, or nullptr.
bool RestoreUnreadable(WorkbookWorksheet& sheet, const std::vector<SheetExtras::Cell>* earlier,
                       ConversionReport& report, WorkbookProblem& problem) {
    for (auto& [index, unreadable] : sheet.unreadable) {
        WorkbookCell& cell = sheet.cells[index];
        const SheetExtras::Cell* before = nullptr;
        if (earlier) {
            // The search needs earlier in order of row, then column, which ReadExtrasWorksheet
            // enforces.
            auto at =
                std::lower_bound(earlier->begin(), earlier->end(), cell,
                                 [](const SheetExtras::Cell& e, const WorkbookCell& c) {
                                     return e.row != c.row ? e.row < c.row : e.column < c.column;
                                 });
            // lower_bound gives the first cell not before the place, which may be a later one, so
            // the place itself is compared.
            if (at != earlier->end() && at->row == cell.row && at->column == cell.column) {
                before = &*at;
            }
        }
        // Without a copy there is nothing to prove the cell untouched, and a cell that held a
        // value is not taken for the earlier text even when the two read the same.
        if (before == nullptr || !before->copy || *before->copy != cell.text || cell.isValue) {
            problem = std::move(unreadable);
            return false;
        }
        // The text as the workbook holds it: an escape of it names the character.
        const TextRewrite kind =
            HoldsEscape(before->text) ? TextRewrite::kEscapesUndone : TextRewrite::kOther;
        report.rewrittenTexts[static_cast<size_t>(kind)].Note(CellRef{cell.row, cell.column});
        // Copied, since the earlier cells are compared with the sheet's again after this.
        cell.text = before->text;
    }
    return true;
}

// The cell records of the sheet: the worksheet's cells, whose texts are freed as they are
// taken, and their memory given back now and then, so that the sheet's texts are held about
// once, not twice.
SheetDbCellRecords SheetCells(WorkbookWorksheet& sheet) {
    SheetDbCellRecords cells;
    size_t bytes = 0;
    // The texts are added up first, so that the room for all records can be asked for at once.
    for (const WorkbookCell& cell : sheet.cells) {
        bytes += cell.text.size();
    }
    cells.Reserve(sheet.cells.size(), bytes);
    constexpr size_t kFreedBeforeReturn = size_t{16} << 20;
    size_t freed = 0;
    for (WorkbookCell& cell : sheet.cells) {
        // Row and column are narrowed to a byte, so the cells must lie within 255 each way.
        cells.Add(static_cast<uint8_t>(cell.row), static_cast<uint8_t>(cell.column),
                  cell.text.size(), [&cell](char* destination) {
                      // The copier refers to cell.text, so it has to run before the swap below
                      // drops that text.
                      std::copy(cell.text.begin(), cell.text.end(), destination);
                  });
        freed += cell.text.capacity();
        // Swapping with a new string gives up the buffer, where clear would keep it. The capacity
        // is therefore added up before this.
        std::string().swap(cell.text);
        if (freed >= kFreedBeforeReturn) {
            ReturnFreedMemory();
            freed = 0;
        }
    }
    // The sheet's cells stay in place with their rows, columns and value flags; only their texts
    // are gone. ConvertXlsxInto still reads those flags.
    return cells;
}

// Reads the workbook at path, as reading says, into workbook. Returns kStatusOk or the status
// of the failure, with report.failureReason and report.failureCell.
ConvStatus ReadWorkbookFile(const char* path, const WorkbookReadOptions& reading,
                            Workbook& workbook, FileIdentity& identity, ConversionReport& report) {
    InputFile in;
    if (!in.Open(path)) {
        report.failureReason = in.openFailure();
        return kStatusInputCannotOpen;
    }
    // Taken from the open file, so it belongs to the very input that is read; the conversion hands
    // it on to WriteConvertedSheet.
    identity = in.Identity();
    // A file is read where the archive's directory leads, not held whole; a pipe or a device
    // (which has no size) is read whole first.
    std::string bytes;
    // The size limit holds on both ways: an input of unknown size is measured while it is read, a
    // file by its size before anything is read.
    if (!in.SizeKnown() ? !ReadWhole(in, bytes) : in.Size() > kMaxWorkbookFileBytes) {
        report.failureReason = "larger than " + std::to_string(kMaxWorkbookFileBytes >> 20) +
                               " MB, more than a workbook of any sheet";
        return kStatusWorkbookRefused;
    }
    WorkbookProblem problem;
    if (!(in.SizeKnown()
              ? ReadWorkbook(in, kExtrasSheetName, workbook, problem, WorkbookLimits{}, reading)
              : ReadWorkbook(bytes, kExtrasSheetName, workbook, problem, WorkbookLimits{},
                             reading))) {
        // Workbook may be partly filled when this fails; SummarizeWorkbook still takes the
        // worksheet names from it.
        report.failureReason = problem.reason;
        report.failureCell = CellRef{problem.row, problem.column};
        return problem.status;
    }
    return kStatusOk;
}

// How to read the workbook: the sheet chosen by choose, unless keep stands for the second
// worksheet.
WorkbookReadOptions ReadingFor(const SheetExtras* keep, SheetChooser& choose) {
    WorkbookReadOptions reading;
    // Only the address is kept, so the chooser must live until the workbook is read. With keep
    // there is no list of recorded texts to choose by.
    reading.choose = keep ? nullptr : &choose;
    // Has such texts kept and listed as unreadable rather than refused at once, so that
    // CheckUnreadable and RestoreUnreadable can decide on them.
    reading.keepUnreadableTexts = true;
    return reading;
}

}  // namespace

namespace {

ConvStatus ConvertXlsxInto(const char* xlsxPath, const char* pdbPath, ConversionReport& report,
                           const XlsxToPdbOptions& options) {
    try {
        FileIdentity inputIdentity;
        auto workbook = std::make_unique<Workbook>();
        RecordedTextsChooser choose;
        if (ConvStatus status = ReadWorkbookFile(xlsxPath, ReadingFor(options.sheet.keep, choose),
                                                 *workbook, inputIdentity, report);
            status != kStatusOk) {
            return status;
        }
        WorkbookProblem problem;
        WorkbookWorksheet& sheet = workbook->sheet;

        // The second worksheet is expected and does not count as another one: two worksheets give
        // a note without it, but only three or more do with it.
        if (workbook->worksheetNames.size() > 1 &&
            workbook->worksheetNames.size() > (workbook->hasExtras ? 2u : 1u)) {
            WorkbookNote note = NoteOf(WorkbookNoteKind::kOtherWorksheets);
            note.number = static_cast<int64_t>(workbook->worksheetNames.size());
            note.first = workbook->sheetIndex == 0;
            note.worksheet = sheet.name;
            note.other = kExtrasSheetName;
            report.workbookNotes.Note(std::move(note));
        }
        auto described = std::make_unique<NamedSheet>();
        // A sheet given in keep takes the place of the second worksheet, which is then left unread
        // here even if the workbook has one.
        const bool fromExtras = options.sheet.keep == nullptr && workbook->hasExtras;
        if (fromExtras) {
            try {
                ReadExtrasWorksheet(workbook->extras, *described);
            } catch (const ExtrasFailure& failure) {
                report.failureReason = failure.reason;
                return kStatusWorkbookRefused;
            }
        } else if (options.sheet.keep == nullptr) {
            WorkbookNote note = NoteOf(WorkbookNoteKind::kNoExtras);
            note.other = kExtrasSheetName;
            report.workbookNotes.Note(std::move(note));
        }
        // Refers either to the caller's sheet or into described, which must therefore live until
        // the writing is done. With neither source, it is the sheet that described was created
        // with.
        const SheetExtras& earlier = options.sheet.keep ? *options.sheet.keep : described->sheet;
        // Only cells from the second worksheet are passed. With keep or without any source the
        // pointer is null, and the first unreadable text ends the conversion.
        if (!RestoreUnreadable(sheet, fromExtras ? &earlier.cells : nullptr, report, problem)) {
            report.failureReason = problem.reason;
            report.failureCell = CellRef{problem.row, problem.column};
            return problem.status;
        }
        // Asked only when the sheet record comes from an earlier sheet; otherwise there is nothing
        // to report.
        if ((options.sheet.keep || fromExtras) &&
            (earlier.sheetBody[kSheetClearedByte] & kSheetClearedBit) != 0) {
            const auto held =
                LoadLittleEndian32<int32_t>(earlier.sheetBody.data() + kSheetSecondOffset);
            WorkbookNote note = NoteOf(WorkbookNoteKind::kSheetBitCleared);
            note.number = held;
            report.workbookNotes.Note(std::move(note));
        }
        NoteValues(sheet, report);

        // The archive's bytes, the shared texts and the second worksheet's texts are freed by
        // now: their pages go back before the records take theirs.
        ReturnFreedMemory();
        SheetDbCellRecords cells = SheetCells(workbook->sheet);
        // Stays empty when there is no earlier sheet to compare with; the attributes of earlier
        // are then written as they are.
        std::optional<AttributeGrid> moved;
        if (options.sheet.keep || fromExtras) {
            // Worksheet rows keep their numbers, so each row stands for itself: row 5 maps to 5.
            // Entry 0 is not used.
            std::array<uint64_t, kSheetRows + 1> rowLine{};
            for (int row = 1; row <= kSheetRows; ++row) {
                rowLine[static_cast<size_t>(row)] = static_cast<uint64_t>(row);
            }
            // Tells the comparison which places held a value instead of a text or formula, which
            // the records alone do not show.
            std::vector<bool> values(kCellFlagCount, false);
            for (const WorkbookCell& cell : sheet.cells) {
                values[CellFlagIndex(cell.row, cell.column)] = cell.isValue;
            }
            moved = CompareCellsWithEarlier(cells, rowLine, earlier, options.sheet.restoreSpellings,
                                            fromExtras, report, &values);
            // RestoreUnreadable has noted cells here before the comparison got the same report, so
            // the cells of one kind may stem from two passes; sorting puts them in order of row,
            // then column.
            for (auto& kind : report.rewrittenTexts) {
                std::sort(kind.first.begin(), kind.first.end(), [](CellRef a, CellRef b) {
                    return a.row != b.row ? a.row < b.row : a.column < b.column;
                });
            }
        }
        // The caller's name comes first, then the one from the second worksheet, the fallback
        // name, and last one made from the output path. The caller's names are cut to the limit;
        // the second worksheet's was already checked when read.
        const std::string name =
            options.sheet.databaseName ? options.sheet.databaseName->substr(0, kMaxNameLength)
            : fromExtras               ? described->name
            : options.fallbackName     ? options.fallbackName->substr(0, kMaxNameLength)
                                       : DatabaseNameFor(pdbPath);
        report.databaseName = name;
        return WriteConvertedSheet(pdbPath, inputIdentity, name, earlier.sheetBody,
                                   earlier.record1Body, earlier.record2Body,
                                   moved ? *moved : earlier.attributes, cells, options.sheet.commit,
                                   report);
    } catch (const std::bad_alloc&) {
        return kStatusToPdbOutOfMemory;
    }
}

}  // namespace

ConvStatus ConvertXlsxToPdb(const char* xlsxPath, const char* pdbPath, ConversionReport* report,
                            const XlsxToPdbOptions& options) {
    // Stands in when the caller wants no report, so that the code below can fill one without
    // asking.
    ConversionReport ownReport;
    return ConvertXlsxInto(xlsxPath, pdbPath, report ? *report : ownReport, options);
}

ConvStatus SummarizeWorkbook(const char* path, WorkbookSummary& summary, ConversionReport& report) {
    try {
        FileIdentity identity;
        auto workbook = std::make_unique<Workbook>();
        RecordedTextsChooser choose;
        ConvStatus status =
            ReadWorkbookFile(path, ReadingFor(nullptr, choose), *workbook, identity, report);
        // Filled before the status is looked at, so that a refused workbook still has its
        // worksheets listed.
        summary.worksheets = workbook->worksheetNames;
        // An index equal to the number of worksheets means none: with three worksheets, 3 says
        // that no sheet was chosen. The search below gives extras the same value when the name is
        // not found.
        summary.sheet = summary.worksheets.size();
        summary.extras = static_cast<size_t>(
            std::find(summary.worksheets.begin(), summary.worksheets.end(), kExtrasSheetName) -
            summary.worksheets.begin());
        auto described = std::make_unique<NamedSheet>();
        // Tried even after a failed read, as the database name and cell count may still be told
        // when only the choice of the sheet failed.
        if (workbook->hasExtras) {
            try {
                ReadExtrasWorksheet(workbook->extras, *described);
                summary.extrasRead = true;
                summary.databaseName = described->name;
                summary.writtenCells = described->sheet.cells.size();
            } catch (const ExtrasFailure& failure) {
                // An earlier failure keeps its own reason and status.
                if (status == kStatusOk) {
                    report.failureReason = failure.reason;
                    status = kStatusWorkbookRefused;
                }
            }
        }
        if (status != kStatusOk) {
            return status;
        }
        summary.sheet = workbook->sheetIndex;
        for (const WorkbookCell& cell : workbook->sheet.cells) {
            ++summary.cells;
            // These are the highest row and column used, not how many are filled: cells on rows 2
            // and 9 alone give 9.
            summary.rows = std::max(summary.rows, cell.row);
            summary.columns = std::max(summary.columns, cell.column);
        }
        WorkbookProblem problem;
        // Run for its verdict, so that an unreadable text that cannot be restored is reported here
        // as well; the restored texts go away with the workbook.
        if (!RestoreUnreadable(workbook->sheet,
                               workbook->hasExtras ? &described->sheet.cells : nullptr, report,
                               problem)) {
            report.failureReason = problem.reason;
            return problem.status;
        }
        return kStatusOk;
    } catch (const std::bad_alloc&) {
        return kStatusToPdbOutOfMemory;
    }
}

}  // namespace tabrel
