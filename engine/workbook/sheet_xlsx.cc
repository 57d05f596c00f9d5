/*
 * Writes a database's sheet as an .xlsx archive and holds the text rules that go with it:
 * worksheet names, spelled numbers and the exact form with its reading back. The fixed parts go
 * out first, then the sheet's worksheet, the hidden worksheet with the records and the list of
 * cells, and last the shared texts. Both worksheets write numbers in place of texts, handed out by
 * one SharedTexts, so the list of texts is complete only after the second. Each part is gathered
 * in a PartWriter that feeds the one ZipWriter, so a part has to be closed before the next begins.
 */
#include "engine/workbook/sheet_xlsx.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <deque>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/cell_names.h"
#include "engine/sheet_db.h"
#include "engine/windows1252.h"
#include "engine/workbook/zip_writer.h"
#include "engine/workbook_text.h"
#include "platform/text.h"

namespace tabrel {
namespace {

// True for a byte that an exact form writes as an escape.
bool EscapedInExactForm(unsigned char byte) {
    // The escape character is among them because a plain one could not be told from the start of
    // an escape, and the underscore because it can open an _xHHHH_ escape in workbook text. From
    // 0x80 to 0x9F just the bytes whose code point equals the byte are meant, which are control
    // characters. The euro sign at 0x80 becomes U+20AC and stays plain.
    return byte < 0x20 || byte == 0x7F || byte == static_cast<unsigned char>(kExactFormEscape) ||
           byte == '_' || (byte >= 0x80 && byte <= 0x9F && WorkbookCodePoint(byte) == byte);
}

// An empty name counts as blank too, since all_of over nothing is true. WorksheetNameFor relies on
// that for a database without a name.
bool IsAsciiBlank(std::string_view name) {
    return std::all_of(name.begin(), name.end(), [](char c) { return c == ' '; });
}

// The number of characters of a text's longest line, and its lines.
struct TextLines {
    size_t longest = 0;
    size_t lines = 1;
};
// Counts bytes, which are characters in the database's single-byte text. "ab\nc" gives a longest
// line of 2 and 2 lines, an empty text gives 0 and 1, and a line feed at the end adds an empty
// last line.
TextLines MeasureLines(std::string_view text) {
    TextLines measure;
    size_t line = 0;
    for (char c : text) {
        if (c == '\n') {
            ++measure.lines;
            line = 0;
        } else {
            measure.longest = std::max(measure.longest, ++line);
        }
    }
    return measure;
}

// ---- The parts' XML ----

// The parts, each written once, in the archive's order (WriteSheetXlsx).
constexpr const char* kXmlDeclaration =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr const char* kMainNamespace = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr const char* kRelationshipsNamespace =
    "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr const char* kDocumentRelationships =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// The cell formats of xl/styles.xml: 0 the default; kTextStyle a text ("@"); kWrappedStyle a
// text that wraps.
constexpr int kTextStyle = 1;
// These constants are places in the cellXfs list that WriteFixedParts spells out, so they and the
// order of the xf elements there have to change together.
constexpr int kWrappedStyle = 2;
constexpr int kTextNumberFormat = 164;  // the first number format id a workbook may define

// The date that docProps/core.xml gives for the workbook's making: fixed, as the archive's, so
// that one database gives one workbook.
constexpr const char* kFixedDate = "1980-01-01T00:00:00Z";

// XML's character data: & < > as entities.
void AppendXmlText(std::string_view text, std::string& out) {
    // The start of the run not yet copied. Text between two entities goes out in one piece: "a<b"
    // appends "a", then the entity, then "b" after the loop.
    size_t plain = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char* entity = text[i] == '&'   ? "&amp;"
                             : text[i] == '<' ? "&lt;"
                             : text[i] == '>' ? "&gt;"
                                              : nullptr;
        if (entity != nullptr) {
            out.append(text.substr(plain, i - plain));
            out.append(entity);
            plain = i + 1;
        }
    }
    out.append(text.substr(plain));
}

// An attribute's value: the entities above and the quotation mark.
void AppendXmlAttribute(std::string_view text, std::string& out) {
    // Each byte goes through AppendXmlText by itself. That leaves UTF-8 intact, since the bytes of
    // a longer character are appended unchanged and in their order.
    for (char c : text) {
        if (c == '"') {
            out.append("&quot;");
        } else {
            AppendXmlText(std::string_view(&c, 1), out);
        }
    }
}

// A workbook holds some four numbers for each cell of the sheet: these are written without
// the C library's formatting, which cost about a quarter of a workbook's writing.
void AppendNumber(uint64_t value, std::string& out) {
    // The largest 64-bit value has 20 digits, so the 24 places are enough and the error code of
    // to_chars need not be looked at.
    std::array<char, 24> digits;
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
    out.append(digits.data(), end);
}

// A width or height as a decimal: the ones written are multiples of 1/256 below 410.
void AppendMeasure(double value, std::string& out) {
    // The g format drops zeros at the end, so a height of 15 is written "15" and not with
    // decimals.
    std::array<char, 32> digits{};
    const int n = std::snprintf(digits.data(), digits.size(), "%.10g", value);
    out.append(digits.data(), static_cast<size_t>(n));
}

// A part's bytes, deflated into the archive a buffer at a time.
class PartWriter {
public:
    // The entry is opened in the archive at once, and what is written afterwards goes to the entry
    // begun last. Two PartWriters in use at the same time on one archive would therefore mix their
    // bytes.
    PartWriter(ZipWriter& zip, std::string_view name) : m_zip(zip) {
        m_zip.Begin(name);
        // Spill looks at the size only after a whole piece has been added, so the buffer can run
        // past kChunk. The extra quarter takes up such an overrun without a new allocation.
        m_buffer.reserve(kChunk + kChunk / 4);
        m_buffer.append(kXmlDeclaration);
    }
    // Destruction writes nothing. What is still in the buffer reaches the archive through Close
    // alone, so every writer of a part has to end with it.
    ~PartWriter() = default;
    PartWriter(const PartWriter&) = delete;
    PartWriter& operator=(const PartWriter&) = delete;

