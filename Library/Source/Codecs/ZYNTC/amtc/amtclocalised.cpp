/*
 * Compresses an RGBA image block by block and writes one 64-bit word per block. CompressAmtcImage
 * copies the pixels into an AmtcImage, and CheckAndCompress checks the size and picks the block
 * order. CompressLocalised then fills the shared AmtcParams and window tables, builds and orients
 * the stats table, optimises every block, and packs the words. Optimising and packing each share
 * one context across RunAmtcThreads workers. Any worker's failure, or a region left untaken, fails
 * the whole encode.
 */
#include "Codecs/ZYNTC/amtc/amtclocalised.h"

#include "Codecs/ZYNTC/amtc/amtcoptimise.h"
#include "Codecs/ZYNTC/amtc/amtcregions.h"
#include "Codecs/ZYNTC/amtc/amtcstarts.h"
#include "Codecs/ZYNTC/amtc/amtcstats.h"
#include "Codecs/ZYNTC/amtc/amtcthreads.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace zyntexture {
namespace {

const uint32_t kIterationsI[7] = {2, 4, 6, 8, 16, 32, 128};
const uint32_t kIterationsII[7] = {2, 5, 6, 8, 16, 32, 128};
const int32_t kRefineSteps[7] = {4, 8, 16, 16, 20, 22, 32};
const int32_t kKeptPairs[7] = {1, 1, 2, 3, 3, 4, 4};
// Extra candidates start at kExtraStart on iteration 1 and fall by kExtraFall each iteration,
// never below 0; for quality 2, iterations 1 to 5 get 10, 9, 8, 7, 6.
const int32_t kExtraStart[7] = {4, 7, 10, 13, 13, 13, 13};
const int32_t kExtraFall[7] = {2, 2, 1, 1, 0, 0, 0};
const int32_t kToggleStep[7] = {4, 4, 4, 4, 2, 1, 1};

// Window weight profiles for sides of 4 and 8 pixels.
const float kProfile9[9] = {0, 8, 26, 58, 127, 58, 26, 8, 0};
// A window is 2 * block side + 1 pixels, so 17 applies only to the 8-wide blocks of 2 bpp; the
// sums are 311 for 9 and 595 for 17, used to normalise in BuildWindowTables.
const float kProfile17[17] = {0, 3, 8, 15, 26, 39, 58, 85, 127, 85, 58, 39, 26, 15, 8, 3, 0};


// The optimisation threads' shared context and one thread's record.
struct OptimiseContext {
    const AmtcImage* Image;
    const AmtcParams* Params;
    const AmtcStatsTable* Table;
    AmtcRegionQueue* Queue;
};

struct OptimiseThread {
    OptimiseContext* Context;
};

// Rows alternate classes 0 and 1, and the last row of an odd count is class 2; with 5 rows, rows 0
// to 4 give 0, 1, 0, 1, 2.
uint32_t RowClass(const AmtcParams& p, uint32_t row)
{
    return (p.BlockRows & 1) && row == p.BlockRows - 1 ? 2 : row & 1;
}

uint32_t ColumnClass(const AmtcParams& p, uint32_t column)
{
    return (p.BlocksAcross & 1) && column == p.BlocksAcross - 1 ? 2 : column & 1;
}

// A worker with its own workspace, which takes regions until the queue runs out or a block fails.
void OptimiseRegion(void* argument)
{
    OptimiseContext& ctx = *static_cast<OptimiseThread*>(argument)->Context;
    AmtcRegionQueue& queue = *ctx.Queue;
    const AmtcParams& params = *ctx.Params;
    AmtcWorkspace ws;
    if (!AllocWorkspace(ws, params)) {
        std::fprintf(stderr, "Err: Failed to allocate OptimiseRegion working space!!\n");
        std::fflush(stderr);
        // The encode fails: the blocks would be left unoptimised.
        queue.Failed.store(true, std::memory_order_release);
        return;
    }
    AmtcRegion region;
    while (TakeRegion(queue, region)) {
        const uint32_t rows = region.End - region.First;
        const AmtcIterationSettings& settings = params.Settings[region.Iteration];
        bool ok = true;
        for (uint32_t i = 0; i < rows && ok; ++i) {
            const uint32_t row = region.First + RegionRowOffset(region.First, rows, i);
            for (uint32_t c = 0; c < params.BlocksAcross && ok; ++c) {
                const uint32_t column = ColumnAt(params.BlocksAcross, c);
                // Row and column classes each run 0 to 2, so the phase runs 1 to 9 within an
                // iteration and is offset by 10 per iteration (11 to 19 on iteration 1).
                const uint32_t phase = 1 + ColumnClass(params, column) + 3 * RowClass(params, row) + 10 * region.Iteration;
                ok = OptimiseBlock(*ctx.Image, settings, params, row, column, ws, phase, *ctx.Table);
            }
            // A one-row region reports stages 0 and 1 on the same row; a failing row still reports
            // these stages before the loop stops.
            if (row == region.First)
                CompleteRegion(queue, region, 0);
            if (row == region.End - 1)
                CompleteRegion(queue, region, 1);
        }
        // A failed region never reports stage 2, and this worker stops taking regions.
        if (!ok) {
            queue.Failed.store(true, std::memory_order_release);
            break;
        }
        CompleteRegion(queue, region, 2);
    }
    FreeWorkspace(ws);
}

bool RunOptimisation(const AmtcImage& image, const AmtcParams& params, const AmtcStatsTable& table, uint32_t jobs)
{
    AmtcRegionQueue* queue = CreateRegionQueue(params, params.IterationCount);
    if (!queue)
        return false;
    OptimiseContext ctx{&image, &params, &table, queue};
    OptimiseThread threads[kAmtcMaxThreads];
    // One thread when one job is asked for; otherwise the count depends on the block rows.
    const uint32_t count = jobs == 1 ? 1 : GetAmtcThreadCount(params.BlockRows, jobs);
    for (uint32_t i = 0; i < count; ++i)
        threads[i].Context = &ctx;
    RunAmtcThreads(OptimiseRegion, nullptr, count, threads, sizeof(OptimiseThread), nullptr);
    // A worker that failed to get its workspace takes no regions, so leftover untaken regions also
    // count as failure.
    const bool ok = !queue->Failed.load() && queue->NotTaken.load() == 0;
    FreeRegionQueue(queue);
    return ok;
}

// Packing: every block writes only its own word, so block rows go to
// whichever thread asks next.
struct PackContext {
    const AmtcImage* Image;
    const AmtcParams* Params;
    const AmtcStatsTable* Table;
    uint8_t* Output;
    bool Linear;
    std::atomic<uint32_t> NextRow;
    std::atomic<bool> Failed;
};

struct PackThread {
    PackContext* Context;
};

void PackRows(void* argument)
{
    PackContext& ctx = *static_cast<PackThread*>(argument)->Context;
    const AmtcParams& p = *ctx.Params;
    AmtcWorkspace ws;
    if (!AllocWorkspace(ws, p)) {
        std::fprintf(stderr, "Err: Failed to allocate the block packing working space\n");
        ctx.Failed.store(true);
        return;
    }
    for (;;) {
        if (ctx.Failed.load(std::memory_order_relaxed))
            break;
        const uint32_t r = ctx.NextRow.fetch_add(1);
        if (r >= p.BlockRows)
            break;
        for (uint32_t c = 0; c < p.BlocksAcross; ++c) {
            uint64_t word = 0;
            // On failure the rest of this row is skipped, and the outer loop then sees Failed and
            // exits.
            if (!PackLocalBlock(*ctx.Image, *ctx.Table, p, r, c, ws, word)) {
                ctx.Failed.store(true);
                break;
            }
            // The block's slot comes from GetBlockIndex in linear or non-linear order, and the
            // word is stored low byte first.
            uint8_t* out = ctx.Output + size_t(GetBlockIndex(p.BlockRows, p.BlocksAcross, r, c, ctx.Linear ? 1 : 0)) * 8;
            for (int i = 0; i < 8; ++i)
                out[i] = uint8_t(word >> (8 * i));
        }
    }
    FreeWorkspace(ws);
}

bool RunPacking(const AmtcImage& image, const AmtcParams& params, const AmtcStatsTable& table, uint8_t* output,
                bool linear, uint32_t jobs)
{
    PackContext ctx{&image, &params, &table, output, linear, {0}, {false}};
    PackThread threads[kAmtcMaxThreads];
    const uint32_t count = jobs == 1 ? 1 : GetAmtcThreadCount(params.BlockRows, jobs);
    for (uint32_t i = 0; i < count; ++i)
        threads[i].Context = &ctx;
    RunAmtcThreads(PackRows, nullptr, count, threads, sizeof(PackThread), nullptr);
    return !ctx.Failed.load();
}

bool CompressLocalised(const AmtcImage& image, uint32_t bitsPerPixel, bool versionII, uint8_t* output, bool linear,
                       uint32_t quality, uint32_t jobs)
{
    // Both allocations are checked together; any failing step skips every later step, but the
    // frees below still run.
    AmtcParams* params = static_cast<AmtcParams*>(AllocAmtc(sizeof(AmtcParams)));
    AmtcWindowTables* tables = static_cast<AmtcWindowTables*>(AllocAmtc(sizeof(AmtcWindowTables)));
    AmtcStatsTable table{nullptr};
    bool ok = params && tables;
    if (ok) {
        AmtcParams& p = *params;
        p = AmtcParams{};
        // Any rate other than 2 is treated as 4 bpp, giving 4 x 4 blocks in 9 x 9 windows, or 8 x
        // 4 blocks in 17 x 9 windows at 2 bpp.
        p.Bpp = uint8_t(bitsPerPixel == 2 ? 2 : 4);
        p.BlockWidth = uint8_t(p.Bpp == 2 ? 8 : 4);
        p.BlockHeight = 4;
        p.WindowWidth = uint8_t(2 * p.BlockWidth + 1);
        p.WindowHeight = uint8_t(2 * p.BlockHeight + 1);
        p.VersionII = versionII;
        p.BlockRows = image.Height / p.BlockHeight;
        p.BlocksAcross = image.Width / p.BlockWidth;
        FillAmtcIterationSettings(p, quality);
        BuildWindowTables(p, *tables);
    }
    if (ok)
        ok = AllocStatsTable(*params, table) && GenerateStatsSet(image, *params, *tables, table, jobs);
    if (ok) {
        // The stats table must be generated and oriented before the optimisation, and the packing
        // reads the same table afterwards.
        ok = OrientEndpoints(*params, table) && RunOptimisation(image, *params, table, jobs);
    }
    if (ok)
        ok = RunPacking(image, *params, table, output, linear, jobs);
    // The stats table is freed only when params was allocated, since freeing it needs the params.
    if (params)
        FreeStatsTable(*params, table);
    FreeAmtc(tables);
    FreeAmtc(params);
    return ok;
}

bool IsPowerOfTwo(uint32_t v)
{
    // v & (v - 1) clears the lowest set bit: 8 & 7 is 0, but 12 & 11 is 8; zero is rejected.
    return v != 0 && (v & (v - 1)) == 0;
}

uint32_t CheckAndCompress(const AmtcImage& image, uint32_t bitsPerPixel, bool versionII, bool linear,
                          uint32_t quality, uint8_t* output, uint32_t jobs)
{
    GetAmtcProcessorFeatures();
    const uint32_t bw = bitsPerPixel == 2 ? 8 : 4;
    // Returns 1 for a null output or for sides that are zero or not whole blocks.
    if (!output || image.Width % bw != 0 || image.Height % 4 != 0 || image.Width == 0 || image.Height == 0)
        return 1;
    const uint32_t across = image.Width / bw, down = image.Height / 4;
    // The non-linear order needs power-of-two block counts on both axes; for example, a 96 x 64
    // image at 4 bpp has 24 blocks across and falls back to linear.
    if (!linear && (!IsPowerOfTwo(across) || !IsPowerOfTwo(down)))
        linear = true;
    // Clears one 8-byte word per block before any block is written.
    std::memset(output, 0, size_t(across) * down * 8);
    return CompressLocalised(image, bitsPerPixel, versionII, output, linear, quality, jobs) ? 0 : 1;
}

} // namespace

