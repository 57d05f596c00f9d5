// The built tool on Windows, started as a user starts it: a command line in UTF-16
// (CreateProcessW) naming files and folders whose names no ANSI code page holds, standard input
// and output in files, and TMP and TEMP set for it. Its messages are read back as bytes: UTF-8.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "tests/temp_dir.h"

namespace tabrel {
namespace {

std::wstring Wide(const std::string& utf8) {
    std::wstring wide(utf8.size(), L'\0');
    int got = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                    static_cast<int>(utf8.size()), wide.data(),
                                    static_cast<int>(wide.size()));
    wide.resize(static_cast<size_t>(std::max(got, 0)));
    return wide;
}

std::string Utf8(const std::wstring& wide) {
    std::string utf8(4 * wide.size(), '\0');
    int got = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                    utf8.data(), static_cast<int>(utf8.size()), nullptr, nullptr);
    utf8.resize(static_cast<size_t>(std::max(got, 0)));
    return utf8;
}

void WriteWide(const std::wstring& path, const std::string& bytes) {
    HANDLE h = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << Utf8(path);
    DWORD written = 0;
    EXPECT_TRUE(::WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
    ::CloseHandle(h);
}

std::optional<std::string> ReadWide(const std::wstring& path) {
    HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    std::string bytes;
    char buffer[65536];
    DWORD got = 0;
    while (::ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        bytes.append(buffer, got);
    }
    ::CloseHandle(h);
    return bytes;
}

bool Exists(const std::wstring& path) {
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The names of the entries of a folder, in UTF-8.
std::vector<std::string> EntriesOf(const std::wstring& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found;
    HANDLE search = ::FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return names;
    }
    do {
        std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") {
            names.push_back(Utf8(name));
        }
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
}

struct ToolRun {
    DWORD exit = 0;
    std::string out;
    std::string err;
};

// The folder of a test, its names in UTF-16 (the temporary folder's own name is ASCII).
class UnicodeNamesTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string& path = m_dir.path();
        m_base = std::wstring(path.begin(), path.end());
        std::replace(m_base.begin(), m_base.end(), L'/', L'\\');
    }

    std::wstring In(const std::string& utf8Name) const { return m_base + L"\\" + Wide(utf8Name); }

    std::wstring Folder(const std::string& utf8Name) const {
        std::wstring folder = In(utf8Name);
        EXPECT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr)) << utf8Name;
        return folder;
    }

    // The CSV form's separators, so that no regional setting is read.
    static std::vector<std::string> Csv(std::vector<std::string> args) {
        args.insert(args.begin(), {"--list-separator", ",", "--decimal-symbol", "."});
        return args;
    }

    // Runs tabrel-csv with args (UTF-8, each quoted on the command line), standard input read
    // from input, and TMP and TEMP set to tmp when it is not empty. Standard output and error
    // go to files, or to console when it is given.
    ToolRun Tool(const std::vector<std::string>& args, const std::string& input = "",
                 const std::wstring& tmp = L"", HANDLE console = nullptr) {
        std::string tool = TABREL_CSV_TOOL;
        std::replace(tool.begin(), tool.end(), '/', '\\');
        std::wstring line = L"\"Z:" + Wide(tool) + L"\"";
        for (const std::string& arg : args) {
            line += L" \"" + Wide(arg) + L"\"";
        }
        const std::wstring inPath = m_base + L"\\.stdin";
        const std::wstring outPath = m_base + L"\\.stdout";
        const std::wstring errPath = m_base + L"\\.stderr";
        WriteWide(inPath, input);
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        auto open = [&inherit](const std::wstring& path, bool write) {
            return ::CreateFileW(path.c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                 write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                 nullptr);
        };
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = open(inPath, false);
        startup.hStdOutput = console != nullptr ? console : open(outPath, true);
        startup.hStdError = console != nullptr ? console : open(errPath, true);
        // The child takes the environment of the test, with the temporary folder given.
        wchar_t savedTmp[MAX_PATH * 4] = L"";
        wchar_t savedTemp[MAX_PATH * 4] = L"";
        const bool hadTmp = ::GetEnvironmentVariableW(L"TMP", savedTmp, MAX_PATH * 4) != 0;
        const bool hadTemp = ::GetEnvironmentVariableW(L"TEMP", savedTemp, MAX_PATH * 4) != 0;
        if (!tmp.empty()) {
            ::SetEnvironmentVariableW(L"TMP", tmp.c_str());
            ::SetEnvironmentVariableW(L"TEMP", tmp.c_str());
        }
        PROCESS_INFORMATION process{};
        ToolRun run;
        // Wine's server, busy with the other tests of a parallel run, now and then refuses a
        // start that the next attempt makes; the tool itself is not run by a failed one.
        BOOL started = FALSE;
        DWORD startError = 0;
        for (int attempt = 0; attempt < 5 && !started; ++attempt) {
            if (attempt != 0) {
                ::Sleep(200);
            }
            started = ::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                       m_base.c_str(), &startup, &process);
            startError = started ? 0 : ::GetLastError();
        }
        ::SetEnvironmentVariableW(L"TMP", hadTmp ? savedTmp : nullptr);
        ::SetEnvironmentVariableW(L"TEMP", hadTemp ? savedTemp : nullptr);
        ::CloseHandle(startup.hStdInput);
        if (console == nullptr) {
            ::CloseHandle(startup.hStdOutput);
            ::CloseHandle(startup.hStdError);
        }
        EXPECT_TRUE(started) << Utf8(line) << " (error " << startError << ")";
        if (started) {
            ::WaitForSingleObject(process.hProcess, INFINITE);
            ::GetExitCodeProcess(process.hProcess, &run.exit);
            ::CloseHandle(process.hProcess);
            ::CloseHandle(process.hThread);
        }
        run.out = ReadWide(outPath).value_or("");
        run.err = ReadWide(errPath).value_or("");
        return run;
    }

    // A database made from kCsv by an ASCII name, and its CSV form: what the same conversions
    // give by other names.
    void MakeReference() {
        WriteWide(m_base + L"\\ref.csv", kCsv);
        ASSERT_EQ(Tool(Csv({"to-pdb", "ref.csv", "Budget \xE2\x82\xAC.pdb"})).exit, 0u);
        m_database = ReadWide(In("Budget \xE2\x82\xAC.pdb")).value_or("");
        ASSERT_FALSE(m_database.empty());
        ASSERT_EQ(Tool(Csv({"to-csv", "Budget \xE2\x82\xAC.pdb", "ref-back.csv"})).exit, 0u);
        m_csv = ReadWide(m_base + L"\\ref-back.csv").value_or("");
        ASSERT_FALSE(m_csv.empty());
    }

    static constexpr const char* kCsv = "a,b\r\n1,2.5\r\n";

    testing::TempDir m_dir;
    std::wstring m_base;
    std::string m_database;  // MakeReference: the database of kCsv, named "Budget €"
    std::string m_csv;       // and its CSV form
};

