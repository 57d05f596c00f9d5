// Memory that a conversion has freed, given back to the system. A C library may keep the
// blocks a program frees for its later requests (glibc does for small ones), so that a
// conversion that moves a sheet's texts from one form into another holds both forms at its
// peak although it frees the first as it goes; giving the freed pages back keeps the peak at
// one form.
#pragma once

namespace tabrel {

// Gives the pages of freed memory back to the system where the C library keeps them; elsewhere
// does nothing. Costs a walk over the free blocks: call it after much was freed, not per block.
void ReturnFreedMemory() noexcept;

}  // namespace tabrel
