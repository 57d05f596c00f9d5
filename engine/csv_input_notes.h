// Two things that a CSV file may hold and its author probably did not mean, which the
// CSV-to-database conversion notes in its report (conversion_report.h) while it reads: the lines
// below the cells off their place, and texts that are no numbers but hold the decimal symbol.
//
// The lines below the cells off their place. A desktop spreadsheet that inserts a row among rows
// 1 to 254, or deletes one, moves every later line with it, so that the lines below the cells
// start at line 255 + k (k rows inserted, or -k deleted). The conversion tells FixedBlockProbe the
// shape of each line from kFirstLine to kLastLine, a window around line 255, and the probe finds
// the block by its shape, as the writer writes it and a spreadsheet keeps it:
//
//   line 255 + k   record 2     coded numbers only, or nothing
//   line 256 + k   sheet line   three or more coded numbers at positions 1, 2, 3, ... and nothing
//                               else (the writer writes three)
//   line 257 + k   record 1     coded numbers only, or nothing
//   line 258 + k   spacer       nothing (a spreadsheet may leave separators there), followed
//                               by a line: the empty line after a file's last line end is no
//                               spacer (else the attribute lines of a short file, which look
//                               like the lines above the spacer, fit a block moved down)
//   next 4 lines   attributes   coded numbers only, or nothing, or past the end of the file
//
// "Nothing" is a line without a non-empty field. A coded number here is also the text that a
// spreadsheet which saved values writes for one: "#", a word, "/0!" ("#DIV/0!"; other languages
// have other words), so a shifted block is found in such a file too and said to hold saved
// values. What lies on lines 255 to 254 + k (rows pushed below the cells) or on lines 255 + k to
// 254 (the block's lines, now read as cells) does not matter.
//
// The block is in place when it fits at k = 0, and then nothing is noted, whatever else the lines
// hold (an edited line 256, text on line 258: the report's other notes tell of those). Otherwise
// the k nearest to 0 at which it fits, for 1 <= |k| <= kReach, is noted, a deletion before an
// insertion of as many rows. A plain CSV file has no coded numbers and a table longer than 254
// rows has texts below them, so nothing fits there; nor does anything in a file whose sheet line
// was edited to hold fewer than three numbers. The shape cannot tell all shifts apart: with a
// record 2 that looks like a sheet line (entries 1, 2, 3, ...) and an empty record 1, one
// inserted row also fits at k = 0, and so goes unnoted.
//
// Cost: the lines below the cells give their shapes from what the reading loop has at hand; a
// cell line of the window (239 to 254) is cut again only when its first field may be a coded
// number, which cells hardly ever are. The probe looks at its 40 lines once, after the file.
//
// Texts that are no numbers but hold the decimal symbol: MapsDecimalSymbolInText.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/conversion_report.h"
#include "engine/hot_inline.h"
#include "engine/sheet_csv.h"

namespace tabrel {

// What one line of the probe's window holds, as far as the block's shape is concerned.
struct FixedLineShape {
    enum class Kind : uint8_t {
        kAbsent,  // not read: the file ended before it
        kEmpty,   // no non-empty field
        kCoded,   // coded numbers only (or the values a spreadsheet saved for them)
        kOther,   // some other text
    };
    Kind kind = Kind::kAbsent;
    bool savedValues = false;  // among its coded numbers, values a spreadsheet saved
    bool packed = false;       // its non-empty fields stand at positions 1 to fields
    size_t fields = 0;         // non-empty fields
    uint64_t fileLine = 0;     // the line of the file where it starts

    // Starts the line, before its fields are taken.
    void Begin() { *this = FixedLineShape{Kind::kEmpty}; }
    // False once a field showed that the line is of no fixed line's shape: its later fields need
    // no look.
    bool Open() const { return kind != Kind::kOther; }
    // Takes the text of a non-empty field of the line.
    void Take(std::string_view text);
    // Takes count coded numbers that the caller found.
    void TakeCoded(size_t count) {
        if (count != 0 && kind == Kind::kEmpty) {
            kind = Kind::kCoded;
        }
    }
    // Ends the line: it starts on fileLine and has nonEmpty non-empty fields, the last at
    // lastPosition.
    void End(uint64_t line, size_t nonEmpty, size_t lastPosition) {
        fileLine = line;
        fields = nonEmpty;
        packed = lastPosition == nonEmpty;
    }
};

// Finds the lines below the cells off their place from the shapes of the lines near line 255.
class FixedBlockProbe {
public:
    // The most rows inserted or deleted that are recognised.
    static constexpr int kReach = 16;
    // Attribute lines after the spacer that must fit too.
    static constexpr int kAttributeLinesChecked = 4;
    static constexpr int kFirstLine = kRecord2Line - kReach;                         // 239
    static constexpr int kLastLine = kSpacerLine + kReach + kAttributeLinesChecked;  // 278

    static bool Watches(int line) { return line >= kFirstLine && line <= kLastLine; }
    // The shape of line (of the sheet, counted in logical lines); Watches(line).
    FixedLineShape& Line(int line) { return m_lines[static_cast<size_t>(line - kFirstLine)]; }
    const FixedLineShape& Line(int line) const {
        return m_lines[static_cast<size_t>(line - kFirstLine)];
    }

    // The block off its place as the shapes show it; rows 0 when it is in place or not found.
    FixedLinesShift Recognise() const;

private:
    // True when the block's shape fits the lines with its record-2 line at 255 + k.
    bool FitsAt(int k) const;

    std::array<FixedLineShape, kLastLine - kFirstLine + 1> m_lines{};
};

// Returns true when a cell's text, as its bytes stand in the CSV file (raw: a quoted field's
// without its quotation marks), holds the decimal symbol and is no number, so that the symbol
// becomes "." there all the same. A number is an optional sign, digits with at most one decimal
// symbol, and what a spreadsheet writes for numbers: an exponent ("1,5E+10") and a percent sign
// ("12,5%", "12,5 %"). Thousands grouping is not taken as part of a number: "1.234,5" becomes
// "1.234.5", which no program reads as a number either. A formula ("=" first) whose every
// decimal symbol stands between two digits holds numbers only, which the handheld reads with ".".
// HoldsNoNumber is the test for a text that holds the decimal symbol.
bool HoldsNoNumber(std::string_view raw, char decimal);
TABREL_HOT_INLINE bool MapsDecimalSymbolInText(std::string_view raw, char decimal) {
    return raw.find(decimal) != std::string_view::npos && HoldsNoNumber(raw, decimal);
}

}  // namespace tabrel
