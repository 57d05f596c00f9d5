/*
 * Reads an OpenDocument spreadsheet into a Workbook. The styles of styles.xml and content.xml are
 * gathered in OdsStyles, since they tell whether a number shows as a date, a time or a percentage;
 * ContentHandler then follows the elements of content.xml through tables, rows and cells, keeping
 * its place by depth. A cell's attributes are taken at its start, its paragraphs as they come, and
 * the cell is made at its end; the row's cells are copied out for each repeat when the row ends.
 * Where several tables could be the sheet, further passes over the same parts count them for a
 * SheetChooser and read the chosen one. Styles and the null date must be met before the cells that
 * use them.
 */
#include "engine/workbook/ods_reader.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/cell_names.h"
#include "engine/civil_date.h"
#include "engine/open_document.h"
#include "engine/workbook/cell_texts.h"
#include "engine/workbook/sheet_choice.h"
#include "engine/workbook/workbook_xml.h"

namespace tabrel::workbook_parts {
namespace {

// Elements and attributes are matched by these namespace names and not by their prefixes, which
// each document may choose for itself.
constexpr std::string_view kOfficeSpace = "urn:oasis:names:tc:opendocument:xmlns:office:1.0";
constexpr std::string_view kTableSpace = "urn:oasis:names:tc:opendocument:xmlns:table:1.0";
constexpr std::string_view kTextSpace = "urn:oasis:names:tc:opendocument:xmlns:text:1.0";
constexpr std::string_view kStyleSpace = "urn:oasis:names:tc:opendocument:xmlns:style:1.0";
constexpr std::string_view kNumberSpace = "urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0";
constexpr std::string_view kCalcExtSpace =
    "urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0";

constexpr const char* kContentPart = "content.xml";
constexpr const char* kStylesPart = "styles.xml";
// The day that dates count from where the spreadsheet names none.
constexpr std::string_view kDefaultNullDate = "1899-12-30";

// ---- Names ----

struct QName {
    std::string_view space;
    std::string_view local;
    bool Is(std::string_view inSpace, std::string_view name) const {
        return space == inSpace && local == name;
    }
};

// Parts a name as the parser gives it, namespace and local name joined by '|'. The last bar is the
// one that counts, since a local name in XML cannot hold one; a name without a bar has no
// namespace. Both views point into the parser's string and last no longer than it does.
QName Split(const XML_Char* name) {
    const std::string_view full(name);
    const size_t bar = full.rfind('|');
    if (bar == std::string_view::npos) {
        return {std::string_view(), full};
    }
    return {full.substr(0, bar), full.substr(bar + 1)};
}

// The attributes come as names and values in turn, ended by a null name. The value returned
// belongs to the parser and lives only as long as the call that brought it, so what is needed
// later has to be copied.
const char* AttributeIn(const XML_Char** attributes, std::string_view space,
                        std::string_view local) {
    for (size_t i = 0; attributes[i] != nullptr; i += 2) {
        if (Split(attributes[i]).Is(space, local)) {
            return attributes[i + 1];
        }
    }
    return nullptr;
}

// ---- Dates and times ----

// Reads count digits (or, with count 0, one to most of them) at text[at] into value.
bool Digits(std::string_view text, size_t& at, size_t count, size_t most, int64_t& value) {
    // On return at stands after the digits read, also when the result is false. The callers read
    // at most 9 digits, so value cannot overflow. With count 2, "123" gives 12 and leaves the 3 to
    // the caller, whose next check refuses it.
    const size_t start = at;
    value = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' &&
           at - start < (count ? count : most)) {
        value = value * 10 + (text[at] - '0');
        ++at;
    }
    return count ? at - start == count : at > start;
}

// Seconds with an optional fraction ("05", "05.25") at text[at].
bool Seconds(std::string_view text, size_t& at, size_t count, double& seconds) {
    int64_t whole = 0;
    if (!Digits(text, at, count, 9, whole)) {
        return false;
    }
    seconds = static_cast<double>(whole);
    if (at < text.size() && text[at] == '.') {
        ++at;
        double scale = 0.1;
        const size_t start = at;
        // At most 15 digits of the fraction are read; a further one stays at text[at], where a
        // date finds text left over and a duration finds no unit, and both refuse it. "05." is
        // refused as well, since a point needs a digit after it.
        for (; at < text.size() && text[at] >= '0' && text[at] <= '9' && at - start < 15; ++at) {
            seconds += (text[at] - '0') * scale;
            scale /= 10;
        }
        return at > start;
    }
    return true;
}

// "2026-12-25" or "2026-12-25T10:30:00[.5]" (a year of up to six digits, "-" before it for one
// before year 1): the days from 1970-01-01, with the time as a fraction.
bool ParseDate(std::string_view text, double& days) {
    size_t at = 0;
    const bool negative = !text.empty() && text[0] == '-';
    at += negative ? 1 : 0;
    int64_t year = 0;
    int64_t month = 0;
    int64_t day = 0;
    // Each test of the length stands before the at++ that reads a character, so a text that ends
    // early is refused without reading past its end. The year needs at least four digits, not
    // counting its sign: "0099-01-01" is read, "99-01-01" is not.
    if (!Digits(text, at, 0, 6, year) || at - (negative ? 1 : 0) < 4 || at >= text.size() ||
        text[at++] != '-' || !Digits(text, at, 2, 2, month) || at >= text.size() ||
        text[at++] != '-' || !Digits(text, at, 2, 2, day) || month < 1 || month > 12 || day < 1 ||
        day > 31) {
        return false;
    }
    double seconds = 0;
    if (at < text.size()) {
        int64_t hours = 0;
        int64_t minutes = 0;
        double second = 0;
        // Hour 24 is let through as the end of a day and second 60 as a leap second. The text must
        // end with the seconds, so a time zone after them makes it no date.
        if (text[at++] != 'T' || !Digits(text, at, 2, 2, hours) || at >= text.size() ||
            text[at++] != ':' || !Digits(text, at, 2, 2, minutes) || at >= text.size() ||
            text[at++] != ':' || !Seconds(text, at, 2, second) || at != text.size() || hours > 24 ||
            minutes > 59 || second >= 61) {
            return false;
        }
        seconds = static_cast<double>(hours * 3600 + minutes * 60) + second;
    }
    // The days may be negative and the time always counts forward from the start of the day:
    // 10:30:00 is 37800 seconds and adds 37800 / 86400 = 0.4375.
    days = static_cast<double>(DaysFromCivil(negative ? -year : year, static_cast<int>(month),
                                             static_cast<int>(day))) +
           seconds / 86400;
    return true;
}

// "PT12H30M00S", "-P1DT2H", "PT0.5S": a duration in days.
bool ParseDuration(std::string_view text, double& days) {
    // Adds up the parts in seconds and divides once at the end: "PT12H30M00S" is 43200 + 1800 + 0
    // = 45000 seconds, or about 0.5208 days. Years and months are refused, as they have no fixed
    // length in days, and so is a text without any number and unit, such as "PT". The sign holds
    // for the whole sum.
    size_t at = 0;
    const bool negative = !text.empty() && text[0] == '-';
    at += negative ? 1 : 0;
    if (at >= text.size() || text[at++] != 'P') {
        return false;
    }
    double seconds = 0;
    bool inTime = false;
    bool any = false;
    char lastUnit = 0;
    while (at < text.size()) {
        if (text[at] == 'T' && !inTime) {
            inTime = true;
            ++at;
            continue;
        }
        double number = 0;
        if (!Seconds(text, at, 0, number) || at >= text.size()) {
            return false;
        }
        const char unit = text[at++];
        // The units in their order, each once: D before T, then H, M, S.
        const std::string_view order = inTime ? "HMS" : "D";
        const size_t place = order.find(unit);
        // Comparing places in "DHMS" refuses a unit that repeats or goes back: "PT5M1H" fails at
        // H, which stands before M.
        if (place == std::string_view::npos ||
            (lastUnit != 0 &&
             std::string_view("DHMS").find(unit) <= std::string_view("DHMS").find(lastUnit))) {
            return false;
        }
        lastUnit = unit;
        any = true;
        seconds += number * (unit == 'D' ? 86400 : unit == 'H' ? 3600 : unit == 'M' ? 60 : 1);
    }
    if (!any) {
        return false;
    }
    days = (negative ? -seconds : seconds) / 86400;
    return true;
}

// ---- Formulas ----

// The end of a quoted name or text that starts at text[at] (its closing quotation mark
// doubled inside it), or npos.
size_t QuotedEnd(std::string_view text, size_t at) {
    // Needs an opening quotation mark at text[at], which may be either kind, and looks for the
    // same one. In 'It''s' the marks at 3 and 4 are a pair and are stepped over, so the result is
    // 6.
    const char quote = text[at];
    for (size_t i = at + 1; i < text.size(); ++i) {
        if (text[i] == quote) {
            if (i + 1 < text.size() && text[i + 1] == quote) {
                ++i;
                continue;
            }
            return i;
        }
    }
    return std::string_view::npos;
}

// The positions of the character c in text outside quoted names.
std::vector<size_t> Unquoted(std::string_view text, char c) {
    std::vector<size_t> at;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\'') {
            const size_t end = QuotedEnd(text, i);
            // A quotation mark that is never closed ends the search, as all that follows would
            // belong to the name; the positions found before it are still returned.
            if (end == std::string_view::npos) {
                break;
            }
            i = end;
        } else if (text[i] == c) {
            at.push_back(i);
        }
    }
    return at;
}

