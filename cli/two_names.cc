#include "cli/two_names.h"

#include <cstring>
#include <string_view>

#include "cli/input_checks.h"
#include "engine/sheet_db.h"
#include "platform/file.h"
#include "platform/native_file.h"
#include "platform/text.h"

namespace tabrel {
namespace {

std::string_view FileName(std::string_view path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The last extension of path's file name, with its dot ("a/b.CSV" gives ".CSV"); empty for a
// name without one or one that starts with its only dot (".profile").
std::string_view Extension(std::string_view path) {
    const std::string_view name = FileName(path);
    const size_t dot = name.rfind('.');
    return dot == std::string_view::npos || dot == 0 ? std::string_view() : name.substr(dot);
}

// How the messages name each form, and the extension that an output in it has.
struct FormWords {
    const char* held;     // "OUTPUT is a sheet database"
    const char* written;  // "... would be replaced by a sheet database"
    const char* extension;
};

const FormWords& WordsOf(SheetForm form) {
    static constexpr FormWords kWords[] = {
        {"is a sheet database", "a sheet database", ".pdb"},  // kDatabase
        {"holds CSV text", "CSV text", ".csv"},               // kCsv
        {"is a workbook", "a workbook", ".xlsx"},             // kWorkbook
    };
    return kWords[static_cast<size_t>(form)];
}

}  // namespace

std::optional<SheetForm> FormOfFile(const std::string& path) {
    // Only a regular file is read: a FIFO or a device gives its bytes only once.
    native::TargetKind kind = native::TargetKind::kMissing;
    std::string final;
    if (native::InspectTarget(path, &kind, &final) != 0 || kind != native::TargetKind::kRegular) {
        return std::nullopt;
    }
    InputFile in;
    if (!in.Open(final.c_str())) {
        return std::nullopt;
    }
    char start[kTextCheckBytes];
    size_t got = 0;
    try {
        got = in.Read(start, sizeof start);
    } catch (const FileError&) {
        return std::nullopt;  // the conversion reports it
    }
    const std::string_view bytes(start, got);
    if (HasSheetDbTypeAndCreator(start, got)) {
        return SheetForm::kDatabase;
    }
    if (StartsAsWorkbook(bytes)) {
        return SheetForm::kWorkbook;
    }
    if (got != 0 && bytes.find('\0') == std::string_view::npos) {
        return SheetForm::kCsv;
    }
    return std::nullopt;
}

std::optional<std::string> SecondInputReason(const std::string& input, const std::string& output,
                                             SheetForm writes) {
    if (input != "-" && IdentifyPath(output.c_str()).SameFileAs(IdentifyPath(input.c_str()))) {
        return std::nullopt;  // the conversion refuses an output that is its input itself
    }
    if (std::optional<SheetForm> holds = FormOfFile(output); holds && *holds != writes) {
        return output + " " + WordsOf(*holds).held + ", which would be replaced by " +
               WordsOf(writes).written;
    }
    const std::string_view extension = Extension(input);
    const std::string_view outExtension = Extension(output);
    std::string lower(extension);
    for (char& c : lower) {
        c = LowerAscii(c);
    }
    // An input named as the written form is read in the wrong direction, which its conversion
    // refuses with the command that fits, before it writes.
    if (!extension.empty() && lower != WordsOf(writes).extension &&
        EqualsIgnoringAsciiCase(outExtension, lower)) {
        return output + " has the extension of the input " + input;
    }
    return std::nullopt;
}

}  // namespace tabrel
