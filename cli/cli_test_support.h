// What the tests of the tool share: a run of it on strings, and a fixture with a folder and
// regional settings of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli.h"
#include "engine/sheet_csv.h"
#include "tests/temp_dir.h"
#include "tests/test_registry.h"

namespace tabrel {

struct ToolRun {
    int status;
    std::string out;
    std::string err;
};

inline ToolRun RunTool(const std::vector<std::string>& args, const std::string& input = "") {
    std::vector<std::string_view> views(args.begin(), args.end());
    std::istringstream in(input);
    std::ostringstream out;
    std::ostringstream err;
    int status = RunTabrelCsv(views, in, out, err);
    return ToolRun{status, out.str(), err.str()};
}

// A CSV file of lines 1 to count, line n holding text(n).
template <typename Text>
std::string CsvLines(int count, Text text) {
    std::string csv;
    for (int line = 1; line <= count; ++line) {
        csv += text(line) + "\r\n";
    }
    return csv;
}

// A sheet of the tool's own (texts, numbers, an empty cell) as a desktop spreadsheet saves it
// with ";" between fields and "," as its decimal symbol: texts quoted, numbers bare, every row
// as wide as the widest line, the fixed lines below the cells with their formulas.
inline std::string SemicolonSpreadsheetCsv() {
    const std::string empty = ";;;;";
    return "\"Name\";\"Jan\";\"Feb\";\"Note\";\r\n"
           "\"Rent\";800;800;\"flat, 2 rooms\";\r\n"
           "\"Food\";312,5;298,75;;\r\n" +
           CsvLines(kSheetRows - 3 + 1, [&](int) { return empty; }) +
           "=0/0;=100663296/0;=201337600/0;;\r\n" + empty + "\r\n" + empty + "\r\n" +
           CsvLines(3, [](int) { return std::string("=3840/0;=3840/0;=3840/0;=3840/0;"); });
}

class CliTest : public ::testing::Test {
protected:
    void SetUp() override { testing::WriteFileBytes(m_dir.File("in.csv"), "\"a\",\"1.5\"\r\n"); }
    std::string File(const std::string& name) const { return m_dir.File(name); }

    testing::TempDir m_dir;
    // The regional settings come from a registry of the test's own.
    testing::TestRegistry m_registry;
};

}  // namespace tabrel
