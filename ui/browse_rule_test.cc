// The browse buttons' rules: the title and pattern taken from each filter, and the chosen
// path turned into the field's text.
#include "ui/browse_rule.h"

#include <gtest/gtest.h>

namespace tabrel::ui {
namespace {

TEST(BrowseRuleTest, FilterGivesTitleAndPattern) {
    struct Case {
        const char* filter;
        const char* title;
        const char* pattern;
    } cases[] = {
        {kCsvFilter, "CSV Files", "*.csv"},    {kPdbFilter, "Tabrel Files", "*.pdb"},
        {"No Parentheses|*.x||", "", "*.*"},    // no "(": empty title, default pattern
        {"Empty ()|x||", "Empty", "*.*"},       // nothing between the parentheses
        {"Late )( order|x||", "Late ", "*.*"},  // ")" before "("
        {"(*.abc) first|x||", "", "*.abc"},     // "(" at 0: a count of -1 gives no title
    };
    for (const Case& c : cases) {
        BrowseFilterParts parts = SplitBrowseFilter(c.filter);
        EXPECT_EQ(parts.title, c.title) << c.filter;
        EXPECT_EQ(parts.pattern, c.pattern) << c.filter;
    }
}

TEST(BrowseRuleTest, ChosenPathBecomesLowerCaseWithItsExtension) {
    struct Case {
        const char* chosen;
        const char* pattern;
        const char* field;
    } cases[] = {
        {"C:\\Data\\Budget.CSV", "*.csv", "c:\\data\\budget.csv"},
        {"D:\\Sheets\\plan.txt", "*.csv", "d:\\sheets\\plan.txt.csv"},
        {"C:\\X\\plan.*.csv", "*.csv", "c:\\x\\plan.csv"},
        {"c:\\x\\plan.*", "*.csv", "c:\\x\\plan.csv"},
        {"c:\\old.pdb files\\sheet", "*.pdb", "c:\\old.pdb files\\sheet"},
        {"c:\\data\\sheet", "*.pdb", "c:\\data\\sheet.pdb"},
        {"C:\\Palm\\Smith\\Install\\*.pdb", "*.pdb", "c:\\palm\\smith\\install\\*.pdb"},
        {".*x", "*.csv", ".*x.csv"},  // a ".*" at the very start is not cut
        {"C:\\A\\B", "*.*", "c:\\a\\b.*"},
        {"", "*.csv", ".csv"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ApplyChosenPathRule(c.chosen, c.pattern), c.field) << c.chosen;
    }
}

TEST(BrowseRuleTest, FilterEntriesGiveTheirPatterns) {
    struct Case {
        const char* filter;
        unsigned index;
        const char* pattern;
    } cases[] = {
        {kCsvFilter, 1, "*.csv"}, {kCsvFilter, 2, "*.xlsx"}, {kCsvFilter, 3, "*.*"},
        {kCsvFilter, 4, ""},      {kCsvFilter, 0, ""},       {kPdbFilter, 1, ""},
        {kPdbFilter, 2, ""},      {"A (*.a)|*.a", 1, "*.a"},  // no closing "||"
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EntryPattern(c.filter, c.index), c.pattern) << c.filter << " " << c.index;
    }
}

TEST(BrowseRuleTest, AWorkbookChosenInACsvFieldKeepsItsExtension) {
    struct Case {
        const char* chosen;
        const char* filter;
        unsigned index;  // the entry selected in the file dialog
        const char* field;
    } cases[] = {
        // The entry selected gives the extension; a workbook's stays in any entry.
        {"C:\\Data\\Budget.XLSX", kCsvFilter, 2, "c:\\data\\budget.xlsx"},
        {"C:\\Data\\Budget.xlsx", kCsvFilter, 1, "c:\\data\\budget.xlsx"},
        {"C:\\Data\\Plan.ods", kCsvFilter, 3, "c:\\data\\plan.ods"},
        {"C:\\Data\\Budget", kCsvFilter, 2, "c:\\data\\budget.xlsx"},
        {"C:\\Data\\Budget.*", kCsvFilter, 2, "c:\\data\\budget.xlsx"},
        // The rules of the CSV entry and of All Files stay as they were.
        {"C:\\Data\\Budget", kCsvFilter, 1, "c:\\data\\budget.csv"},
        {"D:\\Sheets\\plan.txt", kCsvFilter, 3, "d:\\sheets\\plan.txt.csv"},
        {"C:\\X\\plan.*.csv", kCsvFilter, 1, "c:\\x\\plan.csv"},
        {"C:\\x.xlsx files\\plan", kCsvFilter, 1, "c:\\x.xlsx files\\plan.csv"},
        // A database field takes no workbook.
        {"C:\\Data\\sheet.xlsx", kPdbFilter, 1, "c:\\data\\sheet.xlsx.pdb"},
        {"c:\\data\\sheet", kPdbFilter, 1, "c:\\data\\sheet.pdb"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChosenFieldText(c.chosen, c.filter, c.index), c.field)
            << c.chosen << " " << c.index;
    }
}

}  // namespace
}  // namespace tabrel::ui
