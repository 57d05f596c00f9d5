/*
 * Tells apart what a file can be for the info command and sends each case to its own writer.
 * RunInfo inspects the path as a sheet database first. The status then decides: a file that cannot
 * be read gives an error message, a workbook goes to ShowWorkbook, and anything else, damaged
 * databases included, is reported from the same SheetDbInfo. Standard input takes the same path
 * once it is copied to a scratch file.
 */
#include "cli/info_command.h"

#include <optional>
#include <string>

#include "cli/cli.h"
#include "cli/info_format.h"
#include "cli/input_checks.h"
#include "cli/work_files.h"
#include "cli/workbook_form.h"
#include "engine/sheet_db_info.h"
#include "platform/file.h"

namespace tabrel {
namespace {

// info of a workbook: what it holds, as to-pdb reads it. A workbook is no database: the exit
// status says so, as for any other file.
int ShowWorkbook(const Options& options, const std::string& name, const std::string& path,
                 uint64_t size, std::ostream& out) {
    WorkbookInfo info;
    info.fileSize = size;
    info.hint = NotADatabaseHint(path).value_or("");
    ConversionReport report;
    info.status = DescribeWorkbook(path.c_str(), info.summary, report);
    info.reason = report.failureReason;
    if (options.json) {
        WriteWorkbookInfoJson(out, name, info);
    } else {
        WriteWorkbookInfoText(out, name, info, options.utf8);
    }
    return kExitFailure;
}

// A file that info cannot read at all: the message with the system's reason, and with --json
// an object that says so on standard output.
int InfoFailure(const Options& options, const std::string& name, const std::string& path,
                ConvStatus status, std::ostream& out, std::ostream& err) {
    std::string reason;
    // The status carries no system reason, so the file is opened a second time just to get one. If
    // that open succeeds, the reason stays empty and the message goes without brackets.
    if (status == kStatusPdbCannotOpen) {
        InputFile probe;
        reason = probe.Open(path.c_str()) ? "" : probe.openFailure();
    }
    err << name << ": " << StatusMessage(status) << (reason.empty() ? "" : " (" + reason + ")")
        << "\n";
    if (options.json) {
        WriteInfoJsonError(out, name, status, reason);
    }
    return kExitFailure;
}

}  // namespace

int RunInfo(const Options& options, std::istream& in, std::ostream& out, std::ostream& err) {
    const std::string& file = options.operands[1];
    const std::string name = file == "-" ? "standard input" : file;
    // Declared outside the try block because the handler words its message through it.
    ScratchFiles scratch;
    try {
        std::string path = file;
        if (file == "-") {
            path = scratch.File("input.pdb", "the scratch copy of " + name);
            CopyStreamToFile(in, name, path, InputKind::kWholeFile);
        }
        SheetDbInfo info;
        ConvStatus status = InspectSheetDb(path.c_str(), info);
        // Only these two statuses end without a report; any other one still leaves fields worth
        // printing, with the broken rule on the problem line.
        if (status == kStatusPdbCannotOpen || status == kStatusFromPdbOutOfMemory) {
            return InfoFailure(options, name, path, status, out, err);
        }
        // Tested before the plain hint below, which would otherwise answer for workbooks too. In a
        // build without workbook support they do fall through to that hint.
        if (status == kStatusNotTbRl && WorkbookFormBuilt() && IsWorkbookFile(path)) {
            return ShowWorkbook(options, name, path, info.fileSize, out);
        }
        const std::optional<std::string> lookalike =
            status == kStatusNotTbRl ? NotADatabaseHint(path) : std::nullopt;
        if (options.json) {
            WriteInfoJson(out, name, info, lookalike);
        } else {
            WriteInfoText(out, name, info, options.utf8, lookalike);
        }
        // A report may be complete and the status still a failure: scripts can test a database by
        // the exit status alone.
        return status == kStatusOk ? kExitSuccess : kExitFailure;
    } catch (const FileError& error) {
        err << scratch.Message(error) << "\n";
        return kExitFailure;
    }
}

}  // namespace tabrel
