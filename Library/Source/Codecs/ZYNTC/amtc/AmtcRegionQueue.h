// The optimisation pass's work queue: bands of block rows (regions) for
// every iteration, released to the threads as their neighbours finish, so
// that touching blocks are never optimised at the same time and iteration
// j + 1 of a block always sees iteration j of its neighbours.
#pragma once

#include "Codecs/ZYNTC/amtc/AmtcPlatform.h"
#include "Codecs/ZYNTC/amtc/AmtcRecords.h"

#include <atomic>
#include <mutex>

namespace zyntexture {

// The cut into regions uses this many lanes whatever the thread count, so
// the visiting order, and with it every output byte, is the same for any
// number of threads.
constexpr uint32_t kAmtcRegionLanes = 16;

struct AmtcRegion {
    uint32_t Index; // k, top to bottom
    uint32_t Iteration;
    uint32_t First, End; // block rows [First, End)
    uint32_t Pending;    // completions still awaited
    int32_t Next;        // ready-list link, -1 at the end
};

struct AmtcRegionQueue {
    std::mutex Mutex;
    uint32_t Lanes = 0;
    uint32_t PerIteration = 0; // g
    uint32_t Iterations = 0;   // N
    int32_t Head = -1, Tail = -1;
    // Written under the mutex; atomic so an idle thread may look without it.
    std::atomic<uint32_t> Ready{0};
    std::atomic<uint32_t> NotTaken{0};
    AmtcFault Fault;
    AmtcBuffer<AmtcRegion> Regions; // N x g, iteration-major
};

// The cut for `blockRows` rows: region heights, top to bottom, into
// `heights` (at most blockRows entries); returns the region count g.
uint32_t CutRegions(uint32_t blockRows, uint32_t lanes, uint32_t* heights);

// Builds the queue for `iterations` iterations into a newly constructed
// `queue`, which owns its regions; false when memory runs out.
[[nodiscard]] bool CreateRegionQueue(const AmtcParams& params, uint32_t iterations, AmtcRegionQueue& queue);

// What of a region is done: the neighbours above and below wait for its edge
// rows, the next iteration of the region for all of it.
enum class EAmtcRegionPart : uint8_t { FirstRow, LastRow, Whole };

// Counts one completion of `part` of `region`.
void CompleteRegion(AmtcRegionQueue& queue, const AmtcRegion& region, EAmtcRegionPart part);

// Takes the next ready region into *out; false once no region is left or the
// pass has failed. Waits (yielding) while none is ready.
[[nodiscard]] bool TakeRegion(AmtcRegionQueue& queue, AmtcRegion& out);

// Visiting order within a region (rows) and within a row (columns).
uint32_t RegionRowOffset(uint32_t first, uint32_t rows, uint32_t i);
uint32_t ColumnAt(uint32_t columns, uint32_t i);

} // namespace zyntexture
