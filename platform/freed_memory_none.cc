// A C library that gives freed memory back by itself, or keeps it without a way to ask.
#include "platform/freed_memory.h"

namespace tabrel {

void ReturnFreedMemory() noexcept {}

}  // namespace tabrel