// "$Sheet1.A1:.B2" as the .xlsx form writes it: "Sheet1!A1:B2".
std::string Reference(std::string_view inside) {
    // Works on each side of the colons by itself. In "$Sheet1.A1:.B2" the first part divides at
    // its dot into "$Sheet1" and "A1" and gives "Sheet1!A1"; the second has nothing before its dot
    // and gives "B2" alone. Colons and dots inside quoted sheet names do not divide, because
    // Unquoted passes over them.
    std::string out;
    size_t start = 0;
    std::vector<size_t> colons = Unquoted(inside, ':');
    // The end of the text is added as a last colon, so that the loop also handles the part after
    // the real ones, or the whole text where there are none.
    colons.push_back(inside.size());
    for (size_t colon : colons) {
        const std::string_view part = inside.substr(start, colon - start);
        const std::vector<size_t> dots = Unquoted(part, '.');
        if (!out.empty()) {
            out += ':';
        }
        if (dots.empty()) {
            out += part;
        } else {
            // The last dot parts the sheet from the cell. Only a '$' before the sheet's name is
            // dropped; those of the cell, as in "$A$1", mark it as absolute and are kept.
            std::string_view sheet = part.substr(0, dots.back());
            if (sheet.starts_with('$')) {
                sheet.remove_prefix(1);
            }
            if (!sheet.empty()) {
                out += sheet;
                out += '!';
            }
            out += part.substr(dots.back() + 1);
        }
        start = colon + 1;
    }
    return out;
}

// A table:formula as the .xlsx form spells the formula (without its "=").
std::string FormulaText(std::string_view formula) {
    // A colon is the end of a syntax prefix only where it stands before the first '='. In
    // "of:=SUM([.A1:.B2];3)" the prefix is "of" and the result is "SUM(A1:B2,3)"; in "=A1:B2" the
    // colon belongs to the formula and there is no prefix.
    const size_t colon = formula.find(':');
    const size_t equals = formula.find('=');
    std::string_view space;
    if (colon != std::string_view::npos && (equals == std::string_view::npos || colon < equals)) {
        space = formula.substr(0, colon);
        formula.remove_prefix(colon + 1);
    }
    if (formula.starts_with('=')) {
        formula.remove_prefix(1);
    }
    if (space != "of" && space != "oooc") {
        return std::string(formula);  // another spreadsheet's syntax, "msoxl:" the .xlsx one
    }
    std::string out;
    for (size_t i = 0; i < formula.size(); ++i) {
        const char c = formula[i];
        // A quoted text is copied as it stands, so that a semicolon or a bracket inside it is not
        // rewritten. One that never closes is copied to the end of the formula.
        if (c == '"') {
            const size_t end = QuotedEnd(formula, i);
            const size_t stop = end == std::string_view::npos ? formula.size() - 1 : end;
            out += formula.substr(i, stop - i + 1);
            i = stop;
        } else if (c == '[') {
            // Finds the bracket that closes the reference, stepping over quoted sheet names since
            // those may hold a ']' themselves. Without a closing bracket the rest of the formula
            // is copied unchanged.
            size_t end = i + 1;
            while (end < formula.size() && formula[end] != ']') {
                if (formula[end] == '\'') {
                    const size_t quoted = QuotedEnd(formula, end);
                    end = quoted == std::string_view::npos ? formula.size() : quoted;
                }
                ++end;
            }
            if (end >= formula.size()) {
                out += formula.substr(i);
                break;
            }
            out += Reference(formula.substr(i + 1, end - i - 1));
            i = end;
        } else {
            out += c == ';' ? ',' : c;
        }
    }
    return out;
}