void BuildWindowTables(const AmtcParams& p, AmtcWindowTables& t)
{
    // The weights are separable and normalised to sum to 1; in a 9 x 9 window the centre gets 127
    // * 127 / (311 * 311), about 0.167.
    const float* v = p.WindowHeight == 17 ? kProfile17 : kProfile9;
    const float* h = p.WindowWidth == 17 ? kProfile17 : kProfile9;
    float sv = 0, sh = 0;
    for (int i = 0; i < p.WindowHeight; ++i)
        sv += v[i];
    for (int i = 0; i < p.WindowWidth; ++i)
        sh += h[i];
    for (int y = 0; y < p.WindowHeight; ++y)
        for (int x = 0; x < p.WindowWidth; ++x) {
            const int i = y * p.WindowWidth + x;
            t.WeightsA[i] = t.WeightsB[i] = v[y] * h[x] / (sv * sh);
            // Marks the block-sized rectangle offset by half a block: columns and rows 2 to 5 of a
            // 9 x 9 window, or columns 4 to 11 and rows 2 to 5 of a 17 x 9 one.
            t.CoreMask[i] = y >= p.BlockHeight / 2 && y < p.BlockHeight / 2 + p.BlockHeight &&
                                    x >= p.BlockWidth / 2 && x < p.BlockWidth / 2 + p.BlockWidth
                            ? 1
                            : 0;
        }
}

