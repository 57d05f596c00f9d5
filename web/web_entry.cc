#include "web/web_entry.h"

#include <sys/stat.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli.h"
#include "engine/sheet_db.h"
#include "platform/file.h"

namespace {

std::string g_output;
std::string g_messages;
std::vector<unsigned char> g_cells;

void PutLittleEndian(std::vector<unsigned char>& out, uint32_t value, size_t bytes) {
    for (size_t i = 0; i < bytes; ++i) {
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
    }
}

// emscripten's file system starts with the umask 0777, so that a file the tool creates would
// have mode 0 and could not be read back (the page previews the database it wrote). A process
// on a desktop starts with 022.
struct StartingUmask {
    StartingUmask() { umask(022); }
} g_startingUmask;

}  // namespace

extern "C" {

int web_run(const char* args, size_t length) {
    std::vector<std::string_view> list;
    for (std::string_view rest(args, length); !rest.empty();) {
        size_t end = rest.find('\0');
        list.push_back(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    std::istringstream in;
    std::ostringstream out;
    std::ostringstream err;
    int status = tabrel::RunTabrelCsv(list, in, out, err);
    g_output = out.str();
    g_messages = err.str();
    return status;
}

const char* web_output() {
    return g_output.c_str();
}

const char* web_messages() {
    return g_messages.c_str();
}

int web_is_database(const char* path) {
    tabrel::InputFile in;
    if (!in.Open(path)) {
        return 0;
    }
    unsigned char header[tabrel::kHeaderIdentityEnd] = {};
    size_t got = 0;
    try {
        got = in.Read(header, sizeof header);
    } catch (const tabrel::FileError&) {
        return 0;
    }
    return tabrel::HasSheetDbTypeAndCreator(header, got);
}

const unsigned char* web_cells(const char* path, size_t* size) {
    g_cells.assign(4, 0);
    uint32_t count = 0;
    tabrel::InputFile in;
    if (in.Open(path)) {
        try {
            tabrel::SheetDbReader reader(in);
            if (reader.ReadHead() == tabrel::kStatusOk) {
                tabrel::SheetDbCell cell;
                while (reader.HasMoreCells() && reader.ReadCell(cell) == tabrel::kStatusOk) {
                    g_cells.push_back(static_cast<unsigned char>(cell.row));
                    g_cells.push_back(static_cast<unsigned char>(cell.column));
                    g_cells.push_back(cell.hasAttribute ? 1 : 0);
                    PutLittleEndian(g_cells, static_cast<uint32_t>(cell.attribute), 4);
                    PutLittleEndian(g_cells, static_cast<uint32_t>(cell.text.size()), 2);
                    g_cells.insert(g_cells.end(), cell.text.begin(), cell.text.end());
                    ++count;
                }
            }
        } catch (const tabrel::FileError&) {
            // The cells read so far.
        }
    }
    for (size_t i = 0; i < 4; ++i) {
        g_cells[i] = static_cast<unsigned char>(count >> (8 * i));
    }
    *size = g_cells.size();
    return g_cells.data();
}

}  // extern "C"
