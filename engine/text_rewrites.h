// The changes that desktop spreadsheets make to a text on their own when they open and save a
// workbook (sheet_xlsx.h names those of the programs on hand), told apart from an edit, so that
// a conversion with the text as the database held it at hand can give it back. Each works on
// one pair: a cell as it came back and the earlier cell it stands for, however the cells were
// paired.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/conversion_report.h"

namespace tabrel {

// What a spreadsheet did to recorded so that it came back as now, or nothing when now is
// recorded or an edit. copy: the copy of recorded that came back beside it on the workbook's
// second worksheet, where it differs from recorded; with one, now is untouched exactly when it
// equals the copy (TextRewrite::kOther when none of the known changes gives it). Without one
// (an earlier database), now is untouched when a known change of recorded gives it.
std::optional<TextRewrite> RecognizeRewrite(std::string_view recorded,
                                            const std::optional<std::string>& copy,
                                            std::string_view now);

// Whether text holds an _xHHHH_, which a workbook reader reads as the character it names.
bool HoldsEscape(std::string_view text);

}  // namespace tabrel
