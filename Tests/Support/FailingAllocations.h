// Allocation failures where the library's threads allocate: a test program
// that compiles FailingAllocations.cpp replaces the global operator new, and
// a test makes one allocation throw std::bad_alloc, as a machine that runs
// out of memory inside a worker does. Only the allocations that throw on
// failure are counted, and the blocks of the image codecs (stb_image's and
// stb_image_write's, which come from malloc and fail as a null pointer).
#pragma once

#include <cstdint>

namespace zyntest {

// From now on, the n-th allocation (counting from 1) made by a thread other
// than the calling one throws std::bad_alloc; 0 turns it off. Returns how
// many such allocations were seen since the last call, so that a test can
// size its walk by a run without failure.
uint64_t FailAllocationOffThisThread(uint64_t n);
// The same for the allocations of every thread, the calling one included.
uint64_t FailAllocationOnAnyThread(uint64_t n);
// The same for the allocations of the calling thread only.
uint64_t FailAllocationOnThisThread(uint64_t n);
// The same for the allocations made inside a share of the library's threaded
// work (a worker pool job, the calling thread's own share of a split, an
// encoder's own threads), on whichever thread runs it. Where the work
// allocates the same whoever does it, the count is the same in every run
// however the scheduler spreads the shares, so the n-th allocation is sure to
// be made: not so for the counts of one thread or of some threads.
uint64_t FailAllocationInJobShares(uint64_t n);

} // namespace zyntest
