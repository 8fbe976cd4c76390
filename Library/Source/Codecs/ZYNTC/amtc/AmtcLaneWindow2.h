// The refinement's window at 2 bpp in lanes. The window's 9 rows of 17
// pixels are split by the parity of their place (row x 17 + column): the
// even pixels always store a modulation value; the odd ones are
// interpolated from their four even neighbours, or store one bit where
// their block does not interpolate. Odd pixel o's neighbours are the even
// pixels o (left), o + 1 (right), o - 8 (above) and o + 9 (below); even
// pixel e's are the odd pixels e - 1, e, e - 9 and e + 8: the same offset
// in every lane, so that ChooseModulation2's passes (choose, interpolate and
// push the residuals back, choose again against the pushed targets,
// interpolate again) run sixteen pixels at a time (AVX2; eight with SSE2
// only), and the colour solve's sums come out of the same passes. What does
// not depend on the candidate is laid out once per window (source pixels),
// once per set of neighbour pairs (bases) or once per mode and toggles. The
// plain path (ChooseModulation2, then EndpointSums over its scratch) is what
// it computes, and what a test compares it with; without SSE2 the plain
// path is used and these functions are never called.
#pragma once

#include "Codecs/ZYNTC/amtc/AmtcWindow.h"

namespace zyntexture {

// Lanes of one parity: 77 even or 76 odd pixels in whole groups of sixteen.
constexpr uint32_t kAmtcHalfLanes = 80;
constexpr uint32_t kAmtcHalfGroups = kAmtcHalfLanes / 16;

struct alignas(32) AmtcLaneHalf {
    // Per mode and toggles: the pixel's colours A and B without the
    // centre's share (64ths of working colours) and the centre's weight.
    int16_t BaseA[4][kAmtcHalfLanes], BaseB[4][kAmtcHalfLanes];
    int16_t CentreWeight[kAmtcHalfLanes];
    // Even: -1 for a one-bit value (entries 0 and 3 only). Odd: -1 for an
    // interpolated pixel, 0 for a one-bit value.
    int16_t Kind[kAmtcHalfLanes];
    // Odd: the weights of the even neighbours left, right, above and below
    // in the interpolated value, in quarters (a missing neighbour's weight
    // goes to the opposite one). Even: how many times the odd neighbour
    // left, right, above and below reads the pixel.
    int16_t Near[4][kAmtcHalfLanes];
    // Even: the pushed residual p over twice the readers n, rounded to even:
    // floor(y / 2n) = mulhi(y, Magic) for y = p + Offset (= p + n + 256 n,
    // never negative), Divisor = 2n; a pixel nobody reads takes n = 1 (its
    // p is 0).
    int16_t Offset[kAmtcHalfLanes], Magic[kAmtcHalfLanes], Divisor[kAmtcHalfLanes];
    // Per window.
    int16_t Source[4][kAmtcHalfLanes];
    int16_t Visible[kAmtcHalfLanes];    // colour errors and residuals kept (-1) or 0 (ZYNTC II hidden colour)
    int16_t AlphaScale[kAmtcHalfLanes]; // alpha error factor: 30 for alpha 0 or 255, else 1
    // Per set of pairs: soft (bilinear) and hard (own block) colours and
    // centre weights.
    int16_t SoftBase[8][kAmtcHalfLanes], HardBase[8][kAmtcHalfLanes];
    int16_t SoftCentre[kAmtcHalfLanes], HardCentre[kAmtcHalfLanes];
    // Fixed by the layout: 32-bit masks in the order the kernel widens its
    // lanes (per group of sixteen, [0]: lanes 0-3 and 8-11, [1]: lanes 4-7
    // and 12-15), -1 for a pixel inside the window border, and for one of
    // the block's own.
    int32_t Inner[kAmtcHalfGroups][2][8];
    int32_t Own[kAmtcHalfGroups][2][8];
    // Block b (3 x 3 order): its weight in the decoder's bilinear upscale
    // at the pixel (64ths); -1 where it is the pixel's own block (whose
    // colours a hard pixel shows, and whose interpolation decides the
    // pixel's kind), and where it is the origin of the pixel's cell (whose
    // hard flag decides). Per eight lanes, the blocks that weigh in, own or
    // head the lanes' cells (bit b: block b).
    int16_t BlockWeight[9][kAmtcHalfLanes], OwnOf[9][kAmtcHalfLanes], CellOf[9][kAmtcHalfLanes];
    uint16_t StepBlocks[kAmtcHalfLanes / 8], StepOwnBlocks[kAmtcHalfLanes / 8], StepCells[kAmtcHalfLanes / 8];
    uint8_t OwnBlock[kAmtcHalfLanes];
    uint8_t OneBit[kAmtcHalfLanes]; // bit k: a one-bit value when the own block's interpolation (mode & 3) is k
    uint8_t Pixel[kAmtcHalfLanes];  // the window pixel, 0xFF for none
};

// How an odd pixel interpolates, for one interpolation of its block: the
// weights of its neighbours (Near's order) and the even neighbours' Near
// entries (slot, lane) it adds one to.
struct AmtcOddReads {
    int16_t Weights[4];
    uint8_t Slot[4], Lane[4];
    uint8_t Count;
};

struct AmtcLaneWindow2 {
    AmtcLaneHalf Even, Odd;
    AmtcOddReads Reads[kAmtcHalfLanes][3]; // by interpolation 1 to 3 (modes 9 to 11)
    // Groups of odd lanes holding a one-bit value, groups of odd lanes
    // holding an interpolated one, and groups of even lanes that no odd
    // pixel reads (bit g: group g).
    uint32_t OddOneBit, OddInterpolated, EvenUnread;
    // Every window pixel has alpha 255, and every base colour alpha 15
    // (working): with a centre pair of alpha 15 too, every colour decodes
    // alpha 255.
    bool OpaqueSources, OpaqueBases;
    // Some source pixel's alpha is 0, or some even pixel's target could
    // reach it: ZYNTC II may hide a colour.
    bool MaybeHidden;
    // What the lanes were last built for: the blocks' hard flags (bit b)
    // and interpolations (two bits a block); kNotBuilt before any build.
    uint32_t BuiltHard, BuiltInterpolation;
};

// Assigns the lanes (once per workspace).
void PrepareLaneLayout2(const AmtcParams& params, AmtcLaneWindow2& lanes);

// Lays out a window's source pixels (once per gathered window).
void PrepareLaneSources2(const AmtcParams& params, const uint8_t* pixels, AmtcLaneWindow2& lanes);

// Lays out the soft and hard colours of a neighbourhood from its working
// colours and centre flags (PrepareWindowColours), once per set of pairs.
void PrepareLaneBases2(const AmtcParams& params, const AmtcWindowBases& colours, AmtcLaneWindow2& lanes);

// Sets the lanes for a centre mode and toggles, as BuildWindowRecipes would
// build the window from the same pairs; redoes only the bases or the kinds
// when the blocks' hard flags or interpolations are what they were.
void BuildLaneWindow2(uint32_t centreMode, const AmtcWindowBases& bases, const uint32_t modes[9], uint32_t toggles,
                      const AmtcParams& params, AmtcLaneWindow2& lanes);

// ChooseModulation2's errors for the centre pair (A, B) and, unless `sums`
// is null, the colour solve's sums of its choices.
void EvaluateLaneWindow2(const AmtcParams& params, const AmtcLaneWindow2& lanes, uint32_t centreA, uint32_t centreB,
                         AmtcErrors& errors, AmtcEndpointSums* sums);

} // namespace zyntexture
