// The archive of a workbook: minizip's unzip over the bytes in memory or over a file, each
// part streamed out inflated within the caps of xlsx_reader.h, every entry's name checked.
// Internal to the workbook library.
#pragma once

#include <unzip.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "engine/workbook/read_failure.h"
#include "engine/workbook/xlsx_reader.h"
#include "platform/file.h"

namespace tabrel::workbook_parts {

struct MemoryStream {
    std::string_view bytes;
    uint64_t position = 0;
    // Where given, the archive is read from this file (of known size) in place of bytes; a
    // read error is kept here, as minizip's calls cannot carry it, and thrown again after them.
    InputFile* file = nullptr;
    std::exception_ptr readFailure;
    uint64_t size() const { return file != nullptr ? file->Size() : bytes.size(); }
    // Throws the read error a call met, if any.
    void ThrowReadFailure() const {
        if (readFailure) {
            std::rethrow_exception(readFailure);
        }
    }
};

// A part's name is a path inside the archive, never one that could lead out of it.
bool IsSafePartName(std::string_view name);

class Archive {
public:
    Archive(std::string_view bytes, const WorkbookLimits& limits);
    // Over the file in, of known size, read where minizip asks, not held whole. Throws
    // FileError for a read error.
    Archive(InputFile& in, const WorkbookLimits& limits);
    ~Archive() { unzClose(m_zip); }
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    bool Has(const std::string& name) const { return m_names.count(name) != 0; }

    // Streams the part's inflated bytes to sink(const char*, size_t), within the caps. again: a
    // part read once more to choose the sheet (at most twice more), whose bytes the cap on all
    // parts counted the first time.
    template <class Sink>
    void Read(const std::string& name, Sink sink, bool again = false) {
        // A read error of the file is thrown after every call, whatever minizip made of it.
        const int located = unzLocateFile(m_zip, name.c_str(), 1);
        m_memory.ThrowReadFailure();
        if (located != UNZ_OK) {
            Fail("not a workbook: the part " + name + " is missing");
        }
        unz_file_info64 info{};
        const int described =
            unzGetCurrentFileInfo64(m_zip, &info, nullptr, 0, nullptr, 0, nullptr, 0);
        m_memory.ThrowReadFailure();
        if (described != UNZ_OK ||
            (info.compression_method != 0 && info.compression_method != Z_DEFLATED)) {
            Fail(name +
                 ": stored in a way this reader does not take (only stored or deflated "
                 "parts are read)");
        }
        if (info.flag & 1) {
            Fail(name +
                 ": encrypted (a workbook with a password cannot be read: save it "
                 "without one)");
        }
        const int opened = unzOpenCurrentFile(m_zip);
        m_memory.ThrowReadFailure();
        if (opened == Z_MEM_ERROR || opened == UNZ_INTERNALERROR) {
            throw std::bad_alloc();  // zlib's state or minizip's buffer: the process is short
        }
        if (opened != UNZ_OK) {
            Fail(name + ": cannot be read from the archive");
        }
        constexpr size_t kChunk = 64 * 1024;
        auto buffer = std::make_unique<char[]>(kChunk);
        uint64_t partBytes = 0;
        for (;;) {
            const int n = unzReadCurrentFile(m_zip, buffer.get(), kChunk);
            if (n < 0 || m_memory.readFailure) {
                unzCloseCurrentFile(m_zip);
                m_memory.ThrowReadFailure();
                if (n == Z_MEM_ERROR) {
                    throw std::bad_alloc();  // inflate's window: the process is short
                }
                Fail(name + ": the archive is damaged (its compressed data cannot be inflated)");
            }
            if (n == 0) {
                break;
            }
            partBytes += static_cast<uint64_t>(n);
            m_inflated += again ? 0 : static_cast<uint64_t>(n);
            if (partBytes > m_limits.partBytes || m_inflated > m_limits.inflatedBytes) {
                unzCloseCurrentFile(m_zip);
                Fail(name + ": inflates to more than " +
                     std::to_string(partBytes > m_limits.partBytes ? m_limits.partBytes
                                                                   : m_limits.inflatedBytes) +
                     " bytes" +
                     (partBytes > m_limits.partBytes ? "" : " with the parts before it") +
                     ", more than any sheet needs (a zip bomb?)");
            }
            sink(buffer.get(), static_cast<size_t>(n));
        }
        if (unzCloseCurrentFile(m_zip) == UNZ_CRCERROR) {
            Fail(name + ": the archive is damaged (its check sum does not match)");
        }
    }

private:
    void Open();
    // Every entry's name, checked: none may lead out of the archive.
    void CheckNames();

    MemoryStream m_memory;
    WorkbookLimits m_limits;
    unzFile m_zip = nullptr;
    std::map<std::string, int> m_names;
    uint64_t m_inflated = 0;
};

}  // namespace tabrel::workbook_parts
