/*
 * Moves data between the program's input, a private scratch folder and its output, and finds
 * characters that do not convert. ScratchDir creates its folder on the first request for a path
 * and removes it on destruction, and ScratchFiles adds descriptions used in error messages. The
 * two copies into a file pass each piece through CopyWatch, which cuts the copy where the reader
 * of that kind of file would stop, and they commit the output only after the loop ends normally.
 * TranscodeFile converts a file piece by piece and reports the byte offset of a bad character.
 * LineOfOffset and LocateBadField each read a file again from its start to turn such a failure
 * into a line, or a line and column.
 */
#include "cli/work_files.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <vector>

#include "cli/input_checks.h"
#include "platform/file.h"
#include "platform/native_file.h"
#include "platform/path_text.h"
#include "platform/removal.h"
#include "platform/temporary_folder.h"
#include "platform/text.h"

namespace tabrel {
namespace {

constexpr size_t kPieceSize = 64 * 1024;
// Names tried for a scratch folder before giving up.
constexpr int kMaxAttempts = 100;

}  // namespace

// An empty m_path means no folder was ever made, so there is nothing to remove.
ScratchDir::~ScratchDir() {
    if (!m_path.empty()) {
        try {
            std::error_code error;
            // The error code keeps file system errors from throwing out of the destructor; an
            // allocation can still throw, hence the catch below.
            std::filesystem::remove_all(FsPath(m_path), error);
        } catch (...) {
            // Out of memory for the walk through the folder: its files are known.
            for (const std::string& file : m_files) {
                native::RemoveFileNow(file.c_str());
            }
            // Comes after the files, because a folder can be removed this way only once it is
            // empty.
            native::RemoveFolderNow(m_path.c_str());
        }
    }
    // Entries are given up only after the removal was tried, so the paths stay listed for as long
    // as they may exist.
    for (int entry : m_removalEntries) {
        UnlistForRemoval(entry);
    }
}

// Makes the folder if needed and returns a path in it, without creating the file. The path is
// recorded twice: in m_files for the destructor's fallback and in the removal list.
std::string ScratchDir::File(const std::string& name) {
    Make();
    std::string path = NarrowPath(FsPath(m_path) / FsPath(name));
    m_files.push_back(path);
    m_removalEntries.push_back(ListForRemoval(path, false));
    return path;
}

std::string ScratchDir::Folder() {
    Make();
    return m_path;
}

// Runs its body once per object: a set m_path marks the folder as made, and it is set only after
// the creation succeeded. If this throws, m_path stays empty and a later call tries again.
void ScratchDir::Make() {
    namespace fs = std::filesystem;
    if (m_path.empty()) {
        // Shared by all ScratchDir objects of the process, so two of them differ in name even if
        // the random numbers repeat.
        static std::atomic<unsigned> counter{0};
        std::error_code error;
        fs::path base = TemporaryFolder(error);
        if (error) {
            const char* variable = std::getenv("TMPDIR");
            // An empty TMPDIR counts as unset, so the message then speaks of the system's folder
            // instead of showing an empty name.
            const bool named = variable != nullptr && variable[0] != '\0';
            throw FileError(named ? variable : "temporary folder",
                            error.message() + (named ? " (the temporary folder, from TMPDIR)"
                                                     : " (the system's temporary folder)"));
        }
        std::random_device random;
        for (int attempt = 0;; ++attempt) {
            fs::path candidate =
                base / ("tabrel-csv-" + std::to_string(random()) + "-" + std::to_string(counter++));
            // Nothing is allocated within the hold (see RemovalHold).
            std::string path = NarrowPath(candidate);
            // Makes room beforehand, so that the push_back within the hold does not have to grow
            // the vector.
            m_removalEntries.reserve(4);
            int failure = 0;
            {
                // One hold covers both the creation and the listing; splitting them would leave a
                // moment in which the folder exists but is not listed.
                RemovalHold hold;
                failure = native::CreatePrivateFolder(path);
                if (failure == 0) {
                    m_path = std::move(path);
                    m_removalEntries.push_back(ListForRemoval(m_path, true));
                }
            }
            if (failure == 0) {
                break;
            }
            std::error_code ignored;
            // Another name helps only if this one is taken. If the candidate does not exist, or
            // cannot be looked up, the failure has another cause and is reported at once.
            if (attempt == kMaxAttempts || !fs::exists(candidate, ignored)) {
                // Not a name taken by another folder: the system refused the folder itself.
                throw FileError(
                    NarrowPath(candidate),
                    native::ErrorText(failure) + " (the scratch folder, in the temporary folder)");
            }
        }
    }
}

std::string ScratchFiles::File(const std::string& name, const std::string& description) {
    std::string path = m_folder.File(name);
    // Keyed by the full path, the same text a FileError carries, so Message can look it up. Asking
    // for the same name again replaces the description.
    m_descriptions[path] = description;
    return path;
}

// Returns null for a path not handed out by File. The pointer leads into m_descriptions, so it
// must not outlive this object.
const std::string* ScratchFiles::DescriptionOf(const std::string& path) const {
    auto found = m_descriptions.find(path);
    return found == m_descriptions.end() ? nullptr : &found->second;
}

// With the description "converted copy", an error on /tmp/a/out reads "/tmp/a/out (converted
// copy): reason"; without one the brackets are left out.
std::string ScratchFiles::Message(const FileError& error) const {
    const std::string* description = DescriptionOf(error.path());
    return error.path() + (description == nullptr ? "" : " (" + *description + ")") + ": " +
           error.reason();
}

namespace {

// Watches the size of a copy and where its reader stops (InputKind).
class CopyWatch {
public:
    CopyWatch(const std::string& inName, InputKind kind, const CopyRules& rules)
        : m_inName(inName), m_kind(kind), m_rules(rules), m_csv(rules.csv) {}

