// Registry access by key path, through RegPathValue and RegDeletePath only. The same tests run
// natively, over a fresh registry file per test, and on Windows (or Wine), over the real
// registry, where every key lives below a key of its own that is removed afterwards.
#include "desktop/registry_path.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include "tests/temp_dir.h"
#endif

#include "desktop/desktop_test_registry.h"

namespace tabrel {
namespace {

// Callers hand over buffers of this size; a read may use only the first kRegReadCapacity bytes.
constexpr size_t kCallerBufferSize = 512;
// Any byte other than NUL would do: a terminator found behind the first byte must then come from
// the read, and a byte changed past the capacity shows.
constexpr unsigned char kUntouched = 0xCD;

// text is what stands before the first NUL, so a stored empty string and a failed read both give
// ""; only status tells them apart.
struct ReadResult {
    int32_t status;
    std::string text;
};

// Gives each test one key path per root, both built from the same random id, and helpers that turn
// RegPathValue's three uses into separate calls. Nothing is created in SetUp, so a test may count
// on its key being missing until its first write or read.
class RegistryPathTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Two random numbers make it unlikely that a test meets keys left by another run or made
        // by one running at the same time, which matters where the registry is shared and outlives
        // the process.
        std::random_device entropy;
        m_id = "T" + std::to_string(entropy()) + std::to_string(entropy());
        m_key = "HKEY_CURRENT_USER\\" + Relative();
        m_machineKey = "HKEY_LOCAL_MACHINE\\" + Relative();
        // A value at the root itself cannot live below the test's own key, so it needs a unique
        // name and a deletion of its own in TearDown.
        m_rootValue = "TabrelTest" + m_id;
    }

    void TearDown() override {
#ifdef _WIN32
        // The Win32 calls take the root as a separate handle, hence the path without its first
        // component. Their results are ignored because many tests never create some of these
        // items.
        std::string relative = Relative();
        ::RegDeleteTreeA(HKEY_CURRENT_USER, relative.c_str());
        ::RegDeleteTreeA(HKEY_LOCAL_MACHINE, relative.c_str());
        ::RegDeleteValueA(HKEY_CURRENT_USER, m_rootValue.c_str());
        // Fails, harmlessly, while other tests' keys are still there.
        ::RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\TabrelTests");
        ::RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\TabrelTests");
#endif
    }

    // The test's own key, below a root.
    std::string Relative() const {
        // Three components below the root; the test of the component limit counts on this number.
        return "Software\\TabrelTests\\" + m_id;
    }

    // Reads as callers do, from a 512-byte buffer whose first byte is NUL, and checks that the
    // read stayed within its capacity and left a terminated text.
    static ReadResult Read(const std::string& path, const char* name) {
        unsigned char buffer[kCallerBufferSize];
        std::memset(buffer, kUntouched, sizeof buffer);
        // An empty text together with a null number is what selects reading. With the filler still
        // in the first byte the call would write the buffer as a string instead.
        buffer[0] = '\0';
        char* text = reinterpret_cast<char*>(buffer);
        int32_t status = RegPathValue(path.c_str(), name, text, nullptr);
        // The first byte was NUL before the call, so this fails only when the read stored text
        // over it and put no terminator within the capacity.
        EXPECT_NE(std::memchr(buffer, '\0', kRegReadCapacity), nullptr) << "unterminated";
        for (size_t i = kRegReadCapacity; i < kCallerBufferSize; ++i) {
            EXPECT_EQ(buffer[i], kUntouched) << "written past the capacity at " << i;
        }
        if (status != kRegSuccess) {
            EXPECT_EQ(buffer[0], '\0') << "a failed read left text";
        }
        return {status, text};
    }
    // Drops the status: a missing value looks like an empty one here, so tests of failures use
    // Read.
    static std::string ReadText(const std::string& path, const char* name) {
        return Read(path, name).text;
    }

    // Copies text because RegPathValue takes a writable buffer. text must not be empty: a leading
    // NUL would turn the write into a read, and the buffer would be far smaller than the
    // kRegReadCapacity bytes a read requires.
    static int32_t Write(const std::string& path, const char* name, const std::string& text) {
        std::vector<char> buffer(text.begin(), text.end());
        buffer.push_back('\0');
        return RegPathValue(path.c_str(), name, buffer.data(), nullptr);
    }

