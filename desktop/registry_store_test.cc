// The registry file store: its file format, where the file lives, and what happens with files
// it cannot read or write. Most cases go through RegPathValue and RegDeletePath and look at the
// file; data that those cannot write (other types, strings without a NUL) go through a session.
#include "desktop/registry_store.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "desktop/reg_file.h"
#include "desktop/registry_path.h"
#include "tests/environment.h"
#include "tests/temp_dir.h"

namespace tabrel {
namespace {

using testing::FileExists;
using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;

// Sets or unsets the three variables that choose the file, restoring them afterwards.
class StoreTest : public ::testing::Test {
protected:
    // The file named here does not exist yet, so a test that writes no file itself starts from an
    // empty registry. The other two variables are unset, which keeps a test that clears
    // TABREL_REGISTRY from falling through to the registry of the user who runs it.
    void SetUp() override {
        m_path = m_dir.File("registry.reg");
        SetVariables(m_path.c_str(), nullptr, nullptr);
    }

    // Null unsets a variable and "" sets it to nothing. RegistryFilePath treats both as unset, but
    // the tests need to be able to make either state.
    static void SetVariables(const char* registry, const char* configHome, const char* home) {
        testing::SetVariable("TABREL_REGISTRY", registry);
        testing::SetVariable("XDG_CONFIG_HOME", configHome);
        testing::SetVariable("HOME", home);
    }

    // The text goes through a writable copy with its NUL added. Read calls RegPathValue with the
    // same arguments and a buffer that starts with a NUL, so an empty text here would ask for a
    // lookup instead of a write; the tests pass at least one character.
    static int32_t Write(const std::string& path, const char* name, const std::string& text) {
        std::vector<char> buffer(text.begin(), text.end());
        buffer.push_back('\0');
        return RegPathValue(path.c_str(), name, buffer.data(), nullptr);
    }
    // A null text buffer together with a number pointer makes this a number write. The pointer is
    // to the parameter, which lives until the call returns.
    static int32_t WriteNumber(const std::string& path, const char* name, uint32_t number) {
        return RegPathValue(path.c_str(), name, nullptr, &number);
    }
    // The leading NUL asks for a lookup, and it also makes the result "" when a failing call
    // leaves the buffer alone. A caller that must tell a missing value from an empty one has to
    // pass status.
    static std::string Read(const std::string& path, const char* name, int32_t* status = nullptr) {
        char buffer[512];
        std::memset(buffer, 'U', sizeof buffer);
        buffer[0] = '\0';
        int32_t result = RegPathValue(path.c_str(), name, buffer, nullptr);
        if (status != nullptr) {
            *status = result;
        }
        // The buffer was filled with 'U', so a result that lacks its terminator within the read
        // capacity is caught here instead of being ended by a stray zero further on.
        EXPECT_NE(std::memchr(buffer, '\0', kRegReadCapacity), nullptr);
        return buffer;
    }

