// The program's resources as the program file holds them: dialogs 102 and 131 control by
// control (class, text, place, full style, visibility) and the two images of icon 128.
//
// Extended dialog template (DLGTEMPLATEEX), little-endian, as read here:
//   WORD version (1), WORD signature (0xFFFF), DWORD help id, DWORD extended style,
//   DWORD style, WORD item count, short x, y, cx, cy, menu, class, title (each a
//   name-or-ordinal: 0x0000 none, 0xFFFF + WORD ordinal, else a NUL-terminated UTF-16 text),
//   then with DS_SETFONT: WORD points, WORD weight, BYTE italic, BYTE character set, face name.
//   Each item, aligned to 4 bytes: DWORD help id, DWORD extended style, DWORD style,
//   short x, y, cx, cy, DWORD id, class and title (name-or-ordinal), WORD extra bytes + data.
// Icon group (GRPICONDIR): WORD 0, WORD type 1, WORD count, then 14-byte entries:
//   BYTE width, BYTE height, BYTE colours, BYTE 0, WORD planes, WORD bits, DWORD bytes, WORD id.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "ui/resource.h"
#include "ui/testing/converter_fixture.h"

namespace tabrel::ui::testing {
namespace {

// Reads a template from its start, refusing to read past its end.
class TemplateReader {
public:
    TemplateReader(const BYTE* data, size_t size) : m_data(data), m_size(size) {}

    bool ok() const { return m_ok; }
    uint32_t Read(size_t bytes) {
        if (!m_ok || m_at + bytes > m_size) {
            m_ok = false;
            return 0;
        }
        uint32_t value = 0;
        for (size_t i = 0; i < bytes; ++i) {
            value |= static_cast<uint32_t>(m_data[m_at + i]) << (8 * i);
        }
        m_at += bytes;
        return value;
    }
    int Short() { return static_cast<int16_t>(Read(2)); }
    // A name-or-ordinal: "#n" for an ordinal, the text otherwise.
    std::string NameOrOrdinal() {
        uint32_t first = Read(2);
        if (first == 0) {
            return "";
        }
        if (first == 0xFFFF) {
            return "#" + std::to_string(Read(2));
        }
        std::string text;
        for (uint32_t c = first; m_ok && c != 0; c = Read(2)) {
            text += static_cast<char>(c < 0x80 ? c : '?');
        }
        return text;
    }
    void Align4() { m_at = (m_at + 3) & ~size_t{3}; }
    void Skip(size_t bytes) { Read(0), m_at += bytes; }

private:
    const BYTE* m_data;
    size_t m_size;
    size_t m_at = 0;
    bool m_ok = true;
};

struct Item {
    int id;
    std::string kind;
    std::string text;
    int x, y, cx, cy;
    DWORD style;

    bool operator==(const Item&) const = default;
};

void PrintTo(const Item& item, std::ostream* out) {
    *out << std::dec << item.id << " " << item.kind << " \"" << item.text << "\" " << item.x << ","
         << item.y << " " << item.cx << "x" << item.cy << std::hex << " style 0x" << item.style;
}

struct Dialog {
    DWORD style = 0;
    DWORD exStyle = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
    std::string title;
    int points = 0, weight = 0, italic = 0, charset = 0;
    std::string face;
    std::vector<Item> items;
};

// The class of an item, given by the system's ordinal or by name in any letter case.
std::string ClassOf(const std::string& name) {
    const char* names[][2] = {
        {"#128", "Button"}, {"#129", "Edit"}, {"#130", "Static"}, {"#131", "ListBox"}};
    for (const auto& [ordinal, canonical] : names) {
        if (name == ordinal || _stricmp(name.c_str(), canonical) == 0) {
            return canonical;
        }
    }
    return name;
}

class ResourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_module = ::LoadLibraryExA(WindowsPath(TABREL_CONVERTER_EXE).c_str(), nullptr,
                                    LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(m_module, nullptr);
    }
    void TearDown() override {
        if (m_module) {
            ::FreeLibrary(m_module);
        }
    }

