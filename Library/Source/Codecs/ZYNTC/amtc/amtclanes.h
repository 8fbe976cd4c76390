// The refinement's window in lanes: a 4 bpp window laid out eight pixels to
// a group, one array per field, so that one candidate pair is evaluated for
// eight pixels at once and the colour solve's sums come out of the same
// pass. Everything that does not depend on the candidate is laid out once
// per window (source pixels), once per set of neighbour pairs (bases) or
// once per mode and toggles (the picks between them). The plain recipe path
// (ChooseModulation4Reference and EndpointSums over its scratch) is what it
// computes, and what a test compares it with; without SSE2 the plain path
// is used and these functions are never called.
#pragma once

#include "Codecs/ZYNTC/amtc/amtcwindow.h"

namespace zyntexture {

#if defined(__SSE2__)
constexpr bool kAmtcLanes = true;
#else
constexpr bool kAmtcLanes = false;
#endif

struct alignas(16) AmtcLaneGroup {
    // Picked per mode and toggles.
    int16_t BaseA[4][8], BaseB[4][8];
    int16_t CentreWeight[8], Weight1[8], Weight2[8];
    int16_t Keep2[4][8]; // entry 2's channel kept (-1) or cleared (0, punch-through)
    int16_t Value[4][8]; // entry k's modulation, eighths
    int16_t Light[8];    // -1: entry 2 counts with importance 1 (punch-through), else all 128
    int16_t Active[8];   // -1: a soft or hard pixel (0: local palette or no pixel)
    // Per window.
    int16_t Source[4][8];
    int16_t Scale[4][8];   // error factor: colour 1 (0 where ZYNTC II hides it), alpha 1 or 30
    int16_t Visible[4][8]; // residual kept (-1) or 0 (hidden colour)
    // Per set of pairs: the soft and hard colours (A then B, 64ths of
    // working colours without the centre's share) and centre weights.
    int16_t SoftBase[8][8], HardBase[8][8];
    int16_t SoftCentre[8], HardCentre[8];
    // Fixed by the layout.
    int16_t Own[8];     // -1: the block's own pixel
    int16_t Present[8]; // -1: the lane holds a window pixel
    int16_t Origin[8];  // -1: the pixel is its interpolation cell's origin
    // -1 where block b (3 x 3 order) is the origin of the pixel's cell
    // (its hard flag decides), and where it is the pixel's own block (its
    // modulation flag decides).
    int16_t CellOf[9][8];
    int16_t OwnOf[9][8];
};

constexpr uint32_t kAmtcLaneGroups = (kAmtcMaxWindow + 7) / 8 + 1;

struct alignas(16) AmtcLaneWindow {
    uint32_t InnerGroups;  // groups of pixels inside the window border
    uint32_t BorderGroups; // then groups of border pixels
    // Pixels chosen one by one from their recipes: local-palette pixels and
    // the tails (a group started for one or two pixels costs more than
    // choosing them alone), those inside the border first.
    uint32_t InnerLocal;
    uint32_t BorderLocal;
    uint8_t Local[kAmtcMaxWindow];
    uint32_t InnerTail, BorderTail;
    uint8_t Tail[4];
    // Lane -> window pixel (0xFF: none), the blocks (3 x 3 order) of its
    // interpolation cell's four corners and their weights, of its own hard
    // colours and flag, and whether it is a cell's origin pixel.
    uint8_t Pixel[kAmtcLaneGroups * 8];
    uint8_t Corner[kAmtcLaneGroups * 8][4];
    int16_t CornerWeight[kAmtcLaneGroups * 8][4];
    uint8_t OwnBlock[kAmtcLaneGroups * 8];
    uint8_t Origin[kAmtcLaneGroups * 8];
    AmtcLaneGroup Groups[kAmtcLaneGroups];
};

// Assigns the lanes of a 4 bpp window (once per window size): the pixels
// inside the border first, then the border, each part from a new group and
// without its tail.
void PrepareLaneLayout(const AmtcParams& params, AmtcLaneWindow& lanes);

// Lays out a window's source pixels (once per gathered window).
void PrepareLaneSources(const AmtcParams& params, const uint8_t* pixels, AmtcLaneWindow& lanes);

// Lays out the soft and hard colours of a neighbourhood from its working
// colours and centre flags (PrepareWindowColours), once per set of pairs;
// fills the bases of the tail pixels.
void PrepareLaneBases(const AmtcParams& params, AmtcWindowBases& colours, AmtcLaneWindow& lanes);

// Sets the lanes for a centre mode and toggles, as BuildWindowRecipes would
// build the window from the same pairs, and builds the recipes of the pixels
// chosen one by one only (the other recipes are left as they are).
// Returns whether no border pixel depends on the centre's colours.
bool BuildLaneWindow(uint32_t centreMode, const AmtcWindowBases& colours, const uint32_t modes[9], uint32_t toggles,
                     const AmtcParams& params, AmtcPixelRecipe* recipes, AmtcLaneWindow& lanes);

// The modulation choice of ChooseModulation4 over the lanes, and the colour
// solve's sums (EndpointSums' order: t, u, v, G[4], F[4]) of what it chose:
// `sums` over the pixels inside the border, and at the first step (which
// also chooses the border pixels) `borderSums` over the border. The scratch
// holds the choices of the pixels chosen one by one afterwards (other
// entries are not written). Null sums are not taken.
void EvaluateLaneWindow(const AmtcParams& params, const AmtcLaneWindow& lanes, const AmtcPixelRecipe* recipes,
                        const uint8_t* pixels, uint32_t centreA, uint32_t centreB, AmtcModScratch* scratch,
                        bool firstStep, AmtcErrors& errors, int64_t sums[11], int64_t borderSums[11]);

// For tests: evaluate with the SSE2 kernel only, even where the AVX2 build
// of the same kernel could run. Returns whether it could.
bool UseAmtcLanesPlainOnly(bool plainOnly);

} // namespace zyntexture
