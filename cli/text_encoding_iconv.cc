// ConvertText through iconv.
#include <iconv.h>

#include <cerrno>
#include <stdexcept>
#include <string>

#include "cli/text_encoding.h"
#include "platform/native_file.h"
#include "platform/shortage.h"

namespace tabrel {
namespace {

// Closes the conversion descriptor on every way out.
class IconvHandle {
public:
    IconvHandle(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~IconvHandle() {
        if (valid()) {
            iconv_close(m_cd);
        }
    }
    IconvHandle(const IconvHandle&) = delete;
    IconvHandle& operator=(const IconvHandle&) = delete;
    bool valid() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return m_cd; }

private:
    iconv_t m_cd;
};

}  // namespace

void KeepTextConversions() {
    // Opened once and never closed: the tables stay loaded.
    static const iconv_t kept[] = {iconv_open("UTF-8", "WINDOWS-1252"),
                                   iconv_open("WINDOWS-1252", "UTF-8")};
    static_cast<void>(kept);
}

bool ConvertText(TextDirection direction, std::string_view text, std::string& out,
                 size_t* badOffset) {
    bool toUtf8 = direction == TextDirection::kWindows1252ToUtf8;
    IconvHandle cd(toUtf8 ? "UTF-8" : "WINDOWS-1252", toUtf8 ? "WINDOWS-1252" : "UTF-8");
    if (!cd.valid()) {
        // No character is at fault: the C library gives no conversion between two character
        // sets it has, for want of open files or memory to load it (glibc then says EINVAL).
        const int error = errno;
        NoteShortage();
        throw std::runtime_error(
            "the conversion between UTF-8 and Windows-1252 cannot begin (iconv_open: " +
            native::ErrorText(error) + "; the process may be out of open files or memory)");
    }
    // A Windows-1252 byte takes at most 3 bytes of UTF-8; the other way never grows.
    std::string buffer(toUtf8 ? 3 * text.size() : text.size(), '\0');
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    char* to = buffer.data();
    size_t toLeft = buffer.size();
    while (inLeft > 0) {
        if (iconv(cd.get(), &in, &inLeft, &to, &toLeft) == static_cast<size_t>(-1)) {
            *badOffset = text.size() - inLeft;
            return false;
        }
    }
    buffer.resize(buffer.size() - toLeft);
    out += buffer;
    return true;
}

}  // namespace tabrel