    // Returns how many bytes of piece the copy takes: all of them, or those up to where the
    // reader stops (then done() is true). Throws FileError naming the input when the copy
    // would pass its most.
    size_t Take(std::string_view piece) {
        // Compares with the room left rather than adding, which could overflow. m_total never
        // passes maxBytes, since a piece that would is refused whole, before any of it is written.
        if (piece.size() > m_rules.maxBytes - m_total) {
            throw FileError(m_inName, "more than " + std::to_string(m_rules.maxBytes) +
                                          " bytes, more than any sheet file holds; the copy "
                                          "stopped there");
        }
        // m_workbook is set only by TakeCsv. An input that was kWholeFile from the start therefore
        // takes every byte up to maxBytes, without the workbook limit.
        const size_t take = m_kind == InputKind::kCsv        ? TakeCsv(piece)
                            : m_kind == InputKind::kDatabase ? TakeDatabase(piece)
                            : m_workbook                     ? TakeWorkbook(piece)
                                                             : piece.size();
        m_total += take;
        return take;
    }
    bool done() const { return m_done; }

private:
    // Collects the first bytes in m_start across pieces, since a read may return only a few, and
    // decides from them whether this is a CSV file at all. Until that is settled, the pieces
    // already go through m_csv.
    size_t TakeCsv(std::string_view piece) {
        if (m_start.size() < kTextCheckBytes) {
            const size_t head = std::min(piece.size(), kTextCheckBytes - m_start.size());
            m_start.append(piece.substr(0, head));
            if (m_start.size() >= kZipSignature.size() && StartsAsWorkbook(m_start)) {
                m_kind = InputKind::kWholeFile;  // a workbook: its bytes are no lines
                m_workbook = true;
                return TakeWorkbook(piece);
            }
            // Tested once, at the moment the sample is full; a shorter input is never tested here.
            if (m_start.size() == kTextCheckBytes && RecognizeForeignFile(m_start, "")) {
                // Another program's file, which the conversion refuses by these bytes.
                const size_t took = m_csv.Take(piece.substr(0, head));
                m_done = true;
                return took;
            }
        }
        const size_t took = m_csv.Take(piece);
        m_done = m_csv.done();
        return took;
    }

    // With a limit of 100 and 90 bytes taken, a piece of 20 gives 11, so the copy ends at 101
    // bytes. Cutting at exactly 100 would make an oversized workbook look as if it fitted.
    size_t TakeWorkbook(std::string_view piece) {
        if (piece.size() <= m_rules.workbookBytes - m_total) {
            return piece.size();
        }
        m_done = true;  // one byte past the most a workbook holds, which the reader refuses
        return static_cast<size_t>(m_rules.workbookBytes - m_total + 1);
    }

    // Lets pieces through while the header is still filling up, and judges it once it is complete.
    // On a mismatch the copy ends exactly at kHeaderIdentityEnd.
    size_t TakeDatabase(std::string_view piece) {
        if (m_header.size() >= kHeaderIdentityEnd) {
            return piece.size();
        }
        const size_t wanted = std::min(piece.size(), kHeaderIdentityEnd - m_header.size());
        m_header.append(piece.substr(0, wanted));
        if (m_header.size() == kHeaderIdentityEnd &&
            !HasSheetDbTypeAndCreator(m_header.data(), m_header.size())) {
            m_done = true;  // the reader refuses the file here
            return wanted;
        }
        return piece.size();
    }