// ---- Styles ----

// The cell styles and number styles of styles.xml and content.xml, and the tables' styles.
class OdsStyles {
public:
    // A style element (its start), wherever it stands.
    void Start(const QName& name, const XML_Char** attributes, const XmlReader& reader) {
        // Styles are stored by name, and a later number or cell style of the same name replaces
        // the earlier one. As styles.xml is read before content.xml, the definitions of
        // content.xml win.
        if (name.space == kNumberSpace && name.local.ends_with("-style")) {
            const char* styleName = AttributeIn(attributes, kStyleSpace, "name");
            if (styleName != nullptr) {
                Count(reader);
                m_numberStyles[styleName] = name.local == "date-style"   ? WorkbookValueKind::kDate
                                            : name.local == "time-style" ? WorkbookValueKind::kTime
                                            : name.local == "percentage-style"
                                                ? WorkbookValueKind::kPercentage
                                                : WorkbookValueKind::kNumber;
            }
        } else if (name.Is(kStyleSpace, "style")) {
            const char* styleName = AttributeIn(attributes, kStyleSpace, "name");
            const char* family = AttributeIn(attributes, kStyleSpace, "family");
            // Cleared at every style element, so that the table properties met next are taken only
            // for a style of the table family and not for one that came before.
            m_tableStyle.clear();
            if (styleName == nullptr || family == nullptr) {
                return;
            }
            if (std::string_view(family) == "table-cell") {
                Count(reader);
                const char* data = AttributeIn(attributes, kStyleSpace, "data-style-name");
                const char* parent = AttributeIn(attributes, kStyleSpace, "parent-style-name");
                m_cellStyles[styleName] = CellStyle{data ? data : "", parent ? parent : ""};
            } else if (std::string_view(family) == "table") {
                m_tableStyle = styleName;
            }
        } else if (name.Is(kStyleSpace, "table-properties") && !m_tableStyle.empty()) {
            const char* display = AttributeIn(attributes, kTableSpace, "display");
            if (display != nullptr && std::string_view(display) == "false") {
                Count(reader);
                m_hiddenTableStyles[m_tableStyle] = true;
            }
        }
    }

    void End(const QName& name) {
        if (name.Is(kStyleSpace, "style")) {
            m_tableStyle.clear();
        }
    }

    // What a number in a cell of the style shows (kNumber: nothing of note).
    WorkbookValueKind KindOf(const std::string& cellStyle) const {
        const std::string* name = &cellStyle;
        for (int step = 0; step < kMaxStyleParents && !name->empty(); ++step) {
            auto style = m_cellStyles.find(*name);
            if (style == m_cellStyles.end()) {
                break;
            }
            if (!style->second.dataStyle.empty()) {
                auto number = m_numberStyles.find(style->second.dataStyle);
                return number == m_numberStyles.end() ? WorkbookValueKind::kNumber : number->second;
            }
            name = &style->second.parent;
        }
        return WorkbookValueKind::kNumber;
    }
    // Asked when a table starts, so the answer covers the styles met up to then; a table without a
    // style is not hidden.
    bool HiddenTable(const char* tableStyle) const {
        return tableStyle != nullptr && m_hiddenTableStyles.count(tableStyle) != 0;
    }

private:
    struct CellStyle {
        std::string dataStyle;
        std::string parent;
    };
    // Counts definitions and not distinct names, so a document that defines one name over and over
    // reaches the cap too. It runs before the style is stored, which bounds the memory of the
    // maps.
    void Count(const XmlReader& reader) {
        if (++m_count > kMaxOdsStyles) {
            reader.FailHere("more than " + std::to_string(kMaxOdsStyles) + " styles");
        }
    }
    std::map<std::string, WorkbookValueKind, std::less<>> m_numberStyles;
    std::map<std::string, CellStyle, std::less<>> m_cellStyles;
    std::map<std::string, bool, std::less<>> m_hiddenTableStyles;
    std::string m_tableStyle;  // of the table style element open
    size_t m_count = 0;
};

// styles.xml: its styles alone.
class StylesPartHandler : public XmlHandler {
public:
    // Keeps a reference to the styles, which must outlive the handler. The reader has to be set
    // before the first element arrives, as StartFull dereferences it.
    explicit StylesPartHandler(OdsStyles& styles) : m_styles(styles) {}
    XmlReader* reader = nullptr;
    // The calls with short names are left empty because the styles are told apart by namespace,
    // which only the full names carry.
    void Start(std::string_view, const XML_Char**) override {}
    void End(std::string_view) override {}
    void StartFull(const XML_Char* name, const XML_Char** attributes) override {
        m_styles.Start(Split(name), attributes, *reader);
    }
    void EndFull(const XML_Char* name) override { m_styles.End(Split(name)); }

private:
    OdsStyles& m_styles;
};

// ---- content.xml ----

// A number of repeats of a row or a column: 1 without the attribute, else 1 to most, a
// spreadsheet's rows or columns.
int RepeatCount(const char* text, int most, std::string_view what, const XmlReader& reader) {
    // The result lies from 1 to most, which the callers rely on when they subtract it from the
    // places left. Zero is a failure like any text that is no number, and the message quotes no
    // more than 20 characters of it.
    if (text == nullptr) {
        return 1;
    }
    uint64_t count = 0;
    if (!ParseIndex(text, static_cast<uint64_t>(most), count) || count == 0) {
        reader.FailHere("a " + std::string(what) + " repeated \"" +
                        std::string(text).substr(0, 20) + "\" times (a repeat is from 1 to " +
                        std::to_string(most) + ", a spreadsheet's " + std::string(what) + "s)");
    }
    return static_cast<int>(count);
}

