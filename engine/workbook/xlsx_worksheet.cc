/*
 * Turns the XML events of one worksheet part into cells, in a single pass. Start records a cell's
 * position, type and format and points m_into at the buffer for the element just opened; Text
 * appends to that buffer; the end of the cell makes EndCell choose among the buffers and build the
 * result. Rows and columns must strictly ascend, and the position kept for that check also numbers
 * rows and cells that carry no reference. A finished cell is appended to the sheet or, when a
 * count callback is set, handed to the callback alone.
 */
#include <cmath>
#include <string_view>
#include <utility>

#include "engine/cell_names.h"
#include "engine/workbook/workbook_xml.h"
#include "engine/workbook/xlsx_parts.h"

namespace tabrel::workbook_parts {
namespace {

class WorksheetHandler : public XmlHandler {
public:
    // lenient: a cell that no sheet can hold is left out, the first of them noted in
    // sheet.problem, rather than thrown. keepUnreadable: WorkbookReadOptions::keepUnreadableTexts.
    WorksheetHandler(const std::vector<CellText>& strings, const std::vector<FormatKind>& formats,
                     SheetLimits limits, WorkbookWorksheet& sheet, bool lenient,
                     bool keepUnreadable)
        : m_strings(strings),
          m_formats(formats),
          m_limits(limits),
          m_sheet(sheet),
          m_lenient(lenient),
          m_keepUnreadable(keepUnreadable) {}
    XmlReader* reader = nullptr;
    // Where given, each cell is handed to it and not kept.
    std::function<void(const WorkbookCell&)> count;

    void Start(std::string_view name, const XML_Char** attributes) override {
        if (name == "sheetData") {
            m_inData = true;
        } else if (!m_inData) {
            return;
        } else if (name == "row") {
            StartRow(Attribute(attributes, "r"));
        } else if (name == "c") {
            StartCell(attributes);
        } else if (!m_inCell) {
            // Also reached by the children of a cell that StartCell chose to skip, since it leaves
            // m_inCell false for them.
            return;
        } else if (name == "v") {
            // The buffers outlive a cell, so each is emptied when its element opens; otherwise the
            // previous cell's text would lead.
            m_value.Clear();
            m_hasValue = true;
            m_into = &m_value;
        } else if (name == "f") {
            m_formula.Clear();
            m_hasFormula = true;
            const char* type = Attribute(attributes, "t");
            // Matters only when the element turns out to have no text: EndCell then refuses the
            // cell instead of taking its stored value.
            m_sharedFormula = type != nullptr && std::string_view(type) == "shared";
            m_into = &m_formula;
        } else if (name == "is") {
            m_inline.Clear();
            m_hasInline = true;
        } else if (name == "rPh") {
            // Counts open rPh elements, so that a t inside one is not mixed into the cell's inline
            // text.
            ++m_phonetic;
        } else if (name == "t" && m_hasInline && m_phonetic == 0) {
            m_into = &m_inline;
        }
    }
    void End(std::string_view name) override {
        if (name == "sheetData") {
            m_inData = false;
        } else if (name == "c" && m_inCell) {
            // Only failures thrown while finishing a cell can be tolerated. Those raised by
            // StartRow and StartCell, such as cells out of order, come from Start and pass this
            // handler by even when it is lenient.
            try {
                EndCell();
            } catch (ReadFailure& failure) {
                if (!m_lenient) {
                    throw;
                }
                // Later failures leave the first one in place.
                if (m_sheet.problem.status == kStatusOk) {
                    m_sheet.problem = std::move(failure.problem);
                }
            }
        } else if (name == "rPh") {
            // Runs for an rPh outside a kept cell too, where Start did not count it. The reset to
            // 0 in StartCell keeps that imbalance away from the next kept cell.
            --m_phonetic;
        } else if (name == "v" || name == "f" || name == "t") {
            // With no target, text between elements, such as indentation, is dropped by Text.
            m_into = nullptr;
        }
    }
    void Text(std::string_view text) override {
        if (m_into) {
            m_into->Add(text);
        }
    }

private:
    WorkbookProblem ProblemAtCell(const std::string& what, ConvStatus status) const {
        return WorkbookProblem{status, m_sheet.name + "!" + CellName(m_row, m_column) + ": " + what,
                               m_row, m_column};
    }
    [[noreturn]] void FailAtCell(const std::string& what,
                                 ConvStatus status = kStatusWorkbookRefused) {
        throw ReadFailure{ProblemAtCell(what, status)};
    }

    void StartRow(const char* ref) {
        uint64_t row = 0;
        if (ref == nullptr) {
            // A row without a number follows the last one: after row 4 it is row 5.
            row = static_cast<uint64_t>(m_rowOfLast) + 1;
        } else if (!ParseIndex(ref, kWorkbookMostRows, row) || row == 0) {
            reader->FailHere("a row numbered \"" + std::string(ref) + "\"");
        }
        if (static_cast<int>(row) <= m_rowOfLast) {
            reader->FailHere("row " + std::to_string(row) + " comes after row " +
                             std::to_string(m_rowOfLast) + " (rows out of order or repeated)");
        }
        m_row = static_cast<int>(row);
        m_rowOfLast = m_row;
        // Zero stands before the first column, so a first cell without a reference lands in column
        // 1.
        m_column = 0;
    }

