/*
 * Refills a stream buffer from the system's standard input, one read per refill, and puts that
 * buffer behind std::cin.
 */
#include "platform/standard_input.h"

#include <iostream>

#include "platform/file.h"

namespace tabrel {

StandardInputBuffer::int_type StandardInputBuffer::underflow() {
    if (gptr() < egptr()) {
        return traits_type::to_int_type(*gptr());
    }
    size_t got = 0;
    if (int error =
            native::ReadSome(native::StandardInput(), m_buffer.data(), m_buffer.size(), &got);
        error != 0) {
        throw FileError(kStandardInputName, native::ErrorText(error));
    }
    if (got == 0) {
        return traits_type::eof();
    }
    setg(m_buffer.data(), m_buffer.data(), m_buffer.data() + got);
    return traits_type::to_int_type(*gptr());
}

void UseStandardInputBuffer() {
    // Static because std::cin keeps only a pointer to the buffer and may read through it long
    // after this returns.
    static StandardInputBuffer buffer;
    native::ReserveStandardHandles();
    std::cin.rdbuf(&buffer);
}

}  // namespace tabrel