    // For the functions that append to a string, such as AppendCellName and AppendMeasure. What
    // they add stands in line with what the operators add.
    std::string& buffer() { return m_buffer; }
    PartWriter& operator<<(std::string_view text) {
        m_buffer.append(text);
        return *this;
    }
    // For content that may hold markup characters. The << operator appends as it is and is meant
    // for markup and the constants.
    PartWriter& Text(std::string_view text) {
        AppendXmlText(text, m_buffer);
        return *this;
    }
    PartWriter& Attribute(std::string_view text) {
        AppendXmlAttribute(text, m_buffer);
        return *this;
    }
    PartWriter& Number(uint64_t value) {
        AppendNumber(value, m_buffer);
        return *this;
    }
    // Hands the bytes to the archive when there are enough of them.
    void Spill() {
        // Does nothing below kChunk, so it can be called after each cell or text without making
        // small writes.
        if (m_buffer.size() >= kChunk) {
            m_zip.Write(m_buffer);
            m_buffer.clear();
        }
    }
    void Close() {
        // Takes the rest whatever its size. The entry gets no call of its own to end it: the next
        // Begin, or Finish, follows.
        m_zip.Write(m_buffer);
        m_buffer.clear();
    }

private:
    static constexpr size_t kChunk = 64 * 1024;
    ZipWriter& m_zip;
    std::string m_buffer;
};

// The shared texts: each workbook text once, numbered in the order it first comes. The texts
// are the caller's (the sheet's, the constants) or kept here (the spelled numbers), and stay
// in place while the workbook is written.
class SharedTexts {
public:
    uint32_t Index(std::string_view text) {
        // Every reference counts as a use, while m_order grows only by new texts: "a", "b", "a"
        // gives 0, 1, 0 with three uses and two texts. The number tried is the size of m_order,
        // which is the very place that push_back then fills.
        ++m_uses;
        const auto [at, added] = m_index.try_emplace(text, static_cast<uint32_t>(m_order.size()));
        if (added) {
            m_order.push_back(text);
        }
        return at->second;
    }
    uint32_t Number(int32_t value) {
        // A number met before needs no spelling and no look-up by text, but its use has to be
        // counted here, as Index is passed over. A new one goes through Index, so the number 5 and
        // a cell text "5" share one entry.
        const auto known = m_numbers.find(value);
        if (known != m_numbers.end()) {
            ++m_uses;
            return known->second;
        }
        const uint32_t index = Index(m_spelled.emplace_back(SpellNumber(value)));
        m_numbers.emplace(value, index);
        return index;
    }
    // A text of the writer's own (an exact form), kept in place while the workbook is written.
    std::string_view Keep(std::string text) { return m_kept.emplace_back(std::move(text)); }
    const std::vector<std::string_view>& order() const { return m_order; }
    uint64_t uses() const { return m_uses; }

private:
    std::unordered_map<std::string_view, uint32_t> m_index;
    std::unordered_map<int32_t, uint32_t> m_numbers;
    std::vector<std::string_view> m_order;
    // A deque and not a vector: adding at the end moves no element. The index and the order hold
    // views into these strings, and a short string keeps its characters inside the object, so
    // moving it would leave the views pointing at nothing.
    std::deque<std::string> m_spelled;
    std::deque<std::string> m_kept;
    uint64_t m_uses = 0;
};

// The height of a row of the given lines, in points: the spreadsheets' 15 a line, within their
// limit of 409.
constexpr double kLineHeight = 15;
constexpr double kMaxRowHeight = 409;
// The width a spreadsheet stores for a column of the given characters of Calibri 11: seven
// pixels a digit and five of padding, in 1/256 of a character.
double StoredWidth(double characters) {
    constexpr double kDigitPixels = 7;
    constexpr double kPaddingPixels = 5;
    // For 18 characters, 18 * 7 + 0.5 is cut to 126 and the padding makes 131 pixels. Then 131 / 7
    // * 256 = 4790.86 is cut to 4790, and 4790 / 256 gives 18.7109375. The 0.5 turns the first cut
    // into rounding; the second cut is meant to go down. The count of 256ths has to fit 16 bits,
    // so the stored width must stay below 256.
    const auto pixels = static_cast<uint16_t>(
        static_cast<uint16_t>(characters * kDigitPixels + 0.5) + kPaddingPixels);
    return static_cast<uint16_t>(pixels / kDigitPixels * 256.0) / 256.0;
}

// One worksheet's cells as they are written: by row, then column.
class WorksheetXml {
public:
    // The calls have one order: Begin, then the cells by row and column, then End, which also
    // closes the part. Nothing sorts or checks this. A return to an earlier row would open a
    // second row element with the same number.
    WorksheetXml(PartWriter& part, SharedTexts& texts) : m_part(part), m_texts(texts) {}

