// The conversion of one item of a run of tabrel-csv: one input into one output, in any of the
// four forms (a CSV file or a workbook into a database, a database into a CSV file or a
// workbook), with the checks of the input, the scratch files for standard input and output and
// for the text conversions of --utf8, and the item's messages. One path leads through every
// form; what a form does in its own way (the engine's conversion, the words of its failures,
// its warnings) is a row of a table. A batch (--output-dir) converts each of its inputs as an
// item of its own, through the batch runner (batch.h).
#pragma once

#include <istream>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "cli/cli.h"
#include "cli/options.h"
#include "cli/two_names.h"
#include "cli/work_files.h"
#include "engine/conversion_report.h"
#include "engine/sheet_csv.h"
#include "engine/sheet_extras.h"

namespace tabrel {

// What the messages of a workbook read into a database call the sheet that its second
// worksheet holds, the earlier one.
inline constexpr std::string_view kWrittenSheet = "the sheet as to-xlsx wrote it";

// What a conversion command reads and writes.
struct CommandForms {
    SheetForm writes = SheetForm::kDatabase;
    std::string_view extension = {};  // of its outputs in a batch: ".pdb"
    // What its output would show on a terminal as binary junk ("the database"); empty for text.
    std::string_view binary = {};
    InputKind reads = InputKind::kWholeFile;  // how a copy of its input may stop early
    std::string_view scratchInput = {};       // the name of the scratch copy of standard input
    // The name of the output made for standard output; empty: named after the input, with
    // extension, as a database is named after its file.
    std::string_view scratchOutput = {};
    ConvStatus outOfMemory = kStatusOk;  // the status of memory that ran out
};
// The forms of command: to-pdb, to-csv or to-xlsx.
const CommandForms& FormsOf(Command command);

// What a run of a conversion command settles once for all its items.
struct RunSettings {
    const Options& options;
    Command command;
    std::istream& in;   // what "-" reads
    std::ostream& out;  // what "-" writes
    Separators separators = {};
    bool mayReadCsv = true;  // some input of the run may be a CSV file, which separators are for
    // What --keep-from's database holds besides cells, or null.
    std::shared_ptr<const SheetExtras> keepFrom = nullptr;
    std::string keepFromName = {};  // the database name of --keep-from's database
    // What receives each item's findings (cli.h), or null.
    const FindingsObserver* observer = nullptr;
};

// Converts input into output, either of which may be "-", and reports it on err. Returns false
// after reporting a failure.
bool ConvertItem(const RunSettings& run, const std::string& input, const std::string& output,
                 std::ostream& err);

// Converts each of inputs into folder, named after it with the command's extension, as
// ConvertItem does, up to --jobs at once (RunBatch); refuses an input whose output another
// input's output or input is (RefuseSharedFiles). Returns whether every input converted.
bool ConvertBatch(const RunSettings& run, const std::string& folder,
                  std::span<const std::string> inputs, std::ostream& err);

}  // namespace tabrel
