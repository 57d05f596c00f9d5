/*
 * Runs arbitrary bytes through the converters and returns an empty string when all holds, or a
 * text that tells the first finding. Each check writes its input to a file in one work folder,
 * converts it, requires an expected status and an output file exactly on success, and then
 * converts back or compares with a reference. The entry points at the end put each check behind
 * Guarded, which makes an exception a finding too. The checks share fixed file names, and
 * CheckWrittenDatabase takes its input from "sheet.pdb", so two checks must not run at the same
 * time in one process.
 */
#include "fuzz/fuzz_checks.h"

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <system_error>

#include "engine/csv_to_db.h"
#include "engine/db_to_csv.h"
#include "engine/sheet_db_info.h"
#include "engine/sheet_extras.h"
#include "engine/status.h"
#include "platform/file.h"
#include "tests/oracle/csv_differential.h"
#include "tests/oracle/db_to_csv_oracle.h"
#include "tests/sheet_db_check.h"
#include "tests/temp_dir.h"

#ifdef TABREL_FUZZ_WORKBOOK
#include "engine/workbook/db_to_xlsx.h"
#include "engine/workbook/xlsx_to_db.h"
#endif

#ifndef _WIN32
#include <unistd.h>

#include "desktop/reg_file.h"
#include "desktop/registry_path.h"
#include "desktop/registry_store.h"
#endif

namespace fs = std::filesystem;

