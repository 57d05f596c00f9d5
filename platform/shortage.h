// Shortages of what the system lends a process (open files, memory) as the calling thread meets
// them. The file layer notes each system call that fails for one, as it turns the error into
// its text, also where the caller then goes on without the file (a check that leaves out its
// warning); a caller notes memory that ran out (std::bad_alloc) itself. A batch that converts
// on several threads runs a conversion that met one again on its own, so that its outcome does
// not depend on the others that ran beside it.
#pragma once

#include <cstdint>

namespace tabrel {

// Notes one shortage for the calling thread.
void NoteShortage() noexcept;
// How many shortages the calling thread has met.
uint64_t ShortagesMet() noexcept;

}  // namespace tabrel
