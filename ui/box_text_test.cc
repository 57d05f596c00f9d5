// Long words of a message box cut to a width: where they break, and that taking the added
// breaks out gives the text back.
#include "ui/box_text.h"

#include <gtest/gtest.h>

#include <string>

namespace tabrel::ui {
namespace {

// Every character one unit wide, as a fixed-pitch font.
long Units(std::string_view text) {
    return static_cast<long>(text.size());
}

TEST(BoxTextTest, LongWordsBreakAfterSeparatorsElseWhereTheyStopFitting) {
    struct Case {
        const char* text;
        long width;
        const char* fitted;
    } cases[] = {
        {"short", 10, "short"},
        {"exactly10!", 10, "exactly10!"},
        {"", 5, ""},
        // Words that fit stay as they are, however long the line: the system wraps it.
        {"a long line of many short words", 5, "a long line of many short words"},
        {"one two\\three", 9, "one two\\three"},
        // A path: after its last separator that fits.
        {"C:\\Palm\\Smith\\Install\\budget.pdb", 16,
         "C:\\Palm\\Smith\\\r\nInstall\\\r\nbudget.pdb"},
        {"in c:/a/bb/ccc now", 6, "in c:/a/\r\nbb/ccc now"},
        // No separator: as many characters as fit.
        {"abcdefghij", 4, "abcd\r\nefgh\r\nij"},
        // A width that no character fits still takes one at a time.
        {"abc", 0, "a\r\nb\r\nc"},
        // The text's own line ends stay, and end words.
        {"first line\n\nC:\\a\\b\\c", 5, "first line\n\nC:\\a\\\r\nb\\c"},
        {"ends\n", 3, "end\r\ns\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string fitted = FitBoxText(c.text, c.width, Units);
        EXPECT_EQ(fitted, c.fitted);
        EXPECT_EQ(WithoutAddedBreaks(fitted), c.text);
    }
}

TEST(BoxTextTest, EveryLineFitsAWidthThatGrowsWithTheText) {
    // Wide letters (W) take three units, the others one: the break follows the measure.
    auto measure = [](std::string_view text) {
        long units = 0;
        for (char c : text) {
            units += c == 'W' ? 3 : 1;
        }
        return units;
    };
    const std::string path = "D:\\" + std::string(200, 'W') + "\\" + std::string(127, 'x') + ".pdb";
    for (long width : {40L, 100L, 533L}) {
        SCOPED_TRACE(width);
        const std::string fitted = FitBoxText(path, width, measure);
        size_t start = 0;
        size_t lines = 0;
        while (start <= fitted.size()) {
            size_t end = fitted.find(kAddedBreak, start);
            std::string_view line = std::string_view(fitted).substr(
                start, end == std::string::npos ? std::string::npos : end - start);
            EXPECT_LE(measure(line), width) << line;
            ++lines;
            if (end == std::string::npos) {
                break;
            }
            start = end + kAddedBreak.size();
        }
        EXPECT_GT(lines, 1u);
        EXPECT_EQ(WithoutAddedBreaks(fitted), path);
    }
    // An 800-pixel work area leaves a box text of 533 pixels at most.
    EXPECT_EQ(BoxTextWidthFor(800), 533);
}

}  // namespace
}  // namespace tabrel::ui
