// What a console shows of the tool's output. Messages are UTF-8 (file names included); what
// to-csv writes to standard output is UTF-8 with --utf8 and Windows-1252 without it. A console
// takes characters, not bytes, so each UTF-8 character is shown as itself and any other byte
// as its Windows-1252 character: both forms read as they are meant. Only the console's view
// goes through this; a file or a pipe gets the bytes unchanged.
#pragma once

#include <string>
#include <string_view>

namespace tabrel {

// Appends the UTF-16 characters a console shows for bytes; a byte that Windows-1252 leaves
// undefined shows as U+FFFD. A UTF-8 sequence cut off by the end of bytes is shown byte by
// byte, so a caller that writes in pieces converts CompleteUtf8Prefix of each and keeps the
// rest for the next (text_encoding.h).
void AppendConsoleCharacters(std::string_view bytes, std::u16string& out);

}  // namespace tabrel
