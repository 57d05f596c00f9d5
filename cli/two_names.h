// The check of a conversion given two names, INPUT OUTPUT, against the mistake of two inputs
// given without --output-dir (a shell pattern such as backup/*.pdb that matched two files):
// the second name would be taken as the output and replaced. Made before anything is read or
// written; --replace says that the output is meant all the same.
#pragma once

#include <optional>
#include <string>

namespace tabrel {

// The forms that the tool reads and writes, as far as the check tells them apart.
enum class SheetForm { kDatabase, kCsv, kWorkbook };

// What the file at path holds, by its first bytes: a sheet database (type and creator), a
// workbook (a zip archive), CSV text (no NUL among its first bytes), or none of them (also a
// missing, empty or unreadable file, and anything that is no regular file, which is not read).
std::optional<SheetForm> FormOfFile(const std::string& path);

// Why output looks like a second input of a conversion that reads input in the form reads and
// writes the form writes: it already holds a form the tool takes that is not the one written
// (a database or a workbook for a CSV output, a database or CSV text for a workbook, CSV text
// or a workbook for a database), or its name ends in the extension of input's, unless that is
// the written form's own (.pdb, .csv, .xlsx: the input is then in the wrong direction, which its
// conversion refuses before it writes). Returns the
// reason, naming output ("b.pdb is a sheet database, which would be replaced by CSV text");
// nothing when it fits.
std::optional<std::string> SecondInputReason(const std::string& input, const std::string& output,
                                             SheetForm writes);

}  // namespace tabrel
