// The floors of the workbook conversions: zlib's own work on a workbook's parts, with nothing
// of the converter around it.
//
//   zip-floor deflate LEVEL OUT PART...   raw deflate of each PART's bytes (the archive's
//                                         window and memory level) with its CRC-32, the
//                                         streams written one after another to OUT
//   zip-floor inflate XLSX                every entry of XLSX inflated by minizip's unzip
//                                         (CRC-32 checked), the bytes thrown away
//
// bench/workbook.sh times both as whole processes beside tabrel-csv.
#include <minizip/unzip.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr int kRawDeflateWindowBits = -15;
constexpr int kMemoryLevel = 8;
constexpr size_t kOutChunk = 64 * 1024;

int Fail(const std::string& what) {
    std::fprintf(stderr, "zip-floor: %s\n", what.c_str());
    return 1;
}

int Deflate(int level, const char* outPath, int count, char** parts) {
    FILE* out = std::fopen(outPath, "wb");
    if (out == nullptr) {
        return Fail(std::string(outPath) + ": cannot create");
    }
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, kRawDeflateWindowBits, kMemoryLevel,
                     Z_DEFAULT_STRATEGY) != Z_OK) {
        return Fail("deflateInit2 failed");
    }
    std::vector<unsigned char> buffer(kOutChunk);
    for (int i = 0; i < count; ++i) {
        std::ifstream in(parts[i], std::ios::binary);
        if (!in) {
            return Fail(std::string(parts[i]) + ": cannot open");
        }
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        volatile uLong crc =
            crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size()));
        (void)crc;
        deflateReset(&z);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
        z.avail_in = static_cast<uInt>(bytes.size());
        int result = Z_OK;
        while (result != Z_STREAM_END) {
            z.next_out = buffer.data();
            z.avail_out = static_cast<uInt>(buffer.size());
            result = deflate(&z, Z_FINISH);
            if (result == Z_STREAM_ERROR) {
                return Fail("deflate failed");
            }
            std::fwrite(buffer.data(), 1, buffer.size() - z.avail_out, out);
        }
    }
    deflateEnd(&z);
    return std::fclose(out) == 0 ? 0 : Fail(std::string(outPath) + ": cannot write");
}

int Inflate(const char* path) {
    unzFile zip = unzOpen64(path);
    if (zip == nullptr) {
        return Fail(std::string(path) + ": not an archive");
    }
    std::vector<char> buffer(kOutChunk);
    for (int entry = unzGoToFirstFile(zip); entry == UNZ_OK; entry = unzGoToNextFile(zip)) {
        if (unzOpenCurrentFile(zip) != UNZ_OK) {
            return Fail("cannot open an entry");
        }
        int got = 0;
        while ((got = unzReadCurrentFile(zip, buffer.data(),
                                         static_cast<unsigned>(buffer.size()))) > 0) {
        }
        if (got < 0 || unzCloseCurrentFile(zip) != UNZ_OK) {
            return Fail("an entry does not inflate or fails its CRC-32");
        }
    }
    unzClose(zip);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "deflate" && argc >= 4) {
        return Deflate(std::atoi(argv[2]), argv[3], argc - 4, argv + 4);
    }
    if (mode == "inflate" && argc == 3) {
        return Inflate(argv[2]);
    }
    return Fail("usage: zip-floor deflate LEVEL OUT PART... | zip-floor inflate XLSX");
}
