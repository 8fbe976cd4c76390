// The compressor core's plain records: parameters, per-iteration settings,
// per-block statistics and candidate colour pairs, shared by every pass.
#pragma once

#include "Codecs/ZYNTC/amtc/AmtcImage.h"
#include "Codecs/ZYNTC/amtc/AmtcPlatform.h"

#include <atomic>
#include <compare>
#include <cstdint>

namespace zyntexture {

// Most iterations of any quality, and window sizes.
constexpr uint32_t kAmtcMaxIterations = 128;
constexpr uint32_t kAmtcMaxWindow = 17 * 9;
// Error slots not yet measured.
constexpr int64_t kAmtcNoError = 0x3FFFFFFFFFFFFFFFll;

// Settings of one optimisation iteration.
struct AmtcIterationSettings {
    int32_t RefineSteps;     // colour refinement steps per candidate pair
    bool ClampToColourBox;   // refined colours stay inside the block's colour box
    int32_t KeptPairs;       // distinct pairs each mode keeps between iterations
    int32_t ExtraCandidates; // derived pairs tried per mode
    bool Changed;            // every block must be evaluated again
    bool HardModes;          // ZYNTC II blocks also try the hard-transition modes
    bool ToggleNeighbourFlags;
    int32_t ToggleStep;
    bool GroupedModulation;
    // Percent: a mode whose best pair so far decodes further than this above
    // the block's current best takes no extra candidates (0: every mode does).
    int32_t ExtraModeMargin;
    // A best pair found under toggled neighbour flags marks the block changed
    // only when it or its toggles moved (else every time it is found).
    bool SettledToggles;
};

// Parameters of one compression, filled once by the driver.
struct AmtcParams {
    uint8_t Bpp;          // 2 or 4
    uint8_t BlockWidth;   // 8 or 4
    uint8_t BlockHeight;  // 4
    uint8_t WindowWidth;  // 2 x block width + 1
    uint8_t WindowHeight; // 2 x block height + 1
    bool VersionII;
    uint32_t BlockRows;
    uint32_t BlocksAcross;
    uint32_t IterationCount;
    AmtcIterationSettings Settings[kAmtcMaxIterations];
    uint32_t ModulationPasses; // 2 bpp: passes over the packed modulation against the decoded picture
};

inline uint32_t WindowPixels(const AmtcParams& p) { return uint32_t(p.WindowWidth) * p.WindowHeight; }

// When a block was optimised: the iteration, then the block's class of rows
// and of columns in it (RowClass, ColumnClass: 0 to 2), as one stamp that
// orders by iteration, then row class, then column class. Stamp 0 lies
// before every optimisation.
struct AmtcPhase {
    uint32_t Stamp;

    static constexpr AmtcPhase Of(uint32_t iteration, uint32_t rowClass, uint32_t columnClass)
    {
        return {1 + columnClass + 3 * rowClass + 10 * iteration};
    }
    constexpr uint32_t Iteration() const { return Stamp / 10; }
    friend constexpr auto operator<=>(const AmtcPhase&, const AmtcPhase&) = default;
};

// A colour distribution of a window: principal axes (row 0 first, by
// decreasing variance), the pixels' projected range on each, the mean colour.
struct AmtcDistribution {
    float Axes[4][4];
    float Min[4];
    float Max[4];
    uint8_t Mean[4];
    uint8_t Degenerate; // all pixels one colour: identity axes
};

// One candidate colour pair, colours RGBA8 (red lowest), quantised.
struct AmtcCandidate {
    uint32_t A;
    uint32_t B;
    int64_t WindowError;
    int64_t OwnError;
    uint32_t Toggles;
};

// Distribution indices while the statistics pass works on a block. Only the
// start entries' sources outlive it, in the record's slots (AmtcRepStart::Source).
enum AmtcDistributionIndex {
    kDistAll = 0,
    kDistNoPunch = 1,
    kDistCore = 2,
    kDistResidual = 3,
    kDistResidualNoPunch = 4,
    kDistCount = 5,
};

// A stored pair: what later passes read of a candidate (the own-block error
// only orders candidates within one optimisation).
struct AmtcStoredPair {
    uint32_t A;
    uint32_t B;
    int64_t WindowError;
};

// One candidate mode of a block with its stored pairs (the first is the best).
struct AmtcRepStart {
    uint8_t Kind;       // the mode (kind code)
    uint8_t Count;      // stored pairs, 1 to 4
    uint8_t Source;     // the record's distribution slot the pairs were fitted to
    uint8_t Toggles[4]; // the neighbour toggles each pair was found under
    AmtcStoredPair Pairs[4];
};

inline void StorePairs(AmtcRepStart& entry, const AmtcCandidate* pairs, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i) {
        entry.Pairs[i] = {pairs[i].A, pairs[i].B, pairs[i].WindowError};
        entry.Toggles[i] = uint8_t(pairs[i].Toggles);
    }
}

