#include "engine/workbook/xlsx_reader.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <utility>

#include "engine/windows1252.h"
#include "engine/workbook/ods_reader.h"
#include "engine/workbook/sheet_xlsx.h"
#include "engine/workbook/workbook_parts.h"

namespace tabrel {
namespace {

using namespace workbook_parts;

// ---- xl/workbook.xml and its relationships ----

struct SheetEntryRef {
    std::string name;
    std::string relationship;
    bool hidden = false;  // state "hidden" or "veryHidden"
};

class WorkbookPartHandler : public XmlHandler {
public:
    std::vector<SheetEntryRef> sheets;
    bool inSheets = false;
    XmlReader* reader = nullptr;

    void Start(std::string_view name, const XML_Char** attributes) override {
        if (name == "sheets") {
            inSheets = true;
        } else if (inSheets && name == "sheet") {
            const char* sheetName = Attribute(attributes, "name");
            const char* id = Attribute(attributes, "id");
            if (sheetName == nullptr || id == nullptr) {
                reader->FailHere("a worksheet without a name or a relationship");
            }
            if (sheets.size() == kMaxWorksheets) {
                reader->FailHere("more than " + std::to_string(kMaxWorksheets) + " worksheets");
            }
            const char* state = Attribute(attributes, "state");
            sheets.push_back(
                {sheetName, id, state != nullptr && std::string_view(state) != "visible"});
        }
    }
    void End(std::string_view name) override {
        if (name == "sheets") {
            inSheets = false;
        }
    }
};

class RelationshipsHandler : public XmlHandler {
public:
    std::map<std::string, std::string> targets;
    std::map<std::string, bool> external;
    XmlReader* reader = nullptr;

    void Start(std::string_view name, const XML_Char** attributes) override {
        if (name != "Relationship") {
            return;
        }
        const char* id = Attribute(attributes, "Id");
        const char* target = Attribute(attributes, "Target");
        const char* mode = Attribute(attributes, "TargetMode");
        if (id == nullptr || target == nullptr) {
            reader->FailHere("a relationship without an Id or a Target");
        }
        if (targets.size() == kMaxWorksheets * 4) {
            reader->FailHere("too many relationships");
        }
        targets[id] = target;
        external[id] = mode != nullptr && std::string_view(mode) == "External";
    }
    void End(std::string_view) override {}
};

// The part a relationship of xl/workbook.xml names: relative to xl/, or from the archive's root
// after a "/". Refuses what could lead elsewhere.
std::string WorkbookTargetPart(const std::string& target, bool isExternal,
                               const std::string& sheetName) {
    const std::string part =
        !target.empty() && target.front() == '/' ? target.substr(1) : "xl/" + target;
    if (isExternal || target.empty() || (target.size() > 1 && target[1] == '/') ||
        !IsSafePartName(part)) {
        Fail("xl/_rels/workbook.xml.rels: the worksheet \"" + sheetName + "\" is at \"" + target +
             "\", a path that leads out of the workbook (absolute, with \"..\", or external): "
             "refused");
    }
    return part;
}

// ---- xl/sharedStrings.xml ----

class SharedStringsHandler : public XmlHandler {
public:
    explicit SharedStringsHandler(const WorkbookLimits& limits) : m_limits(limits) {}
    std::vector<CellText> strings;
    XmlReader* reader = nullptr;

