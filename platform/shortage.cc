/*
 * Counts shortages in a thread-local number that needs no lock or atomic.
 */
#include "platform/shortage.h"

namespace tabrel {
namespace {

thread_local uint64_t t_shortages = 0;

}  // namespace

void NoteShortage() noexcept {
    ++t_shortages;
}

uint64_t ShortagesMet() noexcept {
    return t_shortages;
}

}  // namespace tabrel
