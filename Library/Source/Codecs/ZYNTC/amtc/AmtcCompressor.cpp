#include "Codecs/ZYNTC/amtc/AmtcCompressor.h"

#include "Codecs/ZYNTC/amtc/AmtcImage.h"
#include "Codecs/ZYNTC/amtc/AmtcOptimise.h"
#include "Codecs/ZYNTC/amtc/AmtcPlatform.h"
#include "Codecs/ZYNTC/amtc/AmtcRegionQueue.h"
#include "Codecs/ZYNTC/amtc/AmtcStartPairs.h"
#include "Codecs/ZYNTC/amtc/AmtcStatistics.h"
#include "ZYNTexLib/StringUtils.h"

#include <cstring>

namespace zyntexture {
namespace {

// One effort of the core: its iterations by version, and the settings of
// its iterations after the first.
struct SAmtcEffort {
    uint32_t IterationsI, IterationsII;
    int32_t RefineSteps;
    int32_t KeptPairs;
    int32_t ExtraStart, ExtraFall; // derived pairs: ExtraStart at iteration 1, ExtraFall fewer each iteration after
    int32_t ToggleStep;
};

constexpr SAmtcEffort kEfforts[] = {
    // I    II  refine kept extra fall toggle
    {2,     2,   4,    1,   4,    2,   4},
    {4,     5,   8,    1,   7,    2,   4},
    {6,     6,   16,   2,   10,   1,   4},
    {8,     8,   16,   3,   13,   1,   4},
    {16,    16,  20,   3,   13,   0,   2},
    {32,    32,  22,   4,   13,   0,   1},
    {128,   128, 32,   4,   13,   0,   1},
};
// Where an effort's 2 bpp searches differ from the shared row. The long
// searches of effort 5 spend most of their evaluations on the extra pairs
// of modes far behind a block's best (ZYNTC I) and on toggle sweeps that
// keep marking settled blocks changed (ZYNTC II); the packed modulation
// gains more from passes over the decoded picture than those evaluations.
struct STwoBppEffort {
    int32_t ExtraFallI;        // ZYNTC I: ExtraFall in place of the row's (-1: the row's)
    int32_t ModeMarginI;       // ZYNTC I: ExtraModeMargin
    uint32_t ToggleEndII;      // ZYNTC II: toggle sweeps stop at this iteration (0: at the last)
    bool SettledTogglesII;     // ZYNTC II: SettledToggles
    uint32_t ModulationPasses; // both versions
};

// The shared row's searches, unchanged.
constexpr STwoBppEffort kAsShared{-1, 0, 0, false, 0};

constexpr STwoBppEffort kTwoBppEfforts[] = {
    kAsShared,
    kAsShared,
    kAsShared,
    kAsShared,
    kAsShared,
    // fall(I) margin(I) toggles to(II) settled(II) passes
    {1,        10,       12,            true,       2},
    kAsShared,
};
static_assert(sizeof(kTwoBppEfforts) / sizeof(kTwoBppEfforts[0]) == kAmtcMaxQuality + 1, "one row per effort");
static_assert(sizeof(kEfforts) / sizeof(kEfforts[0]) == kAmtcMaxQuality + 1, "one row per effort");

// The effort row of a quality: larger qualities count as the highest.
uint32_t EffortLevel(uint32_t quality)
{
    return quality > kAmtcMaxQuality ? kAmtcMaxQuality : quality;
}

// Window weight profiles for sides of 4 and 8 pixels.
const float kProfile9[9] = {0, 8, 26, 58, 127, 58, 26, 8, 0};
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

uint32_t RowClass(const AmtcParams& p, uint32_t row)
{
    return (p.BlockRows & 1) && row == p.BlockRows - 1 ? 2 : row & 1;
}

uint32_t ColumnClass(const AmtcParams& p, uint32_t column)
{
    return (p.BlocksAcross & 1) && column == p.BlocksAcross - 1 ? 2 : column & 1;
}

void OptimiseRegion(void* argument)
{
    OptimiseContext& ctx = *static_cast<OptimiseThread*>(argument)->Context;
    AmtcRegionQueue& queue = *ctx.Queue;
    const AmtcParams& params = *ctx.Params;
    AmtcWorkspace ws;
    if (!AllocWorkspace(ws, params)) {
        // The encode fails: the blocks would be left unoptimised.
        queue.Fault.Raise(EAmtcFault::OutOfMemory);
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
                const AmtcPhase phase =
                        AmtcPhase::Of(region.Iteration, RowClass(params, row), ColumnClass(params, column));
                ok = OptimiseBlock(*ctx.Image, settings, params, row, column, ws, phase, *ctx.Table);
            }
            if (row == region.First)
                CompleteRegion(queue, region, EAmtcRegionPart::FirstRow);
            if (row == region.End - 1)
                CompleteRegion(queue, region, EAmtcRegionPart::LastRow);
        }
        if (!ok) {
            queue.Fault.Raise(EAmtcFault::Internal);
            break;
        }
        CompleteRegion(queue, region, EAmtcRegionPart::Whole);
    }
}

