/*
 * Turns registry text in the REGEDIT4 form into a RegTree and a RegTree back into such text.
 * Reading goes through RegFileParser, which pulls lines from a LineReader, checks the header and
 * then parses key lines and value lines; a key line sets the key that the value lines after it
 * fill. Hex data may pull further lines from the same reader, so the reader's count also tells
 * where a parse failed. Writing walks the tree depth first and picks for a value the quoted, dword
 * or hex form, whichever keeps its type and bytes.
 */
#include "desktop/reg_file.h"

#include <algorithm>
#include <cstdio>

#include "desktop/registry_backend.h"
#include "platform/byte_order.h"
#include "platform/text.h"

namespace tabrel {
namespace {

constexpr std::string_view kHeader = "REGEDIT4";
// The byte order marks that start a UTF-16 text, as the registry editor of Windows writes one.
constexpr std::string_view kUtf16LittleEndianMark = "\xFF\xFE";
constexpr std::string_view kUtf16BigEndianMark = "\xFE\xFF";
// Accepted as the first line just like REGEDIT4, with the same rules for the lines after it; the
// output starts with kHeader.
constexpr std::string_view kHeaderVersion5 = "Windows Registry Editor Version 5.00";
constexpr std::string_view kCurrentUserName = "HKEY_CURRENT_USER";
constexpr std::string_view kLocalMachineName = "HKEY_LOCAL_MACHINE";
constexpr std::string_view kDwordPrefix = "dword:";
constexpr std::string_view kBinaryPrefix = "hex:";
constexpr std::string_view kTypedHexPrefix = "hex(";
constexpr std::string_view kLineEnd = "\r\n";
// A hex line is continued with "\" at its end and an indented next line.
constexpr std::string_view kContinuationIndent = "  ";
// Parts the names of a key path and, as the last character of a hex line, also marks that the data
// goes on in the next line.
constexpr char kSeparator = '\\';
constexpr char kDefaultValueName = '@';
constexpr char kComment = ';';
// Eight hex digits fill the 32 bits of a type; the number after "dword:" has the same limit.
constexpr size_t kMaxTypeDigits = 8;
// Hex lines are wrapped so that no line, its "\" included, is longer than this.
constexpr size_t kMaxLineWidth = 80;

// Bytes from 0x80 up pass, whatever character they belong to; the cast is needed because a plain
// char may be signed. Control characters and 0x7F do not pass: a line feed inside a quoted text
// would end its line.
bool IsPrintable(char c) {
    auto byte = static_cast<unsigned char>(c);
    return (byte >= 0x20 && byte <= 0x7E) || byte >= 0x80;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view TrimLeft(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    return text;
}

std::string_view Trim(std::string_view text) {
    text = TrimLeft(text);
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// Parses 1 to maxDigits hex digits, all of text, into *number.
bool ParseHexNumber(std::string_view text, size_t maxDigits, uint32_t* number) {
    if (text.empty() || text.size() > maxDigits) {
        return false;
    }
    // Each digit shifts the result by four bits, so maxDigits may be 8 at most: a ninth digit
    // would push the first one out. "1F" gives 1, then 0x1F. A failure leaves *number as it was.
    uint32_t result = 0;
    for (char c : text) {
        int digit = HexDigitValue(c);
        if (digit < 0) {
            return false;
        }
        result = (result << 4) | static_cast<uint32_t>(digit);
    }
    *number = result;
    return true;
}

// The lines of a text, without their LF and a CR before it.
class LineReader {
public:
    explicit LineReader(std::string_view text) : m_text(text) {}

    bool Next(std::string_view* line) {
        if (m_next >= m_text.size()) {
            return false;
        }
        size_t end = m_text.find('\n', m_next);
        if (end == std::string_view::npos) {
            end = m_text.size();
        }
        std::string_view found = m_text.substr(m_next, end - m_next);
        // After a last line without a line feed this is one past the end, which the >= above
        // allows for. In "a\r\nb" the first call finds the end at 2 and gives "a", the second
        // starts at 3, gives "b" and sets 5, and the third returns false.
        m_next = end + 1;
        if (!found.empty() && found.back() == '\r') {
            found.remove_suffix(1);
        }
        *line = found;
        ++m_number;
        return true;
    }
    // The number of the line that Next gave last, from 1.
    size_t number() const { return m_number; }

private:
    std::string_view m_text;
    size_t m_next = 0;
    size_t m_number = 0;
};

// Parses one text, once, since the line reader cannot go back. Keys and values enter the tree as
// they are read, so a parse that fails leaves in it what came before the bad line.
class RegFileParser {
public:
    RegFileParser(std::string_view text, RegTree* tree) : m_lines(text), m_tree(tree) {}

    // After a Parse that failed: the line it failed on (a line that continues on the next
    // counts as the last of them).
    size_t failedLine() const { return m_lines.number(); }

    bool Parse() {
        std::string_view line;
        if (!m_lines.Next(&line)) {
            return true;  // the empty text
        }
        // Taken off before the trimming and the comparison, because the mark is no blank and the
        // header would not match behind it.
        if (line.starts_with(kUtf8ByteOrderMark)) {
            line.remove_prefix(kUtf8ByteOrderMark.size());
        }
        line = Trim(line);
        if (line != kHeader && line != kHeaderVersion5) {
            return false;
        }
        while (m_lines.Next(&line)) {
            line = Trim(line);
            if (line.empty() || line.front() == kComment) {
                continue;
            }
            // Stays false for a line that starts in any other way, which ends the parse.
            bool parsed = false;
            if (line.front() == '[') {
                parsed = ParseKeyLine(line);
            } else if (line.front() == '"' || line.front() == kDefaultValueName) {
                parsed = ParseValueLine(line);
            }
            if (!parsed) {
                return false;
            }
        }
        return true;
    }

private:
    // "[ROOT\name\name]": makes the key, and its parents, the one that values go to.
    bool ParseKeyLine(std::string_view line) {
        if (line.size() < 2 || line.back() != ']') {
            return false;
        }
        std::string_view path = line.substr(1, line.size() - 2);
        // Without a separator the whole path is the root name, and end is then the path's size, so
        // that the loop below does not run and the root itself takes the values.
        size_t end = std::min(path.find(kSeparator), path.size());
        std::string_view rootName = path.substr(0, end);
        RegTreeKey* key = nullptr;
        if (EqualsIgnoringAsciiCase(rootName, kCurrentUserName)) {
            key = &m_tree->currentUser;
        } else if (EqualsIgnoringAsciiCase(rootName, kLocalMachineName)) {
            key = &m_tree->localMachine;
        } else {
            return false;  // another root, or a deletion "[-...]"
        }
        uint32_t depth = 0;
        // Each round drops the name before it with its separator and takes the next. In
        // "HKEY_CURRENT_USER\A\B" end is 17 first, then the names are "A" and "B". A separator at
        // the end or two in a row give an empty name, which is refused.
        while (end < path.size()) {
            path.remove_prefix(end + 1);
            end = std::min(path.find(kSeparator), path.size());
            std::string_view name = path.substr(0, end);
            // The depth counts the names below the root, which itself does not count.
            if (!IsValidRegKeyName(name) || ++depth > kRegMaxKeyDepth) {
                return false;
            }
            // A key that is already there is kept, so two sections for one key add to the same
            // values.
            auto found = key->subkeys.find(name);
            if (found == key->subkeys.end()) {
                found =
                    key->subkeys.emplace(std::string(name), std::make_unique<RegTreeKey>()).first;
            }
            key = found->second.get();
        }
        // Set only when the whole path was good.
        m_key = key;
        return true;
    }

    // "name"=data or @=data, below the last key line.
    bool ParseValueLine(std::string_view line) {
        if (m_key == nullptr) {
            return false;
        }
        std::string name;
        // "@" leaves the name empty, which is how the tree holds a default value; a quoted empty
        // name comes to the same.
        if (line.front() == kDefaultValueName) {
            line.remove_prefix(1);
        } else if (!ParseQuoted(&line, &name) || !IsValidRegValueName(name)) {
            return false;
        }
        line = TrimLeft(line);
        if (line.empty() || line.front() != '=') {
            return false;
        }
        RegValue value;
        if (!ParseData(Trim(line.substr(1)), &value)) {
            return false;
        }
        // The last line for a name wins, with its type as well as its data.
        auto found = m_key->values.find(name);
        if (found == m_key->values.end()) {
            m_key->values.emplace(std::move(name), std::move(value));
        } else {
            found->second = std::move(value);
        }
        return true;
    }

    // The first characters choose the form: a quotation mark for a string, else one of the three
    // prefixes in either letter case. value is set only as far as the parse got, so it counts only
    // when this returns true.
    bool ParseData(std::string_view text, RegValue* value) {
        if (!text.empty() && text.front() == '"') {
            std::string data;
            if (!ParseQuoted(&text, &data) || !Trim(text).empty()) {
                return false;
            }
            // The closing NUL is part of a string's data but is not written in the quoted form;
            // AppendValue leaves it out again.
            data.push_back('\0');
            *value = RegValue{kRegTypeString, std::move(data)};
            return true;
        }
        if (StartsWithIgnoringAsciiCase(text, kDwordPrefix)) {
            uint32_t number = 0;
            if (!ParseHexNumber(text.substr(kDwordPrefix.size()), kMaxTypeDigits, &number)) {
                return false;
            }
            // Kept as bytes, lowest first: "dword:1" becomes 01 00 00 00.
            uint8_t bytes[kDwordSize];
            StoreLittleEndian32(bytes, number);
            *value = RegValue{kRegTypeDword, std::string(bytes, bytes + kDwordSize)};
            return true;
        }
        uint32_t type = kRegTypeBinary;
        if (StartsWithIgnoringAsciiCase(text, kBinaryPrefix)) {
            text.remove_prefix(kBinaryPrefix.size());
        } else if (StartsWithIgnoringAsciiCase(text, kTypedHexPrefix)) {
            text.remove_prefix(kTypedHexPrefix.size());
            // For "hex(2):41,00" the text is now "2):41,00": close is 1, the type is 2, and
            // dropping close + 2 characters leaves "41,00".
            size_t close = text.find(')');
            if (close == std::string_view::npos ||
                !ParseHexNumber(text.substr(0, close), kMaxTypeDigits, &type) ||
                text.substr(close + 1, 1) != ":") {
                return false;
            }
            text.remove_prefix(close + 2);
        } else {
            return false;  // a deletion "=-", or anything else
        }
        value->type = type;
        return ParseHexBytes(text, &value->data);
    }

    // Comma-separated bytes of one or two hex digits, continued on the next line after a "\".
    bool ParseHexBytes(std::string_view text, std::string* data) {
        std::string joined(text);
        // Pulls the lines straight from the reader, so Parse does not see them and a comment or
        // blank line among them is not skipped but joined. "41,\" followed by "  42" gives
        // "41,42"; the comma has to stand before the "\". A text that ends after a "\" is refused.
        while (!joined.empty() && joined.back() == kSeparator) {
            joined.pop_back();
            std::string_view next;
            if (!m_lines.Next(&next)) {
                return false;
            }
            joined.append(Trim(next));
        }
        std::string_view rest = Trim(joined);
        data->clear();
        // "hex:" with nothing behind it is a value of no bytes, not an error.
        if (rest.empty()) {
            return true;
        }
        for (;;) {
            size_t comma = std::min(rest.find(','), rest.size());
            uint32_t byte = 0;
            if (!ParseHexNumber(Trim(rest.substr(0, comma)), 2, &byte)) {
                return false;  // also an empty item, as after a final comma
            }
            data->push_back(static_cast<char>(byte));
            if (comma == rest.size()) {
                return true;
            }
            rest.remove_prefix(comma + 1);
        }
    }

    // Reads a quoted text at the start of *text, unescaping it, and moves *text behind it.
    static bool ParseQuoted(std::string_view* text, std::string* out) {
        // Works on a copy, so *text moves only on success. out is added to, not cleared, and may
        // hold part of the text after a failure.
        std::string_view in = *text;
        if (in.empty() || in.front() != '"') {
            return false;
        }
        for (size_t i = 1; i < in.size(); ++i) {
            char c = in[i];
            if (c == '"') {
                *text = in.substr(i + 1);
                return true;
            }
            if (c != '\\') {
                out->push_back(c);
                continue;
            }
            if (++i == in.size()) {
                return false;
            }
            // A line feed, carriage return or NUL can come out of here. String data may hold them,
            // but value names may not: IsValidRegValueName refuses them afterwards.
            switch (in[i]) {
                case '\\':
                case '"':
                    out->push_back(in[i]);
                    break;
                case 'n':
                    out->push_back('\n');
                    break;
                case 'r':
                    out->push_back('\r');
                    break;
                case '0':
                    out->push_back('\0');
                    break;
                default:
                    return false;
            }
        }
        return false;  // no closing quotation mark
    }

    LineReader m_lines;
    RegTree* m_tree;
    RegTreeKey* m_key = nullptr;  // where value lines go; none before the first key line
};

// Escapes only the backslash and the quotation mark, so text must be free of control characters.
// For data IsPlainString sees to that; names have to meet IsValidRegValueName.
void AppendQuoted(std::string& out, std::string_view text) {
    out.push_back('"');
    for (char c : text) {
        if (c == '\\' || c == '"') {
            out.push_back('\\');
        }
        out.push_back(c);
    }
    out.push_back('"');
}

// A REG_SZ that the quoted form carries: printable bytes and exactly one NUL, at the end.
bool IsPlainString(const RegValue& value) {
    return value.type == kRegTypeString && !value.data.empty() && value.data.back() == '\0' &&
           std::all_of(value.data.begin(), value.data.end() - 1, IsPrintable);
}

void AppendHexBytes(std::string& out, size_t lineStart, std::string_view data) {
    // The name and the prefix already written count toward the width, hence lineStart. A
    // continuation line starts at column 2 and each byte with its comma takes 3, so it holds 25
    // bytes: at column 77 the next would need 81.
    size_t column = out.size() - lineStart;
    for (size_t i = 0; i < data.size(); ++i) {
        // Room for "xx," and a "\" behind it.
        if (column + 4 > kMaxLineWidth) {
            out.append(1, kSeparator).append(kLineEnd).append(kContinuationIndent);
            column = kContinuationIndent.size();
        }
        // Without the cast a byte from 0x80 up could be negative and index before the digits.
        auto byte = static_cast<unsigned char>(data[i]);
        out.push_back(kLowerHexDigits[byte >> 4]);
        out.push_back(kLowerHexDigits[byte & 0xF]);
        column += 2;
        if (i + 1 < data.size()) {
            out.push_back(',');
            ++column;
        }
    }
}

void AppendValue(std::string& out, const std::string& name, const RegValue& value) {
    size_t lineStart = out.size();
    if (name.empty()) {
        out.push_back(kDefaultValueName);
    } else {
        AppendQuoted(out, name);
    }
    out.push_back('=');
    if (IsPlainString(value)) {
        // Drops the closing NUL, which ParseData puts back.
        AppendQuoted(out, std::string_view(value.data).substr(0, value.data.size() - 1));
    } else if (value.type == kRegTypeDword && value.data.size() == kDwordSize) {
        uint32_t number = LoadLittleEndian32(reinterpret_cast<const uint8_t*>(value.data.data()));
        char digits[16];
        std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(number));
        out.append(kDwordPrefix).append(digits);
    } else {
        // Also takes strings that the quoted form cannot carry and dwords of another size than
        // kDwordSize; their type number goes into the prefix, so that they read back with the same
        // type and bytes.
        if (value.type == kRegTypeBinary) {
            out.append(kBinaryPrefix);
        } else {
            char prefix[24];
            std::snprintf(prefix, sizeof prefix, "hex(%x):", static_cast<unsigned>(value.type));
            out.append(prefix);
        }
        AppendHexBytes(out, lineStart, value.data);
    }
    out.append(kLineEnd);
}

// Writes key at path, when asked, then its subkeys.
void AppendKey(std::string& out, std::string& path, const RegTreeKey& key, bool writeSection) {
    // A section is written even when the key has no values, as its line alone makes the key when
    // the text is read.
    if (writeSection) {
        out.append("[").append(path).append("]").append(kLineEnd);
        for (const auto& [name, value] : key.values) {
            AppendValue(out, name, value);
        }
        out.append(kLineEnd);
    }
    for (const auto& [name, subkey] : key.subkeys) {
        // path is one buffer for the whole walk. Each subkey adds its name and the resize takes it
        // off again, so that the next one starts from this key's path.
        size_t length = path.size();
        path.append(1, kSeparator).append(name);
        AppendKey(out, path, *subkey, true);
        path.resize(length);
    }
}

}  // namespace

// Compares with ASCII letters in lower case, so "Name" and "NAME" are the same name. The casts put
// bytes from 0x80 up behind ASCII whether or not char is signed.
bool RegNameLess::operator()(std::string_view a, std::string_view b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<unsigned char>(LowerAscii(x)) <
               static_cast<unsigned char>(LowerAscii(y));
    });
}

