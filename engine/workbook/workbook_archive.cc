#include "engine/workbook/workbook_archive.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "engine/workbook/zip_writer.h"
#include "platform/byte_order.h"

namespace tabrel::workbook_parts {
namespace {

// Where minizip looks for the end of the central directory (layout in zip_writer.h): the last
// signature in the archive's last kEndSearchBytes bytes. Before it, the locator of the 64-bit
// extension, which minizip looks for first.
constexpr uint64_t kEndSearchBytes = 0xFFFF;
constexpr std::string_view kEndSignature = "PK\x05\x06";  // kEndRecordSignature's bytes
constexpr std::string_view kZip64LocatorSignature = "PK\x06\x07";
constexpr size_t kEndDiskOffset = 4;
constexpr size_t kEndDirectoryDiskOffset = 6;
constexpr size_t kEndEntriesHereOffset = 8;
constexpr size_t kEndEntriesOffset = 10;
constexpr size_t kEndDirectorySizeOffset = 12;
constexpr size_t kEndDirectoryOffsetOffset = 16;

// Whether the archive ends as minizip takes one before it allocates its state: an end of the
// central directory (without the 64-bit extension) on one disk, with as many entries on it as
// in all, after the directory it gives. When minizip opens no archive of bytes that end so,
// its own memory ran out. Throws FileError for a read error, std::bad_alloc for no memory.
bool EndsAsZipArchive(const MemoryStream& memory) {
    const uint64_t size = memory.size();
    const uint64_t start = size - std::min(size, kEndSearchBytes);
    std::string tail(static_cast<size_t>(size - start), '\0');
    if (memory.file != nullptr) {
        tail.resize(memory.file->ReadAt(start, tail.data(), tail.size()));
    } else {
        tail.assign(memory.bytes.substr(static_cast<size_t>(start)));
    }
    const size_t end = tail.rfind(kEndSignature);
    if (end == std::string::npos || tail.size() - end < kEndRecordSize ||
        tail.find(kZip64LocatorSignature) != std::string::npos) {
        return false;
    }
    const auto* record = reinterpret_cast<const uint8_t*>(tail.data() + end);
    const uint64_t directoryEnd =
        uint64_t{LoadLittleEndian32<uint32_t>(record + kEndDirectoryOffsetOffset)} +
        LoadLittleEndian32<uint32_t>(record + kEndDirectorySizeOffset);
    return LoadLittleEndian16(record + kEndDiskOffset) == 0 &&
           LoadLittleEndian16(record + kEndDirectoryDiskOffset) == 0 &&
           LoadLittleEndian16(record + kEndEntriesHereOffset) ==
               LoadLittleEndian16(record + kEndEntriesOffset) &&
           directoryEnd <= start + end;
}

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
        // minizip gives no reason: an archive that it would take means that its memory ran out.
        if (EndsAsZipArchive(m_memory)) {
            throw std::bad_alloc();
        }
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