    void Start(std::string_view name, const XML_Char**) override {
        if (name == "si") {
            m_inItem = true;
            m_text.Clear();
        } else if (name == "rPh") {
            ++m_phonetic;
        } else if (name == "t" && m_inItem && m_phonetic == 0) {
            m_inText = true;
        }
    }
    void End(std::string_view name) override {
        if (name == "t") {
            m_inText = false;
        } else if (name == "rPh") {
            --m_phonetic;
        } else if (name == "si" && m_inItem) {
            m_inItem = false;
            if (strings.size() == m_limits.sharedStrings) {
                reader->FailHere("the shared texts number more than " +
                                 std::to_string(m_limits.sharedStrings) +
                                 ", more than any sheet has");
            }
            CellText text = ToCellText(m_text, true);
            m_bytes += text.text.size() + 1;
            if (m_bytes > m_limits.sharedStringBytes) {
                reader->FailHere("the shared texts hold more than " +
                                 std::to_string(m_limits.sharedStringBytes) +
                                 " bytes, more than any sheet has");
            }
            text.text.shrink_to_fit();
            strings.push_back(std::move(text));
        }
    }
    void Text(std::string_view text) override {
        if (m_inText) {
            m_text.Add(text);
        }
    }

private:
    WorkbookLimits m_limits;
    bool m_inItem = false;
    bool m_inText = false;
    int m_phonetic = 0;
    RawText m_text;
    uint64_t m_bytes = 0;
};

// ---- xl/styles.xml: the number format of each cell format ----

enum class FormatKind { kOther, kDate, kTime, kPercentage, kCurrency, kScientific };

FormatKind BuiltInFormatKind(uint64_t id) {
    if (id == 9 || id == 10) {
        return FormatKind::kPercentage;
    }
    if (id == 11 || id == 48) {
        return FormatKind::kScientific;
    }
    if ((id >= 5 && id <= 8) || (id >= 41 && id <= 44)) {
        return FormatKind::kCurrency;
    }
    if ((id >= 14 && id <= 17) || id == 22 || (id >= 27 && id <= 36) || (id >= 50 && id <= 58)) {
        return FormatKind::kDate;
    }
    if ((id >= 18 && id <= 21) || (id >= 45 && id <= 47)) {
        return FormatKind::kTime;
    }
    return FormatKind::kOther;
}

// The length of the currency sign at code[at] ($, or the UTF-8 form of the euro, pound or yen
// sign), 0 for none.
size_t CurrencySignAt(std::string_view code, size_t at) {
    const std::string_view rest = code.substr(at);
    if (rest.starts_with('$')) {
        return 1;
    }
    for (std::string_view sign : {"\xE2\x82\xAC", "\xC2\xA3", "\xC2\xA5"}) {
        if (rest.starts_with(sign)) {
            return sign.size();
        }
    }
    return 0;
}

bool ShowsCurrency(std::string_view part) {
    for (size_t i = 0; i < part.size(); ++i) {
        if (CurrencySignAt(part, i) != 0) {
            return true;
        }
    }
    return false;
}

// What a format code shows a number as: its letters outside quoted texts, escaped characters
// and bracketed colours and locales; a currency sign outside brackets, in a quoted text too,
// or as a bracketed currency ("[$€-407]", not the locale alone of "[$-409]").
FormatKind CustomFormatKind(std::string_view code) {
    bool date = false;
    bool time = false;
    bool percent = false;
    bool scientific = false;
    bool currency = false;
    for (size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (c == '"') {
            const size_t close = code.find('"', i + 1);
            const size_t end = close == std::string_view::npos ? code.size() : close;
            currency = currency || ShowsCurrency(code.substr(i + 1, end - i - 1));
            i = end;
        } else if (const size_t sign = CurrencySignAt(code, i); sign != 0) {
            currency = true;
            i += sign - 1;
        } else if ((c == 'E' || c == 'e') && i + 1 < code.size() &&
                   (code[i + 1] == '+' || code[i + 1] == '-')) {
            scientific = true;
            ++i;
        } else if (c == '\\' || c == '_' || c == '*') {
            ++i;  // the next character is shown as it is, or spaced or repeated
        } else if (c == '[') {
            const size_t close = code.find(']', i + 1);
            const std::string_view inside =
                code.substr(i + 1, (close == std::string_view::npos ? code.size() : close) - i - 1);
            // [h], [mm], [ss]: elapsed time; [$€-407] a currency; anything else a colour,
            // condition or locale.
            if (!inside.empty() && inside.find_first_not_of("hHmMsS") == std::string_view::npos) {
                time = true;
            }
            if (inside.size() > 1 && inside.front() == '$' && inside[1] != '-') {
                currency = true;
            }
            i = close == std::string_view::npos ? code.size() : close;
        } else if (c == '%') {
            percent = true;
        } else if (c == 'y' || c == 'Y' || c == 'd' || c == 'D') {
            date = true;
        } else if (c == 'h' || c == 'H' || c == 's' || c == 'S') {
            time = true;
        } else if (c == 'm' || c == 'M') {
            // A month, or minutes beside hours and seconds: either way a date or time.
            date = true;
        }
    }
    if (percent && !date && !time) {
        return FormatKind::kPercentage;
    }
    if (time && !(date && code.find_first_of("yYdD") != std::string_view::npos)) {
        return FormatKind::kTime;
    }
    if (date) {
        return FormatKind::kDate;
    }
    return scientific ? FormatKind::kScientific
           : currency ? FormatKind::kCurrency
                      : FormatKind::kOther;
}

class StylesHandler : public XmlHandler {
public:
    std::vector<FormatKind> cellFormats;
    XmlReader* reader = nullptr;

