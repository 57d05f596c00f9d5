/*
 * Writes the findings of info as aligned text lines or as one JSON object, for a sheet database or
 * a workbook. The public writers only format: they take a filled SheetDbInfo or WorkbookInfo and
 * put together small strings from the helpers above them. Text output escapes bytes that could
 * disturb a terminal, while JSON output passes its variable strings through JsonString. Parts that
 * could not be read are left out of the text but written as null in JSON, so that a program finds
 * the same keys for each database.
 */
#include "cli/info_format.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>

#include "cli/conversion_messages.h"
#include "cli/text_encoding.h"
#include "engine/cell_names.h"
#include "engine/status.h"

namespace tabrel {
namespace {

std::string Escaped(unsigned char byte, const char* format) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, format, static_cast<unsigned>(byte));
    return buffer;
}

// Bytes for a terminal: control characters (and, unless keepHigh, bytes from 0x80 on) as \xNN.
std::string Printable(std::string_view bytes, bool keepHigh) {
    std::string text;
    for (char c : bytes) {
        auto byte = static_cast<unsigned char>(c);
        // The unsigned copy matters: where char is signed, a byte such as 0xE9 would compare as
        // negative and fail both range tests.
        bool plain = (byte >= 0x20 && byte < 0x7F) || (keepHigh && byte >= 0x80);
        text += plain ? std::string(1, c) : Escaped(byte, "\\x%02X");
    }
    return text;
}

// The database name for the text output: its bytes, or with utf8 the UTF-8 form of its
// Windows-1252 text (bytes without one stay escaped).
std::string NameText(std::string_view name, bool utf8) {
    if (!utf8) {
        return Printable(name, true);
    }
    // Converted one byte at a time, so that a byte without a Windows-1252 character is escaped
    // alone and the rest of the name stays readable.
    std::string text;
    for (char c : name) {
        size_t bad = 0;
        std::string converted;
        auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && ConvertText(TextDirection::kWindows1252ToUtf8, std::string_view(&c, 1),
                                        converted, &bad)) {
            text += converted;
        } else {
            text += Escaped(byte, "\\x%02X");
        }
    }
    return text;
}

// Index and value pairs after their count: entries 1 with 80 and 4 with 0 give "2 entries: 1=80
// 4=0".
std::string EntriesText(std::span<const SheetEntry> entries) {
    if (entries.empty()) {
        return "none";
    }
    std::string text =
        std::to_string(entries.size()) + (entries.size() == 1 ? " entry:" : " entries:");
    for (const SheetEntry& entry : entries) {
        text += " " + std::to_string(entry.index) + "=" + std::to_string(entry.value);
    }
    return text;
}

// The first rule broken, in words: the message, then the status and the record in brackets.
std::string ProblemText(const SheetDbInfo& info) {
    if (info.problem == kStatusOk) {
        return "none";
    }
    std::string text = std::string(StatusMessage(info.problem)) + " (status " +
                       std::to_string(StatusNumber(info.problem));
    // The record is named only when the problem belongs to one, so the brackets read "(status N)"
    // or "(status N, record R)"; the closing one is added on return.
    if (info.problemRecord) {
        text += ", record " + std::to_string(*info.problemRecord);
    }
    return text + ")";
}

std::string JsonEntries(std::span<const SheetEntry> entries) {
    std::string json = "[";
    for (const SheetEntry& entry : entries) {
        // A length above 1 means that something follows the opening bracket, so the comma goes
        // before each entry but the first. An empty span gives "[]".
        json += (json.size() > 1 ? ", " : "");
        json += "{\"index\": " + std::to_string(entry.index) +
                ", \"value\": " + std::to_string(entry.value) + "}";
    }
    return json + "]";
}

// A template because the sheet numbers and the extra values are held in different containers; it
// needs only iteration and elements that std::to_string takes.
template <typename Values>
std::string JsonNumbers(const Values& values) {
    std::string json = "[";
    for (auto value : values) {
        json += (json.size() > 1 ? ", " : "") + std::to_string(value);
    }
    return json + "]";
}

}  // namespace

