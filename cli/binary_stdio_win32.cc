// The C runtime of Windows opens standard input and output in text mode, which turns CR LF
// into LF when reading and LF into CR LF when writing. A console shows the bytes written to it
// in its own code page, so output to a console goes as characters instead (console_text.h).
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <streambuf>
#include <string>

#include "cli/binary_stdio.h"
#include "cli/console_text.h"
#include "cli/text_encoding.h"

namespace tabrel {
namespace {

// Writes what the stream is given to a console with WriteConsoleW. It lives as long as the
// process, as the standard streams do, which flush it as they end.
class ConsoleBuffer : public std::streambuf {
public:
    explicit ConsoleBuffer(HANDLE console) : m_console(console) {
        setp(m_bytes, m_bytes + sizeof m_bytes);
    }

protected:
    int_type overflow(int_type c) override {
        if (!Write(false)) {
            return traits_type::eof();
        }
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    int sync() override { return Write(true) ? 0 : -1; }

private:
    // Writes the bytes held; when the buffer is full, but for a UTF-8 character that the next
    // bytes complete. A flush writes them all.
    bool Write(bool all) {
        const std::string_view held(pbase(), static_cast<size_t>(pptr() - pbase()));
        const size_t complete = all ? held.size() : CompleteUtf8Prefix(held);
        m_characters.clear();
        AppendConsoleCharacters(held.substr(0, complete), m_characters);
        bool written = true;
        for (size_t at = 0; at < m_characters.size();) {
            DWORD count = 0;
            const DWORD want = static_cast<DWORD>(std::min<size_t>(m_characters.size() - at, 8192));
            if (!::WriteConsoleW(m_console,
                                 reinterpret_cast<const wchar_t*>(m_characters.data()) + at, want,
                                 &count, nullptr) ||
                count == 0) {
                written = false;
                break;
            }
            at += count;
        }
        const std::string rest(held.substr(complete));
        setp(m_bytes, m_bytes + sizeof m_bytes);
        for (char c : rest) {
            *pptr() = c;
            pbump(1);
        }
        return written;
    }

    HANDLE m_console;
    char m_bytes[4096];
    std::u16string m_characters;
};

bool IsConsole(HANDLE handle) {
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode);
}

}  // namespace

void UseBinaryStandardStreams() {
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    if (HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE); IsConsole(out)) {
        std::cout.rdbuf(new ConsoleBuffer(out));
    }
    if (HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE); IsConsole(err)) {
        std::cerr.rdbuf(new ConsoleBuffer(err));
    }
}

}  // namespace tabrel