    // The head of the worksheet up to its data: the range of its cells, the view, the column
    // widths (column, width in characters) given.
    void Begin(int lastRow, int lastColumn, bool selected,
               const std::vector<std::pair<int, double>>& widths) {
        m_part << "<worksheet xmlns=\"" << kMainNamespace << "\" xmlns:r=\""
               << kDocumentRelationships << "\"><dimension ref=\"A1";
        // With no cell, or only A1, the range is "A1" alone; otherwise a colon and the last cell
        // follow.
        if (lastRow > 1 || lastColumn > 1) {
            m_part << ":";
            AppendCellName(lastRow, lastColumn, m_part.buffer());
        }
        m_part << "\"/><sheetViews><sheetView " << (selected ? "tabSelected=\"1\" " : "")
               << "workbookViewId=\"0\"/></sheetViews><sheetFormatPr defaultRowHeight=\"15\"/>";
        // The cols element may not be empty in this format, so without widths it is left out
        // altogether.
        if (!widths.empty()) {
            m_part << "<cols>";
            for (const auto& [column, width] : widths) {
                m_part << "<col min=\"";
                m_part.Number(static_cast<uint64_t>(column)) << "\" max=\"";
                m_part.Number(static_cast<uint64_t>(column)) << "\" width=\"";
                AppendMeasure(StoredWidth(width), m_part.buffer());
                m_part << "\" customWidth=\"1\"/>";
            }
            m_part << "</cols>";
        }
        m_part << "<sheetData>";
    }
    // A cell of the database text, at or after the cell before; height the row's, in points,
    // 0 for the default.
    void Text(int row, int column, std::string_view text, double height = 0) {
        // The height counts only with the first cell of a row, since StartRow returns at once for
        // the others. The caller therefore has to know the row's height before it writes that
        // cell.
        StartRow(row, height);
        m_part << "<c r=\"";
        AppendCellName(row, column, m_part.buffer());
        // One line feed is enough to choose the wrapping format, which makes a spreadsheet show
        // the lines below each other.
        const bool wraps = text.find('\n') != std::string_view::npos;
        m_part << "\" s=\"";
        m_part.Number(wraps ? kWrappedStyle : kTextStyle) << "\"";
        // An empty text still gets its cell, so that the place is in the file, but it takes no
        // shared text and adds no use.
        if (text.empty()) {
            m_part << "/>";  // a blank cell in the text format
        } else {
            m_part << " t=\"s\"><v>";
            m_part.Number(m_texts.Index(text)) << "</v></c>";
        }
        m_part.Spill();
    }
    // A text of the writer's own, kept while the workbook is written (SharedTexts::Keep).
    std::string_view Keep(std::string text) { return m_texts.Keep(std::move(text)); }
    void Number(int row, int column, int32_t value) {
        // The number is written as a shared text in the text format and not as a numeric cell, so
        // a spreadsheet has no number to reformat. The 0 leaves the row at its default height.
        StartRow(row, 0);
        m_part << "<c r=\"";
        AppendCellName(row, column, m_part.buffer());
        m_part << "\" s=\"";
        m_part.Number(kTextStyle) << "\" t=\"s\"><v>";
        m_part.Number(m_texts.Number(value)) << "</v></c>";
        m_part.Spill();
    }
    // The end of the worksheet; hidden or not, as workbook.xml says it.
    void End() {
        // Rows count from 1, so 0 means that no row was opened and there is none to close.
        if (m_row != 0) {
            m_part << "</row>";
        }
        m_part << "</sheetData><pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" "
                  "bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/></worksheet>";
        m_part.Close();
    }

private:
    void StartRow(int row, double height) {
        if (row == m_row) {
            return;
        }
        // A row is closed only when a cell of another row comes, which is why End has to close the
        // last one.
        if (m_row != 0) {
            m_part << "</row>";
        }
        m_row = row;
        m_part << "<row r=\"";
        m_part.Number(static_cast<uint64_t>(row));
        // The quotation mark of the row number is still open here. Each piece closes the mark
        // before it and leaves its own open, and the last append closes the final one: row 5 at 30
        // points gets r="5" ht="30" customHeight="1".
        if (height > 0) {
            m_part << "\" ht=\"";
            AppendMeasure(height, m_part.buffer());
            m_part << "\" customHeight=\"1";
        }
        m_part << "\">";
    }

