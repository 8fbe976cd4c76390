// Representative start pairs of a block and the colour quantisers: what a
// ZYNTC colour word can hold, and the single-colour pair lookup.
#pragma once

#include "Codecs/ZYNTC/amtc/AmtcRecords.h"
#include "Codecs/ZYNTC/amtc/AmtcStatistics.h"

namespace zyntexture {

// Candidate modes of a block in list order; returns the count. `option`
// adds the ZYNTC II hard-transition modes.
uint32_t GetRepStartKinds(const AmtcParams& params, bool option, uint8_t kinds[8]);

// Fills the record's start entries, the distribution slots they name
// (from the block's five distributions) and its mode.
void SetUpStandardRepStarts(AmtcBlockStats& record, const AmtcDistribution dists[kDistCount], uint32_t row,
                            uint32_t column, const AmtcParams& params, AmtcStatsWork& work, const float* weightsA);

// Alpha scales: 0 ZYNTC I (34 k and 255), 1 ZYNTC II colour A translucent
// (34 k up to 238), 2 ZYNTC II colour B translucent (34 k + 17 and 255).
uint8_t QuantiseAlpha(float value, int scale);

// Nearest 8-bit value an n-bit channel (n = 3, 4, 5) stands for; an exact
// midpoint goes down when `down` holds, else up.
uint8_t NearestChannel(float v, int bits, bool down);

// Colour 1 becomes colour A and colour 2 colour B, each reduced to what its
// place in the colour word holds; outputs RGBA8.
void QuantiseColourPair(bool versionII, const float c1[4], const float c2[4], uint32_t& outA, uint32_t& outB);

// The quantised pair that best reproduces one RGBA8 colour (variant 0, 1, 2:
// the best, second and third pair of the chosen blend).
void SingleColourPair(uint32_t colour, bool punch, bool versionII, int variant, uint32_t& outA, uint32_t& outB);

// One channel row of a single-colour table: for each of the 11 options the
// squared error and colour A's and colour B's 8-bit values. Tables: 0 5/5,
// 1 4/5, 2 4/4, 3 3/4, 4 3/5, 5 ZYNTC I alpha, 6 ZYNTC II alpha.
struct AmtcSingleOption {
    uint8_t Error, A, B;
};
const AmtcSingleOption* SingleColourRow(int table, uint8_t value);

// The endpoint fit along a distribution's principal axis over the window
// pixels with a non-zero weight; works in fixed buffers of the window's size.
// `walks`, when given, receives where each restart ended (low and high
// projection, error; kAxisFitRestarts x 3, zero for restarts not walked).
constexpr uint32_t kAxisFitRestarts = 29;
void FitAxisEndpoints(const AmtcParams& params, bool skipCandidates, const uint8_t* pixels, const float* weights,
                      const AmtcDistribution& d, float low[4], float high[4], double* walks = nullptr);
// The same fit with every restart's walk worked out in full, not sharing the
// steps of splits other restarts reached, and the samples nearest each level
// found by a plain scan: what FitAxisEndpoints must equal.
void FitAxisEndpointsReference(const AmtcParams& params, bool skipCandidates, const uint8_t* pixels,
                               const float* weights, const AmtcDistribution& d, float low[4], float high[4],
                               double* walks = nullptr);

// Clusters of the 9 x 9 window (4 bpp only) and the pairs made from them.
void ClusterWindowColours(const AmtcDistribution& d, const uint8_t* pixels, uint32_t& count, uint32_t clusters[5]);
// The same clusters with every round worked out in full and without
// vectors: what ClusterWindowColours must equal.
void ClusterWindowColoursReference(const AmtcDistribution& d, const uint8_t* pixels, uint32_t& count,
                                   uint32_t clusters[5]);
void MakeClusterPairs(bool versionII, uint32_t count, const uint32_t clusters[5], uint32_t row, uint32_t column,
                      AmtcRepStart& entry);

} // namespace zyntexture