EAmtcFault RunOptimisation(const AmtcImage& image, const AmtcParams& params, const AmtcStatsTable& table,
                           uint32_t jobs)
{
    AmtcRegionQueue queue;
    if (!CreateRegionQueue(params, params.IterationCount, queue))
        return EAmtcFault::OutOfMemory;
    OptimiseContext ctx{&image, &params, &table, &queue};
    OptimiseThread threads[kAmtcMaxThreads];
    const uint32_t count = jobs == 1 ? 1 : GetAmtcThreadCount(params.BlockRows, jobs);
    for (uint32_t i = 0; i < count; ++i)
        threads[i].Context = &ctx;
    RunAmtcThreads(OptimiseRegion, nullptr, count, threads, sizeof(OptimiseThread), nullptr);
    return queue.Fault.Raised()              ? queue.Fault.Get()
           : queue.NotTaken.load() != 0 ? EAmtcFault::Internal
                                        : EAmtcFault::None;
}

// The passes after the optimisation go over block rows: each row to
// whichever thread asks next.
struct RowPassContext {
    const AmtcImage* Image;
    const AmtcParams* Params;
    const AmtcStatsTable* Table;
    uint8_t* Output;
    bool Linear;
    uint32_t Class; // modulation passes: the class of rows (RowClass) this round takes
    std::atomic<uint32_t> NextRow;
    AmtcFault Fault;
};

struct RowPassThread {
    RowPassContext* Context;
};

// The next row for a thread; false once the rows are out or a thread failed.
bool TakeRow(RowPassContext& ctx, uint32_t& row)
{
    if (ctx.Fault.Raised())
        return false;
    row = ctx.NextRow.fetch_add(1);
    return row < ctx.Params->BlockRows;
}

// Runs body over the rows on up to `jobs` threads; returns the first fault.
EAmtcFault RunRowPass(void (*body)(void*), RowPassContext& ctx, uint32_t jobs)
{
    RowPassThread threads[kAmtcMaxThreads];
    const uint32_t count = jobs == 1 ? 1 : GetAmtcThreadCount(ctx.Params->BlockRows, jobs);
    for (uint32_t i = 0; i < count; ++i)
        threads[i].Context = &ctx;
    ctx.NextRow.store(0);
    RunAmtcThreads(body, nullptr, count, threads, sizeof(RowPassThread), nullptr);
    return ctx.Fault.Get();
}

// Packing: every block writes only its own word.
void PackRows(void* argument)
{
    RowPassContext& ctx = *static_cast<RowPassThread*>(argument)->Context;
    const AmtcParams& p = *ctx.Params;
    AmtcWorkspace ws;
    if (!AllocWorkspace(ws, p)) {
        ctx.Fault.Raise(EAmtcFault::OutOfMemory);
        return;
    }
    uint32_t r = 0;
    while (TakeRow(ctx, r)) {
        for (uint32_t c = 0; c < p.BlocksAcross; ++c) {
            uint64_t word = 0;
            if (!PackLocalBlock(*ctx.Image, *ctx.Table, p, r, c, ws, word)) {
                ctx.Fault.Raise(EAmtcFault::Internal);
                break;
            }
            uint8_t* out = ctx.Output + size_t(GetBlockIndex(p.BlockRows, p.BlocksAcross, r, c, ctx.Linear)) * 8;
            for (int i = 0; i < 8; ++i)
                out[i] = uint8_t(word >> (8 * i));
        }
    }
}

