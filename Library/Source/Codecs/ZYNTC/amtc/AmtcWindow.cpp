/*
 * Builds, for each pixel of a block's 3 x 3-block window, a recipe saying how the decoder forms
 * that pixel's colour from the nine blocks' colour pairs and modes. It then chooses each pixel's
 * modulation entry against the source and sums the errors by pixel class. Compile-time geometry
 * tables give each window pixel its four bilinear corners, weights, own block, class and
 * local-palette sources. PrepareWindowBases turns the nine pairs into per-block and per-pixel
 * bases with the centre block's colours left out, and the Build functions combine those bases, the
 * toggled modes and fixed templates into recipes. The Choose functions add the centre's trial
 * colours through each recipe's centre weight, so one set of recipes serves every centre pair
 * tried; each SSE2 path has a scalar counterpart it must match exactly.
 */
#include "Codecs/ZYNTC/amtc/AmtcWindow.h"

#include <cassert>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zyntexture {
namespace {

// Local palette of the decoder (hard transition, modulation flag), by the
// pixel's distance from P's centre (fy, fx) and its stored value: entries
// 0 P.A, 1 P.B, 2 S.A, 3 S.B, 4 Q.A, 5 Q.B, 6 R.A, 7 R.B.
constexpr uint8_t kDecoderPalette[4][4][4] = {
        {{0, 1, 4, 5}, {0, 1, 4, 5}, {0, 1, 4, 5}, {0, 1, 4, 5}},
        {{0, 1, 6, 7}, {0, 1, 4, 7}, {0, 1, 4, 5}, {2, 1, 4, 5}},
        {{0, 1, 6, 7}, {0, 1, 6, 7}, {0, 3, 6, 5}, {2, 3, 4, 5}},
        {{0, 1, 6, 7}, {0, 3, 6, 7}, {2, 3, 6, 7}, {2, 3, 6, 5}},
};

// Modulation values in eighths of the way from colour A to colour B. ChooseModulation2 stores
// kPlainWeights[index] as a stored pixel's value, and InterpolatedModulation averages those
// values.
const uint8_t kPlainWeights[4] = {0, 3, 5, 8};

// Turns a sum of 64 x a working colour into an 8-bit channel. RGB channels are 5-bit and alpha is
// 4-bit. Example: red 31 gives acc 1984, so 248 + 7 = 255; red 16 gives acc 1024, so 128 + 4 =
// 132; alpha 15 gives acc 960, so 240 + 15 = 255.
int32_t ExpandColour(int32_t acc, int c)
{
    const int32_t v = c < 3 ? (acc >> 3) + (acc >> 8) : (acc >> 2) + (acc >> 6);
    return v > 255 ? 255 : v;
}

// A choice's error sums by pixel class (0 border, 1 own, 2 rest); the border
// is chosen, and so known, only at the first step.
// Errors summed by the class of their pixels.
struct ClassSums {
    // Indexed by the numeric value of EAmtcPixelClass; every sum starts at zero.
    int64_t Sum[kAmtcPixelClasses] = {};
    int64_t& operator[](EAmtcPixelClass c) { return Sum[size_t(c)]; }
    int64_t operator[](EAmtcPixelClass c) const { return Sum[size_t(c)]; }
};

// Influenced counts both the own and the rest pixels. Border is written only on the first step, so
// on later steps errors.Border keeps whatever the caller holds from that first step.
void StoreErrors(const ClassSums& sums, bool firstStep, AmtcErrors& errors)
{
    errors.Influenced = sums[EAmtcPixelClass::Own] + sums[EAmtcPixelClass::Rest];
    errors.Own = sums[EAmtcPixelClass::Own];
    if (firstStep)
        errors.Border = sums[EAmtcPixelClass::Border];
}

#if defined(__SSE2__)
// Working colours A (low half) and B (high half) as the decoder shows them
// where a local palette names them: 64 x the colour, expanded.
inline __m128i DecodedColours(__m128i working)
{
    // Lanes 3 and 7 are the alpha channels of colours A and B; every other lane takes the RGB
    // formula.
    const __m128i alphaLanes = _mm_setr_epi16(0, 0, 0, -1, 0, 0, 0, -1);
    // 64 x a 5-bit colour is at most 1984, so the shift and both logical right shifts stay exact
    // in 16-bit lanes.
    const __m128i acc = _mm_slli_epi16(working, 6);
    const __m128i rgb = _mm_add_epi16(_mm_srli_epi16(acc, 3), _mm_srli_epi16(acc, 8));
    const __m128i alpha = _mm_add_epi16(_mm_srli_epi16(acc, 2), _mm_srli_epi16(acc, 6));
    // Caps each lane at 255, as ExpandColour does, before the RGB and alpha results are merged by
    // the lane mask.
    return _mm_min_epi16(_mm_or_si128(_mm_and_si128(alphaLanes, alpha), _mm_andnot_si128(alphaLanes, rgb)),
                         _mm_set1_epi16(255));
}
#endif

// The geometry of a window of blocks `bw` x 4 pixels (window 2 bw + 1 by 9).
struct GeometryTable {
    // One entry per window pixel, row by row (index wy * ww + wx); for block width 4 only the
    // first 9 x 9 entries are filled.
    AmtcWindowPixel Pixels[kAmtcMaxWindow];
};

// Example, bw 4 and pixel (wy 5, wx 3): pr 1, fy 1, pc 0, fx 3, so P 3, Q 4, R 6, S 7 and own 4.
// Then x 6, y 2, and the weights are 12, 36, 4, 12, which sum to 64. Class is Own, and the pixel
// is in the centre-mode part.
constexpr GeometryTable MakeGeometry(int bw)
{
    GeometryTable t{};
    const int bh = 4, ww = 2 * bw + 1, wh = 2 * bh + 1;
    // Only the width-4 table gets the local-palette fields; the width-8 table leaves them zero.
    const bool four = bw == 4;
    for (int wy = 0; wy < wh; ++wy)
        for (int wx = 0; wx < ww; ++wx) {
            AmtcWindowPixel& g = t.Pixels[wy * ww + wx];
            // pr and pc (0 to 2) name the block whose top-left corner the pixel's cell starts at;
            // fy and fx are the pixel's offsets from that corner.
            const int pr = wy / bh, fy = wy % bh, pc = wx / bw, fx = wx % bw;
            // The last window row and column (wy 8, or wx 2 bw) start a cell in block row or
            // column 2; this clamp keeps Q, R and S inside the 3 x 3 grid there.
            const int rr = pr + 1 > 2 ? 2 : pr + 1, qc = pc + 1 > 2 ? 2 : pc + 1;
            const int P = pr * 3 + pc, Q = pr * 3 + qc, R = rr * 3 + pc, S = rr * 3 + qc;
            // Own is the block whose pixels this one belongs to: the cell's corner block, moved
            // one block down or right when the offset passes half a block.
            const int own = (pr + (fy >= bh / 2 ? 1 : 0)) * 3 + pc + (fx >= bw / 2 ? 1 : 0);
            // Doubling x for width 4 puts both widths on a 0 to 8 scale, so the four bilinear
            // weights always total 64.
            const int x = four ? 2 * fx : fx, y = 2 * fy;
            const int corners[4] = {P, Q, R, S};
            const int weights[4] = {(8 - x) * (8 - y), x * (8 - y), (8 - x) * y, x * y};
            for (int k = 0; k < 4; ++k) {
                g.Corner[k] = uint8_t(corners[k]);
                g.Weight[k] = uint8_t(weights[k]);
            }
            g.Own = uint8_t(own);
            // The outer ring is Border; the centre block's pixels, half a block in from each side,
            // are Own; all others are Rest.
            g.Class = wy == 0 || wx == 0 || wy == wh - 1 || wx == ww - 1 ? EAmtcPixelClass::Border
                      : wy >= bh / 2 && wy < 3 * bh / 2 && wx >= bw / 2 && wx < 3 * bw / 2 ? EAmtcPixelClass::Own
                                                                                          : EAmtcPixelClass::Rest;
            // A pixel whose cell starts in one of the toggled blocks, and one
            // that depends on the centre's mode.
            g.Parts = uint8_t((P == 0 || P == 1 || P == 3 ? kAmtcToggledCells : 0) |
                              (P == 4 || own == 4 ? kAmtcCentreModeCells : 0));
            // An origin pixel sits exactly on corner P (weight 64 on P); BuildPixelRecipe never
            // gives it a local palette.
            g.Origin = (fx | fy) == 0;
            // The pixel's position inside its own block, counted from that block's top-left pixel.
            const int bx = (wx + bw / 2) % bw, by = (wy + bh / 2) % bh;
            const bool odd = ((wx + wy) & 1) != 0;
            for (int interpolation = 0; interpolation < 4; ++interpolation) {
                // The block's first pixel is always one-bit when not odd; the pixel at (4, 2),
                // which only exists when bw is 8, is also one-bit for interpolation modes 2 and 3.
                const bool oneBit = (bx == 0 && by == 0) || (interpolation >= 2 && bx == 4 && by == 2);
                // Mode 0 makes every pixel one-bit. Other modes interpolate the odd pixels of the
                // checkerboard, and the even ones are one-bit or two-bit.
                g.Kind[interpolation] = interpolation == 0 ? EAmtcPixelKind::OneBit
                                        : odd              ? InterpolatedKind(uint32_t(interpolation))
                                        : oneBit           ? EAmtcPixelKind::OneBit
                                                           : EAmtcPixelKind::TwoBit;
            }
            if (four) {
                // Block order P, S, Q, R, so entry / 2 picks the block and entry % 2 picks colour
                // A or B, as listed above kDecoderPalette.
                const int blocks[4] = {P, S, Q, R};
                for (int k = 0; k < 4; ++k) {
                    // kLocalPaletteMap turns stored index k, at in-block position (by, bx), into a
                    // column of kDecoderPalette; fy and fx stay below 4 because this branch only
                    // runs for width 4.
                    const int entry = kDecoderPalette[fy][fx][kLocalPaletteMap[by][bx][k]];
                    g.LpBlock[k] = uint8_t(blocks[entry / 2]);
                    g.LpSlot[k] = uint8_t(entry % 2);
                }
            }
        }
    return t;
}

// Both tables are built at compile time; kGeometry2 is the width-8 table that WindowGeometry
// returns when BlockWidth is 8.
constexpr GeometryTable kGeometry4 = MakeGeometry(4);
constexpr GeometryTable kGeometry2 = MakeGeometry(8);

// The palettes a recipe can have; indexes the templates below.
enum class ERecipeTemplate : uint8_t {
    Plain = 0,
    PunchThrough = 1, // entry 2 punch-through
    LocalPalette = 2,
};
// The number of ERecipeTemplate values, which is the second dimension of kTemplates.
constexpr uint32_t kRecipeTemplates = 3;

// The fields of a recipe that its palette alone decides, by version; a build
// copies the whole record, so every byte of a recipe is the same however it
// was built.
constexpr AmtcPixelRecipe MakeTemplate(ERecipeTemplate kind, bool versionII)
{
    // Value-initialised, so every field a kind does not set, padding included, is zero and copies
    // compare equal byte for byte.
    AmtcPixelRecipe r{};
    const uint8_t plain[4] = {0, 3, 5, 8}, punch[4] = {0, 4, 4, 8};
    for (int k = 0; k < 4; ++k) {
        // A plain palette blends 0, 3/8, 5/8 and 1 of the way to B; the punch-through palette uses
        // 0, 1/2, 1/2, 1, with entry 2 then cut below.
        r.Weight[k] = kind == ERecipeTemplate::PunchThrough ? punch[k] : plain[k];
        r.Value[k] = r.Weight[k];
        r.Importance[k] = 128;
    }
    if (kind == ERecipeTemplate::PunchThrough) {
        // Entry 2 of a punch-through palette stores value 0 in version II and 4 otherwise; its
        // importance drops from 128 to 1.
        r.Value[2] = versionII ? 0 : 4;
        r.Importance[2] = 1;
        r.Punch = 1;
    }
    r.LocalPalette = kind == ERecipeTemplate::LocalPalette;
    for (int c = 0; c < 4; ++c) {
        // Lanes 0 to 3 hold entry 1's weight and lanes 4 to 7 entry 2's, so PlainPixelEntries
        // blends both middle entries in one multiply.
        r.Weight16[c] = r.Weight[1];
        r.Weight16[4 + c] = r.Weight[2];
        r.Keep16[c] = -1;
        // The mask zeroes entry 2's lanes after blending: all four channels in version II, only
        // alpha otherwise, matching the punch-through branch of PixelPalette.
        r.Keep16[4 + c] = r.Punch && (versionII || c == 3) ? 0 : -1;
    }
    return r;
}

// Indexed [version II][template kind].
constexpr AmtcPixelRecipe kTemplates[2][kRecipeTemplates] = {
        {MakeTemplate(ERecipeTemplate::Plain, false), MakeTemplate(ERecipeTemplate::PunchThrough, false),
         MakeTemplate(ERecipeTemplate::LocalPalette, false)},
        {MakeTemplate(ERecipeTemplate::Plain, true), MakeTemplate(ERecipeTemplate::PunchThrough, true),
         MakeTemplate(ERecipeTemplate::LocalPalette, true)},
};

const AmtcPixelRecipe& Template(const AmtcPixelRecipe* templates, ERecipeTemplate kind)
{
    return templates[size_t(kind)];
}

} // namespace

