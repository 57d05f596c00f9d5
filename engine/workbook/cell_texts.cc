/*
 * Converts between the texts of a workbook and the texts and numbers of cells. ToCellText turns
 * UTF-8 into Windows-1252 and records a problem in its result instead of failing, so a caller can
 * still keep the text; TakeCellText hands such a problem to Fail with the cell's name and
 * position. ParseNumber and ParseIndex read numbers strictly, with nothing left over, and
 * KeepsExtrasCell gives a length limit by a cell's place. ShortestDecimal goes the other way, from
 * a double to text.
 */
#include "engine/workbook/cell_texts.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/cell_names.h"
#include "engine/windows1252.h"
#include "engine/workbook/read_failure.h"
#include "engine/workbook/sheet_xlsx.h"
#include "engine/workbook_text.h"

namespace tabrel::workbook_parts {

// Windows-1252 of a workbook text (UTF-8), its _xHHHH_ escapes undone when escaped.
CellText ToCellText(const RawText& raw, bool escaped) {
    CellText cell;
    if (raw.tooLong) {
        // The text stays empty here, whereas a text found too long in the loop below keeps its
        // first kMaxCellTextLength characters.
        cell.problem = CellText::Problem::kTooLong;
        return cell;
    }
    const std::string_view text = raw.bytes;
    cell.text.reserve(std::min(text.size(), kMaxCellTextLength));
    for (size_t at = 0; at < text.size();) {
        // Printable ASCII but the underscore (which may begin an escape) is its own byte.
        const auto lead = static_cast<unsigned char>(text[at]);
        if (lead >= 0x20 && lead < 0x7F && lead != '_') {
            // Checked before a character is added, so a text of exactly kMaxCellTextLength
            // characters passes and the next character is refused. The limit counts converted
            // characters, not UTF-8 bytes: an é takes two bytes in the workbook and one here.
            if (cell.text.size() == kMaxCellTextLength) {
                cell.problem = CellText::Problem::kTooLong;
                return cell;
            }
            cell.text.push_back(static_cast<char>(lead));
            ++at;
            continue;
        }
        uint32_t codePoint = 0;
        size_t length = 0;
        // With escaped false, "_x0041_" stays as these seven characters; with it true, they become
        // "A".
        if (escaped && text[at] == '_' && ReadEscape(text, at, codePoint)) {
            length = kWorkbookEscapeLength;
        } else {
            // expat gives well-formed UTF-8; a byte that begins no character is refused.
            length = 1;
            if (!DecodeUtf8(text, at, codePoint)) {
                codePoint = static_cast<unsigned char>(text[at]);
            } else {
                length = Utf8SequenceLength(static_cast<unsigned char>(text[at]));
            }
        }
        at += length;
        // Already right for ASCII, where the condition below skips WorkbookByte; for other
        // characters WorkbookByte supplies the byte.
        unsigned char byte = static_cast<unsigned char>(codePoint);
        // Windows-1252 is ASCII below 0x80.
        if (codePoint != 0 && (codePoint < 0x80 || WorkbookByte(codePoint, byte))) {
            if (cell.text.size() == kMaxCellTextLength) {
                cell.problem = CellText::Problem::kTooLong;
                return cell;
            }
            cell.text.push_back(static_cast<char>(byte));
        } else {
            cell.problem = CellText::Problem::kCharacter;
            cell.character = codePoint;
            // Replaces the part converted so far, so this text is UTF-8, with its escapes still in
            // it, and may be longer than kMaxCellTextLength.
            cell.text = std::string(text);  // as the workbook has it, for a caller that keeps it
            return cell;
        }
    }
    return cell;
}

std::string DescribeCharacter(uint32_t codePoint) {
    std::array<char, 16> code{};
    std::snprintf(code.data(), code.size(), "U+%04X", static_cast<unsigned>(codePoint));
    std::string text(code.data());
    // Control characters, surrogates and numbers beyond U+10FFFF are described by number alone,
    // since they have no visible or well-formed UTF-8 form; an escape can name a surrogate.
    if (codePoint >= 0x20 && codePoint != 0x7F && (codePoint < 0x80 || codePoint > 0x9F) &&
        (codePoint < 0xD800 || codePoint > 0xDFFF) && codePoint <= 0x10FFFF) {
        std::string shown;
        AppendUtf8(codePoint, shown);
        text += " \"" + shown + "\"";
    }
    return text;
}

std::string TakeCellText(const CellText& text, const std::string& sheetName, int row, int column) {
    const std::string at = sheetName + "!" + CellName(row, column) + ": ";
    if (text.problem == CellText::Problem::kTooLong) {
        Fail(at + "the text holds more than " + std::to_string(kMaxCellTextLength) +
                 " characters, the most a cell holds",
             kStatusCellTextTooLong, row, column);
    }
    if (text.problem == CellText::Problem::kCharacter) {
        Fail(at + "the character " + DescribeCharacter(text.character) +
                 (text.character == 0 ? " (NUL) cannot stand in a cell's text: remove it"
                                      : " is not in Windows-1252, the character set of the "
                                        "handheld: replace it"),
             kStatusWorkbookRefused, row, column);
    }
    return text.text;
}

bool ParseNumber(std::string_view text, double& value) {
    const size_t start = text.find_first_not_of(" \t\n");
    const size_t end = text.find_last_not_of(" \t\n");
    const std::string number(start == std::string_view::npos ? std::string_view()
                                                             : text.substr(start, end - start + 1));
    // strtod by itself would also take "inf", "nan" and hexadecimal numbers; the allowed
    // characters keep those out.
    if (number.empty() || number.find_first_not_of("0123456789+-.eE") != std::string::npos) {
        return false;
    }
    char* stop = nullptr;
    value = std::strtod(number.c_str(), &stop);
    // "1-2" stops after the 1 and is refused, and "1e999" is refused as infinite. value may have
    // been written even when the result is false.
    return stop == number.c_str() + number.size() && std::isfinite(value);
}

size_t KeepsExtrasCell(int row, int column) {
    constexpr int kHeadColumns = kFirstValueColumn + static_cast<int>(kMaxEntries);
    // Added in 64 bits so that the sum cannot overflow an int.
    constexpr int64_t kLastLine = kFirstCellRow + int64_t{kSheetCellsMost} - 1;
    if (row < kFirstCellRow) {
        return column <= kHeadColumns ? kMaxCellTextLength : 0;
    }
    if (row > kLastLine || column > kCellExactColumn + kExactFormPieces - 1) {
        return 0;
    }
    // Columns before kCellTextColumn get the limit for numbers, and those from it on get that of a
    // full cell text. Zero above means that the place is outside the known layout.
    return column >= kCellTextColumn ? kMaxCellTextLength : kNumberTextKept;
}
// A positive number of at most most, in decimal digits alone.
bool ParseIndex(const char* text, uint64_t most, uint64_t& value) {
    if (text == nullptr || *text == '\0') {
        return false;
    }
    value = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') {
            return false;
        }
        value = value * 10 + static_cast<uint64_t>(*p - '0');
        // Checked after each digit, so value is at most most before it is multiplied again. This
        // prevents overflow only while most stays below a tenth of the uint64_t range.
        if (value > most) {
            return false;
        }
    }
    return true;
}

}  // namespace tabrel::workbook_parts