    PartWriter& m_part;
    SharedTexts& m_texts;
    int m_row = 0;
};

// The cells are gone through twice. The range and the column widths stand in the worksheet's head,
// and a row's height stands at its first cell, so all of them have to be measured before any is
// written. The cells have to come by row, then column, as they are written in the order given.
void WriteSheetWorksheet(ZipWriter& zip, const SheetExtras& extras, SharedTexts& texts) {
    // Indexed by the position itself, hence the one slot more. Rows and columns have to lie within
    // kMaxCellPosition, as a larger one would write outside the arrays.
    std::array<size_t, kMaxCellPosition + 1> longest{};
    std::array<size_t, kMaxCellPosition + 1> lines{};
    // Both begin at 1, so a sheet without cells still has the range A1.
    int lastRow = 1;
    int lastColumn = 1;
    for (const SheetExtras::Cell& cell : extras.cells) {
        const TextLines measure = MeasureLines(cell.text);
        longest[static_cast<size_t>(cell.column)] =
            std::max(longest[static_cast<size_t>(cell.column)], measure.longest);
        lines[static_cast<size_t>(cell.row)] =
            std::max(lines[static_cast<size_t>(cell.row)], measure.lines);
        lastRow = std::max(lastRow, cell.row);
        lastColumn = std::max(lastColumn, cell.column);
    }
    std::vector<std::pair<int, double>> widths;
    for (int column = kMinCellPosition; column <= kMaxCellPosition; ++column) {
        const size_t characters = longest[static_cast<size_t>(column)];
        if (characters > 0) {
            // One character of room is added to the longest line before the limits are applied. A
            // column without cells, or with empty texts alone, is skipped and keeps the default
            // width.
            widths.emplace_back(column, std::clamp(static_cast<double>(characters) + 1,
                                                   kMinColumnWidth, kMaxColumnWidth));
        }
    }
    PartWriter part(zip, "xl/worksheets/sheet1.xml");
    WorksheetXml sheet(part, texts);
    sheet.Begin(lastRow, lastColumn, true, widths);
    for (const SheetExtras::Cell& cell : extras.cells) {
        const size_t count = lines[static_cast<size_t>(cell.row)];
        // A row of single lines passes 0 and keeps the default. Three lines give 45 points; 28
        // would give 420 and are held to 409.
        const double height =
            count > 1 ? std::min(kLineHeight * static_cast<double>(count), kMaxRowHeight) : 0;
        sheet.Text(cell.row, cell.column, cell.text, height);
    }
    sheet.End();
}

// The entries of a record body: how many, and entry i's column and value.
struct EntryList {
    // A reference, so the list may not outlive the record body it was made from.
    const std::vector<uint8_t>& body;
    size_t entrySize;
    // Reads the value that begins one byte into an entry, right after the column. Being a plain
    // function pointer, it takes only lambdas that capture nothing.
    int32_t (*value)(const uint8_t*);
    // The division cuts, so a tail shorter than one entry is not counted.
    size_t count() const { return body.size() / entrySize; }
    int32_t Column(size_t i) const { return body[i * entrySize]; }
    int32_t Value(size_t i) const { return value(body.data() + i * entrySize + 1); }
};

// The places come from row and column constants of the workbook's form. The rows are written from
// the title down to the list of cells, because WorksheetXml takes them in that order, so a changed
// constant may need its call moved too.
void WriteDataWorksheet(ZipWriter& zip, const NamedSheet& content, SharedTexts& texts) {
    const SheetExtras& extras = content.sheet;
    // The value is one signed byte. The step through int8_t keeps its sign: 0xFF gives -1 and not
    // 255.
    const EntryList record1{extras.record1Body, kRecord1EntrySize, [](const uint8_t* p) {
                                return static_cast<int32_t>(static_cast<int8_t>(*p));
                            }};
    // The value takes four bytes, the lowest first, and is read through the loader because it
    // begins one byte into the entry and need not be aligned.
    const EntryList record2{extras.record2Body, kRecord2EntrySize,
                            [](const uint8_t* p) { return LoadLittleEndian32<int32_t>(p); }};
    // A list of n values that begins at kFirstValueColumn ends at kFirstValueColumn + n - 1. An
    // empty record comes out one column before the first, which the other candidates outdo.
    const int lastColumn =
        std::max<int>({kFirstValueColumn + static_cast<int>(kSheetRecordFields) - 1,
                       kFirstValueColumn + static_cast<int>(record1.count()) - 1,
                       kFirstValueColumn + static_cast<int>(record2.count()) - 1, kCellTextColumn});
    const int lastRow = kFirstCellRow + static_cast<int>(extras.cells.size()) - 1;

    PartWriter part(zip, "xl/worksheets/sheet2.xml");
    WorksheetXml sheet(part, texts);
    constexpr double kLabelWidth = 18;
    // Without cells, lastRow works out to the row before kFirstCellRow, so the heading row is set
    // as the least.
    sheet.Begin(std::max(lastRow, kCellHeadingRow), lastColumn, false,
                {{kLabelColumn, kLabelWidth}});
    sheet.Text(kExtrasTitleRow, kLabelColumn, kExtrasTitle);
    sheet.Text(kExtrasTitleRow, kFirstValueColumn, kExtrasFormat);
    sheet.Text(kNameRow, kLabelColumn, kNameLabel);
    sheet.Text(kNameRow, kFirstValueColumn, content.name);

    sheet.Text(kSheetRecordRow, kLabelColumn, kSheetRecordLabel);
    const uint8_t* body = extras.sheetBody.data();
    // Fields count from 1, so field 1 goes to kFirstValueColumn itself. SheetLineFieldOffset says
    // where each one lies in the record body.
    for (size_t field = 1; field <= kSheetRecordFields; ++field) {
        sheet.Number(kSheetRecordRow, kFirstValueColumn + static_cast<int>(field) - 1,
                     LoadLittleEndian32<int32_t>(body + SheetLineFieldOffset(field)));
    }
    // A record takes two rows, the columns of its entries above and their values below, so entry i
    // stands in the same worksheet column in both. The upper row has to be finished before the
    // lower begins, which is why the entries are gone through twice.
    auto entries = [&sheet](const EntryList& list, int row, std::string_view label,
                            std::string_view valueLabel) {
        sheet.Text(row, kLabelColumn, label);
        for (size_t i = 0; i < list.count(); ++i) {
            sheet.Number(row, kFirstValueColumn + static_cast<int>(i), list.Column(i));
        }
        sheet.Text(row + 1, kLabelColumn, valueLabel);
        for (size_t i = 0; i < list.count(); ++i) {
            sheet.Number(row + 1, kFirstValueColumn + static_cast<int>(i), list.Value(i));
        }
    };
    entries(record1, kRecord1Row, kRecord1Label, kRecord1ValueLabel);
    entries(record2, kRecord2Row, kRecord2Label, kRecord2ValueLabel);

    sheet.Text(kCellHeadingRow, kCellRowColumn, kRowLabel);
    sheet.Text(kCellHeadingRow, kCellColumnColumn, kColumnLabel);
    sheet.Text(kCellHeadingRow, kCellAttributeColumn, kAttributeLabel);
    sheet.Text(kCellHeadingRow, kCellTextColumn, kTextLabel);
    int row = kFirstCellRow;
    // One worksheet row for each cell of the sheet, in the order of extras.cells: its row, column
    // and attribute as numbers, then its text.
    for (const SheetExtras::Cell& cell : extras.cells) {
        sheet.Number(row, kCellRowColumn, cell.row);
        sheet.Number(row, kCellColumnColumn, cell.column);
        sheet.Number(row, kCellAttributeColumn, extras.attributes.at(cell.row, cell.column));
        sheet.Text(row, kCellTextColumn, cell.text);
        // The exact form is added only where the plain text might not come back unchanged, so the
        // row of an ordinary cell ends at the text.
        if (TextAtRisk(cell.text)) {
            std::string form;
            AppendExactForm(cell.text, form);
            int column = kCellExactColumn;
            // The pieces are views into the form, and the shared texts hold on to those views
            // until WriteSharedTexts has run. Keep gives the form a place that lasts that long,
            // where the local string ends with this block. A long form runs on to the right, one
            // piece to a column.
            for (std::string_view piece : ExactFormPieces(sheet.Keep(std::move(form)))) {
                sheet.Text(row, column++, piece);
            }
        }
        ++row;
    }
    sheet.End();
}

void WriteSharedTexts(ZipWriter& zip, const SharedTexts& texts) {
    PartWriter part(zip, "xl/sharedStrings.xml");
    part << "<sst xmlns=\"" << kMainNamespace << "\" count=\"";
    // The count of uses and the count of different texts stand in the part's head, so both have to
    // be final before it is written.
    part.Number(texts.uses()) << "\" uniqueCount=\"";
    part.Number(texts.order().size()) << "\">";
    std::string text;
    // A text's place in this list is the number its cells refer to, so the list may be neither
    // sorted nor thinned out here.
    for (std::string_view database : texts.order()) {
        text.clear();
        // The bytes become workbook text only now. Up to here the texts are kept and compared as
        // database bytes.
        AppendWorkbookText(database, text);
        // Spreadsheets drop white space at either end of a text unless told to keep it.
        auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
        // Looks at the converted text. The test for an empty one comes first because front and
        // back need at least one character.
        const bool keep = !text.empty() && (space(text.front()) || space(text.back()));
        part << (keep ? "<si><t xml:space=\"preserve\">" : "<si><t>");
        part.Text(text) << "</t></si>";
        part.Spill();
    }
    part << "</sst>";
    part.Close();
}

// The parts that hold no cells.
void WriteFixedParts(ZipWriter& zip, const std::string& sheetName) {
    {
        // Each part has a block of its own, so its writer and buffer are gone before the next part
        // is begun.
        PartWriter part(zip, "[Content_Types].xml");
        // The names here have to match those that the writers pass to PartWriter. A part added to
        // the archive needs its type here, and a relationship as well if the workbook is to find
        // it.
        part << "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                "<Default Extension=\"rels\" "
                "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                "<Override PartName=\"/docProps/app.xml\" ContentType=\"application/"
                "vnd.openxmlformats-officedocument.extended-properties+xml\"/>"
                "<Override PartName=\"/docProps/core.xml\" ContentType=\"application/"
                "vnd.openxmlformats-package.core-properties+xml\"/>"
                "<Override PartName=\"/xl/styles.xml\" ContentType=\"application/"
                "vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
                "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/"
                "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
                "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"application/"
                "vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
                "<Override PartName=\"/xl/worksheets/sheet2.xml\" ContentType=\"application/"
                "vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
                "<Override PartName=\"/xl/sharedStrings.xml\" ContentType=\"application/"
                "vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/></Types>";
        part.Close();
    }
    {
        PartWriter part(zip, "_rels/.rels");
        // A reader of the package starts here: the first relationship leads to xl/workbook.xml,
        // whose own relationships lead on to the worksheets, styles and shared texts.
        part << "<Relationships xmlns=\"" << kRelationshipsNamespace
             << "\"><Relationship Id=\"rId1\" Type=\"" << kDocumentRelationships
             << "/officeDocument\" Target=\"xl/workbook.xml\"/><Relationship Id=\"rId2\" "
                "Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/"
                "core-properties\" Target=\"docProps/core.xml\"/><Relationship Id=\"rId3\" Type=\""
             << kDocumentRelationships
             << "/extended-properties\" Target=\"docProps/app.xml\"/></Relationships>";
        part.Close();
    }
    {
        PartWriter part(zip, "docProps/app.xml");
        part << "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                "extended-properties\" xmlns:vt=\"http://schemas.openxmlformats.org/"
                "officeDocument/2006/docPropsVTypes\"><Application>Microsoft Excel</Application>"
                "<DocSecurity>0</DocSecurity><ScaleCrop>false</ScaleCrop><HeadingPairs>"
                "<vt:vector size=\"2\" baseType=\"variant\"><vt:variant><vt:lpstr>Worksheets"
                "</vt:lpstr></vt:variant><vt:variant><vt:i4>2</vt:i4></vt:variant></vt:vector>"
                "</HeadingPairs><TitlesOfParts><vt:vector size=\"2\" baseType=\"lpstr\">"
                "<vt:lpstr>";
        // The sheet's name may hold an ampersand, so it is escaped. The extras name goes in as it
        // is and must therefore hold no markup character. The two titles stand in the workbook's
        // order and agree with the vector's size of 2.
        part.Text(sheetName) << "</vt:lpstr><vt:lpstr>" << kExtrasSheetName
                             << "</vt:lpstr></vt:vector></TitlesOfParts><LinksUpToDate>false"
                                "</LinksUpToDate><SharedDoc>false</SharedDoc><HyperlinksChanged>"
                                "false</HyperlinksChanged><AppVersion>12.0000</AppVersion>"
                                "</Properties>";
        part.Close();
    }
    {
        PartWriter part(zip, "docProps/core.xml");
        part << "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/"
                "metadata/core-properties\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
                "xmlns:dcterms=\"http://purl.org/dc/terms/\" xmlns:dcmitype=\"http://purl.org/"
                "dc/dcmitype/\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
                "<dc:creator></dc:creator><cp:lastModifiedBy></cp:lastModifiedBy>"
                "<dcterms:created xsi:type=\"dcterms:W3CDTF\">"
             << kFixedDate << "</dcterms:created><dcterms:modified xsi:type=\"dcterms:W3CDTF\">"
             << kFixedDate << "</dcterms:modified></cp:coreProperties>";
        part.Close();
    }
    {
        PartWriter part(zip, "xl/_rels/workbook.xml.rels");
        part << "<Relationships xmlns=\"" << kRelationshipsNamespace << "\">";
        // The ids follow the places in this list: the worksheets get rId1 and rId2, which
        // xl/workbook.xml names. A new target goes at the end, since one put in front would lead
        // those references to another part.
        const char* targets[][2] = {{"worksheet", "worksheets/sheet1.xml"},
                                    {"worksheet", "worksheets/sheet2.xml"},
                                    {"styles", "styles.xml"},
                                    {"sharedStrings", "sharedStrings.xml"}};
        uint64_t id = 1;
        for (const auto& [type, target] : targets) {
            part << "<Relationship Id=\"rId";
            part.Number(id++) << "\" Type=\"" << kDocumentRelationships << "/" << type
                              << "\" Target=\"" << target << "\"/>";
        }
        part << "</Relationships>";
        part.Close();
    }
    {
        PartWriter part(zip, "xl/workbook.xml");
        part << "<workbook xmlns=\"" << kMainNamespace << "\" xmlns:r=\"" << kDocumentRelationships
             << "\"><fileVersion appName=\"xl\" lastEdited=\"4\" lowestEdited=\"4\" "
                "rupBuild=\"4505\"/><workbookPr defaultThemeVersion=\"124226\"/><bookViews>"
                "<workbookView xWindow=\"240\" yWindow=\"15\" windowWidth=\"16095\" "
                "windowHeight=\"9660\"/></bookViews><sheets><sheet name=\"";
        // The name stands inside quotation marks here, so one in the name has to become an entity
        // too. The extras worksheet is marked hidden in this part and not in its own.
        part.Attribute(sheetName) << "\" sheetId=\"1\" r:id=\"rId1\"/><sheet name=\""
                                  << kExtrasSheetName
                                  << "\" sheetId=\"2\" state=\"hidden\" r:id=\"rId2\"/></sheets>"
                                     "<calcPr calcId=\"124519\" fullCalcOnLoad=\"1\"/></workbook>";
        part.Close();
    }
    {
        PartWriter part(zip, "xl/styles.xml");
        // Number format 164 is defined once and used by the second and third cell formats, the
        // plain and the wrapping text. The counts are written by hand, so an entry added to a list
        // has to raise its count.
        part
            << "<styleSheet xmlns=\"" << kMainNamespace << "\"><numFmts count=\"1\"><numFmt "
            << "numFmtId=\"" << std::to_string(kTextNumberFormat)
            << "\" formatCode=\"@\"/></numFmts><fonts count=\"1\"><font><sz val=\"11\"/>"
               "<color rgb=\"FF000000\"/><name val=\"Calibri\"/><family val=\"2\"/></font>"
               "</fonts><fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
               "<fill><patternFill patternType=\"gray125\"/></fill></fills><borders "
               "count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border>"
               "</borders><cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" "
               "fillId=\"0\" borderId=\"0\"/></cellStyleXfs><cellXfs count=\"3\"><xf "
               "numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/><xf numFmtId=\""
            << std::to_string(kTextNumberFormat)
            << "\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
               "<xf numFmtId=\""
            << std::to_string(kTextNumberFormat)
            << "\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\" "
               "applyAlignment=\"1\"><alignment wrapText=\"1\"/></xf></cellXfs><cellStyles "
               "count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
               "<dxfs count=\"0\"/><tableStyles count=\"0\" defaultTableStyle=\"TableStyleMedium9\""
               " defaultPivotStyle=\"PivotStyleLight16\"/></styleSheet>";
        part.Close();
    }
}

}  // namespace