// Quotes text as a JSON string whatever bytes it holds. With windows1252 each high byte is
// converted by itself; otherwise the text is taken as UTF-8, and what does not decode is escaped
// byte by byte. No input is refused and no byte is dropped.
std::string JsonString(std::string_view text, bool windows1252) {
    std::string json = "\"";
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        auto byte = static_cast<unsigned char>(c);
        // Stays 1 in each branch except the one for a valid UTF-8 sequence, so the loop always
        // moves on, even over broken text.
        size_t length = 1;
        uint32_t codePoint = 0;
        if (c == '"' || c == '\\') {
            json += '\\';
            json += c;
        } else if (byte < 0x20 || byte == 0x7F) {
            json += Escaped(byte, "\\u%04X");
        } else if (byte < 0x80) {
            json += c;
        } else if (windows1252) {
            size_t bad = 0;
            std::string converted;
            bool ok = ConvertText(TextDirection::kWindows1252ToUtf8, std::string_view(&c, 1),
                                  converted, &bad);
            json += ok ? converted : Escaped(byte, "\\u%04X");
        } else if (DecodeUtf8(text, i, codePoint)) {
            // The whole sequence is copied unchanged: for the bytes C3 A9, length is 2 and the
            // loop goes on after both.
            length = Utf8SequenceLength(byte);
            json.append(text, i, length);
        } else {
            json += Escaped(byte, "\\uDC%02X");
        }
        i += length;
    }
    return json + "\"";
}

void WriteInfoText(std::ostream& out, const std::string& file, const SheetDbInfo& info, bool utf8,
                   const std::optional<std::string>& lookalike) {
    auto line = [&out](const char* label, const std::string& value) {
        char padded[16];
        // Labels are filled up to 12 columns so that the values line up. The longest label, "sheet
        // extra", has 11 characters, which leaves one space and fits the buffer.
        std::snprintf(padded, sizeof padded, "%-12s", label);
        out << padded << value << "\n";
    };
    line("file", Printable(file, true));
    line("size", std::to_string(info.fileSize) + " bytes");
    if (lookalike) {
        // No database at all: its header's fields would be the file's first bytes.
        line("problem", *lookalike + ": " + ProblemText(info));
        return;
    }
    line("name", NameText(info.name, utf8));
    // Unlike the name, type and creator have their high bytes escaped, with or without utf8.
    line("type", Printable(info.type, false));
    line("creator", Printable(info.creator, false));
    line("records", std::to_string(info.recordCount));
    if (info.version) {
        line("version", std::to_string(*info.version));
    }
    // The lines down to the cell order come from the sheet's head; without it the fields would
    // tell nothing about the file, so they are left out and only the problem follows.
    if (info.headRead) {
        line("sheet", std::to_string(info.sheetNumbers[0]) + " " +
                          std::to_string(info.sheetNumbers[1]) + " " +
                          std::to_string(info.sheetNumbers[2]));
        std::string extra;
        for (int32_t value : info.extraValues) {
            extra += (extra.empty() ? "" : " ") + std::to_string(value);
        }
        line("sheet extra", extra);
        line("record 1", EntriesText(info.record1));
        line("record 2", EntriesText(info.record2));
        line("cells", std::to_string(info.cells));
        line("rows", std::to_string(info.rows));
        line("columns", std::to_string(info.columns));
        std::string attributes;
        // Each attribute value with the number of cells that have it: value 0 in 12 cells and
        // value 3 in one give "0 (12 cells), 3 (1 cell)".
        for (const auto& [value, cells] : info.attributes) {
            attributes += (attributes.empty() ? "" : ", ") + std::to_string(value) + " (" +
                          std::to_string(cells) + (cells == 1 ? " cell)" : " cells)");
        }
        line("attributes", attributes.empty() ? "none" : attributes);
        // The count guards front(): the list of first records is read only when at least one
        // record is out of order. The line names the cell and the one before it, which shows where
        // the order breaks.
        if (info.cellOrder.count != 0) {
            const CellOrder::Record& first = info.cellOrder.first.front();
            line("order", std::to_string(info.cellOrder.count) +
                              (info.cellOrder.count == 1 ? " cell record" : " cell records") +
                              " out of order, the first record " + std::to_string(first.record) +
                              " (" + CellName(first.row, first.column) + " after " +
                              CellName(first.previousRow, first.previousColumn) + ")");
        }
    }
    line("problem", ProblemText(info));
}

