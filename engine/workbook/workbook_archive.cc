#include "engine/workbook/workbook_archive.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace tabrel::workbook_parts {
namespace {

voidpf ZCALLBACK OpenMemory(voidpf opaque, const void*, int) {
    return opaque;
}
uLong ZCALLBACK ReadMemory(voidpf, voidpf stream, void* buffer, uLong size) {
    auto* memory = static_cast<MemoryStream*>(stream);
    const uint64_t left = memory->position < memory->size() ? memory->size() - memory->position : 0;
    auto n = static_cast<uLong>(std::min<uint64_t>(left, size));
    if (memory->file != nullptr) {
        try {
            n = static_cast<uLong>(memory->file->ReadAt(memory->position, buffer, n));
        } catch (...) {
            memory->readFailure = std::current_exception();  // no exception through C code
            return 0;
        }
    } else {
        std::memcpy(buffer, memory->bytes.data() + memory->position, n);
    }
    memory->position += n;
    return n;
}
uLong ZCALLBACK WriteMemory(voidpf, voidpf, const void*, uLong) {
    return 0;
}
ZPOS64_T ZCALLBACK TellMemory(voidpf, voidpf stream) {
    return static_cast<MemoryStream*>(stream)->position;
}
long ZCALLBACK SeekMemory(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    auto* memory = static_cast<MemoryStream*>(stream);
    uint64_t base = 0;
    if (origin == ZLIB_FILEFUNC_SEEK_CUR) {
        base = memory->position;
    } else if (origin == ZLIB_FILEFUNC_SEEK_END) {
        base = memory->size();
    }
    if (offset > memory->size() || base > memory->size() - offset) {
        return -1;
    }
    memory->position = base + offset;
    return 0;
}
int ZCALLBACK CloseMemory(voidpf, voidpf) {
    return 0;
}
int ZCALLBACK MemoryError(voidpf, voidpf) {
    return 0;
}

}  // namespace

// A part's name is a path inside the archive, never one that could lead out of it.
bool IsSafePartName(std::string_view name) {
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string_view::npos ||
        name.find(':') != std::string_view::npos || name.find('\0') != std::string_view::npos) {
        return false;
    }
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string_view::npos) {
            end = name.size();
        }
        if (name.substr(start, end - start) == "..") {
            return false;
        }
        start = end + 1;
    }
    return true;
}

Archive::Archive(std::string_view bytes, const WorkbookLimits& limits)
    : m_memory{bytes, 0, nullptr, {}}, m_limits(limits) {
    Open();
}

Archive::Archive(InputFile& in, const WorkbookLimits& limits)
    : m_memory{{}, 0, &in, {}}, m_limits(limits) {
    Open();
}

void Archive::Open() {
    zlib_filefunc64_def functions{};
    functions.zopen64_file = OpenMemory;
    functions.zread_file = ReadMemory;
    functions.zwrite_file = WriteMemory;
    functions.ztell64_file = TellMemory;
    functions.zseek64_file = SeekMemory;
    functions.zclose_file = CloseMemory;
    functions.zerror_file = MemoryError;
    functions.opaque = &m_memory;
    m_zip = unzOpen2_64("workbook", &functions);
    if (m_zip == nullptr) {
        m_memory.ThrowReadFailure();
        Fail("not a workbook: the file is no zip archive (a workbook is one)");
    }
    try {
        CheckNames();
        m_memory.ThrowReadFailure();
    } catch (...) {
        unzClose(m_zip);  // no destructor runs for an object never made
        // A read error of the file is the failure, whatever minizip then made of the entries.
        m_memory.ThrowReadFailure();
        throw;
    }
}

void Archive::CheckNames() {
    unz_global_info64 global{};
    if (unzGetGlobalInfo64(m_zip, &global) != UNZ_OK) {
        m_memory.ThrowReadFailure();
        Fail("not a workbook: the zip archive's directory cannot be read");
    }
    if (global.number_entry > kMaxArchiveEntries) {
        Fail("not a workbook: the archive holds " + std::to_string(global.number_entry) +
             " parts, more than " + std::to_string(kMaxArchiveEntries));
    }
    std::array<char, 1024> name{};
    for (int at = unzGoToFirstFile(m_zip); at == UNZ_OK; at = unzGoToNextFile(m_zip)) {
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(m_zip, &info, name.data(), name.size(), nullptr, 0, nullptr,
                                    0) != UNZ_OK ||
            info.size_filename >= name.size()) {
            Fail("not a workbook: the archive's directory holds a name it cannot give");
        }
        const std::string_view entry(name.data(), info.size_filename);
        if (!IsSafePartName(entry)) {
            Fail("not a workbook: the archive holds a part named \"" + std::string(entry) +
                 "\", a path that leads out of it (absolute, or with \"..\")");
        }
        m_names.emplace(entry, 0);
    }
}

}  // namespace tabrel::workbook_parts
