// Standard input and output carry files byte for byte: the platform's text translation, where
// there is one, is turned off. CMake builds binary_stdio_posix.cc or binary_stdio_win32.cc.
#pragma once

namespace tabrel {

void UseBinaryStandardStreams();

}  // namespace tabrel
