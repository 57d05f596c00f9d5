/*
 * Unpacks a workbook with minizip and parses its XML parts with expat, turning them into plain
 * structures that a test can compare. ReadArchive lists the raw zip entries with their bytes,
 * while ReadWorkbook resolves sheets down to cell texts, number formats and sizes. ReadWorkbook
 * goes from the sheet list to the relationships, shared strings and styles, and reads the sheets
 * last, because their cells refer to those by id or index. Parse drives the handlers that each
 * step fills in, and these gather their results in local variables captured by reference. Failures
 * surface as exceptions, not as partial results.
 */
#include "tests/workbook_check.h"

#include <expat.h>
#include <unzip.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string_view>

namespace tabrel::testing {
namespace {

// unique_ptr calls its deleter for a non-null handle alone, so a failed open closes nothing, while
// an exception during reading still closes the archive.
struct ZipClose {
    void operator()(void* zip) const { unzClose(zip); }
};
using Zip = std::unique_ptr<void, ZipClose>;

// Makes name the archive's current entry, so a caller in the middle of a directory walk loses its
// place. The lookup is case-sensitive.
std::string ReadMember(void* zip, const std::string& name) {
    if (unzLocateFile(zip, name.c_str(), 1) != UNZ_OK || unzOpenCurrentFile(zip) != UNZ_OK) {
        throw std::runtime_error("workbook has no " + name);
    }
    std::string bytes;
    char buffer[65536];
    int n = 0;
    while ((n = unzReadCurrentFile(zip, buffer, sizeof buffer)) > 0) {
        bytes.append(buffer, static_cast<size_t>(n));
    }
    // minizip reports a CRC mismatch on closing, once the whole entry has been read, so the result
    // must be kept. Closing comes before the test of n so that the entry is closed after a failed
    // read too.
    const int closed = unzCloseCurrentFile(zip);
    if (n < 0) {
        throw std::runtime_error("cannot unpack " + name);
    }
    if (closed != UNZ_OK) {
        throw std::runtime_error(name + ": its CRC-32 or size does not match its bytes");
    }
    return bytes;
}

using Attributes = std::map<std::string, std::string>;
// The callbacks for one Parse call; an empty one is skipped.
struct Handlers {
    std::function<void(std::string_view, const Attributes&)> start;
    std::function<void(std::string_view)> end;
    std::function<void(std::string_view)> text;
};

// Drops a namespace prefix, so "r:id" becomes "id" and a part reads the same whichever prefix it
// uses. The view points into name and lives no longer than it.
std::string_view LocalName(const char* name) {
    std::string_view n(name);
    size_t colon = n.find(':');
    return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

void Parse(const std::string& xml, Handlers& handlers, const std::string& what) {
    std::unique_ptr<XML_ParserStruct, void (*)(XML_Parser)> parser(XML_ParserCreate("UTF-8"),
                                                                   XML_ParserFree);
    // expat takes plain C function pointers, so the lambdas capture nothing and reach the handlers
    // through this pointer.
    XML_SetUserData(parser.get(), &handlers);
    XML_SetElementHandler(
        parser.get(),
        [](void* data, const XML_Char* name, const XML_Char** attributes) {
            Attributes map;
            // expat passes names and values alternately in one array that ends with a null
            // pointer.
            for (size_t i = 0; attributes[i] != nullptr; i += 2) {
                map[std::string(LocalName(attributes[i]))] = attributes[i + 1];
            }
            auto* h = static_cast<Handlers*>(data);
            if (h->start) {
                h->start(LocalName(name), map);
            }
        },
        [](void* data, const XML_Char* name) {
            auto* h = static_cast<Handlers*>(data);
            if (h->end) {
                h->end(LocalName(name));
            }
        });
    XML_SetCharacterDataHandler(parser.get(), [](void* data, const XML_Char* s, int len) {
        auto* h = static_cast<Handlers*>(data);
        if (h->text) {
            h->text(std::string_view(s, static_cast<size_t>(len)));
        }
    });
    if (XML_Parse(parser.get(), xml.data(), static_cast<int>(xml.size()), 1) != XML_STATUS_OK) {
        throw std::runtime_error(what + ": " + XML_ErrorString(XML_GetErrorCode(parser.get())));
    }
}

// Three bytes are enough, as Unescape passes four hex digits, at most 0xFFFF. For example, 0xE9
// gives C3 A9.
void PutUtf8(uint32_t c, std::string& out) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Decodes the _xHHHH_ escapes of a workbook text, left to right.
std::string Unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        // An escape is seven characters long, and the search must stop exactly at the closing
        // underscore, which proves the four characters before it to be hex digits. The length is
        // tested before text[i + 6] is read.
        if (text.compare(i, 2, "_x") == 0 && i + 7 <= text.size() && text[i + 6] == '_' &&
            text.find_first_not_of("0123456789abcdefABCDEF", i + 2) == i + 6) {
            PutUtf8(static_cast<uint32_t>(std::stoul(text.substr(i + 2, 4), nullptr, 16)), out);
            // Decoded characters are not scanned again: "_x005F_x000D_" gives "_" and then the
            // plain "x000D_", so the result is the literal text "_x000D_".
            i += 7;
        } else {
            out.push_back(text[i++]);
        }
    }
    return out;
}

// "AB12" -> row 12, column 28.
void CellPosition(const std::string& ref, int& row, int& column) {
    size_t i = 0;
    column = 0;
    while (i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z') {
        // Base 26 with digits 1 to 26 and no zero: "Z" is 26, and "AB" goes from 1 to 1 * 26 + 2 =
        // 28.
        column = column * 26 + (ref[i++] - 'A' + 1);
    }
    // stoi throws when no number follows the capital letters.
    row = std::stoi(ref.substr(i));
}

std::string BuiltInFormat(int id) {
    switch (id) {
        case 0:
            return "General";
        case 49:
            return "@";
        default:
            // Other ids keep their number in the text, so that a comparison still tells them
            // apart.
            return "builtin " + std::to_string(id);
    }
}

}  // namespace

