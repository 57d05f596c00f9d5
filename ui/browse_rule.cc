/*
 * Cuts a filter text at its first parentheses into a title and a pattern, and later uses that
 * pattern to complete the path the user chose.
 */
#include "ui/browse_rule.h"

namespace tabrel::ui {

BrowseFilterParts SplitBrowseFilter(const CString& filter) {
    int open = filter.Find('(');
    int close = filter.Find(')');
    BrowseFilterParts parts;
    // Without "(" the count is -2, which Left turns into an empty title.
    parts.title = filter.Left(open - 1);  // drops the blank before "("
    parts.pattern = "*.*";
    if (open >= 0 && close > open + 1) {
        parts.pattern = filter.Mid(open + 1, close - open - 1);
    }
    return parts;
}

CString ApplyChosenPathRule(CString chosen, const CString& pattern) {
    chosen.MakeLower();
    int wildcard = chosen.Find(".*");
    if (wildcard > 0) {
        chosen = chosen.Left(wildcard);
    }
    CString extension = pattern.Mid(1, pattern.GetLength() - 1);
    if (chosen.Find(extension.c_str()) < 0) {
        chosen += extension;
    }
    return chosen;
}

}  // namespace tabrel::ui