// The modulation passes: a block row never reads what another row of its
// class writes, so the rows of a class run side by side and the bytes do
// not depend on the thread count.
void RefineModulationRows(void* argument)
{
    RowPassContext& ctx = *static_cast<RowPassThread*>(argument)->Context;
    const AmtcBuffer<uint8_t> band(ModulationBandBytes(ctx.Image->Width));
    if (!band) {
        ctx.Fault.Raise(EAmtcFault::OutOfMemory);
        return;
    }
    uint32_t r = 0;
    while (TakeRow(ctx, r))
        if (RowClass(*ctx.Params, r) == ctx.Class)
            RefineModulationRow2(ctx.Output, *ctx.Image, ctx.Params->VersionII, ctx.Linear, r, band);
}

EAmtcFault RunPacking(const AmtcImage& image, const AmtcParams& params, const AmtcStatsTable& table,
                      uint8_t* output, bool linear, uint32_t jobs)
{
    RowPassContext ctx{&image, &params, &table, output, linear, 0, {0}, {}};
    EAmtcFault fault = RunRowPass(PackRows, ctx, jobs);
    // One block row would see itself above and below.
    if (params.Bpp != 2 || params.BlockRows < 2)
        return fault;
    for (uint32_t pass = 0; pass < params.ModulationPasses && fault == EAmtcFault::None; ++pass)
        for (uint32_t rowClass = 0; rowClass < 3 && fault == EAmtcFault::None; ++rowClass) {
            ctx.Class = rowClass;
            fault = RunRowPass(RefineModulationRows, ctx, jobs);
        }
    return fault;
}

// The core parameters for an image of `image`'s sides.
void FillAmtcParams(const AmtcImage& image, EAmtcRate rate, EAmtcVersion version, uint32_t quality, AmtcParams& p)
{
    p = AmtcParams{};
    p.Bpp = uint8_t(AmtcBitsPerPixel(rate));
    p.BlockWidth = uint8_t(AmtcBlockWidth(rate));
    p.BlockHeight = 4;
    p.WindowWidth = uint8_t(2 * p.BlockWidth + 1);
    p.WindowHeight = uint8_t(2 * p.BlockHeight + 1);
    p.VersionII = version == EAmtcVersion::II;
    p.BlockRows = image.Height / p.BlockHeight;
    p.BlocksAcross = image.Width / p.BlockWidth;
    FillAmtcIterationSettings(p, quality);
}

// The passes in order: statistics, endpoint orientation, optimisation,
// packing (with its modulation passes). Returns the first fault.
EAmtcFault RunPasses(const AmtcImage& image, const AmtcParams& params, const AmtcWindowTables& tables,
                     const AmtcStatsTable& table, uint8_t* output, bool linear, uint32_t jobs)
{
    EAmtcFault fault = GenerateStatsSet(image, params, tables, table, jobs);
    if (fault == EAmtcFault::None && !OrientEndpoints(params, table))
        fault = EAmtcFault::OutOfMemory;
    if (fault == EAmtcFault::None)
        fault = RunOptimisation(image, params, table, jobs);
    if (fault == EAmtcFault::None)
        fault = RunPacking(image, params, table, output, linear, jobs);
    return fault;
}

EAmtcFault CompressLocalised(const AmtcImage& image, EAmtcRate rate, EAmtcVersion version, uint8_t* output,
                             bool linear, uint32_t quality, uint32_t jobs)
{
    const AmtcBuffer<AmtcParams> params(1);
    const AmtcBuffer<AmtcWindowTables> tables(1);
    if (!params || !tables)
        return EAmtcFault::OutOfMemory;
    FillAmtcParams(image, rate, version, quality, *params);
    BuildWindowTables(*params, *tables);
    AmtcStatsTable table;
    if (!AllocStatsTable(*params, table))
        return EAmtcFault::OutOfMemory;
    return RunPasses(image, *params, *tables, table, output, linear, jobs);
}

CResult FaultResult(EAmtcFault fault)
{
    switch (fault) {
    case EAmtcFault::None:
        return CResult::Success();
    case EAmtcFault::OutOfMemory:
        return FailTooLarge("not enough memory for the ZYNTC compressor core");
    case EAmtcFault::Internal:
        break;
    }
    return FailInvalid("the ZYNTC compressor core failed a consistency check");
}

