/*
 * Schedules the optimisation pass over bands of block rows. CutRegions cuts the rows into
 * odd-height regions, so each region's First has the parity of its index. CreateRegionQueue makes
 * one copy of the cut per iteration and pushes the regions that can start. Threads call
 * TakeRegion, optimise the band, then report its first row, last row and whole to CompleteRegion.
 * CompleteRegion counts down Pending on the regions waiting for that part and pushes each one
 * whose count runs out. The list, Head, Tail and each Pending are changed only under the mutex.
 */
#include "Codecs/ZYNTC/amtc/AmtcRegionQueue.h"

namespace zyntexture {
namespace {

// Orders by iteration, then even-indexed regions before odd ones, since with odd heights First & 1
// equals Index & 1.
uint32_t Key(const AmtcRegion& r)
{
    return 2 * r.Iteration + (r.First & 1);
}

// Under the mutex: the ready list stays in ascending key order.
void PushReady(AmtcRegionQueue& q, int32_t index)
{
    AmtcRegion* regions = q.Regions;
    AmtcRegion& r = regions[index];
    r.Next = -1;
    const uint32_t key = Key(r);
    if (q.Head < 0) {
        q.Head = q.Tail = index;
    } else if (key >= Key(regions[q.Tail])) {
        regions[q.Tail].Next = index;
        q.Tail = index;
    } else if (key <= Key(regions[q.Head])) {
        r.Next = q.Head;
        q.Head = index;
    } else {
        int32_t before = q.Head;
        while (regions[before].Next >= 0 && Key(regions[regions[before].Next]) < key)
            before = regions[before].Next;
        r.Next = regions[before].Next;
        regions[before].Next = index;
        if (r.Next < 0)
            q.Tail = index;
    }
    // Ready is written only under the mutex, so the relaxed load and store make an exact
    // increment; the release pairs with TakeRegion's acquire check.
    q.Ready.store(q.Ready.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}

} // namespace

uint32_t CutRegions(uint32_t blockRows, uint32_t lanes, uint32_t* heights)
{
    const uint32_t R = blockRows;
    // Example: R = 1000 gives c = 16 and d = 1000 / 64 = 15, capped to 11. That makes 90 regions
    // of 11; the even remainder 10 splits into 9 and 1, so g = 92.
    uint32_t c = lanes < R / 4 ? lanes : R / 4;
    c = c < 1 ? 1 : c;
    uint32_t d = (R / (4 * c)) | 1;
    d = d > 11 ? 11 : d;
    const bool lastAlone = (R & 1) && R != 1;
    uint32_t remaining = lastAlone ? R - 1 : R, g = 0;
    while (remaining >= d) {
        heights[g++] = d;
        remaining -= d;
    }
    if (remaining > 0) {
        if (remaining & 1) {
            heights[g++] = remaining;
        } else {
            heights[g++] = remaining - 1;
            heights[g++] = 1;
        }
    }
    if (lastAlone)
        heights[g++] = 1;
    return g;
}

bool CreateRegionQueue(const AmtcParams& params, uint32_t iterations, AmtcRegionQueue& q)
{
    const uint32_t R = params.BlockRows;
    // Every height is at least 1, so g never exceeds R.
    const AmtcBuffer<uint32_t> heights(R + 2);
    if (!heights)
        return false;
    const uint32_t g = CutRegions(R, kAmtcRegionLanes, heights);
    q.Regions = AmtcBuffer<AmtcRegion>(size_t(g) * iterations);
    if (!q.Regions)
        return false;
    q.Lanes = kAmtcRegionLanes;
    q.PerIteration = g;
    q.Iterations = iterations;
    q.NotTaken.store(g * iterations);
    for (uint32_t j = 0; j < iterations; ++j) {
        uint32_t first = 0;
        for (uint32_t k = 0; k < g; ++k) {
            AmtcRegion& r = q.Regions[k + j * g];
            r.Index = k;
            r.Iteration = j;
            r.First = first;
            r.End = first + heights[k];
            first = r.End;
            // In later iterations a region waits for both neighbours' edge rows and its own
            // previous pass (3). In iteration 0, odd regions wait for their two even neighbours.
            // With odd g, region g-1 waits for g-2 and, across the wrap, region 0, so g-2 waits
            // only for g-3 (1).
            r.Pending = j == 0 ? ((g & 1) && g > 1 && k == g - 2 ? 1 : 2) : 3;
            r.Next = -1;
        }
    }
    // With odd g the last region borders region 0, so it is not started here.
    for (uint32_t k = 0; k < g; k += 2)
        if (!(g & 1) || g == 1 || k != g - 1)
            PushReady(q, int32_t(k));
    return true;
}

void CompleteRegion(AmtcRegionQueue& q, const AmtcRegion& region, EAmtcRegionPart part)
{
    const uint32_t g = q.PerIteration, k = region.Index, j = region.Iteration;
    uint32_t tk = k, tj = j;
    // Even regions' edges release odd neighbours in the same iteration, odd regions' edges release
    // even neighbours in the next, and a whole region releases itself in the next. With odd g,
    // region g-2's last row releases g-1 in the same iteration, and g-1's edges release g-2 and 0
    // in the next.
    if (part == EAmtcRegionPart::Whole || g == 1) {
        tj = j + 1;
    } else if ((g & 1) && k == g - 1) {
        tj = j + 1;
        tk = part == EAmtcRegionPart::FirstRow ? g - 2 : 0;
    } else if ((g & 1) && k == g - 2) {
        if (part == EAmtcRegionPart::FirstRow) {
            tk = k - 1;
            tj = j + 1;
        } else {
            tk = g - 1;
        }
    } else {
        tj = j + (k & 1);
        tk = part == EAmtcRegionPart::FirstRow ? (k == 0 ? g - 1 : k - 1) : (k == g - 1 ? 0 : k + 1);
    }
    if (tj >= q.Iterations)
        return;
    std::lock_guard<std::mutex> lock(q.Mutex);
    AmtcRegion& target = q.Regions[tk + tj * g];
    if (target.Pending == 1) {
        target.Pending = 0;
        PushReady(q, int32_t(tk + tj * g));
    } else if (target.Pending > 1) {
        --target.Pending;
    }
}

bool TakeRegion(AmtcRegionQueue& q, AmtcRegion& out)
{
    for (;;) {
        if (q.Fault.Raised() || q.NotTaken.load(std::memory_order_acquire) == 0)
            return false;
        // The unlocked check spares the mutex while nothing is ready, and Head is checked again
        // under the lock.
        if (q.Ready.load(std::memory_order_acquire) == 0) {
            YieldAmtcThread();
            continue;
        }
        std::unique_lock<std::mutex> lock(q.Mutex);
        if (q.Head >= 0) {
            out = q.Regions[q.Head];
            q.Head = out.Next;
            if (q.Head < 0)
                q.Tail = -1;
            q.Ready.store(q.Ready.load(std::memory_order_relaxed) - 1, std::memory_order_release);
            q.NotTaken.store(q.NotTaken.load(std::memory_order_relaxed) - 1, std::memory_order_release);
            return true;
        }
        lock.unlock();
        YieldAmtcThread();
    }
}

uint32_t RegionRowOffset(uint32_t first, uint32_t rows, uint32_t i)
{
    uint32_t offset;
    // With 3 rows an odd First visits offsets 1, 0, 2 (3 is clamped to 2); an even First visits 0,
    // 2, 1.
    if (first & 1)
        offset = i & 1 ? i - 1 : i + 1;
    else
        offset = i == 0 ? 0 : i & 1 ? i + 1 : i - 1;
    return offset > rows - 1 ? rows - 1 : offset;
}

uint32_t ColumnAt(uint32_t columns, uint32_t i)
{
    // Pairs (1, 2), (3, 4), ... swap; the last column, and the one before it
    // when the count is odd, keep their place.
    const uint32_t fixedFrom = columns & 1 ? columns - 2 : columns - 1;
    // Example: 7 columns give the order 0, 2, 1, 4, 3, 5, 6.
    if (i == 0 || columns < 3)
        return i;
    const uint32_t partner = i & 1 ? i + 1 : i - 1;
    return i < fixedFrom && partner < fixedFrom ? partner : i;
}

} // namespace zyntexture