    TempDir m_dir;
    std::string m_path;
    // Members are constructed before SetUp runs, so this sees the variables as they were before
    // the test changed them.
    testing::SavedVariables m_saved{"TABREL_REGISTRY", "XDG_CONFIG_HOME", "HOME"};
};

// Whether two trees hold the same keys and values, names spelt the same.
bool SameKey(const RegTreeKey& a, const RegTreeKey& b) {
    // Equal sizes are a precondition of the loops below: they test only a's end and step b's
    // iterator along with it, so a shorter b would be read past its end.
    if (a.values.size() != b.values.size() || a.subkeys.size() != b.subkeys.size()) {
        return false;
    }
    // Both maps keep their names in the same order, so equal trees line up entry by entry. The
    // names are compared byte for byte here, which is stricter than the lookup in the maps, where
    // "V" finds "v".
    for (auto i = a.values.begin(), j = b.values.begin(); i != a.values.end(); ++i, ++j) {
        if (i->first != j->first || i->second.type != j->second.type ||
            i->second.data != j->second.data) {
            return false;
        }
    }
    for (auto i = a.subkeys.begin(), j = b.subkeys.begin(); i != a.subkeys.end(); ++i, ++j) {
        // The subkey pointers are followed without a null check, so a tree handed to this function
        // must have a key in every slot.
        if (i->first != j->first || !SameKey(*i->second, *j->second)) {
            return false;
        }
    }
    return true;
}

bool SameTree(const RegTree& a, const RegTree& b) {
    return SameKey(a.currentUser, b.currentUser) && SameKey(a.localMachine, b.localMachine);
}

// Opens (creating) the keys below root in session and sets one value there.
void Put(FileRegistrySession& session, RegKey root, const std::vector<std::string>& keys,
         const char* name, uint32_t type, const std::string& data) {
    // Each key is opened below the one before it, and an empty list sets the value on the root
    // itself. The ASSERT macros only leave this function: the calling test goes on after a
    // failure, with the failure recorded.
    RegKey key = root;
    std::vector<RegKey> opened;
    for (const std::string& keyName : keys) {
        RegKey next = 0;
        ASSERT_EQ(session.CreateKey(key, keyName.c_str(), &next), kRegSuccess) << keyName;
        opened.push_back(next);
        key = next;
    }
    // The size is exactly that of data and no NUL is added, so a string that should be stored with
    // its terminator has to bring it along. That is how the tests store unterminated strings.
    ASSERT_EQ(session.SetValue(key, name, type, data.data(), static_cast<uint32_t>(data.size())),
              kRegSuccess);
    // Closing drops the handles only. The keys and the value stay in the session's tree until
    // Finish writes them. The root is not in the list, as it was never opened here.
    for (RegKey k : opened) {
        session.CloseKey(k);
    }
}

// The values are set out of order on purpose, because the file sorts names without regard to case:
// apple, Empty, Tabrel for the keys, and alpha, Blob, ID, Name, Raw for the values. Byte order
// would put apple last. The default value has an empty name and so comes first, as @.
TEST_F(StoreTest, SavedFileHasTheRegeditLayout) {
    ASSERT_EQ(Write("HKEY_CURRENT_USER\\Software\\Tabrel", "Name", "Ann \"A\" C:\\x"), kRegSuccess);
    ASSERT_EQ(WriteNumber("HKEY_CURRENT_USER\\Software\\Tabrel", "ID", 0x2a), kRegSuccess);
    ASSERT_EQ(Write("HKEY_CURRENT_USER\\Software\\Tabrel", "alpha", "1"), kRegSuccess);
    ASSERT_EQ(Write("HKEY_CURRENT_USER\\Software\\Tabrel", nullptr, "def"), kRegSuccess);
    ASSERT_EQ(Write("HKEY_CURRENT_USER\\Software\\apple", "v", "\xE9t\xE9"), kRegSuccess);
    ASSERT_EQ(Write("HKEY_CURRENT_USER", "Top", "t"), kRegSuccess);
    ASSERT_EQ(Write("HKEY_LOCAL_MACHINE\\Software\\Other", "v", "m"), kRegSuccess);
    {
        FileRegistrySession session(m_path);
        std::string blob;
        // Thirty bytes are enough to force one continuation line. The text "Blob"=hex: takes 11
        // characters and 22 bytes with their commas take 66, which with the backslash makes 78; a
        // 23rd byte would make 81. The other 8 bytes go to the next line.
        for (int i = 0; i < 30; ++i) {
            blob.push_back(static_cast<char>(i));
        }
        Put(session, kRegRootCurrentUser, {"Software", "Tabrel"}, "Blob", kRegTypeBinary, blob);
        // Without a NUL at its end the string cannot be written in quotes, since a quoted string
        // is read back with one. It appears as hex(1):61,62 instead.
        Put(session, kRegRootCurrentUser, {"Software", "Tabrel"}, "Raw", kRegTypeString, "ab");
        // A key only made, as a lookup makes one, is saved with the session's changes.
        RegKey software = 0;
        RegKey empty = 0;
        ASSERT_EQ(session.CreateKey(kRegRootCurrentUser, "Software", &software), kRegSuccess);
        ASSERT_EQ(session.CreateKey(software, "Empty", &empty), kRegSuccess);
        // Finish is the only step that writes. A session that goes out of scope without it drops
        // its changes.
        ASSERT_EQ(session.Finish(), kRegSuccess);
    }
    // The current user's root has a section because it holds the value Top, while the other root
    // holds no value of its own and gets none. Software has no values either but is still listed,
    // as keys below a root are.
    EXPECT_EQ(
        ReadFileBytes(m_path),
        "REGEDIT4\r\n"
        "\r\n"
        "[HKEY_CURRENT_USER]\r\n"
        "\"Top\"=\"t\"\r\n"
        "\r\n"
        "[HKEY_CURRENT_USER\\Software]\r\n"
        "\r\n"
        "[HKEY_CURRENT_USER\\Software\\apple]\r\n"
        "\"v\"=\"\xE9t\xE9\"\r\n"
        "\r\n"
        "[HKEY_CURRENT_USER\\Software\\Empty]\r\n"
        "\r\n"
        "[HKEY_CURRENT_USER\\Software\\Tabrel]\r\n"
        "@=\"def\"\r\n"
        "\"alpha\"=\"1\"\r\n"
        "\"Blob\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,\\\r\n"
        "  16,17,18,19,1a,1b,1c,1d\r\n"
        "\"ID\"=dword:0000002a\r\n"
        "\"Name\"=\"Ann \\\"A\\\" C:\\\\x\"\r\n"
        "\"Raw\"=hex(1):61,62\r\n"
        "\r\n"
        "[HKEY_LOCAL_MACHINE\\Software]\r\n"
        "\r\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Other]\r\n"
        "\"v\"=\"m\"\r\n"
        "\r\n");
}

// Each item is stored through one session, looked for in the file as text, and read back through a
// second session, so an error in writing cannot be hidden by a matching error in reading.
TEST_F(StoreTest, AwkwardNamesAndDataSurviveTheFile) {
    struct Item {
        std::vector<std::string> keys;
        const char* name;
        uint32_t type;
        std::string data;
        const char* line;  // the line the value is written as, when it is worth fixing
    };
    std::string binary;
    // As 37 is odd, the products modulo 256 run through every byte value within the first 256
    // steps. For example, i = 7 gives 259, stored as 3.
    for (int i = 0; i < 300; ++i) {
        binary.push_back(static_cast<char>(i * 37));
    }
    // Strings with a NUL are built with an explicit length, since a plain literal would end at the
    // first NUL. Printable text with one NUL at its very end is expected in quotes, and anything
    // else as hex: a lone NUL gives "", no data at all gives hex(1): with nothing after it. A
    // dword of 4 bytes is written as a number, low byte first in the data, so 78 56 34 12 becomes
    // 12345678; 3 bytes fall back to hex(4).
    const Item items[] = {
        {{"K"},
         "back\\slash",
         kRegTypeString,
         std::string("C:\\dir\\\0", 8),
         "\"back\\\\slash\"=\"C:\\\\dir\\\\\""},
        {{"K"},
         "quo\"te",
         kRegTypeString,
         std::string("say \"hi\"\0", 9),
         "\"quo\\\"te\"=\"say \\\"hi\\\"\""},
        {{"K"}, "\xE9t\xE9", kRegTypeString, std::string("\x80\xFF ~\0", 5), nullptr},
        {{"K"}, "", kRegTypeString, std::string("default\0", 8), "@=\"default\""},
        {{"K"}, "empty", kRegTypeString, std::string("\0", 1), "\"empty\"=\"\""},
        {{"K"}, "nodata", kRegTypeString, "", "\"nodata\"=hex(1):"},
        {{"K"}, "unterminated", kRegTypeString, "abc", "\"unterminated\"=hex(1):61,62,63"},
        {{"K"},
         "control",
         kRegTypeString,
         std::string("a\r\n\tb\0", 6),
         "\"control\"=hex(1):61,0d,0a,09,62,00"},
        {{"K"}, "delete", kRegTypeString, std::string("\x7F\0", 2), "\"delete\"=hex(1):7f,00"},
        {{"K"},
         "inner nul",
         kRegTypeString,
         std::string("a\0b\0", 4),
         "\"inner nul\"=hex(1):61,00,62,00"},
        {{"K"}, "short dword", kRegTypeDword, "\x01\x02\x03", "\"short dword\"=hex(4):01,02,03"},
        {{"K"}, "dword", kRegTypeDword, "\x78\x56\x34\x12", "\"dword\"=dword:12345678"},
        {{"K"}, "multi", 7, std::string("a\0b\0\0", 5), "\"multi\"=hex(7):61,00,62,00,00"},
        {{"K"}, "odd type", 0xFFFFFFFF, "\x01", "\"odd type\"=hex(ffffffff):01"},
        {{"K"}, "none", 0, "", "\"none\"=hex(0):"},
        {{"K"}, "binary", kRegTypeBinary, binary, nullptr},
        {{"a]b", " spaced ", "\xFC;[x"},
         "v",
         kRegTypeString,
         std::string("deep\0", 5),
         "[HKEY_CURRENT_USER\\a]b\\ spaced \\\xFC;[x]"},
    };
    RegTree expected;
    {
        FileRegistrySession session(m_path);
        for (const Item& item : items) {
            Put(session, kRegRootCurrentUser, item.keys, item.name, item.type, item.data);
        }
        ASSERT_EQ(session.Finish(), kRegSuccess);
    }
    std::string file = ReadFileBytes(m_path);
    for (const Item& item : items) {
        if (item.line != nullptr) {
            // The line end is part of the search, so that hex(1):61,62,63 is not found at the
            // start of a longer run of bytes.
            EXPECT_NE(file.find(std::string(item.line) + "\r\n"), std::string::npos) << item.line;
        }
    }
    // The 300 bytes of the binary item need 899 characters of hex, so this holds only if long data
    // is continued over several lines. The length excludes the line end.
    for (size_t start = 0, end; (end = file.find("\r\n", start)) != std::string::npos;
         start = end + 2) {
        EXPECT_LE(end - start, 80u) << file.substr(start, end - start);
    }

    // A new session reads every value back as it was set, and writing the file again
    // gives the same bytes.
    FileRegistrySession session(m_path);
    ASSERT_EQ(session.loadStatus(), kRegSuccess);
    for (const Item& item : items) {
        SCOPED_TRACE(item.name);
        RegKey key = kRegRootCurrentUser;
        for (const std::string& name : item.keys) {
            // The same variable can be parent and result: the parent is passed by value, and the
            // new handle is stored only once the key was found.
            ASSERT_EQ(session.OpenKey(key, name.c_str(), &key), kRegSuccess);
        }
        std::string data(1000, '?');
        // The size is the room in data on the way in and the stored length on the way out. The
        // buffer must stay larger than the longest item, now 300 bytes, or the query returns
        // kRegMoreData.
        uint32_t size = static_cast<uint32_t>(data.size());
        ASSERT_EQ(session.QueryValue(key, item.name, data.data(), &size), kRegSuccess);
        EXPECT_EQ(data.substr(0, size), item.data);
    }
    RegTree parsed;
    ASSERT_TRUE(ParseRegFile(file, &parsed));
    EXPECT_EQ(FormatRegFile(parsed), file);
}

TEST_F(StoreTest, RandomTreesRoundTrip) {
    // The seed is fixed and the standard defines the generator's output, so a failing round comes
    // back on the next run. The numbers are reduced with % because the library's distributions may
    // differ between implementations.
    std::mt19937 rng(20240611);
    // Bytes that the file has to escape, or cannot carry in names, and a NUL.
    std::string alphabet = "aB\\\"; []@=-,:\x7F\x80\xFF\t\n\r";
    alphabet.push_back('\0');
    auto randomText = [&](size_t maxLength) {
        std::string text;
        for (size_t n = rng() % (maxLength + 1); n > 0; --n) {
            text.push_back(alphabet[rng() % alphabet.size()]);
        }
        return text;
    };
    for (int round = 0; round < 200; ++round) {
        RegTree tree;
        for (int k = 0; k < 6; ++k) {
            RegTreeKey* key = rng() % 2 ? &tree.currentUser : &tree.localMachine;
            // The path has 0 to 3 levels. A name that is not valid uses up its level without going
            // deeper, and with no level left the value lands on the root.
            for (size_t depth = rng() % 4; depth > 0; --depth) {
                std::string name = randomText(6);
                if (!IsValidRegKeyName(name)) {
                    continue;
                }
                // The lookup itself inserts a null pointer for a new name, which has to be filled
                // at once because the tree must not hold empty slots. A name drawn before leads
                // back to the key already there.
                auto& slot = key->subkeys[name];
                if (!slot) {
                    slot = std::make_unique<RegTreeKey>();
                }
                key = slot.get();
            }
            std::string name = randomText(5);
            if (IsValidRegValueName(name)) {
                // Types 0 to 7 are combined with data of any length up to 40, so a dword mostly
                // gets data that is not 4 bytes long and has to be kept as hex. The type is drawn
                // before the data, as braces evaluate from left to right.
                key->values[name] = RegValue{static_cast<uint32_t>(rng() % 8), randomText(40)};
            }
        }
        std::string text = FormatRegFile(tree);
        RegTree parsed;
        ASSERT_TRUE(ParseRegFile(text, &parsed)) << text;
        EXPECT_TRUE(SameTree(tree, parsed)) << text;
        EXPECT_EQ(FormatRegFile(parsed), text);
    }
}

// One file mixes what a person or a newer Regedit may write: a byte order mark, both kinds of line
// ends, spaces around the equals sign, and a second section for the same key in other letter case,
// whose values must join those of the first.
TEST_F(StoreTest, ReadsHandWrittenAndVersion5Files) {
    const std::string file =
        "\xEF\xBB\xBFWindows Registry Editor Version 5.00\n"
        "\n"
        "; written by hand\n"
        "[HKEY_CURRENT_USER\\Software\\Marlowen\\Tabrel\\User0]\n"
        "\"Name\"=\"Ann \\\"Q\\\"\"\n"
        "  \"Path\" = \"C:\\\\Palm\\\\AnnQ\"  \n"
        "\"ID\"=dword:0000FFFF\n"
        "@=\"top\"\n"
        "\n"
        "[hkey_current_user\\SOFTWARE\\marlowen\\tabrel\\user0]\r\n"
        "\"Blob\"=hex:41, 42,\\\n"
        "    43,44\n"
        "\"Multi\"=HEX(7):61,00,\\\r\n"
        "  62,00,00\n"
        "\"Lf\"=\"a\\nb\"\n"
        "\r\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Tabrel]\n"
        "\"v\"=\"machine\"\n";
    WriteFileBytes(m_path, file);
    const std::string user = "HKEY_CURRENT_USER\\Software\\Marlowen\\Tabrel\\User0";
    EXPECT_EQ(Read(user, "Name"), "Ann \"Q\"");
    EXPECT_EQ(Read(user, "path"), "C:\\Palm\\AnnQ");
    // The number is stored low byte first as FF FF 00 00. Read as text it ends at the third byte,
    // which leaves two characters.
    EXPECT_EQ(Read(user, "ID"), "\xFF\xFF");
    EXPECT_EQ(Read(user, nullptr), "top");
    EXPECT_EQ(Read(user, "Blob"), "ABCD");
    // The data is 61 00 62 00 00, and the string returned to the test ends at the first NUL.
    EXPECT_EQ(Read(user, "Multi"), "a");
    EXPECT_EQ(Read(user, "Lf"), "a\nb");
    EXPECT_EQ(Read("HKEY_LOCAL_MACHINE\\Software\\Tabrel", "v"), "machine");
    // Neither reading nor writing what is already there rewrites the file.
    EXPECT_EQ(Write(user, "Name", "Ann \"Q\""), kRegSuccess);
    // SetValue marks the session as changed only when type or data differ, and Finish does not
    // touch the file of an unchanged session. That is why even the version 5 header must still be
    // there below.
    EXPECT_EQ(WriteNumber(user, "ID", 0xFFFF), kRegSuccess);
    EXPECT_EQ(ReadFileBytes(m_path), file);

    // One real change rewrites the whole file from the tree: the header becomes REGEDIT4, the two
    // sections are merged and sorted, and the line feed in Lf, which was written as an escape,
    // turns the value into hex(1).
    EXPECT_EQ(Write(user, "Name", "Bob"), kRegSuccess);
    std::string saved = ReadFileBytes(m_path);
    EXPECT_EQ(saved.substr(0, 10), "REGEDIT4\r\n");
    EXPECT_NE(saved.find("[HKEY_CURRENT_USER\\Software\\Marlowen\\Tabrel\\User0]\r\n"
                         "@=\"top\"\r\n"
                         "\"Blob\"=hex:41,42,43,44\r\n"
                         "\"ID\"=dword:0000ffff\r\n"
                         "\"Lf\"=hex(1):61,0a,62,00\r\n"
                         "\"Multi\"=hex(7):61,00,62,00,00\r\n"
                         "\"Name\"=\"Bob\"\r\n"
                         "\"Path\"=\"C:\\\\Palm\\\\AnnQ\"\r\n"),
              std::string::npos)
        << saved;
}

TEST_F(StoreTest, StoredDataIsCutAtTheReadCapacity) {
    struct Case {
        const char* what;
        std::string hex;  // the value's data as written after "hex(1):"
        int32_t status;
        std::string text;
    };
    // Builds n bytes of hex: n - 1 times 41 and then the last one given. For example, n = 3 with
    // "00" gives 41,41,00.
    auto bytes = [](size_t n, const char* last) {
        std::string hex;
        for (size_t i = 0; i + 1 < n; ++i) {
            hex += "41,";
        }
        return hex + last;
    };
    // The limit is 256 bytes including the terminator. 255 bytes without a NUL still leave room to
    // add one, while 256 without a NUL do not and are refused, although 256 that end in a NUL fit.
    // Data that is too long gives kRegMoreData and no text, not a shortened string.
    const Case cases[] = {
        {"short, no NUL", "61,62,63", kRegSuccess, "abc"},
        {"255 bytes, no NUL", bytes(255, "42"), kRegSuccess, std::string(254, 'A') + "B"},
        {"256 bytes with NUL", bytes(256, "00"), kRegSuccess, std::string(255, 'A')},
        {"256 bytes, no NUL", bytes(256, "42"), kRegMoreData, ""},
        {"257 bytes with NUL", bytes(257, "00"), kRegMoreData, ""},
        {"no bytes", "", kRegSuccess, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFileBytes(m_path,
                       "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\K]\r\n\"v\"=hex(1):" + c.hex + "\r\n");
        int32_t status = kRegSuccess;
        EXPECT_EQ(Read("HKEY_CURRENT_USER\\K", "v", &status), c.text);
        EXPECT_EQ(status, c.status);
    }
}

TEST_F(StoreTest, UnreadableFilesFailEveryCallAndStayUntouched) {
    struct Case {
        const char* what;
        std::string body;  // after "REGEDIT4\r\n\r\n" unless it starts with '!'
    };
    std::string utf16 = "\xFF\xFE";
    for (char c : std::string("Windows Registry Editor Version 5.00\r\n\r\n")) {
        utf16 += c;
        utf16 += '\0';
    }
    std::string tooDeep = "[HKEY_CURRENT_USER";
    // The loop includes 512, so the path goes 513 keys below the root.
    for (int i = 0; i <= 512; ++i) {
        tooDeep += "\\k";
    }
    std::string tooLarge = "!REGEDIT4\r\n";
    // The marker at the front is dropped before the file is written, hence the extra 1: the loop
    // ends at kRegMaxFileSize + 2 or more, which leaves a file over the limit. All that is added
    // is comment lines, so the size alone is the reason to refuse it.
    while (tooLarge.size() <= kRegMaxFileSize + 1) {
        tooLarge += "; " + std::string(4093, 'x') + "\r\n";
    }
    const Case cases[] = {
        {"bad header", "!REGEDIT5\r\n\r\n[HKEY_CURRENT_USER\\a]\r\n"},
        {"no header", "![HKEY_CURRENT_USER\\a]\r\n"},
        {"only a byte order mark", "!\xEF\xBB\xBF"},
        {"UTF-16", "!" + utf16},
        {"garbage line", "[HKEY_CURRENT_USER\\a]\r\ngarbage\r\n"},
        {"value before any key", "\"v\"=\"x\"\r\n"},
        {"unknown root", "[HKEY_CLASSES_ROOT\\a]\r\n"},
        {"abbreviated root", "[HKCU\\a]\r\n"},
        {"key deletion", "[-HKEY_CURRENT_USER\\a]\r\n"},
        {"value deletion", "[HKEY_CURRENT_USER\\a]\r\n\"v\"=-\r\n"},
        {"unclosed key", "[HKEY_CURRENT_USER\\a\r\n"},
        {"empty key name", "[HKEY_CURRENT_USER\\\\a]\r\n"},
        {"control character in key name", "[HKEY_CURRENT_USER\\a\tb]\r\n"},
        {"too deep", tooDeep + "]\r\n"},
        {"unterminated string", "[HKEY_CURRENT_USER\\a]\r\n\"v\"=\"abc\r\n"},
        {"unterminated name", "[HKEY_CURRENT_USER\\a]\r\n\"v=\"abc\"\r\n"},
        {"escape at the end", "[HKEY_CURRENT_USER\\a]\r\n\"v\"=\"abc\\"},
        {"unknown escape", "[HKEY_CURRENT_USER\\a]\r\n\"v\"=\"a\\qb\"\r\n"},
        {"control character in value name", "[HKEY_CURRENT_USER\\a]\r\n\"v\\n\"=\"x\"\r\n"},
        {"text after the string", "[HKEY_CURRENT_USER\\a]\r\n\"v\"=\"a\" x\r\n"},
        {"missing equals sign", "[HKEY_CURRENT_USER\\a]\r\n\"v\" \"x\"\r\n"},
        {"bad hex digit", "[HKEY_CURRENT_USER\\a]\r\n\"v\"=hex:0g\r\n"},
        {"three hex digits", "[HKEY_CURRENT_USER\\a]\r\n\"v\"=hex:100\r\n"},
        {"final comma", "[HKEY_CURRENT_USER\\a]\r\n\"v\"=hex:01,\r\n"},
        {"continuation at the end", "[HKEY_CURRENT_USER\\a]\r\n\"v\"=hex:01,\\\r\n"},
        {"bad type", "[HKEY_CURRENT_USER\\a]\r\n\"v\"=hex(q):00\r\n"},
        {"unclosed type", "[HKEY_CURRENT_USER\\a]\r\n\"v\"=hex(1:00\r\n"},
        {"nine dword digits", "[HKEY_CURRENT_USER\\a]\r\n\"v\"=dword:123456789\r\n"},
        {"empty dword", "[HKEY_CURRENT_USER\\a]\r\n\"v\"=dword:\r\n"},
        {"unknown data form", "[HKEY_CURRENT_USER\\a]\r\n\"v\"=qword:1\r\n"},
        {"too large", tooLarge},
    };
    // Many of the cases hold a good key before the bad line. The key must not become reachable:
    // the session checks its load status before it looks at a handle, so the part that was parsed
    // is not used.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string file = c.body[0] == '!' ? c.body.substr(1) : "REGEDIT4\r\n\r\n" + c.body;
        WriteFileBytes(m_path, file);
        EXPECT_EQ(FileRegistrySession(m_path).loadStatus(), kRegCorrupt);
        int32_t status = kRegSuccess;
        EXPECT_EQ(Read("HKEY_CURRENT_USER\\a", "v", &status), "");
        EXPECT_EQ(status, kRegCorrupt);
        // A path that is only a root opens no subkey, so this checks that the root handles are
        // refused as well.
        EXPECT_EQ(Read("HKEY_CURRENT_USER", "v", &status), "");
        EXPECT_EQ(status, kRegCorrupt);
        EXPECT_EQ(Write("HKEY_CURRENT_USER\\a", "v", "x"), kRegCorrupt);
        EXPECT_EQ(Write("HKEY_CURRENT_USER", "v", "x"), kRegCorrupt);
        EXPECT_EQ(WriteNumber("HKEY_LOCAL_MACHINE\\b", "v", 1), kRegCorrupt);
        EXPECT_EQ(RegDeletePath("HKEY_CURRENT_USER\\a"), kRegCorrupt);
        // Compared as a bool so that a failure does not print both files, one of which is over 8
        // MiB.
        EXPECT_TRUE(ReadFileBytes(m_path) == file) << "the file was changed";
        EXPECT_EQ(m_dir.Entries(), std::vector<std::string>{"registry.reg"});
    }
}

TEST_F(StoreTest, EveryAcceptedCutOfAFileSavesAsItReads) {
    // Whatever part of a file is accepted is written back so that it reads the same; cuts at
    // every byte also check that the reader stays inside its input.
    const std::string file =
        "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\a b]\r\n@=\"x\\\\y\\\"z\"\r\n"
        "\"n\"=dword:0000002a\r\n\"h\"=hex(2):41,42,\\\r\n  43,00\r\n; note\r\n"
        "[HKEY_LOCAL_MACHINE]\r\n\"m\"=hex:\r\n";
    size_t accepted = 0;
    // Length 0 and the full length are both included, so the empty file and the whole file are
    // tried too.
    for (size_t length = 0; length <= file.size(); ++length) {
        SCOPED_TRACE(length);
        RegTree tree;
        if (!ParseRegFile(file.substr(0, length), &tree)) {
            continue;
        }
        ++accepted;
        std::string text = FormatRegFile(tree);
        RegTree again;
        ASSERT_TRUE(ParseRegFile(text, &again));
        EXPECT_TRUE(SameTree(tree, again));
    }
    RegTree whole;
    // These two checks keep the loop from passing without testing anything: a parser that refused
    // every cut would skip all the comparisons above.
    EXPECT_TRUE(ParseRegFile(file, &whole));
    EXPECT_GT(accepted, 10u);
}

TEST_F(StoreTest, AFolderOrNoPathCannotBeRead) {
    // The path names the test's folder itself. The session looks at the file's kind before opening
    // it and refuses a folder with kRegCantRead.
    SetVariables(m_dir.path().c_str(), nullptr, nullptr);
    int32_t status = kRegSuccess;
    Read("HKEY_CURRENT_USER\\a", "v", &status);
    EXPECT_EQ(status, kRegCantRead);
    EXPECT_EQ(Write("HKEY_CURRENT_USER\\a", "v", "x"), kRegCantRead);

    // With no variable set the path is empty, and the session takes that as unreadable without
    // looking for a file. Counting it as a missing file would let changes be made that have
    // nowhere to go.
    SetVariables(nullptr, nullptr, nullptr);
    EXPECT_EQ(RegistryFilePath(), "");
    EXPECT_EQ(Write("HKEY_CURRENT_USER\\a", "v", "x"), kRegCantRead);
    EXPECT_EQ(m_dir.Entries(), std::vector<std::string>{});
}

TEST_F(StoreTest, PathComesFromTheEnvironment) {
    struct Case {
        const char* registry;
        const char* configHome;
        const char* home;
        const char* path;
    };
    // The rows follow the order of precedence. A relative TABREL_REGISTRY is used as it stands,
    // while a relative XDG_CONFIG_HOME is passed over in favour of HOME. Only the path is
    // computed, so none of these folders has to exist.
    const Case cases[] = {
        {"/r/reg.reg", "/x", "/h", "/r/reg.reg"},
        {"relative.reg", nullptr, nullptr, "relative.reg"},
        {"", "/x", "/h", "/x/tabrel-csv/registry.reg"},
        {nullptr, "/x", nullptr, "/x/tabrel-csv/registry.reg"},
        {nullptr, "x", "/h", "/h/.config/tabrel-csv/registry.reg"},
        {nullptr, "", "/h", "/h/.config/tabrel-csv/registry.reg"},
        {nullptr, nullptr, "/h", "/h/.config/tabrel-csv/registry.reg"},
        {nullptr, nullptr, "", ""},
    };
    for (const Case& c : cases) {
        SetVariables(c.registry, c.configHome, c.home);
        EXPECT_EQ(RegistryFilePath(), c.path)
            << (c.registry ? c.registry : "-") << " " << (c.configHome ? c.configHome : "-") << " "
            << (c.home ? c.home : "-");
    }
}

TEST_F(StoreTest, SavingMakesTheMissingFolders) {
    std::string configHome = m_dir.File("config");
    SetVariables(nullptr, configHome.c_str(), m_dir.File("home").c_str());
    ASSERT_EQ(Write("HKEY_CURRENT_USER\\a", "v", "in config"), kRegSuccess);
    EXPECT_TRUE(FileExists(configHome + "/tabrel-csv/registry.reg"));
    EXPECT_EQ(Read("HKEY_CURRENT_USER\\a", "v"), "in config");

    // With XDG_CONFIG_HOME gone the path moves to a file that does not exist yet, so the value
    // saved above must not be seen. The write after it has three folders to make: home, .config
    // and tabrel-csv.
    SetVariables(nullptr, nullptr, m_dir.File("home").c_str());
    EXPECT_EQ(Read("HKEY_CURRENT_USER\\a", "v"), "");
    ASSERT_EQ(Write("HKEY_CURRENT_USER\\a", "v", "in home"), kRegSuccess);
    EXPECT_TRUE(FileExists(m_dir.File("home") + "/.config/tabrel-csv/registry.reg"));
    EXPECT_EQ(Read("HKEY_CURRENT_USER\\a", "v"), "in home");
}

TEST_F(StoreTest, SaveFailureReportsCantWriteAndKeepsTheOldFile) {
    // A folder that cannot be made: a file stands where it would go.
    WriteFileBytes(m_dir.File("plain"), "not a folder");
    // Looking at this path fails, which counts as a missing file, so the session starts empty and
    // accepts changes. The error appears only in Finish: plain already exists and is passed over,
    // but sub cannot be made inside it, so the new file cannot be created.
    std::string blocked = m_dir.File("plain") + "/sub/registry.reg";
    SetVariables(blocked.c_str(), nullptr, nullptr);
    EXPECT_EQ(Write("HKEY_CURRENT_USER\\a", "v", "x"), kRegCantWrite);
    EXPECT_EQ(WriteNumber("HKEY_CURRENT_USER", "n", 1), kRegCantWrite);
    int32_t status = kRegSuccess;
    Read("HKEY_CURRENT_USER\\a", "v", &status);
    EXPECT_EQ(status, kRegNotFound);  // the read itself failed first
    EXPECT_EQ(ReadFileBytes(m_dir.File("plain")), "not a folder");
}

TEST_F(StoreTest, FileWithTheLongestNameIsSavedAndLinksAreFollowed) {
    // The temporary file has a short name of its own, so the longest name a folder takes works.
    std::string longName = m_dir.File(std::string(251, 'r') + ".reg");
    // The name is 251 + 4 = 255 bytes long, the most that common file systems take. A temporary
    // name made by adding to it would be too long.
    const std::string old = "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\a]\r\n\"v\"=\"old\"\r\n\r\n";
    WriteFileBytes(longName, old);
    SetVariables(longName.c_str(), nullptr, nullptr);
    EXPECT_EQ(Read("HKEY_CURRENT_USER\\a", "v"), "old");
    EXPECT_EQ(Write("HKEY_CURRENT_USER\\a", "v", "new"), kRegSuccess);
    EXPECT_EQ(Read("HKEY_CURRENT_USER\\a", "v"), "new");
    EXPECT_EQ(m_dir.Entries().size(), 1u);

    // A registry file kept elsewhere through a symbolic link: the link stays, its file changes.
    const std::string real = m_dir.File("real.reg");
    const std::string link = m_dir.File("link.reg");
    WriteFileBytes(real, old);
    // The link's target is relative, so it is resolved from the folder of the link and not from
    // the working directory.
    ASSERT_EQ(::symlink("real.reg", link.c_str()), 0);
    SetVariables(link.c_str(), nullptr, nullptr);
    EXPECT_EQ(Write("HKEY_CURRENT_USER\\a", "v", "through the link"), kRegSuccess);
    char target[64] = {};
    // The call returns the target's length, 8 for real.reg, and adds no NUL; the zeroed array with
    // one byte held back supplies it. If the save had replaced the link with a plain file, the
    // call would return -1.
    EXPECT_EQ(::readlink(link.c_str(), target, sizeof target - 1), 8);
    EXPECT_STREQ(target, "real.reg");
    SetVariables(real.c_str(), nullptr, nullptr);
    EXPECT_EQ(Read("HKEY_CURRENT_USER\\a", "v"), "through the link");
}

TEST_F(StoreTest, LookupsWriteNothing) {
    // A value missing from a missing file, below folders that do not exist: nothing is made.
    const std::string deep = m_dir.File("no/such/folders/registry.reg");
    // The second path has missing folders above it as well, so the empty folder listing shows that
    // a lookup makes neither the file nor the first folder on the way to it.
    for (const std::string& path : {m_path, deep}) {
        SCOPED_TRACE(path);
        SetVariables(path.c_str(), nullptr, nullptr);
        int32_t status = kRegSuccess;
        EXPECT_EQ(Read("HKEY_CURRENT_USER\\Control Panel\\International", "sList", &status), "");
        EXPECT_EQ(status, kRegNotFound);
        EXPECT_EQ(m_dir.Entries(), std::vector<std::string>{});
    }
    // Over an existing file, a lookup through missing keys leaves it byte for byte.
    SetVariables(m_path.c_str(), nullptr, nullptr);
    ASSERT_EQ(Write("HKEY_CURRENT_USER\\a", "v", "x"), kRegSuccess);
    const std::string before = ReadFileBytes(m_path);
    EXPECT_EQ(Read("HKEY_CURRENT_USER\\b\\c", "v"), "");
    EXPECT_EQ(ReadFileBytes(m_path), before);
    // A write still makes the folders, and keys made by earlier lookups of its session go
    // with it.
    SetVariables(deep.c_str(), nullptr, nullptr);
    ASSERT_EQ(Write("HKEY_CURRENT_USER\\a", "v", "x"), kRegSuccess);
    EXPECT_TRUE(FileExists(deep));
}

TEST_F(StoreTest, FileShowsWhichRootWasChosen) {
    // Only the exact spelling HKEY_LOCAL_MACHINE selects the machine root in a path. Lower case
    // and an unknown first part such as Foo both end up below the current user, and that first
    // part is dropped. The reader of the file is laxer and takes a root in any case.
    ASSERT_EQ(Write("hkey_local_machine\\Software\\A", "v", "1"), kRegSuccess);
    ASSERT_EQ(Write("Foo\\Software\\B", "v", "2"), kRegSuccess);
    ASSERT_EQ(Write("HKEY_LOCAL_MACHINE\\Software\\C", "v", "3"), kRegSuccess);
    EXPECT_EQ(ReadFileBytes(m_path),
              "REGEDIT4\r\n\r\n"
              "[HKEY_CURRENT_USER\\Software]\r\n\r\n"
              "[HKEY_CURRENT_USER\\Software\\A]\r\n\"v\"=\"1\"\r\n\r\n"
              "[HKEY_CURRENT_USER\\Software\\B]\r\n\"v\"=\"2\"\r\n\r\n"
              "[HKEY_LOCAL_MACHINE\\Software]\r\n\r\n"
              "[HKEY_LOCAL_MACHINE\\Software\\C]\r\n\"v\"=\"3\"\r\n\r\n");
}

TEST_F(StoreTest, RefusedCallsLeaveNoFile) {
    // The root and its backslash add 18 characters to a name that already has the full length
    // allowed, so the path is over the limit.
    std::string tooLong = "HKEY_CURRENT_USER\\" + std::string(kRegMaxPathLength, 'k');
    EXPECT_EQ(Write(tooLong, "v", "x"), kRegInvalidParameter);
    EXPECT_EQ(RegDeletePath(tooLong.c_str()), kRegInvalidParameter);
    EXPECT_EQ(RegPathValue("HKEY_CURRENT_USER\\a", "v", nullptr, nullptr), kRegInvalidParameter);
    // This has to come before the successful write below, which creates the file.
    EXPECT_FALSE(FileExists(m_path));
    // Names the file could not carry are refused too, and the file stays readable.
    EXPECT_EQ(Write("HKEY_CURRENT_USER\\a\tb", "v", "x"), kRegInvalidParameter);
    EXPECT_EQ(Write("HKEY_CURRENT_USER\\a", "line\nbreak", "x"), kRegInvalidParameter);
    EXPECT_EQ(Write("HKEY_CURRENT_USER\\a", "ok", "x"), kRegSuccess);
    EXPECT_EQ(FileRegistrySession(m_path).loadStatus(), kRegSuccess);
}

TEST_F(StoreTest, SessionKeepsWin32HandleAndSizeRules) {
    FileRegistrySession session(m_path);
    RegKey parent = 0;
    RegKey child = 0;
    ASSERT_EQ(session.CreateKey(kRegRootCurrentUser, "P", &parent), kRegSuccess);
    ASSERT_EQ(session.CreateKey(parent, "C", &child), kRegSuccess);
    RegKey same = 0;
    // Names are found without regard to case, so this is a second handle on the key P and not a
    // new key.
    ASSERT_EQ(session.OpenKey(kRegRootCurrentUser, "p", &same), kRegSuccess);
    // A failed call leaves its result alone, so the variable still holds the handle on P after
    // this and the next line. The DeleteKey call further down depends on it.
    EXPECT_EQ(session.OpenKey(same, "missing", &same), kRegNotFound);
    EXPECT_EQ(session.CreateKey(parent, "a\\b", &same), kRegInvalidParameter);
    ASSERT_EQ(session.SetValue(child, "v", kRegTypeBinary, "12345", 5), kRegSuccess);

    char data[8] = {};
    // With room for 4 bytes and 5 stored, the call copies nothing and puts the needed 5 into size.
    // A null buffer asks for the size alone and succeeds whatever size held before.
    uint32_t size = 4;
    EXPECT_EQ(session.QueryValue(child, "V", data, &size), kRegMoreData);
    EXPECT_EQ(size, 5u);
    size = 0;
    EXPECT_EQ(session.QueryValue(child, "v", nullptr, &size), kRegSuccess);
    EXPECT_EQ(size, 5u);
    size = sizeof data;
    EXPECT_EQ(session.QueryValue(child, "v", data, &size), kRegSuccess);
    EXPECT_EQ(std::string(data, size), "12345");

    // The key is deleted through a different handle than the one it was made from. The session
    // marks each open handle on that key as deleted, so the calls below report kRegKeyDeleted and
    // do not follow a pointer to freed memory.
    EXPECT_EQ(session.DeleteKey(same, "C"), kRegSuccess);
    EXPECT_EQ(session.QueryValue(child, "v", data, &size), kRegKeyDeleted);
    EXPECT_EQ(session.CreateKey(child, "x", &same), kRegKeyDeleted);
    session.CloseKey(child);
    // Once closed, the handle is no longer known, so the status changes from deleted key to
    // invalid handle. Handle numbers count upwards and are not given out again, so an old one does
    // not come to mean another key.
    EXPECT_EQ(session.QueryValue(child, "v", data, &size), kRegInvalidHandle);
    session.CloseKey(parent);
    ASSERT_EQ(session.Finish(), kRegSuccess);
    // The value was set and its key deleted within one session, so neither reaches the file. The
    // deletion still counts as a change, which is why P is saved although it has no values.
    EXPECT_EQ(ReadFileBytes(m_path), "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\P]\r\n\r\n");
}

}  // namespace
}  // namespace tabrel
