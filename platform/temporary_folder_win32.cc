/*
 * Leaves both the choice and the folder check to std::filesystem.
 */
#include "platform/temporary_folder.h"

namespace tabrel {

std::filesystem::path TemporaryFolder(std::error_code& error) {
    return std::filesystem::temp_directory_path(error);
}

}  // namespace tabrel
