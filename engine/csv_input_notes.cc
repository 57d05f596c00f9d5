#include "engine/csv_input_notes.h"

namespace tabrel {
namespace {

// The text that a spreadsheet which saved values writes for a coded number, a division by
// zero: "#DIV/0!", or the word of another language between "#" and "/0!".
bool IsSavedCodedNumber(std::string_view text) {
    return text.size() > 4 && text.front() == '#' && text.ends_with("/0!");
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Moves at past the digits there; returns how many there were.
size_t SkipDigits(std::string_view text, size_t& at) {
    const size_t from = at;
    while (at < text.size() && IsDigit(text[at])) {
        ++at;
    }
    return at - from;
}

// True for a number as a spreadsheet writes it with decimal as its decimal symbol (see
// MapsDecimalSymbolInText).
bool IsNumberText(std::string_view text, char decimal) {
    size_t at = 0;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) {
        ++at;
    }
    size_t digits = SkipDigits(text, at);
    if (at < text.size() && text[at] == decimal) {
        ++at;
        digits += SkipDigits(text, at);
    }
    if (digits == 0) {
        return false;
    }
    if (at < text.size() && (text[at] == 'E' || text[at] == 'e')) {
        ++at;
        if (at < text.size() && (text[at] == '-' || text[at] == '+')) {
            ++at;
        }
        if (SkipDigits(text, at) == 0) {
            return false;
        }
    }
    if (text.substr(at) == "%" || text.substr(at) == " %") {
        at = text.size();
    }
    return at == text.size();
}

// True when every decimal symbol of text stands between two digits, as in the numbers of a
// formula.
bool DecimalSymbolsBetweenDigits(std::string_view text, char decimal) {
    for (size_t at = 0; at < text.size(); ++at) {
        if (text[at] == decimal && (at == 0 || at + 1 == text.size() || !IsDigit(text[at - 1]) ||
                                    !IsDigit(text[at + 1]))) {
            return false;
        }
    }
    return true;
}

}  // namespace

void FixedLineShape::Take(std::string_view text) {
    if (!Open()) {
        return;
    }
    if (IsCodedNumber(text)) {
        kind = Kind::kCoded;
    } else if (IsSavedCodedNumber(text)) {
        kind = Kind::kCoded;
        savedValues = true;
    } else {
        kind = Kind::kOther;
    }
}

bool FixedBlockProbe::FitsAt(int k) const {
    using Kind = FixedLineShape::Kind;
    auto record = [](const FixedLineShape& line) {
        return line.kind == Kind::kEmpty || line.kind == Kind::kCoded;
    };
    const FixedLineShape& sheet = Line(kSheetLine + k);
    if (!record(Line(kRecord2Line + k)) || sheet.kind != Kind::kCoded || sheet.fields < 3 ||
        !sheet.packed || !record(Line(kRecord1Line + k)) ||
        Line(kSpacerLine + k).kind != Kind::kEmpty ||
        Line(kSpacerLine + k + 1).kind == Kind::kAbsent) {
        return false;
    }
    for (int line = kFirstAttributeLine + k;
         line < kFirstAttributeLine + k + kAttributeLinesChecked; ++line) {
        if (Line(line).kind == Kind::kOther) {
            return false;
        }
    }
    return true;
}

FixedLinesShift FixedBlockProbe::Recognise() const {
    if (FitsAt(0)) {
        return {};
    }
    for (int distance = 1; distance <= kReach; ++distance) {
        for (int k : {-distance, distance}) {
            if (!FitsAt(k)) {
                continue;
            }
            FixedLinesShift shift;
            shift.rows = k;
            shift.firstLine = kRecord2Line + k;
            shift.fileLine = Line(kRecord2Line + k).fileLine;
            for (int line = kRecord2Line + k;
                 line < kFirstAttributeLine + k + kAttributeLinesChecked; ++line) {
                shift.savedValues = shift.savedValues || Line(line).savedValues;
            }
            // The lines between line 255 and the block: rows pushed below the cells, or the
            // block's lines read as cells.
            const int from = k > 0 ? kRecord2Line : kRecord2Line + k;
            const int to = k > 0 ? kRecord2Line + k : kRecord2Line;
            for (int line = from; line < to; ++line) {
                shift.fieldsOffPlace += Line(line).fields;
            }
            return shift;
        }
    }
    return {};
}

bool HoldsNoNumber(std::string_view raw, char decimal) {
    if (IsNumberText(raw, decimal)) {
        return false;
    }
    return !(raw.starts_with('=') && DecimalSymbolsBetweenDigits(raw, decimal));
}

}  // namespace tabrel
