// The first bytes of a zip archive: its first entry's local file header starts with the
// signature "PK" 03 04 (the number 0x04034B50, little-endian). Workbooks (.xlsx) and
// OpenDocument files are zip archives; no CSV text starts so (03 and 04 are control characters
// that no spreadsheet writes), nor a sheet database (its header starts with the database name).
// The tool's checks, the OpenDocument test of a file's start, the workbook writer and the page
// (through the module, web/web_entry.h) take it from here.
#pragma once

#include <string_view>

namespace tabrel {

inline constexpr std::string_view kZipSignature = "PK\x03\x04";

}  // namespace tabrel
