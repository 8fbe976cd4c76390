// The common row format of every comparison: each texture's texels read into
// doubles, one per common channel, on a scale the caller chooses. Only the
// reading knows the texel variants (28 instances, one per variant); everything
// that compares two rows is written once for every pair of variants.
#pragma once

#include "Difference/Comparability.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zyntexture {

// One texture's side of a comparison: where its texels are and how to read
// the common channels out of them.
struct SRowReader {
    const uint8_t* data = nullptr; // first texel of the surface
    uint32_t variableType = 0;     // picks the element type
    uint32_t channels = 0;         // texel stride in elements
    uint32_t entries = 0;          // common channels read per texel (1..4)
    uint32_t positions[4] = {};    // element of each common channel within a texel
    double numerator = 1.0;        // every element is read as element * numerator / denominator
    double denominator = 1.0;
    // Read as float(element / denominator) * numerator instead: an integer
    // at the precision a float texture would hold it.
    bool throughFloat = false;
};

// Full scale of a variable type: the largest value of an integer type, 1 for
// the float types, 0 above 13.
double FullScale(uint32_t variableType);

// Texels [first, first + count) of the reader's surface, reader.entries
// doubles per texel in list order, into out. False, nothing written, for a
// variable type above 13, a channel count outside 1..4, more than four entries
// or a position at or past the channel count.
[[nodiscard]] bool ReadScaledTexels(const SRowReader& reader, uint64_t first, size_t count, double* out);

// Texels per row of ForEachScaledRow.
constexpr size_t kRowTexels = 256;

// Reads both surfaces row by row and calls rowFn(firstTexel, valuesA, valuesB,
// count) for each row, count at most kRowTexels. False when a reader refuses
// (before any call, since the refusal does not depend on the row).
template <typename RowFn>
[[nodiscard]] bool ForEachScaledRow(const SRowReader& a, const SRowReader& b, uint64_t texels, RowFn&& rowFn)
{
    double valuesA[kRowTexels * 4], valuesB[kRowTexels * 4];
    for (uint64_t first = 0; first < texels; first += kRowTexels) {
        const size_t count = size_t(std::min<uint64_t>(kRowTexels, texels - first));
        if (!ReadScaledTexels(a, first, count, valuesA) || !ReadScaledTexels(b, first, count, valuesB))
            return false;
        rowFn(first, static_cast<const double*>(valuesA), static_cast<const double*>(valuesB), count);
    }
    return true;
}

// One surface (a MIP level of one array member and one face, every depth
// slice) that both textures hold.
struct SSurfacePair {
    uint32_t level = 0, member = 0, face = 0;
    const uint8_t* first = nullptr;
    const uint8_t* second = nullptr;
    uint64_t texels = 0;
};

// What a comparison of two textures works from: the comparability outputs and
// every surface both textures hold, level by level, then array member, then
// face.
struct SComparison {
    ZYNTexLibPixelFormat format = 0; // the common channels at the caller's bit width
    CommonChannelList list;
    ChannelIndexMap mapA = {};
    ChannelIndexMap mapB = {};
    uint32_t levels = 0, members = 0, faces = 0; // the smaller count of each
    std::vector<SSurfacePair> surfaces;
    uint64_t texels = 0; // over all surfaces
};

// Tests the pair (CheckTexturesComparable with bitWidth) and lists the common
// surfaces. False when the pair cannot be compared or either texture's data
// does not hold every byte its header describes.
[[nodiscard]]
bool PrepareComparison(const CZYNTexture& first, const CZYNTexture& second, uint8_t bitWidth, SComparison& out);

// A reader of one surface of the first (isFirst) or second texture of a
// prepared comparison, scaled by numerator / denominator.
SRowReader MakeRowReader(const CZYNTexture& texture, const SComparison& comparison, bool isFirst,
                         const uint8_t* surface, double numerator, double denominator);

// The readers of one surface that both textures of a prepared comparison
// hold, every value on a scale whose full scale is `full`: an integer element
// read as element * full / its type's largest value, a float as element *
// full, a texture already on that scale as stored. Against a float first
// texture an integer second is read at float precision (the float nearest to
// element / largest value, then scaled), so that a float copy holding each
// code as its nearest float reads the same values. Every comparison, figures
// and pictures alike, reads its textures so. False when a channel type has no
// full scale.
[[nodiscard]] bool MakeReaderPair(const CZYNTexture& first, const CZYNTexture& second, const SComparison& comparison,
                                  const SSurfacePair& surface, double full, SRowReader& a, SRowReader& b);

// The difference a - b of two values on one scale, in which equal values
// (equal infinities too) and two NaNs differ by 0, while a NaN against a
// number gives NaN.
inline double DifferenceOf(double a, double b)
{
    const double d = a - b;
    if (d == d)
        return d;
    return a == b || (a != a && b != b) ? 0.0 : d;
}

// What single-precision round-off can move a value read by MakeReaderPair on
// the scale `full`, besides its relative part: below 1/16 of an integer
// second texture's step, anything against a float one. Two integer textures
// hold no round-off: 0.
double RoundOffStepLimit(const CZYNTexture& first, const CZYNTexture& second, double full);

// Whether two values on one scale differ by no more than single-precision
// round-off: equal (DifferenceOf), or apart by at most 2^-20 of the larger
// magnitude (eight steps of a float's last bit) and by less than stepLimit.
inline bool IsRoundOff(double a, double b, double stepLimit)
{
    const double d = std::fabs(DifferenceOf(a, b));
    return d == 0.0 || (d <= std::ldexp(std::max(std::fabs(a), std::fabs(b)), -20) && d < stepLimit);
}

} // namespace zyntexture
