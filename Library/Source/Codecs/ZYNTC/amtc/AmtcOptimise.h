// Block optimisation: for every candidate mode of a block, a local descent
// from its start pairs that alternates the modulation choice with a
// least-squares correction of the two colours, quantised after each step.
#pragma once

#include "Codecs/ZYNTC/amtc/AmtcPlatform.h"
#include "Codecs/ZYNTC/amtc/AmtcWindow.h"

namespace zyntexture {

struct AmtcLaneWindow;
struct AmtcLaneWindow2;

// One optimisation thread's working space.
struct AmtcWorkspace {
    AmtcBuffer<AmtcModScratch> Scratch;
    AmtcBuffer<AmtcPixelRecipe> Recipes;
    AmtcBuffer<uint8_t> Pixels;
    AmtcBuffer<uint8_t> Labels;         // similar-colour regions of a flat window, and
    AmtcBuffer<uint8_t> Order;          // their pixels region by region
    AmtcBuffer<AmtcLaneWindow> Lanes;   // the window of plain 4 bpp evaluations
    AmtcBuffer<AmtcLaneWindow2> Lanes2; // the window of 2 bpp evaluations
    AmtcBuffer<AmtcWindowBases> Bases;  // the pair-only part of the recipes
};
// Allocates the space for params' windows; false when memory runs out. The
// workspace owns it.
[[nodiscard]] bool AllocWorkspace(AmtcWorkspace& ws, const AmtcParams& params);

// Optimises block (row, column) for one iteration; phase stamps its changes
// and evaluations. False only on an internal fault of the modulation choice.
[[nodiscard]] bool OptimiseBlock(const AmtcImage& image, const AmtcIterationSettings& settings, const AmtcParams& params,
                   uint32_t row, uint32_t column, AmtcWorkspace& ws, AmtcPhase phase, const AmtcStatsTable& table);

// The current pair and mode of each of the nine blocks around and including
// a block (the centre's too).
void CurrentPairs(AmtcBlockStats* const neighbours[9], uint32_t pairs[9][2], uint32_t modes[9]);

// The colour solve from the endpoint sums: the changes
// of A and B that best explain the residuals the modulation choice left;
// returns the step code.
int SolveEndpointSums(const AmtcEndpointSums& sums, float deltaA[4], float deltaB[4]);

// The solve's window sums over the scratch's choices. The vector path and
// the plain reference agree.
void EndpointSums(const AmtcModScratch* scratch, uint32_t count, AmtcEndpointSums& sums);
void EndpointSumsReference(const AmtcModScratch* scratch, uint32_t count, AmtcEndpointSums& sums);
// Two sets of window sums added (the border's share and the centre's);
// the vector path and the plain reference agree.
void AddEndpointSums(const AmtcEndpointSums& x, const AmtcEndpointSums& y, AmtcEndpointSums& out);
void AddEndpointSumsReference(const AmtcEndpointSums& x, const AmtcEndpointSums& y, AmtcEndpointSums& out);

// Applies a solved step to (A, B); returns 0, 1 (no useful change) or 2
// (the step was limited).
int AdjustEndpointDelta(int code, const float a[4], const float b[4], float deltaA[4], float deltaB[4],
                        float outA[4], float outB[4]);

// One refinement step: the solve from the window sums, then the step applied
// to the quantised pair (a, b) as AdjustEndpointDelta does; returns its
// report. The colours are set unless the report is 1 (no useful change).
// The vector path and the plain reference agree.
int EndpointStep(const AmtcEndpointSums& sums, uint32_t a, uint32_t b, float outA[4], float outB[4]);
int EndpointStepReference(const AmtcEndpointSums& sums, uint32_t a, uint32_t b, float outA[4], float outB[4]);

// The points on the line through a pair (A, B) that the extra candidates
// start from: for each of the first n of kExtraPointCount factor pairs
// (x0, x1), A + (B - A) x0 and A + (B - A) x1, held to 0-255 where a factor
// lies outside 0-1. The vector path and the plain reference agree.
constexpr int kExtraPointCount = 13;
void ExtraPoints(uint32_t a, uint32_t b, int n, float points[][2][4]);
void ExtraPointsReference(uint32_t a, uint32_t b, int n, float points[][2][4]);

// Keeps a colour inside a distribution's box along its axes. The vector
// path and the plain reference agree.
void ClampToDistribution(const AmtcDistribution& d, float colour[4]);
void ClampToDistributionReference(const AmtcDistribution& d, float colour[4]);

} // namespace zyntexture
