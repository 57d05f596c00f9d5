// The C library's malloc_trim (glibc): every free page of the heap is given back.
#include <malloc.h>

#include "platform/freed_memory.h"

namespace tabrel {

void ReturnFreedMemory() noexcept {
    malloc_trim(0);
}

}  // namespace tabrel