    void Start(std::string_view name, const XML_Char** attributes) override {
        if (name == "numFmt") {
            uint64_t id = 0;
            const char* code = Attribute(attributes, "formatCode");
            if (ParseIndex(Attribute(attributes, "numFmtId"), UINT32_MAX, id) && code != nullptr) {
                if (m_custom.size() == kMaxCellFormats) {
                    reader->FailHere("more than " + std::to_string(kMaxCellFormats) +
                                     " number formats");
                }
                m_custom[id] = CustomFormatKind(code);
            }
        } else if (name == "cellXfs") {
            m_inCellFormats = true;
        } else if (m_inCellFormats && name == "xf") {
            if (cellFormats.size() == kMaxCellFormats) {
                reader->FailHere("more than " + std::to_string(kMaxCellFormats) + " cell formats");
            }
            uint64_t id = 0;
            FormatKind kind = FormatKind::kOther;
            if (ParseIndex(Attribute(attributes, "numFmtId"), UINT32_MAX, id)) {
                auto custom = m_custom.find(id);
                kind = custom != m_custom.end() ? custom->second : BuiltInFormatKind(id);
            }
            cellFormats.push_back(kind);
        }
    }
    void End(std::string_view name) override {
        if (name == "cellXfs") {
            m_inCellFormats = false;
        }
    }

private:
    std::map<uint64_t, FormatKind> m_custom;
    bool m_inCellFormats = false;
};

// ---- The worksheets ----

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
            return;
        } else if (name == "v") {
            m_value.Clear();
            m_hasValue = true;
            m_into = &m_value;
        } else if (name == "f") {
            m_formula.Clear();
            m_hasFormula = true;
            const char* type = Attribute(attributes, "t");
            m_sharedFormula = type != nullptr && std::string_view(type) == "shared";
            m_into = &m_formula;
        } else if (name == "is") {
            m_inline.Clear();
            m_hasInline = true;
        } else if (name == "rPh") {
            ++m_phonetic;
        } else if (name == "t" && m_hasInline && m_phonetic == 0) {
            m_into = &m_inline;
        }
    }
    void End(std::string_view name) override {
        if (name == "sheetData") {
            m_inData = false;
        } else if (name == "c" && m_inCell) {
            try {
                EndCell();
            } catch (ReadFailure& failure) {
                if (!m_lenient) {
                    throw;
                }
                if (m_sheet.problem.status == kStatusOk) {
                    m_sheet.problem = std::move(failure.problem);
                }
            }
        } else if (name == "rPh") {
            --m_phonetic;
        } else if (name == "v" || name == "f" || name == "t") {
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
        return WorkbookProblem{status,
                               m_sheet.name + "!" + WorkbookCellName(m_row, m_column) + ": " + what,
                               m_row, m_column};
    }
    [[noreturn]] void FailAtCell(const std::string& what,
                                 ConvStatus status = kStatusCsvCannotOpen) {
        throw ReadFailure{ProblemAtCell(what, status)};
    }

    void StartRow(const char* ref) {
        uint64_t row = 0;
        if (ref == nullptr) {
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
        m_column = 0;
    }

    void StartCell(const XML_Char** attributes) {
        const char* ref = Attribute(attributes, "r");
        int row = m_row == 0 ? 1 : m_row;
        int column = m_column + 1;
        if (ref != nullptr && !ParseCellReference(ref, row, column)) {
            reader->FailHere("a cell named \"" + std::string(ref) + "\", which is no cell");
        }
        if (m_row == 0) {
            m_row = row;  // cells outside a row element
            m_rowOfLast = row;
        }
        if (row != m_row || column <= m_column || column > kWorkbookMostColumns) {
            reader->FailHere("the cell " +
                             (ref ? std::string(ref) : WorkbookCellName(row, column)) +
                             " comes after " + WorkbookCellName(m_row, m_column) + " in row " +
                             std::to_string(m_row) + " (cells out of order or repeated)");
        }
        m_column = column;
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
        m_type = type ? type : "n";
        uint64_t style = 0;
        m_format = FormatKind::kOther;
        if (ParseIndex(Attribute(attributes, "s"), kMaxCellFormats, style) &&
            style < m_formats.size()) {
            m_format = m_formats[static_cast<size_t>(style)];
        }
    }

    // A text of the cell into its Windows-1252 form, or its failure.
    std::string Take(const CellText& text) {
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
        m_inCell = false;
        WorkbookCell cell;
        cell.row = m_row;
        cell.column = m_column;
        if (m_hasFormula && (!m_formula.bytes.empty() || m_formula.tooLong)) {
            RawText formula;
            formula.Add("=");
            formula.Add(m_formula.bytes);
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
            if (m_negativeZero) {
                cell.kind = WorkbookValueKind::kNegativeZero;
            }
        }
        if (cell.text.empty()) {
            return;
        }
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
            FailAtCell("the cell lies right of column " + ColumnLetters(m_limits.columns) +
                           ", the last column of a sheet",
                       kStatusTooManyColumns);
        }
        if (count) {
            m_unreadable = WorkbookProblem{};
            count(cell);
            return;
        }
        if (m_unreadable.status != kStatusOk) {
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
        m_negativeZero = value == 0 && std::signbit(value);
        return ShortestDecimal(value);
    }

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
    RawText* m_into = nullptr;
};

}  // namespace

