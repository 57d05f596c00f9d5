/*
 * Turns a file dialog's filter and chosen path into the text of a field. ChosenFieldText leads: it
 * walks the entries with EntryPattern, returns workbook paths early, and otherwise picks a
 * pattern, falling back on SplitBrowseFilter, for ApplyChosenPathRule to apply.
 */
#include "ui/browse_rule.h"

namespace tabrel::ui {

BrowseFilterParts SplitBrowseFilter(const CString& filter) {
    int open = filter.Find('(');
    int close = filter.Find(')');
    BrowseFilterParts parts;
    parts.title = filter.Left(open - 1);  // drops the blank before "("
    parts.pattern = "*.*";
    // For "CSV Files (*.csv)" open is 10 and close 16, which gives the 5 characters from 11.
    if (open >= 0 && close > open + 1) {
        parts.pattern = filter.Mid(open + 1, close - open - 1);
    }
    return parts;
}

namespace {

// The chosen path in lower case, cut at its first ".*" unless that starts it.
CString LowerAndCut(CString chosen) {
    chosen.MakeLower();
    int wildcard = chosen.Find(".*");
    if (wildcard > 0) {
        chosen = chosen.Left(wildcard);
    }
    return chosen;
}

// The size check keeps the subtraction from wrapping. Case counts, so text must be in lower case
// already.
bool EndsWith(const std::string& text, std::string_view end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

CString ApplyChosenPathRule(CString chosen, const CString& pattern) {
    chosen = LowerAndCut(chosen);
    CString extension = pattern.Mid(1, pattern.GetLength() - 1);
    // The path is in lower case by now, so the pattern must be too, or it is never found.
    if (chosen.Find(extension.c_str()) < 0) {
        chosen += extension;
    }
    return chosen;
}

CString EntryPattern(const CString& filter, unsigned index) {
    // "description|pattern|" for each entry, the list ended by an empty description.
    const std::string& text = filter.str();
    size_t at = 0;
    for (unsigned entry = 1; at < text.size(); ++entry) {
        size_t bar = text.find('|', at);
        if (bar == std::string::npos || bar == at) {
            break;
        }
        // In kCsvFilter the first bar is at 17 and the pattern ends at 23, so entry 2 starts at
        // 24.
        size_t end = text.find('|', bar + 1);
        if (end == std::string::npos) {
            end = text.size();
        }
        if (entry == index) {
            return CString(text.substr(bar + 1, end - bar - 1));
        }
        at = end + 1;
    }
    return CString();
}

CString ChosenFieldText(const CString& chosen, const CString& filter, unsigned index) {
    bool takesWorkbooks = false;
    for (unsigned entry = 1; !EntryPattern(filter, entry).IsEmpty(); ++entry) {
        takesWorkbooks = takesWorkbooks || EntryPattern(filter, entry) == kWorkbookPattern;
    }
    if (takesWorkbooks) {
        const CString path = LowerAndCut(chosen);
        for (const char* extension : kWorkbookExtensions) {
            // Only the end counts: "c:\x.xlsx files\plan" is no workbook and goes on to the
            // pattern below.
            if (EndsWith(path.str(), extension)) {
                return path;
            }
        }
    }
    CString pattern = EntryPattern(filter, index);
    // Taken literally, "*.*" would append ".*" to the path.
    if (pattern.IsEmpty() || pattern == "*.*") {
        pattern = SplitBrowseFilter(filter).pattern;
    }
    return ApplyChosenPathRule(chosen, pattern);
}

}  // namespace tabrel::ui
