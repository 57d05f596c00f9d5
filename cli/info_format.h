// The info command's output: what InspectSheetDb found in a sheet database, as text lines for
// people or as one JSON object for programs. Parts the reader did not get to are left out of
// the text and null in the JSON.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "cli/workbook_form.h"
#include "engine/sheet_db_info.h"

namespace tabrel {

// A JSON string from UTF-8 text; windows1252 converts each byte from Windows-1252 first, and
// writes the five bytes that Windows-1252 leaves undefined as \u0081 and so on. Without it, a
// byte that is in no valid UTF-8 sequence is written as the escape \uDCxx, xx being the byte:
// a lone low surrogate, which no text holds, as Python's "surrogateescape" writes such bytes.
std::string JsonString(std::string_view text, bool windows1252);

// utf8: show the database name converted from Windows-1252 to UTF-8 rather than as its bytes.
// lookalike: what a file that is no database looks like (NotADatabaseHint); the header's
// fields are then left out. Bytes of the file name that a terminal would act on (a line feed)
// are written as \xNN.
void WriteInfoText(std::ostream& out, const std::string& file, const SheetDbInfo& info, bool utf8,
                   const std::optional<std::string>& lookalike = std::nullopt);

// The JSON text is UTF-8: the database name is converted from Windows-1252, its bytes that
// Windows-1252 leaves undefined written as \u0081 and so on. lookalike as for WriteInfoText,
// under the key "looks_like" (null for a database); the header's fields are then null.
void WriteInfoJson(std::ostream& out, const std::string& file, const SheetDbInfo& info,
                   const std::optional<std::string>& lookalike = std::nullopt);

// The JSON object for a file that could not be read at all: the file and an "error" object
// with the status, its message and the system's reason.
void WriteInfoJsonError(std::ostream& out, const std::string& file, ConvStatus status,
                        const std::string& reason);

// What info tells of a workbook: the file and its size, what DescribeWorkbook read (its
// worksheets, which is the sheet and which the second worksheet, the database it was written
// from, the cells), why to-pdb would refuse it (reason, when status is not kStatusOk), and
// the hint that the text form gives of what the file is (NotADatabaseHint).
struct WorkbookInfo {
    uint64_t fileSize = 0;
    WorkbookContents summary;
    ConvStatus status = kStatusOk;
    std::string reason;
    std::string hint;
};

void WriteWorkbookInfoText(std::ostream& out, const std::string& file, const WorkbookInfo& info,
                           bool utf8);
void WriteWorkbookInfoJson(std::ostream& out, const std::string& file, const WorkbookInfo& info);

}  // namespace tabrel