    // Passing null for the text is allowed only because a number is given; the text is then not
    // looked at.
    static int32_t WriteNumber(const std::string& path, const char* name, uint32_t number) {
        return RegPathValue(path.c_str(), name, nullptr, &number);
    }

    // Path of exactly length characters below base: components of up to 200 characters made
    // of fill, short enough for every registry.
    static std::string LongPath(const std::string& base, size_t length, char fill) {
        // length must be at least two more than base.size(), one for the separator and one for a
        // character; the differences are unsigned and would wrap for a length below the base.
        std::string path = base;
        // Each round adds 200 characters. Stopping at 201 rather than 200 keeps the last component
        // from being empty: with 202 left a round leaves 2, a separator and one character, while a
        // round at 201 would leave the separator alone.
        while (length - path.size() > 201) {
            path += "\\" + std::string(199, fill);
        }
        path += "\\" + std::string(length - path.size() - 1, fill);
        return path;
    }

    std::string m_id;
    std::string m_key;
    std::string m_machineKey;
    std::string m_rootValue;
    // Built with the fixture before SetUp and destroyed after TearDown, so it is in place for
    // every registry call of a test.
    testing::TestRegistry m_registry;
};

// The text holds a quote and a backslash, which the file form must escape, and a semicolon, which
// starts a comment there only at the head of a line. The second value shows that overwriting one
// leaves its neighbour alone.
TEST_F(RegistryPathTest, WritesAndReadsBackStrings) {
    EXPECT_EQ(Write(m_key, "Name", "Tab;Rel \"1\" C:\\Palm"), kRegSuccess);
    EXPECT_EQ(Write(m_key, "Other", "x"), kRegSuccess);
    EXPECT_EQ(Read(m_key, "Name").status, kRegSuccess);
    EXPECT_EQ(ReadText(m_key, "Name"), "Tab;Rel \"1\" C:\\Palm");
    EXPECT_EQ(Write(m_key, "Name", "second"), kRegSuccess);
    EXPECT_EQ(ReadText(m_key, "Name"), "second");
    EXPECT_EQ(ReadText(m_key, "Other"), "x");
}

// Both the key name and the value name are read back in another case than they were written.
TEST_F(RegistryPathTest, ValueNamesIgnoreLetterCase) {
    EXPECT_EQ(Write(m_key + "\\Sub", "CSVNameI", "in.csv"), kRegSuccess);
    EXPECT_EQ(ReadText(m_key + "\\SUB", "csvnamei"), "in.csv");
}

