// The Transfer command's work apart from its windows: the checks before anything is read or
// written, the conversion with the guards of tabrel-csv, and the words for the dialog's boxes.
// The dialog shows what it returns and asks what to do; everything here runs natively too.
//
// The CSV side of either direction may be a workbook as well. A source is told by its content,
// as tabrel-csv tells it (a zip archive is a workbook, .xlsx or .ods); a target is a workbook
// (.xlsx) when its name ends so. The conversion of a workbook is tabrel-csv's, byte for byte.
//
// A transfer runs in three steps:
//   Check    the separators of the regional settings (else the defaults, never a previous
//            conversion's) and both paths: a device name, a character that the program cannot
//            reach, a path longer than Windows programs take, a pattern ("*.pdb") in place of
//            a file name, a target of a form the program does not write; and the target as
//            the file layer finds it (TargetRefusal: read-only, in use by another program, a
//            folder);
//   Convert  removes stale temporary files of killed conversions beside the target, refuses a
//            source that is no CSV file or workbook (a sheet database, a file of another
//            program), reads a CSV file that starts with a UTF-8 byte order mark as UTF-8
//            (through a Windows-1252 scratch copy), converts into the target's replacement
//            file, and gathers the warnings of the input (UTF-8 text, a better list separator,
//            what the conversion report holds; from a database, what tabrel-csv's to-csv or
//            to-xlsx notes). The target is not touched yet;
//   Keep     puts the result in place. A job destroyed without Keep leaves the target as it
//            was, so that a result with warnings can be turned down.
#pragma once

#include "cli/input_checks.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/separator_choice.h"
#include "engine/conversion_report.h"
#include "engine/sheet_csv.h"
#include "engine/status.h"

namespace tabrel {
class PendingReplacements;
class ScratchDir;
}  // namespace tabrel

namespace tabrel::ui {

// The longest path that the program reaches: Windows' MAX_PATH (260) less its NUL.
inline constexpr size_t kMaxPathLength = 259;
// The name of a replacement's temporary file beside its target (".tabrel-XXXXXX").
inline constexpr size_t kTemporaryNameLength = 14;
// How long ago a temporary file beside the target must have been written before a transfer
// takes it for one that a killed conversion left.
inline constexpr uint64_t kStaleTemporaryAge = 10 * 60;
// The warnings that the warnings box shows in full; the others are counted.
inline constexpr size_t kWarningsShown = 5;

// The dialog's words for separators that cannot work (as CheckSeparators finds them): which
// regional setting is wrong, what it holds, why, and what to set instead. Nothing when they
// can work.
std::optional<std::string> SeparatorSettingsProblem(const SeparatorChoice& choice);

// The device name that the last part of path names ("NUL", "COM1"; also "nul.csv" and
// "C:\x\CON"), or an empty text. A path in the device namespace (\\.\) gives that part too.
std::string DeviceName(std::string_view path);

// What keeps path from being used: a device name, a "?" (a character that the ANSI code page
// lacks, or a typed one), more than kMaxPathLength characters. userFolder: the Palm user's
// folder, named in the message when the fault lies in it. Nothing when none of these holds.
std::optional<std::string> PathProblem(const std::string& path, const std::string& userFolder);

// The text of the box that asks whether to keep a result with warnings: the first
// kWarningsShown of them, the number of the others, and what each answer does. csvInput: the
// input is a CSV file, which can be mended.
std::string WarningsQuestion(const std::string& input, const std::string& output,
                             const std::vector<std::string>& warnings, bool csvInput = true);

class TransferJob {
public:
    // csvToPdb: the direction; input and output as the user gave them.
    TransferJob(bool csvToPdb, std::string input, std::string output);
    ~TransferJob();
    TransferJob(const TransferJob&) = delete;
    TransferJob& operator=(const TransferJob&) = delete;

    // Chooses the separators and checks them and both paths. Returns the message of the first
    // problem; nothing is read or written.
    std::optional<std::string> Check(const std::string& userFolder);
    // Converts into the replacement of the target, after Check. Returns the message of a
    // failure (a status with its line, as tabrel-csv gives it, a source that is no CSV file or
    // workbook, a character that Windows-1252 lacks, a read or write error), with what to do.
    std::optional<std::string> Convert();
    // The warnings of the conversion, each one line: "line 12: ..." where it has a line.
    const std::vector<std::string>& warnings() const { return m_warnings; }
    // Puts the converted file in place of the target. Returns the message of a failure, after
    // which the target is as it was.
    std::optional<std::string> Keep();
    // Whether the source (CSV to sheet database, known after Convert) or the target is a
    // workbook, and the CSV form's checks are left out.
    bool workbook() const { return m_workbook; }

private:
    std::string SeparatorWarningText(const SeparatorGuess& guess) const;
    std::optional<std::string> ReadAsUtf8(std::string& source);
    std::optional<std::string> CheckCsvSource();
    std::optional<std::string> ConvertFiles();
    std::optional<std::string> FailureWithFix(ConvStatus status,
                                              const ConversionReport& report) const;

    bool m_csvToPdb;
    bool m_workbook = false;
    std::string m_input;
    std::string m_output;
    std::string m_installFolder;  // the Palm user's, named where a missing one is the fault

    Separators m_separators;
    std::optional<std::string> m_separatorProblem;  // for the CSV form only
    std::string m_separatorOrigin;  // where the list separator came from, for the warnings
    std::unique_ptr<ScratchDir> m_scratch;
    std::unique_ptr<PendingReplacements> m_pending;
    std::vector<std::string> m_warnings;
};

}  // namespace tabrel::ui