    std::vector<BYTE> Resource(int id, LPCSTR type) {
        HRSRC found = ::FindResourceA(m_module, MAKEINTRESOURCEA(id), type);
        EXPECT_NE(found, nullptr) << "resource " << id;
        if (!found) {
            return {};
        }
        const auto* data =
            static_cast<const BYTE*>(::LockResource(::LoadResource(m_module, found)));
        return std::vector<BYTE>(data, data + ::SizeofResource(m_module, found));
    }

    Dialog ReadDialog(int id) {
        std::vector<BYTE> bytes = Resource(id, RT_DIALOG);
        TemplateReader in(bytes.data(), bytes.size());
        Dialog d;
        EXPECT_EQ(in.Read(2), 1u) << "not an extended template";
        EXPECT_EQ(in.Read(2), 0xFFFFu) << "not an extended template";
        in.Read(4);
        d.exStyle = in.Read(4);
        d.style = in.Read(4);
        uint32_t count = in.Read(2);
        d.x = in.Short(), d.y = in.Short(), d.cx = in.Short(), d.cy = in.Short();
        EXPECT_EQ(in.NameOrOrdinal(), "") << "menu";
        EXPECT_EQ(in.NameOrOrdinal(), "") << "class";
        d.title = in.NameOrOrdinal();
        if (d.style & DS_SETFONT) {
            d.points = static_cast<int>(in.Read(2));
            d.weight = static_cast<int>(in.Read(2));
            d.italic = static_cast<int>(in.Read(1));
            d.charset = static_cast<int>(in.Read(1));
            d.face = in.NameOrOrdinal();
        }
        for (uint32_t i = 0; i < count && in.ok(); ++i) {
            in.Align4();
            Item item;
            in.Read(4);
            EXPECT_EQ(in.Read(4), 0u) << "extended style of item " << i;
            item.style = in.Read(4);
            item.x = in.Short(), item.y = in.Short(), item.cx = in.Short(), item.cy = in.Short();
            item.id = static_cast<int32_t>(in.Read(4));
            item.kind = ClassOf(in.NameOrOrdinal());
            item.text = in.NameOrOrdinal();
            in.Skip(in.Read(2));
            d.items.push_back(item);
        }
        EXPECT_TRUE(in.ok()) << "template " << id << " is cut short";
        return d;
    }