// Returns the first match in reading order, or null for a cell that the sheet does not hold. The
// pointer leads into cells and must not outlive them.
const WorkbookCell* Worksheet::At(int row, int column) const {
    for (const WorkbookCell& cell : cells) {
        if (cell.row == row && cell.column == column) {
            return &cell;
        }
    }
    return nullptr;
}

std::vector<uint32_t> CodePoints(const std::string& utf8) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        // The high bits of the lead byte give the length; 0 marks a byte that cannot start a
        // sequence, such as a stray continuation byte.
        size_t length = b < 0x80         ? 1
                        : (b >> 5) == 6  ? 2
                        : (b >> 4) == 14 ? 3
                        : (b >> 3) == 30 ? 4
                                         : 0;
        if (length == 0 || i + length > utf8.size()) {
            throw std::runtime_error("bad UTF-8");
        }
        // The mask keeps the payload of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07
        // for four. C3 A9 gives 3, then (3 << 6) | 0x29 = 0xE9.
        uint32_t c = length == 1 ? b : b & (0x7Fu >> length);
        for (size_t k = 1; k < length; ++k) {
            c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        }
        out.push_back(c);
        i += length;
    }
    return out;
}

std::vector<ArchiveEntry> ReadArchive(const std::string& path) {
    Zip zip(unzOpen64(path.c_str()));
    if (!zip) {
        throw std::runtime_error(path + " is no zip archive");
    }
    std::vector<ArchiveEntry> entries;
    for (int at = unzGoToFirstFile(zip.get()); at == UNZ_OK; at = unzGoToNextFile(zip.get())) {
        char name[1024];
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(zip.get(), &info, name, sizeof name, nullptr, 0, nullptr, 0) !=
            UNZ_OK) {
            throw std::runtime_error(path + ": an entry of the directory cannot be read");
        }
        ArchiveEntry entry;
        entry.name = name;
        entry.method = static_cast<int>(info.compression_method);
        entry.dosDate = info.dosDate;
        entries.push_back(entry);
    }
    // Reading waits until the walk is over, because ReadMember moves the current entry from which
    // unzGoToNextFile steps on.
    for (ArchiveEntry& entry : entries) {
        entry.bytes = ReadMember(zip.get(), entry.name);
    }
    return entries;
}

