// Standard input read straight from the system. A read error, a closed standard input among
// them, is thrown as FileError naming "standard input" rather than taken for the end of the
// input, as the C library's streams would take it.
#pragma once

#include <array>
#include <streambuf>

namespace tabrel {

// The name standard input goes by in messages.
inline constexpr const char* kStandardInputName = "standard input";

class StandardInputBuffer : public std::streambuf {
protected:
    int_type underflow() override;

private:
    // Left unset (filled by each read before it is looked at): a process that never reads
    // standard input then writes none of its pages, which are a third of the tool's start.
    std::array<char, 64 * 1024> m_buffer;
};

// Makes the process's standard handles safe to use (native::ReserveStandardHandles) and
// std::cin read through a StandardInputBuffer.
void UseStandardInputBuffer();

}  // namespace tabrel
