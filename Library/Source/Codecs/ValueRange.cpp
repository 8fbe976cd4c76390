// The values each channel of a pixel format holds, and what a transcode into
// it clips of a texture's values.
#include "ZYNTexLib/Transcode.h"

#include "Codecs/ChannelValue.h"
#include "Codecs/CodecDispatch.h"
#include "Codecs/PixelLayout.h"
#include "Codecs/PixelEncoder.h"
#include "Codecs/SpecialFormats.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>
#include <limits>
#include <mutex>

namespace zyntexture {
namespace {

constexpr float kNoBound = std::numeric_limits<float>::infinity();

// What one channel holds; Weighed is false where nothing is known of it or
// it holds nothing (x). A float channel holds NaN and infinity (of the signs
// it holds) besides its range.
struct SHeldRange {
    bool Weighed = false;
    float Lowest = -kNoBound;
    float Highest = kNoBound;
    bool Specials = false;
};

constexpr SHeldRange kUnitRange = {true, 0.0f, 1.0f, false};
constexpr SHeldRange kSignedUnitRange = {true, -1.0f, 1.0f, false};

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
            return {true, -LargestSmallFloat(10), LargestSmallFloat(10), true};
        return {width == 32, -kNoBound, kNoBound, true};
    case EValueClass::UnsignedFloat:
        if (width == 32)
            return {true, 0.0f, kNoBound, true};
        if (width == 16 || width == 11 || width == 10)
            return {true, 0.0f, LargestSmallFloat(width == 16 ? 10 : width - 5), true};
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
                                                                              : row.Highest,
                    false};
    return {};
}

