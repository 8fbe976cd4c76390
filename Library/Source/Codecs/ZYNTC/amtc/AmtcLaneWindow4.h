// The refinement's window in lanes: a 4 bpp window laid out sixteen pixels to
// a group, one array per field, so that one candidate pair is evaluated for
// a group at once (AVX2; eight pixels at a time with SSE2 only) and the
// colour solve's sums come out of the same pass. Everything that does not depend on the candidate is laid out once
// per window (source pixels), once per set of neighbour pairs (bases) or
// once per mode and toggles (the picks between them). The plain recipe path
// (ChooseModulation4Reference and EndpointSums over its scratch) is what it
// computes, and what a test compares it with; without SSE2 the plain path
// is used and these functions are never called.
#pragma once

#include "Codecs/ZYNTC/amtc/AmtcWindow.h"

namespace zyntexture {

#if defined(__SSE2__)
constexpr bool kAmtcLanes = true;
#else
constexpr bool kAmtcLanes = false;
#endif

// Sixteen lanes a group: the AVX2 kernel takes a group at once, the SSE2
// one in two halves of eight.
constexpr uint32_t kAmtcGroupLanes = 16;

struct alignas(16) AmtcLaneGroup {
    // Picked per mode and toggles.
    int16_t BaseA[4][16], BaseB[4][16];
    int16_t CentreWeight[16], Weight1[16], Weight2[16];
    // -1: a punch-through pixel (modulation flag, not hard): entry 2 is
    // cleared (its alpha, in ZYNTC II all of it) and counts with importance 1.
    int16_t Light[16];
    // 32-bit masks in the order the kernel widens its lanes ([0]: lanes 0-3
    // and 8-11, [1]: lanes 4-7 and 12-15): -1 for a soft or hard pixel (not
    // local palette, not empty), and for one that is also the block's own.
    int32_t Active[2][8];
    int32_t OwnActive[2][8];
    // Per window.
    int16_t Source[4][16];
    int16_t Visible[16];    // colour errors and residuals kept (-1) or 0 (ZYNTC II hidden colour)
    int16_t AlphaScale[16]; // alpha error factor: 30 for alpha 0 or 255, else 1
    // Per set of pairs: the soft and hard colours (A then B, 64ths of
    // working colours without the centre's share) and centre weights.
    int16_t SoftBase[8][16], HardBase[8][16];
    int16_t SoftCentre[16], HardCentre[16];
    // Fixed by the layout.
    int16_t Own[16];     // -1: the block's own pixel
    int16_t Present[16]; // -1: the lane holds a window pixel
    int16_t Origin[16];  // -1: the pixel is its interpolation cell's origin
    // -1 where block b (3 x 3 order) is the origin of the pixel's cell
    // (its hard flag decides), and where it is the pixel's own block (its
    // modulation flag decides and its colours are the hard ones); block b's
    // weight in the decoder's bilinear upscale at the pixel (64ths).
    int16_t CellOf[9][16];
    int16_t OwnOf[9][16];
    int16_t BlockWeight[9][16];
};

constexpr uint32_t kAmtcLaneGroups = (kAmtcMaxWindow + kAmtcGroupLanes - 1) / kAmtcGroupLanes + 1;

struct alignas(16) AmtcLaneWindow {
    uint32_t InnerGroups;  // groups of pixels inside the window border
    uint32_t BorderGroups; // then groups of border pixels
    // Pixels chosen one by one from their recipes: local-palette pixels and
    // the tails (a group started for one or two pixels costs more than
    // choosing them alone), those inside the border first. Inner ones that
    // do not depend on the centre's colours are chosen once per mode and
    // toggles instead: their errors in all and in the block's own pixels.
    uint32_t InnerLocal;
    uint32_t BorderLocal;
    uint8_t Local[kAmtcMaxWindow];
    int64_t FixedInner, FixedOwn;
    uint32_t InnerTail, BorderTail;
    uint8_t Tail[4];
    // The window pixels (PrepareLaneSources; they stay in place while the
    // window is evaluated).
    const uint8_t* Pixels;
    // Some window pixel's colour is hidden (its colour errors need the mask).
    bool Hidden;
    // Every window pixel in the lanes has alpha 255, and every base colour
    // alpha 15 (working): with a centre pair of alpha 15 too, every entry's
    // alpha decodes to 255 (but a cleared one's).
    bool OpaqueSources, OpaqueBases;
    // Lane -> window pixel (0xFF: none); by half group (eight lanes), the
    // blocks (bit b: 3 x 3 order) that weigh in the lanes' interpolation
    // cells, and those that are their own blocks.
    uint8_t Pixel[kAmtcLaneGroups * kAmtcGroupLanes];
    uint16_t HalfBlocks[kAmtcLaneGroups * 2];
    uint16_t HalfOwnBlocks[kAmtcLaneGroups * 2];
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
// chosen one by one only (the other recipes are left as they are); chooses
// those of them that do not depend on the centre's colours.
// Returns whether no border pixel depends on the centre's colours.
bool BuildLaneWindow(uint32_t centreMode, const AmtcWindowBases& colours, const uint32_t modes[9], uint32_t toggles,
                     const AmtcParams& params, AmtcPixelRecipe* recipes, AmtcLaneWindow& lanes);

// The modulation choice of ChooseModulation4 over the lanes, and the colour
// solve's sums of what it chose:
// `sums` over the pixels inside the border, and at the first step (which
// also chooses the border pixels) `borderSums` over the border. The scratch
// holds the choices of the pixels chosen one by one afterwards that depend
// on the centre's colours (other entries are not written). Null sums are
// not taken.
void EvaluateLaneWindow(const AmtcParams& params, const AmtcLaneWindow& lanes, const AmtcPixelRecipe* recipes,
                        const uint8_t* pixels, uint32_t centreA, uint32_t centreB, AmtcModScratch* scratch,
                        bool firstStep, AmtcErrors& errors, AmtcEndpointSums* sums,
                        AmtcEndpointSums* borderSums);

// Whether the lane kernels (4 and 2 bpp) run their AVX2 build now.
bool AmtcLanesRunAvx2();

} // namespace zyntexture