class ContentHandler : public XmlHandler {
public:
    // The first pass over the tables names them, reads the extras worksheet and keeps the first
    // of the others in workbook.sheet (read with its first problem noted when choose is given);
    // with how (one entry for each table other than the extras worksheet), a later pass reads
    // those tables alone, as how says, the one kept into into and those counted for choose.
    ContentHandler(OdsStyles& styles, std::string_view extrasSheetName, Workbook& workbook,
                   SheetChooser* choose, const std::vector<CandidateRead>* how = nullptr,
                   WorkbookWorksheet* into = nullptr)
        : m_styles(styles),
          m_extrasSheetName(extrasSheetName),
          m_workbook(workbook),
          m_choose(choose),
          m_how(how),
          m_keepInto(how != nullptr ? into : &workbook.sheet) {
        // Dates are measured from the default day until a null-date element gives another.
        ParseDate(kDefaultNullDate, m_nullDate);
    }
    XmlReader* reader = nullptr;
    bool sawSpreadsheet = false;
    std::vector<size_t> others;  // the places of the tables other than the extras worksheet

    void Start(std::string_view, const XML_Char**) override {}
    void End(std::string_view) override {}

    void StartFull(const XML_Char* fullName, const XML_Char** attributes) override {
        // Counted for every element, those passed by included, and taken back in EndFull for every
        // one. The depths noted for the table, row, cell, paragraph and skipped element are
        // compared with it, so a return before this line would throw off all of them.
        ++m_depth;
        if (m_skipDepth != 0) {
            return;
        }
        const QName name = Split(fullName);
        if (m_inCell) {
            StartInCell(name, attributes);
            return;
        }
        // Styles are looked for everywhere outside cells, since the automatic ones of content.xml
        // stand before the spreadsheet element.
        m_styles.Start(name, attributes, *reader);
        // Takes effect on the dates read from here on: MakeCell subtracts the null date as it
        // makes each cell, and cells made earlier are not changed.
        if (name.Is(kTableSpace, "null-date")) {
            const char* date = AttributeIn(attributes, kTableSpace, "date-value");
            if (date != nullptr && !ParseDate(date, m_nullDate)) {
                reader->FailHere("the spreadsheet's null date \"" +
                                 std::string(date).substr(0, 40) + "\" is no date");
            }
        } else if (name.Is(kOfficeSpace, "spreadsheet")) {
            m_inSpreadsheet = true;
            sawSpreadsheet = true;
        } else if (!m_inSpreadsheet) {
            return;
        } else if (name.Is(kTableSpace, "table")) {
            StartTable(attributes);
        } else if (!m_inTable) {
            return;
        } else if (name.Is(kTableSpace, "table-column")) {
            StartColumns(attributes);
        } else if (name.Is(kTableSpace, "table-row")) {
            StartRow(attributes);
        } else if (name.Is(kTableSpace, "table-cell") ||
                   name.Is(kTableSpace, "covered-table-cell")) {
            StartCell(attributes);
        } else if (m_inRow) {
            m_skipDepth = m_depth;  // nothing else of a row is the sheet's
        }
    }

    void EndFull(const XML_Char* fullName) override {
        // The depth of the element that ends, which is compared with the depths noted at the
        // starts. The element that began a skip ends it and needs nothing more.
        const int depth = m_depth--;
        if (m_skipDepth != 0) {
            if (depth == m_skipDepth) {
                m_skipDepth = 0;
            }
            return;
        }
        if (m_inCell) {
            // Elements inside a paragraph, such as spans, match neither depth and change nothing
            // when they end, so the text after them still joins the same paragraph.
            if (depth == m_paragraphDepth) {
                m_paragraphDepth = 0;
            } else if (depth == m_cellDepth) {
                EndCell();
            }
            return;
        }
        const QName name = Split(fullName);
        if (m_inRow && depth == m_rowDepth) {
            EndRow();
        } else if (m_inTable && depth == m_tableDepth) {
            m_inTable = false;
        } else if (name.Is(kOfficeSpace, "spreadsheet")) {
            m_inSpreadsheet = false;
        } else {
            m_styles.End(name);
        }
    }

    void Text(std::string_view text) override {
        if (m_skipDepth != 0 || m_paragraphDepth == 0) {
            return;
        }
        // White space in the XML of a paragraph: a run of it is one space (text:s, text:tab
        // and text:line-break give the others).
        auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
        for (size_t at = 0; at < text.size();) {
            if (isSpace(text[at])) {
                // m_lastSpace lives across calls because the parser may hand over one run of white
                // space in several pieces. "a", two spaces, a line break and "b" give "a b",
                // however the text is divided.
                if (!m_lastSpace) {
                    m_text.Add(" ");
                    m_lastSpace = true;
                }
                ++at;
                continue;
            }
            const size_t start = at;
            while (at < text.size() && !isSpace(text[at])) {
                ++at;
            }
            m_text.Add(text.substr(start, at - start));
            m_lastSpace = false;
        }
    }

private:
    // ---- Tables and rows ----

