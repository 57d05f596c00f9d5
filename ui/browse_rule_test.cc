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

}  // namespace
}  // namespace tabrel::ui