TEST_F(RegistryPathTest, NumbersAreStoredAsDwordsAndReadAsTheirBytes) {
    // A REG_DWORD read as text gives its four little-endian bytes, terminated.
    struct Case {
        uint32_t number;
        const char* text;
    };
    // The lowest byte is stored first: 0x00434241 becomes 41 42 43 00, read as "ABC". 0x44434241
    // fills all four bytes, so the read has to add the NUL as a fifth. Zero is four NULs: an empty
    // text, but with a success status.
    const Case cases[] = {
        {0x00434241, "ABC"},   // its last byte is the NUL
        {0x44434241, "ABCD"},  // no NUL: delivered terminated
        {0x00000031, "1"},
        {0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_EQ(WriteNumber(m_key, "Func", c.number), kRegSuccess);
        ReadResult read = Read(m_key, "Func");
        EXPECT_EQ(read.status, kRegSuccess);
        EXPECT_EQ(read.text, c.text);
    }
}

TEST_F(RegistryPathTest, GivenNumberWinsOverText) {
    char text[] = "ignored";
    // Stored as 31 32 00 00, which reads as "12"; had the text been written, the read would give
    // "ignored".
    uint32_t number = 0x00003231;
    EXPECT_EQ(RegPathValue(m_key.c_str(), "Func", text, &number), kRegSuccess);
    EXPECT_EQ(ReadText(m_key, "Func"), "12");
    EXPECT_STREQ(text, "ignored");
}

TEST_F(RegistryPathTest, NeitherTextNorNumberIsRefusedWithoutTouchingKeys) {
    EXPECT_EQ(RegPathValue((m_key + "\\New").c_str(), "v", nullptr, nullptr), kRegInvalidParameter);
    // A created New would have brought its parent, the test's key, into being, and this deletion
    // would then report kRegAccessDenied for a key with a subkey.
    EXPECT_EQ(RegDeletePath(m_key.c_str()), kRegNotFound);
}

TEST_F(RegistryPathTest, ReadOfMissingValueCreatesTheKeysAndStaysEmpty) {
    ReadResult read = Read(m_key + "\\a\\b", "Name");
    EXPECT_EQ(read.status, kRegNotFound);
    EXPECT_EQ(read.text, "");
    // Where the constant is false, the block is skipped and the check after it requires that the
    // read left no key behind.
    if (testing::kLookupsLeaveKeys) {
        // The keys exist now, empty: each can be deleted once, child first.
        EXPECT_EQ(RegDeletePath((m_key + "\\a\\b").c_str()), kRegSuccess);
        EXPECT_EQ(RegDeletePath((m_key + "\\a").c_str()), kRegSuccess);
    }
    // Holds either way: the key was deleted just above or never stayed.
    EXPECT_EQ(RegDeletePath((m_key + "\\a").c_str()), kRegNotFound);

    EXPECT_EQ(Write(m_key, "Present", "x"), kRegSuccess);
    EXPECT_EQ(Read(m_key, "Absent").status, kRegNotFound);
}

TEST_F(RegistryPathTest, WritingANumberCreatesTheWholePath) {
    std::string deep = m_key + "\\one\\two\\three";
    EXPECT_EQ(WriteNumber(deep, "ID", 0x37), kRegSuccess);
    EXPECT_EQ(ReadText(deep, "ID"), "7");
    // Deletion is not recursive: "two" is refused while "three" is below it, and goes once its
    // child is gone.
    EXPECT_EQ(RegDeletePath((m_key + "\\one\\two").c_str()), kRegAccessDenied);
    EXPECT_EQ(RegDeletePath(deep.c_str()), kRegSuccess);
    EXPECT_EQ(RegDeletePath((m_key + "\\one\\two").c_str()), kRegSuccess);
}

TEST_F(RegistryPathTest, SeparatorRunsAndOuterSeparatorsAddressTheSameKey) {
    std::string plain = m_key + "\\Key";
    const std::string spellings[] = {
        "\\" + m_key + "\\Key",
        m_key + "\\Key\\",
        m_key + "\\\\Key\\\\\\",
        "\\\\HKEY_CURRENT_USER\\\\Software\\TabrelTests\\\\\\" + m_id + "\\\\Key",
    };
    int index = 0;
    for (const std::string& spelling : spellings) {
        SCOPED_TRACE(spelling);
        // A new text for each spelling, so a value left by the round before cannot pass for this
        // one's.
        std::string text = "value " + std::to_string(index++);
        EXPECT_EQ(Write(spelling, "v", text), kRegSuccess);
        EXPECT_EQ(ReadText(plain, "v"), text);
        EXPECT_EQ(ReadText(spelling, "v"), text);
    }
    // Deleting through one spelling and missing the key under another shows that there was a
    // single key.
    EXPECT_EQ(RegDeletePath((m_key + "\\\\Key\\\\").c_str()), kRegSuccess);
    EXPECT_EQ(RegDeletePath(plain.c_str()), kRegNotFound);
}

TEST_F(RegistryPathTest, RootAloneHoldsTheValue) {
    // The first component only chooses the root, so each of these is the current user's root.
    EXPECT_EQ(Write("HKEY_CURRENT_USER", m_rootValue.c_str(), "at the root"), kRegSuccess);
    EXPECT_EQ(ReadText("\\HKEY_CURRENT_USER\\\\", m_rootValue.c_str()), "at the root");
    EXPECT_EQ(ReadText("Foo", m_rootValue.c_str()), "at the root");
    // The value belongs to the root alone; a key below it does not inherit it.
    EXPECT_EQ(Read(m_key, m_rootValue.c_str()).status, kRegNotFound);
    // Replaces the string by a REG_DWORD under the same name, so the type may change on a write;
    // 0x5A is the letter Z.
    EXPECT_EQ(WriteNumber("Foo\\", m_rootValue.c_str(), 0x5A), kRegSuccess);
    EXPECT_EQ(ReadText("HKEY_CURRENT_USER", m_rootValue.c_str()), "Z");
}

TEST_F(RegistryPathTest, OnlyTheExactLocalMachineNameSelectsTheOtherRoot) {
    // The near misses differ in case, by a trailing space and by one more letter, so a comparison
    // that folds case, trims or checks only a prefix would fail here.
    const char* firsts[] = {"hkey_local_machine", "HKEY_LOCAL_MACHINE ", "HKEY_LOCAL_MACHINEX",
                            "HKEY_CLASSES_ROOT",  "HKEY_CURRENT_USER",   "Foo"};
    int index = 0;
    for (const char* first : firsts) {
        SCOPED_TRACE(first);
        // The index gives each round a key of its own, so a read cannot find what an earlier
        // spelling wrote.
        std::string below = "\\" + Relative() + "\\" + std::to_string(index++);
        EXPECT_EQ(Write(first + below, "v", first), kRegSuccess);
        EXPECT_EQ(ReadText("HKEY_CURRENT_USER" + below, "v"), first);
        // Neither was the first component created as a key, nor the other root chosen.
        EXPECT_EQ(RegDeletePath(("HKEY_CURRENT_USER\\" + std::string(first) + below).c_str()),
                  kRegNotFound);
        // One write to the wrong root would have created this key, and the status would be
        // kRegAccessDenied because of the numbered subkey.
        EXPECT_EQ(RegDeletePath(m_machineKey.c_str()), kRegNotFound);
    }
}

TEST_F(RegistryPathTest, LocalMachineIsASeparateRoot) {
    EXPECT_EQ(Write(m_machineKey, "v", "machine"), kRegSuccess);
    EXPECT_EQ(ReadText(m_machineKey, "v"), "machine");
    // The write below the local machine must not have made the same path below the current user.
    EXPECT_EQ(RegDeletePath(m_key.c_str()), kRegNotFound);
    EXPECT_EQ(Write(m_key, "v", "user"), kRegSuccess);
    EXPECT_EQ(ReadText(m_machineKey, "v"), "machine");
    EXPECT_EQ(ReadText(m_key, "v"), "user");
    EXPECT_EQ(RegDeletePath(m_machineKey.c_str()), kRegSuccess);
    EXPECT_EQ(ReadText(m_key, "v"), "user");
}

TEST_F(RegistryPathTest, NullValueNameIsTheDefaultValue) {
    EXPECT_EQ(Write(m_key, nullptr, "default"), kRegSuccess);
    EXPECT_EQ(ReadText(m_key, nullptr), "default");
    EXPECT_EQ(ReadText(m_key, ""), "default");
    // "@" marks the default value only in the file's text form; as a value name it is an ordinary
    // one, and missing here.
    EXPECT_EQ(Read(m_key, "@").status, kRegNotFound);
}

TEST_F(RegistryPathTest, ReadDeliversAtMostTheCapacityTerminated) {
    // Strings are stored with their NUL: 255, 256 and 257 bytes.
    struct Case {
        size_t length;
        int32_t status;
    };
    // 255 characters and their NUL fill the capacity of 256 exactly; one more makes 257 and the
    // read fails. The write succeeds even then, since the limit is on reads only.
    const Case cases[] = {{254, kRegSuccess}, {255, kRegSuccess}, {256, kRegMoreData}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        std::string text(c.length, 'x');
        // Distinct ends make a shifted or shortened text differ from the expected one.
        text[0] = 'a';
        text[c.length - 1] = 'z';
        ASSERT_EQ(Write(m_key, "Long", text), kRegSuccess);
        ReadResult read = Read(m_key, "Long");
        EXPECT_EQ(read.status, c.status);
        EXPECT_EQ(read.text, c.status == kRegSuccess ? text : "");
    }
}

// The read of a text's characters whole. The Win32 registry holds texts in UTF-16, which the
// ANSI read narrows to its code page ("?" for a character it lacks); the file store holds the
// bytes of its file, which both reads give as they are.
TEST_F(RegistryPathTest, ReadTextGivesTheCharactersThatTheAnsiCodePageLacks) {
    const std::string utf8 = "\xD0\x96\xE2\x82\xAC;";  // Cyrillic Zhe, the euro sign, ";"
#ifdef _WIN32
    const std::string relative = Relative();
    ASSERT_EQ(
        ::RegSetKeyValueW(HKEY_CURRENT_USER, std::wstring(relative.begin(), relative.end()).c_str(),
                          L"Wide", REG_SZ, L"\u0416\u20AC;", 4 * sizeof(wchar_t)),
        ERROR_SUCCESS);
    // The ANSI read is as it was, narrowed to its code page, which has no Zhe.
    EXPECT_EQ(ReadText(m_key, "Wide").find("\xD0\x96"), std::string::npos);
#else
    ASSERT_EQ(Write(m_key, "Wide", utf8), kRegSuccess);
    EXPECT_EQ(ReadText(m_key, "Wide"), utf8);
#endif
    char text[kCallerBufferSize] = "";
    EXPECT_EQ(RegPathReadText(m_key.c_str(), "Wide", text), kRegSuccess);
    EXPECT_EQ(std::string(text), utf8);

    // Otherwise it reads as RegPathValue does: a missing value, one too long, a number's bytes.
    std::strcpy(text, "left");
    EXPECT_EQ(RegPathReadText(m_key.c_str(), "Missing", text), kRegNotFound);
    EXPECT_EQ(std::string(text), "");
    ASSERT_EQ(Write(m_key, "Long", std::string(kRegReadCapacity, 'x')), kRegSuccess);
    EXPECT_EQ(RegPathReadText(m_key.c_str(), "Long", text), kRegMoreData);
    EXPECT_EQ(std::string(text), "");
    ASSERT_EQ(WriteNumber(m_key, "Number", 0x3B), kRegSuccess);
    EXPECT_EQ(RegPathReadText(m_key.c_str(), "Number", text), kRegSuccess);
    EXPECT_EQ(std::string(text), ";");
    EXPECT_EQ(RegPathReadText(nullptr, "Wide", text), kRegInvalidParameter);
}

TEST_F(RegistryPathTest, DeletingMissingKeysChangesNothing) {
    EXPECT_EQ(Write(m_key + "\\Keep", "v", "kept"), kRegSuccess);
    EXPECT_EQ(RegDeletePath((m_key + "\\Missing").c_str()), kRegNotFound);
    EXPECT_EQ(RegDeletePath((m_key + "\\Missing\\Keep").c_str()), kRegNotFound);
    // The first open succeeds here and the second fails, so the status comes from a later step of
    // the walk than in the two cases above.
    EXPECT_EQ(RegDeletePath((m_key + "\\Keep\\Missing").c_str()), kRegNotFound);
    // Nothing was created on the way either.
    EXPECT_EQ(RegDeletePath((m_key + "\\Missing").c_str()), kRegNotFound);
    EXPECT_EQ(ReadText(m_key + "\\Keep", "v"), "kept");
}

TEST_F(RegistryPathTest, DeletesAKeyWithItsValuesButNotOneWithSubkeys) {
    EXPECT_EQ(Write(m_key + "\\Empty", "v", "x"), kRegSuccess);
    EXPECT_EQ(RegDeletePath((m_key + "\\Empty").c_str()), kRegSuccess);
    EXPECT_EQ(RegDeletePath((m_key + "\\Empty").c_str()), kRegNotFound);
    // Must follow the second deletion, since a read creates missing keys. It also shows that a key
    // made anew does not bring back the values of the deleted one.
    EXPECT_EQ(Read(m_key + "\\Empty", "v").status, kRegNotFound);

    EXPECT_EQ(Write(m_key + "\\Parent\\Child", "v", "child"), kRegSuccess);
    EXPECT_EQ(RegDeletePath((m_key + "\\Parent").c_str()), kRegAccessDenied);
    // The refused deletion must not have removed part of the tree.
    EXPECT_EQ(ReadText(m_key + "\\Parent\\Child", "v"), "child");
}

TEST_F(RegistryPathTest, KeyExistsOpensWithoutCreating) {
    EXPECT_EQ(Write(m_key + "\\Parent\\Child", "v", "child"), kRegSuccess);
    EXPECT_TRUE(RegKeyExists(m_key.c_str()));
    EXPECT_TRUE(RegKeyExists((m_key + "\\\\Parent\\Child\\").c_str()));
    EXPECT_TRUE(RegKeyExists((m_key + "\\PARENT").c_str()));
    EXPECT_FALSE(RegKeyExists((m_key + "\\Parent\\Missing\\Deeper").c_str()));
    // The same path exists below the current user, so a lookup in the wrong root would answer
    // true.
    EXPECT_FALSE(RegKeyExists((m_machineKey + "\\Parent").c_str()));
    // Nothing was made on the way.
    EXPECT_EQ(RegDeletePath((m_key + "\\Parent\\Missing").c_str()), kRegNotFound);
    EXPECT_FALSE(RegKeyExists((m_key + "\\Parent\\Missing").c_str()));

    EXPECT_EQ(RegDeletePath((m_key + "\\Parent\\Child").c_str()), kRegSuccess);
    EXPECT_FALSE(RegKeyExists((m_key + "\\Parent\\Child").c_str()));
    // Deleting the last subkey leaves the parent, though it holds no values.
    EXPECT_TRUE(RegKeyExists((m_key + "\\Parent").c_str()));
}

TEST_F(RegistryPathTest, KeyExistsRefusesWhatThePathLayerRefuses) {
    EXPECT_TRUE(RegKeyExists("HKEY_CURRENT_USER"));
    EXPECT_FALSE(RegKeyExists(nullptr));
    EXPECT_FALSE(RegKeyExists(""));
    // Too long by one character; "not found" and "refused" both come out as false here, so the
    // statuses are checked in the tests of the limits below.
    EXPECT_FALSE(RegKeyExists(LongPath(m_key, kRegMaxPathLength + 1, 'r').c_str()));
}

TEST_F(RegistryPathTest, PathsBeyondTheLimitsAreRefusedWithoutTouchingKeys) {
    struct Case {
        const char* what;
        std::string path;
        bool accepted;
    };
    std::string components63 = m_key;  // three components below the root so far
    std::string components64 = m_key;
    for (int i = 0; i < 60; ++i) {
        // Three components plus 60 make 63, the most allowed. The path stays far below the length
        // limit, so the count alone decides.
        components63 += "\\\\k";  // runs of separators count once
        components64 += "\\c";
    }
    components64 += "\\c";
    // Each path is filled with a letter of its own. An accepted path leaves its upper keys behind,
    // and a refused one that shared their first name would seem to have created it.
    const Case cases[] = {
        {"2047 characters", LongPath(m_key, kRegMaxPathLength, 'a'), true},
        {"2048 characters", LongPath(m_key, kRegMaxPathLength + 1, 'r'), false},
        {"63 components", components63 + "\\", true},
        {"64 components", components64, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.accepted) {
            EXPECT_EQ(Write(c.path, "v", "deep"), kRegSuccess);
            EXPECT_EQ(ReadText(c.path, "v"), "deep");
            // Removes only the deepest key; its parents stay until the test's clean-up.
            EXPECT_EQ(RegDeletePath(c.path.c_str()), kRegSuccess);
        } else {
            EXPECT_EQ(Write(c.path, "v", "deep"), kRegInvalidParameter);
            EXPECT_EQ(Read(c.path, "v").status, kRegInvalidParameter);
            EXPECT_EQ(WriteNumber(c.path, "v", 1), kRegInvalidParameter);
            EXPECT_EQ(RegDeletePath(c.path.c_str()), kRegInvalidParameter);
            // The first key below the test's own key would exist had anything been created.
            std::string first = c.path.substr(0, c.path.find('\\', m_key.size() + 1));
            // The search starts behind the separator that follows m_key, so first ends with the
            // first component below it, such as m_key + "\\c" for the 64 components.
            EXPECT_EQ(RegDeletePath(first.c_str()), kRegNotFound);
        }
    }
}

TEST_F(RegistryPathTest, PathsWithoutAKeyBelowTheRootAreRefused) {
    // The root alone is refused only for deletion, which needs a parent to delete from; reading
    // and writing values there is allowed.
    for (const char* path : {"", "\\\\", "HKEY_CURRENT_USER", "\\HKEY_LOCAL_MACHINE\\"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(RegDeletePath(path), kRegInvalidParameter);
    }
    EXPECT_EQ(RegDeletePath(nullptr), kRegInvalidParameter);
    // Without a single component there is no root to choose, so writes and reads are refused too.
    EXPECT_EQ(Write("", "v", "x"), kRegInvalidParameter);
    EXPECT_EQ(Read("\\\\\\", "v").status, kRegInvalidParameter);
}

}  // namespace
}  // namespace tabrel