uint32_t GetAmtcIterationCount(uint32_t quality, bool versionII)
{
    const uint32_t q = quality > kAmtcMaxQuality ? kAmtcMaxQuality : quality;
    return versionII ? kIterationsII[q] : kIterationsI[q];
}

void FillAmtcIterationSettings(AmtcParams& p, uint32_t quality)
{
    const uint32_t q = quality > kAmtcMaxQuality ? kAmtcMaxQuality : quality;
    const uint32_t n = GetAmtcIterationCount(q, p.VersionII);
    p.IterationCount = n;
    // half is n / 2 capped at 4, and only iterations before it keep the colour-box clamp and
    // grouped modulation.
    const uint32_t half = n / 2 < 4 ? n / 2 : 4;
    for (uint32_t j = 0; j < n; ++j) {
        AmtcIterationSettings& s = p.Settings[j];
        if (j == 0) {
            s = {1, true, 4, 8, true, false, false, kToggleStep[q], false};
            continue;
        }
        const int32_t extra = kExtraStart[q] - int32_t(j - 1) * kExtraFall[q];
        s.RefineSteps = kRefineSteps[q];
        s.ClampToColourBox = j < half;
        s.KeptPairs = kKeptPairs[q];
        s.ExtraCandidates = extra > 0 ? extra : 0;
        // Hard modes exist only in ZYNTC II, from iteration 4 on; toggling neighbour flags also
        // needs at least two blocks each way and is skipped on the last iteration.
        s.HardModes = p.VersionII && j >= 4;
        s.ToggleNeighbourFlags = s.HardModes && j < n - 1 && p.BlocksAcross > 1 && p.BlockRows > 1;
        s.ToggleStep = kToggleStep[q];
        s.GroupedModulation = j < half;
        const AmtcIterationSettings& before = p.Settings[j - 1];
        // Changed is set when a feature switches on, extra candidates grow, the clamp switches off
        // or grouping flips. For quality 2 under ZYNTC II: iteration 3 drops grouping, iteration 4
        // adds hard modes and toggling, and iteration 5 only drops toggling, which does not count.
        s.Changed = (s.HardModes && !before.HardModes) || (s.ToggleNeighbourFlags && !before.ToggleNeighbourFlags) ||
                    s.ExtraCandidates > before.ExtraCandidates || (!s.ClampToColourBox && before.ClampToColourBox) ||
                    s.GroupedModulation != before.GroupedModulation;
    }
}

uint32_t CompressAmtcImage(const uint8_t* pixels, uint32_t width, uint32_t height, uint8_t* output,
                           uint32_t quality, uint32_t bitsPerPixel, uint32_t version, uint32_t jobs)
{
    AmtcImage* image = AllocAmtcImage(width, height);
    if (!image) {
        std::fprintf(stderr, "Out of memory!\n");
        return 1;
    }
    // Source rows are tightly packed, 4 bytes per pixel.
    for (uint32_t y = 0; y < height; ++y)
        std::memcpy(image->Rows[y], pixels + size_t(y) * width * 4, size_t(width) * 4);
    const bool versionII = version == 1;
    // Version 1 selects ZYNTC II and also forces the linear block order; the quality is clamped
    // before use.
    const uint32_t result =
            CheckAndCompress(*image, bitsPerPixel, versionII, versionII, quality > kAmtcMaxQuality ? kAmtcMaxQuality : quality, output, jobs);
    FreeAmtcImage(image);
    return result;
}

} // namespace zyntexture