    void StartCell(const XML_Char** attributes) {
        const char* ref = Attribute(attributes, "r");
        // Defaults for a cell without a reference: in row 3 after column 2 it becomes row 3,
        // column 3. A reference that parses replaces both values.
        int row = m_row == 0 ? 1 : m_row;
        int column = m_column + 1;
        if (ref != nullptr && !ParseCellReference(ref, row, column)) {
            reader->FailHere("a cell named \"" + std::string(ref) + "\", which is no cell");
        }
        if (m_row == 0) {
            m_row = row;  // cells outside a row element
            m_rowOfLast = row;
        }
        // A reference must agree with the row in hand and lie right of the last cell: in row 3
        // after B3, both B3 and C4 are refused.
        if (row != m_row || column <= m_column || column > kWorkbookMostColumns) {
            reader->FailHere("the cell " + (ref ? std::string(ref) : CellName(row, column)) +
                             " comes after " + CellName(m_row, m_column) + " in row " +
                             std::to_string(m_row) + " (cells out of order or repeated)");
        }
        // Stored before the decision to skip, so skipped cells still count for the order check and
        // for the place of the next cell without a reference.
        m_column = column;
        // The most bytes of text to keep for this cell; 0 skips it altogether.
        m_kept = m_limits.keeps != nullptr ? m_limits.keeps(row, column) : kMaxCellTextLength;
        if (m_kept == 0) {
            m_into = nullptr;
            return;  // nothing of it is read (m_inCell stays false)
        }
        m_inCell = true;
        m_unreadable = WorkbookProblem{};
        m_hasValue = m_hasFormula = m_hasInline = m_sharedFormula = false;
        m_phonetic = 0;
        m_into = nullptr;
        const char* type = Attribute(attributes, "t");
        // A cell without a type is a number. EndCell's last branch takes "n" and any type it does
        // not name.
        m_type = type ? type : "n";
        uint64_t style = 0;
        m_format = FormatKind::kOther;
        // A style index past the table leaves kOther: with 10 formats, 9 is the last that selects
        // one.
        if (ParseIndex(Attribute(attributes, "s"), kMaxCellFormats, style) &&
            style < m_formats.size()) {
            m_format = m_formats[static_cast<size_t>(style)];
        }
    }

    // A text of the cell into its Windows-1252 form, or its failure.
    std::string Take(const CellText& text) {
        // TakeCellText is called here for the failure it throws, not for its result. The problem
        // waits in m_unreadable until EndCell ties it to the stored cell, and the text is returned
        // as it stands. Other kinds of problem still throw from the call below.
        if (text.problem == CellText::Problem::kCharacter && m_keepUnreadable) {
            try {
                TakeCellText(text, m_sheet.name, m_row, m_column);
            } catch (ReadFailure& failure) {
                m_unreadable = std::move(failure.problem);
            }
            return text.text;
        }
        return TakeCellText(text, m_sheet.name, m_row, m_column);
    }