std::string WorksheetNameFor(std::string_view databaseName) {
    std::string name;
    // Cut while a character is still one byte, so the limit counts characters. In UTF-8 the result
    // may take more bytes, and no character can be split.
    const std::string_view cut = databaseName.substr(0, kMaxWorksheetNameLength);
    for (size_t i = 0; i < cut.size(); ++i) {
        const auto byte = static_cast<unsigned char>(cut[i]);
        const uint32_t codePoint = WorkbookCodePoint(byte);
        const bool control = codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F);
        // An apostrophe is replaced only at the ends of the cut name; one in the middle stays. The
        // end is that of the cut and not of the whole name, since cutting can bring an inner
        // apostrophe to the last place.
        const bool apostropheAtEnd = byte == '\'' && (i == 0 || i + 1 == cut.size());
        if (control || apostropheAtEnd ||
            kWorksheetNameRefused.find(static_cast<char>(byte)) != std::string_view::npos) {
            name.push_back(kWorksheetNameStandIn);
        } else {
            AppendUtf8(codePoint, name);
        }
    }
    if (IsAsciiBlank(name)) {
        return std::string(kBlankWorksheetName);
    }
    if (EqualsIgnoringAsciiCase(name, kReservedWorksheetName) ||
        EqualsIgnoringAsciiCase(name, kExtrasSheetName)) {
        name.push_back(kWorksheetNameStandIn);
    }
    return name;
}

