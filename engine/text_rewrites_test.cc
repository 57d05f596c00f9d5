/*
 * Runs RecognizeRewrite over a table of cells, first without a copy from the second worksheet and
 * then with one, and compares the recognized change with the expected one. HoldsEscape is checked
 * afterwards on single texts.
 */
#include "engine/text_rewrites.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tabrel {
namespace {

TEST(TextRewrites, TellsASpreadsheetsOwnChangeFromAnEdit) {
    using enum TextRewrite;
    const struct {
        const char* what;
        std::string recorded;
        std::optional<std::string> copy;
        std::string now;
        // Empty both for an untouched text and for an edit, since RecognizeRewrite does not tell
        // these two apart.
        std::optional<TextRewrite> expected;
    } cases[] = {
        {"untouched", "a\r\nb", std::nullopt, "a\r\nb", std::nullopt},
        {"CR LF read as LF", "a\r\nb", std::nullopt, "a\nb", kLineEnds},
        {"LF CR and CR CR LF", "\n\r\r\r\n", std::nullopt, "\n\n\n", kLineEnds},
        {"a lone CR read as LF", "cr\ronly", std::nullopt, "cr\nonly", kLineEnds},
        {"DEL dropped", "del\x7Fx\x7F", std::nullopt, "delx", kControlsDropped},
        {"controls dropped, one kept", "c\x01\x1B\x9D", std::nullopt, "c\x1B", kControlsDropped},
        {"a letter dropped is an edit", "del\x7Fx", std::nullopt, "de", std::nullopt},
        {"an escape undone", "lit_x0041_ a_x000D_b", std::nullopt, "litA a\rb", kEscapesUndone},
        {"the writer's own escape undone once", "_x005f_x0041_", std::nullopt, "_x0041_",
         kEscapesUndone},
        {"an escape of no database character", "_x4E2D_", std::nullopt, "x", std::nullopt},
        {"an edit", "Food", std::nullopt, "Groceries", std::nullopt},
        // With the copy that came back beside it, the copy alone tells.
        {"equal to its copy", "a\r\nb", "a\nb", "a\nb", kLineEnds},
        {"equal to its copy, in no known way", "x\x01y", "xy?", "xy?", kOther},
        {"equal to its copy of an escape", "_x0000_", "_x0000_", "_x0000_", std::nullopt},
        {"like the change, but not its copy", "a\r\nb", "a\nb", "a\rb", std::nullopt},
        {"edited", "del\x7Fx", "delx", "typed", std::nullopt},
    };
    // The row's description goes into the failure, because the texts hold control characters that
    // print badly.
    for (const auto& c : cases) {
        EXPECT_EQ(RecognizeRewrite(c.recorded, c.copy, c.now), c.expected) << c.what;
    }
    // An escape counts even when it names a character that no database text holds, as NUL here. An
    // upper-case X is accepted too, but three digits or a letter that is no hexadecimal digit make
    // it ordinary text.
    EXPECT_TRUE(HoldsEscape("a_x0000_"));
    EXPECT_TRUE(HoldsEscape("_XFFFF_"));
    EXPECT_FALSE(HoldsEscape("_x004_ _x00G1_"));
}

}  // namespace
}  // namespace tabrel
