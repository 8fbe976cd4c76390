// How one block's candidate state decodes over its influence window: the
// recipes of the window's pixels, the decoded palette of a pixel, the error
// measure and the modulation choice, all as the decoders compute them.
#pragma once

#include "Codecs/ZYNTC/amtc/amtcrecords.h"

namespace zyntexture {

// One window pixel. A colour at the pixel is acc >> 3 + acc >> 8 (red,
// green, blue) and acc >> 2 + acc >> 6 (alpha), where acc = Base + centre
// weight x the centre block's working colour (5-5-5-4 bits): the decoder's
// bilinear upscale with the other blocks' share folded into Base.
struct AmtcPixelRecipe {
    uint8_t Class;        // 0 window border, 1 the block's own pixels, 2 the rest
    uint8_t LocalPalette; // entries come from the local palette
    uint8_t Kind;         // 2 bpp: 0 two-bit value, 1 one-bit value, 2..4 interpolated
    uint8_t Punch;        // entry 2 is punch-through (modulation flag, not hard)
    uint8_t CentreWeight; // 0..64, soft or hard pixels
    uint8_t Weight[4];    // entry k = A (8 - w) / 8 + B w / 8
    uint8_t Value[4];     // entry k's modulation as the colour solve sees it, eighths
    uint8_t Importance[4];
    int32_t BaseA[4], BaseB[4];
    int16_t Base16[8];   // BaseA then BaseB, for the four-lane path
    int16_t Weight16[8]; // Weight[1] four times, then Weight[2] four times
    int16_t Keep16[8];   // entries 1 and 2's channels kept (-1) or cleared (0, punch-through entry 2)
    // Local palette: entry k is colour Slot[k] (0 A, 1 B) of a block, Base in
    // LpBase[k], and LpCentre[k] (0 or 64) when that block is the centre.
    int32_t LpBase[4][4];
    uint8_t LpCentre[4];
    uint8_t LpSlot[4];
};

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
extern const uint8_t kLocalPaletteMap[4][4][4];

// Working colour (5-5-5-4 bits) of a quantised RGBA8 colour.
void WorkingColour(uint32_t colour, int32_t out[4]);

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

// Which of the parts above window pixel (wx, wy) belongs to.
uint32_t WindowPixelParts(const AmtcParams& params, int wx, int wy);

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
    int16_t Hard[kAmtcMaxWindow][8];
    uint8_t SoftCentre[kAmtcMaxWindow];
    uint8_t HardCentre[kAmtcMaxWindow];
    int32_t Colours[9][2][4]; // working colours
    bool Centre[9];           // the block is the centre's own record
};
void PrepareWindowBases(AmtcBlockStats* const neighbours[9], const uint32_t pairs[9][2], const AmtcParams& params,
                        AmtcWindowBases& bases);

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

// The four-way choice among errors e[0..3].
int ChooseOfFour(const int32_t e[4]);

// 4 bpp: every pixel (first step) or every pixel of class 1 or 2 chooses its
// entry; fills the scratch and the error record.
void ChooseModulation4(const AmtcParams& params, const AmtcPixelRecipe* recipes, const uint8_t* pixels,
                       uint32_t centreA, uint32_t centreB, AmtcModScratch* scratch, bool firstStep,
                       AmtcErrors& errors);

// 4 bpp for flat windows: the pixels of one similar-colour region (a run of
// one label in `order`) share one entry, chosen for the region's summed
// error, so a flat area keeps one modulation instead of dithering between
// entries that decode almost alike. Window-border pixels and local-palette
// pixels still choose alone.
void ChooseGroupedModulation4(const AmtcParams& params, const AmtcPixelRecipe* recipes, const uint8_t* pixels,
                              const uint8_t* labels, const uint8_t* order, uint32_t centreA, uint32_t centreB,
                              AmtcModScratch* scratch, bool firstStep, AmtcErrors& errors);

// The same choice in plain scalar arithmetic: what the vector path must match.
void ChooseModulation4Reference(const AmtcParams& params, const AmtcPixelRecipe* recipes, const uint8_t* pixels,
                                uint32_t centreA, uint32_t centreB, AmtcModScratch* scratch, bool firstStep,
                                AmtcErrors& errors);