// Names that no ANSI code page holds all of.
struct Name {
    const char* what;
    const char* utf8;
    const char* firstWithout1252;  // what the database name message names
};
const Name kNames[] = {
    {"Cyrillic", "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD", "U+0418"},
    {"Greek", "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xAC\xCE\xB4\xCE\xB1", "U+0395"},
    {"CJK", "\xE8\xA1\xA8\xE8\xA8\x88\xE7\xAE\x97", "U+8868"},
    {"emoji", "\xF0\x9F\x93\x8A", "U+1F4CA"},
    {"a mix with the euro sign", "Caf\xC3\xA9 \xE2\x82\xAC \xD0\x98 \xE8\xA1\xA8 \xF0\x9F\x98\x80",
     "U+0418"},
};

TEST_F(UnicodeNamesTest, ConvertsFilesAndFoldersOfEveryName) {
    MakeReference();
    for (const Name& name : kNames) {
        SCOPED_TRACE(name.what);
        const std::string folder = name.utf8;
        Folder(folder);
        const std::string csv = folder + "\\" + name.utf8 + ".csv";
        const std::string pdb = folder + "\\Budget \xE2\x82\xAC.pdb";
        WriteWide(In(csv), kCsv);

        ToolRun toPdb = Tool(Csv({"-v", "to-pdb", csv, pdb}));
        EXPECT_EQ(toPdb.exit, 0u) << toPdb.err;
        EXPECT_EQ(toPdb.err.rfind(csv + " -> " + pdb + ": ", 0), 0u) << toPdb.err;
        EXPECT_EQ(ReadWide(In(pdb)), m_database);

        const std::string back = folder + "\\" + name.utf8 + " back.csv";
        EXPECT_EQ(Tool(Csv({"to-csv", pdb, back})).exit, 0u);
        EXPECT_EQ(ReadWide(In(back)), m_csv);

        const std::string xlsx = folder + "\\" + name.utf8 + ".xlsx";
        ToolRun toXlsx = Tool({"to-xlsx", pdb, xlsx});
        EXPECT_EQ(toXlsx.exit, 0u) << toXlsx.err;
        EXPECT_EQ(ReadWide(In(xlsx)).value_or("").substr(0, 4), "PK\x03\x04");
        // And back from the workbook, which holds the database's name.
        const std::string fromXlsx = folder + "\\From \xE2\x82\xAC.pdb";
        ToolRun fromWorkbook = Tool({"to-pdb", xlsx, fromXlsx});
        EXPECT_EQ(fromWorkbook.exit, 0u) << fromWorkbook.err;
        EXPECT_EQ(ReadWide(In(fromXlsx)).value_or("").substr(0, 32), m_database.substr(0, 32));

        ToolRun info = Tool({"info", pdb});
        EXPECT_EQ(info.exit, 0u);
        EXPECT_NE(info.out.find("file        " + pdb + "\n"), std::string::npos) << info.out;

        // Only the outputs asked for are in the folder.
        std::vector<std::string> outputs = {"Budget \xE2\x82\xAC.pdb", "From \xE2\x82\xAC.pdb",
                                            std::string(name.utf8) + " back.csv",
                                            std::string(name.utf8) + ".csv",
                                            std::string(name.utf8) + ".xlsx"};
        std::sort(outputs.begin(), outputs.end());
        EXPECT_EQ(EntriesOf(In(folder)), outputs);
    }
}

