// The values each channel of a pixel format holds, and what a transcode into
// it clips of a texture's values.
#include "ZYNTexLib/Transcode.h"

#include "Codecs/ChannelValue.h"
#include "Codecs/PixelLayout.h"
#include "Codecs/PixelEncoder.h"
#include "Codecs/ProbedTranscode.h"
#include "Codecs/SpecialFormats.h"
#include "Codecs/ValueRange.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>
#include <limits>
#include <mutex>

namespace zyntexture {
namespace {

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
            return {true, -LargestSmallFloat(10), LargestSmallFloat(10), true, true};
        return {width == 32, -kNoBound, kNoBound, true, true};
    case EValueClass::UnsignedFloat:
        if (width == 32)
            return {true, 0.0f, kNoBound, true, true};
        if (width == 16 || width == 11 || width == 10)
            return {true, 0.0f, LargestSmallFloat(width == 16 ? 10 : width - 5), true, true};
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
    SValueRule Rule;
};

// The bounds are given in the terms of the texture's colour space: a
// colour-space transfer reads colour values from 0 up and makes NaN 0, and
// the highest a colour channel holds is what the texture's value that
// reaches it is; a 32-bit float channel holds up to the value the curve
// takes to the largest float, and beyond it infinity.
// A stencil field is an integer in any probe, so the probe reads the value a
// stencil reads through depth, which takes the same source channel where the
// source has neither; a stencil read from a stencil is in its range.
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
    const bool sourceDepthOrStencil =
        !IsCompressedFormat(sourceFormat) && (HasLetter(sourceFormat, 'd') || HasLetter(sourceFormat, 's'));
    const bool stencilViaDepth = !HasLetter(plain, 'd') && !sourceDepthOrStencil;
    uint32_t channels = 0;
    while (channels < 4 && ChannelLetterAt(plain, channels) != 0)
        ++channels;
    SWeighedLayout layout;
    char letters[4] = {0, 0, 0, 0};
    uint8_t widths[4] = {0, 0, 0, 0};
    for (uint32_t i = 0; i < channels; ++i) {
        const uint8_t letter = ChannelLetterAt(plain, i);
        SHeldRange range = letter == 'x'   ? SHeldRange{}
                           : letter == 's' ? (stencilViaDepth ? kUnitRange : SHeldRange{})
                           : enumerated    ? EnumeratedRange(target, types[i])
                                           : FieldRange(types[i], ChannelWidthAt(plain, i));
        if (transfer && CarriesColourTransfer(GetLayoutChannel(i, plain).Channel)) {
            range.Lowest = std::max(range.Lowest, 0.0f);
            range.NaN = false;
            // Every curve keeps 1 (and no bound) as it is.
            if (std::isfinite(range.Highest) && range.Highest != 1.0f) {
                range.Highest = float(ApplyTransfer(back, double(range.Highest)));
            } else if (range.Infinity) {
                const double largest = ApplyTransfer(back, double(std::numeric_limits<float>::max()));
                range.Overflows = largest < double(std::numeric_limits<float>::max());
                if (range.Overflows)
                    range.Highest = float(largest);
            }
        }
        const bool fromColour = (letter == 'l' || letter == 'i') && !sourceGrey && !range.Infinity &&
                                layout.Rule.Channels + (channels - i) + 2 <= 4;
        const char probed = letter != 's' ? char(letter) : stencilViaDepth ? 'd' : 'x';
        for (const uint8_t weighed : fromColour ? std::string("rgb") : std::string(1, probed)) {
            layout.Rule.Ranges[layout.Rule.Channels] = range;
            letters[layout.Rule.Channels] = char(weighed);
            widths[layout.Rule.Channels] = 32;
            ++layout.Rule.Channels;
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
            return {true, -kNoBound, kNoBound, true, true};
        if (valueClass == EValueClass::Signed)
            bound = kSignedUnitRange;
    }
    return bound;
}

// The weighings a transcode to target needs: every value against its
// channel's range in the texture's colour space, and for RGBM and RGBD, whose
// range applies to the values the transfer gives, the highest values again
// in the target's colour space. Each visit weighs its values on its own and
// adds what it found to the total under the lock.
struct SClipWeighing {
    SWeighedLayout Layouts[2];
    uint32_t Count = 0;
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
                Layouts[k].Rule.Weigh(values, pixels, found);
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
    for (uint32_t i = 0; i < layout.Rule.Channels; ++i) {
        const SHeldRange& range = layout.Rule.Ranges[i];
        mayClip |= range.Weighed &&
                   (range.Lowest > bound.Lowest || range.Highest < bound.Highest || (bound.NaN && !range.NaN));
    }
    if (!mayClip)
        return;
    const bool rangeAfterTransfer = (target.PixelFormat == RGBM || target.PixelFormat == RGBD) &&
                                    SelectTransferMode(texture.GetColourSpace(), target.ColourSpace) != 0;
    weighing.Layouts[0] = layout;
    weighing.Layouts[0].Rule.Above = !rangeAfterTransfer;
    weighing.Count = 1;
    if (rangeAfterTransfer) {
        weighing.Layouts[1] = WeighedLayoutOf(target, texture, target.ColourSpace);
        weighing.Layouts[1].Rule.Below = false;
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
    if (IsPixelEncoderFormat(texture.GetPixelFormat()))
        ProbeValues(texture, weighing.Probes(texture, target), target.JobCount);
    else if (!ProbeDecodedValues(texture, weighing.Probes(texture, target), target.JobCount).Ok())
        return {};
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
