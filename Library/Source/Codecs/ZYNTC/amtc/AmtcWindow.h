// How one block's candidate state decodes over its influence window: the
// recipes of the window's pixels, the decoded palette of a pixel, the error
// measure and the modulation choice, all as the decoders compute them.
#pragma once

#include "Codecs/ZYNTC/amtc/AmtcRecords.h"

namespace zyntexture {

// Where a window pixel sits: on the window's border (its error is the
// neighbours' concern), among the centre block's own pixels, or in the rest
// of the window. The value indexes the per-class error sums.
enum class EAmtcPixelClass : uint8_t {
    Border = 0,
    Own = 1,
    Rest = 2,
};
constexpr uint32_t kAmtcPixelClasses = 3;

// How a 2 bpp pixel takes its modulation: a stored two-bit value, a stored
// one-bit value, or interpolated from its neighbours (left, right, above and
// below; left and right only; above and below only).
enum class EAmtcPixelKind : uint8_t {
    TwoBit = 0,
    OneBit = 1,
    InterpolatedFour = 2,
    InterpolatedRow = 3,
    InterpolatedColumn = 4,
};

constexpr bool IsInterpolated(EAmtcPixelKind kind)
{
    return kind >= EAmtcPixelKind::InterpolatedFour;
}

// The kind of an interpolated pixel under interpolation 1, 2 or 3 (mode & 3):
// four neighbours, the row, the column.
constexpr EAmtcPixelKind InterpolatedKind(uint32_t interpolation)
{
    return EAmtcPixelKind(uint32_t(EAmtcPixelKind::OneBit) + interpolation);
}

// One window pixel. A colour at the pixel is acc >> 3 + acc >> 8 (red,
// green, blue) and acc >> 2 + acc >> 6 (alpha), where acc = Base + centre
// weight x the centre block's working colour (5-5-5-4 bits): the decoder's
// bilinear upscale with the other blocks' share folded into Base.
struct AmtcPixelRecipe {
    EAmtcPixelClass Class;
    uint8_t LocalPalette; // entries come from the local palette
    EAmtcPixelKind Kind;  // 2 bpp only
    uint8_t Punch;        // entry 2 is punch-through (modulation flag, not hard)
    uint8_t CentreWeight; // 0..64, soft or hard pixels
    uint8_t Weight[4];    // entry k = A (8 - w) / 8 + B w / 8
    uint8_t Value[4];     // entry k's modulation as the colour solve sees it, eighths
    uint8_t Importance[4];
    int16_t Base16[8];   // the base of entry A's channels, then of entry B's
    int16_t Weight16[8]; // Weight[1] four times, then Weight[2] four times
    int16_t Keep16[8];   // entries 1 and 2's channels kept (-1) or cleared (0, punch-through entry 2)
    // Local palette: entry k is colour Slot[k] (0 A, 1 B) of a block, and
    // LpCentre[k] (0 or 64) when that block is the centre. Another block's
    // colour does not move with the candidate: it is stored decoded, in
    // LpColour16[4k..4k+3] (0 for the centre's). For the four-lane path,
    // entries one after the other: whether the entry is the centre's
    // decoded colour A or B.
    uint8_t LpCentre[4];
    uint8_t LpSlot[4];
    int16_t LpColour16[16];
    int16_t LpUseA16[16];
    int16_t LpUseB16[16];
};

// Whether the pixel's decoded colours change with the centre block's
// colours: through its bilinear share or a local-palette entry of the centre.
inline bool RecipeMovesWithCentre(const AmtcPixelRecipe& r)
{
    return r.CentreWeight != 0 || (r.LpCentre[0] | r.LpCentre[1] | r.LpCentre[2] | r.LpCentre[3]) != 0;
}

// Per-pixel result of a modulation choice.
struct AmtcModScratch {
    uint8_t Index;
    uint8_t CentreWeight; // of the chosen entry, 64ths
    uint8_t Value;        // modulation of the chosen entry, eighths
    uint8_t Importance;
    int16_t Residual[4]; // source (or target) minus decoded
};

// Index -> stored value of a local-palette pixel, by its row and column in
// its block: the order in which the window model lists a local-palette
// pixel's four entries.
inline constexpr uint8_t kLocalPaletteMap[4][4][4] = {
        {{0, 3, 2, 1}, {2, 3, 0, 1}, {0, 1, 2, 3}, {0, 1, 2, 3}},
        {{2, 3, 0, 1}, {0, 1, 2, 3}, {0, 1, 2, 3}, {2, 3, 0, 1}},
        {{0, 1, 2, 3}, {0, 1, 2, 3}, {0, 1, 2, 3}, {0, 1, 2, 3}},
        {{0, 1, 2, 3}, {2, 3, 0, 1}, {0, 1, 2, 3}, {0, 1, 2, 3}},
};

// Working colour (5-5-5-4 bits) of a quantised RGBA8 colour.
inline void WorkingColour(uint32_t colour, int32_t out[4])
{
    out[0] = int32_t((colour >> 3) & 31);
    out[1] = int32_t((colour >> 11) & 31);
    out[2] = int32_t((colour >> 19) & 31);
    out[3] = int32_t(colour >> 28);
}

// Where a window pixel sits in the decoder's bilinear upscale, which depends
// on the window size only: worked out once, for every build of recipes and
// bases. Blocks in 3 x 3 order.
struct AmtcWindowPixel {
    uint8_t Corner[4]; // its interpolation cell's blocks: the origin, right of it, below it, below right
    uint8_t Weight[4]; // their bilinear weights, 64ths
    uint8_t Own;       // the block whose hard colours and modulation flag it takes
    EAmtcPixelClass Class;
    uint8_t Parts;     // the rebuild parts (below) it belongs to
    uint8_t Origin;    // the cell's origin pixel (never a local-palette pixel)
    EAmtcPixelKind Kind[4]; // 2 bpp: by the own block's interpolation (mode & 3)
    uint8_t LpBlock[4]; // 4 bpp local palette: entry k is colour LpSlot[k] of block LpBlock[k]
    uint8_t LpSlot[4];
};

// The geometry of every window pixel (row by row) for params' block size.
const AmtcWindowPixel* WindowGeometry(const AmtcParams& params);

// Builds the recipes of the window of the centre block of `neighbours` (3 x 3,
// row by row) in mode `centreMode`; `pairs` holds every block's current
// (A, B) and `modes` its current mode (the centre's entries are unused).
// Positions whose record is the centre's own (images one or two blocks
// across) follow the candidate. Bits 0, 1, 2 of `toggles` flip the hard
// flag of the upper-left, upper and left neighbours.
void BuildWindowRecipes(uint32_t centreMode, AmtcBlockStats* const neighbours[9], const uint32_t pairs[9][2],
                        const uint32_t modes[9], uint32_t toggles, const AmtcParams& params, AmtcPixelRecipe* recipes);

// The parts of a window a rebuild redoes: the pixels whose interpolation
// cell starts in one of the three blocks the toggles flip (nothing else in
// a recipe depends on the toggles), and the pixels that depend on the
// centre's mode (cell starting in the centre block, or the centre's own
// hard or modulation flag; this holds only when no neighbour is the centre
// itself, on images at least three blocks across and down).
constexpr uint32_t kAmtcToggledCells = 1;
constexpr uint32_t kAmtcCentreModeCells = 2;

// BuildWindowRecipes over recipes already built for the same pairs and
// modes but another centre mode or other toggles, redoing only the pixels
// of `parts` (a union of the bits above, covering everything that differs).
void RebuildWindowRecipes(uint32_t centreMode, AmtcBlockStats* const neighbours[9], const uint32_t pairs[9][2],
                          const uint32_t modes[9], uint32_t toggles, uint32_t parts, const AmtcParams& params,
                          AmtcPixelRecipe* recipes);

// What every window pixel mixes from the nine blocks' colours, soft
// (bilinear) and hard (its own block's), before any mode applies: the part
// of the recipes that depends on the pairs only, worked out once for all
// the builds of one neighbourhood. Colours in 64ths of working colours, A
// then B, the centre's share left out (its weight apart).
struct AmtcWindowBases {
    int16_t Soft[kAmtcMaxWindow][8];
    uint8_t SoftCentre[kAmtcMaxWindow];
    // Per block, 0 for the centre's own records: the working colours, the
    // base of a hard pixel it owns (64ths) and its colours as the decoder
    // shows them (local-palette entries).
    int16_t Colour16[9][8];
    int16_t Hard[9][8];
    int16_t Decoded[9][8];
    int32_t Colours[9][2][4]; // working colours
    bool Centre[9];           // the block is the centre's own record
};
void PrepareWindowBases(AmtcBlockStats* const neighbours[9], const uint32_t pairs[9][2], const AmtcParams& params,
                        AmtcWindowBases& bases);
// Only the bases' per-block colours and centre flags, and after them the
// bases of the `count` window pixels in `list`.
void PrepareWindowColours(AmtcBlockStats* const neighbours[9], const uint32_t pairs[9][2], AmtcWindowBases& bases);
void PrepareListedBases(const AmtcParams& params, const uint8_t* list, uint32_t count, AmtcWindowBases& bases);
// PrepareWindowColours and PrepareWindowBases in plain scalar arithmetic:
// what the vector paths must match.
void PrepareWindowColoursReference(AmtcBlockStats* const neighbours[9], const uint32_t pairs[9][2],
                                   AmtcWindowBases& bases);
void PrepareWindowBasesReference(AmtcBlockStats* const neighbours[9], const uint32_t pairs[9][2],
                                 const AmtcParams& params, AmtcWindowBases& bases);

// The nine blocks' modes as a build reads them: the centre mode on the
// centre's records, toggles applied, no hard flag in ZYNTC I.
void WindowModes(uint32_t centreMode, const AmtcWindowBases& bases, const uint32_t modes[9], uint32_t toggles,
                 const AmtcParams& params, uint32_t out[9]);

// BuildWindowRecipes for the `count` window pixels in `list` only; needs
// the bases of those pixels (only the colours and centre flags for
// local-palette pixels).
void BuildListedRecipes(uint32_t centreMode, const AmtcWindowBases& bases, const uint32_t modes[9], uint32_t toggles,
                        const AmtcParams& params, const uint8_t* list, uint32_t count, AmtcPixelRecipe* recipes);

// BuildWindowRecipes (parts 0) or RebuildWindowRecipes from bases prepared
// for the same neighbourhood and pairs.
void BuildRecipesFromBases(uint32_t centreMode, const AmtcWindowBases& bases, const uint32_t modes[9],
                           uint32_t toggles, uint32_t parts, const AmtcParams& params, AmtcPixelRecipe* recipes);

// The four decoded colours of a pixel for centre colours A and B (working).
void PixelPalette(const AmtcPixelRecipe& r, const int32_t centreA[4], const int32_t centreB[4], bool versionII,
                  uint8_t palette[4][4]);

// Squared error of a decoded colour against the source pixel; alpha counts
// 30 times where the source is fully opaque or transparent. ZYNTC II shows
// a transparent pixel as nothing, so only its alpha counts there.
int32_t PixelError(const uint8_t* decoded, const uint8_t* source, bool versionII);

// The entry of the least of errors e[0..3]. Ties: 0 before 3 and 2 before 1,
// then the one of 1 and 2 before the one of 0 and 3.
int ChooseOfFour(const int32_t e[4]);

// A local-palette pixel's choice among its four entries, recorded in
// `scratch`; returns its error.
int32_t ChooseLocalPalette(const AmtcPixelRecipe& r, const int32_t centreA[4], const int32_t centreB[4],
                           const uint8_t* source, bool versionII, AmtcModScratch& scratch);

// The same for a soft or hard pixel, and for either kind.
int32_t ChoosePlainPixel(const AmtcPixelRecipe& r, const int32_t centreA[4], const int32_t centreB[4],
                         const uint8_t* source, bool versionII, AmtcModScratch& scratch);
int32_t ChooseSinglePixel(const AmtcPixelRecipe& r, const int32_t centreA[4], const int32_t centreB[4],
                          const uint8_t* source, bool versionII, AmtcModScratch& scratch);

// 4 bpp: every pixel (first step) or every pixel off the border chooses its
// entry; fills the scratch and the error record.
void ChooseModulation4(const AmtcParams& params, const AmtcPixelRecipe* recipes, const uint8_t* pixels,
                       uint32_t centreA, uint32_t centreB, AmtcModScratch* scratch, bool firstStep,
                       AmtcErrors& errors);

// 4 bpp for flat windows: the pixels of one similar-colour region (a run of
// one label in `order`) share one entry, chosen for the region's summed
// error, so a flat area keeps one modulation instead of dithering between
// entries that decode almost alike. Window-border pixels and local-palette
// pixels still choose alone; after the first step, border pixels whose
// colours do not move with the centre's (local-palette ones: all) are left
// as the first step chose them (scratch unwritten, not in the errors).
void ChooseGroupedModulation4(const AmtcParams& params, const AmtcPixelRecipe* recipes, const uint8_t* pixels,
                              const uint8_t* labels, const uint8_t* order, uint32_t centreA, uint32_t centreB,
                              AmtcModScratch* scratch, bool firstStep, AmtcErrors& errors);

// The same choice in plain scalar arithmetic: what the vector path must match.
void ChooseModulation4Reference(const AmtcParams& params, const AmtcPixelRecipe* recipes, const uint8_t* pixels,
                                uint32_t centreA, uint32_t centreB, AmtcModScratch* scratch, bool firstStep,
                                AmtcErrors& errors);

// 2 bpp, with the interpolated pixels' values taken from their neighbours.
// False when an interpolated pixel read a
// value that was never chosen, an internal fault.
[[nodiscard]] bool ChooseModulation2(const AmtcParams& params, const AmtcPixelRecipe* recipes, const uint8_t* pixels,
                       uint32_t centreA, uint32_t centreB, AmtcModScratch* scratch, AmtcErrors& errors);

// Modulation value (eighths) of an interpolated pixel from its neighbours'
// values; a missing neighbour at the window's edge is replaced by the
// opposite one. -1 when a value read is not a modulation (an internal fault).
int InterpolatedModulation(EAmtcPixelKind kind, int row, int column, int width, int height, const uint8_t* values);

// The window pixels InterpolatedModulation reads for an interpolated `kind`:
// left and right, then above and below, as the kind names them, a missing
// one replaced by the opposite one. Returns how many (2 or 4).
int InterpolationReads(EAmtcPixelKind kind, int row, int column, int width, int height, int read[4]);

} // namespace zyntexture
