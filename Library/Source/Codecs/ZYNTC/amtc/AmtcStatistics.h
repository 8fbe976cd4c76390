// The compressor core's statistics pass: for every block, colour
// distributions of the window around it, residuals against its neighbours'
// mean colours, a flatness flag and the representative start pairs.
#pragma once

#include "Codecs/ZYNTC/amtc/AmtcPlatform.h"
#include "Codecs/ZYNTC/amtc/AmtcRecords.h"

namespace zyntexture {

// Allocates the row table and every row's records with the storage of their
// distribution slots and start entries, all cleared; false when memory runs
// out. The table owns it all.
[[nodiscard]] bool AllocStatsTable(const AmtcParams& params, AmtcStatsTable& table);

// Per-thread buffers: the window's pixels (RGBA8, row by row), the region
// labels and visiting order of CountFlatRegions, and the whole, punch-free
// and core distributions of sub-pass 0 until sub-pass 1 of the same block
// reads them: the band's first and last rows, and two rolling rows between
// (sub-pass 1 runs one row behind sub-pass 0).
struct AmtcStatsWork {
    AmtcBuffer<uint8_t> Pixels;
    AmtcBuffer<uint8_t> Labels;
    AmtcBuffer<uint8_t> Order;
    AmtcBuffer<AmtcDistribution> Window;
    uint32_t First = 0, Last = 0; // the band's rows
};
[[nodiscard]] bool AllocStatsWork(AmtcStatsWork& work, const AmtcParams& params);

// Copies the (2 bw + 1) x (2 bh + 1) pixels centred on (cx, cy), wrapping
// around the image, into `pixels`.
void GatherBlockWindow(const AmtcImage& image, int32_t cx, int32_t cy, const AmtcParams& params, uint8_t* pixels);

// The window centre of block (row, column).
inline int32_t WindowCentreX(const AmtcParams& p, uint32_t column) { return int32_t(column * p.BlockWidth + p.BlockWidth / 2); }
inline int32_t WindowCentreY(const AmtcParams& p, uint32_t row) { return int32_t(row * p.BlockHeight + p.BlockHeight / 2); }

// The 3 x 3 records around (row, column), wrapping, row by row; returns
// whether all nine have a degenerate first distribution.
bool GetNeighbourStats(const AmtcStatsTable& table, const AmtcParams& params, uint32_t row, uint32_t column,
                       AmtcBlockStats* out[9]);

// Distribution maths, exposed for the tests.
bool IsPunchCandidate(const AmtcParams& params, const uint8_t* pixel);
void ComputePrincipalAxes(const double moments[10], const double mean[4], float axes[4][4], float eigenvalues[4]);
// Fills dists[kDistAll], [kDistNoPunch] and [kDistCore], and the record's
// punch-through flag, degenerate flag and mean.
bool ComputeWindowStats(const uint8_t* pixels, const AmtcParams& params, const uint8_t* coreMask,
                        const float* weights, AmtcDistribution dists[kDistCount], AmtcBlockStats& record);
// Fills dists[kDistResidual] and [kDistResidualNoPunch].
void ComputeResidualStats(const uint8_t* pixels, const AmtcParams& params, const float* weights,
                          const uint8_t means[9][4], AmtcDistribution dists[kDistCount]);
uint32_t CountFlatRegions(const uint8_t* pixels, const AmtcParams& params, uint8_t* labels, uint8_t* order);
// Whether CountFlatRegions is below a quarter of the window's pixels
// (labels and order then partly filled).
bool IsFlatWindow(const uint8_t* pixels, const AmtcParams& params, uint8_t* labels, uint8_t* order);
void AddPixelToRanges(AmtcDistribution& d, const float c[4]);
// The same three without vector instructions or shortcuts: what the tests
// hold the others to, bit for bit.
bool ComputeWindowStatsReference(const uint8_t* pixels, const AmtcParams& params, const uint8_t* coreMask,
                                 const float* weights, AmtcDistribution dists[kDistCount], AmtcBlockStats& record);
void ComputeResidualStatsReference(const uint8_t* pixels, const AmtcParams& params, const float* weights,
                                   const uint8_t means[9][4], AmtcDistribution dists[kDistCount]);
uint32_t CountFlatRegionsReference(const uint8_t* pixels, const AmtcParams& params, uint8_t* labels, uint8_t* order);

// The statistics pass's two sub-passes over a block: its window's
// distributions; then residuals, flatness and representative starts, which
// need the first sub-pass of the 3 x 3 neighbours.
enum class EAmtcStatsPass : uint8_t { Distributions, Starts };

// One block, one sub-pass.
void ComputeBlockStats(EAmtcStatsPass pass, const AmtcImage& image, const AmtcParams& params, AmtcStatsWork& work,
                       uint32_t row, uint32_t column, const AmtcWindowTables& tables, const AmtcStatsTable& table);

// Fills every record, on up to `jobs` threads (0: no limit, 1: the calling
// thread only; a thread that cannot start leaves its rows to the caller).
// Returns the fault that stopped the pass: OutOfMemory when a band's work
// buffers could not be had, None on success.
[[nodiscard]] EAmtcFault GenerateStatsSet(const AmtcImage& image, const AmtcParams& params,
                                          const AmtcWindowTables& tables, const AmtcStatsTable& table, uint32_t jobs);

} // namespace zyntexture