namespace tabrel::fuzz {
namespace {

constexpr Separators kCommaDot{',', '.'};
constexpr Separators kSemicolonComma{';', ','};
// What a written database holds in place of an attribute the CSV form cannot carry.
constexpr int32_t kNoAttributeInCsv = -1;
// Must equal what the CSV reader gives a cell without an attribute; otherwise each database with a
// -1 attribute would be reported as changed.
constexpr int32_t kDefaultAttribute = 3840;
// Offset in the sheet record's body from which on the CSV form keeps nothing.
constexpr size_t kSheetExtraValuesAt = 20;

// The process's work folder, made on first use (in memory where the system offers it) and
// removed with everything in it at exit.
std::string WorkBase() {
    std::error_code error;
    // The overload with an error code gives false, not an exception, where the folder does not
    // exist.
    return fs::is_directory("/dev/shm", error) ? "/dev/shm" : "";
}

const testing::TempDir& Work() {
    // Made once, by the first call. The folders made inside it later are also static and are
    // therefore destroyed before it.
    static const testing::TempDir folder(WorkBase(), "tabrel-fuzz");
    return folder;
}

void WriteBytes(const std::string& path, std::string_view bytes) {
    // Replaces what an earlier input left. The stream closes when the function returns, so a
    // converter called next finds all the bytes.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadBytes(const std::string& path) {
    // A missing file reads as an empty string, so where the two must be told apart callers ask
    // Exists as well.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Exists(const std::string& path) {
    std::error_code error;
    return fs::exists(path, error);
}

void Remove(const std::string& path) {
    // A file that is not there is no error. Callers remove an output before a conversion so that
    // Exists afterwards speaks of this conversion and not of an earlier one.
    std::error_code error;
    fs::remove(path, error);
}

bool OneOf(ConvStatus status, std::initializer_list<ConvStatus> statuses) {
    for (ConvStatus s : statuses) {
        if (status == s) {
            return true;
        }
    }
    return false;
}

std::string Status(const std::string& what, ConvStatus status) {
    return std::string(what) + ": status " + std::to_string(StatusNumber(status));
}

// The database as it comes back through the CSV form, which drops the sheet record's bytes 20
// to 51 and writes the attribute -1 as no attribute, which reads back as the default.
std::string WithoutWhatCsvDrops(testing::CheckedSheetDb db) {
    // Works on its own copy, taken by value, so the caller's database stays as it was read.
    std::fill(db.sheetBody.begin() + kSheetExtraValuesAt, db.sheetBody.end(), 0);
    for (testing::CheckedCell& cell : db.cells) {
        if (cell.attribute == kNoAttributeInCsv) {
            cell.attribute = kDefaultAttribute;
        }
    }
    return testing::BuildSheetDb(db);
}

// Checks a database that we wrote at the work folder's "sheet.pdb": it passes the check, holds
// the cells that the report of its conversion counts (when given), and it converts to CSV and
// back to the same bytes, but for what the CSV form drops.
std::string CheckWrittenDatabase(const Separators& separators,
                                 const ConversionReport& report = ConversionReport{}) {
    const std::string db = Work().File("sheet.pdb");
    const std::string csv = Work().File("back.csv");
    // Must be read now: the conversion back from CSV writes over this same file.
    const std::string written = ReadBytes(db);
    testing::CheckedSheetDb checked;
    if (std::string error = testing::CheckWrittenSheetDb(written, &checked); !error.empty()) {
        return "written database: " + error;
    }
    // Shows that the check's reading and building lose nothing. Without this, a difference found
    // in the last step could stem from BuildSheetDb and not from the trip through CSV.
    if (testing::BuildSheetDb(checked) != written) {
        return "written database: the check's own layout differs";
    }
    // A count of 0 is not compared, since it is also what the default argument holds when the
    // caller has no report to give.
    if (report.cells != 0 && report.cells != checked.cells.size()) {
        return "report of the conversion counts other cells";
    }
    Remove(csv);
    if (ConvStatus status = ConvertPdbToCsv(db.c_str(), csv.c_str(), separators);
        status != kStatusOk) {
        return Status("written database to CSV", status);
    }
    // The reader takes back every line the writer writes for a database we wrote.
    ConvStatus status = ConvertCsvToPdb(csv.c_str(), db.c_str(), separators);
    if (status != kStatusOk) {
        return Status("CSV of a written database back to a database", status);
    }
    // Compares with the expected bytes and not with the written ones, as a database may lawfully
    // lose its extra sheet values and its -1 attributes on the way.
    if (ReadBytes(db) != WithoutWhatCsvDrops(checked)) {
        return "written database changed through CSV and back";
    }
    return {};
}

std::string Guarded(std::string (*check)(std::string_view), std::string_view bytes) {
    try {
        // Turns exceptions derived from std::exception into a finding; others pass through to the
        // caller.
        return check(bytes);
    } catch (const std::exception& error) {
        return std::string("exception: ") + error.what();
    }
}

std::string SheetDbInput(std::string_view bytes) {
    const std::string in = Work().File("in.pdb");
    const std::string csv = Work().File("out.csv");
    const std::string db = Work().File("sheet.pdb");
    WriteBytes(in, bytes);
    // Left over from the input before, this file would make a refused conversion look as if it had
    // written one.
    Remove(csv);
    // Either pair of separators, chosen by the input so that a finding repeats.
    const Separators& separators = bytes.size() % 2 == 0 ? kCommaDot : kSemicolonComma;
    ConversionReport report;
    ConvStatus status = ConvertPdbToCsv(in.c_str(), csv.c_str(), separators, &report);
    // Whatever the bytes are, the conversion must end in one of these; a different status is a
    // finding in itself.
    if (!OneOf(status, {kStatusOk, kStatusNotTbRl, kStatusBadRecordList, kStatusBadRecord1,
                        kStatusBadRecord2, kStatusBadCellRecord, kStatusObsolete})) {
        return Status("database to CSV", status);
    }
    // Catches both cases: a success that left no file and a refusal that left one.
    if (Exists(csv) != (status == kStatusOk)) {
        return Status("CSV file left by a conversion with", status);
    }
    if (ReadBytes(in) != bytes) {
        return "input changed";
    }
    // The reference conversion (the reader and writer as they stood before they were made
    // fast) gives the same status, report and bytes, also as cells alone.
    for (CsvContent content : {CsvContent::kWholeSheet, CsvContent::kCellsOnly}) {
        const std::string referenceCsv = Work().File("reference.csv");
        Remove(referenceCsv);
        ConversionReport referenceReport;
        ConvStatus reference = oracle::ConvertPdbToCsv(in.c_str(), referenceCsv.c_str(), separators,
                                                       &referenceReport, content);
        ConversionReport ownReport;
        const std::string ownCsv =
            content == CsvContent::kWholeSheet ? csv : Work().File("cells.csv");
        // The whole sheet was already converted above, so its status, report and file are used
        // again; only the cells alone need a conversion of their own.
        ConvStatus own = status;
        if (content == CsvContent::kCellsOnly) {
            Remove(ownCsv);
            own = ConvertPdbToCsv(in.c_str(), ownCsv.c_str(), separators, &ownReport, content);
        } else {
            ownReport = report;
        }
        if (own != reference) {
            return Status("reference conversion of a database converted with status " +
                              std::to_string(StatusNumber(own)) + " gave",
                          reference);
        }
        // Compared for refused databases too, so both readers must have counted the same up to the
        // point where they stopped.
        if (ownReport.cells != referenceReport.cells || ownReport.rows != referenceReport.rows ||
            ownReport.columns != referenceReport.columns) {
            return "reference conversion counts other cells";
        }
        // Presence is compared first because ReadBytes gives the same empty string for a missing
        // file and an empty one.
        if (Exists(referenceCsv) != Exists(ownCsv) ||
            (Exists(ownCsv) && ReadBytes(ownCsv) != ReadBytes(referenceCsv))) {
            return content == CsvContent::kWholeSheet ? "reference conversion wrote other bytes"
                                                      : "reference conversion wrote other cells";
        }
    }
    // The inspection reads the same way and comes to the same end, as the reference's does.
    SheetDbInfo info;
    if (ConvStatus inspected = InspectSheetDb(in.c_str(), info); inspected != status) {
        return Status("inspection of a database converted with status " +
                          std::to_string(StatusNumber(status)) + " gave",
                      inspected);
    }
    SheetDbInfo referenceInfo;
    // The status returned here is not looked at; the comparison of the problem and its record
    // below stands in for it.
    oracle::InspectSheetDb(in.c_str(), referenceInfo);
    if (info.problem != referenceInfo.problem ||
        info.problemRecord != referenceInfo.problemRecord || info.cells != referenceInfo.cells ||
        info.attributes != referenceInfo.attributes || info.fileSize != referenceInfo.fileSize ||
        info.version != referenceInfo.version) {
        return "inspection and reference inspection differ";
    }
    // A refused database left no CSV, so there is nothing to take back.
    if (status != kStatusOk) {
        return {};
    }
    // Rows and columns are tested here against the conversion's report, as the comparison with the
    // reference inspection leaves them out.
    if (info.cells != report.cells || info.rows != report.rows || info.columns != report.columns) {
        return "inspection and conversion count different cells";
    }
    Remove(db);
    status = ConvertCsvToPdb(csv.c_str(), db.c_str(), separators);
    // A record-1 or record-2 entry with the index 0 or 255, or cells that the CSV form merges,
    // may not come back; nothing else may fail.
    if (status == kStatusLineTooLong || status == kStatusTooManyColumns) {
        return {};
    }
    if (status != kStatusOk) {
        return Status("our CSV back to a database", status);
    }
    // Called without the report: it counts the cells of the input, and the CSV form may have
    // merged some of them.
    return CheckWrittenDatabase(separators);
}

// The CSV file at in converted with --keep-from the database that it converts to alone gives
// that database again, and nothing moved; with its rows one line further down, a database
// that passes the check.
std::string KeptFromItself(const std::string& in, std::string_view bytes) {
    // Of one name, which the database holds.
    const std::string alone = Work().File("alone.pdb");
    // A second folder lets both databases have the file name "alone.pdb". With two file names they
    // would hold different names and never be equal byte for byte.
    static const testing::TempDir keptFolder(Work().path(), "kept");
    const std::string kept = keptFolder.File("alone.pdb");
    Remove(alone);
    Remove(kept);
    // A refused CSV has no database to keep from. This is no finding here, because CsvInput has
    // already judged the status for these separators.
    if (ConvertCsvToPdb(in.c_str(), alone.c_str(), kCommaDot) != kStatusOk) {
        return {};
    }
    SheetExtras keep;
    if (ConvStatus status = ReadSheetExtras(alone.c_str(), keep); status != kStatusOk) {
        return Status("--keep-from its own database, read back with", status);
    }
    CsvToPdbOptions options;
    // The options hold only a pointer, so keep must live through both conversions below.
    options.sheet.keep = &keep;
    ConversionReport report;
    if (ConvStatus status = ConvertCsvToPdb(in.c_str(), kept.c_str(), kCommaDot, &report, options);
        status != kStatusOk) {
        return Status("--keep-from its own database", status);
    }
    // Equal bytes are not enough: the report must also name no move, since each cell stands where
    // it stood.
    if (ReadBytes(kept) != ReadBytes(alone) || report.moves.found()) {
        return "--keep-from its own database gave another database";
    }
    const std::string moved = Work().File("moved.csv");
    // The empty first line pushes each row down by one, so a cell of row 5 now stands in row 6 and
    // the comparison with the kept sheet has moves to deal with.
    WriteBytes(moved, "\r\n" + std::string(bytes));
    ConvStatus status = ConvertCsvToPdb(moved.c_str(), kept.c_str(), kCommaDot, &report, options);
    // A sheet that was full to its last row no longer fits after the shift, so too many rows is a
    // proper end.
    if (!OneOf(status, {kStatusOk, kStatusTooManyRows})) {
        return Status("--keep-from its own database, one line down", status);
    }
    if (status == kStatusOk) {
        // Only the form of the database is checked, not its bytes, as the moved rows make it
        // differ from the one kept.
        if (std::string error = testing::CheckWrittenSheetDb(ReadBytes(kept)); !error.empty()) {
            return "--keep-from its own database, one line down: " + error;
        }
    }
    return {};
}

std::string CsvInput(std::string_view bytes) {
    const std::string in = Work().File("in.csv");
    const std::string db = Work().File("sheet.pdb");
    WriteBytes(in, bytes);
    // Every input is read with both pairs, since the same bytes split into different cells under
    // each.
    for (const Separators& separators : {kCommaDot, kSemicolonComma}) {
        Remove(db);
        ConversionReport report;
        ConvStatus status = ConvertCsvToPdb(in.c_str(), db.c_str(), separators, &report);
        if (!OneOf(status,
                   {kStatusOk, kStatusUnmatchedQuote, kStatusTooManyColumns, kStatusLineTooLong})) {
            return Status("CSV to database", status);
        }
        if (Exists(db) != (status == kStatusOk)) {
            return Status("database left by a conversion with", status);
        }
        if (status == kStatusOk) {
            // Leaves "sheet.pdb" written anew from the CSV, which does no harm because the next
            // round removes it first.
            if (std::string error = CheckWrittenDatabase(separators, report); !error.empty()) {
                // Puts the list separator in front, so the finding tells which of the two pairs it
                // belongs to.
                return std::string(1, separators.list) + " " + error;
            }
        }
    }
    // Asked after both conversions, so a change made by either one shows.
    if (ReadBytes(in) != bytes) {
        return "input changed";
    }
    if (std::string error = KeptFromItself(in, bytes); !error.empty()) {
        return error;
    }
    // The one-pass scanner against the reader it replaced, kept in the tests.
    static const testing::TempDir oracleFolder(Work().path(), "oracle");
    // The length picks the pair, so the same input always gets the same one: 10 bytes take comma
    // and dot, 11 take semicolon and comma.
    const Separators& separators = bytes.size() % 2 == 0 ? kCommaDot : kSemicolonComma;
    if (std::string difference = oracle::CompareCsvReading(bytes, separators, oracleFolder.path());
        !difference.empty()) {
        return "scanner and oracle differ: " + difference;
    }
    return {};
}

#ifndef _WIN32
std::string RegFileInput(std::string_view bytes) {
    RegTree tree;
    const bool parsed = ParseRegFile(bytes, &tree);
    if (parsed) {
        // The input itself may be laid out differently from what the writer makes, so it is not
        // compared. The text written from it must be stable, though: parsed and written again it
        // has to come out the same.
        const std::string text = FormatRegFile(tree);
        RegTree again;
        if (!ParseRegFile(text, &again)) {
            return "written registry file not read back";
        }
        if (FormatRegFile(again) != text) {
            return "registry file changed when read back";
        }
    }

    // The same bytes as the store's file, through a session that changes one value.
    const std::string path = Work().File("registry.reg");
    WriteBytes(path, bytes);
    int32_t status = 0;
    {
        // The block ends the session before the file is looked at again.
        FileRegistrySession session(path);
        RegKey key = 0;
        status = session.CreateKey(kRegRootCurrentUser, "Fuzz", &key);
        // The value is set only with a key that was really opened; otherwise status keeps the
        // failure of CreateKey for the tests below.
        if (status == kRegSuccess) {
            const char value[] = "v";
            // The size counts the closing zero byte, so 2 bytes are stored; the test after
            // rereading expects just that size.
            status = session.SetValue(key, "n", kRegTypeString, value, sizeof value);
            session.CloseKey(key);
        }
        // Finish has to succeed in both cases. Over a refused file the changes fail earlier, with
        // kRegCorrupt, and there is nothing to save.
        if (int32_t finished = session.Finish(); finished != kRegSuccess) {
            return "session could not save: " + std::to_string(finished);
        }
    }
    // A file that parses but is larger than kRegMaxFileSize must be refused as well, so parsing
    // alone does not decide.
    const bool readable = parsed && bytes.size() <= kRegMaxFileSize;
    if (!readable) {
        if (status != kRegCorrupt) {
            return "session over a refused file: status " + std::to_string(status);
        }
        // A store that cannot be read must be left byte for byte as it was, or the user's data
        // would be lost.
        if (ReadBytes(path) != bytes) {
            return "refused file was written";
        }
        return {};
    }
    if (status != kRegSuccess) {
        return "session over a readable file: status " + std::to_string(status);
    }
    // A new session takes the value from the saved file and not from the memory of the one that
    // set it.
    FileRegistrySession reread(path);
    RegKey key = 0;
    char data[8] = {};
    // Goes in as the room in data, 8 bytes, and comes back as the size of the value, 2.
    uint32_t size = sizeof data;
    if (reread.OpenKey(kRegRootCurrentUser, "Fuzz", &key) != kRegSuccess ||
        reread.QueryValue(key, "n", data, &size) != kRegSuccess || size != 2 || data[0] != 'v') {
        return "saved change not read back";
    }
    return {};
}
#endif

}  // namespace

#ifdef TABREL_FUZZ_WORKBOOK
std::string XlsxInput(std::string_view bytes) {
    const std::string in = Work().File("in.xlsx");
    const std::string db = Work().File("sheet.pdb");
    WriteBytes(in, bytes);
    Remove(db);
    ConversionReport report;
    const ConvStatus status = ConvertXlsxToPdb(in.c_str(), db.c_str(), &report);
    if (!OneOf(status, {kStatusOk, kStatusInputCannotOpen, kStatusTooManyRows, kStatusTooManyColumns,
                        kStatusLineTooLong})) {
        return Status("workbook to database", status);
    }
    // These refusals must say why, as a status alone does not tell which place in the workbook to
    // look at.
    if (status != kStatusOk && report.failureReason.empty()) {
        return Status("no reason given for", status);
    }
    if (Exists(db) != (status == kStatusOk)) {
        return Status("database left by a conversion with", status);
    }
    if (status != kStatusOk) {
        return "";
    }
    // Kept in memory as the yardstick for the comparison at the end.
    const std::string written = ReadBytes(db);
    if (std::string problem = testing::CheckWrittenSheetDb(written); !problem.empty()) {
        return "written database: " + problem;
    }
    // What the reader took, the writer writes and the reader takes back the same.
    const std::string again = Work().File("again.xlsx");
    const std::string back = Work().File("back.pdb");
    if (ConvStatus to = ConvertPdbToXlsx(db.c_str(), again.c_str(), nullptr, {}); to != kStatusOk) {
        return Status("database to workbook", to);
    }
    // No sheet to keep is given, so attributes, records and name must all come from the second
    // worksheet that the writer made. The output is called "back.pdb" and not "sheet.pdb", so a
    // name taken from the path would show as a difference.
    if (ConvStatus from = ConvertXlsxToPdb(again.c_str(), back.c_str()); from != kStatusOk) {
        return Status("written workbook to database", from);
    }
    if (ReadBytes(back) != written) {
        return "database -> workbook -> database changed the database";
    }
    return "";
}

std::string CheckXlsxInput(std::string_view bytes) {
    return Guarded(XlsxInput, bytes);
}
#endif

// An empty result means no finding, here and in the other entry points.
std::string CheckSheetDbInput(std::string_view bytes) {
    return Guarded(SheetDbInput, bytes);
}

std::string CheckCsvInput(std::string_view bytes) {
    return Guarded(CsvInput, bytes);
}

#ifndef _WIN32
// Offered only where the desktop registry sources are included, under the same condition as at the
// top.
std::string CheckRegFileInput(std::string_view bytes) {
    return Guarded(RegFileInput, bytes);
}
#endif

}  // namespace tabrel::fuzz