    HMODULE m_module = nullptr;
};

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
constexpr DWORD kHiddenChild = WS_CHILD;
constexpr DWORD kButton = BS_PUSHBUTTON | WS_TABSTOP;
constexpr DWORD kEdit = ES_LEFT | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP;
constexpr DWORD kLabel = SS_RIGHT | SS_CENTERIMAGE | WS_GROUP;

TEST_F(ResourceTest, MainDialogIsLaidOutAsDesigned) {
    Dialog d = ReadDialog(IDD_CONVERTER_DIALOG);
    EXPECT_EQ(d.style, static_cast<DWORD>(WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU |
                                          DS_MODALFRAME | DS_CENTER | DS_SETFONT));
    EXPECT_EQ(d.exStyle, static_cast<DWORD>(WS_EX_APPWINDOW));
    EXPECT_EQ(d.title, "Tabrel CSV Converter V3.0.6");
    EXPECT_EQ((std::vector<int>{d.x, d.y, d.cx, d.cy}), (std::vector<int>{0, 0, 248, 84}));
    EXPECT_EQ(d.face, "Courier New");
    EXPECT_EQ((std::vector<int>{d.points, d.weight, d.italic, d.charset}),
              (std::vector<int>{8, 0, 0, DEFAULT_CHARSET}));
    // In the Tab order: the top row, then each row's label, and for each direction its field
    // before its button.
    constexpr DWORD kRowLabel = SS_LEFT | SS_CENTERIMAGE | WS_GROUP;
    const std::vector<Item> expected = {
        {1010, "Button", "&Direction", 7, 7, 41, 14, kChild | kButton},
        {1008, "Static", "From CSV to PDB:", 122, 7, 66, 13, kHiddenChild | kLabel},
        {1015, "Static", "From PDB to CSV:", 122, 7, 66, 13, kChild | kLabel},
        {1003, "Button", "&Transfer", 191, 7, 50, 14, kChild | BS_DEFPUSHBUTTON | WS_TABSTOP},
        {1018, "Static", "&Source:", 7, 30, 32, 13, kChild | kRowLabel},
        {1005, "Edit", "", 41, 30, 158, 13, kChild | kEdit},
        {1001, "Button", "&CSV", 204, 30, 37, 14, kChild | kButton},
        {1013, "Edit", "", 41, 30, 158, 13, kHiddenChild | kEdit},
        {1011, "Button", "Ta&brel", 204, 30, 37, 14, kHiddenChild | kButton},
        {1019, "Static", "Tar&get:", 7, 45, 32, 13, kChild | kRowLabel},
        {1004, "Edit", "", 41, 45, 158, 13, kChild | kEdit},
        {1000, "Button", "Ta&brel", 204, 45, 37, 14, kChild | kButton},
        {1014, "Edit", "", 41, 45, 158, 13, kHiddenChild | kEdit},
        {1012, "Button", "&CSV", 204, 45, 37, 14, kHiddenChild | kButton},
        {1017, "Button", "&Home Folder", 191, 63, 50, 14, kChild | kButton},
    };
    EXPECT_EQ(d.items, expected);
}

TEST_F(ResourceTest, UserDialogIsLaidOutAsDesigned) {
    Dialog d = ReadDialog(IDD_USER_SELECT);
    EXPECT_EQ(d.style,
              static_cast<DWORD>(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT));
    EXPECT_EQ(d.title, "Pilot Users");
    EXPECT_EQ((std::vector<int>{d.cx, d.cy}), (std::vector<int>{200, 150}));
    EXPECT_EQ(d.face, "MS Sans Serif");
    EXPECT_EQ(d.points, 8);
    const std::vector<Item> expected = {
        {1005, "ListBox", "", 7, 22, 186, 121,
         kChild | WS_BORDER | WS_VSCROLL | WS_HSCROLL | WS_TABSTOP | LBS_NOTIFY |
             LBS_NOINTEGRALHEIGHT},
        {-1, "Static", "Select User Name:", 7, 7, 120, 11,
         kChild | SS_LEFT | SS_CENTERIMAGE | WS_GROUP},
        {IDCANCEL, "Button", "", 169, 5, 24, 15, kHiddenChild | BS_DEFPUSHBUTTON | WS_TABSTOP},
    };
    EXPECT_EQ(d.items, expected);
}

TEST_F(ResourceTest, IconHasA32AndA16PixelImageIn16Colours) {
    std::vector<BYTE> group = Resource(IDR_MAINFRAME, RT_GROUP_ICON);
    ASSERT_GE(group.size(), 6u);
    TemplateReader in(group.data(), group.size());
    EXPECT_EQ(in.Read(2), 0u);
    EXPECT_EQ(in.Read(2), 1u);
    uint32_t count = in.Read(2);
    std::vector<std::vector<uint32_t>> images;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t width = in.Read(1), height = in.Read(1), colours = in.Read(1);
        in.Read(1);
        uint32_t planes = in.Read(2), bits = in.Read(2);
        in.Read(4);
        in.Read(2);
        images.push_back({width, height, colours, planes, bits});
    }
    ASSERT_TRUE(in.ok());
    EXPECT_EQ(images, (std::vector<std::vector<uint32_t>>{{32, 32, 16, 1, 4}, {16, 16, 16, 1, 4}}));
}

}  // namespace
}  // namespace tabrel::ui::testing
