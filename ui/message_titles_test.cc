// The message box titles are texts of the system that the Wine tests take from the same header
// as the program, so they are pinned here against their exact spelling.
#include "ui/message_titles.h"

#include <gtest/gtest.h>

namespace tabrel::ui {
namespace {

TEST(MessageTitlesTest, AreSpelledAsTheSystemShowsThem) {
    struct Case {
        const char* title;
        const char* expected;
    } cases[] = {{kErrorTitle, "Error"},
                 {kQuestionTitle, "Question"},
                 {kConversionErrorTitle, "Conversion Error"},
                 {kDoneTitle, "Done"},
                 {kFatalTitle, "Fatal Error"}};
    for (const Case& c : cases) {
        EXPECT_STREQ(c.title, c.expected);
    }
}

}  // namespace
}  // namespace tabrel::ui
