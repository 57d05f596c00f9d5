#include "cli/input_checks.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "cli/separator_choice.h"
#include "cli/text_encoding.h"
#include "platform/file.h"
#include "platform/text.h"

namespace tabrel {
namespace {

constexpr size_t kChunkSize = 64 * 1024;
// The longest UTF-8 sequence.
constexpr size_t kMaxSequence = 4;

// The line of the byte at offset in the file at path, lines counted as a text editor does.
int LineAt(const std::string& path, uint64_t offset) {
    InputFile in;
    if (!in.Open(path.c_str())) {
        return 0;
    }
    int line = 1;
    bool afterCr = false;
    for (uint64_t i = 0; i < offset; ++i) {
        uint8_t byte = 0;
        if (!in.ReadByte(byte)) {
            break;
        }
        if (byte == '\r' || (byte == '\n' && !afterCr)) {
            ++line;
        }
        afterCr = byte == '\r';
    }
    return line;
}

// The number of fields of line under separator, empty fields at the end included; 0 for an
// empty line, -1 for a line with an unmatched quotation mark.
int FieldCount(std::string_view line, char separator, std::string& work,
               std::vector<std::string>& fields) {
    // The tokenizer drops empty fields at the end: a last, non-empty field added after a
    // separator keeps them in the count.
    line = line.substr(0, line.find('\0'));
    if (line.empty()) {
        return 0;
    }
    work.assign(line);
    work.push_back(separator);
    work.push_back('x');
    fields.clear();
    Separators separators{separator, separator == '.' ? ',' : '.'};
    if (SplitCsvLine(work, fields, separators) < 0) {
        return -1;
    }
    return static_cast<int>(fields.size()) - 1;
}

}  // namespace

bool StartsWithUtf8ByteOrderMark(const std::string& path) {
    InputFile in;
    if (!in.Open(path.c_str())) {
        return false;
    }
    char start[kUtf8ByteOrderMark.size()];
    return in.Read(start, sizeof start) == sizeof start &&
           std::string_view(start, sizeof start) == kUtf8ByteOrderMark;
}

Utf8Scan ScanUtf8(const std::string& path) {
    Utf8Scan scan;
    InputFile in;
    if (!in.Open(path.c_str())) {
        return scan;
    }
    // A sequence cut by the end of a chunk is moved to the buffer's start and completed by the
    // next read.
    std::vector<uint8_t> buffer(kMaxSequence + kChunkSize);
    size_t carried = 0;
    uint64_t bufferStart = 0;  // the offset in the file of the buffer's first byte
    uint64_t firstNonAscii = 0;
    for (;;) {
        // Straight from the system into the buffer, as much as one read gives.
        size_t got = 0;
        for (size_t more = 1; got < kChunkSize && more != 0; got += more) {
            more = in.ReadAvailable(buffer.data() + carried + got, kChunkSize - got);
        }
        const bool last = got < kChunkSize;
        const uint8_t* p = buffer.data();
        const uint8_t* end = p + carried + got;
        carried = 0;
        while (p != end) {
            // ASCII bytes 32 and then 8 at a time where they come in runs.
            constexpr uint64_t kHighBits = 0x8080808080808080u;
            uint64_t words[4];
            while (end - p >= 32 &&
                   (std::memcpy(words, p, 32),
                    ((words[0] | words[1] | words[2] | words[3]) & kHighBits) == 0)) {
                p += 32;
            }
            uint64_t word = 0;
            while (end - p >= 8 && (std::memcpy(&word, p, 8), (word & kHighBits) == 0)) {
                p += 8;
            }
            if (p == end) {
                break;
            }
            if (*p < 0x80) {
                ++p;
                continue;
            }
            if (scan.kind == Utf8Scan::Kind::kAscii) {
                scan.kind = Utf8Scan::Kind::kUtf8;
                firstNonAscii = bufferStart + static_cast<uint64_t>(p - buffer.data());
            }
            size_t length = Utf8SequenceLength(*p);
            if (length == 0 || (last && static_cast<size_t>(end - p) < length)) {
                scan.kind = Utf8Scan::Kind::kNotUtf8;
                return scan;
            }
            if (static_cast<size_t>(end - p) < length) {
                carried = static_cast<size_t>(end - p);
                break;
            }
            if (uint32_t codePoint = 0; !DecodeUtf8(
                    std::string_view(reinterpret_cast<const char*>(p), length), 0, codePoint)) {
                scan.kind = Utf8Scan::Kind::kNotUtf8;
                return scan;
            }
            p += length;
        }
        if (last) {
            break;
        }
        bufferStart += static_cast<uint64_t>(end - buffer.data()) - carried;
        std::memmove(buffer.data(), end - carried, carried);
    }
    if (scan.kind == Utf8Scan::Kind::kUtf8) {
        // Lines are counted only for the warning, so that the scan itself stays a fast pass.
        scan.firstNonAsciiLine = LineAt(path, firstNonAscii);
    }
    return scan;
}

std::optional<SeparatorGuess> GuessListSeparator(const std::string& path, const Separators& inUse) {
    InputFile in;
    if (!in.Open(path.c_str())) {
        return std::nullopt;
    }
    struct Candidate {
        char separator;
        int fields = 0;  // on every line so far; 0 before the first
        bool steady = true;
    };
    std::vector<Candidate> candidates;
    for (char separator : {';', '\t', ','}) {
        if (separator != inUse.list) {
            candidates.push_back(Candidate{separator});
        }
    }
    CsvLineReader reader(in, inUse.list);
    std::string line;
    std::string work;
    std::vector<std::string> fields;
    int lastLine = 0;
    for (int number = 1;
         number <= kSheetRows && reader.ReadLine(line) == CsvLineReader::Result::kLine; ++number) {
        int inUseFields = FieldCount(line, inUse.list, work, fields);
        if (inUseFields == 0) {
            continue;
        }
        if (inUseFields != 1) {
            return std::nullopt;
        }
        bool anySteady = false;
        for (Candidate& candidate : candidates) {
            if (!candidate.steady) {
                continue;
            }
            int count = FieldCount(line, candidate.separator, work, fields);
            candidate.steady = count >= 2 && (candidate.fields == 0 || count == candidate.fields);
            candidate.fields = count;
            anySteady = anySteady || candidate.steady;
        }
        if (!anySteady) {
            return std::nullopt;
        }
        lastLine = number;
    }
    for (const Candidate& candidate : candidates) {
        if (lastLine != 0 && candidate.steady) {
            return SeparatorGuess{candidate.separator, candidate.fields, lastLine};
        }
    }
    return std::nullopt;
}

std::optional<std::string> Utf8Warning(const std::string& path) {
    Utf8Scan scan = ScanUtf8(path);
    if (scan.kind != Utf8Scan::Kind::kUtf8) {
        return std::nullopt;
    }
    return "warning: the file looks like UTF-8 (line " + std::to_string(scan.firstNonAsciiLine) +
           " is the first with a character beyond ASCII), but it is read as Windows-1252: "
           "convert with --utf8";
}

std::optional<std::string> SeparatorWarning(const std::string& path, const Separators& inUse) {
    std::optional<SeparatorGuess> guess = GuessListSeparator(path, inUse);
    if (!guess) {
        return std::nullopt;
    }
    std::string fix = SeparatorOption(true, guess->separator);
    if (guess->separator == inUse.decimal) {
        fix += " " + SeparatorOption(false, '.');
    }
    const bool one = guess->lastLine == 1;
    return "warning: " +
           (one ? std::string("line 1 is one field")
                : "lines 1 to " + std::to_string(guess->lastLine) + " are one field each") +
           " under the list separator " + ShowSeparator(inUse.list) + ", while " +
           ShowSeparator(guess->separator) + " cuts " + (one ? "it" : "each") + " into " +
           std::to_string(guess->fields) + " fields: convert with " + fix;
}

}  // namespace tabrel