TEST_F(UnicodeNamesTest, MessagesNameTheFilesInUtf8) {
    for (const Name& name : kNames) {
        SCOPED_TRACE(name.what);
        const std::string missing = std::string(name.utf8) + " missing.pdb";
        ToolRun run = Tool(Csv({"to-csv", missing, "out.csv"}));
        EXPECT_EQ(run.exit, 1u);
        EXPECT_EQ(run.err.rfind(missing + ": ", 0), 0u) << run.err;
        EXPECT_FALSE(Exists(In("out.csv")));
    }
}

TEST_F(UnicodeNamesTest, AnOutputThatHoldsADatabaseIsRefusedByItsContent) {
    // Two databases, the second named as CSV: taken as two inputs, so nothing is written.
    MakeReference();
    for (const Name& name : kNames) {
        SCOPED_TRACE(name.what);
        const std::string pdb = std::string(name.utf8) + ".pdb";
        const std::string second = std::string(name.utf8) + " backup.csv";
        WriteWide(In(pdb), m_database);
        WriteWide(In(second), m_database);
        ToolRun run = Tool(Csv({"to-csv", pdb, second}));
        EXPECT_EQ(run.exit, 2u) << run.err;
        EXPECT_NE(run.err.find("--output-dir"), std::string::npos) << run.err;
        EXPECT_EQ(ReadWide(In(second)), m_database);
    }
}

TEST_F(UnicodeNamesTest, TheDatabaseNameStaysWindows1252) {
    WriteWide(In("in.csv"), kCsv);
    for (const Name& name : kNames) {
        SCOPED_TRACE(name.what);
        // The database is named after the output, and holds its name in Windows-1252: as with
        // --utf8, a character it lacks is refused, and nothing is written.
        const std::string pdb = std::string(name.utf8) + ".pdb";
        ToolRun run = Tool(Csv({"to-pdb", "in.csv", pdb}));
        EXPECT_EQ(run.exit, 1u);
        EXPECT_EQ(run.err.rfind(pdb + ": the database name: " + name.firstWithout1252 +
                                    " has no Windows-1252 form",
                                0),
                  0u)
            << run.err;
        EXPECT_FALSE(Exists(In(pdb)));
    }
    // A name of Windows-1252 characters is held in Windows-1252.
    ToolRun run = Tool(Csv({"to-pdb", "in.csv", "Caf\xC3\xA9 \xE2\x82\xAC.pdb"}));
    EXPECT_EQ(run.exit, 0u) << run.err;
    EXPECT_EQ(ReadWide(In("Caf\xC3\xA9 \xE2\x82\xAC.pdb")).value_or("").substr(0, 8),
              std::string("Caf\xE9 \x80\0\0", 8));
}