const AmtcWindowPixel* WindowGeometry(const AmtcParams& params)
{
    // Holds for both supported widths; with asserts off, any width other than 8 is served the
    // width-4 table.
    assert(params.BlockHeight == 4 && params.WindowWidth == 2 * params.BlockWidth + 1 && params.WindowHeight == 9);
    return params.BlockWidth == 8 ? kGeometry2.Pixels : kGeometry4.Pixels;
}

namespace {

// What the recipes of one build share: the modes as the decoder sees them
// (toggles applied), the geometry and the kinds' fixed fields.
struct BuildContext {
    const AmtcWindowBases* Bases;
    const AmtcWindowPixel* Geometry;
    const AmtcPixelRecipe* Templates;
    // Each of the nine blocks' mode as the decoder sees it: the centre's mode for centre slots,
    // with toggles applied and, before version II, the hard bit cleared.
    uint32_t Mode[9];
    // The hard-transition bit of a mode: 2 when Bpp is 4, and 4 otherwise.
    uint32_t HardBit;
    bool Four;
};

void MakeBuildContext(uint32_t centreMode, const AmtcWindowBases& bases, const uint32_t modes[9], uint32_t toggles,
                      const AmtcParams& params, BuildContext& ctx)
{
    ctx.Bases = &bases;
    ctx.Geometry = WindowGeometry(params);
    ctx.Templates = kTemplates[params.VersionII ? 1 : 0];
    ctx.Four = params.Bpp == 4;
    ctx.HardBit = ctx.Four ? 2 : 4;
    for (int i = 0; i < 9; ++i)
        ctx.Mode[i] = bases.Centre[i] ? centreMode : modes[i];
    // Toggle bits 0, 1 and 2 flip the hard bit of slots 0, 1 and 3 (top-left, top and left in
    // row-by-row order); centre slots are never flipped.
    const int toggled[3] = {0, 1, 3};
    for (int t = 0; t < 3; ++t)
        if (((toggles >> t) & 1) && !bases.Centre[toggled[t]])
            ctx.Mode[toggled[t]] ^= ctx.HardBit;
    // Before version II no mode carries the hard bit, so no recipe becomes hard or gets a local
    // palette.
    if (!params.VersionII)
        for (uint32_t& m : ctx.Mode)
            m &= ~ctx.HardBit;
}

// The recipe of window pixel i, every byte of it written.
void BuildPixelRecipe(const BuildContext& ctx, uint32_t i, AmtcPixelRecipe& r)
{
    const AmtcWindowPixel& g = ctx.Geometry[i];
    const AmtcWindowBases& bases = *ctx.Bases;
    // Hardness comes from the cell's top-left corner block P, while the flag (mode bit 0, width 4
    // only) comes from the pixel's own block.
    const bool hard = (ctx.Mode[g.Corner[0]] & ctx.HardBit) != 0;
    const bool flag = ctx.Four && (ctx.Mode[g.Own] & 1);
    // A hard cell with the flag set uses a local palette, except at its origin pixel, which falls
    // through to a plain hard recipe.
    if (hard && flag && !g.Origin) {
        // Local palette: each index names one colour of P, Q, R or S.
        std::memcpy(&r, &Template(ctx.Templates, ERecipeTemplate::LocalPalette), sizeof(r));
        r.Class = g.Class;
        for (int k = 0; k < 4; ++k) {
            const int block = g.LpBlock[k], slot = g.LpSlot[k];
            const bool centre = bases.Centre[block];
            r.LpSlot[k] = uint8_t(slot);
            // A centre entry carries weight 64 and zero decoded colour; at choice time the
            // centre's decoded colour is ORed in through the UseA and UseB masks.
            r.LpCentre[k] = centre ? 64 : 0;
            r.Value[k] = slot ? 8 : 0;
            // Eight bytes are four int16 channels of the block's decoded colour A or B; centre
            // blocks' Decoded is zero, which the OR above relies on.
            std::memcpy(r.LpColour16 + 4 * k, bases.Decoded[block] + 4 * slot, 8);
            const uint64_t useA = centre && slot == 0 ? ~uint64_t(0) : 0, useB = centre && slot == 1 ? ~uint64_t(0) : 0;
            std::memcpy(r.LpUseA16 + 4 * k, &useA, 8);
            std::memcpy(r.LpUseB16 + 4 * k, &useB, 8);
        }
        return;
    }
    // A soft cell with the flag set gets the punch-through palette; every other case gets the
    // plain one.
    std::memcpy(&r, &Template(ctx.Templates, !hard && flag ? ERecipeTemplate::PunchThrough : ERecipeTemplate::Plain),
                sizeof(r));
    r.Class = g.Class;
    if (hard) {
        // A hard cell shows its own block's colours, not interpolated.
        std::memcpy(r.Base16, bases.Hard[g.Own], sizeof(r.Base16));
        r.CentreWeight = bases.Centre[g.Own] ? 64 : 0;
    } else {
        // Soft bases leave out the centre's corners; their total weight in SoftCentre is
        // multiplied by the centre's colour at choice time.
        std::memcpy(r.Base16, bases.Soft[i], sizeof(r.Base16));
        r.CentreWeight = bases.SoftCentre[i];
    }
    // Only without the width-4 layout does the own block's interpolation mode (mode bits 0 and 1)
    // pick the pixel kind from the geometry; with it, Kind keeps the template's zero.
    if (!ctx.Four)
        r.Kind = g.Kind[ctx.Mode[g.Own] & 3];
}

// Builds every recipe (parts 0) or only those of the pixels in `parts`.
void BuildRecipes(uint32_t centreMode, const AmtcWindowBases& bases, const uint32_t modes[9], uint32_t toggles,
                  const AmtcParams& params, AmtcPixelRecipe* recipes, uint32_t parts)
{
    // Builds a fresh context, so the toggles and the centre mode of this call decide every recipe
    // written.
    BuildContext ctx;
    MakeBuildContext(centreMode, bases, modes, toggles, params, ctx);
    const uint32_t n = WindowPixels(params);
    for (uint32_t i = 0; i < n; ++i)
        if (!parts || (ctx.Geometry[i].Parts & parts))
            BuildPixelRecipe(ctx, i, recipes[i]);
}

// The soft base of window pixel i: the bilinear mix of its cell's four
// corners, the centre's share apart.
void PixelSoftBaseReference(const AmtcWindowPixel& g, uint32_t i, AmtcWindowBases& bases)
{
    // Example: corners P 3, Q 4, R 6, S 7 with weights 12, 36, 4, 12 and Q the centre give
    // SoftCentre 36 and Soft = 12 x colour 3 + 4 x colour 6 + 12 x colour 7.
    int32_t acc[8] = {};
    int32_t centreWeight = 0;
    for (int k = 0; k < 4; ++k) {
        const int w = g.Weight[k];
        // Centre corners add only their weight; their colours enter later, as CentreWeight x the
        // centre pair being tried.
        if (bases.Centre[g.Corner[k]]) {
            centreWeight += w;
            continue;
        }
        for (int c = 0; c < 8; ++c)
            acc[c] += w * bases.Colour16[g.Corner[k]][c];
    }
    // SoftCentre runs from 0 to 64 because the four weights total 64.
    bases.SoftCentre[i] = uint8_t(centreWeight);
    for (int c = 0; c < 8; ++c)
        bases.Soft[i][c] = int16_t(acc[c]);
}

#if defined(__SSE2__)
// Eight lanes: every product and sum stays below 64 x 31, exact in 16 bits.
inline void PixelSoftBase(const AmtcWindowPixel& g, uint32_t i, AmtcWindowBases& bases)
{
    __m128i acc = _mm_setzero_si128();
    int centreWeight = 0;
    for (int k = 0; k < 4; ++k) {
        const int w = g.Weight[k];
        // Skipping zero weights leaves the sum unchanged. Centre corners are not skipped, which
        // still matches the reference because their Colour16 is zero.
        if (w == 0) // pixels on a cell's first row or column mix fewer corners
            continue;
        const __m128i colour = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bases.Colour16[g.Corner[k]]));
        acc = _mm_add_epi16(acc, _mm_mullo_epi16(_mm_set1_epi16(int16_t(w)), colour));
        // Accumulates the same centre share as the reference, so SoftCentre matches it.
        centreWeight += bases.Centre[g.Corner[k]] ? w : 0;
    }
    bases.SoftCentre[i] = uint8_t(centreWeight);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(bases.Soft[i]), acc);
}
#else
inline void PixelSoftBase(const AmtcWindowPixel& g, uint32_t i, AmtcWindowBases& bases)
{
    PixelSoftBaseReference(g, i, bases);
}
#endif

} // namespace

