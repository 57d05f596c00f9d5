#include "engine/db_to_xlsx.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <new>

#include "engine/conversion_files.h"
#include "engine/sheet_extras.h"
#include "engine/sheet_xlsx.h"
#include "platform/file.h"
#include "platform/path_text.h"

namespace tabrel {
namespace {

// Removes a file when it goes, if it exists.
class RemovedFile {
public:
    explicit RemovedFile(std::string path) : m_path(std::move(path)) {}
    ~RemovedFile() {
        std::error_code ignored;
        std::filesystem::remove(FsPath(m_path), ignored);
    }
    RemovedFile(const RemovedFile&) = delete;
    RemovedFile& operator=(const RemovedFile&) = delete;
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

// Appends the whole file at path to out. Throws FileError.
void CopyInto(const std::string& path, ReplacementFile& out) {
    InputFile in;
    if (!in.Open(path.c_str())) {
        throw FileError(path, in.openFailure());
    }
    constexpr size_t kChunk = 64 * 1024;
    auto buffer = std::make_unique<char[]>(kChunk);
    while (size_t n = in.Read(buffer.get(), kChunk)) {
        out.Write(buffer.get(), n);
    }
}

}  // namespace

ConvStatus ConvertPdbToXlsx(const char* pdbPath, const char* xlsxPath, ConversionReport* report,
                            const XlsxOptions& options) {
    ConversionReport ownReport;
    ConversionReport& notes = report ? *report : ownReport;
    try {
        InputFile in;
        ReplacementFile out;
        if (ConvStatus status = OpenConversionFiles(
                pdbPath, in, xlsxPath, out, kStatusPdbCannotOpen, kStatusCsvCannotCreate, notes);
            status != kStatusOk) {
            return status;
        }
        NamedSheet content;
        if (ConvStatus status = ReadNamedSheet(in, content, notes); status != kStatusOk) {
            return status;
        }
        in.Close();
        for (const SheetExtras::Cell& cell : content.sheet.cells) {
            notes.rows = std::max(notes.rows, cell.row);
            notes.columns = std::max(notes.columns, cell.column);
        }
        notes.cells += content.sheet.cells.size();

        // The library writes to a file name, never to the target itself: the workbook is
        // written in the scratch folder and copied through the replacement, which keeps every
        // protection of the target (links, devices, FIFOs, a failure leaving it as it was).
        // The library opens its files through the C runtime, which may reach the folder by
        // another name than ours (CRuntimePath).
        if (options.scratchDir.empty()) {
            notes.failureReason = "no scratch folder given";
            return kStatusCsvCannotCreate;
        }
        std::string libraryDir;
        if (!CRuntimePath(options.scratchDir, &libraryDir)) {
            notes.failureReason = "the workbook library cannot open files in the scratch folder " +
                                  options.scratchDir +
                                  " (its name holds characters outside the system's code page, "
                                  "and it has no short name); set TMP to a folder whose name "
                                  "holds none";
            return kStatusCsvCannotCreate;
        }
        RemovedFile workbook(NarrowPath(FsPath(options.scratchDir) / kScratchWorkbookName));
        const std::string libraryWorkbook = libraryDir + "/" + kScratchWorkbookName;
        std::string error;
        if (!WriteSheetXlsx(content, libraryWorkbook.c_str(), libraryDir.c_str(), error)) {
            notes.failureReason = error;
            return kStatusCsvCannotCreate;
        }
        CopyInto(workbook.path(), out);
        out.Commit(options.commit);
        return kStatusOk;
    } catch (const std::bad_alloc&) {
        return kStatusPdbOutOfMemory;
    }
}

}  // namespace tabrel
