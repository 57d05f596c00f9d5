/*
 * Reduces the cell formats of xl/styles.xml to one FormatKind each, in the order of the xf
 * elements, so that a cell's style number can index the result. The handler first turns each
 * numFmt code into a kind with CustomFormatKind and keeps it by id; the xf elements of cellXfs
 * then look their id up there, and fall back to BuiltInFormatKind. This relies on the number
 * formats standing before cellXfs in the part, as the schema orders them.
 */
#include <map>
#include <string_view>

#include "engine/workbook/workbook_xml.h"
#include "engine/workbook/xlsx_parts.h"

namespace tabrel::workbook_parts {
namespace {

// Classifies ids that the workbook gives no code for. The ranges include both ends: 44 is a
// currency, 45 a time, and an id in no range, such as 49, is kOther.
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
    // at must not lie beyond the end of code, or substr throws; both callers pass an index below
    // the size.
    const std::string_view rest = code.substr(at);
    if (rest.starts_with('$')) {
        return 1;
    }
    // The whole byte sequence is compared, because the first byte alone also begins other
    // characters.
    for (std::string_view sign : {"\xE2\x82\xAC", "\xC2\xA3", "\xC2\xA5"}) {
        if (rest.starts_with(sign)) {
            return sign.size();
        }
    }
    return 0;
}

bool ShowsCurrency(std::string_view part) {
    // Going byte by byte is enough: no sign begins with a UTF-8 continuation byte, so a position
    // inside another character cannot match.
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
            // A quote that is never closed runs to the end of the code. Setting i to the closing
            // quote lets the loop's own step pass it, so that it does not open a new text.
            const size_t close = code.find('"', i + 1);
            const size_t end = close == std::string_view::npos ? code.size() : close;
            currency = currency || ShowsCurrency(code.substr(i + 1, end - i - 1));
            i = end;
        } else if (const size_t sign = CurrencySignAt(code, i); sign != 0) {
            currency = true;
            // The loop's own step adds the last byte: for the three bytes of the euro, i moves by
            // 2 here and by 1 there.
            i += sign - 1;
        } else if ((c == 'E' || c == 'e') && i + 1 < code.size() &&
                   (code[i + 1] == '+' || code[i + 1] == '-')) {
            // An E counts only with a sign right after it, as in "0.00E+00"; the sign is skipped
            // with it.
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
            // Skips the whole bracket, so that the d of [Red] is not taken for a day here.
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
    // A percent sign beside date or time letters does not decide the kind.
    if (percent && !date && !time) {
        return FormatKind::kPercentage;
    }
    // An m sets date even where it means minutes, so a time stays a time unless a y or d is there
    // as well. "h:mm" sets both flags but has neither letter and gives kTime; "yyyy-mm-dd hh:mm"
    // gives kDate.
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
                // A repeated id replaces the kind stored before.
                m_custom[id] = CustomFormatKind(code);
            }
        } else if (name == "cellXfs") {
            // Only the xf elements in here are counted: cellStyleXfs holds xf elements too, and
            // these would shift the positions.
            m_inCellFormats = true;
        } else if (m_inCellFormats && name == "xf") {
            if (cellFormats.size() == kMaxCellFormats) {
                reader->FailHere("more than " + std::to_string(kMaxCellFormats) + " cell formats");
            }
            uint64_t id = 0;
            FormatKind kind = FormatKind::kOther;
            if (ParseIndex(Attribute(attributes, "numFmtId"), UINT32_MAX, id)) {
                // A code of the workbook's own wins over the built-in meaning of the same id.
                auto custom = m_custom.find(id);
                kind = custom != m_custom.end() ? custom->second : BuiltInFormatKind(id);
            }
            // An xf without a usable id is stored as kOther rather than skipped, so that later
            // formats keep their positions.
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

}  // namespace

std::vector<FormatKind> ReadCellFormats(Archive& archive) {
    StylesHandler styles;
    if (archive.Has("xl/styles.xml")) {
        ReadWith(archive, "xl/styles.xml", styles);
    }
    return std::move(styles.cellFormats);
}

}  // namespace tabrel::workbook_parts