// A 4 bpp window laid out eight pixels to a group, one array per field, for
// the refinement's repeated evaluations: everything that does not depend on
// the candidate pair is set once per window (source fields) or once per
// recipe build. Every pixel has a fixed lane, the pixels inside the border
// first; local-palette pixels are inactive in their lanes and listed apart,
// as they choose one by one.
struct alignas(16) AmtcLaneGroup {
    int16_t BaseA[4][8], BaseB[4][8];
    int16_t CentreWeight[8], Weight1[8], Weight2[8];
    int16_t Keep2[4][8];   // entry 2's channel kept (-1) or cleared (0, punch-through)
    int16_t Value[4][8];   // entry k's modulation, eighths
    int16_t Light[8];      // -1: entry 2 counts with importance 1 (punch-through), else all 128
    int16_t Active[8];     // -1: a soft or hard pixel (0: local palette or no pixel)
    int16_t Source[4][8];
    int16_t Scale[4][8];   // error factor: colour 1 (0 where ZYNTC II hides it), alpha 1 or 30
    int16_t Visible[4][8]; // residual kept (-1) or 0 (hidden colour)
    int16_t Own[8];        // -1: the block's own pixel
};

constexpr uint32_t kAmtcLaneGroups = (kAmtcMaxWindow + 7) / 8 + 1;

struct alignas(16) AmtcLaneWindow {
    uint32_t InnerGroups;  // groups of pixels inside the window border
    uint32_t BorderGroups; // then groups of border pixels
    uint32_t InnerLocal;   // local-palette pixels inside the border
    uint32_t BorderLocal;  // then those on it
    uint8_t Local[kAmtcMaxWindow];
    uint8_t Lane[kAmtcMaxWindow];  // window pixel -> lane
    uint8_t Parts[kAmtcMaxWindow]; // window pixel -> WindowPixelParts
    AmtcLaneGroup Groups[kAmtcLaneGroups];
};

// Assigns the lanes of a 4 bpp window (once per window size) and clears them.
void PrepareLaneLayout(const AmtcParams& params, AmtcLaneWindow& lanes);

// Lays out a window's source pixels (once per gathered window).
void PrepareLaneSources(const AmtcParams& params, const uint8_t* pixels, AmtcLaneWindow& lanes);

// Lays out the recipes after a build (parts 0) or a rebuild of `parts`.
void PrepareLaneRecipes(const AmtcParams& params, const AmtcPixelRecipe* recipes, uint32_t parts,
                        AmtcLaneWindow& lanes);

// The modulation choice of ChooseModulation4 over a prepared window, and the
// colour solve's sums (EndpointSums' order: t, u, v, G[4], F[4]) of what it
// chose: `sums` over the pixels inside the border, and at the first step
// (which also chooses the border pixels) `borderSums` over the border. The
// scratch holds the local-palette pixels' choices afterwards (other entries
// are not kept).
void EvaluateLaneWindow(const AmtcParams& params, const AmtcLaneWindow& lanes, const AmtcPixelRecipe* recipes,
                        const uint8_t* pixels, uint32_t centreA, uint32_t centreB, AmtcModScratch* scratch,
                        bool firstStep, AmtcErrors& errors, int64_t sums[11], int64_t borderSums[11]);

// Adds one pixel's terms of the colour solve's sums (as EvaluateLaneWindow
// orders them) to `sums`.
void AddSolveTerms(const AmtcModScratch& s, int64_t sums[11]);

// 2 bpp, with the interpolated pixels' values taken from their neighbours.
// False (with a message on standard error) when an interpolated pixel read a
// value that was never chosen, an internal fault.
[[nodiscard]] bool ChooseModulation2(const AmtcParams& params, const AmtcPixelRecipe* recipes, const uint8_t* pixels,
                       uint32_t centreA, uint32_t centreB, AmtcModScratch* scratch, AmtcErrors& errors);

// Modulation value (eighths) of an interpolated pixel from its neighbours'
// values; a missing neighbour at the window's edge is replaced by the
// opposite one. -1 when a value read is not a modulation (an internal fault).
int InterpolatedModulation(int kind, int row, int column, int width, int height, const uint8_t* values);

} // namespace zyntexture