TEST_F(UnicodeNamesTest, LongFoldersOfSuchNamesCountCharactersNotBytes) {
    // A database in folders of Cyrillic letters (two bytes each in UTF-8) whose path fits the
    // system's limit of 259 characters only just: the temporary file beside it, with its
    // longer name, goes through the folder's short name. (Folders of at most 60 letters: the
    // file system under Wine takes names of up to 255 bytes.)
    WriteWide(In("in.csv"), kCsv);
    const std::string name = "b.pdb";
    for (size_t length : {240u, 252u, 259u}) {
        SCOPED_TRACE(length);
        size_t letters = length - m_base.size() - 2 - name.size();
        std::string folder = std::to_string(length);
        letters -= folder.size();
        Folder(folder);
        while (letters > 0) {
            const size_t part = std::min<size_t>(letters, 61) - 1;
            folder += "\\";
            for (size_t i = 0; i < part; ++i) {
                folder += "\xD0\xB4";  // д
            }
            letters -= part + 1;
            Folder(folder);
        }
        const std::string target = folder + "\\" + name;
        ASSERT_EQ(In(target).size(), length);
        ToolRun run = Tool(Csv({"to-pdb", "in.csv", target}));
        EXPECT_EQ(run.exit, 0u) << run.err;
        EXPECT_EQ(EntriesOf(In(folder)), std::vector<std::string>{name});
    }
}

TEST_F(UnicodeNamesTest, BatchesReadAndWriteUnicodeFolders) {
    MakeReference();
    const std::string in = "\xE8\xA1\xA8 \xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD";  // "表 Иван"
    Folder(in);
    std::vector<std::string> args = {"to-csv"};
    std::vector<std::string> expected;
    for (const Name& name : kNames) {
        const std::string pdb = in + "\\" + name.utf8 + ".pdb";
        WriteWide(In(pdb), m_database);
        args.push_back(pdb);
        expected.push_back(std::string(name.utf8) + ".csv");
    }
    const std::string out =
        "\xD0\xB2\xD1\x8B\xD1\x85\xD0\xBE\xD0\xB4 \xF0\x9F\x98\x80";  // "выход 😀"
    args.insert(args.end(), {"--output-dir", out});
    ToolRun toCsv = Tool(Csv(args));
    EXPECT_EQ(toCsv.exit, 0u) << toCsv.err;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(EntriesOf(In(out)), expected);
    for (const std::string& csv : expected) {
        EXPECT_EQ(ReadWide(In(out + "\\" + csv)), m_csv) << csv;
    }

    // Databases from CSV files into a folder of such a name: named after the inputs, in
    // Windows-1252.
    const std::string names[] = {"Caf\xC3\xA9", "\xE2\x82\xAC 5"};
    for (const std::string& name : names) {
        WriteWide(In(in + "\\" + name + ".csv"), kCsv);
    }
    const std::string pdbs = out + "\\pdb \xE8\xA1\xA8";
    ToolRun toPdb = Tool(Csv({"to-pdb", in + "\\" + names[0] + ".csv",
                              in + "\\" + names[1] + ".csv", "--output-dir", pdbs}));
    EXPECT_EQ(toPdb.exit, 0u) << toPdb.err;
    EXPECT_EQ(ReadWide(In(pdbs + "\\" + names[0] + ".pdb")).value_or("").substr(0, 5),
              std::string("Caf\xE9\0", 5));
    EXPECT_EQ(ReadWide(In(pdbs + "\\" + names[1] + ".pdb")).value_or("").substr(0, 4),
              std::string("\x80 5\0", 4));
}

