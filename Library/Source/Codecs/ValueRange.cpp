// The values each channel of a pixel format holds, and what a transcode into
// it clips of a texture's values.
#include "ZYNTexLib/Transcode.h"

#include "Codecs/ChannelValue.h"
#include "Codecs/SpecialFormats.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>

namespace zyntexture {
namespace {

constexpr float kNoBound = std::numeric_limits<float>::infinity();

// What one channel holds; Weighed is false where nothing is known of it or
// it holds nothing (x).
struct SHeldRange {
    bool Weighed = false;
    float Lowest = -kNoBound;
    float Highest = kNoBound;
};

constexpr SHeldRange kUnitRange = {true, 0.0f, 1.0f};
constexpr SHeldRange kSignedUnitRange = {true, -1.0f, 1.0f};

// The largest finite float of five exponent bits and the given mantissa bits.
float LargestSmallFloat(uint32_t mantissaBits)
{
    return SmallFloatToFloat((30u << mantissaBits) | LowMask(mantissaBits), mantissaBits, 0);
}

// A channel-list field of the type and width, as the pixel encoder writes it.
SHeldRange FieldRange(uint32_t type, uint32_t width)
{
    switch (ClassOfType(type)) {
    case EValueClass::Unsigned:
        return kUnitRange;
    case EValueClass::Signed:
        return kSignedUnitRange;
    case EValueClass::Float:
        if (width == 16)
            return {true, -LargestSmallFloat(10), LargestSmallFloat(10)};
        return {width == 32, -kNoBound, kNoBound};
    case EValueClass::UnsignedFloat:
        if (width == 32)
            return {true, 0.0f, kNoBound};
        if (width == 16 || width == 11 || width == 10)
            return {true, 0.0f, LargestSmallFloat(width == 16 ? 10 : width - 5)};
        return {};
    }
    return {};
}

// Enumerated formats that keep float values, and the highest each holds; none
// holds a negative value. RGBM and RGBD hold up to their range.
struct SFloatFormatRange {
    ZYNTexLibPixelFormat Format;
    float Highest;
};

constexpr SFloatFormatRange kFloatFormatRanges[] = {
    {SharedExponentR9G9B9E5, kSharedExponentLargest},
    {RGBM, 0.0f},
    {RGBD, 0.0f},
    {ZYNTCI_HDR_6bpp, kNoBound},
    {ZYNTCI_HDR_8bpp, kNoBound},
    {ZYNTCII_HDR_6bpp, kNoBound},
    {ZYNTCII_HDR_8bpp, kNoBound},
};

SHeldRange EnumeratedRange(const STranscodeOptions& target, uint32_t workingType)
{
    switch (ClassOfType(workingType)) {
    case EValueClass::Unsigned:
        return kUnitRange;
    case EValueClass::Signed:
        return kSignedUnitRange;
    default:
        break;
    }
    for (const SFloatFormatRange& row : kFloatFormatRanges)
        if (row.Format == target.PixelFormat)
            return {true, 0.0f,
                    target.PixelFormat == RGBM || target.PixelFormat == RGBD ? std::max(1.0f, target.MaxRange)
                                                                              : row.Highest};
    return {};
}

bool CarriesColour(uint8_t letter)
{
    return letter == 'r' || letter == 'g' || letter == 'b' || letter == 'l' || letter == 'i';
}

// The target's channels, each as a 32-bit float, with what each holds.
struct SWeighedLayout {
    ZYNTexLibPixelFormat Floats = 0;
    uint32_t Positions = 0;
    SHeldRange Ranges[4];
};

// The bounds are given in the terms of the texture's colour space: a
// colour-space transfer reads colour values from 0 up, and the highest a
// colour channel holds is what the texture's value that reaches it is.
SWeighedLayout WeighedLayoutOf(const STranscodeOptions& target, uint32_t sourceColourSpace)
{
    ZYNTexLibPixelFormat plain = target.PixelFormat;
    uint32_t types[4];
    std::copy(std::begin(target.ChannelTypes), std::end(target.ChannelTypes), types);
    const bool enumerated = IsCompressedFormat(plain);
    if (enumerated) {
        STranscodeOptions working;
        EnumeratedWorkingTarget(
            CZYNTextureHeader(target.PixelFormat, 1, 1, target.ColourSpace, target.ChannelTypes[0]), working);
        plain = working.PixelFormat;
        std::copy(std::begin(working.ChannelTypes), std::end(working.ChannelTypes), types);
    }
    const bool transfer = SelectTransferMode(sourceColourSpace, target.ColourSpace) != 0;
    const uint32_t back = SelectTransferMode(target.ColourSpace, sourceColourSpace);
    SWeighedLayout layout;
    char letters[4] = {0, 0, 0, 0};
    uint8_t widths[4] = {0, 0, 0, 0};
    for (uint32_t i = 0; i < 4 && ChannelLetterAt(plain, i) != 0; ++i) {
        const uint8_t letter = ChannelLetterAt(plain, i);
        SHeldRange range = letter == 'x'   ? SHeldRange{}
                           : letter == 's' ? kUnitRange
                           : enumerated    ? EnumeratedRange(target, types[i])
                                           : FieldRange(types[i], ChannelWidthAt(plain, i));
        if (transfer && CarriesColour(letter)) {
            range.Lowest = std::max(range.Lowest, 0.0f);
            // Every curve keeps 1 (and no bound) as it is.
            if (std::isfinite(range.Highest) && range.Highest != 1.0f)
                range.Highest = float(ApplyTransfer(back, double(range.Highest)));
        }
        layout.Ranges[i] = range;
        letters[i] = char(letter);
        widths[i] = 32;
        layout.Positions = i + 1;
    }
    layout.Floats = MakePixelFormat(letters[0], letters[1], letters[2], letters[3], widths[0], widths[1],
                                    widths[2], widths[3]);
    return layout;
}

// The range every value of the texture lies in by its channel types alone:
// 0 to 1 for unsigned integers, -1 to 1 when some are signed, none with floats.
SHeldRange SourceBound(const CZYNTexture& texture)
{
    ZYNTexLibPixelFormat format = texture.GetPixelFormat();
    uint32_t types[4];
    std::fill(std::begin(types), std::end(types), texture.GetChannelType());
    if (IsCompressedFormat(format)) {
        STranscodeOptions working;
        EnumeratedWorkingTarget(texture, working);
        format = working.PixelFormat;
        std::copy(std::begin(working.ChannelTypes), std::end(working.ChannelTypes), types);
    } else {
        texture.GetChannelTypes(types);
    }
    SHeldRange bound = kUnitRange;
    for (uint32_t i = 0; i < std::min(4u, GetChannelCount(format)); ++i) {
        const EValueClass valueClass = ClassOfType(types[i]);
        if (valueClass == EValueClass::Float || valueClass == EValueClass::UnsignedFloat)
            return {true, -kNoBound, kNoBound};
        if (valueClass == EValueClass::Signed)
            bound = kSignedUnitRange;
    }
    return bound;
}

// Converts the texture to the weighed layout in the colour space and records
// the finite values below (with below) and above (with above) their channel's range.
void WeighValues(const CZYNTexture& texture, const SWeighedLayout& layout, uint32_t colourSpace, uint32_t jobs,
                 bool below, bool above, SClippedValues& clipped)
{
    CZYNTexture floats = texture;
    STranscodeOptions options;
    options.PixelFormat = layout.Floats;
    std::fill(std::begin(options.ChannelTypes), std::end(options.ChannelTypes), uint32_t(SignedFloat));
    options.ColourSpace = colourSpace;
    options.JobCount = jobs;
    if (!TranscodeTexture(floats, options).Ok())
        return;
    const size_t count = std::min<uint64_t>(floats.GetDataSize(), floats.Data.size()) / sizeof(float);
    for (size_t at = 0; at < count; ++at) {
        const SHeldRange& range = layout.Ranges[at % layout.Positions];
        float value;
        std::memcpy(&value, floats.Data.data() + at * sizeof(float), sizeof(float));
        if (!range.Weighed || !std::isfinite(value))
            continue;
        if (below && value < range.Lowest && (!clipped.Below || value < clipped.LowestValue)) {
            clipped.Below = true;
            clipped.Lowest = range.Lowest;
            clipped.LowestValue = value;
        }
        if (above && value > range.Highest && (!clipped.Above || value > clipped.HighestValue)) {
            clipped.Above = true;
            clipped.Highest = range.Highest;
            clipped.HighestValue = value;
        }
    }
}

} // namespace

SClippedValues FindClippedValues(const CZYNTexture& texture, const STranscodeOptions& target)
{
    SClippedValues clipped;
    const SWeighedLayout layout = WeighedLayoutOf(target, texture.GetColourSpace());
    const SHeldRange bound = SourceBound(texture);
    bool mayClip = false;
    for (uint32_t i = 0; i < layout.Positions; ++i) {
        const SHeldRange& range = layout.Ranges[i];
        mayClip |= range.Weighed && (range.Lowest > bound.Lowest || range.Highest < bound.Highest);
    }
    if (!mayClip)
        return clipped;
    // The range of RGBM and RGBD applies to the values the transfer gives:
    // they are weighed against it in the target's colour space.
    const bool rangeAfterTransfer = (target.PixelFormat == RGBM || target.PixelFormat == RGBD) &&
                                    SelectTransferMode(texture.GetColourSpace(), target.ColourSpace) != 0;
    WeighValues(texture, layout, texture.GetColourSpace(), target.JobCount, true, !rangeAfterTransfer, clipped);
    if (rangeAfterTransfer)
        WeighValues(texture, WeighedLayoutOf(target, target.ColourSpace), target.ColourSpace, target.JobCount, false,
                    true, clipped);
    return clipped;
}

} // namespace zyntexture