    // This and m_rules are references: the caller's objects must outlive the watch.
    const std::string& m_inName;
    InputKind m_kind;
    const CopyRules& m_rules;
    CsvLineWatch m_csv;
    // Counts the bytes accepted for the copy, not those read.
    uint64_t m_total = 0;
    bool m_done = false;
    bool m_workbook = false;
    // A CSV file or a workbook: its first bytes, up to kTextCheckBytes.
    std::string m_start;
    // A database: its first kHeaderIdentityEnd bytes.
    std::string m_header;
};

}  // namespace

// Copies until the stream ends or the watch is done. The stream's exception mask is changed for
// the loop and put back on each way out that is handled here.
void CopyStreamToFile(std::istream& in, const std::string& inName, const std::string& path,
                      InputKind kind, const CopyRules& rules) {
    ReplacementFile out;
    if (!out.Create(path.c_str())) {
        throw FileError(path, "cannot be created (" + out.createFailure() + ")");
    }
    std::vector<char> buffer(kPieceSize);
    CopyWatch watch(inName, kind, rules);
    // A stream buffer that throws FileError for a read error (standard input) has it passed on
    // rather than turned into a bad state, so that the system's reason reaches the message.
    const std::ios::iostate exceptions = in.exceptions();
    try {
        in.exceptions(std::ios::badbit);
        while (in && !watch.done()) {
            in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
            // The last read usually falls short and sets the fail state, yet its gcount() bytes
            // still have to be written before the loop ends.
            std::string_view piece(buffer.data(), static_cast<size_t>(in.gcount()));
            out.Write(piece.data(), watch.Take(piece));
        }
    } catch (const FileError& error) {
        in.exceptions(exceptions);
        // Errors that already name the output or the input pass unchanged; others, such as one
        // from the stream buffer under its own name, are renamed to inName.
        if (error.path() == path || error.path() == inName) {
            throw;
        }
        throw FileError(inName, error.reason());
    } catch (const std::ios::failure&) {
        in.exceptions(exceptions);
        throw FileError(inName, "read error");
    }
    in.exceptions(exceptions);
    out.Commit();
}

// Returns false only when the input cannot be opened. That is checked before the output is
// created, so path is then left alone.
bool CopyFileToFile(const std::string& from, const std::string& inName, const std::string& path,
                    InputKind kind, const CopyRules& rules) {
    InputFile in;
    if (!in.Open(from.c_str())) {
        return false;
    }
    ReplacementFile out;
    if (!out.Create(path.c_str())) {
        throw FileError(path, "cannot be created (" + out.createFailure() + ")");
    }
    std::vector<char> buffer(kPieceSize);
    CopyWatch watch(inName, kind, rules);
    while (!watch.done()) {
        size_t got = in.Read(buffer.data(), buffer.size());
        if (got == 0) {
            break;
        }
        out.Write(buffer.data(), watch.Take(std::string_view(buffer.data(), got)));
    }
    out.Commit();
    return true;
}

// Returns the number of bytes read from path and written. A failed write leaves the stream in a
// failed state, so the single check after the flush covers all the writes.
uint64_t CopyFileToStream(const std::string& path, std::ostream& out, const std::string& outName) {
    InputFile in;
    if (!in.Open(path.c_str())) {
        throw FileError(path, "cannot be opened");
    }
    std::vector<char> buffer(kPieceSize);
    uint64_t total = 0;
    while (size_t got = in.Read(buffer.data(), buffer.size())) {
        out.write(buffer.data(), static_cast<std::streamsize>(got));
        total += got;
    }
    out.flush();
    if (!out) {
        throw FileError(outName, "write error");
    }
    return total;
}

// Zero stands for an empty file as well as for a missing one, one that is not a regular file, or a
// failed lookup.
uint64_t FileSizeOf(const std::string& path) {
    // Looked up rather than opened: opening a FIFO that was just written would wait for a
    // writer, and a device has no size.
    std::error_code error;
    if (!std::filesystem::is_regular_file(FsPath(path), error)) {
        return 0;
    }
    uintmax_t size = std::filesystem::file_size(FsPath(path), error);
    return error ? 0 : static_cast<uint64_t>(size);
}

// The sink gets the converted text in order, in a buffer reused for the next piece, so it must
// copy what it keeps. When kBadCharacter is returned, the sink has already received the pieces
// before the one at fault.
TranscodeResult TranscodeFile(const std::string& path, TextDirection direction,
                              const std::function<void(std::string_view)>& sink,
                              TextFailure& failure) {
    InputFile in;
    if (!in.Open(path.c_str())) {
        return TranscodeResult::kCannotOpen;
    }
    std::string piece;
    std::string converted;
    // File offset of the first byte in piece. A skipped byte order mark counts too: with the
    // mark's 3 bytes gone, a bad character at index 5 is reported at offset 8.
    uint64_t pieceStart = 0;
    std::vector<char> buffer(kPieceSize);
    bool first = true;
    for (;;) {
        size_t got = in.Read(buffer.data(), buffer.size());
        piece.append(buffer.data(), got);
        if (first && direction == TextDirection::kUtf8ToWindows1252 &&
            piece.starts_with(kUtf8ByteOrderMark)) {
            piece.erase(0, kUtf8ByteOrderMark.size());
            pieceStart = kUtf8ByteOrderMark.size();
        }
        first = false;
        // Only an empty read ends the file, so one more pass converts what was carried over. A
        // character cut off by the end of the file is then no longer held back and is reported.
        bool last = got == 0;
        // A UTF-8 character cut by the end of this read waits for the next one.
        size_t usable = direction == TextDirection::kUtf8ToWindows1252 && !last
                            ? CompleteUtf8Prefix(piece)
                            : piece.size();
        converted.clear();
        size_t bad = 0;
        if (!ConvertText(direction, std::string_view(piece).substr(0, usable), converted, &bad)) {
            failure.offset = pieceStart + bad;
            failure.what = DescribeBadCharacter(direction, piece, bad);
            failure.fault = ClassifyBadCharacter(direction, piece, bad);
            // No byte is left at the place of failure, so failure.value is not set.
            failure.cutOff = bad >= piece.size();
            if (!failure.cutOff) {
                uint32_t codePoint = 0;
                const bool decoded = direction == TextDirection::kUtf8ToWindows1252 &&
                                     DecodeUtf8(piece, bad, codePoint);
                // A well-formed character that does not convert gives its code point, such as
                // 0x4E2D; otherwise the single byte at fault is given.
                failure.value = decoded ? codePoint : static_cast<unsigned char>(piece[bad]);
            }
            return TranscodeResult::kBadCharacter;
        }
        sink(converted);
        if (last) {
            return TranscodeResult::kDone;
        }
        // If 65536 bytes end in E2 82, the start of a euro sign, 65534 are converted and the two
        // stay in front of the next read, with pieceStart moved on by 65534.
        piece.erase(0, usable);
        pieceStart += usable;
    }
}

uint64_t LineOfOffset(const std::string& path, uint64_t offset) {
    InputFile in;
    if (!in.Open(path.c_str())) {
        return 0;
    }
    std::vector<char> buffer(kPieceSize);
    uint64_t line = 1;
    for (uint64_t left = offset; left > 0;) {
        size_t got =
            in.Read(buffer.data(), static_cast<size_t>(std::min<uint64_t>(left, buffer.size())));
        if (got == 0) {
            break;
        }
        line += static_cast<uint64_t>(std::count(buffer.data(), buffer.data() + got, '\n'));
        left -= got;
    }
    return line;
}

// Splits each line into fields and converts them one by one until one fails. The line and column,
// both counted from 1, are set only when it returns true; a line that cannot be split ends the
// search with false.
bool LocateBadField(const std::string& path, const Separators& separators, TextDirection direction,
                    uint64_t& line, size_t& column) {
    InputFile in;
    if (!in.Open(path.c_str())) {
        return false;
    }
    CsvLineReader reader(in, separators.list);
    std::string text;
    std::vector<std::string> fields;
    std::string scratch;
    for (uint64_t number = 1; reader.ReadLine(text) == CsvLineReader::Result::kLine; ++number) {
        if (number == 1 && direction == TextDirection::kUtf8ToWindows1252 &&
            text.starts_with(kUtf8ByteOrderMark)) {
            // The mark has no Windows-1252 character, so leaving it in would blame the first field
            // of every file that starts with one.
            text.erase(0, kUtf8ByteOrderMark.size());
        }
        fields.clear();
        if (SplitCsvLine(text, fields, separators) < 0) {
            return false;
        }
        for (size_t i = 0; i < fields.size(); ++i) {
            size_t bad = 0;
            scratch.clear();
            if (!ConvertText(direction, fields[i], scratch, &bad)) {
                line = number;
                column = i + 1;
                return true;
            }
        }
    }
    return false;
}

}  // namespace tabrel
