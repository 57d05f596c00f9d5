/*
 * Uses the path itself as the key, without folding or normalizing.
 */
#include "cli/output_names.h"

namespace tabrel {

std::string OutputNameKey(const std::string& path) {
    return path;
}

}  // namespace tabrel