    void EndCell() {
        // Cleared first, so that the cell is closed even if a failure below is caught by a lenient
        // End.
        m_inCell = false;
        WorkbookCell cell;
        cell.row = m_row;
        cell.column = m_column;
        // A formula's own text wins over the stored value: "SUM(A1:A2)" becomes "=SUM(A1:A2)", and
        // isValue is not set. An empty formula that is not shared falls through to the value
        // branches.
        if (m_hasFormula && (!m_formula.bytes.empty() || m_formula.tooLong)) {
            RawText formula;
            formula.Add("=");
            formula.Add(m_formula.bytes);
            // Add receives only the bytes, so the source's mark must be carried over, or an
            // overlong formula would pass as complete.
            formula.tooLong = formula.tooLong || m_formula.tooLong;
            cell.text = Take(ToCellText(formula, false));
        } else if (m_hasFormula && m_sharedFormula) {
            FailAtCell(
                "the formula is one of a spreadsheet's shared formulas, whose text stands "
                "in another cell only: give the cell a formula of its own (or save the "
                "workbook with LibreOffice)");
        } else if (m_type == "inlineStr") {
            if (!m_hasInline) {
                return;
            }
            cell.text = Take(ToCellText(m_inline, true));
        } else if (!m_hasValue) {
            return;  // a cell with a format alone
        } else if (m_type == "s") {
            uint64_t index = 0;
            // Indexes start at 0: with 7 shared texts, 6 is the last valid one and 7 fails.
            if (!ParseIndex(m_value.bytes.c_str(), UINT32_MAX, index) ||
                index >= m_strings.size()) {
                FailAtCell("the cell names the shared text " + m_value.bytes +
                           ", which the workbook does not have");
            }
            cell.text = Take(m_strings[static_cast<size_t>(index)]);
        } else if (m_type == "str") {
            cell.text = Take(ToCellText(m_value, true));
        } else if (m_type == "b") {
            cell.text = m_value.bytes == "1" ? "TRUE" : "FALSE";
            cell.isValue = true;
            cell.kind = WorkbookValueKind::kBoolean;
        } else if (m_type == "e") {
            cell.text = Take(ToCellText(m_value, false));
            cell.isValue = true;
            cell.kind = WorkbookValueKind::kError;
        } else if (m_type == "d") {
            cell.text = Take(ToCellText(m_value, false));
            cell.isValue = true;
            cell.kind = WorkbookValueKind::kDateText;
        } else {
            // Must run before m_negativeZero is tested below, because NumberText sets that flag
            // for this cell.
            cell.text = NumberText();
            cell.isValue = true;
            switch (m_format) {
                case FormatKind::kDate:
                    cell.kind = WorkbookValueKind::kDate;
                    break;
                case FormatKind::kTime:
                    cell.kind = WorkbookValueKind::kTime;
                    break;
                case FormatKind::kPercentage:
                    cell.kind = WorkbookValueKind::kPercentage;
                    break;
                case FormatKind::kCurrency:
                    cell.kind = WorkbookValueKind::kCurrency;
                    break;
                case FormatKind::kScientific:
                    cell.kind = WorkbookValueKind::kScientific;
                    break;
                case FormatKind::kOther:
                    break;
            }
            // Overrides the kind from the format: a -0 formatted as a date is kNegativeZero, not
            // kDate.
            if (m_negativeZero) {
                cell.kind = WorkbookValueKind::kNegativeZero;
            }
        }
        // Comes before the limit checks, so an empty cell beyond the last row or column is dropped
        // without a failure.
        if (cell.text.empty()) {
            return;
        }
        // Resizing alone would keep the long text's capacity allocated for as long as the sheet
        // holds the cell.
        if (cell.text.size() > m_kept) {
            cell.text.resize(m_kept);
            cell.text.shrink_to_fit();
        }
        if (m_row > m_limits.rows) {
            FailAtCell("the cell lies below row " + std::to_string(m_limits.rows) +
                           ", the last row of a sheet",
                       kStatusTooManyRows);
        }
        if (m_column > m_limits.columns) {
            FailAtCell("the cell lies right of column " + ColumnName(m_limits.columns) +
                           ", the last column of a sheet",
                       kStatusTooManyColumns);
        }
        // Nothing is stored in this mode, so an unreadable text has no cell index to be noted
        // under and its problem is discarded.
        if (count) {
            m_unreadable = WorkbookProblem{};
            count(cell);
            return;
        }
        if (m_unreadable.status != kStatusOk) {
            // The size before the push is the index the cell is about to get: with 5 cells stored,
            // the note carries 5.
            m_sheet.unreadable.emplace_back(m_sheet.cells.size(), std::move(m_unreadable));
            m_unreadable = WorkbookProblem{};
        }
        m_sheet.cells.push_back(std::move(cell));
    }

    std::string NumberText() {
        double value = 0;
        if (!ParseNumber(m_value.bytes, value)) {
            FailAtCell("the cell's number \"" + m_value.bytes.substr(0, 40) + "\" is no number");
        }
        // -0 compares equal to 0, so only the sign bit tells them apart: "-0" sets the flag, "0"
        // and "-1" do not.
        m_negativeZero = value == 0 && std::signbit(value);
        return ShortestDecimal(value);
    }

    // The tables and the sheet are held by reference and must outlive the handler.
    const std::vector<CellText>& m_strings;
    const std::vector<FormatKind>& m_formats;
    SheetLimits m_limits;
    WorkbookWorksheet& m_sheet;
    bool m_lenient = false;
    bool m_keepUnreadable = false;
    WorkbookProblem m_unreadable;  // of the cell in hand
    bool m_negativeZero = false;   // its number is -0
    bool m_inData = false;
    bool m_inCell = false;
    int m_row = 0;
    int m_rowOfLast = 0;
    int m_column = 0;
    size_t m_kept = kMaxCellTextLength;
    std::string m_type;
    FormatKind m_format = FormatKind::kOther;
    bool m_hasValue = false;
    bool m_hasFormula = false;
    bool m_sharedFormula = false;
    bool m_hasInline = false;
    int m_phonetic = 0;
    RawText m_value;
    RawText m_formula;
    RawText m_inline;
    // Null, or one of the three buffers above.
    RawText* m_into = nullptr;
};

}  // namespace

void ReadWorksheet(Archive& archive, const std::string& part, const std::vector<CellText>& strings,
                   const std::vector<FormatKind>& formats, SheetLimits bounds,
                   WorkbookWorksheet& into, bool lenient, bool keepUnreadable,
                   std::function<void(const WorkbookCell&)> count, bool again) {
    WorksheetHandler handler(strings, formats, bounds, into, lenient, keepUnreadable);
    // Set before parsing starts, since EndCell consults it for each cell; an empty function means
    // the cells are stored in the sheet.
    handler.count = std::move(count);
    ReadWith(archive, part, handler, again);
}

}  // namespace tabrel::workbook_parts
