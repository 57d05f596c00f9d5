// ConvertText by the one Windows-1252 table (engine/windows1252.h).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "cli/text_encoding.h"
#include "engine/windows1252.h"

namespace tabrel {

// ConvertText by the table: the same contract; nothing is substituted.
bool ConvertWindows1252ByTable(TextDirection direction, std::string_view text, std::string& out,
                               size_t* badOffset);

}  // namespace tabrel
