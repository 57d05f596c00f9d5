// The C runtime of Windows opens standard input and output in text mode, which turns CR LF
// into LF when reading and LF into CR LF when writing.
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "cli/binary_stdio.h"

namespace tabrel {

void UseBinaryStandardStreams() {
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
}

}  // namespace tabrel