TEST_F(UnicodeNamesTest, StandardInputsScratchFolderInAUnicodeTemporaryFolder) {
    MakeReference();
    // A user whose profile, and so the temporary folder, has such a name.
    const std::wstring tmp = Folder("Users \xD0\xAE\xD0\xBB\xD1\x8F \xE8\xA1\xA8 \xF0\x9F\x98\x80");
    ToolRun toPdb = Tool(Csv({"to-pdb", "-", "Budget \xE2\x82\xAC stdin.pdb"}), kCsv, tmp);
    EXPECT_EQ(toPdb.exit, 0u) << toPdb.err;
    // The same bytes as from the file, but for the name the output gives.
    std::string database = ReadWide(In("Budget \xE2\x82\xAC stdin.pdb")).value_or("");
    ASSERT_GT(database.size(), 32u);
    EXPECT_EQ(database.substr(32), m_database.substr(32));

    ToolRun toCsv = Tool(Csv({"to-csv", "-", "-"}), m_database, tmp);
    EXPECT_EQ(toCsv.exit, 0u) << toCsv.err;
    EXPECT_EQ(toCsv.out, m_csv);

    // A workbook from a database on standard input, copied to the scratch folder first.
    ToolRun toXlsx = Tool({"to-xlsx", "-", "stdin.xlsx"}, m_database, tmp);
    EXPECT_EQ(toXlsx.exit, 0u) << toXlsx.err;
    EXPECT_EQ(ReadWide(In("stdin.xlsx")).value_or("").substr(0, 4), "PK\x03\x04");

    // Every scratch folder is gone again.
    EXPECT_EQ(EntriesOf(tmp), std::vector<std::string>{});
}

// A console of the test's own (which needs a display under Wine), with what it shows.
class Console {
public:
    Console() {
        ::FreeConsole();
        if (::AllocConsole()) {
            SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
            m_output = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                                     nullptr);
        }
    }
    ~Console() {
        if (m_output != INVALID_HANDLE_VALUE) {
            ::CloseHandle(m_output);
        }
        ::FreeConsole();
    }
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    HANDLE output() const { return m_output; }

    // The lines on the screen, in UTF-8, without the blanks that fill them.
    std::vector<std::string> Lines(short count) const {
        CONSOLE_SCREEN_BUFFER_INFO info;
        EXPECT_TRUE(::GetConsoleScreenBufferInfo(m_output, &info));
        std::vector<std::string> lines;
        for (short row = 0; row < count; ++row) {
            std::wstring line(static_cast<size_t>(info.dwSize.X), L' ');
            DWORD got = 0;
            ::ReadConsoleOutputCharacterW(m_output, line.data(), static_cast<DWORD>(line.size()),
                                          COORD{0, row}, &got);
            line.resize(got);
            line.erase(line.find_last_not_of(L' ') + 1);
            lines.push_back(Utf8(line));
        }
        return lines;
    }

private:
    HANDLE m_output = INVALID_HANDLE_VALUE;
};

TEST_F(UnicodeNamesTest, AConsoleShowsTheNamesAsCharacters) {
    // Bytes written to a console are shown in its code page (437 or 866, say); the tool writes
    // it characters instead.
    const std::string csv = std::string(kNames[4].utf8) + ".csv";
    WriteWide(In(csv), kCsv);
    Console console;
    ASSERT_NE(console.output(), INVALID_HANDLE_VALUE) << "no console (no display?)";
    const std::string pdb = "Caf\xC3\xA9 \xE2\x82\xAC.pdb";
    ToolRun toPdb = Tool(Csv({"-v", "to-pdb", csv, pdb}), "", L"", console.output());
    EXPECT_EQ(toPdb.exit, 0u);
    // The database's own name is Windows-1252, shown as its characters.
    ToolRun info = Tool({"info", pdb}, "", L"", console.output());
    EXPECT_EQ(info.exit, 0u);
    const std::vector<std::string> lines = console.Lines(4);
    EXPECT_EQ(lines[0], csv + " -> " + pdb + ": 4 cells, 2 rows, 2 columns, 268 bytes");
    EXPECT_EQ(lines[1], "file        " + pdb);
    EXPECT_EQ(lines[3], "name        Caf\xC3\xA9 \xE2\x82\xAC");
}

}  // namespace
}  // namespace tabrel
