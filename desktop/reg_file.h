// The registry file store's tree of keys and values, and its text form: the .reg export format
// of the Windows registry editor, so that a store can be read, edited and moved by hand.
//
// Names compare as the Windows registry compares them: ASCII letters without regard to case,
// every other byte as it is. A name keeps the case it was first given. Data are kept as bytes
// with the type number of the Win32 registry; strings are single-byte texts.
//
// Text layout, one item per line (written with CR LF line ends; CR LF or LF read):
//
//   EF BB BF                       optional UTF-8 byte order mark before the header (read only)
//   REGEDIT4                       header; "Windows Registry Editor Version 5.00" is read too
//                                  (blank line)
//   [HKEY_CURRENT_USER\a\b]        a key: root, then key names; the root alone for its values
//   "name"="text"                  REG_SZ whose data is printable bytes and one closing NUL;
//                                  \\ and \" escaped (\n, \r and \0 also read)
//   @=...                          the key's default value, whose name is empty
//   "name"=dword:0000002a          REG_DWORD of 4 bytes, most significant digit first
//   "name"=hex:01,ff               REG_BINARY: bytes as two hex digits, comma-separated
//   "name"=hex(1):41,0a,00         any other type (hex number) or data that fits none of the
//                                  above; a line that ends in "\" continues on the next one
//   ; text                         comment (read only; blank lines are skipped)
//
// Printable bytes are 0x20-0x7E and 0x80-0xFF. Roots other than HKEY_CURRENT_USER and
// HKEY_LOCAL_MACHINE, deletions ("[-key]", "name"=-) and any other line make a file unreadable.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace tabrel {

inline constexpr uint32_t kRegTypeBinary = 3;  // REG_BINARY
// The Win32 registry nests keys at most this deep below a root.
inline constexpr uint32_t kRegMaxKeyDepth = 512;

// Orders names as the registry compares them.
struct RegNameLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
};

struct RegValue {
    uint32_t type = 0;
    std::string data;
};

struct RegTreeKey {
    std::map<std::string, std::unique_ptr<RegTreeKey>, RegNameLess> subkeys;
    // The default value has the empty name.
    std::map<std::string, RegValue, RegNameLess> values;
};

struct RegTree {
    RegTreeKey currentUser;
    RegTreeKey localMachine;
};

// A key name is one or more printable bytes other than the separator "\".
bool IsValidRegKeyName(std::string_view name);
// A value name is printable bytes; the empty name is the default value.
bool IsValidRegValueName(std::string_view name);

// Reads text into tree, which must be empty. An empty text is an empty registry. Returns false
// when the text is not a registry file as described above; tree then holds some part of it.
bool ParseRegFile(std::string_view text, RegTree* tree);
// The same; on failure problem says what is wrong with the file ("it does not start with the
// line REGEDIT4", "it is UTF-16 text" for the registry editor's own export, "its line 3 is
// no key, value or comment line ...").
bool ParseRegFile(std::string_view text, RegTree* tree, std::string* problem);

// Returns tree as registry file text: keys sorted by name, parents before children, every key
// below a root written (empty ones too), a root written only when it holds values.
std::string FormatRegFile(const RegTree& tree);

}  // namespace tabrel