void PrepareWindowColoursReference(AmtcBlockStats* const neighbours[9], const uint32_t pairs[9][2],
                                   AmtcWindowBases& bases)
{
    // Requires neighbours[4] to be the centre's record. Colours keeps every block's working pair,
    // centre included, while Colour16, Hard and Decoded are zero for centre slots.
    for (int i = 0; i < 9; ++i) {
        const bool centre = neighbours[i] == neighbours[4];
        bases.Centre[i] = centre;
        WorkingColour(pairs[i][0], bases.Colours[i][0]);
        WorkingColour(pairs[i][1], bases.Colours[i][1]);
        for (int c = 0; c < 8; ++c) {
            const int32_t colour = centre ? 0 : bases.Colours[i][c / 4][c % 4];
            bases.Colour16[i][c] = int16_t(colour);
            // 64 x the colour, ready to serve as a hard cell's base without further scaling.
            bases.Hard[i][c] = int16_t(64 * colour);
            // The decoded 8-bit value of a non-centre colour, read directly by local-palette
            // entries.
            bases.Decoded[i][c] = int16_t(centre ? 0 : ExpandColour(64 * colour, c % 4));
        }
    }
}

#if defined(__SSE2__)
// The same in eight lanes, colour A then B.
void PrepareWindowColours(AmtcBlockStats* const neighbours[9], const uint32_t pairs[9][2], AmtcWindowBases& bases)
{
    const __m128i zero = _mm_setzero_si128(), alphaLanes = _mm_setr_epi16(0, 0, 0, -1, 0, 0, 0, -1);
    for (int i = 0; i < 9; ++i) {
        const bool centre = neighbours[i] == neighbours[4];
        bases.Centre[i] = centre;
        // Lane c holds byte c of the pair's first colour and lanes 4 to 7 the second's, widened to
        // 16 bits.
        const __m128i wide = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pairs[i])), zero);
        // Alpha bytes keep their top 4 bits and RGB bytes their top 5, giving the working colours.
        const __m128i working = _mm_or_si128(_mm_and_si128(alphaLanes, _mm_srli_epi16(wide, 4)),
                                             _mm_andnot_si128(alphaLanes, _mm_srli_epi16(wide, 3)));
        // The low four lanes, widened to 32 bits, become colour A; the high four lanes become
        // colour B.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(bases.Colours[i][0]), _mm_unpacklo_epi16(working, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(bases.Colours[i][1]), _mm_unpackhi_epi16(working, zero));
        // Zeroing the centre slots once here makes Colour16, Hard and Decoded zero for them, as in
        // the reference.
        const __m128i kept = centre ? zero : working;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(bases.Colour16[i]), kept);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(bases.Hard[i]), _mm_slli_epi16(kept, 6));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(bases.Decoded[i]), DecodedColours(kept));
    }
}
#else
void PrepareWindowColours(AmtcBlockStats* const neighbours[9], const uint32_t pairs[9][2], AmtcWindowBases& bases)
{
    PrepareWindowColoursReference(neighbours, pairs, bases);
}
#endif