bool TextAtRisk(std::string_view text) {
    // Narrower than the set that the exact form escapes. Tabs, line feeds and the escape character
    // alone put no text at risk, and an underscore does so only where an escape begins at it:
    // "a_b" passes.
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // Filled in by ReadEscape and not used after that: whether there is an escape at this
        // place is all that counts.
        uint32_t escaped = 0;
        if (byte == '_' ? ReadEscape(text, i, escaped)
                        : byte != '\t' && byte != '\n' && byte != kExactFormEscape &&
                              EscapedInExactForm(byte)) {
            return true;
        }
    }
    return false;
}

// An escape is three characters, the escape character and two upper-case hex digits, so a line
// feed becomes the character followed by 0A. The form is added to what out already holds.
void AppendExactForm(std::string_view text, std::string& out) {
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (EscapedInExactForm(byte)) {
            out.push_back(kExactFormEscape);
            out.push_back(kUpperHexDigits[byte >> 4]);
            out.push_back(kUpperHexDigits[byte & 0xF]);
        } else {
            out.push_back(c);
        }
    }
}

// Takes only what AppendExactForm writes, so that a text has a single form. When it returns false,
// text holds the part read up to the fault and is not to be used.
bool ReadExactForm(std::string_view form, std::string& text) {
    // The digits as written: in upper case only.
    auto hex = [](char c) { return c >= 'a' && c <= 'f' ? -1 : HexDigitValue(c); };
    text.clear();
    for (size_t i = 0; i < form.size(); ++i) {
        if (form[i] != kExactFormEscape) {
            // A plain byte that the writer would have escaped shows that the form was changed
            // after it was written.
            if (EscapedInExactForm(static_cast<unsigned char>(form[i]))) {
                return false;
            }
            text.push_back(form[i]);
            continue;
        }
        // The length is tested first, because the two digits may be looked at only when three
        // characters are left, the escape character included.
        if (form.size() - i < 3 || hex(form[i + 1]) < 0 || hex(form[i + 2]) < 0) {
            return false;
        }
        const auto byte = static_cast<unsigned char>(hex(form[i + 1]) * 16 + hex(form[i + 2]));
        // An escape for a byte that needs none, such as 41 for the letter A, is refused, or one
        // text could be spelled in several ways. 00 is refused as well, so a text read back holds
        // no zero byte.
        if (byte == 0 || !EscapedInExactForm(byte)) {
            return false;
        }
        text.push_back(static_cast<char>(byte));
        // Two places here and one from the loop pass over the whole escape.
        i += 2;
    }
    return true;
}

