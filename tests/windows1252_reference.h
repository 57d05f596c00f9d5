// The characters of a Windows-1252 text as the system gives them (iconv, or the Win32 code
// page functions), apart from the engine's table; the five bytes that Windows-1252 leaves
// undefined as the control characters of their number.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tabrel::testing {

std::vector<uint32_t> SystemWindows1252Characters(const std::string& text);

}  // namespace tabrel::testing