void PrepareWindowBases(AmtcBlockStats* const neighbours[9], const uint32_t pairs[9][2], const AmtcParams& params,
                        AmtcWindowBases& bases)
{
    // Fills every block-level field first, because each pixel's soft base reads Colour16 and
    // Centre.
    PrepareWindowColours(neighbours, pairs, bases);
    const AmtcWindowPixel* geometry = WindowGeometry(params);
    const uint32_t n = WindowPixels(params);
    for (uint32_t i = 0; i < n; ++i)
        PixelSoftBase(geometry[i], i, bases);
}

void PrepareWindowBasesReference(AmtcBlockStats* const neighbours[9], const uint32_t pairs[9][2],
                                 const AmtcParams& params, AmtcWindowBases& bases)
{
    PrepareWindowColoursReference(neighbours, pairs, bases);
    const AmtcWindowPixel* geometry = WindowGeometry(params);
    const uint32_t n = WindowPixels(params);
    for (uint32_t i = 0; i < n; ++i)
        PixelSoftBaseReference(geometry[i], i, bases);
}

// Recomputes only the listed pixels' soft bases. It reads Colour16 and Centre from `bases`, so
// these must already be prepared for the current pairs.
void PrepareListedBases(const AmtcParams& params, const uint8_t* list, uint32_t count, AmtcWindowBases& bases)
{
    const AmtcWindowPixel* geometry = WindowGeometry(params);
    for (uint32_t k = 0; k < count; ++k)
        PixelSoftBase(geometry[list[k]], list[k], bases);
}

void BuildWindowRecipes(uint32_t centreMode, AmtcBlockStats* const neighbours[9], const uint32_t pairs[9][2],
                        const uint32_t modes[9], uint32_t toggles, const AmtcParams& params, AmtcPixelRecipe* recipes)
{
    // The bases live only for this call, and every recipe is rebuilt from them.
    AmtcWindowBases bases;
    PrepareWindowBases(neighbours, pairs, params, bases);
    BuildRecipes(centreMode, bases, modes, toggles, params, recipes, 0);
}

void RebuildWindowRecipes(uint32_t centreMode, AmtcBlockStats* const neighbours[9], const uint32_t pairs[9][2],
                          const uint32_t modes[9], uint32_t toggles, uint32_t parts, const AmtcParams& params,
                          AmtcPixelRecipe* recipes)
{
    AmtcWindowBases bases;
    PrepareWindowBases(neighbours, pairs, params, bases);
    BuildRecipes(centreMode, bases, modes, toggles, params, recipes, parts);
}

// Exposes the decoder's view of the nine modes, with the same centre substitution, toggles and
// hard-bit clearing as the recipe builds.
void WindowModes(uint32_t centreMode, const AmtcWindowBases& bases, const uint32_t modes[9], uint32_t toggles,
                 const AmtcParams& params, uint32_t out[9])
{
    BuildContext ctx;
    MakeBuildContext(centreMode, bases, modes, toggles, params, ctx);
    std::memcpy(out, ctx.Mode, sizeof(ctx.Mode));
}

// Rebuilds only the listed pixels' recipes from bases the caller has already prepared.
void BuildListedRecipes(uint32_t centreMode, const AmtcWindowBases& bases, const uint32_t modes[9], uint32_t toggles,
                        const AmtcParams& params, const uint8_t* list, uint32_t count, AmtcPixelRecipe* recipes)
{
    BuildContext ctx;
    MakeBuildContext(centreMode, bases, modes, toggles, params, ctx);
    for (uint32_t k = 0; k < count; ++k)
        BuildPixelRecipe(ctx, list[k], recipes[list[k]]);
}

void BuildRecipesFromBases(uint32_t centreMode, const AmtcWindowBases& bases, const uint32_t modes[9],
                           uint32_t toggles, uint32_t parts, const AmtcParams& params, AmtcPixelRecipe* recipes)
{
    BuildRecipes(centreMode, bases, modes, toggles, params, recipes, parts);
}

// Centre trial colours a and b are working colours (5-bit RGB, 4-bit alpha); the palette is the
// decoder's four 8-bit entries for this pixel.
void PixelPalette(const AmtcPixelRecipe& r, const int32_t centreA[4], const int32_t centreB[4], bool versionII,
                  uint8_t palette[4][4])
{
    if (r.LocalPalette) {
        for (int k = 0; k < 4; ++k) {
            const int32_t* c = r.LpSlot[k] ? centreB : centreA;
            for (int ch = 0; ch < 4; ++ch)
                palette[k][ch] = uint8_t(r.LpCentre[k] ? ExpandColour(r.LpCentre[k] * c[ch], ch) : r.LpColour16[4 * k + ch]);
        }
        return;
    }
    int32_t a[4], b[4];
    for (int ch = 0; ch < 4; ++ch) {
        // The base already holds the neighbours' share in 64ths, so adding CentreWeight x the
        // centre colour makes a full 64-weight sum to expand.
        a[ch] = ExpandColour(r.Base16[ch] + r.CentreWeight * centreA[ch], ch);
        b[ch] = ExpandColour(r.Base16[4 + ch] + r.CentreWeight * centreB[ch], ch);
    }
    for (int k = 0; k < 4; ++k)
        for (int ch = 0; ch < 4; ++ch)
            palette[k][ch] = uint8_t((a[ch] * 8 + (b[ch] - a[ch]) * r.Weight[k]) >> 3);
    // The punch-through entry 2 is transparent black in version II; otherwise only its alpha is
    // zeroed.
    if (r.Punch) {
        if (versionII)
            palette[2][0] = palette[2][1] = palette[2][2] = 0;
        palette[2][3] = 0;
    }
}

int32_t PixelError(const uint8_t* decoded, const uint8_t* source, bool versionII)
{
    // Alpha errors weigh 30 times more when the source is fully transparent or fully opaque.
    const int32_t f = source[3] == 0 || source[3] == 255 ? 30 : 1;
    // Example: decoded alpha 250 against source 255 gives da -150 and 22500.
    const int32_t da = (int32_t(decoded[3]) - source[3]) * f;
    // In version II, RGB does not count at a fully transparent source pixel.
    if (versionII && source[3] == 0)
        return da * da;
    const int32_t dr = int32_t(decoded[0]) - source[0], dg = int32_t(decoded[1]) - source[1],
                  db = int32_t(decoded[2]) - source[2];
    return dr * dr + dg * dg + db * db + da * da;
}

// Ties go to entry 0 over 3 and to entry 2 over 1, and then the middle winner beats the ends one;
// all four equal gives 2. The reference and vector paths share this function, so their choices
// agree.
int ChooseOfFour(const int32_t e[4])
{
    // Values compared directly rather than re-read through the indices, so
    // the choice compiles to conditional moves: it is close to random.
    const bool low1 = e[3] < e[0], low2 = e[1] < e[2];
    const int c1 = low1 ? 3 : 0, c2 = low2 ? 1 : 2;
    const int32_t v1 = low1 ? e[3] : e[0], v2 = low2 ? e[1] : e[2];
    return v2 <= v1 ? c2 : c1;
}

