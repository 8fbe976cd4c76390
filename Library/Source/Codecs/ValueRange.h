// The one rule for what a save loses: a span of values weighed against the
// range each channel of the stored value holds. Encodes, picture copies and
// channel copies all call it from the pass that already reads the values.
#pragma once

#include "ZYNTexLib/Transcode.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace zyntexture {

constexpr float kNoBound = std::numeric_limits<float>::infinity();

// What one channel holds; Weighed is false where nothing is known of it or
// it holds nothing. A channel with Infinity holds infinity of the signs its
// range reaches, one with NaN holds NaN; one without stores infinity as its
// highest value, negative infinity as its lowest, NaN as 0. Finite values
// past the highest become it, or infinity where the channel Overflows.
struct SHeldRange {
    bool Weighed = false;
    float Lowest = -kNoBound;
    float Highest = kNoBound;
    bool Infinity = false;
    bool NaN = false;
    bool Overflows = false;
};

constexpr SHeldRange kUnitRange = {true, 0.0f, 1.0f};
constexpr SHeldRange kSignedUnitRange = {true, -1.0f, 1.0f};

// Pixels of Channels interleaved values, each channel against its range.
// Below and Above choose which side of the ranges is weighed.
struct SValueRule {
    uint32_t Channels = 0;
    SHeldRange Ranges[4];
    bool Below = true;
    bool Above = true;

    // Adds to clipped what the pixels lose, as SClippedValues records it.
    template <typename Value>
    void Weigh(const Value* values, size_t pixels, SClippedValues& clipped) const
    {
        for (size_t p = 0; p < pixels; ++p)
            for (uint32_t c = 0; c < Channels; ++c) {
                const SHeldRange& range = Ranges[c];
                const Value value = values[p * Channels + c];
                // Each bound is tested once; most values lie between them and
                // take two comparisons. An unweighed range is looked at only
                // for the values past its bounds.
                if (!(value >= range.Lowest))
                    WeighLow(range, value, clipped);
                else if (value > range.Highest)
                    WeighHigh(range, value, clipped);
            }
    }

private:
    // value is NaN or lies below the range.
    template <typename Value>
    void WeighLow(const SHeldRange& range, Value value, SClippedValues& clipped) const
    {
        if (!range.Weighed)
            return;
        if (std::isnan(value)) {
            clipped.NaN |= !range.NaN;
            return;
        }
        // Negative infinity lies below every range; a signed float holds it.
        if (std::isinf(value) && range.Infinity && range.Lowest < 0.0f)
            return;
        if (Below && (!clipped.Below || value < clipped.LowestValue)) {
            clipped.Below = true;
            clipped.Lowest = range.Lowest;
            clipped.LowestValue = float(value);
        }
    }

    // value lies above the range.
    template <typename Value>
    void WeighHigh(const SHeldRange& range, Value value, SClippedValues& clipped) const
    {
        if (!range.Weighed || !Above)
            return;
        if (std::isinf(value)) {
            if (range.Infinity)
                return;
            if (!clipped.Infinite || range.Highest > clipped.InfiniteBecomes)
                clipped.InfiniteBecomes = range.Highest;
            clipped.Infinite = true;
        } else if (!clipped.Above || value > clipped.HighestValue) {
            clipped.Above = true;
            clipped.Highest = range.Overflows ? kNoBound : range.Highest;
            clipped.HighestValue = float(value);
        }
    }
};

// What a transcode of the texture to target would clip, as TranscodeTexture
// weighs it, without converting the texture. Nothing is reported for a
// texture that does not convert. The values are weighed in one pass, a band
// at a time; a compressed texture is decoded an image at a time (a Basis
// texture, whose images share its codebooks, whole).
SClippedValues FindClippedValues(const CZYNTexture& texture, const STranscodeOptions& target);

// True when clipped records any loss.
inline bool ClipsAnything(const SClippedValues& clipped)
{
    return clipped.Below || clipped.Above || clipped.Infinite || clipped.NaN;
}

} // namespace zyntexture
