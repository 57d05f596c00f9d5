// The page's way into the converter: tabrel-csv itself, run over files in memory (emscripten's
// file system in the browser), and a reader of a database's cells for the page's preview.
// The page writes its inputs as files, runs the tool's command line on them and reads the
// output file back, so that the page gives the bytes, messages and warnings of the tool.
//
// Plain C functions, as the page calls them through the module's exports.
#pragma once

#include <cstddef>

extern "C" {

// Runs tabrel-csv with args: length bytes of arguments, each ending in NUL, the program's
// name left out. Returns the exit status; what it printed is in web_output and web_messages
// until the next call.
int web_run(const char* args, size_t length);
const char* web_output();
const char* web_messages();

// 1 when the file at path begins with a sheet database's header (type "Data", creator
// "TbRl"), else 0, also for a file that cannot be read.
int web_is_database(const char* path);

// Reads the cells of the sheet database at path in the order of its cell records, as the
// database-to-CSV conversion reads them, up to the first rule broken. Returns the address of
// a table that stays valid until the next call, and its size in *size:
//   4 bytes  number of cells n (little-endian)
//   n times  1 byte row, 1 byte column, 1 byte 1 when the cell has an attribute,
//            4 bytes attribute (little-endian), 2 bytes text length m (little-endian),
//            m bytes of text as stored (Windows-1252)
// A file that cannot be read gives 0 cells.
const unsigned char* web_cells(const char* path, size_t* size);

}  // extern "C"
