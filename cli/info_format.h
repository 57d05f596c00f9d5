// The info command's output: what InspectSheetDb found in a sheet database, as text lines for
// people or as one JSON object for programs. Parts the reader did not get to are left out of
// the text and null in the JSON.
#pragma once

#include <ostream>
#include <string>

#include "engine/sheet_db_info.h"

namespace tabrel {

// utf8: show the database name converted from Windows-1252 to UTF-8 rather than as its bytes.
void WriteInfoText(std::ostream& out, const std::string& file, const SheetDbInfo& info, bool utf8);

// The JSON text is UTF-8: the database name is converted from Windows-1252, its bytes that
// Windows-1252 leaves undefined written as \u0081 and so on.
void WriteInfoJson(std::ostream& out, const std::string& file, const SheetDbInfo& info);

}  // namespace tabrel
