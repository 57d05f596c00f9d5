// A zip archive written as it is made: each entry deflated by zlib straight into a
// ReplacementFile, so that every byte goes out through the file layer (its errors, its
// replace-on-success promise) and nothing but zlib's state and a buffer is held.
//
// The archive, little-endian numbers, every entry deflated, its CRC-32 and sizes after its data:
//
//   local header, per entry (kLocalHeaderSize + name)
//     0   4  signature 0x04034B50          4   2  version needed 20 (2.0: deflate)
//     6   2  flags 0x0008 (CRC and sizes   8   2  method 8 (deflate)
//            in the data descriptor)
//     10  2  time 0 (00:00:00)             12  2  date 0x0021 (1980-01-01), both fixed
//     14  4  CRC-32 0                      18  4  compressed size 0
//     22  4  size 0                        26  2  name length
//     28  2  extra field length 0          30     name (ASCII)
//   the deflated data (raw deflate, no zlib header)
//   data descriptor (kDataDescriptorSize)
//     0   4  signature 0x08074B50          4   4  CRC-32 of the entry's bytes
//     8   4  compressed size               12  4  size
//   central directory, per entry in the same order (kCentralHeaderSize + name)
//     0   4  signature 0x02014B50          4   2  version made by 20
//     6   2  version needed 20             8   2  flags 0x0008
//     10  2  method 8                      12  2  time 0      14  2  date 0x0021
//     16  4  CRC-32                        20  4  compressed size   24  4  size
//     28  2  name length                   30  2  extra length 0    32  2  comment length 0
//     34  2  disk 0                        36  2  internal attributes 0
//     38  4  external attributes 0         42  4  offset of the local header
//     46     name
//   end of central directory (kEndRecordSize)
//     0   4  signature 0x06054B50          4   2  disk 0      6   2  disk of the directory 0
//     8   2  entries on this disk          10  2  entries     12  4  directory size
//     16  4  directory offset              20  2  comment length 0
//
// No 64-bit extension: an entry, the archive and its directory stay under 4 GiB and 65,535
// entries (a workbook of any sheet does), and a write beyond is refused before it is made.
// The fixed time makes two archives of the same entries the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"

namespace tabrel {

inline constexpr uint32_t kLocalHeaderSignature = 0x04034B50;
inline constexpr uint32_t kDataDescriptorSignature = 0x08074B50;
inline constexpr uint32_t kCentralHeaderSignature = 0x02014B50;
inline constexpr uint32_t kEndRecordSignature = 0x06054B50;
inline constexpr size_t kLocalHeaderSize = 30;
inline constexpr size_t kDataDescriptorSize = 16;
inline constexpr size_t kCentralHeaderSize = 46;
inline constexpr size_t kEndRecordSize = 22;
inline constexpr uint16_t kZipVersion = 20;
inline constexpr uint16_t kZipFlagDataDescriptor = 0x0008;
inline constexpr uint16_t kZipMethodDeflate = 8;
inline constexpr uint16_t kZipFixedTime = 0;
inline constexpr uint16_t kZipFixedDate = (1 << 5) | 1;  // 1980-01-01
inline constexpr uint64_t kZipMostBytes = 0xFFFFFFFF;
inline constexpr size_t kZipMostEntries = 0xFFFF;

// Thrown for an archive that would break the limits above.
class ZipTooLarge : public std::exception {
public:
    const char* what() const noexcept override {
        return "the workbook would be larger than a zip archive holds (4 GiB)";
    }
};

class ZipWriter {
public:
    // Writes to out, which must be created; level is zlib's (0-9). Every call throws FileError
    // (from out), ZipTooLarge or std::bad_alloc (zlib without its memory).
    ZipWriter(ReplacementFile& out, int level);
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // Begins an entry (ending the one before); its bytes follow with Write.
    void Begin(std::string_view name);
    void Write(std::string_view bytes);
    // Ends the last entry and writes the directory. Nothing may be written after it.
    void Finish();

private:
    struct Entry {
        std::string name;
        uint32_t crc = 0;
        uint64_t compressed = 0;
        uint64_t size = 0;
        uint64_t offset = 0;
    };
    static void StoreEntryFields(uint8_t* at, const Entry& entry);
    void End();
    void Deflate(const uint8_t* data, size_t size, int flush);
    void Put(const uint8_t* data, size_t size);

    ReplacementFile& m_out;
    struct Stream;
    std::unique_ptr<Stream> m_stream;
    std::vector<Entry> m_entries;
    bool m_open = false;
    uint64_t m_written = 0;
};

}  // namespace tabrel
