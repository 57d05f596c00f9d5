// What the tool does with files besides the conversions themselves. The conversions work on
// paths, so standard input is first copied to a file of a scratch folder, and an output for
// standard output is written there and then copied out. With --utf8 the CSV side passes
// through a scratch file as well: the UTF-8 input converted to Windows-1252 before the
// conversion, or the conversion's Windows-1252 output converted to UTF-8 after it.
#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/csv_line_watch.h"
#include "cli/text_encoding.h"
#include "cli/workbook_form.h"
#include "engine/sheet_csv.h"
#include "platform/file.h"

namespace tabrel {

// A private folder in the system's temporary folder, made on first use and removed with
// everything in it when the object goes, or when the process is interrupted (removal.h). Only
// its owner may enter it, and the files made in it are the owner's only.
class ScratchDir {
public:
    ScratchDir() = default;
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    // Returns the path of name inside the folder. Throws FileError when the folder cannot be
    // made.
    std::string File(const std::string& name);
    // Returns the path of the folder itself, for a conversion that makes files of its own in
    // it (they go with the folder). Throws FileError when it cannot be made.
    std::string Folder();

private:
    void Make();

    std::string m_path;
    std::vector<std::string> m_files;   // made in it
    std::vector<int> m_removalEntries;  // the folder and its files, listed for removal
};

// The scratch files of one conversion, each named in messages with what it stands for ("the
// scratch copy of standard input"), so that an error of the temporary folder (a full disk) is
// not taken for one of the user's files.
class ScratchFiles {
public:
    // Returns the path of name in the scratch folder, which stands for description.
    std::string File(const std::string& name, const std::string& description);
    // What the file at path stands for, or null for a file that is none of these.
    const std::string* DescriptionOf(const std::string& path) const;
    // The message for a file error: "path: reason", with what a scratch file stands for.
    std::string Message(const FileError& error) const;

private:
    ScratchDir m_folder;
    std::map<std::string, std::string> m_descriptions;
};

// The most a scratch copy of an input takes. No sheet file comes near it (the largest CSV
// file that to-csv writes is about 505 MiB, the largest database that to-pdb writes about
// 254 MiB), so that an endless input (/dev/zero, yes) stops long before the temporary folder
// fills.
inline constexpr uint64_t kMaxScratchCopy = uint64_t{2} << 30;

// What a copy of an input holds, and so where it may stop early. Wherever it stops, the
// conversion of the copy then stops at the same place with the status it would give the whole
// input, so that an endless input (/dev/zero, yes) ends at once.
enum class InputKind {
    kWholeFile,  // bytes, up to kMaxScratchCopy: for info, which shows the file's size
    kDatabase,   // bytes, up to kMaxScratchCopy; the copy ends after the header's type and
                 // creator when they are not a sheet database's
    kCsv,        // a CSV file, in UTF-8 or Windows-1252: the copy also ends where the reader
                 // stops on a line too long or on the line after the most it reads
                 // (CsvLineWatch), and after the first kTextCheckBytes bytes of a file of another
                 // program (RecognizeForeignFile), which is refused; unless it starts as a
                 // workbook (StartsAsWorkbook), which is copied as kWholeFile up to one byte past
                 // the most a workbook holds (the reader refuses it then)
};

// The limits of a copy.
struct CopyRules {
    uint64_t maxBytes = kMaxScratchCopy;
    uint64_t workbookBytes = kWorkbookFileMostBytes;
    CsvReading csv;  // for kCsv
};

// Copies in into a new file at path, to its end or as InputKind says. A read error throws
// FileError naming inName; a write error one naming path; more than rules.maxBytes bytes one
// naming inName.
void CopyStreamToFile(std::istream& in, const std::string& inName, const std::string& path,
                      InputKind kind, const CopyRules& rules = {});
// The same for the file at from: a pipe or a device named as the input, which gives its bytes
// only once. Returns false when it cannot be opened.
bool CopyFileToFile(const std::string& from, const std::string& inName, const std::string& path,
                    InputKind kind, const CopyRules& rules = {});

// Copies the file at path to out and returns the number of bytes. Throws FileError naming
// path when it cannot be read, or outName when out fails.
uint64_t CopyFileToStream(const std::string& path, std::ostream& out, const std::string& outName);

// Returns the size of the regular file at path, or 0 when there is none (a device, a FIFO).
uint64_t FileSizeOf(const std::string& path);

// Where a text conversion of a file stopped: the offset in the file and what was there.
struct TextFailure {
    uint64_t offset = 0;
    std::string what;
    CharacterFault fault = CharacterFault::kInvalidUtf8;
    // The character: its code point where it is one of UTF-8, else its byte; 0 with cutOff,
    // the text ending inside it.
    uint32_t value = 0;
    bool cutOff = false;
};

enum class TranscodeResult { kDone, kCannotOpen, kBadCharacter };

// Converts the file at path in pieces, handing each converted piece to sink. A UTF-8 file may
// begin with a byte order mark, which is dropped. Throws FileError
// for a read error and whatever sink throws.
TranscodeResult TranscodeFile(const std::string& path, TextDirection direction,
                              const std::function<void(std::string_view)>& sink,
                              TextFailure& failure);

// The line of the file at path that holds the byte at offset, counted as a text editor counts
// them (the first is 1; each line feed ends one); 0 when the file cannot be opened.
uint64_t LineOfOffset(const std::string& path, uint64_t offset);

// Finds the first field of the CSV file at path whose text does not convert: reads the file's
// lines and fields as the conversions do and sets line (the row, for lines 1 to 254) and
// column. Returns false when no field fails before the reading stops.
bool LocateBadField(const std::string& path, const Separators& separators, TextDirection direction,
                    uint64_t& line, size_t& column);

}  // namespace tabrel