    void StartTable(const XML_Char** attributes) {
        if (m_inTable) {
            reader->FailHere("a table inside a table");
        }
        const char* name = AttributeIn(attributes, kTableSpace, "name");
        if (name == nullptr) {
            reader->FailHere("a table without a name");
        }
        // The place among all tables, the extras worksheet included, while the candidate number
        // below leaves that one out. Both are counted alike in each pass, so an entry of m_how
        // belongs to the same table every time.
        const size_t index = m_tables++;
        if (m_how == nullptr) {
            if (m_workbook.worksheetNames.size() == kMaxWorksheets) {
                reader->FailHere("more than " + std::to_string(kMaxWorksheets) + " tables");
            }
            m_workbook.worksheetNames.emplace_back(name);
            m_workbook.worksheetHidden.push_back(
                m_styles.HiddenTable(AttributeIn(attributes, kTableSpace, "style-name")));
        }
        m_inTable = true;
        m_tableDepth = m_depth;
        m_into = nullptr;
        m_lenient = false;
        m_counting = false;
        // Only the first table with the extras name is the extras worksheet; a second one of that
        // name is a candidate like the others. A later pass notes that it was met but does not
        // read it again.
        if (!m_sawExtras && m_extrasSheetName == name) {
            m_sawExtras = true;
            if (m_how == nullptr) {
                m_into = &m_workbook.extras;
                m_workbook.hasExtras = true;
                m_limits = SheetLimits{kOdsMostRows, kWorkbookMostColumns, KeepsExtrasCell};
            }
        } else {
            const size_t candidate = m_candidates++;
            if (m_how == nullptr) {
                others.push_back(index);
            }
            m_limits = SheetLimits{kSheetRows, kSheetColumns};
            // The first pass keeps candidate 0 and passes by the rest. A later pass asks m_how
            // instead, and a candidate beyond its end is passed by rather than read out of range.
            CandidateRead how = candidate == 0 ? CandidateRead::kKeep : CandidateRead::kPassBy;
            if (m_how != nullptr) {
                how = candidate < m_how->size() ? (*m_how)[candidate] : CandidateRead::kPassBy;
            }
            if (how == CandidateRead::kKeep) {
                m_into = m_keepInto;
                // Without a chooser no other table could take this one's place, so its first bad
                // cell is thrown at once; with one it is noted until the choice is made.
                m_lenient = m_choose != nullptr;
                if (m_how == nullptr) {
                    m_workbook.sheetIndex = index;
                }
            } else if (how == CandidateRead::kCount) {
                // Emptied for every table counted, so that the problem noted for one does not hide
                // that of the next. Its cells go to the chooser and are not stored here.
                m_counted = WorkbookWorksheet{};
                m_into = &m_counted;
                m_lenient = true;
                m_counting = true;
                m_candidate = candidate;
            }
        }
        if (m_into == nullptr) {
            // Set back because the end of a skipped element returns early from EndFull and would
            // never clear it; the next table would then look like one inside another.
            m_inTable = false;
            m_skipDepth = m_depth;  // a worksheet that is neither
            return;
        }
        m_into->name = name;
        // The place and the caps start anew for each table, as do the column styles, which hold
        // only for the table that defines them.
        m_row = 1;
        m_cells = 0;
        m_textBytes = 0;
        m_columnStyles.clear();
        m_columnsDefined = 0;
    }

    // The default cell style of each column, as runs from their first column.
    void StartColumns(const XML_Char** attributes) {
        const int repeat =
            RepeatCount(AttributeIn(attributes, kTableSpace, "number-columns-repeated"),
                        kWorkbookMostColumns, "column", *reader);
        // Compared with the columns still free, so that the sum never passes the limit. It runs
        // before anything is added.
        if (repeat > kWorkbookMostColumns - m_columnsDefined) {
            reader->FailHere("the table's columns reach past column " +
                             ColumnName(kWorkbookMostColumns) + ", a spreadsheet's last");
        }
        const char* style = AttributeIn(attributes, kTableSpace, "default-cell-style-name");
        // One run stands for all its repeats. A column repeated 3 times and then another give runs
        // that start at 1 and 4, with the places from 4 on belonging to the second.
        m_columnStyles.push_back({m_columnsDefined + 1, style ? style : ""});
        m_columnsDefined += repeat;
    }
    const std::string& ColumnStyle(int column) const {
        static const std::string kNone;
        if (column > m_columnsDefined) {
            return kNone;
        }
        // Finds the first run that starts after the column and steps back one. With runs at 1 and
        // 4, column 2 finds the run at 4 and takes the style of the run at 1. This needs the runs
        // in rising order, which StartColumns gives by adding them as they come.
        auto after = std::upper_bound(
            m_columnStyles.begin(), m_columnStyles.end(), column,
            [](int value, const ColumnStyleRun& run) { return value < run.firstColumn; });
        return after == m_columnStyles.begin() ? kNone : std::prev(after)->style;
    }

    void StartRow(const XML_Char** attributes) {
        if (m_inRow) {
            reader->FailHere("a row inside a row");
        }
        m_rowRepeat = RepeatCount(AttributeIn(attributes, kTableSpace, "number-rows-repeated"),
                                  kOdsMostRows, "row", *reader);
        // m_row stands one past the last row once a table has filled them all, so it is tested
        // first. The repeat is then compared with the rows left, this one included.
        if (m_row > kOdsMostRows || m_rowRepeat > kOdsMostRows - m_row + 1) {
            reader->FailHere("the rows of " + m_into->name + " reach past row " +
                             std::to_string(kOdsMostRows) + ", a spreadsheet's last");
        }
        const char* style = AttributeIn(attributes, kTableSpace, "default-cell-style-name");
        m_rowStyle = style ? style : "";
        m_inRow = true;
        m_rowDepth = m_depth;
        m_column = 1;
        m_rowCells.clear();
    }

    // The row's cells, and again on each row it is repeated on (counted here; the first
    // row's were counted as they came), each as much of it as the worksheet keeps.
    void EndRow() {
        m_inRow = false;
        // The whole loop is one step: where a copy lies below the last row of a sheet and the
        // table is read leniently, the problem is noted and the remaining copies are left out,
        // while those already stored stay.
        Noting([this] {
            // A row without cells ends the loop at once, however often it repeats, so long
            // stretches of blank rows at the end of a table cost nothing. A row 5 with 2 cells and
            // 3 repeats gives 6 cells on rows 5 to 7, of which the 4 on rows 6 and 7 are counted
            // here.
            for (int copy = 0; copy < m_rowRepeat && !m_rowCells.empty(); ++copy) {
                const int row = m_row + copy;
                for (const WorkbookCell& cell : m_rowCells) {
                    if (copy > 0) {
                        CheckRow(row, cell.column);
                        Count();
                    }
                    const size_t kept = Keeps(row, cell.column);
                    if (kept == 0) {
                        continue;
                    }
                    WorkbookCell again = cell;
                    // The copy is cut and not the cell itself, as the next row may keep more of
                    // the same text.
                    again.row = row;
                    if (again.text.size() > kept) {
                        again.text.resize(kept);
                    }
                    CountText(again.text.size());
                    if (m_counting) {
                        m_choose->Count(m_candidate, again);
                    } else {
                        m_into->cells.push_back(std::move(again));
                    }
                }
            }
        });
        // Outside the step, so that the rows after it keep their right numbers even if a failure
        // was noted.
        m_row += m_rowRepeat;
    }

    // Runs a step of a cell or row; in a table read leniently, the failure of a cell that no
    // sheet holds is noted (the first of them) and the step left, rather than thrown.
    template <class Step>
    void Noting(Step step) {
        try {
            step();
        } catch (ReadFailure& failure) {
            // A broken cap is thrown even from a lenient table: it guards memory and time, and
            // reading on would defeat it. Exceptions of other types are not caught here at all.
            if (!m_lenient || m_capBroken) {
                throw;
            }
            if (m_into->problem.status == kStatusOk) {
                m_into->problem = std::move(failure.problem);
            }
        }
    }

