// The rules of the browse buttons that need no window: what a filter text says about its file
// dialog, and how the path the user chose becomes the field's text.
//
// A filter text ("CSV Files (*.csv)|*.csv|All Files (*.*)|*.*||") also carries the dialog's
// title, the text before " (", and the expected extension's pattern, the text inside the first
// pair of parentheses. The CSV fields take workbooks too: their filter has an entry for them.
#pragma once

#include "ui/cstring.h"

namespace tabrel::ui {

inline constexpr char kCsvFilter[] =
    "CSV Files (*.csv)|*.csv|Workbooks (*.xlsx)|*.xlsx|All Files (*.*)|*.*||";
// The pattern of the workbook entry, and the extensions of the workbooks the program reads.
inline constexpr char kWorkbookPattern[] = "*.xlsx";
inline constexpr const char* kWorkbookExtensions[] = {".xlsx", ".ods"};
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

// The pattern of the filter's entry index, counted from 1 as a file dialog's nFilterIndex counts
// them ("*.xlsx" for entry 2 of kCsvFilter); empty for an entry beyond the list.
CString EntryPattern(const CString& filter, unsigned index);

// The field text for the path chosen in a file dialog of filter whose entry index was selected.
// The extension expected is that of the entry's pattern, or the filter's own (SplitBrowseFilter)
// for an entry of "*.*", of no pattern or beyond the list; then ApplyChosenPathRule. In a field
// whose filter has the workbook entry, a path that ends in a workbook's extension keeps it.
CString ChosenFieldText(const CString& chosen, const CString& filter, unsigned index);

}  // namespace tabrel::ui
