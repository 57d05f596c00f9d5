// The rules of the browse buttons that need no window: what a filter text says about its file
// dialog, and how the path the user chose becomes the field's text.
//
// A filter text ("CSV Files (*.csv)|*.csv|All Files (*.*)|*.*||") also carries the dialog's
// title, the text before " (", and the expected extension's pattern, the text inside the first
// pair of parentheses.
#pragma once

#include "ui/cstring.h"

namespace tabrel::ui {

inline constexpr char kCsvFilter[] = "CSV Files (*.csv)|*.csv|All Files (*.*)|*.*||";
inline constexpr char kPdbFilter[] = "Tabrel Files (*.pdb)||";

struct BrowseFilterParts {
    CString title;    // empty when the filter has no "("
    CString pattern;  // "*.*" when the parentheses hold nothing or are missing
};

// Returns the title and the extension pattern of filter.
BrowseFilterParts SplitBrowseFilter(const CString& filter);

// Returns the field text for the path chosen in the file dialog: the path in lower case, cut
// at its first ".*" unless that starts it, with the pattern's extension (the pattern without
// its first character) appended when it occurs nowhere in the path.
CString ApplyChosenPathRule(CString chosen, const CString& pattern);

}  // namespace tabrel::ui
