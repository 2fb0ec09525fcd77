// The process's heap. Built with jemalloc (its size classes keep the objects a visitor
// holds for hours apart from the garbage of a burst, where glibc's heap interleaves them
// and stays resident for both); the sanitizer builds keep the C library's own.
#pragma once

namespace jade {

// Hands the heap's free pages back to the system now, not at the allocator's leisure.
void ReturnFreeHeap();

}  // namespace jade
