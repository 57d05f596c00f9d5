// The command line in UTF-16, as Windows keeps it (the C runtime's wmain, linked with
// -municode), so that every file name reaches the tool whatever the ANSI code page holds. The
// tool's narrow text is UTF-8 (platform/path_text.h).
#include <string>
#include <string_view>
#include <vector>

#include "cli/main.h"
#include "platform/path_text.h"
#include "platform/wide_text_win32.h"

int wmain(int argc, wchar_t** argv) {
    tabrel::UseUtf8NarrowText();
    std::vector<std::string> texts;
    for (int i = 1; i < argc; ++i) {
        texts.push_back(tabrel::native::ToNarrow(argv[i]));
    }
    std::vector<std::string_view> args(texts.begin(), texts.end());
    return tabrel::StartTabrelCsv(args);
}