namespace tabrel {

std::string ShortestDecimal(double value) {
    // Negative zero compares equal to zero too and loses its sign here.
    if (value == 0) {
        return "0";
    }
    // The fewest significant digits that read back as value, as d.ddde±x.
    std::array<char, 40> buffer{};
    // Seventeen significant digits identify every finite double, so for those the loop ends with a
    // match. The value must be finite, because the steps below rely on the "e" of the printed
    // form.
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
    // Exponents from -6 to 20 are written out in full: 1e20 is a 1 with 20 zeros, while 1e21
    // becomes "1e+21" and 1e-7 stays "1e-7".
    if (exponent >= 21 || exponent <= -7) {
        out += mantissa.substr(0, 1);
        if (count > 1) {
            out += "." + mantissa.substr(1);
        }
        out += exponent < 0 ? "e-" : "e+";
        out += std::to_string(exponent < 0 ? -exponent : exponent);
    } else if (exponent < 0) {
        // For 0.05 the exponent is -2, so one zero goes between the point and the 5.
        out += "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + mantissa;
    } else if (exponent + 1 >= count) {
        // All digits stand before the point: 1500 has mantissa "15" and exponent 3, and gets two
        // zeros.
        out += mantissa + std::string(static_cast<size_t>(exponent + 1 - count), '0');
    } else {
        // The point falls inside the digits: 312.5 has mantissa "3125" and exponent 2, so three
        // digits go before it.
        out += mantissa.substr(0, static_cast<size_t>(exponent + 1)) + "." +
               mantissa.substr(static_cast<size_t>(exponent + 1));
    }
    return out;
}

}  // namespace tabrel