    // The number of text bytes kept for a cell at this place. Where the limits have no function of
    // their own, each cell may keep as much as a cell's text can hold.
    size_t Keeps(int row, int column) const {
        return m_limits.keeps != nullptr ? m_limits.keeps(row, column) : kMaxCellTextLength;
    }
    // Whether the cell open holds anything: a value, a formula or a paragraph.
    bool HasContent() const {
        // An empty paragraph counts as content here although its text may be empty; MakeCell then
        // reports the cell as empty and it is not stored.
        return !m_valueType.empty() || m_hasStringValue || m_isError || m_paragraphs > 0 ||
               !m_formula.bytes.empty() || m_formula.tooLong;
    }

    // ---- Cells ----

    void StartCell(const XML_Char** attributes) {
        if (!m_inRow) {
            reader->FailHere("a cell outside a row");
        }
        m_cellRepeat = RepeatCount(AttributeIn(attributes, kTableSpace, "number-columns-repeated"),
                                   kWorkbookMostColumns, "column", *reader);
        if (m_column > kWorkbookMostColumns || m_cellRepeat > kWorkbookMostColumns - m_column + 1) {
            reader->FailHere("the cells of " + m_into->name + " row " + std::to_string(m_row) +
                             " reach past column " + ColumnName(kWorkbookMostColumns) +
                             ", a spreadsheet's last");
        }
        // Every field is overwritten, with an empty text where the attribute is missing, so that
        // nothing of the cell before remains. The result tells a missing attribute from an empty
        // one, which matters for string-value: present but empty, it still takes the place of the
        // paragraphs.
        auto take = [attributes](std::string_view space, std::string_view local,
                                 std::string& into) {
            const char* value = AttributeIn(attributes, space, local);
            into = value ? value : "";
            return value != nullptr;
        };
        take(kOfficeSpace, "value-type", m_valueType);
        take(kOfficeSpace, "value", m_value);
        take(kOfficeSpace, "date-value", m_dateValue);
        take(kOfficeSpace, "time-value", m_timeValue);
        take(kOfficeSpace, "boolean-value", m_booleanValue);
        m_hasStringValue = take(kOfficeSpace, "string-value", m_stringValue);
        std::string extType;
        take(kCalcExtSpace, "value-type", extType);
        // An error is marked by the extension's type alone, whatever the standard value-type says,
        // and MakeCell therefore tests it before the other types.
        m_isError = extType == "error";
        m_formula.Clear();
        if (const char* formula = AttributeIn(attributes, kTableSpace, "formula")) {
            m_formula.Add(formula);
        }
        // The cell's own style comes first, then the row's default, then that of the column. A
        // repeated cell takes the column style of its first column for all its copies.
        if (!take(kTableSpace, "style-name", m_cellStyle)) {
            m_cellStyle = !m_rowStyle.empty() ? m_rowStyle : ColumnStyle(m_column);
        }
        m_inCell = true;
        m_cellDepth = m_depth;
        m_paragraphDepth = 0;
        m_paragraphs = 0;
        m_text.Clear();
    }

    void StartInCell(const QName& name, const XML_Char** attributes) {
        if (m_paragraphDepth == 0) {
            // Only paragraphs and headings directly under the cell give its text. They are joined
            // by line breaks, the break being added before the second and each later one, so that
            // none stands at the end.
            if (m_depth == m_cellDepth + 1 &&
                (name.Is(kTextSpace, "p") || name.Is(kTextSpace, "h"))) {
                if (m_paragraphs++ > 0) {
                    m_text.Add("\n");
                }
                m_paragraphDepth = m_depth;
                m_lastSpace = false;
            } else if (name.Is(kTextSpace, "list") || name.space == kTableSpace) {
                FailAtCell(m_column, "the cell holds a " +
                                         std::string(name.space == kTableSpace ? "table" : "list") +
                                         ", which no cell of a sheet holds: make it plain text");
            } else {
                m_skipDepth = m_depth;  // a comment, a shape: not the cell's text
            }
            return;
        }
        // Other elements of the text namespace, such as spans and links, are entered without a
        // special case, and their characters reach Text as part of the paragraph.
        if (name.space != kTextSpace || name.local == "note") {
            m_skipDepth = m_depth;  // a drawing in the text, a note: not the cell's text
        } else if (name.local == "s") {
            const char* count = AttributeIn(attributes, kTextSpace, "c");
            // Without a count the element is one space. The largest count is one more than a raw
            // text may hold, which makes m_text too long and also bounds the string built below.
            uint64_t spaces = 1;
            if (count != nullptr &&
                (!ParseIndex(count, kMaxRawTextBytes + 1, spaces) || spaces == 0)) {
                spaces = kMaxRawTextBytes + 1;  // more than a text holds: too long
            }
            m_text.Add(std::string(static_cast<size_t>(spaces), ' '));
            // White space of the XML right after these spaces adds nothing, as if it belonged to
            // the same run.
            m_lastSpace = true;
        } else if (name.local == "tab") {
            m_text.Add("\t");
            m_lastSpace = false;
        } else if (name.local == "line-break") {
            m_text.Add("\n");
            m_lastSpace = false;
        }
    }

    [[noreturn]] void FailAtCell(int column, const std::string& what,
                                 ConvStatus status = kStatusWorkbookRefused, int row = 0) const {
        // Row 0 stands for the row open; EndRow's check passes the row of the copy, which may lie
        // further down.
        const int at = row ? row : m_row;
        Fail(m_into->name + "!" + CellName(at, column) + ": " + what, status, at, column);
    }

    double CellNumber(const std::string& value, const char* attribute) const {
        double number = 0;
        if (!ParseNumber(value, number)) {
            FailAtCell(m_column, std::string("the cell's number (office:") + attribute + " \"" +
                                     value.substr(0, 40) + "\") is no number");
        }
        return number;
    }

