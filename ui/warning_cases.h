// CSV inputs that tabrel-csv warns about, one of each kind, with a part of the warning that the
// dialog program shows for each: shared by the tests of the Transfer command's work and those
// of the real program.
#pragma once

#include <string>
#include <vector>

namespace tabrel::ui {

struct WarningCase {
    const char* what;
    std::string csv;
    std::string warning;  // a part of the first warning, its line included
};

// Read with "," and "." as the separators, of the regional settings.
inline std::vector<WarningCase> WarningCases() {
    // A cell line, then empty lines up to line 254, then the lines below.
    auto sheet = [](const std::string& below) {
        std::string text = "\"a\"";
        for (int line = 1; line < 254; ++line) {
            text += "\r\n";
        }
        return text + below;
    };
    std::string longTable;
    for (int line = 1; line <= 300; ++line) {
        longTable += "\"row " + std::to_string(line) + "\"\r\n";
    }
    return {
        {"a quotation mark inside an unquoted text", "a\"b,c\r\n",
         "line 1: field 1: a quotation mark inside an unquoted text"},
        {"text after a closing mark", "x\r\n\"ab\"cd,e\r\n",
         "line 2: field 1: text after the closing quotation mark"},
        {"a value on an attribute line", sheet("\r\n\r\n=0/0,=0/0,=0/0\r\n\r\n\r\n#VALUE!\r\n"),
         "line 259: 1 field on line 259 is no coded number (=N/0), the first \"#VALUE!\""},
        {"a value on line 256", sheet("\r\n\r\n#DIV/0!\r\n"),
         "line 256: 1 field on line 256 is no coded number (=N/0), the first \"#DIV/0!\""},
        {"line 258", sheet("\r\n\r\n=0/0,=0/0,=0/0\r\n\r\nstray\r\n"),
         "line 258: line 258 is not empty"},
        {"rows after 254", longTable,
         "line 255: 46 fields on lines 255 to 300 skipped: a sheet has 254 rows"},
        {"UTF-8 text", "\"Zo\xC3\xAB\"\r\n", "line 1: the file looks like UTF-8"},
        {"a \";\" file read with \",\"", "a;b;c\r\nd;e;f\r\n",
         "lines 1 to 2 are one field each under the list separator \",\" of the regional "
         "settings (\"sList\"), while \";\" cuts each into 3 fields"},
        // One comma in a number is enough to defeat a rule of one field per line.
        {"a \";\" file with decimal commas read with \",\"",
         "Item;Jan;Feb\r\nRent;800;800\r\nFood;312,5;298,75\r\n",
         "\";\" cuts 3 of the 3 cell lines that hold anything into 3 fields each, far more evenly "
         "than the list separator \",\" of the regional settings (\"sList\")"},
    };
}

}  // namespace tabrel::ui
