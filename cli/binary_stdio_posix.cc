// POSIX streams translate nothing.
#include "cli/binary_stdio.h"

namespace tabrel {

void UseBinaryStandardStreams() {}

}  // namespace tabrel