std::string WorkbookCellName(int row, int column) {
    return ColumnLetters(column) + std::to_string(row);
}

std::string ShortestDecimal(double value) {
    if (value == 0) {
        return "0";
    }
    // The fewest significant digits that read back as value, as d.ddde±x.
    std::array<char, 40> buffer{};
    int digits = 1;
    for (; digits <= 17; ++digits) {
        std::snprintf(buffer.data(), buffer.size(), "%.*e", digits - 1, value);
        if (std::strtod(buffer.data(), nullptr) == value) {
            break;
        }
    }
    const std::string_view scientific(buffer.data());
    const bool negative = scientific.front() == '-';
    const size_t e = scientific.find('e');
    std::string mantissa;
    for (char c : scientific.substr(negative ? 1 : 0, e - (negative ? 1 : 0))) {
        if (c != '.') {
            mantissa.push_back(c);
        }
    }
    while (mantissa.size() > 1 && mantissa.back() == '0') {
        mantissa.pop_back();
    }
    const int exponent = std::atoi(std::string(scientific.substr(e + 1)).c_str());
    const int count = static_cast<int>(mantissa.size());
    std::string out = negative ? "-" : "";
    if (exponent >= 21 || exponent <= -7) {
        out += mantissa.substr(0, 1);
        if (count > 1) {
            out += "." + mantissa.substr(1);
        }
        out += exponent < 0 ? "e-" : "e+";
        out += std::to_string(exponent < 0 ? -exponent : exponent);
    } else if (exponent < 0) {
        out += "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + mantissa;
    } else if (exponent + 1 >= count) {
        out += mantissa + std::string(static_cast<size_t>(exponent + 1 - count), '0');
    } else {
        out += mantissa.substr(0, static_cast<size_t>(exponent + 1)) + "." +
               mantissa.substr(static_cast<size_t>(exponent + 1));
    }
    return out;
}

