// Fixed bands of whole rows for the image operations that may run on the
// worker pool: what a row holds never depends on the band or thread that
// computes it, so the bytes are the same for every job count.
#pragma once

#include "ZYNTexLib/WorkerPool.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace zyntexture {

// Calls fn(firstRow, endRow) for bands covering rows [0, rows), each band
// about 16K texels of rowTexels texels per row. jobs: 1 = everything on the
// calling thread, n = at most n threads, 0 = the whole pool. fn must not
// throw and must write only its own rows.
template <typename Fn> void ForEachRowBand(size_t rows, size_t rowTexels, uint32_t jobs, Fn&& fn)
{
    constexpr size_t kBandTexels = 16384, kMostBands = 65536;
    size_t bandRows = std::max<size_t>(1, kBandTexels / std::max<size_t>(1, rowTexels));
    bandRows = std::max(bandRows, (rows + kMostBands - 1) / kMostBands);
    const size_t bands = (rows + bandRows - 1) / bandRows;
    if (bands <= 1 || jobs == 1) {
        fn(size_t(0), rows);
        return;
    }
    ParallelFor(uint32_t(bands), jobs, [&](uint32_t band) {
        const size_t first = size_t(band) * bandRows;
        fn(first, std::min(rows, first + bandRows));
    });
}

} // namespace zyntexture
