// Paths on POSIX are the system's bytes, as they come.
#include "platform/path_text.h"

namespace tabrel {

void UseUtf8NarrowText() {}

bool FileNamesAreText() {
    return false;
}

bool NarrowTextIsUtf8() {
    return true;
}

std::filesystem::path FsPath(std::string_view path) {
    return std::filesystem::path(path);
}

std::string NarrowPath(const std::filesystem::path& path) {
    return path.string();
}

}  // namespace tabrel
