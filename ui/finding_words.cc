#include "ui/finding_words.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "cli/conversion_messages.h"
#include "cli/input_checks.h"
#include "platform/file.h"
#include "platform/native_file.h"
#include "platform/path_text.h"
#include "platform/text.h"

namespace tabrel::ui {
namespace {

constexpr char kAgain[] = ", and transfer again.";

// The folder part of a path ("" when it names none).
std::string FolderOf(const std::string& path) {
    size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? "" : path.substr(0, slash);
}

bool Exists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(FsPath(path), error);
}

bool IsFolder(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_directory(FsPath(path), error);
}

// Whether two paths name the same folder as Windows compares names: letters in any case, "\\"
// and "/" alike.
bool SamePath(std::string_view a, std::string_view b) {
    auto same = [](char x, char y) {
        return LowerAscii(x == '/' ? '\\' : x) == LowerAscii(y == '/' ? '\\' : y);
    };
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), same);
}

// A source that cannot be opened: missing, or held or barred.
std::string CannotOpenSource(const std::string& path, const char* what, const char* button) {
    if (!Exists(path)) {
        const std::string folder = FolderOf(path);
        if (!folder.empty() && !IsFolder(folder)) {
            return "The folder " + folder + " does not exist: choose " + what +
                   " that exists (the " + button + " button beside the field opens one)" + kAgain;
        }
        return std::string("There is no such file: choose ") + what + " that exists (the " +
               button + " button beside the field opens one)" + kAgain;
    }
    return "Close the program that has the file open, if one has, or choose another file" +
           std::string(kAgain);
}

// A target that cannot be created: a folder that does not exist, or a file that is held.
std::string CannotCreateTarget(const TransferSides& sides, const ConversionReport& report) {
    if (report.failureReason == kOutputIsInput) {
        return "Choose another file name for the converted file, so that the source stays as it "
               "is" +
               std::string(kAgain);
    }
    const std::string folder = FolderOf(sides.output);
    if (!folder.empty() && !IsFolder(folder)) {
        if (!sides.installFolder.empty() && SamePath(folder, sides.installFolder)) {
            return "The folder " + folder +
                   ", the Palm user's Install folder, does not exist: create it (the HotSync "
                   "Manager installs the sheet databases it holds on the handheld at the next "
                   "HotSync), or choose a file name in a folder that exists" +
                   kAgain;
        }
        return "The folder " + folder +
               " does not exist: create it, or choose a file name in a folder that exists" + kAgain;
    }
    return "Close the program that has the file open, if one has, or choose another file name" +
           std::string(kAgain);
}

// A file given as sheet database that is none: what it is instead.
std::string NotADatabaseFix(const std::string& path) {
    InputFile in;
    if (in.Open(path.c_str()) && in.SizeKnown() && in.Size() == 0) {
        return "The file is empty: choose a sheet database, such as one of the Palm user's Backup "
               "folder" +
               std::string(kAgain);
    }
    if (auto foreign = RecognizeForeignFileAt(path, path)) {
        return "This is " + foreign->what + ": " + foreign->fix + ".";
    }
    if (IsWorkbookFile(path)) {
        return "This is a workbook: press Direction to convert it into a sheet database.";
    }
    if (NotADatabaseHint(path)) {
        return "This looks like a CSV file: press Direction to convert it into a sheet database.";
    }
    return "Choose a sheet database of Tabrel, such as one of the Palm user's Backup folder" +
           std::string(kAgain);
}

constexpr char kDamaged[] =
    "The database is damaged: transfer another copy of it, such as the one in the Palm user's "
    "Backup folder after the next HotSync.";

}  // namespace

std::string StatusFix(ConvStatus status, const ConversionReport& report,
                      const TransferSides& sides) {
    switch (status) {
        case kStatusInputCannotOpen:
            return CannotOpenSource(sides.input, "a CSV file or workbook", "CSV");
        case kStatusPdbCannotOpen:
            return CannotOpenSource(sides.input, "a sheet database", "Tabrel");
        case kStatusPdbCannotCreate:
        case kStatusOutputCannotCreate:
            return CannotCreateTarget(sides, report);
        case kStatusUnmatchedQuote:
            return "Add the missing quotation mark in the CSV file, or remove the extra one" +
                   std::string(kAgain);
        case kStatusTooManyColumns:
            return "Move the cells beyond column IT to another sheet, or remove them from the CSV "
                   "file" +
                   std::string(kAgain);
        case kStatusTooManyRows:
            return "Remove the lines after the sheet's from the CSV file (the rows beyond 254 "
                   "belong in another sheet)" +
                   std::string(kAgain);
        case kStatusLineTooLong:
            return "Shorten the text in the CSV file" + std::string(kAgain);
        case kStatusToPdbOutOfMemory:
        case kStatusFromPdbOutOfMemory:
            return "Close other programs, so that more memory is free" + std::string(kAgain);
        case kStatusNotTbRl:
            return NotADatabaseFix(sides.input);
        case kStatusBadRecordList:
        case kStatusBadRecord1:
        case kStatusBadRecord2:
        case kStatusBadCellRecord:
            return kDamaged;
        case kStatusObsolete:
            return "The sheet is of a format older than the program reads (a version below 10): "
                   "a copy that Tabrel on the handheld has saved since, in the Palm user's Backup "
                   "folder after a HotSync, can be transferred.";
        default:
            return "";
    }
}

std::string TransferFailure(ConvStatus status, const ConversionReport& report,
                            const TransferSides& sides) {
    std::string message = ConversionFailure(status, report, sides.input, sides.output);
    if (std::string fix = StatusFix(status, report, sides); !fix.empty()) {
        message += "\n\n" + fix;
    }
    return message;
}

std::string FileErrorMessage(const FileError& error) {
    std::string message = error.what();
    if (error.reason() == native::ErrorText(native::DiskFullError())) {
        message +=
            "\n\nThe disk is full: free some space on it (the converted file is written in full "
            "beside the old one before it takes its place), or choose a file name on another "
            "disk, and transfer again. Nothing was changed.";
    }
    return message;
}

std::string DatabaseAsCsvSource(const std::string& input) {
    return input +
           ": this is a sheet database, not a CSV file or a workbook: press Direction to convert "
           "it into a CSV file or a workbook, or choose the CSV file or workbook to convert "
           "(the CSV button beside the field opens one).";
}

}  // namespace tabrel::ui