// The pieces are views into form, which has to outlive them, and joined in order they give it
// back. An empty form gives no piece at all.
std::vector<std::string_view> ExactFormPieces(std::string_view form) {
    constexpr size_t kEscapeLength = 3;
    std::vector<std::string_view> pieces;
    while (!form.empty()) {
        size_t cut = std::min(form.size(), kMaxCellTextLength);
        // Back to the start of an escape that the cut would split.
        for (size_t back = 1; back < kEscapeLength && cut < form.size() && back <= cut; ++back) {
            // A cut splits an escape when the escape character stands one or two places before it.
            // The cut then moves back to that character, and the whole escape opens the next
            // piece. At the end of the form there is nothing to split, so the loop does not run.
            if (form[cut - back] == kExactFormEscape) {
                cut -= back;
                break;
            }
        }
        pieces.push_back(form.substr(0, cut));
        form.remove_prefix(cut);
    }
    return pieces;
}

// Plain decimal with a minus sign for negative values and no grouping: -5 gives "-5".
std::string SpellNumber(int32_t value) {
    return std::to_string(value);
}

bool WriteSheetXlsx(const NamedSheet& content, const char* path, std::string& error) {
    try {
        // Declared inside the try block, so an exception destroys it before the message is taken.
        // Failures of the file and an archive that grows too large become error and false; other
        // exceptions pass on to the caller.
        ReplacementFile out;
        if (!out.Create(path)) {
            error = std::string(path) + ": " + out.createFailure();
            return false;
        }
        WriteSheetXlsx(content, out);
        // Reached only when the whole archive has been written, since a failure on the way leaves
        // by exception and skips it.
        out.Commit();
        return true;
    } catch (const FileError& failure) {
        error = failure.what();
    } catch (const ZipTooLarge& tooLarge) {
        error = tooLarge.what();
    }
    return false;
}

void WriteSheetXlsx(const NamedSheet& content, ReplacementFile& out) {
    ZipWriter zip(out, kWorkbookCompression);
    WriteFixedParts(zip, WorksheetNameFor(content.name));
    // Holds views into content's texts, so content has to stay unchanged until the shared texts
    // are written.
    SharedTexts texts;
    WriteSheetWorksheet(zip, content.sheet, texts);
    WriteDataWorksheet(zip, content, texts);
    WriteSharedTexts(zip, texts);
    // Ends the archive after the last part. The file itself is not committed here; that is left to
    // the caller who owns out.
    zip.Finish();
}

}  // namespace tabrel