namespace {

// ReadWorkbook of the archive in source: the bytes in memory or a file.
template <class Source>
bool ReadWorkbookOf(Source& source, std::string_view dataSheetName, Workbook& workbook,
                    WorkbookProblem& problem, const WorkbookLimits& limits,
                    const WorkbookReadOptions& options) {
    SheetChooser* choose = options.choose;
    try {
        workbook = Workbook{};
        Archive archive(source, limits);
        if (IsOpenDocumentSpreadsheet(archive)) {
            return ReadOpenDocumentWorkbook(archive, dataSheetName, workbook, problem,
                                            options.choose);
        }
        WorkbookPartHandler parts;
        ReadWith(archive, "xl/workbook.xml", parts);
        if (parts.sheets.empty()) {
            Fail("xl/workbook.xml: the workbook has no worksheet");
        }
        RelationshipsHandler relationships;
        ReadWith(archive, "xl/_rels/workbook.xml.rels", relationships);

        SharedStringsHandler strings(limits);
        if (archive.Has("xl/sharedStrings.xml")) {
            ReadWith(archive, "xl/sharedStrings.xml", strings);
        }
        StylesHandler styles;
        if (archive.Has("xl/styles.xml")) {
            ReadWith(archive, "xl/styles.xml", styles);
        }
        for (const SheetEntryRef& sheet : parts.sheets) {
            workbook.worksheetNames.push_back(sheet.name);
            workbook.worksheetHidden.push_back(sheet.hidden);
        }
        // count: where given, the cells are handed to it and not kept.
        auto readSheet = [&](const SheetEntryRef& entry, SheetLimits bounds,
                             WorkbookWorksheet& into, bool lenient,
                             std::function<void(const WorkbookCell&)> count = {},
                             bool again = false) {
            auto target = relationships.targets.find(entry.relationship);
            if (target == relationships.targets.end()) {
                Fail("xl/workbook.xml: the worksheet \"" + entry.name +
                     "\" has no part (its relationship " + entry.relationship + " is missing)");
            }
            const std::string part = WorkbookTargetPart(
                target->second, relationships.external[entry.relationship], entry.name);
            into.name = entry.name;
            WorksheetHandler handler(strings.strings, styles.cellFormats, bounds, into, lenient,
                                     options.keepUnreadableTexts);
            handler.count = std::move(count);
            ReadWith(archive, part, handler, again);
        };
        std::vector<size_t> others;  // the worksheets that may be the sheet
        for (size_t i = 0; i < parts.sheets.size(); ++i) {
            if (parts.sheets[i].name == dataSheetName && !workbook.hasData) {
                readSheet(parts.sheets[i],
                          SheetLimits{kWorkbookMostRows, kWorkbookMostColumns, KeepsDataCell},
                          workbook.data, false);
                workbook.hasData = true;
            } else {
                others.push_back(i);
            }
        }
        if (others.empty()) {
            FailNoSheet(dataSheetName);
        }
        constexpr SheetLimits kSheet{kSheetRows, kSheetColumns};
        if (choose == nullptr || !workbook.hasData || others.size() == 1) {
            workbook.sheetIndex = others.front();
            readSheet(parts.sheets[others.front()], kSheet, workbook.sheet, false);
            return true;
        }
        // The first call reads each once; the second, the one chosen again.
        bool readBefore = false;
        auto readCandidates = [&](const std::vector<CandidateRead>& how, WorkbookWorksheet& into) {
            const bool again = readBefore;
            readBefore = true;
            for (size_t i = 0; i < others.size(); ++i) {
                const SheetEntryRef& entry = parts.sheets[others[i]];
                if (how[i] == CandidateRead::kKeep) {
                    readSheet(entry, kSheet, into, true, {}, again);
                } else if (how[i] == CandidateRead::kCount) {
                    WorkbookWorksheet counted;
                    readSheet(entry, kSheet, counted, true,
                              [&, i](const WorkbookCell& cell) { choose->Count(i, cell); });
                }
            }
        };
        return TakeChosenSheet(*choose, others, workbook, std::nullopt, readCandidates, problem);
    } catch (ReadFailure& failure) {
        problem = std::move(failure.problem);
        return false;
    }
}

}  // namespace

bool ReadWorkbook(std::string_view bytes, std::string_view dataSheetName, Workbook& workbook,
                  WorkbookProblem& problem, const WorkbookLimits& limits,
                  const WorkbookReadOptions& options) {
    return ReadWorkbookOf(bytes, dataSheetName, workbook, problem, limits, options);
}

bool ReadWorkbook(InputFile& in, std::string_view dataSheetName, Workbook& workbook,
                  WorkbookProblem& problem, const WorkbookLimits& limits,
                  const WorkbookReadOptions& options) {
    return ReadWorkbookOf(in, dataSheetName, workbook, problem, limits, options);
}

}  // namespace tabrel
