#include "engine/workbook/zip_writer.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <new>

#include "engine/zip_signature.h"
#include "platform/byte_order.h"

namespace tabrel {

// The local header's signature, stored little-endian, is the one a reader looks for first.
static_assert(kLocalHeaderSignature == (static_cast<uint32_t>(kZipSignature[0]) |
                                        static_cast<uint32_t>(kZipSignature[1]) << 8 |
                                        static_cast<uint32_t>(kZipSignature[2]) << 16 |
                                        static_cast<uint32_t>(kZipSignature[3]) << 24));

namespace {

void Store16(uint8_t* p, uint16_t value) {
    StoreLittleEndian16(p, value);
}
// A size or offset, checked under kZipMostBytes where it is counted.
void Store32(uint8_t* p, uint64_t value) {
    StoreLittleEndian32(p, static_cast<uint32_t>(value));
}

// zlib takes its sizes as uInt: bytes are given to it in pieces of at most this.
constexpr size_t kMostPerCall = size_t{1} << 30;
constexpr size_t kOutChunk = 64 * 1024;
// Raw deflate (no zlib header), zlib's largest window and its default memory level.
constexpr int kRawDeflateWindowBits = -15;
constexpr int kMemoryLevel = 8;

// zlib's memory comes from the program's allocator, as every other allocation of a conversion.
voidpf ZlibAllocate(voidpf, uInt items, uInt size) {
    const size_t bytes = size_t{items} * size;
    return ::operator new(bytes, std::nothrow);
}
void ZlibFree(voidpf, voidpf address) {
    ::operator delete(address);
}

}  // namespace

struct ZipWriter::Stream {
    z_stream z{};
    std::array<uint8_t, kOutChunk> out{};
};

ZipWriter::ZipWriter(ReplacementFile& out, int level)
    : m_out(out), m_stream(std::make_unique<Stream>()) {
    m_stream->z.zalloc = ZlibAllocate;
    m_stream->z.zfree = ZlibFree;
    if (deflateInit2(&m_stream->z, level, Z_DEFLATED, kRawDeflateWindowBits, kMemoryLevel,
                     Z_DEFAULT_STRATEGY) != Z_OK) {
        m_stream.reset();
        throw std::bad_alloc();
    }
}

ZipWriter::~ZipWriter() {
    if (m_stream) {
        deflateEnd(&m_stream->z);
    }
}

// The fields that the local header (from its offset 4) and the directory's (from 6) share:
// version needed, flags, method, time, date, CRC-32, sizes and the name's length.
void ZipWriter::StoreEntryFields(uint8_t* at, const Entry& entry) {
    Store16(at, kZipVersion);
    Store16(at + 2, kZipFlagDataDescriptor);
    Store16(at + 4, kZipMethodDeflate);
    Store16(at + 6, kZipFixedTime);
    Store16(at + 8, kZipFixedDate);
    Store32(at + 10, entry.crc);
    Store32(at + 14, entry.compressed);
    Store32(at + 18, entry.size);
    Store16(at + 22, static_cast<uint16_t>(entry.name.size()));
}

void ZipWriter::Put(const uint8_t* data, size_t size) {
    m_written += size;
    if (m_written > kZipMostBytes) {
        throw ZipTooLarge();
    }
    m_out.Write(data, size);
}

void ZipWriter::Begin(std::string_view name) {
    End();
    if (m_entries.size() == kZipMostEntries) {
        throw ZipTooLarge();
    }
    Entry& entry = m_entries.emplace_back();
    entry.name = std::string(name);
    entry.offset = m_written;
    entry.crc = static_cast<uint32_t>(crc32(0, nullptr, 0));
    std::array<uint8_t, kLocalHeaderSize> head{};
    Store32(&head[0], kLocalHeaderSignature);
    // Its CRC-32 and sizes stay zero: they follow the data.
    StoreEntryFields(&head[4], Entry{entry.name});
    Put(head.data(), head.size());
    Put(reinterpret_cast<const uint8_t*>(name.data()), name.size());
    if (deflateReset(&m_stream->z) != Z_OK) {
        throw std::bad_alloc();  // never for a stream that was made
    }
    m_open = true;
}

void ZipWriter::Deflate(const uint8_t* data, size_t size, int flush) {
    z_stream& z = m_stream->z;
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = static_cast<uInt>(size);
    do {
        z.next_out = m_stream->out.data();
        z.avail_out = static_cast<uInt>(m_stream->out.size());
        const int result = deflate(&z, flush);
        if (result == Z_STREAM_ERROR) {
            throw std::bad_alloc();  // zlib's state is gone: none left to go on with
        }
        const size_t made = m_stream->out.size() - z.avail_out;
        m_entries.back().compressed += made;
        Put(m_stream->out.data(), made);
        if (flush == Z_FINISH && result == Z_STREAM_END) {
            return;
        }
    } while (z.avail_out == 0 || z.avail_in > 0 || flush == Z_FINISH);
}

void ZipWriter::Write(std::string_view bytes) {
    Entry& entry = m_entries.back();
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    for (size_t left = bytes.size(); left > 0;) {
        const size_t n = std::min(left, kMostPerCall);
        entry.crc = static_cast<uint32_t>(crc32(entry.crc, data, static_cast<uInt>(n)));
        entry.size += n;
        if (entry.size > kZipMostBytes) {
            throw ZipTooLarge();
        }
        Deflate(data, n, Z_NO_FLUSH);
        data += n;
        left -= n;
    }
}

void ZipWriter::End() {
    if (!m_open) {
        return;
    }
    m_open = false;
    Deflate(nullptr, 0, Z_FINISH);
    const Entry& entry = m_entries.back();
    std::array<uint8_t, kDataDescriptorSize> descriptor{};
    Store32(&descriptor[0], kDataDescriptorSignature);
    Store32(&descriptor[4], entry.crc);
    Store32(&descriptor[8], entry.compressed);
    Store32(&descriptor[12], entry.size);
    Put(descriptor.data(), descriptor.size());
}

void ZipWriter::Finish() {
    End();
    const uint64_t directory = m_written;
    for (const Entry& entry : m_entries) {
        std::array<uint8_t, kCentralHeaderSize> head{};
        Store32(&head[0], kCentralHeaderSignature);
        Store16(&head[4], kZipVersion);
        StoreEntryFields(&head[6], entry);
        // Extra field, comment, disk, attributes (30 to 41): zero.
        Store32(&head[42], entry.offset);
        Put(head.data(), head.size());
        Put(reinterpret_cast<const uint8_t*>(entry.name.data()), entry.name.size());
    }
    std::array<uint8_t, kEndRecordSize> end{};
    Store32(&end[0], kEndRecordSignature);
    Store16(&end[8], static_cast<uint16_t>(m_entries.size()));
    Store16(&end[10], static_cast<uint16_t>(m_entries.size()));
    Store32(&end[12], m_written - directory);
    Store32(&end[16], directory);
    Put(end.data(), end.size());
}

}  // namespace tabrel