namespace {

// Residual is the target minus the chosen decoded entry, RGB zeroed where version II and the
// target's alpha is 0; the caller passes the target that was chosen against.
void Record(AmtcModScratch& s, const AmtcPixelRecipe& r, int index, uint8_t value, const uint8_t* decoded,
            const uint8_t* target, bool versionII)
{
    s.Index = uint8_t(index);
    // A local palette keeps a weight per entry, so the chosen entry's centre weight is recorded.
    s.CentreWeight = r.LocalPalette ? r.LpCentre[index] : r.CentreWeight;
    s.Value = value;
    s.Importance = r.Importance[index];
    const bool hidden = versionII && target[3] == 0;
    for (int c = 0; c < 4; ++c)
        s.Residual[c] = int16_t(hidden && c < 3 ? 0 : int(target[c]) - int(decoded[c]));
}

} // namespace

// Returns the chosen entry's error, the smallest of the four up to ChooseOfFour's tie order.
int32_t ChooseLocalPalette(const AmtcPixelRecipe& r, const int32_t a[4], const int32_t b[4], const uint8_t* source,
                           bool II, AmtcModScratch& scratch)
{
    uint8_t palette[4][4];
    PixelPalette(r, a, b, II, palette);
    int32_t e[4];
    for (int k = 0; k < 4; ++k)
        e[k] = PixelError(palette[k], source, II);
    const int index = ChooseOfFour(e);
    Record(scratch, r, index, r.Value[index], palette[index], source, II);
    return e[index];
}

// Does what PixelPalette followed by PixelError does, in one pass, and records the chosen entry.
int32_t ChoosePlainPixel(const AmtcPixelRecipe& r, const int32_t a[4], const int32_t b[4], const uint8_t* source,
                         bool II, AmtcModScratch& scratch)
{
    const bool punch = r.Punch != 0;
    const int32_t f = source[3] == 0 || source[3] == 255 ? 30 : 1;
    const bool hidden = II && source[3] == 0;
    const int32_t w1 = r.Weight[1], w2 = r.Weight[2], cw = r.CentreWeight;
    int32_t e[4] = {0, 0, 0, 0};
    uint8_t palette[4][4];
    for (int ch = 0; ch < 4; ++ch) {
        const int32_t ca = ExpandColour(r.Base16[ch] + cw * a[ch], ch);
        const int32_t cb = ExpandColour(r.Base16[4 + ch] + cw * b[ch], ch);
        const int32_t m1 = (ca * 8 + (cb - ca) * w1) >> 3;
        // Entry 2 is zeroed for punch-through exactly as in PixelPalette: every channel in version
        // II, alpha only otherwise.
        const int32_t m2 = punch && (II || ch == 3) ? 0 : (ca * 8 + (cb - ca) * w2) >> 3;
        palette[0][ch] = uint8_t(ca);
        palette[1][ch] = uint8_t(m1);
        palette[2][ch] = uint8_t(m2);
        palette[3][ch] = uint8_t(cb);
        // Hidden RGB channels still fill the palette for the residual, but add nothing to any
        // error.
        if (ch < 3 && hidden)
            continue;
        const int32_t s = source[ch], scale = ch == 3 ? f : 1;
        const int32_t d0 = (ca - s) * scale, d1 = (m1 - s) * scale, d2 = (m2 - s) * scale, d3 = (cb - s) * scale;
        e[0] += d0 * d0;
        e[1] += d1 * d1;
        e[2] += d2 * d2;
        e[3] += d3 * d3;
    }
    const int index = ChooseOfFour(e);
    AmtcModScratch& out = scratch;
    out.Index = uint8_t(index);
    out.CentreWeight = uint8_t(cw);
    out.Value = r.Value[index];
    out.Importance = r.Importance[index];
    for (int ch = 0; ch < 4; ++ch)
        out.Residual[ch] = int16_t(hidden && ch < 3 ? 0 : int(source[ch]) - int(palette[index][ch]));
    return e[index];
}

// After the first step, border pixels are neither chosen again nor counted, and their scratch
// keeps the earlier choice.
void ChooseModulation4Reference(const AmtcParams& params, const AmtcPixelRecipe* recipes, const uint8_t* pixels,
                                uint32_t centreA, uint32_t centreB, AmtcModScratch* scratch, bool firstStep,
                                AmtcErrors& errors)
{
    int32_t a[4], b[4];
    WorkingColour(centreA, a);
    WorkingColour(centreB, b);
    ClassSums sums;
    const uint32_t n = WindowPixels(params);
    const bool II = params.VersionII;
    for (uint32_t i = 0; i < n; ++i) {
        const AmtcPixelRecipe& r = recipes[i];
        if (!firstStep && r.Class == EAmtcPixelClass::Border)
            continue;
        const uint8_t* source = pixels + i * 4;
        if (r.LocalPalette) {
            sums[r.Class] += ChooseLocalPalette(r, a, b, source, II, scratch[i]);
            continue;
        }
        sums[r.Class] += ChoosePlainPixel(r, a, b, source, II, scratch[i]);
    }
    StoreErrors(sums, firstStep, errors);
}

#if defined(__SSE2__)
namespace {

// Four channels of colour A and B in eight 16-bit lanes: every value stays
// below 2^15 (bases up to 64 x 31, errors per channel up to (255 x 30)^2 in
// 32-bit sums), so the lanes compute exactly what the scalar path does.
struct FourLaneEntries {
    __m128i Ends;   // entries 0 and 3
    __m128i Middle; // entries 1 and 2
    __m128i Source; // the source pixel in the low four lanes
    int32_t Errors[4];
    bool Hidden;
};

// Entries and errors of a soft or hard (not local-palette) pixel.
inline void PlainPixelEntries(const AmtcPixelRecipe& r, __m128i centre, const uint8_t* source, bool II,
                              FourLaneEntries& out)
{
    const __m128i alphaLanes = _mm_setr_epi16(0, 0, 0, -1, 0, 0, 0, -1);
    const bool hidden = II && source[3] == 0;
    const int16_t f = source[3] == 0 || source[3] == 255 ? 30 : 1;
    // Multiplying the RGB lanes by 0 drops them from the errors, as the scalar path skips them.
    const int16_t c = hidden ? 0 : 1;
    // Lanes 0 to 3 give colour A's sum and lanes 4 to 7 colour B's: base plus centre weight x
    // centre colour, as in ChoosePlainPixel.
    const __m128i acc = _mm_add_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r.Base16)),
                                      _mm_mullo_epi16(_mm_set1_epi16(int16_t(r.CentreWeight)), centre));
    const __m128i rgb = _mm_add_epi16(_mm_srli_epi16(acc, 3), _mm_srli_epi16(acc, 8));
    const __m128i alpha = _mm_add_epi16(_mm_srli_epi16(acc, 2), _mm_srli_epi16(acc, 6));
    const __m128i ends = _mm_min_epi16(_mm_or_si128(_mm_and_si128(alphaLanes, alpha), _mm_andnot_si128(alphaLanes, rgb)),
                                       _mm_set1_epi16(255));
    // Colour A copied into both halves, then colour B, so one blend yields entry 1 in the low
    // lanes and entry 2 in the high lanes.
    const __m128i ca = _mm_unpacklo_epi64(ends, ends), cb = _mm_unpackhi_epi64(ends, ends);
    const __m128i weights = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r.Weight16));
    const __m128i keep = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r.Keep16));
    // An arithmetic shift of a (8 - w) + b w, which is never negative, matches the scalar >> 3;
    // keep then zeroes the punch-through lanes.
    const __m128i middle = _mm_and_si128(
            _mm_srai_epi16(_mm_add_epi16(_mm_slli_epi16(ca, 3), _mm_mullo_epi16(_mm_sub_epi16(cb, ca), weights)), 3),
            keep);
    int32_t word;
    std::memcpy(&word, source, 4);
    const __m128i px = _mm_unpacklo_epi8(_mm_cvtsi32_si128(word), _mm_setzero_si128());
    const __m128i src = _mm_unpacklo_epi64(px, px);
    // The scale applies to the differences, and madd squares them, so alpha gets 30 squared, as in
    // PixelError.
    const __m128i scale = _mm_setr_epi16(c, c, c, f, c, c, c, f);
    const __m128i d03 = _mm_mullo_epi16(_mm_sub_epi16(ends, src), scale);
    const __m128i d12 = _mm_mullo_epi16(_mm_sub_epi16(middle, src), scale);
    // madd adds squared channel pairs (0+1, 2+3, and so on); the shuffle adds neighbouring pairs,
    // leaving each half's four-channel sum in 32-bit elements 0 and 2.
    __m128i s03 = _mm_madd_epi16(d03, d03), s12 = _mm_madd_epi16(d12, d12);
    s03 = _mm_add_epi32(s03, _mm_shuffle_epi32(s03, _MM_SHUFFLE(2, 3, 0, 1)));
    s12 = _mm_add_epi32(s12, _mm_shuffle_epi32(s12, _MM_SHUFFLE(2, 3, 0, 1)));
    out.Ends = ends;
    out.Middle = middle;
    out.Source = px;
    out.Hidden = hidden;
    // Low half of ends is entry 0, high half entry 3; low half of middle is entry 1, high half
    // entry 2.
    out.Errors[0] = _mm_cvtsi128_si32(s03);
    out.Errors[1] = _mm_cvtsi128_si32(s12);
    out.Errors[2] = _mm_cvtsi128_si32(_mm_srli_si128(s12, 8));
    out.Errors[3] = _mm_cvtsi128_si32(_mm_srli_si128(s03, 8));
}