    // The cell's content, as the .xlsx reader gives it; false for an empty cell.
    bool MakeCell(WorkbookCell& cell) const {
        cell.row = m_row;
        cell.column = m_column;
        auto number = [&cell](double value, WorkbookValueKind kind) {
            cell.text = ShortestDecimal(value);
            cell.isValue = true;
            cell.kind = kind;
        };
        // The kind that the style shows matters to plain numbers and to dates; percentage, time
        // and boolean cells have their kind from the value type.
        const WorkbookValueKind shown = m_styles.KindOf(m_cellStyle);
        // A formula past the cap leaves no bytes, since RawText adds a text whole or not at all,
        // so the flag has to be tested too. Passed on to the new text, it makes the cell fail as
        // too long rather than come out as a bare "=".
        if (!m_formula.bytes.empty() || m_formula.tooLong) {
            RawText formula;
            formula.Add("=");
            formula.Add(FormulaText(m_formula.bytes));
            formula.tooLong = formula.tooLong || m_formula.tooLong;
            cell.text = TakeCellText(ToCellText(formula, false), m_into->name, m_row, m_column);
        } else if (m_isError) {
            cell.text = TakeCellText(ToCellText(m_text, false), m_into->name, m_row, m_column);
            cell.isValue = true;
            cell.kind = WorkbookValueKind::kError;
        } else if (m_valueType == "float" || m_valueType == "currency") {
            number(CellNumber(m_value, "value"), shown);
        } else if (m_valueType == "percentage") {
            number(CellNumber(m_value, "value"), WorkbookValueKind::kPercentage);
        } else if (m_valueType == "date") {
            double days = 0;
            if (!ParseDate(m_dateValue, days)) {
                FailAtCell(m_column, "the cell's date (office:date-value \"" +
                                         m_dateValue.substr(0, 40) + "\") is no date");
            }
            // Both dates count from 1970-01-01, so their difference is the serial number:
            // 2026-12-25 is day 20812, the default null date is day -25569, and the cell becomes
            // 46381. A style that shows only the time makes it a time.
            number(days - m_nullDate, shown == WorkbookValueKind::kTime ? WorkbookValueKind::kTime
                                                                        : WorkbookValueKind::kDate);
        } else if (m_valueType == "time") {
            double days = 0;
            if (!ParseDuration(m_timeValue, days)) {
                FailAtCell(m_column, "the cell's time (office:time-value \"" +
                                         m_timeValue.substr(0, 40) + "\") is no time");
            }
            number(days, WorkbookValueKind::kTime);
        } else if (m_valueType == "boolean") {
            // Everything but "true" and "1" is FALSE, a missing value included.
            cell.text = m_booleanValue == "true" || m_booleanValue == "1" ? "TRUE" : "FALSE";
            cell.isValue = true;
            cell.kind = WorkbookValueKind::kBoolean;
        } else if (m_valueType.empty() || m_valueType == "string" || m_valueType == "void") {
            RawText text;
            if (m_hasStringValue) {
                text.Add(m_stringValue);
            }
            cell.text = TakeCellText(ToCellText(m_hasStringValue ? text : m_text, false),
                                     m_into->name, m_row, m_column);
        } else {
            FailAtCell(m_column, "the cell's value type \"" + m_valueType.substr(0, 40) +
                                     "\" is none of OpenDocument's");
        }
        return !cell.text.empty();
    }

    // The cell, and again in each column it is repeated in: an empty one only moves the place;
    // of one with content every copy is counted, those that no row of it keeps are left out,
    // and the cell is not read at all when none is kept.
    void EndCell() {
        m_inCell = false;
        if (!HasContent()) {
            // Empty cells are not counted against the caps, so the long repeats that fill up a row
            // cost one addition.
            m_column += m_cellRepeat;
            return;
        }
        // With a repeated row the cell is made even if this row keeps none of it, because a later
        // copy of the row may. EndRow then decides for each row.
        bool kept = m_limits.keeps == nullptr || m_rowRepeat > 1;
        for (int copy = 0; copy < m_cellRepeat; ++copy) {
            // Each copy is counted before the cell is made or stored, so the cap is reached before
            // a large repeat takes memory.
            Count();
            kept = kept || Keeps(m_row, m_column + copy) > 0;
        }
        Noting([this, kept] {
            WorkbookCell cell;
            if (!kept || !MakeCell(cell)) {
                return;
            }
            // Comes after MakeCell, so a cell whose text turns out empty may lie outside the sheet
            // without a failure.
            CheckRow(m_row, m_column);
            for (int copy = 0; copy < m_cellRepeat; ++copy) {
                const int column = m_column + copy;
                // Tested for each copy: a cell that starts inside the sheet and repeats beyond it
                // fails at the first column outside. In a lenient table the copies before that one
                // stay in the row.
                if (column > m_limits.columns) {
                    FailAtCell(column,
                               "the cell lies right of column " + ColumnName(m_limits.columns) +
                                   ", the last column of a sheet",
                               kStatusTooManyColumns);
                }
                if (m_rowRepeat > 1 || Keeps(m_row, column) > 0) {
                    WorkbookCell again = cell;
                    again.column = column;
                    m_rowCells.push_back(std::move(again));
                }
            }
        });
        // Moves on even after a noted failure. A cell in column 3 repeated 4 times fills 3 to 6,
        // and the next one stands in 7.
        m_column += m_cellRepeat;
    }

    void CheckRow(int row, int column) const {
        if (row > m_limits.rows) {
            FailAtCell(column,
                       "the cell lies below row " + std::to_string(m_limits.rows) +
                           ", the last row of a sheet",
                       kStatusTooManyRows, row);
        }
    }

    // Counts a cell, and the bytes kept of its text, against the caps of a worksheet.
    void Count() {
        if (++m_cells > kMaxTableCells) {
            // Set before the failure is thrown, since Noting reads it to tell a cap from the
            // failure of a single cell.
            m_capBroken = true;
            reader->FailHere(m_into->name + " holds more than " + std::to_string(kMaxTableCells) +
                             " cells with their repeats, more than a workbook of any sheet");
        }
    }
    void CountText(size_t bytes) {
        // Adds the bytes of each copy after it was cut, so a text repeated 1000 times counts 1000
        // times, as that is the memory its copies would take.
        m_textBytes += bytes;
        if (m_textBytes > kMaxTableTextBytes) {
            m_capBroken = true;
            reader->FailHere(m_into->name + " holds more than " +
                             std::to_string(kMaxTableTextBytes) +
                             " bytes of text with its repeats, more than a workbook of any sheet");
        }
    }

    struct ColumnStyleRun {
        int firstColumn;
        std::string style;
    };