// Writes the same keys in the same order for each database, with null for what is not known. A key
// added to one branch below must therefore be added to the list of nulls in the other.
void WriteInfoJson(std::ostream& out, const std::string& file, const SheetDbInfo& info,
                   const std::optional<std::string>& lookalike) {
    out << "{\n"
        << "  \"file\": " << JsonString(file, false) << ",\n"
        << "  \"size\": " << info.fileSize << ",\n";
    if (lookalike) {
        // No database at all: its header's fields would be the file's first bytes.
        for (const char* key : {"name", "type", "creator", "records", "version"}) {
            out << "  \"" << key << "\": null,\n";
        }
    } else {
        // These three are read as Windows-1252, so the JSON stays valid UTF-8 whatever bytes the
        // header holds. The file name above is taken as UTF-8 instead.
        out << "  \"name\": " << JsonString(info.name, true) << ",\n"
            << "  \"type\": " << JsonString(info.type, true) << ",\n"
            << "  \"creator\": " << JsonString(info.creator, true) << ",\n"
            << "  \"records\": " << info.recordCount << ",\n"
            << "  \"version\": " << (info.version ? std::to_string(*info.version) : "null")
            << ",\n";
    }
    out << "  \"looks_like\": " << (lookalike ? JsonString(*lookalike, false) : "null") << ",\n";
    // A lookalike is excluded here as well, so its sheet fields are null even if headRead is set.
    if (info.headRead && !lookalike) {
        // Left open in the loop; the closing bracket is written with the key below, which also
        // makes "[]" when there are no attributes.
        std::string attributes = "[";
        for (const auto& [value, cells] : info.attributes) {
            attributes += (attributes.size() > 1 ? ", " : "");
            attributes += "{\"value\": " + std::to_string(value) +
                          ", \"cells\": " + std::to_string(cells) + "}";
        }
        out << "  \"sheet\": " << JsonNumbers(info.sheetNumbers) << ",\n"
            << "  \"sheet_extra\": " << JsonNumbers(info.extraValues) << ",\n"
            << "  \"record1\": " << JsonEntries(info.record1) << ",\n"
            << "  \"record2\": " << JsonEntries(info.record2) << ",\n"
            << "  \"cells\": " << info.cells << ",\n"
            << "  \"rows\": " << info.rows << ",\n"
            << "  \"columns\": " << info.columns << ",\n"
            << "  \"attributes\": " << attributes << "],\n"
            << "  \"out_of_order\": ";
        if (info.cellOrder.count == 0) {
            out << "null,\n";
        } else {
            out << "{\"records\": " << info.cellOrder.count
                << ", \"first_record\": " << info.cellOrder.first.front().record << "},\n";
        }
    } else {
        for (const char* key : {"sheet", "sheet_extra", "record1", "record2", "cells", "rows",
                                "columns", "attributes", "out_of_order"}) {
            out << "  \"" << key << "\": null,\n";
        }
    }
    out << "  \"problem\": ";
    // The last key, so neither branch ends with a comma.
    if (info.problem == kStatusOk) {
        out << "null\n";
    } else {
        out << "{\"status\": " << info.problem
            << ", \"message\": " << JsonString(StatusMessage(info.problem), false)
            << ", \"record\": "
            << (info.problemRecord ? std::to_string(*info.problemRecord) : "null") << "}\n";
    }
    out << "}\n";
}

// Has an "error" object in place of the report's keys, so a program can tell the two apart by that
// key. The reason is written even when it is empty, where the message on standard error leaves it
// out.
void WriteInfoJsonError(std::ostream& out, const std::string& file, ConvStatus status,
                        const std::string& reason) {
    out << "{\n"
        << "  \"file\": " << JsonString(file, false) << ",\n"
        << "  \"error\": {\"status\": " << status
        << ", \"message\": " << JsonString(StatusMessage(status), false)
        << ", \"reason\": " << JsonString(reason, false) << "}\n"
        << "}\n";
}

namespace {

// The role of a worksheet in a workbook's summary, or nullptr.
const char* WorksheetRole(const WorkbookContents& summary, size_t index) {
    // The sheet is tested first, so an index that matched both would be given as the sheet. These
    // words go into the JSON as they are, and the text writer compares against "sheet" to choose
    // its wording.
    return index == summary.sheet ? "sheet" : index == summary.extras ? "data" : nullptr;
}

// Only the problem is set in a fresh SheetDbInfo, so that a workbook's problem line is worded by
// the same function as that of any other file that is not a database.
std::string WorkbookProblemText(const WorkbookInfo& info) {
    SheetDbInfo notADatabase;
    notADatabase.problem = kStatusNotTbRl;
    return info.hint + ": " + ProblemText(notADatabase);
}

}  // namespace