// Working colours are 5 and 4 bits: the pack does not saturate.
inline __m128i CentreLanes(const int32_t a[4], const int32_t b[4])
{
    // Lanes 0 to 3 are centre colour A and lanes 4 to 7 centre colour B, the layout that Base16
    // and DecodedColours expect.
    return _mm_packs_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a)),
                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(b)));
}

// ChooseLocalPalette in four lanes per colour, two entries at a time;
// `decoded` holds the centre's DecodedColours.
[[gnu::always_inline]] inline int32_t ChooseLocalPaletteLanes(const AmtcPixelRecipe& r, __m128i decoded, const uint8_t* source, bool II,
                                AmtcModScratch& out)
{
    // The centre's decoded colour A in both halves, then colour B, for the masks to pick per
    // entry.
    const __m128i a = _mm_unpacklo_epi64(decoded, decoded), b = _mm_unpackhi_epi64(decoded, decoded);
    const bool hidden = II && source[3] == 0;
    const int16_t f = source[3] == 0 || source[3] == 255 ? 30 : 1;
    const int16_t c = hidden ? 0 : 1;
    const __m128i scale = _mm_setr_epi16(c, c, c, f, c, c, c, f);
    int32_t word;
    std::memcpy(&word, source, 4);
    const __m128i px = _mm_unpacklo_epi8(_mm_cvtsi32_si128(word), _mm_setzero_si128());
    const __m128i src = _mm_unpacklo_epi64(px, px);
    alignas(16) int16_t lanes[16];
    int32_t e[4];
    for (int v = 0; v < 2; ++v) {
        // Pass v builds entries 2v and 2v+1: a neighbour's decoded colour, or the centre's colour
        // selected by the masks, since centre entries store zero colour.
        const __m128i useA = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r.LpUseA16 + 8 * v));
        const __m128i useB = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r.LpUseB16 + 8 * v));
        const __m128i entries =
                _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r.LpColour16 + 8 * v)),
                             _mm_or_si128(_mm_and_si128(useA, a), _mm_and_si128(useB, b)));
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes + 8 * v), entries);
        const __m128i d = _mm_mullo_epi16(_mm_sub_epi16(entries, src), scale);
        __m128i sq = _mm_madd_epi16(d, d);
        sq = _mm_add_epi32(sq, _mm_shuffle_epi32(sq, _MM_SHUFFLE(2, 3, 0, 1)));
        e[2 * v] = _mm_cvtsi128_si32(sq);
        e[2 * v + 1] = _mm_cvtsi128_si32(_mm_srli_si128(sq, 8));
    }
    const int index = ChooseOfFour(e);
    // Entry k's channels sit at lanes 4k to 4k+3 of the stored array.
    __m128i residual = _mm_sub_epi16(px, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(lanes + 4 * index)));
    // A hidden pixel keeps only its alpha residual, matching Record.
    if (hidden)
        residual = _mm_and_si128(residual, _mm_setr_epi16(0, 0, 0, -1, 0, 0, 0, 0));
    out.Index = uint8_t(index);
    out.CentreWeight = r.LpCentre[index];
    out.Value = r.Value[index];
    out.Importance = r.Importance[index];
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out.Residual), residual);
    return e[index];
}

// Records entry `index` of a soft or hard pixel's entries.
inline void RecordPlainLanes(const AmtcPixelRecipe& r, const FourLaneEntries& entries, int index, AmtcModScratch& out)
{
    // The chosen entry's four channels, read back without a branch.
    alignas(16) int16_t lanes[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), entries.Ends);
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes + 8), entries.Middle);
    // Lane offsets of entries 0 to 3: entry 0 at 0, entry 1 at 8, entry 2 at 12 and entry 3 at 4.
    static const int kLane[4] = {0, 8, 12, 4};
    const __m128i pick = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(lanes + kLane[index]));
    __m128i residual = _mm_sub_epi16(entries.Source, pick);
    if (entries.Hidden)
        residual = _mm_and_si128(residual, _mm_setr_epi16(0, 0, 0, -1, 0, 0, 0, 0));
    out.Index = uint8_t(index);
    out.CentreWeight = r.CentreWeight;
    out.Value = r.Value[index];
    out.Importance = r.Importance[index];
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out.Residual), residual);
}

// ChoosePlainPixel in four lanes per colour.
[[gnu::always_inline]] inline int32_t ChoosePlainLanes(const AmtcPixelRecipe& r, __m128i centre, const uint8_t* source, bool II, AmtcModScratch& out)
{
    FourLaneEntries entries;
    PlainPixelEntries(r, centre, source, II, entries);
    const int index = ChooseOfFour(entries.Errors);
    RecordPlainLanes(r, entries, index, out);
    return entries.Errors[index];
}

} // namespace

int32_t ChooseSinglePixel(const AmtcPixelRecipe& r, const int32_t a[4], const int32_t b[4], const uint8_t* source,
                          bool II, AmtcModScratch& scratch)
{
    // Builds the centre lanes for this one pixel; loops over a window use ChooseModulation4, which
    // builds them once.
    const __m128i centre = CentreLanes(a, b);
    return r.LocalPalette ? ChooseLocalPaletteLanes(r, DecodedColours(centre), source, II, scratch)
                          : ChoosePlainLanes(r, centre, source, II, scratch);
}

void ChooseModulation4(const AmtcParams& params, const AmtcPixelRecipe* recipes, const uint8_t* pixels,
                       uint32_t centreA, uint32_t centreB, AmtcModScratch* scratch, bool firstStep,
                       AmtcErrors& errors)
{
    int32_t a[4], b[4];
    WorkingColour(centreA, a);
    WorkingColour(centreB, b);
    ClassSums sums;
    const uint32_t n = WindowPixels(params);
    const bool II = params.VersionII;
    // Computed once for every pixel of the window, since all pixels share the same centre pair.
    const __m128i centre = CentreLanes(a, b), decoded = DecodedColours(centre);
    for (uint32_t i = 0; i < n; ++i) {
        const AmtcPixelRecipe& r = recipes[i];
        if (!firstStep && r.Class == EAmtcPixelClass::Border)
            continue;
        const uint8_t* source = pixels + i * 4;
        sums[r.Class] += r.LocalPalette ? ChooseLocalPaletteLanes(r, decoded, source, II, scratch[i])
                                        : ChoosePlainLanes(r, centre, source, II, scratch[i]);
    }
    StoreErrors(sums, firstStep, errors);
}
#else
void ChooseModulation4(const AmtcParams& params, const AmtcPixelRecipe* recipes, const uint8_t* pixels,
                       uint32_t centreA, uint32_t centreB, AmtcModScratch* scratch, bool firstStep,
                       AmtcErrors& errors)
{
    ChooseModulation4Reference(params, recipes, pixels, centreA, centreB, scratch, firstStep, errors);
}

int32_t ChooseSinglePixel(const AmtcPixelRecipe& r, const int32_t a[4], const int32_t b[4], const uint8_t* source,
                          bool II, AmtcModScratch& scratch)
{
    return r.LocalPalette ? ChooseLocalPalette(r, a, b, source, II, scratch)
                          : ChoosePlainPixel(r, a, b, source, II, scratch);
}
#endif

