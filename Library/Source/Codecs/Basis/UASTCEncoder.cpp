#include "Codecs/Basis/UASTCEncoder.h"

#include "Codecs/BC/BCColourFit.h"
#include "Codecs/Basis/ETC1SPalette.h"
#include "Codecs/Basis/UASTCBlock.h"
#include "Codecs/Basis/UASTCTables.h"
#include "Codecs/ETC/ETCBlock.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace zyntexture::basis {
namespace {

using namespace uastc;

constexpr uint32_t Bit(uint32_t mode) { return 1u << mode; }

// What each effort level searches. Uniform blocks always become the solid
// mode 8 (exact). Opaque blocks try OpaqueModes; blocks with alpha below 255
// try AlphaModes; grey blocks (R = G = B everywhere) add the luminance+alpha
// modes of GreyModes. Multi-subset modes fully fit the PatternsTried
// patterns that a principal-axis estimate ranks best. Refits = least-squares
// rounds after the first fit; the Nudged best candidates then have their
// endpoints moved one representable step at a time, NudgePasses times over,
// while that lowers the error (at level 4 also all of an endpoint's channels
// at once), and then PolishRounds of refit and nudge again.
//
// | level | opaque modes                 | alpha modes      | grey     | patterns | refits | nudged x passes | polish | BC7 |
// |-------|------------------------------|------------------|----------|----------|--------|-----------------|--------|-----|
// | 0     | 0                            | 10 12            | 15       | -        | 1      | -               | -      | -   |
// | 1     | 0 1 4 5 6                    | 10 11 12 13      | 15 17    | 2        | 1      | 1 x 2           | -      | 3   |
// | 2     | 0 1 4 5 6 18                 | 9 to 14          | 15 to 17 | 2        | 2      | 2 x 2           | -      | 1   |
// | 3     | 0 to 7, 18                   | 9 to 14          | 15 to 17 | 8        | 3      | 4 x 4           | 1      | 2   |
// | 4     | 0 to 7, 18, alpha modes too  | 9 to 14          | 15 to 17 | all      | 4      | 8 x 8           | 4      | 2   |
//
// Hints: level 0 leaves the BC1 hints clear and searches the ETC1 hints with
// colour bias 13 only; levels 1 and up check the BC1 hints, and from level 2
// every ETC1 bias code is tried for the best flip and diff. The EAC hint
// tries 4 tables at level 0 and all 16 above. From level 1, opaque colour
// blocks pick among the modes' best fits by UASTC error times the BC7 column
// plus BC7-transcode error. That factor is per level the one that, on
// photos, lifts the transcode most without costing UASTC quality; level 1's
// second pattern pays for what its weighing costs in UASTC.
struct SLevel {
    uint32_t OpaqueModes, AlphaModes, GreyModes;
    bool AlphaModesOnOpaque;
    uint32_t PatternsTried;
    uint32_t Refits;
    uint32_t Nudged, NudgePasses;
    bool JointNudges;      // nudges move an endpoint's channels together too
    uint32_t PolishRounds; // refit-and-nudge rounds after the nudging
    bool BC1Hints;
    bool ETC1BiasSearch;
    bool AllEACTables;
    uint32_t BC7Weighing; // 0: choose by UASTC error alone; else the UASTC error's factor beside the BC7 one
};

constexpr uint32_t kAlphaModes = Bit(9) | Bit(10) | Bit(11) | Bit(12) | Bit(13) | Bit(14);
constexpr uint32_t kOpaqueModes = Bit(0) | Bit(1) | Bit(2) | Bit(3) | Bit(4) | Bit(5) | Bit(6) | Bit(7) | Bit(18);
constexpr uint32_t kGreyModes = Bit(15) | Bit(16) | Bit(17);

constexpr SLevel kLevels[] = {
    {Bit(0), Bit(10) | Bit(12), Bit(15), false, 1, 1, 0, 0, false, 0, false, false, false, 0},
    {Bit(0) | Bit(1) | Bit(4) | Bit(5) | Bit(6), Bit(10) | Bit(11) | Bit(12) | Bit(13), Bit(15) | Bit(17), false, 2,
     1, 1, 2, false, 0, true, false, true, 3},
    {Bit(0) | Bit(1) | Bit(4) | Bit(5) | Bit(6) | Bit(18), kAlphaModes, kGreyModes, false, 2, 2, 2, 2, false, 0, true,
     true, true, 1},
    {kOpaqueModes, kAlphaModes, kGreyModes, false, 8, 3, 4, 4, false, 1, true, true, true, 2},
    {kOpaqueModes, kAlphaModes, kGreyModes, true, 30, 4, 8, 8, true, 4, true, true, true, 2},
};
constexpr uint32_t kLevelCount = std::size(kLevels);

// ---- Endpoint ranges ------------------------------------------------------

// The representable endpoints of one mode's range, sorted by value, so that
// "one step up or down" is a rank +-1.
struct SRange {
    uint32_t Count = 0;
    uint8_t Value[256] = {}; // rank -> 8-bit endpoint
    uint8_t Raw[256] = {};   // rank -> raw value as coded
    uint8_t Nearest[256] = {}; // 8-bit value -> rank of the nearest endpoint (lower on ties)
};

struct SRanges {
    SRange ByMode[kModeCount];
};

SRanges BuildRanges()
{
    SRanges r;
    const STables& tables = Tables();
    for (uint32_t m = 0; m < kModeCount; ++m) {
        const SMode& mode = kModes[m];
        if (mode.EndpointBits == 0)
            continue;
        SRange& range = r.ByMode[m];
        range.Count = (mode.EndpointDigit ? mode.EndpointDigit : 1u) << mode.EndpointBits;
        uint32_t order[256];
        for (uint32_t v = 0; v < range.Count; ++v)
            order[v] = v;
        std::stable_sort(order, order + range.Count, [&](uint32_t a, uint32_t b) {
            return tables.Unquantise[m][a] < tables.Unquantise[m][b];
        });
        for (uint32_t i = 0; i < range.Count; ++i) {
            range.Raw[i] = uint8_t(order[i]);
            range.Value[i] = tables.Unquantise[m][order[i]];
        }
        for (uint32_t v = 0; v < 256; ++v) {
            uint32_t best = 0, bestDistance = 256;
            for (uint32_t i = 0; i < range.Count; ++i) {
                const uint32_t d = uint32_t(std::abs(int32_t(range.Value[i]) - int32_t(v)));
                if (d < bestDistance) {
                    bestDistance = d;
                    best = i;
                }
            }
            range.Nearest[v] = uint8_t(best);
        }
    }
    return r;
}

const SRanges& Ranges()
{
    static const SRanges ranges = BuildRanges();
    return ranges;
}

// ---- One block's source ---------------------------------------------------

struct SSource {
    int32_t Px[16][4]; // RGBA, texel x + 4y
    bool Opaque, Grey, Uniform;
};

void LoadSource(const uint8_t* pixels, uint32_t width, uint32_t height, size_t pitch, uint32_t bx, uint32_t by,
                SSource& s)
{
    for (uint32_t t = 0; t < 16; ++t) {
        const uint32_t x = std::min(4 * bx + (t & 3), width - 1), y = std::min(4 * by + (t >> 2), height - 1);
        const uint8_t* p = pixels + size_t(y) * pitch + size_t(x) * 4;
        for (uint32_t c = 0; c < 4; ++c)
            s.Px[t][c] = p[c];
    }
    s.Opaque = s.Grey = s.Uniform = true;
    for (uint32_t t = 0; t < 16; ++t) {
        s.Opaque &= s.Px[t][3] == 255;
        s.Grey &= s.Px[t][0] == s.Px[t][1] && s.Px[t][1] == s.Px[t][2];
        for (uint32_t c = 0; c < 4; ++c)
            s.Uniform &= s.Px[t][c] == s.Px[0][c];
    }
}

// ---- Candidates -----------------------------------------------------------

// One way to code the block: a mode with its pattern, dual-plane channel,
// endpoint ranks (value order of the format) and weight indices (texel t at
// t, or at 2t + plane with two planes).
struct SCandidate {
    uint32_t Mode = 0, Pattern = 0;
    uint32_t CCS = 4; // output channel on the second plane; 4 for none
    uint8_t Rank[18] = {};
    uint8_t Weights[32] = {};
    uint64_t Error = ~uint64_t(0);
};

// How a mode's coded channels reach the decoded texel.
struct SShape {
    uint32_t ModeIndex;
    const SMode* Mode;
    const SPattern* Pattern;
    uint32_t Channels; // coded channels per subset: 3 RGB, 4 RGBA, 2 LA
    uint32_t CCS;
    uint32_t PlaneOf[4]; // plane of each coded channel
    uint32_t Levels;     // weight levels
    const uint8_t* Weights;
};

uint32_t CodedChannels(EColour colour) { return colour == EColour::RGB ? 3 : colour == EColour::RGBA ? 4 : 2; }

// The coded channel behind output channel o; 4 for the fixed opaque alpha of RGB modes.
uint32_t CodedOf(EColour colour, uint32_t o)
{
    if (colour == EColour::LA)
        return o < 3 ? 0 : 1;
    if (colour == EColour::RGB && o == 3)
        return 4;
    return o;
}

const SPattern& PatternOf(uint32_t modeIndex, uint32_t index)
{
    const STables& tables = Tables();
    switch (kModes[modeIndex].Patterns) {
    case EPatterns::Two: return tables.Two[index];
    case EPatterns::Mode7: return tables.Mode7[index];
    case EPatterns::Three: return tables.Three[index];
    default: return tables.Single;
    }
}

uint32_t PatternCount(uint32_t modeIndex)
{
    switch (kModes[modeIndex].Patterns) {
    case EPatterns::Two: return uint32_t(std::size(kTwoSubsetPatterns));
    case EPatterns::Mode7: return uint32_t(std::size(kMode7Patterns));
    case EPatterns::Three: return uint32_t(std::size(kThreeSubsetPatterns));
    default: return 1;
    }
}

SShape MakeShape(uint32_t modeIndex, uint32_t pattern, uint32_t ccs)
{
    SShape s;
    s.ModeIndex = modeIndex;
    s.Mode = &kModes[modeIndex];
    s.Pattern = &PatternOf(modeIndex, pattern);
    s.Channels = CodedChannels(s.Mode->Colour);
    s.CCS = ccs;
    for (uint32_t c = 0; c < 4; ++c)
        s.PlaneOf[c] = 0;
    if (ccs < 4)
        s.PlaneOf[CodedOf(s.Mode->Colour, ccs)] = 1;
    s.Levels = 1u << s.Mode->WeightBits;
    s.Weights = kWeightTables[s.Mode->WeightBits];
    return s;
}

// The coded-channel value a texel asks for: the output channel itself, or for
// luminance the mean of R, G and B (what minimises their summed error).
float Target(const SShape& shape, const SSource& src, uint32_t t, uint32_t c)
{
    if (shape.Mode->Colour == EColour::LA)
        return c == 0 ? float(src.Px[t][0] + src.Px[t][1] + src.Px[t][2]) / 3.0f : float(src.Px[t][3]);
    return float(src.Px[t][c]);
}

// Nearest weight level of every texel over the first `Channels` channels.
template <uint32_t Channels>
uint64_t ChooseOnePlane(const int32_t (*palette)[32][4], uint32_t subsets, const SPattern& pattern,
                        const SSource& src, uint32_t levels, uint8_t* weights)
{
    // With many levels the palette is close to a line: the projection on it
    // names the nearest level to within one, so only three are compared.
    float axis[3][4] = {}, scale[3] = {};
    const bool project = levels >= 8;
    if (project)
        for (uint32_t s = 0; s < subsets; ++s) {
            float length = 0;
            for (uint32_t c = 0; c < Channels; ++c) {
                axis[s][c] = float(palette[s][levels - 1][c] - palette[s][0][c]);
                length += axis[s][c] * axis[s][c];
            }
            scale[s] = length > 0 ? float(levels - 1) / length : 0.0f;
        }
    uint64_t total = 0;
    for (uint32_t t = 0; t < 16; ++t) {
        const uint32_t subset = pattern.Subset[t];
        const int32_t(*pal)[4] = palette[subset];
        const int32_t* px = src.Px[t];
        uint32_t best = ~0u, bestLevel = 0, first = 0, last = levels - 1;
        if (project) {
            float p = 0;
            for (uint32_t c = 0; c < Channels; ++c)
                p += float(px[c] - pal[0][c]) * axis[subset][c];
            const float guess = std::min(float(levels - 1), std::max(0.0f, p * scale[subset] + 0.5f));
            const uint32_t centre = uint32_t(guess);
            first = centre > 0 ? centre - 1 : 0;
            last = std::min(levels - 1, centre + 1);
        }
        for (uint32_t l = first; l <= last; ++l) {
            uint32_t e = 0;
            for (uint32_t c = 0; c < Channels; ++c) {
                const int32_t d = pal[l][c] - px[c];
                e += uint32_t(d * d);
            }
            if (e < best) {
                best = e;
                bestLevel = l;
            }
        }
        weights[t] = uint8_t(bestLevel);
        total += best;
    }
    return total;
}

// The two weights of every texel of a two-plane block: the first plane's
// over the channels other than ccs (alpha left out when it is exact), the
// second plane's over channel ccs alone.
template <uint32_t Levels>
uint64_t ChooseTwoPlanes(const int32_t (*palette)[4], uint32_t ccs, bool exactAlpha, const SSource& src,
                         uint8_t* weights)
{
    uint32_t first[3] = {}, count = 0;
    for (uint32_t o = 0; o < 4; ++o)
        if (o != ccs && !(exactAlpha && o == 3))
            first[count++] = o;
    int32_t pal0[Levels][3] = {}, pal1[Levels];
    for (uint32_t l = 0; l < Levels; ++l) {
        for (uint32_t k = 0; k < count; ++k)
            pal0[l][k] = palette[l][first[k]];
        pal1[l] = palette[l][ccs];
    }
    uint64_t total = 0;
    for (uint32_t t = 0; t < 16; ++t) {
        const int32_t* px = src.Px[t];
        int32_t x[3] = {};
        for (uint32_t k = 0; k < count; ++k)
            x[k] = px[first[k]];
        uint32_t best0 = ~0u, best1 = ~0u, level0 = 0, level1 = 0;
        for (uint32_t l = 0; l < Levels; ++l) {
            const int32_t d0 = pal0[l][0] - x[0], d1 = pal0[l][1] - x[1], d2 = pal0[l][2] - x[2];
            const uint32_t e0 = uint32_t(d0 * d0 + d1 * d1 + d2 * d2);
            const int32_t d = pal1[l] - px[ccs];
            const uint32_t e1 = uint32_t(d * d);
            if (e0 < best0) {
                best0 = e0;
                level0 = l;
            }
            if (e1 < best1) {
                best1 = e1;
                level1 = l;
            }
        }
        weights[2 * t] = uint8_t(level0);
        weights[2 * t + 1] = uint8_t(level1);
        total += best0 + best1;
    }
    return total;
}

// The 8-bit endpoint values of every subset ([subset][endpoint][output
// channel]) that the candidate's ranks decode to; 255 for the fixed alpha of
// RGB modes.
void EndpointValues(const SShape& shape, const SCandidate& cand, uint32_t (*ends)[2][4])
{
    const SRange& range = Ranges().ByMode[shape.ModeIndex];
    const uint32_t channels = shape.Channels;
    for (uint32_t s = 0; s < shape.Mode->Subsets; ++s)
        for (uint32_t o = 0; o < 4; ++o) {
            const uint32_t c = CodedOf(shape.Mode->Colour, o);
            for (uint32_t e = 0; e < 2; ++e)
                ends[s][e][o] = c == 4 ? 255 : range.Value[cand.Rank[s * 2 * channels + 2 * c + e]];
        }
}

// Decoded colours of every weight level of every subset, and the weights
// nearest the source: the candidate's error. Endpoints come from its ranks.
void ChooseWeights(const SShape& shape, const SSource& src, SCandidate& cand)
{
    const uint32_t subsets = shape.Mode->Subsets;
    const EColour colour = shape.Mode->Colour;
    uint32_t ends[3][2][4];
    EndpointValues(shape, cand, ends);
    int32_t palette[3][32][4];
    for (uint32_t s = 0; s < subsets; ++s)
        for (uint32_t o = 0; o < 4; ++o)
            for (uint32_t l = 0; l < shape.Levels; ++l)
                palette[s][l][o] = int32_t(InterpolateChannel(ends[s][0][o], ends[s][1][o], shape.Weights[l]));
    uint64_t total = 0;
    if (shape.Mode->Planes == 1) {
        // RGB modes only code opaque blocks: their alpha is exact.
        const SPattern& pattern = *shape.Pattern;
        total = colour == EColour::RGB ? ChooseOnePlane<3>(palette, subsets, pattern, src, shape.Levels, cand.Weights)
                                       : ChooseOnePlane<4>(palette, subsets, pattern, src, shape.Levels, cand.Weights);
    } else {
        const bool exactAlpha = colour == EColour::RGB;
        total = shape.Levels == 2 ? ChooseTwoPlanes<2>(palette[0], shape.CCS, exactAlpha, src, cand.Weights)
                                  : ChooseTwoPlanes<4>(palette[0], shape.CCS, exactAlpha, src, cand.Weights);
    }
    cand.Error = total;
}

uint8_t NearestRank(const SRange& range, float v)
{
    const float clamped = std::min(255.0f, std::max(0.0f, v));
    return range.Nearest[uint32_t(clamped + 0.5f)];
}

// The principal axis of n points of dims coordinates (power iteration from
// the coordinate of largest spread); zero when the points coincide.
void PrincipalAxis(const float (*points)[4], uint32_t n, uint32_t dims, const float* mean, float* axis)
{
    float cov[4][4] = {};
    for (uint32_t i = 0; i < n; ++i)
        for (uint32_t a = 0; a < dims; ++a)
            for (uint32_t b = 0; b < dims; ++b)
                cov[a][b] += (points[i][a] - mean[a]) * (points[i][b] - mean[b]);
    uint32_t widest = 0;
    for (uint32_t a = 1; a < dims; ++a)
        if (cov[a][a] > cov[widest][widest])
            widest = a;
    float v[4] = {};
    for (uint32_t a = 0; a < dims; ++a)
        v[a] = cov[widest][a];
    for (uint32_t iter = 0; iter < 8; ++iter) {
        float next[4] = {}, norm = 0;
        for (uint32_t a = 0; a < dims; ++a) {
            for (uint32_t b = 0; b < dims; ++b)
                next[a] += cov[a][b] * v[b];
            norm = std::max(norm, std::fabs(next[a]));
        }
        if (norm == 0.0f) {
            for (uint32_t a = 0; a < 4; ++a)
                axis[a] = 0;
            return;
        }
        for (uint32_t a = 0; a < dims; ++a)
            v[a] = next[a] / norm;
    }
    float length = 0;
    for (uint32_t a = 0; a < dims; ++a)
        length += v[a] * v[a];
    length = std::sqrt(length);
    for (uint32_t a = 0; a < 4; ++a)
        axis[a] = a < dims && length > 0 ? v[a] / length : 0.0f;
}

// A subset's principal line through its first-plane channels: the mean,
// the axis and the extreme projections on it.
struct SLine {
    float Mean[4] = {}, Axis[4] = {};
    float TMin = 0, TMax = 0;
};

SLine FitLine(const float (*points)[4], uint32_t n, uint32_t dims)
{
    SLine line;
    for (uint32_t i = 0; i < n; ++i)
        for (uint32_t d = 0; d < dims; ++d)
            line.Mean[d] += points[i][d];
    for (uint32_t d = 0; d < dims; ++d)
        line.Mean[d] /= float(n);
    PrincipalAxis(points, n, dims, line.Mean, line.Axis);
    for (uint32_t i = 0; i < n; ++i) {
        float p = 0;
        for (uint32_t d = 0; d < dims; ++d)
            p += (points[i][d] - line.Mean[d]) * line.Axis[d];
        line.TMin = std::min(line.TMin, p);
        line.TMax = std::max(line.TMax, p);
    }
    return line;
}

// The line of the whole block in one colour kind's channels, which every
// single-subset, single-plane mode of that kind starts from: fitted once per
// block, on first use.
struct SSharedLine {
    bool Ready = false;
    SLine Line;
};

// First endpoints: per subset, the extreme projections on the principal axis
// of the first-plane channels, and the range of the second-plane channel.
// shared, when given, holds the line of a single-subset, single-plane shape.
void InitialEndpoints(const SShape& shape, const SSource& src, SSharedLine* shared, SCandidate& cand)
{
    const SRange& range = Ranges().ByMode[shape.ModeIndex];
    const uint32_t channels = shape.Channels;
    for (uint32_t s = 0; s < shape.Mode->Subsets; ++s) {
        float points[16][4];
        uint32_t n = 0;
        uint32_t firstPlane[4], dims = 0;
        for (uint32_t c = 0; c < channels; ++c)
            if (shape.PlaneOf[c] == 0)
                firstPlane[dims++] = c;
        float lo1 = 255, hi1 = 0;
        for (uint32_t t = 0; t < 16; ++t) {
            if (shape.Pattern->Subset[t] != s)
                continue;
            for (uint32_t d = 0; d < dims; ++d)
                points[n][d] = Target(shape, src, t, firstPlane[d]);
            for (uint32_t c = 0; c < channels; ++c)
                if (shape.PlaneOf[c] == 1) {
                    lo1 = std::min(lo1, Target(shape, src, t, c));
                    hi1 = std::max(hi1, Target(shape, src, t, c));
                }
            ++n;
        }
        SLine line;
        if (shared != nullptr && shared->Ready) {
            line = shared->Line;
        } else {
            line = FitLine(points, n, dims);
            if (shared != nullptr)
                *shared = {true, line};
        }
        uint8_t* rank = cand.Rank + s * 2 * channels;
        for (uint32_t d = 0; d < dims; ++d) {
            rank[2 * firstPlane[d]] = NearestRank(range, line.Mean[d] + line.Axis[d] * line.TMin);
            rank[2 * firstPlane[d] + 1] = NearestRank(range, line.Mean[d] + line.Axis[d] * line.TMax);
        }
        for (uint32_t c = 0; c < channels; ++c)
            if (shape.PlaneOf[c] == 1) {
                rank[2 * c] = NearestRank(range, lo1);
                rank[2 * c + 1] = NearestRank(range, hi1);
            }
    }
}

// Least-squares endpoints for the candidate's weights, channel by channel.
void RefitEndpoints(const SShape& shape, const SSource& src, SCandidate& cand)
{
    const SRange& range = Ranges().ByMode[shape.ModeIndex];
    const uint32_t channels = shape.Channels, planes = shape.Mode->Planes;
    for (uint32_t s = 0; s < shape.Mode->Subsets; ++s)
        for (uint32_t c = 0; c < channels; ++c) {
            const uint32_t plane = shape.PlaneOf[c];
            float aa = 0, ab = 0, bb = 0, at = 0, bt = 0, sum = 0;
            uint32_t n = 0;
            for (uint32_t t = 0; t < 16; ++t) {
                if (shape.Pattern->Subset[t] != s)
                    continue;
                const float f = float(shape.Weights[cand.Weights[planes * t + plane]]) / 64.0f, g = 1.0f - f;
                const float x = Target(shape, src, t, c);
                aa += g * g;
                ab += g * f;
                bb += f * f;
                at += g * x;
                bt += f * x;
                sum += x;
                ++n;
            }
            const float det = aa * bb - ab * ab;
            float e0, e1;
            if (std::fabs(det) < 1e-6f) {
                e0 = e1 = sum / float(n);
            } else {
                e0 = (at * bb - bt * ab) / det;
                e1 = (bt * aa - at * ab) / det;
            }
            // The rounded endpoints need not be the best representable pair:
            // with the weights fixed the channel's error is the quadratic
            // below, so the pairs one step around them are compared cheaply.
            uint8_t* rank = cand.Rank + s * 2 * channels + 2 * c;
            const int32_t r0 = NearestRank(range, e0), r1 = NearestRank(range, e1), last = int32_t(range.Count) - 1;
            float best = 0;
            bool first = true;
            for (int32_t i = std::max(0, r0 - 1); i <= std::min(last, r0 + 1); ++i)
                for (int32_t j = std::max(0, r1 - 1); j <= std::min(last, r1 + 1); ++j) {
                    const float a = range.Value[i], b = range.Value[j];
                    const float error = aa * a * a + 2 * ab * a * b + bb * b * b - 2 * (at * a + bt * b);
                    if (first || error < best) {
                        best = error;
                        rank[0] = uint8_t(i);
                        rank[1] = uint8_t(j);
                        first = false;
                    }
                }
        }
}

// Moves endpoints one representable step while that lowers the error: each
// channel of an endpoint alone, and when joint, also all of an endpoint's
// channels at once (each up, down or kept), which reaches colours that no
// single step improves on its own.
void NudgeEndpoints(const SShape& shape, const SSource& src, uint32_t passes, bool joint, SCandidate& cand)
{
    const SRange& range = Ranges().ByMode[shape.ModeIndex];
    const uint32_t channels = shape.Channels, n = 2 * channels * shape.Mode->Subsets;
    const auto step = [&](SCandidate& trial, uint32_t i, int32_t by) {
        const int32_t r = int32_t(trial.Rank[i]) + by;
        if (r < 0 || r >= int32_t(range.Count))
            return false;
        trial.Rank[i] = uint8_t(r);
        return true;
    };
    uint32_t combinations = 1;
    for (uint32_t c = 0; c < channels; ++c)
        combinations *= 3;
    for (uint32_t pass = 0; pass < passes && cand.Error > 0; ++pass) {
        bool improved = false;
        const auto keepIfBetter = [&](SCandidate& trial) {
            ChooseWeights(shape, src, trial);
            if (trial.Error < cand.Error) {
                cand = trial;
                improved = true;
            }
        };
        for (uint32_t i = 0; i < n; ++i)
            for (int32_t by : {-1, 1}) {
                SCandidate trial = cand;
                if (step(trial, i, by))
                    keepIfBetter(trial);
            }
        // Endpoint e of a subset: ranks first + 2c for every channel c.
        for (uint32_t first = 0; joint && first < n; ++first) {
            if (first % (2 * channels) >= 2)
                continue;
            for (uint32_t k = 0; k < combinations; ++k) {
                SCandidate trial = cand;
                uint32_t moved = 0;
                bool inRange = true;
                for (uint32_t c = 0, digits = k; c < channels && inRange; ++c, digits /= 3)
                    if (digits % 3 != 1) {
                        inRange = step(trial, first + 2 * c, int32_t(digits % 3) - 1);
                        ++moved;
                    }
                if (inRange && moved >= 2)
                    keepIfBetter(trial);
            }
        }
        if (!improved)
            break;
    }
}

SCandidate FitShape(const SShape& shape, const SSource& src, uint32_t refits, uint32_t pattern,
                    SSharedLine* shared = nullptr)
{
    SCandidate cand;
    cand.Mode = shape.ModeIndex;
    cand.Pattern = pattern;
    cand.CCS = shape.CCS;
    InitialEndpoints(shape, src, shared, cand);
    ChooseWeights(shape, src, cand);
    for (uint32_t i = 0; i < refits && cand.Error > 0; ++i) {
        SCandidate next = cand;
        RefitEndpoints(shape, src, next);
        ChooseWeights(shape, src, next);
        if (next.Error >= cand.Error)
            break;
        cand = next;
    }
    return cand;
}

// Per-texel moments of the block in a mode's coded channels, so that a
// pattern's subsets are summed rather than re-read. Integers, so that the
// last subset's sums are exactly the block's less the others'; luminance is
// kept as R + G + B, and alpha beside it times 3, which scales every
// estimate alike and leaves their order.
struct SMoments {
    uint32_t Dims, Squares;
    int32_t X[16][4];
    int32_t XX[16][10]; // upper triangle of x x^T
    int32_t Sum[4], SumSq[10]; // over the block
};

SMoments MakeMoments(const SShape& shape, const SSource& src)
{
    SMoments m{};
    m.Dims = shape.Channels;
    m.Squares = m.Dims * (m.Dims + 1) / 2;
    const bool luminance = shape.Mode->Colour == EColour::LA;
    for (uint32_t t = 0; t < 16; ++t) {
        const int32_t* px = src.Px[t];
        for (uint32_t c = 0; c < m.Dims; ++c)
            m.X[t][c] = !luminance ? px[c] : c == 0 ? px[0] + px[1] + px[2] : 3 * px[3];
        for (uint32_t a = 0, k = 0; a < m.Dims; ++a)
            for (uint32_t b = a; b < m.Dims; ++b)
                m.XX[t][k++] = m.X[t][a] * m.X[t][b];
        for (uint32_t c = 0; c < m.Dims; ++c)
            m.Sum[c] += m.X[t][c];
        for (uint32_t k = 0; k < m.Squares; ++k)
            m.SumSq[k] += m.XX[t][k];
    }
    return m;
}

// How far the pattern's subsets lie from lines in the mode's colour space:
// the variance off each subset's principal axis (trace minus the largest
// eigenvalue of its covariance, by a few power steps), summed. Dims is the
// moments' own, known here so that the small matrix loops unroll.
template <uint32_t Dims>
float PatternEstimate(const SMoments& m, const SPattern& pattern, uint32_t subsets)
{
    constexpr uint32_t dims = Dims, squares = Dims * (Dims + 1) / 2;
    int32_t restSum[4], restSq[10];
    std::memcpy(restSum, m.Sum, sizeof(restSum));
    std::memcpy(restSq, m.SumSq, sizeof(restSq));
    float total = 0;
    for (uint32_t s = 0; s < subsets; ++s) {
        int32_t sum[4] = {}, sq[10] = {};
        const uint32_t n = uint32_t(std::popcount(pattern.SubsetMask[s]));
        if (s + 1 == subsets) {
            std::memcpy(sum, restSum, sizeof(sum));
            std::memcpy(sq, restSq, sizeof(sq));
        } else {
            for (uint32_t bits = pattern.SubsetMask[s]; bits != 0; bits &= bits - 1) {
                const uint32_t t = uint32_t(std::countr_zero(bits));
                for (uint32_t c = 0; c < dims; ++c)
                    sum[c] += m.X[t][c];
                for (uint32_t k = 0; k < squares; ++k)
                    sq[k] += m.XX[t][k];
            }
            for (uint32_t c = 0; c < dims; ++c)
                restSum[c] -= sum[c];
            for (uint32_t k = 0; k < squares; ++k)
                restSq[k] -= sq[k];
        }
        const float inv = 1.0f / float(n);
        float cov[4][4] = {};
        for (uint32_t a = 0, k = 0; a < dims; ++a)
            for (uint32_t b = a; b < dims; ++b, ++k)
                cov[a][b] = cov[b][a] = float(sq[k]) - float(sum[a]) * float(sum[b]) * inv;
        float trace = 0;
        uint32_t widest = 0;
        for (uint32_t a = 0; a < dims; ++a) {
            trace += cov[a][a];
            if (cov[a][a] > cov[widest][widest])
                widest = a;
        }
        float v[4] = {};
        for (uint32_t a = 0; a < dims; ++a)
            v[a] = cov[widest][a];
        float lambda = 0;
        for (uint32_t iter = 0; iter < 4; ++iter) {
            float next[4] = {}, vv = 0, vcv = 0;
            for (uint32_t a = 0; a < dims; ++a) {
                for (uint32_t b = 0; b < dims; ++b)
                    next[a] += cov[a][b] * v[b];
                vv += v[a] * v[a];
                vcv += v[a] * next[a];
            }
            if (vv <= 0)
                break;
            lambda = vcv / vv;
            const float scale = 1.0f / std::sqrt(vv);
            for (uint32_t a = 0; a < dims; ++a)
                v[a] = next[a] * scale;
        }
        total += std::max(0.0f, trace - lambda);
    }
    return total;
}

// ---- Hints ----------------------------------------------------------------

// ETC1 colour-bias deltas (R, G, B) for sub-block 0 then 1, by code.
constexpr int8_t kBias[32][2][3] = {
    {{-1, -1, -1}, {-1, -1, -1}}, {{0, -1, -1}, {0, -1, -1}}, {{-1, 0, 0}, {0, 0, 0}},   {{-1, 0, -1}, {-1, 0, -1}},
    {{0, 0, -1}, {0, 0, -1}},     {{0, -1, 0}, {0, 0, 0}},    {{0, 0, -1}, {0, 0, 0}},   {{1, 0, 0}, {0, 0, 0}},
    {{0, 0, 0}, {0, 0, 1}},       {{-1, -1, 0}, {-1, -1, 0}}, {{-2, -2, -2}, {-2, -2, -2}}, {{0, 1, 0}, {0, 0, 0}},
    {{-1, 0, 0}, {-1, 0, 0}},     {{0, 0, 0}, {0, 0, 0}},     {{1, 0, 0}, {1, 0, 0}},    {{0, 0, 1}, {0, 0, 0}},
    {{0, 1, 0}, {0, 1, 0}},       {{1, 1, 0}, {1, 1, 0}},     {{0, 0, 0}, {-1, 0, 0}},   {{0, 0, 0}, {0, -1, 0}},
    {{0, 0, 0}, {0, 0, -1}},      {{0, 0, 0}, {1, 0, 0}},     {{0, 0, 1}, {0, 0, 1}},    {{1, 0, 1}, {1, 0, 1}},
    {{0, 0, 0}, {0, 1, 0}},       {{0, 1, 1}, {0, 1, 1}},     {{1, 1, 1}, {1, 1, 1}},    {{-1, -1, -1}, {0, 0, 0}},
    {{1, 1, 1}, {-1, -1, -1}},    {{0, 0, 0}, {1, 1, 1}},     {{0, 0, 0}, {-1, -1, -1}}, {{1, 1, 1}, {0, 0, 0}},
};
constexpr uint32_t kNeutralBias = 13;


int32_t Clamp255(int32_t v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

struct SETC1Hint {
    uint32_t Flip = 0, Diff = 0, Int0 = 0, Int1 = 0, Bias = kNeutralBias;
};

int32_t AdjustForBias(int32_t q, int32_t delta, int32_t limit)
{
    if (q == 0)
        return delta == -2 ? 3 : delta + 1;
    if (q == limit)
        return limit + delta - 1;
    const int32_t r = q + delta;
    return r < 0 || r > limit ? q - delta : r;
}

// The ETC1 block the transcoder builds for one (flip, diff) choice: which
// texels each sub-block holds, their decoded luma (the selector rule's
// input) and their summed decoded colour.
struct SETC1Split {
    uint32_t Texels[2][8];
    int32_t Luma[2][8];
    int32_t Sums[2][3];
};

SETC1Split SplitForETC1(const uint8_t* decoded, uint32_t flip)
{
    SETC1Split split{};
    uint32_t counts[2] = {};
    for (uint32_t t = 0; t < 16; ++t) {
        const uint32_t half = flip ? (t >> 3) : ((t & 3) >> 1);
        const uint8_t* d = decoded + 4 * t;
        split.Texels[half][counts[half]] = t;
        split.Luma[half][counts[half]++] = 2 * (54 * d[0] + 183 * d[1] + 19 * d[2]);
        for (uint32_t c = 0; c < 3; ++c)
            split.Sums[half][c] += d[c];
    }
    return split;
}

// The least squared error against the source of one sub-block over the
// intensity tables firstTable to lastTable, with base colour `base` (8 bits per channel); the
// selectors follow the transcoder's luma rule.
uint64_t ETC1SubBlockError(const SETC1Split& split, uint32_t half, const SSource& src, const int32_t* base,
                           uint32_t firstTable, uint32_t lastTable, uint32_t& bestTable)
{
    uint64_t best = ~uint64_t(0);
    for (uint32_t table = firstTable; table <= lastTable; ++table) {
        const int* modifiers = kETC1SModifiers[table];
        int32_t palette[4][3], luma[4];
        for (uint32_t k = 0; k < 4; ++k) {
            for (uint32_t c = 0; c < 3; ++c)
                palette[k][c] = Clamp255(base[c] + modifiers[k]);
            luma[k] = 54 * palette[k][0] + 183 * palette[k][1] + 19 * palette[k][2];
        }
        const int32_t cut0 = luma[0] + luma[1], cut1 = luma[1] + luma[2], cut2 = luma[2] + luma[3];
        uint64_t error = 0;
        for (uint32_t i = 0; i < 8; ++i) {
            const int32_t value = split.Luma[half][i];
            const uint32_t k = uint32_t(cut0 <= value) + uint32_t(cut1 <= value) + uint32_t(cut2 <= value);
            const int32_t* px = src.Px[split.Texels[half][i]];
            for (uint32_t c = 0; c < 3; ++c) {
                const int32_t e = palette[k][c] - px[c];
                error += uint64_t(e * e);
            }
        }
        if (error < best) {
            best = error;
            bestTable = table;
        }
    }
    return best;
}

// Sub-block results already computed for one (flip, diff), by base colour:
// most bias codes move only one sub-block, or give a colour seen before.
struct SETC1Memo {
    struct SEntry {
        uint32_t Base;
        uint32_t Table;
        uint64_t Error;
    };
    SEntry Entries[2][32];
    uint32_t Count[2] = {};
    uint32_t FirstTable[2] = {0, 0}, LastTable[2] = {7, 7};

    uint64_t Error(const SETC1Split& split, uint32_t half, const SSource& src, const int32_t* base, uint32_t& table)
    {
        const uint32_t key = uint32_t(base[0]) << 16 | uint32_t(base[1]) << 8 | uint32_t(base[2]);
        for (uint32_t i = 0; i < Count[half]; ++i)
            if (Entries[half][i].Base == key) {
                table = Entries[half][i].Table;
                return Entries[half][i].Error;
            }
        const uint64_t error = ETC1SubBlockError(split, half, src, base, FirstTable[half], LastTable[half], table);
        if (Count[half] < 32)
            Entries[half][Count[half]++] = {key, table, error};
        return error;
    }
};

// The error of one (flip, diff, bias) choice with its best tables.
uint64_t ETC1HintError(const SETC1Split& split, const SSource& src, uint32_t diff, bool hasBias, uint32_t bias,
                       SETC1Memo& memo, uint32_t tables[2])
{
    const int32_t limit = diff ? 31 : 15;
    int32_t q[2][3];
    for (uint32_t h = 0; h < 2; ++h)
        for (uint32_t c = 0; c < 3; ++c) {
            q[h][c] = (split.Sums[h][c] * limit + 1020) / 2040;
            if (hasBias)
                q[h][c] = AdjustForBias(q[h][c], kBias[bias][h][c], limit);
        }
    int32_t base[2][3];
    for (uint32_t c = 0; c < 3; ++c) {
        if (diff) {
            const int32_t second = q[0][c] + std::clamp(q[1][c] - q[0][c], -4, 3);
            base[0][c] = (q[0][c] << 3) | (q[0][c] >> 2);
            base[1][c] = (second << 3) | (second >> 2);
        } else {
            base[0][c] = q[0][c] * 17;
            base[1][c] = q[1][c] * 17;
        }
    }
    return memo.Error(split, 0, src, base[0], tables[0]) + memo.Error(split, 1, src, base[1], tables[1]);
}

// Flip and diff with the neutral bias first; then, when asked, every bias
// code for the best of them.
SETC1Hint ChooseETC1Hint(const uint8_t* decoded, const SSource& src, bool hasBias, bool searchBias)
{
    SETC1Hint best;
    uint64_t bestError = ~uint64_t(0);
    SETC1Split splits[2] = {SplitForETC1(decoded, 0), SplitForETC1(decoded, 1)};
    for (uint32_t flip = 0; flip < 2; ++flip)
        for (uint32_t diff = 0; diff < 2; ++diff) {
            uint32_t tables[2];
            SETC1Memo memo;
            const uint64_t e = ETC1HintError(splits[flip], src, diff, hasBias, kNeutralBias, memo, tables);
            if (e < bestError) {
                bestError = e;
                best = {flip, diff, tables[0], tables[1], kNeutralBias};
            }
        }
    if (!hasBias || !searchBias)
        return best;
    // A small colour shift moves the best table by at most about one.
    const uint32_t flip = best.Flip, diff = best.Diff;
    SETC1Memo memo;
    const uint32_t chosen[2] = {best.Int0, best.Int1};
    for (uint32_t h = 0; h < 2; ++h) {
        memo.FirstTable[h] = chosen[h] > 0 ? chosen[h] - 1 : 0;
        memo.LastTable[h] = std::min(7u, chosen[h] + 1);
    }
    for (uint32_t bias = 0; bias < 32; ++bias) {
        uint32_t tables[2];
        const uint64_t e = ETC1HintError(splits[flip], src, diff, true, bias, memo, tables);
        if (e < bestError) {
            bestError = e;
            best = {flip, diff, tables[0], tables[1], bias};
        }
    }
    return best;
}

// The EAC hint (multiplier << 4 | table) whose ETC2 alpha, made from the
// decoded alpha, is nearest the source alpha.
uint32_t ChooseEACHint(const uint8_t* decoded, const SSource& src, bool allTables)
{
    int32_t lo = 255, hi = 0;
    for (uint32_t t = 0; t < 16; ++t) {
        lo = std::min<int32_t>(lo, decoded[4 * t + 3]);
        hi = std::max<int32_t>(hi, decoded[4 * t + 3]);
    }
    constexpr uint32_t kFastTables[] = {2, 8, 11, 13};
    if (lo == hi)
        return 1u << 4 | 11; // constant alpha: the hint is not read
    uint32_t best = 1u << 4 | 11;
    uint64_t bestError = ~uint64_t(0);
    for (uint32_t i = 0; i < (allTables ? 16u : 4u); ++i) {
        const uint32_t table = allTables ? i : kFastTables[i];
        const int* row = kEACModifiers[table];
        const int32_t span = row[7] - row[3];
        const int32_t m0 = std::clamp((hi - lo + span / 2) / span, 1, 15);
        const float f = float(-row[3]) / float(span);
        const float baseF = float(lo) + float(hi - lo) * f;
        const int32_t base = int32_t(std::floor(baseF + 0.5f));
        for (int32_t m = std::max(1, m0 - 1); m <= std::min(15, m0 + 1); ++m) {
            uint64_t error = 0;
            for (uint32_t t = 0; t < 16; ++t) {
                const int32_t a = decoded[4 * t + 3];
                int32_t bestValue = 0, bestDistance = 1 << 30;
                for (uint32_t j = 0; j < 8; ++j) {
                    const int32_t v = Clamp255(base + row[j] * m);
                    if (std::abs(v - a) < bestDistance) {
                        bestDistance = std::abs(v - a);
                        bestValue = v;
                    }
                }
                const int32_t e = bestValue - src.Px[t][3];
                error += uint64_t(e * e);
            }
            if (error < bestError) {
                bestError = error;
                best = uint32_t(m) << 4 | table;
            }
        }
    }
    return best;
}

// Weight index -> BC1 selector, by weight bits.
constexpr uint8_t kBC1Selector[6][32] = {
    {},
    {0, 1},
    {0, 2, 3, 1},
    {0, 0, 2, 2, 3, 3, 1, 1},
    {0, 0, 0, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 1, 1, 1},
    {0, 0, 0, 0, 0, 0, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 1, 1, 1, 1, 1, 1},
};

uint32_t To565(const int32_t* rgb)
{
    const uint32_t r = uint32_t(rgb[0] * 31 + 127) / 255, g = uint32_t(rgb[1] * 63 + 127) / 255,
                   b = uint32_t(rgb[2] * 31 + 127) / 255;
    return r << 11 | g << 5 | b;
}

// The squared RGB error against the source of a four-colour BC1 block with
// endpoints c0, c1 (reordered as the transcoder does) and selectors.
uint64_t BC1Error(const uint8_t* sourcePixels, uint32_t c0, uint32_t c1, uint32_t selectors)
{
    if (c0 < c1) {
        std::swap(c0, c1);
        selectors ^= 0x55555555u;
    } else if (c0 == c1) {
        selectors = 0;
    }
    return ColourBlockError(sourcePixels, 16, c0, c1, selectors, false, 0);
}

// The BC1 hints: H0 when the BC1 block made from the endpoints and weights
// alone, else H1 when the block with those selectors and endpoints fitted to
// the decoded texels, is within 1.075x the RMS error of a full BC1 encode.
void ChooseBC1Hints(const SCandidate& cand, const uint8_t* decoded, const SSource& src, uint32_t& h0, uint32_t& h1)
{
    h0 = h1 = 0;
    const SMode& mode = kModes[cand.Mode];
    const SRange& range = Ranges().ByMode[cand.Mode];
    uint32_t selectors = 0;
    for (uint32_t t = 0; t < 16; ++t)
        selectors |= uint32_t(kBC1Selector[mode.WeightBits][cand.Weights[mode.Planes * t]]) << (2 * t);
    const SColourBlockFit full = FitColourBlock(decoded, 16, false, 0);
    uint8_t sourcePixels[64];
    for (uint32_t t = 0; t < 16; ++t)
        for (uint32_t c = 0; c < 4; ++c)
            sourcePixels[4 * t + c] = uint8_t(src.Px[t][c]);
    const uint64_t fullError = ColourBlockError(sourcePixels, 16, full.C0, full.C1, full.Indices, false, 0);
    // RMS within 1.075x: squared error within 1.155625x.
    const auto acceptable = [&](uint64_t e) { return e * 10000 <= fullError * 11556; };

    int32_t e0[3], e1[3];
    for (uint32_t c = 0; c < 3; ++c) {
        const uint32_t coded = mode.Colour == EColour::LA ? 0 : c;
        e0[c] = range.Value[cand.Rank[2 * coded]];
        e1[c] = range.Value[cand.Rank[2 * coded + 1]];
    }
    if (acceptable(BC1Error(sourcePixels, To565(e0), To565(e1), selectors))) {
        h0 = 1;
        return;
    }
    if (mode.HintBits == 17)
        return; // no H1 field
    // Least squares over the decoded texels for the fixed selectors.
    static constexpr float kFraction[4] = {0.0f, 1.0f, 1.0f / 3.0f, 2.0f / 3.0f};
    float aa = 0, ab = 0, bb = 0, at[3] = {}, bt[3] = {};
    for (uint32_t t = 0; t < 16; ++t) {
        const float f = kFraction[selectors >> (2 * t) & 3], g = 1.0f - f;
        aa += g * g;
        ab += g * f;
        bb += f * f;
        for (uint32_t c = 0; c < 3; ++c) {
            at[c] += g * float(decoded[4 * t + c]);
            bt[c] += f * float(decoded[4 * t + c]);
        }
    }
    const float det = aa * bb - ab * ab;
    if (std::fabs(det) < 1e-6f)
        return;
    int32_t f0[3], f1[3];
    for (uint32_t c = 0; c < 3; ++c) {
        f0[c] = Clamp255(int32_t(std::floor((at[c] * bb - bt[c] * ab) / det + 0.5f)));
        f1[c] = Clamp255(int32_t(std::floor((bt[c] * aa - at[c] * ab) / det + 0.5f)));
    }
    if (acceptable(BC1Error(sourcePixels, To565(f0), To565(f1), selectors)))
        h1 = 1;
}

// ---- Packing --------------------------------------------------------------

// Fields written from bit 0 upward, least significant bit first.
class CBitWriter {
public:
    void Put(uint32_t value, uint32_t bits)
    {
        m_Bits |= (unsigned __int128)(value & ((1ull << bits) - 1)) << m_Position;
        m_Position += bits;
    }
    uint32_t Position() const { return m_Position; }
    void Store(uint8_t* block) const
    {
        for (uint32_t i = 0; i < 16; ++i)
            block[i] = uint8_t(m_Bits >> (8 * i));
    }

private:
    unsigned __int128 m_Bits = 0;
    uint32_t m_Position = 0;
};

struct SHints {
    uint32_t H0 = 0, H1 = 0;
    SETC1Hint ETC1;
    uint32_t EAC = 1u << 4 | 11;
};

bool HasBC1H1AndBias(const SMode& mode) { return mode.HintBits != 17; }
bool HasEAC(const SMode& mode) { return mode.HintBits != 15; }

// Flips any subset (or plane) whose anchor weight has its top bit set, which
// the format cannot store: its weights are mirrored and its endpoints
// swapped, which decodes to the same texels.
void NormaliseAnchors(SCandidate& cand)
{
    const SMode& mode = kModes[cand.Mode];
    const SPattern& pattern = PatternOf(cand.Mode, cand.Pattern);
    const uint32_t channels = CodedChannels(mode.Colour), planes = mode.Planes;
    const uint32_t top = 1u << mode.WeightBits, half = top >> 1;
    if (planes == 1) {
        for (uint32_t s = 0; s < mode.Subsets; ++s) {
            uint32_t anchor = 0;
            while (pattern.Subset[anchor] != s)
                ++anchor;
            if (cand.Weights[anchor] < half)
                continue;
            for (uint32_t t = 0; t < 16; ++t)
                if (pattern.Subset[t] == s)
                    cand.Weights[t] = uint8_t(top - 1 - cand.Weights[t]);
            for (uint32_t c = 0; c < channels; ++c)
                std::swap(cand.Rank[s * 2 * channels + 2 * c], cand.Rank[s * 2 * channels + 2 * c + 1]);
        }
    } else {
        const uint32_t secondCoded = CodedOf(mode.Colour, cand.CCS);
        for (uint32_t plane = 0; plane < 2; ++plane) {
            if (cand.Weights[plane] < half)
                continue;
            for (uint32_t t = 0; t < 16; ++t)
                cand.Weights[2 * t + plane] = uint8_t(top - 1 - cand.Weights[2 * t + plane]);
            for (uint32_t c = 0; c < channels; ++c)
                if ((c == secondCoded) == (plane == 1))
                    std::swap(cand.Rank[2 * c], cand.Rank[2 * c + 1]);
        }
    }
}

// Writes a candidate whose anchors are normalised.
void PackCandidate(const SCandidate& cand, const SHints& hints, uint8_t* block)
{
    const SMode& mode = kModes[cand.Mode];
    const SPattern& pattern = PatternOf(cand.Mode, cand.Pattern);
    const uint32_t channels = CodedChannels(mode.Colour), planes = mode.Planes;
    CBitWriter w;
    w.Put(mode.Code, mode.CodeBits);
    w.Put(hints.H0, 1);
    if (HasBC1H1AndBias(mode))
        w.Put(hints.H1, 1);
    w.Put(hints.ETC1.Flip, 1);
    w.Put(hints.ETC1.Diff, 1);
    w.Put(hints.ETC1.Int0, 3);
    w.Put(hints.ETC1.Int1, 3);
    if (HasBC1H1AndBias(mode))
        w.Put(hints.ETC1.Bias, 5);
    if (HasEAC(mode))
        w.Put(hints.EAC, 8);
    w.Put(cand.Pattern, mode.PatternBits);
    w.Put(cand.CCS, mode.CCSBits);

    const SRange& range = Ranges().ByMode[cand.Mode];
    const uint32_t count = 2 * channels * mode.Subsets;
    uint32_t raw[18];
    for (uint32_t i = 0; i < count; ++i)
        raw[i] = range.Raw[cand.Rank[i]];
    const uint32_t lowBits = mode.EndpointBits;
    if (mode.EndpointDigit) {
        const uint32_t digitBase = mode.EndpointDigit, groupSize = digitBase == 3 ? 5 : 3;
        for (uint32_t first = 0; first < count; first += groupSize) {
            const uint32_t n = std::min(groupSize, count - first);
            uint32_t group = 0;
            for (uint32_t k = n; k-- > 0;)
                group = group * digitBase + (raw[first + k] >> lowBits);
            w.Put(group, digitBase == 3 ? kTritGroupBits[n] : kQuintGroupBits[n]);
        }
    }
    for (uint32_t i = 0; i < count; ++i)
        w.Put(raw[i], lowBits);
    for (uint32_t t = 0; t < 16; ++t)
        for (uint32_t p = 0; p < planes; ++p) {
            const bool anchor = planes == 1 ? (pattern.AnchorMask >> t & 1) != 0 : t == 0;
            w.Put(cand.Weights[planes * t + p], mode.WeightBits - (anchor ? 1 : 0));
        }
    w.Store(block);
}

// The solid mode with its ETC1 hint: the flat ETC1 block nearest the colour.
void PackSolid(const SSource& src, uint8_t* block)
{
    const int32_t* colour = src.Px[0];
    uint32_t bestDiff = 1, bestTable = 0, bestSelector = 0, bestBase[3] = {};
    uint64_t bestError = ~uint64_t(0);
    for (uint32_t diff = 2; diff-- > 0;) {
        const uint32_t limit = diff ? 32 : 16;
        for (uint32_t table = 0; table < 8; ++table)
            for (uint32_t sel = 0; sel < 4; ++sel) {
                const int32_t modifier = kETC1SModifiers[table][sel];
                uint64_t error = 0;
                uint32_t base[3];
                for (uint32_t c = 0; c < 3; ++c) {
                    int32_t bestDistance = 1 << 30;
                    for (uint32_t b = 0; b < limit; ++b) {
                        const int32_t expanded = ExpandBits(int(b), diff ? 5 : 4);
                        const int32_t d = std::abs(Clamp255(expanded + modifier) - colour[c]);
                        if (d < bestDistance) {
                            bestDistance = d;
                            base[c] = b;
                        }
                    }
                    error += uint64_t(bestDistance * bestDistance);
                }
                if (error < bestError) {
                    bestError = error;
                    bestDiff = diff;
                    bestTable = table;
                    bestSelector = sel;
                    std::memcpy(bestBase, base, sizeof(base));
                }
            }
    }
    CBitWriter w;
    w.Put(kModes[kSolidMode].Code, kModes[kSolidMode].CodeBits);
    for (uint32_t c = 0; c < 4; ++c)
        w.Put(uint32_t(colour[c]), 8);
    w.Put(bestDiff, 1);
    w.Put(bestTable, 3);
    w.Put(bestSelector, 2);
    for (uint32_t c = 0; c < 3; ++c)
        w.Put(bestBase[c], 5);
    w.Store(block);
}

// ---- The search -----------------------------------------------------------

// Keeps the `keep` lowest-error candidates, in order (earlier wins ties).
struct SBest {
    static constexpr uint32_t kMax = 8;
    SCandidate Items[kMax];
    uint32_t Count = 0, Keep = 1;
    SCandidate PerMode[kModeCount]; // the least UASTC error of each mode, for the BC7 weighing

    void Offer(const SCandidate& c)
    {
        if (c.Error < PerMode[c.Mode].Error)
            PerMode[c.Mode] = c;
        uint32_t at = Count;
        while (at > 0 && c.Error < Items[at - 1].Error)
            --at;
        if (at >= Keep)
            return;
        const uint32_t end = std::min(Count + 1, Keep);
        for (uint32_t i = end - 1; i > at; --i)
            Items[i] = Items[i - 1];
        Items[at] = c;
        Count = end;
    }
};

// Patterns ranked by estimate, shared by the modes with the same pattern
// table and colour kind (modes 2 and 4), computed on first use per block.
struct SPatternRankings {
    struct SEntry {
        bool Ready = false;
        uint32_t Order[32];
    };
    SEntry Entries[4][3]; // EPatterns x colour kind (RGB, RGBA, LA)

    const uint32_t* Get(uint32_t modeIndex, const SSource& src)
    {
        const SMode& mode = kModes[modeIndex];
        SEntry& e = Entries[uint32_t(mode.Patterns)][uint32_t(mode.Colour)];
        if (e.Ready)
            return e.Order;
        const uint32_t patterns = PatternCount(modeIndex);
        const SMoments moments = MakeMoments(MakeShape(modeIndex, 0, 4), src);
        const auto estimateOf = moments.Dims == 2   ? PatternEstimate<2>
                                : moments.Dims == 3 ? PatternEstimate<3>
                                                    : PatternEstimate<4>;
        float estimate[32];
        for (uint32_t p = 0; p < patterns; ++p) {
            estimate[p] = estimateOf(moments, PatternOf(modeIndex, p), mode.Subsets);
            e.Order[p] = p;
        }
        std::stable_sort(e.Order, e.Order + patterns,
                         [&](uint32_t a, uint32_t b) { return estimate[a] < estimate[b]; });
        e.Ready = true;
        return e.Order;
    }
};

void TryMode(uint32_t modeIndex, const SSource& src, const SLevel& level, SPatternRankings& rankings,
             SSharedLine (&lines)[4], SBest& best)
{
    const SMode& mode = kModes[modeIndex];
    if (mode.Planes == 2) {
        const uint32_t first = modeIndex == kImplicitAlphaPlaneMode ? 3 : 0;
        const uint32_t last = modeIndex == kImplicitAlphaPlaneMode || mode.Colour == EColour::RGBA ? 3 : 2;
        for (uint32_t ccs = first; ccs <= last; ++ccs) {
            const SShape shape = MakeShape(modeIndex, 0, ccs);
            best.Offer(FitShape(shape, src, level.Refits, 0));
        }
        return;
    }
    const uint32_t patterns = PatternCount(modeIndex);
    if (patterns == 1) {
        best.Offer(FitShape(MakeShape(modeIndex, 0, 4), src, level.Refits, 0, &lines[uint32_t(mode.Colour)]));
        return;
    }
    const uint32_t* order = rankings.Get(modeIndex, src);
    const uint32_t tried = std::min(patterns, std::max(1u, level.PatternsTried));
    for (uint32_t i = 0; i < tried; ++i)
        best.Offer(FitShape(MakeShape(modeIndex, order[i], 4), src, level.Refits, order[i]));
}

// ---- Error after transcoding to BC7 ------------------------------------------

// The BC7 mode a UASTC mode transcodes to keeps its subsets and weight
// indices and holds the endpoints at its own precision: Bits per channel,
// plus a p-bit per endpoint or per subset that the transcoder picks for the
// least endpoint error over the PBitChannels first channels. BC7 modes 1 to 3
// have no alpha (it decodes as 255); alpha in mode 5, which also takes the
// second plane's channel by rotation, keeps 8 bits.
struct SBC7Target {
    uint32_t Bits; // p-bit excluded
    enum class EPBit { None, PerEndpoint, PerSubset } PBit;
    uint32_t PBitChannels;
    uint32_t WeightBits;
    bool HasAlpha;
    bool RotatedPlane; // the second plane's channel keeps 8 bits
};

constexpr SBC7Target kBC7Mode1{6, SBC7Target::EPBit::PerSubset, 3, 3, false, false};
constexpr SBC7Target kBC7Mode2{5, SBC7Target::EPBit::None, 3, 2, false, false};
constexpr SBC7Target kBC7Mode3{7, SBC7Target::EPBit::PerEndpoint, 3, 2, false, false};
constexpr SBC7Target kBC7Mode5{7, SBC7Target::EPBit::None, 3, 2, true, true};
constexpr SBC7Target kBC7Mode6{7, SBC7Target::EPBit::PerEndpoint, 4, 4, true, false};
constexpr SBC7Target kBC7Mode7{5, SBC7Target::EPBit::PerEndpoint, 4, 2, true, false};

// By UASTC mode; the solid mode 8 transcodes exactly and is never scored.
constexpr SBC7Target kBC7TargetOfMode[kModeCount] = {
    kBC7Mode6, kBC7Mode3, kBC7Mode1, kBC7Mode2, kBC7Mode3, kBC7Mode6, kBC7Mode5, kBC7Mode2, kBC7Mode6, kBC7Mode7,
    kBC7Mode6, kBC7Mode5, kBC7Mode6, kBC7Mode5, kBC7Mode6, kBC7Mode6, kBC7Mode7, kBC7Mode5, kBC7Mode6,
};

constexpr uint8_t kBC7Weights2[4] = {0, 21, 43, 64};
constexpr uint8_t kBC7Weights3[8] = {0, 9, 18, 27, 37, 46, 55, 64};
constexpr uint8_t kBC7Weights4[16] = {0, 4, 9, 13, 17, 21, 26, 30, 34, 38, 43, 47, 51, 55, 60, 64};
constexpr const uint8_t* kBC7WeightTables[] = {nullptr, nullptr, kBC7Weights2, kBC7Weights3, kBC7Weights4};
// The transcoder's 4-bit index of each 5-bit UASTC weight index.
constexpr uint8_t kBC7IndexOf5Bit[32] = {0, 0, 1, 1, 2, 2, 3, 3, 4,  4,  5,  5,  6,  6,  6,  7,
                                         8, 9, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14, 15, 15};

// The transcoder's endpoint rounding and weight mapping as tables. It rounds
// in float with halves going up; the tables are built with the same
// arithmetic, which is exact here (v / 255 * 255 gives v back for every v).
struct SBC7Rounding {
    uint8_t Plain[8][256];       // [bits][v]: no p-bit
    uint8_t WithPBit[9][2][256]; // [bits, p-bit included][p][v]
    uint8_t Weight[6][5][32];    // [UASTC weight bits][BC7 weight bits][index] -> 0..64
};

SBC7Rounding BuildBC7Rounding()
{
    SBC7Rounding r{};
    for (uint32_t v = 0; v < 256; ++v) {
        const float x = float(v) / 255.0f;
        for (uint32_t bits : {5u, 7u}) {
            const int32_t scale = (1 << bits) - 1;
            r.Plain[bits][v] = uint8_t(ExpandBits(std::clamp(int32_t(x * float(scale) + 0.5f), 0, scale), int(bits)));
        }
        for (uint32_t bits : {6u, 7u, 8u}) {
            const int32_t scale = (1 << bits) - 1;
            for (int32_t p = 0; p < 2; ++p) {
                const int32_t q = int32_t((x * float(scale) - float(p)) / 2.0f + 0.5f) * 2 + p;
                r.WithPBit[bits][p][v] = uint8_t(ExpandBits(std::clamp(q, p, scale - 1 + p), int(bits)));
            }
        }
    }
    for (uint32_t from = 1; from <= 5; ++from)
        for (uint32_t to = 2; to <= 4; ++to)
            for (uint32_t i = 0; i < (1u << from); ++i) {
                const uint8_t* table = kBC7WeightTables[to];
                if (from == 5 && to == 4) {
                    r.Weight[from][to][i] = table[kBC7IndexOf5Bit[i]];
                    continue;
                }
                const uint32_t w = kWeightTables[from][i];
                uint32_t best = 0;
                for (uint32_t j = 1; j < (1u << to); ++j)
                    if (std::abs(int32_t(table[j]) - int32_t(w)) < std::abs(int32_t(table[best]) - int32_t(w)))
                        best = j;
                r.Weight[from][to][i] = table[best];
            }
    return r;
}

const SBC7Rounding& BC7Rounding()
{
    static const SBC7Rounding rounding = BuildBC7Rounding();
    return rounding;
}

// Endpoints ([subset][endpoint][output channel], 8 bits) moved to the BC7
// precision of the target as the transcoder moves them.
void QuantiseToBC7(const SBC7Target& target, uint32_t subsets, uint32_t rotated, uint32_t (*ends)[2][4])
{
    const SBC7Rounding& r = BC7Rounding();
    for (uint32_t s = 0; s < subsets; ++s) {
        if (target.PBit == SBC7Target::EPBit::None) {
            for (uint32_t e = 0; e < 2; ++e)
                for (uint32_t o = 0; o < 4; ++o)
                    if (!(target.RotatedPlane && (o == 3 || o == rotated)))
                        ends[s][e][o] = r.Plain[target.Bits][ends[s][e][o]];
            continue;
        }
        const uint32_t bits = target.Bits + 1;
        uint32_t error[2][2] = {}; // [p][endpoint]
        for (uint32_t p = 0; p < 2; ++p)
            for (uint32_t e = 0; e < 2; ++e)
                for (uint32_t o = 0; o < target.PBitChannels; ++o) {
                    const int32_t d = int32_t(r.WithPBit[bits][p][ends[s][e][o]]) - int32_t(ends[s][e][o]);
                    error[p][e] += uint32_t(d * d);
                }
        for (uint32_t e = 0; e < 2; ++e) {
            const uint32_t p = target.PBit == SBC7Target::EPBit::PerSubset
                                   ? uint32_t(error[1][0] + error[1][1] < error[0][0] + error[0][1])
                                   : uint32_t(error[1][e] < error[0][e]);
            for (uint32_t o = 0; o < 4; ++o)
                ends[s][e][o] = target.HasAlpha || o < 3 ? r.WithPBit[bits][p][ends[s][e][o]] : 255;
        }
    }
}

// Squared error over RGBA of the candidate once transcoded to BC7.
uint64_t BC7TranscodeError(const SCandidate& cand, const SSource& src)
{
    const SShape shape = MakeShape(cand.Mode, cand.Pattern, cand.CCS);
    const SBC7Target& target = kBC7TargetOfMode[cand.Mode];
    const uint32_t subsets = shape.Mode->Subsets;
    const EColour colour = shape.Mode->Colour;
    uint32_t ends[3][2][4];
    EndpointValues(shape, cand, ends);
    const uint32_t rotated = cand.CCS < 4 ? cand.CCS : 4;
    QuantiseToBC7(target, subsets, rotated, ends);
    const uint8_t* weights = BC7Rounding().Weight[shape.Mode->WeightBits][target.WeightBits];
    uint64_t total = 0;
    for (uint32_t t = 0; t < 16; ++t) {
        const uint32_t s = shape.Pattern->Subset[t];
        for (uint32_t o = 0; o < 4; ++o) {
            const uint32_t c = CodedOf(colour, o);
            const uint32_t plane = c == 4 ? 0 : shape.PlaneOf[c];
            const uint32_t w = weights[shape.Mode->Planes == 1 ? cand.Weights[t] : cand.Weights[2 * t + plane]];
            const int32_t value = int32_t(((64 - w) * ends[s][0][o] + w * ends[s][1][o] + 32) >> 6);
            const int32_t d = value - src.Px[t][o];
            total += uint64_t(d * d);
        }
    }
    return total;
}

// The candidate to keep: the least UASTC error times uastcWeight plus
// BC7-transcode error among those within 1.3 times the best UASTC RMS error,
// so a block that transcodes badly gives way to one nearly as good in UASTC
// that does not.
const SCandidate& ChooseForTranscode(const SCandidate* candidates, uint32_t count, uint32_t uastcWeight,
                                     const SSource& src)
{
    uint64_t bestUASTC = ~uint64_t(0);
    for (uint32_t i = 0; i < count; ++i)
        bestUASTC = std::min(bestUASTC, candidates[i].Error);
    const uint64_t limit = bestUASTC + bestUASTC * 69 / 100;
    uint32_t chosen = 0;
    uint64_t chosenScore = ~uint64_t(0);
    for (uint32_t i = 0; i < count; ++i) {
        if (candidates[i].Error > limit)
            continue;
        const uint64_t score = uastcWeight * candidates[i].Error + BC7TranscodeError(candidates[i], src);
        if (score < chosenScore) {
            chosenScore = score;
            chosen = i;
        }
    }
    return candidates[chosen];
}

bool EncodeBlock(const SSource& src, const SLevel& level, uint32_t forcedModes, uint8_t* block)
{
    if (src.Uniform) {
        PackSolid(src, block);
        return true;
    }
    uint32_t modes = forcedModes;
    if (modes == 0) {
        if (src.Opaque)
            modes |= level.OpaqueModes | (level.AlphaModesOnOpaque ? level.AlphaModes : 0);
        else
            modes |= level.AlphaModes;
        if (src.Grey)
            modes |= level.GreyModes;
    }

    SBest best;
    best.Keep = std::max(1u, std::min(level.Nudged, SBest::kMax));
    SPatternRankings rankings;
    SSharedLine lines[4]; // by EColour
    for (uint32_t m = 0; m < kModeCount; ++m)
        if (modes & Bit(m))
            TryMode(m, src, level, rankings, lines, best);

    SCandidate chosen = best.Items[0];
    SCandidate finalists[SBest::kMax + kModeCount];
    uint32_t finalistCount = 0;
    for (uint32_t i = 0; i < best.Count && i < level.Nudged; ++i) {
        SCandidate c = best.Items[i];
        const SShape shape = MakeShape(c.Mode, c.Pattern, c.CCS);
        NudgeEndpoints(shape, src, level.NudgePasses, level.JointNudges, c);
        for (uint32_t round = 0; round < level.PolishRounds && c.Error > 0; ++round) {
            // Nudged weights may suit another least-squares fit, and that one another nudge.
            SCandidate next = c;
            RefitEndpoints(shape, src, next);
            ChooseWeights(shape, src, next);
            if (next.Error >= c.Error)
                break;
            NudgeEndpoints(shape, src, level.NudgePasses, level.JointNudges, next);
            c = next;
        }
        if (c.Error < chosen.Error)
            chosen = c;
        finalists[finalistCount++] = c;
    }
    // Opaque colour blocks only: alpha and grey blocks lose more in UASTC
    // than the transcode gains back.
    if (level.BC7Weighing != 0 && src.Opaque && !src.Grey) {
        // Every mode's best first fit joins the refined ones: refining
        // lowers the UASTC error alone, and may cost the transcode more.
        for (uint32_t m = 0; m < kModeCount; ++m)
            if (best.PerMode[m].Error != ~uint64_t(0))
                finalists[finalistCount++] = best.PerMode[m];
        chosen = ChooseForTranscode(finalists, finalistCount, level.BC7Weighing, src);
    }
    NormaliseAnchors(chosen);

    // Hints are made from the decoded block, as the transcoders see it.
    SHints hints;
    PackCandidate(chosen, hints, block);
    uint8_t decoded[64];
    if (!DecodeUASTCBlock(block, decoded))
        return false;
    const SMode& mode = kModes[chosen.Mode];
    hints.ETC1 = ChooseETC1Hint(decoded, src, HasBC1H1AndBias(mode), level.ETC1BiasSearch);
    if (HasEAC(mode))
        hints.EAC = ChooseEACHint(decoded, src, level.AllEACTables);
    if (level.BC1Hints)
        ChooseBC1Hints(chosen, decoded, src, hints.H0, hints.H1);
    PackCandidate(chosen, hints, block);
    return true;
}

} // namespace

bool EncodeUASTCRows(const uint8_t* pixels, uint32_t width, uint32_t height, size_t pitch, uint32_t firstRow,
                     uint32_t endRow, const SUASTCEncodeSettings& settings, uint8_t* blocks)
{
    // The solid mode codes uniform blocks only: a forced set needs another mode.
    constexpr uint32_t kAllModes = (1u << kModeCount) - 1;
    const uint32_t forced = settings.Modes & ~Bit(kSolidMode);
    if (settings.Level >= kLevelCount || width == 0 || height == 0 || (settings.Modes & ~kAllModes) != 0 ||
        (settings.Modes != 0 && forced == 0) || firstRow > endRow || endRow > (height + 3) / 4)
        return false;
    const SLevel& level = kLevels[settings.Level];
    const uint32_t blocksX = (width + 3) / 4;
    SSource src;
    for (uint32_t by = firstRow; by < endRow; ++by)
        for (uint32_t bx = 0; bx < blocksX; ++bx) {
            LoadSource(pixels, width, height, pitch, bx, by, src);
            if (!EncodeBlock(src, level, forced, blocks + (size_t(by) * blocksX + bx) * kUASTCBlockBytes))
                return false;
        }
    return true;
}

} // namespace zyntexture::basis