// The separator is refused because a name holding it would read back as two keys.
bool IsValidRegKeyName(std::string_view name) {
    return !name.empty() && std::all_of(name.begin(), name.end(),
                                        [](char c) { return IsPrintable(c) && c != kSeparator; });
}

// An empty name passes: it is the default value's.
bool IsValidRegValueName(std::string_view name) {
    return std::all_of(name.begin(), name.end(), IsPrintable);
}

bool ParseRegFile(std::string_view text, RegTree* tree) {
    return RegFileParser(text, tree).Parse();
}

bool ParseRegFile(std::string_view text, RegTree* tree, std::string* problem) {
    RegFileParser parser(text, tree);
    if (parser.Parse()) {
        return true;
    }
    if (size_t line = parser.failedLine(); line > 1) {
        *problem = "its line " + std::to_string(line) +
                   " is no key, value or comment line of a REGEDIT4 file";
    } else if (text.starts_with(kUtf16LittleEndianMark) || text.starts_with(kUtf16BigEndianMark)) {
        *problem =
            "it is UTF-16 text, as the Windows registry editor exports it: save it "
            "as UTF-8 (iconv -f UTF-16 -t UTF-8)";
    } else {
        *problem = "it does not start with the line REGEDIT4";
    }
    return false;
}

std::string FormatRegFile(const RegTree& tree) {
    std::string out;
    out.append(kHeader).append(kLineEnd).append(kLineEnd);
    std::string path(kCurrentUserName);
    // Both roots exist in every tree, so a root without values gets no section of its own; its
    // subkeys are written all the same.
    AppendKey(out, path, tree.currentUser, !tree.currentUser.values.empty());
    path = kLocalMachineName;
    AppendKey(out, path, tree.localMachine, !tree.localMachine.values.empty());
    return out;
}

}  // namespace tabrel