bool HasLetter(ZYNTexLibPixelFormat format, uint8_t letter)
{
    for (uint32_t i = 0; i < 4; ++i)
        if (ChannelLetterAt(format, i) == letter)
            return true;
    return false;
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
SWeighedLayout WeighedLayoutOf(const STranscodeOptions& target, const CZYNTextureHeader& source,
                               uint32_t sourceColourSpace)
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
    // A luminance or intensity made from colour reads each colour as the
    // channel holds it: the colours are weighed in its place.
    const ZYNTexLibPixelFormat sourceFormat = source.GetPixelFormat();
    const bool sourceGrey = IsCompressedFormat(sourceFormat) || HasLetter(sourceFormat, 'l') ||
                            HasLetter(sourceFormat, 'i');
    uint32_t channels = 0;
    while (channels < 4 && ChannelLetterAt(plain, channels) != 0)
        ++channels;
    SWeighedLayout layout;
    char letters[4] = {0, 0, 0, 0};
    uint8_t widths[4] = {0, 0, 0, 0};
    for (uint32_t i = 0; i < channels; ++i) {
        const uint8_t letter = ChannelLetterAt(plain, i);
        SHeldRange range = letter == 'x'   ? SHeldRange{}
                           : letter == 's' ? kUnitRange
                           : enumerated    ? EnumeratedRange(target, types[i])
                                           : FieldRange(types[i], ChannelWidthAt(plain, i));
        if (transfer && CarriesColourTransfer(GetLayoutChannel(i, plain).Channel)) {
            range.Lowest = std::max(range.Lowest, 0.0f);
            // Every curve keeps 1 (and no bound) as it is.
            if (std::isfinite(range.Highest) && range.Highest != 1.0f)
                range.Highest = float(ApplyTransfer(back, double(range.Highest)));
        }
        const bool fromColour = (letter == 'l' || letter == 'i') && !sourceGrey && !range.Specials &&
                                layout.Positions + (channels - i) + 2 <= 4;
        for (const uint8_t weighed : fromColour ? std::string("rgb") : std::string(1, char(letter))) {
            layout.Ranges[layout.Positions] = range;
            letters[layout.Positions] = char(weighed);
            widths[layout.Positions] = 32;
            ++layout.Positions;
        }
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

// What one visit of the values clips, as SClippedValues records it.
void WeighSpan(const SWeighedLayout& layout, bool below, bool above, const float* values, uint32_t pixels,
               SClippedValues& clipped)
{
    for (uint32_t p = 0; p < pixels; ++p)
        for (uint32_t c = 0; c < layout.Positions; ++c) {
            const SHeldRange& range = layout.Ranges[c];
            const float value = values[size_t(p) * layout.Positions + c];
            // Most values lie in their range: one test each (false for NaN).
            if (!range.Weighed || (value >= range.Lowest && value <= range.Highest))
                continue;
            if (std::isnan(value)) {
                clipped.NaN |= !range.Specials;
                continue;
            }
            // A float channel keeps infinity of the signs it holds.
            if (std::isinf(value) && range.Specials && (value > 0.0f || range.Lowest < 0.0f))
                continue;
            if (below && value < range.Lowest && (!clipped.Below || value < clipped.LowestValue)) {
                clipped.Below = true;
                clipped.Lowest = range.Lowest;
                clipped.LowestValue = value;
            }
            if (!above || !(value > range.Highest))
                continue;
            if (std::isinf(value)) {
                if (!clipped.Infinite || range.Highest > clipped.InfiniteBecomes)
                    clipped.InfiniteBecomes = range.Highest;
                clipped.Infinite = true;
            } else if (!clipped.Above || value > clipped.HighestValue) {
                clipped.Above = true;
                clipped.Highest = range.Highest;
                clipped.HighestValue = value;
            }
        }
}

bool ClipsAnything(const SClippedValues& clipped)
{
    return clipped.Below || clipped.Above || clipped.Infinite || clipped.NaN;
}

// The weighings a transcode to target needs: every value against its
// channel's range in the texture's colour space, and for RGBM and RGBD, whose
// range applies to the values the transfer gives, the highest values again
// in the target's colour space. Each visit weighs its values on its own and
// adds what it found to the total under the lock.
struct SClipWeighing {
    SWeighedLayout Layouts[2];
    uint32_t Count = 0;
    bool Below[2] = {true, false};
    bool Above[2] = {true, true};
    std::mutex Lock;
    SClippedValues Total;

    std::vector<SValueProbe> Probes(const CZYNTexture& texture, const STranscodeOptions& target)
    {
        const uint32_t colourSpaces[2] = {texture.GetColourSpace(), target.ColourSpace};
        std::vector<SValueProbe> probes;
        for (uint32_t k = 0; k < Count; ++k) {
            SValueProbe probe;
            probe.Floats.PixelFormat = Layouts[k].Floats;
            std::fill(std::begin(probe.Floats.ChannelTypes), std::end(probe.Floats.ChannelTypes),
                      uint32_t(SignedFloat));
            probe.Floats.ColourSpace = colourSpaces[k];
            probe.Floats.JobCount = target.JobCount;
            probe.Visit = [this, k](const float* values, uint32_t pixels) {
                SClippedValues found;
                WeighSpan(Layouts[k], Below[k], Above[k], values, pixels, found);
                if (!ClipsAnything(found))
                    return;
                std::lock_guard<std::mutex> hold(Lock);
                AddClippedValues(Total, found);
            };
            probes.push_back(std::move(probe));
        }
        return probes;
    }
};

// Fills the weighings a transcode of texture to target needs; none when
// nothing can be clipped.
void PlanWeighing(const CZYNTexture& texture, const STranscodeOptions& target, SClipWeighing& weighing)
{
    const SWeighedLayout layout = WeighedLayoutOf(target, texture, texture.GetColourSpace());
    const SHeldRange bound = SourceBound(texture);
    bool mayClip = false;
    for (uint32_t i = 0; i < layout.Positions; ++i) {
        const SHeldRange& range = layout.Ranges[i];
        mayClip |= range.Weighed && (range.Lowest > bound.Lowest || range.Highest < bound.Highest);
    }
    if (!mayClip)
        return;
    const bool rangeAfterTransfer = (target.PixelFormat == RGBM || target.PixelFormat == RGBD) &&
                                    SelectTransferMode(texture.GetColourSpace(), target.ColourSpace) != 0;
    weighing.Layouts[0] = layout;
    weighing.Above[0] = !rangeAfterTransfer;
    weighing.Count = 1;
    if (rangeAfterTransfer) {
        weighing.Layouts[1] = WeighedLayoutOf(target, texture, target.ColourSpace);
        weighing.Count = 2;
    }
}

} // namespace

void AddClippedValues(SClippedValues& all, const SClippedValues& more)
{
    if (more.Below && (!all.Below || more.LowestValue < all.LowestValue)) {
        all.Below = true;
        all.Lowest = more.Lowest;
        all.LowestValue = more.LowestValue;
    }
    if (more.Above && (!all.Above || more.HighestValue > all.HighestValue)) {
        all.Above = true;
        all.Highest = more.Highest;
        all.HighestValue = more.HighestValue;
    }
    if (more.Infinite && (!all.Infinite || more.InfiniteBecomes > all.InfiniteBecomes))
        all.InfiniteBecomes = more.InfiniteBecomes;
    all.Infinite |= more.Infinite;
    all.NaN |= more.NaN;
}

SClippedValues FindClippedValues(const CZYNTexture& texture, const STranscodeOptions& target)
{
    SClipWeighing weighing;
    PlanWeighing(texture, target, weighing);
    if (weighing.Count == 0)
        return {};
    // A compressed texture is weighed by the values its codec decodes to.
    if (!IsPixelEncoderFormat(texture.GetPixelFormat())) {
        CZYNTexture decoded;
        if (!DecompressTexture(texture, decoded).Ok())
            return {};
        ProbeValues(decoded, weighing.Probes(decoded, target), target.JobCount);
    } else {
        ProbeValues(texture, weighing.Probes(texture, target), target.JobCount);
    }
    return weighing.Total;
}

CResult TranscodeTexture(CZYNTexture& texture, const STranscodeOptions& options, SClippedValues& clipped)
{
    SClipWeighing weighing;
    PlanWeighing(texture, options, weighing);
    const CResult result = TranscodeProbed(texture, options, weighing.Probes(texture, options));
    clipped = weighing.Total;
    return result;
}

} // namespace zyntexture