namespace {

// What ChooseGroupedModulation4 keeps of a pooled pixel until its region
// has chosen: the four entries and their errors. The centre's colours as
// the pixel kinds take them.
#if defined(__SSE2__)
struct CentreColours {
    // Working feeds soft and hard pixels' bases; Decoded feeds local-palette entries.
    __m128i Working, Decoded;
};
using HeldPixel = FourLaneEntries;

inline void MakeCentreColours(const int32_t a[4], const int32_t b[4], CentreColours& centre)
{
    centre.Working = CentreLanes(a, b);
    centre.Decoded = DecodedColours(centre.Working);
}

inline int32_t ChooseAlone(const AmtcPixelRecipe& r, const CentreColours& centre, const uint8_t* source, bool II,
                           AmtcModScratch& scratch)
{
    return r.LocalPalette ? ChooseLocalPaletteLanes(r, centre.Decoded, source, II, scratch)
                          : ChoosePlainLanes(r, centre.Working, source, II, scratch);
}

inline void HoldPixel(const AmtcPixelRecipe& r, const CentreColours& centre, const uint8_t* source, bool II,
                      HeldPixel& held)
{
    // A held pixel keeps its entries and errors, so RecordHeld can finish it once the region's
    // entry is known.
    PlainPixelEntries(r, centre.Working, source, II, held);
}

inline void RecordHeld(const AmtcPixelRecipe& r, const HeldPixel& held, int index, const uint8_t*, bool,
                       AmtcModScratch& scratch)
{
    // The source and version flag are not needed here: the held entries carry the source pixel and
    // the hidden flag.
    RecordPlainLanes(r, held, index, scratch);
}
#else
struct CentreColours {
    int32_t A[4], B[4];
};
struct HeldPixel {
    // The pixel's four decoded entries, kept for RecordHeld's residual.
    uint8_t Palette[4][4];
    int32_t Errors[4];
};

inline void MakeCentreColours(const int32_t a[4], const int32_t b[4], CentreColours& centre)
{
    std::memcpy(centre.A, a, sizeof(centre.A));
    std::memcpy(centre.B, b, sizeof(centre.B));
}

inline int32_t ChooseAlone(const AmtcPixelRecipe& r, const CentreColours& centre, const uint8_t* source, bool II,
                           AmtcModScratch& scratch)
{
    return r.LocalPalette ? ChooseLocalPalette(r, centre.A, centre.B, source, II, scratch)
                          : ChoosePlainPixel(r, centre.A, centre.B, source, II, scratch);
}

inline void HoldPixel(const AmtcPixelRecipe& r, const CentreColours& centre, const uint8_t* source, bool II,
                      HeldPixel& held)
{
    // The scalar path computes the full palette, then each entry's error.
    PixelPalette(r, centre.A, centre.B, II, held.Palette);
    for (int k = 0; k < 4; ++k)
        held.Errors[k] = PixelError(held.Palette[k], source, II);
}

inline void RecordHeld(const AmtcPixelRecipe& r, const HeldPixel& held, int index, const uint8_t* source, bool II,
                       AmtcModScratch& scratch)
{
    Record(scratch, r, index, r.Value[index], held.Palette[index], source, II);
}
#endif

} // namespace

void ChooseGroupedModulation4(const AmtcParams& params, const AmtcPixelRecipe* recipes, const uint8_t* pixels,
                              const uint8_t* labels, const uint8_t* order, uint32_t centreA, uint32_t centreB,
                              AmtcModScratch* scratch, bool firstStep, AmtcErrors& errors)
{
    int32_t a[4], b[4];
    WorkingColour(centreA, a);
    WorkingColour(centreB, b);
    CentreColours centre;
    MakeCentreColours(a, b, centre);
    ClassSums sums;
    const uint32_t n = WindowPixels(params);
    const bool II = params.VersionII;
    // Indexed by window pixel; only entries of pixels held in the current region are read.
    HeldPixel held[kAmtcMaxWindow];
    // Pooled choices by palette kind (0 plain, 1 punch-through entry 2):
    // one kind alone tries 3, 0, 1, 2; both kinds try these pairs (plain,
    // punch-through) in order. A later choice needs a strictly smaller total.
    static const int kSingle[4] = {3, 0, 1, 2};
    // Example with one kind and totals 5, 7, 9, 5 for entries 0 to 3: best starts at 3 with 5, and
    // entry 0's equal 5 is not smaller, so 3 stays.
    static const int kBoth[6][2] = {{0, 0}, {3, 3}, {0, 2}, {3, 2}, {1, 1}, {2, 1}};
    // `order` must list the window's pixels so that each region's pixels are consecutive; each run
    // of equal labels is treated as one region.
    uint32_t start = 0;
    while (start < n) {
        uint32_t end = start + 1;
        while (end < n && labels[order[end]] == labels[order[start]])
            ++end;
        // By kind, then class Own or Rest (the border chooses alone), then entry.
        int64_t pooled[2][2][4] = {};
        // Which palette kinds appear among the region's pooled pixels, by r.Punch (local-palette
        // pixels never pool).
        bool present[2] = {false, false};
        for (uint32_t p = start; p < end; ++p) {
            const uint32_t i = order[p];
            const AmtcPixelRecipe& r = recipes[i];
            const uint8_t* source = pixels + i * 4;
            // Local-palette pixels and border pixels choose their own entries one pixel at a time.
            if (r.LocalPalette || r.Class == EAmtcPixelClass::Border) {
                // The border chooses alone, at every step where its colours
                // move with the centre's; local-palette border pixels only at
                // the first step. A border pixel that does not depend on the
                // centre would choose what the first step chose again.
                if (r.Class == EAmtcPixelClass::Border && !firstStep && (r.LocalPalette || r.CentreWeight == 0))
                    continue;
                // These choices count in their own class, Border included, which StoreErrors keeps
                // only on the first step.
                sums[r.Class] += ChooseAlone(r, centre, source, II, scratch[i]);
                continue;
            }
            // Pooled pixels are soft or hard plain or punch-through pixels of class Own or Rest,
            // so r.Punch is 0 or 1.
            HoldPixel(r, centre, source, II, held[i]);
            present[r.Punch] = true;
            // Errors are pooled per class so the chosen entry's totals can be split back into Own
            // and Rest.
            int64_t* pool = pooled[r.Punch][r.Class == EAmtcPixelClass::Own ? 0 : 1];
            for (int k = 0; k < 4; ++k)
                pool[k] += held[i].Errors[k];
        }
        const auto total = [&](int kind, int k) { return pooled[kind][0][k] + pooled[kind][1][k]; };
        int chosen[2] = {0, 0};
        // With both kinds present, each pair in kBoth sets the plain pixels' entry and the
        // punch-through pixels' entry together.
        if (present[0] && present[1]) {
            int best = 0;
            for (int c = 1; c < 6; ++c)
                if (total(0, kBoth[c][0]) + total(1, kBoth[c][1]) < total(0, kBoth[best][0]) + total(1, kBoth[best][1]))
                    best = c;
            chosen[0] = kBoth[best][0];
            chosen[1] = kBoth[best][1];
        } else if (present[0] || present[1]) {
            const int kind = present[1] ? 1 : 0;
            int best = kSingle[0];
            for (int c = 1; c < 4; ++c)
                if (total(kind, kSingle[c]) < total(kind, best))
                    best = kSingle[c];
            chosen[kind] = best;
        }
        // A region with no pooled pixels adds nothing here.
        for (int kind = 0; kind < 2; ++kind)
            if (present[kind]) {
                sums[EAmtcPixelClass::Own] += pooled[kind][0][chosen[kind]];
                sums[EAmtcPixelClass::Rest] += pooled[kind][1][chosen[kind]];
            }
        for (uint32_t p = start; p < end; ++p) {
            const uint32_t i = order[p];
            const AmtcPixelRecipe& r = recipes[i];
            if (r.LocalPalette || r.Class == EAmtcPixelClass::Border)
                continue;
            // Every pooled pixel of the region records the single entry chosen for its kind.
            RecordHeld(r, held[i], chosen[r.Punch], pixels + i * 4, II, scratch[i]);
        }
        start = end;
    }
    StoreErrors(sums, firstStep, errors);
}