// Everything the core keeps per block after the statistics pass. The
// distributions and start entries live in storage of the record's row, as
// many as the format uses (AmtcStoredSlots, GetRepStartKinds): at 16384 x
// 16384 pixels every byte of a record costs 16 MB.
struct AmtcBlockStats {
    // The start entries' source distributions; slot 0 is the first mode's,
    // and its mean is always the whole window's (the colour a degenerate
    // block stands for).
    AmtcDistribution* Dist;
    AmtcRepStart* Starts; // StartCount entries
    uint32_t Clusters[5];
    AmtcPhase LastChange; // when the optimiser last changed the block,
    AmtcPhase LastEval;   // and last evaluated it
    uint32_t Mode;    // current mode (kind code)
    uint8_t Mean[4];  // the whole window's mean colour, for the neighbours' residuals
    uint8_t ClusterCount;
    uint8_t Punch;      // a core pixel is a punch-through candidate
    uint8_t Flat;       // the window has few similar-colour regions
    uint8_t Degenerate; // the whole window is one colour
    uint8_t StartCount;
};

// Distribution slots a record of these parameters holds: the first mode's
// source, then the punch-free window (4 bpp) or the core (2 bpp), then
// (ZYNTC II 4 bpp) the core and the whole window.
inline uint32_t AmtcStoredSlots(const AmtcParams& p) { return p.Bpp == 4 && p.VersionII ? 4 : 2; }

// The current entry (mode) of a block, or null when the block has none.
inline const AmtcRepStart* CurrentStart(const AmtcBlockStats& s)
{
    for (uint32_t i = 0; i < s.StartCount; ++i)
        if (s.Starts[i].Kind == s.Mode)
            return &s.Starts[i];
    return nullptr;
}
inline AmtcRepStart* CurrentStart(AmtcBlockStats& s)
{
    return const_cast<AmtcRepStart*>(CurrentStart(static_cast<const AmtcBlockStats&>(s)));
}

// The row table: BlockRows arrays of BlocksAcross records, each row with
// its records' start entries and distribution slots behind it, all in one
// owned allocation.
struct AmtcStatsTable {
    AmtcBuffer<AmtcBlockStats*> Rows;
    AmtcBuffer<uint8_t> Memory;
};

inline AmtcBlockStats& BlockAt(const AmtcStatsTable& t, const AmtcParams& p, uint32_t row, uint32_t column)
{
    return t.Rows[row % p.BlockRows][column % p.BlocksAcross];
}

// Window tables the driver builds.
struct AmtcWindowTables {
    uint8_t CoreMask[kAmtcMaxWindow];
    float Weights[kAmtcMaxWindow];
};

// The colour solve's window sums as whole numbers: t, u and v (2^-18 units:
// the squared weights of colour A and of colour B over the window, and their
// product), then G and F (2^-9 units: each channel's residual weighted by
// colour A's and by colour B's weight). Vector code adds and stores them as
// one array, in this order.
struct AmtcEndpointSums {
    static constexpr int kT = 0, kU = 1, kV = 2, kG = 3, kF = 7, kCount = 11;
    int64_t Terms[kCount];

    int64_t T() const { return Terms[kT]; }
    int64_t U() const { return Terms[kU]; }
    int64_t V() const { return Terms[kV]; }
    int64_t G(int channel) const { return Terms[kG + channel]; }
    int64_t F(int channel) const { return Terms[kF + channel]; }
};

// Error record of one window evaluation.
struct AmtcErrors {
    int64_t Influenced; // the block's own pixels and its neighbours' inner pixels
    int64_t Own;
    int64_t Border; // the window's border, measured at a refinement's first step
};

inline uint32_t PackRGBA(const uint8_t c[4])
{
    return uint32_t(c[0]) | uint32_t(c[1]) << 8 | uint32_t(c[2]) << 16 | uint32_t(c[3]) << 24;
}
inline void UnpackRGBA(uint32_t v, uint8_t c[4])
{
    for (int i = 0; i < 4; ++i)
        c[i] = uint8_t(v >> (8 * i));
}
inline int Channel(uint32_t v, int c) { return int((v >> (8 * c)) & 255); }

// A colour word's four channels as floats.
inline void ToFloats(uint32_t v, float out[4])
{
    for (int c = 0; c < 4; ++c)
        out[c] = float(Channel(v, c));
}

} // namespace zyntexture