void WriteWorkbookInfoText(std::ostream& out, const std::string& file, const WorkbookInfo& info,
                           bool utf8) {
    auto line = [&out](const char* label, const std::string& value) {
        char padded[16];
        std::snprintf(padded, sizeof padded, "%-12s", label);
        out << padded << value << "\n";
    };
    const WorkbookContents& summary = info.summary;
    line("file", Printable(file, true));
    line("size", std::to_string(info.fileSize) + " bytes");
    // The worksheets are listed whether or not the conversion succeeds, which helps to see why a
    // workbook is refused. Two of them might read: 2: "A" (the sheet), "B".
    if (!summary.worksheets.empty()) {
        std::string names = std::to_string(summary.worksheets.size()) + ":";
        for (size_t i = 0; i < summary.worksheets.size(); ++i) {
            const char* role = WorksheetRole(summary, i);
            names +=
                std::string(i == 0 ? " " : ", ") + "\"" + VisibleText(summary.worksheets[i]) +
                "\"" +
                (role == nullptr                ? ""
                 : std::string(role) == "sheet" ? " (the sheet)"
                                                : " (what the database holds besides its texts)");
        }
        line("worksheets", names);
    }
    // The name and the written count depend on extrasRead and not on the status, so they can
    // appear for a refused workbook and be absent for one that converts.
    if (summary.extrasRead) {
        line("name", NameText(summary.databaseName, utf8));
        line("written", std::to_string(summary.writtenCells) +
                            (summary.writtenCells == 1 ? " cell" : " cells"));
    }
    if (info.status == kStatusOk) {
        line("cells", std::to_string(summary.cells));
        line("rows", std::to_string(summary.rows));
        line("columns", std::to_string(summary.columns));
    } else {
        // The specific reason from the conversion report is preferred; the general message of the
        // status stands in when the report gave none.
        line("to-pdb", "refuses it: " + VisibleText(info.reason.empty() ? StatusMessage(info.status)
                                                                        : info.reason));
    }
    line("problem", WorkbookProblemText(info));
}

// Keeps its keys fixed as the database writer does, but has two separate conditions for null: told
// covers the name and the written count, read covers the cell, row and column counts.
void WriteWorkbookInfoJson(std::ostream& out, const std::string& file, const WorkbookInfo& info) {
    const WorkbookContents& summary = info.summary;
    const bool told = summary.extrasRead;
    std::string worksheets = "[";
    for (size_t i = 0; i < summary.worksheets.size(); ++i) {
        const char* role = WorksheetRole(summary, i);
        worksheets += std::string(i == 0 ? "" : ", ") +
                      "{\"name\": " + JsonString(summary.worksheets[i], false) + ", \"role\": " +
                      (role ? "\"" + std::string(role) + "\"" : std::string("null")) + "}";
    }
    worksheets += "]";
    const bool read = info.status == kStatusOk;
    out << "{\n"
        << "  \"file\": " << JsonString(file, false) << ",\n"
        << "  \"size\": " << info.fileSize << ",\n"
        << "  \"form\": \"workbook\",\n"
        << "  \"worksheets\": " << worksheets << ",\n"
        << "  \"name\": " << (told ? JsonString(summary.databaseName, true) : "null") << ",\n"
        << "  \"written_cells\": " << (told ? std::to_string(summary.writtenCells) : "null")
        << ",\n"
        << "  \"cells\": " << (read ? std::to_string(summary.cells) : "null") << ",\n"
        << "  \"rows\": " << (read ? std::to_string(summary.rows) : "null") << ",\n"
        << "  \"columns\": " << (read ? std::to_string(summary.columns) : "null") << ",\n"
        << "  \"refused\": ";
    // Holds why to-pdb would not take the workbook, null when it would. It is apart from "problem"
    // below, which is present either way because a workbook is not a database.
    if (read) {
        out << "null,\n";
    } else {
        out << "{\"status\": " << info.status
            << ", \"message\": " << JsonString(StatusMessage(info.status), false)
            << ", \"reason\": " << JsonString(info.reason, false) << "},\n";
    }
    out << "  \"looks_like\": " << JsonString(info.hint, false) << ",\n"
        << "  \"problem\": {\"status\": " << kStatusNotTbRl
        << ", \"message\": " << JsonString(StatusMessage(kStatusNotTbRl), false)
        << ", \"record\": null}\n"
        << "}\n";
}

}  // namespace tabrel
