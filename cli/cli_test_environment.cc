// The tool's tests run RunTabrelCsv as the tool does, with the narrow text of its file names
// (on Windows UTF-8, as entry_win32.cc sets it; elsewhere nothing changes).
#include <gtest/gtest.h>

#include "platform/path_text.h"

namespace tabrel {
namespace {

class ToolNarrowText : public ::testing::Environment {
public:
    void SetUp() override { UseUtf8NarrowText(); }
};

[[maybe_unused]] ::testing::Environment* const kToolNarrowText =
    ::testing::AddGlobalTestEnvironment(new ToolNarrowText);

}  // namespace
}  // namespace tabrel
