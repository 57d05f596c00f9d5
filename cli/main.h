// What tabrel-csv's entry point calls with the command line, without the program's name, in
// the narrow text of file names (platform/path_text.h).
#pragma once

#include <span>
#include <string_view>

namespace tabrel {

int StartTabrelCsv(std::span<const std::string_view> args);

}  // namespace tabrel