std::vector<Worksheet> ReadWorkbook(const std::string& path) {
    Zip zip(unzOpen64(path.c_str()));
    if (!zip) {
        throw std::runtime_error(path + " is no zip archive");
    }
    std::vector<Worksheet> sheets;
    // Runs parallel to sheets: the relationship id at i belongs to the sheet at i.
    std::vector<std::string> sheetIds;
    Handlers workbook;
    workbook.start = [&](std::string_view name, const Attributes& a) {
        if (name == "sheet") {
            Worksheet sheet;
            sheet.name = a.at("name");
            sheet.state = a.contains("state") ? a.at("state") : "";
            sheets.push_back(sheet);
            // This is the "r:id" attribute without its prefix; "sheetId" stays a separate key.
            sheetIds.push_back(a.at("id"));
        }
    };
    Parse(ReadMember(zip.get(), "xl/workbook.xml"), workbook, "workbook.xml");

    std::map<std::string, std::string> targets;
    Handlers rels;
    rels.start = [&](std::string_view name, const Attributes& a) {
        if (name == "Relationship") {
            targets[a.at("Id")] = a.at("Target");
        }
    };
    Parse(ReadMember(zip.get(), "xl/_rels/workbook.xml.rels"), rels, "workbook.xml.rels");

    std::vector<std::string> shared;
    {
        Handlers strings;
        bool inText = false;
        std::string current;
        strings.start = [&](std::string_view name, const Attributes&) {
            if (name == "si") {
                // Cleared per item and not per "t", so that the runs of a formatted text join into
                // one string.
                current.clear();
            } else if (name == "t") {
                inText = true;
            }
        };
        strings.end = [&](std::string_view name) {
            if (name == "t") {
                inText = false;
            } else if (name == "si") {
                // An empty item is stored too, since cells refer to the strings by position.
                shared.push_back(Unescape(current));
            }
        };
        strings.text = [&](std::string_view s) {
            if (inText) {
                // expat may deliver one text in several pieces, hence the append.
                current.append(s);
            }
        };
        // The part is optional: a workbook may hold its texts in the cells themselves.
        if (unzLocateFile(zip.get(), "xl/sharedStrings.xml", 1) == UNZ_OK) {
            Parse(ReadMember(zip.get(), "xl/sharedStrings.xml"), strings, "sharedStrings.xml");
        }
    }

    std::map<int, std::string> customFormats;
    std::vector<std::pair<int, bool>> cellFormats;  // number format id, wraps
    {
        Handlers styles;
        // "xf" elements also occur under "cellStyleXfs"; counting those would shift the indices
        // that cells use.
        bool inCellXfs = false;
        styles.start = [&](std::string_view name, const Attributes& a) {
            if (name == "numFmt") {
                customFormats[std::stoi(a.at("numFmtId"))] = a.at("formatCode");
            } else if (name == "cellXfs") {
                inCellXfs = true;
            } else if (name == "xf" && inCellXfs) {
                cellFormats.emplace_back(a.contains("numFmtId") ? std::stoi(a.at("numFmtId")) : 0,
                                         false);
            } else if (name == "alignment" && inCellXfs && !cellFormats.empty()) {
                // "alignment" is nested in its "xf", so it belongs to the format added last.
                cellFormats.back().second = a.contains("wrapText") && a.at("wrapText") == "1";
            }
        };
        styles.end = [&](std::string_view name) {
            if (name == "cellXfs") {
                inCellXfs = false;
            }
        };
        Parse(ReadMember(zip.get(), "xl/styles.xml"), styles, "styles.xml");
    }

    for (size_t i = 0; i < sheets.size(); ++i) {
        Worksheet& sheet = sheets[i];
        Handlers cells;
        WorkbookCell cell;
        bool inValue = false;
        std::string value;
        cells.start = [&](std::string_view name, const Attributes& a) {
            if (name == "c") {
                cell = WorkbookCell{};
                CellPosition(a.at("r"), cell.row, cell.column);
                cell.type = a.contains("t") ? a.at("t") : "";
                // A cell without "s" uses format 0. An index beyond the list falls back to id 0,
                // "General", without wrapping.
                const size_t style = a.contains("s") ? std::stoul(a.at("s")) : 0;
                const auto [id, wraps] = style < cellFormats.size()
                                             ? cellFormats[style]
                                             : std::pair<int, bool>{0, false};
                cell.numberFormat =
                    customFormats.contains(id) ? customFormats.at(id) : BuiltInFormat(id);
                cell.wraps = wraps;
                value.clear();
            } else if (name == "v" || name == "t") {
                inValue = true;
                // Set even when the element is empty, which tells an empty text from a cell that
                // has formatting alone.
                cell.hasValue = true;
            } else if (name == "col") {
                // One "col" element covers an inclusive range: min 2 and max 4 set the width of
                // columns 2, 3 and 4.
                for (int c = std::stoi(a.at("min")); c <= std::stoi(a.at("max")); ++c) {
                    sheet.columnWidths[c] = std::stod(a.at("width"));
                }
            } else if (name == "row" && a.contains("ht")) {
                sheet.rowHeights[std::stoi(a.at("r"))] = std::stod(a.at("ht"));
            }
        };
        cells.end = [&](std::string_view name) {
            if (name == "v" || name == "t") {
                inValue = false;
            } else if (name == "c") {
                // For type "s" the value is an index, so "3" picks the fourth shared string. That
                // string was unescaped when stored, and a second pass could decode text meant
                // literally. Without hasValue, stoul would throw on the empty value.
                if (cell.type == "s" && cell.hasValue) {
                    cell.text = shared.at(std::stoul(value));
                } else {
                    cell.text = Unescape(value);
                }
                sheet.cells.push_back(cell);
            }
        };
        cells.text = [&](std::string_view s) {
            if (inValue) {
                value.append(s);
            }
        };
        // The targets are taken as relative to the "xl" folder. An id without a relationship makes
        // at() throw.
        Parse(ReadMember(zip.get(), "xl/" + targets.at(sheetIds[i])), cells, sheet.name);
    }
    return sheets;
}

}  // namespace tabrel::testing
