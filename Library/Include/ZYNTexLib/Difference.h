// Comparison of two textures: per-channel error metrics and the three kinds of
// difference image. Every operation takes the first texture (the one being
// judged) and the second (the reference) by constant reference, changes
// neither, prints nothing and reports refusal through its result. Differences
// are always first minus second.
#pragma once

#include "ZYNTexLib/Texture.h"

#include <cstdint>
#include <vector>

namespace zyntexture {

// One channel's value of a metric.
struct SChannelError {
    int32_t channel = 0; // ZYNTexLibChannelName
    double value = 0.0;
};

// The result of a metric: one entry per channel both textures hold, in
// ascending channel-name order (r, g, b, a, l, i, d, s), then one value over
// all entries and one over the r, g and b entries.
struct SChannelErrors {
    std::vector<SChannelError> channels;
    double total = 0.0;
    double rgb = 0.0;
};

// Empties a record: no entries, total and rgb 0.
void ClearMetricResult(SChannelErrors& result);

// What the metrics and difference images leave out when they compare two
// textures. Index 0 describes the first texture, 1 the second: the channels
// it holds that the comparison never reads (ZYNTexLibChannelName values,
// ascending; a grey channel stands for red, green and blue, intensity for
// alpha too: read as one of them it counts as read, and each colour it stands
// for that the other texture lacks is listed; an alpha at full opacity in
// every texel of every image equals the opacity the other texture implies
// without one and is not listed, and x is padding, never listed), and its
// numbers of MIP levels, array members and faces, of which the comparison
// covers the smaller. Every depth slice is compared: comparable textures have
// one level-0 size.
struct SUncomparedParts {
    std::vector<int32_t> channels[2];
    uint32_t levels[2] = {};
    uint32_t members[2] = {};
    uint32_t faces[2] = {};
};

// Fills parts for two textures that the metrics can compare. False, parts
// untouched, when they cannot (the metrics' refusal).
[[nodiscard]]
bool FindUncomparedParts(const CZYNTexture& first, const CZYNTexture& second, SUncomparedParts& parts);

// The metrics compare every MIP level, array member, face and depth slice
// that both textures hold (the smaller count of each). Values are compared
// on one scale and reported on the second texture's, the reference's:
// integers count their type's largest value as full scale, floats 1.0, so an
// 8-bit 255 against a 16-bit 65535 differs by 0, an 8-bit reference reports
// 8-bit steps, and a float first texture is read in those steps unrounded.
// Against a float first texture an integer reference is read at float
// precision (each value the float nearest to it, then scaled), so a float
// copy of an 8-bit picture holding each code as its nearest float is equal.
// Equal values, equal infinities and two NaNs differ by 0; a NaN against a
// number is a NaN difference, which every metric carries into its result.
// The four unsigned arguments are reserved; pass 0. On success the record is
// replaced whole; total and rgb are over all entries and over the r, g and b
// entries present (rgb 0 when none is). False when the textures cannot be
// compared (a block-compressed format, a channel not as wide as the channel
// type, other level-0 sizes, no common channel, missing texel data, or a
// channel type or count that has no texel variant); the record is then left
// as it was, except that a refusal after the comparability test leaves it
// reset to one 0 entry per common channel.

// Whether the textures hold the same values wherever the metrics compare
// them, on the same scale, a float's round-off aside: values apart by at
// most 2^-20 of the larger one, and by less than 1/16 of an integer
// reference's step, count as equal; two integer textures must be equal.
// False when any two values are further apart, or when the textures cannot
// be compared. The figures are not touched: the metrics still report such a
// difference.
[[nodiscard]] bool DifferOnlyByRoundOff(const CZYNTexture& first, const CZYNTexture& second);

// Largest |difference| per channel; total and rgb the largest entries.
[[nodiscard]]
bool ComputeMaxDifference(const CZYNTexture& first, const CZYNTexture& second, uint32_t, uint32_t, uint32_t,
                          uint32_t, SChannelErrors& result);
// Mean |difference| per channel; total and rgb the means of the entries.
[[nodiscard]]
bool ComputeMeanError(const CZYNTexture& first, const CZYNTexture& second, uint32_t, uint32_t, uint32_t,
                      uint32_t, SChannelErrors& result);
// Mean squared difference per channel; total and rgb the means of the entries.
[[nodiscard]]
bool ComputeMSE(const CZYNTexture& first, const CZYNTexture& second, uint32_t, uint32_t, uint32_t, uint32_t,
                SChannelErrors& result);
// Square roots of the ComputeMSE entries, total and rgb (the root of the mean
// squared error over the channels).
[[nodiscard]]
bool ComputeRMSError(const CZYNTexture& first, const CZYNTexture& second, uint32_t, uint32_t, uint32_t,
                     uint32_t, SChannelErrors& result);
// sqrt(mean((d - m)^2)) per channel with d the signed difference and m its
// mean, so swapping the textures gives the same values; total and rgb pooled
// as the RMS error pools them, the root of the mean of the channel variances.
// Any refusal leaves the record as it was.
[[nodiscard]]
bool ComputeStandardDeviation(const CZYNTexture& first, const CZYNTexture& second, uint32_t, uint32_t,
                              uint32_t, uint32_t, SChannelErrors& result);
// Peak signal-to-noise ratio in decibels (+infinity for no error). An integer
// second texture: ComputeMSE, on its scale, against the squared peak of its
// channel width, whatever the first holds. Two float textures: each common
// channel of both tone-mapped to 8 bits at every exposure stop of the range
// that channel's values span in the two textures (so a channel's value depends
// on that channel alone), the stops spread over at most `jobs` threads (0 =
// the whole worker pool, 1 = the calling thread only; the value does not
// depend on it), mean squared error averaged over the channel's stops against
// 255^2. total and rgb are the
// decibels of the mean error over all entries and over the r, g, b entries.
// False for an integer first texture against a float second, the record
// untouched.
[[nodiscard]]
bool ComputePSNR(const CZYNTexture& first, const CZYNTexture& second, uint32_t, uint32_t, uint32_t, uint32_t,
                 SChannelErrors& result, uint32_t jobs = 0);

// The colour difference image: a 32-bit float texture of the common channels
// (in ascending channel-name order) over every MIP level, array member and
// face both textures have, holding offset + min(1, |x| * multiplier) per
// colour channel and (1 - min(1, |x| * multiplier)) + offset in alpha, x being
// the first texture's normalised value minus the second's (integers divided by
// their type's maximum, floats as stored: both on one scale).
// The header, metadata included, is the second texture's. Returns the empty
// texture when the pair cannot be compared.
CZYNTexture CreateColourDiffTexture(const CZYNTexture& first, const CZYNTexture& second, float multiplier,
                                    float offset);

// The tolerance difference image: 8-bit r, g, b, one texel per texel of every
// common MIP level, array member and face: black where every common channel
// holds the same value (DifferOnlyByRoundOff's measure), blue where the summed
// |normalised difference| over the common channels is below the tolerance,
// red otherwise. Both textures are read as the metrics read them. Header from
// the second texture. Empty texture when the pair cannot be compared.
CZYNTexture CreateToleranceDiffTexture(const CZYNTexture& first, const CZYNTexture& second, float tolerance);

// The blend difference image: 8 bits per common channel holding
// trunc((first * w + second * (1 - w)) * 255) of the normalised values, held
// to 0..255, w the weight clamped to 0..1. Header from the second texture. Empty
// texture when the pair cannot be compared.
CZYNTexture CreateBlendDiffTexture(const CZYNTexture& first, const CZYNTexture& second, float weight);

} // namespace zyntexture
