/*
 * Picks one folder from the environment and checks only that one, never falling back to a later
 * variable.
 */
#include <cstdlib>

#include "platform/temporary_folder.h"

namespace tabrel {

std::filesystem::path TemporaryFolder(std::error_code& error) {
    std::filesystem::path folder = "/tmp";
    for (const char* name : {"TMPDIR", "TMP", "TEMP", "TEMPDIR"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && value[0] != '\0') {
            folder = value;
            break;
        }
    }
    error.clear();
    // A regular file gives false without an error, so one is set here.
    if (!std::filesystem::is_directory(folder, error) && !error) {
        error = std::make_error_code(std::errc::not_a_directory);
    }
    return folder;
}

}  // namespace tabrel