CResult CheckAndCompress(const AmtcImage& image, EAmtcRate rate, EAmtcVersion version, bool linear,
                         uint32_t quality, uint8_t* output, uint32_t jobs)
{
    const uint32_t bw = AmtcBlockWidth(rate);
    if (!output)
        return FailInvalid("no output for the ZYNTC compressor core");
    if (image.Width % bw != 0 || image.Height % 4 != 0 || image.Width == 0 || image.Height == 0)
        return FailInvalid("image sides are not whole ZYNTC blocks");
    const uint32_t across = image.Width / bw, down = image.Height / 4;
    if (!linear && (!IsPowerOfTwo(across) || !IsPowerOfTwo(down)))
        linear = true;
    std::memset(output, 0, size_t(across) * down * 8);
    return FaultResult(CompressLocalised(image, rate, version, output, linear, quality, jobs));
}

} // namespace

void BuildWindowTables(const AmtcParams& p, AmtcWindowTables& t)
{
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
            t.Weights[i] = v[y] * h[x] / (sv * sh);
            t.CoreMask[i] = y >= p.BlockHeight / 2 && y < p.BlockHeight / 2 + p.BlockHeight &&
                                    x >= p.BlockWidth / 2 && x < p.BlockWidth / 2 + p.BlockWidth
                            ? 1
                            : 0;
        }
}

uint32_t GetAmtcIterationCount(uint32_t quality, bool versionII)
{
    const SAmtcEffort& effort = kEfforts[EffortLevel(quality)];
    return versionII ? effort.IterationsII : effort.IterationsI;
}

void FillAmtcIterationSettings(AmtcParams& p, uint32_t quality)
{
    const uint32_t q = EffortLevel(quality);
    const uint32_t n = GetAmtcIterationCount(q, p.VersionII);
    const SAmtcEffort& effort = kEfforts[q];
    const STwoBppEffort& two = p.Bpp == 2 ? kTwoBppEfforts[q] : kAsShared;
    const bool versionI = !p.VersionII;
    const int32_t fall = versionI && two.ExtraFallI >= 0 ? two.ExtraFallI : effort.ExtraFall;
    const uint32_t toggleEnd = !versionI && two.ToggleEndII > 0 && two.ToggleEndII < n - 1 ? two.ToggleEndII : n - 1;
    p.IterationCount = n;
    p.ModulationPasses = two.ModulationPasses;
    const uint32_t half = n / 2 < 4 ? n / 2 : 4;
    for (uint32_t j = 0; j < n; ++j) {
        AmtcIterationSettings& s = p.Settings[j];
        if (j == 0) {
            s = {1, true, 4, 8, true, false, false, effort.ToggleStep, false, 0, false};
            continue;
        }
        const int32_t extra = effort.ExtraStart - int32_t(j - 1) * fall;
        s.RefineSteps = effort.RefineSteps;
        s.ClampToColourBox = j < half;
        s.KeptPairs = effort.KeptPairs;
        s.ExtraCandidates = extra > 0 ? extra : 0;
        s.HardModes = p.VersionII && j >= 4;
        s.ToggleNeighbourFlags = s.HardModes && j < toggleEnd && p.BlocksAcross > 1 && p.BlockRows > 1;
        s.ToggleStep = effort.ToggleStep;
        s.GroupedModulation = j < half;
        s.ExtraModeMargin = versionI ? two.ModeMarginI : 0;
        s.SettledToggles = !versionI && two.SettledTogglesII;
        const AmtcIterationSettings& before = p.Settings[j - 1];
        s.Changed = (s.HardModes && !before.HardModes) || (s.ToggleNeighbourFlags && !before.ToggleNeighbourFlags) ||
                    s.ExtraCandidates > before.ExtraCandidates || (!s.ClampToColourBox && before.ClampToColourBox) ||
                    s.GroupedModulation != before.GroupedModulation;
    }
}

CResult CompressAmtcImage(const uint8_t* pixels, uint32_t width, uint32_t height, uint8_t* output, uint32_t quality,
                          EAmtcRate rate, EAmtcVersion version, uint32_t jobs)
{
    if (width > kAmtcMaxSide || height > kAmtcMaxSide)
        return FailTooLarge("image sides above the ZYNTC compressor core's limit");
    const AmtcImage image{pixels, width, height};
    return CheckAndCompress(image, rate, version, version == EAmtcVersion::II, quality, output, jobs);
}

} // namespace zyntexture