// Out-of-window neighbours are mirrored: at column 0 both horizontal reads use column 1, and
// likewise at the other edges. The returned count is 2 for row or column kinds and 4 for any other
// kind.
int InterpolationReads(EAmtcPixelKind kind, int row, int column, int width, int height, int read[4])
{
    const int left = column > 0 ? column - 1 : column + 1, right = column + 1 < width ? column + 1 : column - 1;
    const int up = row > 0 ? row - 1 : row + 1, down = row + 1 < height ? row + 1 : row - 1;
    int count = 0;
    if (kind != EAmtcPixelKind::InterpolatedColumn) {
        read[count++] = row * width + left;
        read[count++] = row * width + right;
    }
    if (kind != EAmtcPixelKind::InterpolatedRow) {
        read[count++] = up * width + column;
        read[count++] = down * width + column;
    }
    return count;
}

int InterpolatedModulation(EAmtcPixelKind kind, int row, int column, int width, int height, const uint8_t* values)
{
    int read[4];
    const int count = InterpolationReads(kind, row, column, width, height, read);
    int sum = 0;
    for (int k = 0; k < count; ++k) {
        // Values above 8 (0xFF marks a pixel with no choice yet) make the result -1.
        if (values[read[k]] > 8)
            return -1;
        sum += values[read[k]];
    }
    // Rounded averages: values 3 and 8 give (11 + 1) / 2 = 6; four values 0, 3, 5, 8 give (16 + 2)
    // / 4 = 4.
    return count == 4 ? (sum + 2) / 4 : (sum + 1) / 2;
}

// Stored pixels choose first; interpolated pixels then spread their residuals to the stored pixels
// they read, which choose again against nudged targets, and finally the interpolated pixels take
// the average of their neighbours' values.
bool ChooseModulation2(const AmtcParams& params, const AmtcPixelRecipe* recipes, const uint8_t* pixels,
                       uint32_t centreA, uint32_t centreB, AmtcModScratch* scratch, AmtcErrors& errors)
{
    int32_t a[4], b[4];
    WorkingColour(centreA, a);
    WorkingColour(centreB, b);
    const int w = params.WindowWidth, h = params.WindowHeight;
    const int n = w * h;
    const bool II = params.VersionII;
    uint8_t values[kAmtcMaxWindow];
    float pushed[kAmtcMaxWindow][4];
    uint8_t readers[kAmtcMaxWindow];
    // Each pixel's palette (stored pixels) or colours A and B (interpolated
    // pixels) depend only on the centre's colours: computed once per call.
    uint8_t palettes[kAmtcMaxWindow][4][4];
    // Every value starts above 8, so reading an unchosen pixel is caught by
    // InterpolatedModulation.
    std::memset(values, 0xFF, sizeof(values));
    std::memset(pushed, 0, sizeof(pushed));
    std::memset(readers, 0, sizeof(readers));
    for (int i = 0; i < n; ++i) {
        const AmtcPixelRecipe& r = recipes[i];
        if (!IsInterpolated(r.Kind)) {
            PixelPalette(r, a, b, II, palettes[i]);
            continue;
        }
        // An interpolated pixel needs only colours A and B (entries 0 and 3); its other palette
        // rows stay unset and are never read.
        for (int ch = 0; ch < 4; ++ch) {
            palettes[i][0][ch] = uint8_t(ExpandColour(r.Base16[ch] + r.CentreWeight * a[ch], ch));
            palettes[i][3][ch] = uint8_t(ExpandColour(r.Base16[4 + ch] + r.CentreWeight * b[ch], ch));
        }
    }
    // Blends an interpolated pixel's A and B at modulation v, in eighths, like the palette
    // entries.
    const auto blend = [&](int i, int v, uint8_t out[4]) {
        for (int ch = 0; ch < 4; ++ch) {
            const int32_t ca = palettes[i][0][ch], cb = palettes[i][3][ch];
            out[ch] = uint8_t((ca * 8 + (cb - ca) * v) >> 3);
        }
    };
    // Records the choice against `target`, but returns the chosen entry's error against the real
    // source pixel.
    const auto choose = [&](int i, const uint8_t* target) {
        const uint8_t(*palette)[4] = palettes[i];
        int32_t e[4];
        for (int k = 0; k < 4; ++k)
            e[k] = PixelError(palette[k], target, II);
        // One-bit pixels pick only entry 0 or 3, with ties going to 3; others use ChooseOfFour.
        const int index = recipes[i].Kind == EAmtcPixelKind::OneBit ? (e[0] < e[3] ? 0 : 3) : ChooseOfFour(e);
        values[i] = kPlainWeights[index];
        Record(scratch[i], recipes[i], index, values[i], palette[index], target, II);
        return PixelError(palette[index], pixels + i * 4, II);
    };
    for (int i = 0; i < n; ++i)
        if (!IsInterpolated(recipes[i].Kind))
            choose(i, pixels + i * 4);
    // The interpolated pixels tell their neighbours which way to lean.
    for (int i = 0; i < n; ++i) {
        const EAmtcPixelKind kind = recipes[i].Kind;
        if (!IsInterpolated(kind))
            continue;
        const int row = i / w, column = i % w;
        // Here every read value belongs to a stored pixel chosen in the loop above.
        const int v = InterpolatedModulation(kind, row, column, w, h, values);
        // Cannot happen while every value read was chosen above; the
        // caller reports it as a fault of the core.
        if (v < 0)
            return false;
        uint8_t decoded[4];
        blend(i, v, decoded);
        int read[4];
        const int count = InterpolationReads(kind, row, column, w, h, read);
        // A neighbour read twice at a mirrored edge receives the residual twice and counts as two
        // readers.
        for (int k = 0; k < count; ++k) {
            for (int c = 0; c < 4; ++c)
                pushed[read[k]][c] += float(int(pixels[i * 4 + c]) - int(decoded[c]));
            ++readers[read[k]];
        }
    }
    ClassSums sums;
    for (int i = 0; i < n; ++i) {
        if (IsInterpolated(recipes[i].Kind))
            continue;
        uint8_t target[4];
        for (int c = 0; c < 4; ++c) {
            // The target moves by half the mean pushed residual, rounded to nearest (ties to even
            // under the default mode). Example: 2 readers and a red sum of +20 give +5.
            const double t = readers[i] ? double(pixels[i * 4 + c]) + std::nearbyint(double(pushed[i][c]) / (2.0 * readers[i]))
                                        : double(pixels[i * 4 + c]);
            // Clamped into 0 to 255 before it becomes the pixel the second choice aims at.
            target[c] = uint8_t(t < 0 ? 0 : t > 255 ? 255 : t);
        }
        sums[recipes[i].Class] += choose(i, target);
    }
    // The values read here come from the second choice of the stored pixels.
    for (int i = 0; i < n; ++i) {
        const EAmtcPixelKind kind = recipes[i].Kind;
        if (!IsInterpolated(kind))
            continue;
        int v = InterpolatedModulation(kind, i / w, i % w, w, h, values);
        // A failed read gives value 0 here rather than an error.
        v = v < 0 ? 0 : v;
        uint8_t decoded[4];
        blend(i, v, decoded);
        AmtcModScratch& s = scratch[i];
        // Interpolated pixels store no index: entry 0, importance 128 and their averaged value.
        s.Index = 0;
        s.CentreWeight = recipes[i].CentreWeight;
        s.Value = uint8_t(v);
        s.Importance = 128;
        for (int c = 0; c < 4; ++c)
            s.Residual[c] = int16_t(II && pixels[i * 4 + 3] == 0 && c < 3 ? 0 : int(pixels[i * 4 + c]) - int(decoded[c]));
        sums[recipes[i].Class] += PixelError(decoded, pixels + i * 4, II);
    }
    // Border pixels were counted in their own class sum, which this function never stores.
    errors.Influenced = sums[EAmtcPixelClass::Own] + sums[EAmtcPixelClass::Rest];
    errors.Own = sums[EAmtcPixelClass::Own];
    // Border is always reported as 0 here, unlike StoreErrors, which keeps it from the first step.
    errors.Border = 0;
    return true;
}

} // namespace zyntexture