    // References to what the caller owns; the styles, the workbook and the chooser must outlive
    // the handler.
    OdsStyles& m_styles;
    std::string_view m_extrasSheetName;
    Workbook& m_workbook;
    SheetChooser* m_choose = nullptr;
    const std::vector<CandidateRead>* m_how = nullptr;  // of a later pass
    WorkbookWorksheet* m_keepInto = nullptr;
    size_t m_tables = 0;      // met so far
    size_t m_candidates = 0;  // of them, those other than the extras worksheet
    bool m_sawExtras = false;
    // The table read is counted for m_choose as candidate m_candidate, into m_counted.
    bool m_counting = false;
    size_t m_candidate = 0;
    WorkbookWorksheet m_counted;
    // The table read may be the sheet: a cell that no sheet holds is left out, the first of
    // them noted in its problem, rather than thrown.
    bool m_lenient = false;
    bool m_capBroken = false;  // a cap's failure, which is thrown whatever m_lenient says
    double m_nullDate = 0;     // days from 1970-01-01
    int m_depth = 0;
    int m_skipDepth = 0;  // the element whose content is passed by, or 0
    bool m_inSpreadsheet = false;
    // The table read.
    bool m_inTable = false;
    int m_tableDepth = 0;
    WorkbookWorksheet* m_into = nullptr;
    // What the table being read may fill; set with each table, and a failure only where a cell
    // with content lies outside it.
    SheetLimits m_limits{0, 0, nullptr};
    uint64_t m_cells = 0;
    uint64_t m_textBytes = 0;
    std::vector<ColumnStyleRun> m_columnStyles;
    int m_columnsDefined = 0;
    int m_row = 1;  // of the row open, or of the next
    // The row open.
    bool m_inRow = false;
    int m_rowDepth = 0;
    int m_rowRepeat = 1;
    std::string m_rowStyle;
    int m_column = 1;  // of the cell open, or of the next
    // The cells of the open row in their columns, held until the row ends because only then are
    // they copied to each row it stands for.
    std::vector<WorkbookCell> m_rowCells;
    // The cell open.
    bool m_inCell = false;
    int m_cellDepth = 0;
    int m_cellRepeat = 1;
    std::string m_valueType;
    std::string m_value;
    std::string m_dateValue;
    std::string m_timeValue;
    std::string m_booleanValue;
    std::string m_stringValue;
    bool m_hasStringValue = false;
    bool m_isError = false;
    RawText m_formula;
    std::string m_cellStyle;
    int m_paragraphDepth = 0;  // of the paragraph open, or 0
    int m_paragraphs = 0;
    // Whether the text so far ends in white space that takes in the white space after it.
    bool m_lastSpace = false;
    RawText m_text;
};

}  // namespace

// Tells by the archive's media type entry whether this reader is the one to use. False means that
// the file is no OpenDocument file; one of another kind, such as a text document, is a failure
// that names its kind, since no other workbook reader could take it.
bool IsOpenDocumentSpreadsheet(Archive& archive) {
    const std::string entry(kOpenDocumentMediaTypeEntry);
    if (!archive.Has(entry)) {
        return false;
    }
    std::string type;
    archive.Read(entry, [&type](const char* data, size_t size) {
        // Keeps at most one byte more than the longest media type, however large the entry is. The
        // extra byte leaves an overlong type longer than any real one, and once the text is full
        // the difference is 0 and nothing more is added.
        type.append(data, std::min(size, kMaxMediaTypeLength + 1 - type.size()));
    });
    const std::optional<OpenDocumentKind> kind = DescribeOpenDocument(type);
    if (!kind) {
        return false;
    }
    if (!kind->spreadsheet) {
        Fail("not a workbook: the file is " + kind->description +
             ", not a spreadsheet: save its table as CSV, and convert that");
    }
    return true;
}

// Returns true with the sheet in workbook, or false with the reason in problem; failures of the
// file itself are thrown. A chooser may be null, in which case the first table other than the
// extras worksheet is the sheet.
bool ReadOpenDocumentWorkbook(Archive& archive, std::string_view extrasSheetName,
                              Workbook& workbook, WorkbookProblem& problem, SheetChooser* choose) {
    // One pass over the styles and content.xml, its tables read as the handler's arguments say;
    // again: a pass after the first.
    auto readContent = [&](ContentHandler& content, OdsStyles& styles, bool again) {
        // Read first, as the cell styles of content.xml may have parents in it. A document without
        // the part is read with the styles of content.xml alone.
        if (archive.Has(kStylesPart)) {
            StylesPartHandler handler(styles);
            ReadWith(archive, kStylesPart, handler, again);
        }
        ReadWith(archive, kContentPart, content, again);
    };
    OdsStyles styles;
    ContentHandler content(styles, extrasSheetName, workbook, choose);
    readContent(content, styles, false);
    if (!content.sawSpreadsheet) {
        Fail(std::string(kContentPart) + ": no spreadsheet in it (office:spreadsheet is missing)");
    }
    if (workbook.worksheetNames.empty()) {
        Fail(std::string(kContentPart) + ": the spreadsheet has no table");
    }
    // Every table was taken as the extras worksheet, so there is none left that could be the
    // sheet.
    if (content.others.empty()) {
        FailNoSheet(extrasSheetName);
    }
    if (choose == nullptr) {
        return true;
    }
    // With a single candidate, or without an extras worksheet, there is nothing to choose, and the
    // table kept by the first pass is the result without a further pass.
    if (!workbook.hasExtras || content.others.size() == 1) {
        // The first of them is the sheet, as if read without noting: its first problem is the
        // failure.
        if (workbook.sheet.problem.status != kStatusOk) {
            problem = std::move(workbook.sheet.problem);
            return false;
        }
        return true;
    }
    auto readCandidates = [&](const std::vector<CandidateRead>& how, WorkbookWorksheet& into) {
        // Fresh styles for each pass: the same definitions are read once more, and counting them
        // on top of the first pass would reach the cap at half as many styles or fewer. The new
        // handler likewise starts with its depth and its table numbers at zero.
        OdsStyles again;
        ContentHandler pass(again, extrasSheetName, workbook, choose, &how, &into);
        readContent(pass, again, true);
    };
    // The chooser decides among the candidates and calls readCandidates for the passes it needs;
    // the names, the hidden flags and the extras read by the first pass are not touched by them.
    return TakeChosenSheet(*choose, content.others, workbook, size_t{0}, readCandidates, problem);
}

}  // namespace tabrel::workbook_parts
