// The values each channel of a pixel format holds, and what a transcode into
// it clips of a texture's values.
#include "ZYNTexLib/Transcode.h"

#include "Codecs/ChannelSteps.h"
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

// What both ranges hold: a value lost to either is lost.
SHeldRange Narrower(const SHeldRange& a, const SHeldRange& b)
{
    if (!a.Weighed || !b.Weighed)
        return a.Weighed ? a : b;
    SHeldRange both = b.Highest < a.Highest ? b : a;
    both.Lowest = std::max(a.Lowest, b.Lowest);
    both.Infinity = a.Infinity && b.Infinity;
    both.NaN = a.NaN && b.NaN;
    return both;
}

// Channels of the values a weighing reads, each as a 32-bit float in
// ColourSpace, with what each holds.
struct SWeighedLayout {
    ZYNTexLibPixelFormat Floats = 0;
    uint32_t ColourSpace = 0;
    SValueRule Rule;

    // Weighs the channel of the letter against range too; a letter weighed
    // already holds only what both ranges hold.
    void Add(uint8_t letter, const SHeldRange& range)
    {
        for (uint32_t c = 0; c < Rule.Channels; ++c)
            if (ChannelLetterAt(Floats, c) == letter) {
                Rule.Ranges[c] = Narrower(Rule.Ranges[c], range);
                return;
            }
        const uint32_t c = Rule.Channels++;
        Rule.Ranges[c] = range;
        Floats |= ZYNTexLibPixelFormat(letter) << (8 * c) | ZYNTexLibPixelFormat(32) << (32 + 8 * c);
    }
};

// What a colour channel holds of the texture's values where a colour-space
// transfer back from the target's colour space (back) reads them: values
// from 0 up, NaN as 0; the highest is what the texture's value that reaches
// it is, and a 32-bit float holds up to the value the curve takes to the
// largest float, beyond it infinity.
SHeldRange ThroughTransfer(SHeldRange range, uint32_t back)
{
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
    return range;
}

// How a conversion to the plain target reads each of its channels from the
// texture: the steps the pixel encoder resolves between the two layouts (a
// format it does not read itself as decoded). Empty where a layout cannot be
// built, which the conversion refuses as well.
std::vector<SChannelStep> ResolveReads(const CZYNTextureHeader& source, ZYNTexLibPixelFormat plain,
                                       const uint32_t types[4], uint32_t colourSpace)
{
    SChannelLayout from, to;
    uint32_t fromTypes[4], toTypes[4];
    InitLayout(source, from, fromTypes);
    if (from.BitsPerPixel % 8 != 0 || BuildChannels(from, fromTypes) != 0)
        return {};
    // A special format is read as the pixels it decodes to; their layout is
    // made from the format's own, so it needs a place of its own.
    const SSpecialFormat special = DescribeSpecialFormat(from);
    SChannelLayout decoded;
    if (special.Kind != ESpecialKind::None)
        MakeDecodedLayout(special, decoded);
    const SChannelLayout& pixels = special.Kind != ESpecialKind::None ? decoded : from;
    CZYNTextureHeader target(plain, 1, 1, colourSpace, types[0]);
    target.SetChannelTypes(types);
    InitLayout(target, to, toTypes);
    if (to.BitsPerPixel % 8 != 0 || BuildChannels(to, toTypes) != 0)
        return {};
    std::vector<SChannelStep> steps;
    ResolveSources(pixels, to, 0, steps);
    return steps;
}

const SChannelStep* ReadOf(const std::vector<SChannelStep>& reads, uint32_t channel)
{
    for (const SChannelStep& step : reads)
        if (step.Out.Channel == channel)
            return &step;
    return nullptr;
}

// The letter of the texture's channel that a stencil reads. A stencil field
// is an integer in any probe, so the probe reads that channel in its place;
// 0 where the stencil reads a stencil, which is in its range, or nothing.
uint8_t StencilReadLetter(const std::vector<SChannelStep>& reads)
{
    const SChannelStep* step = ReadOf(reads, LC_S);
    if (!step || step->Source != SChannelStep::ESource::Raw)
        return 0;
    for (const uint8_t letter : {'r', 'g', 'b', 'a', 'l', 'i', 'd'})
        if (ChannelOfLetter(letter) == step->In.Channel)
            return letter;
    return 0;
}

// The bounds are given in the terms of the texture's colour space (see
// ThroughTransfer). Depth and the other channels are weighed as what they
// are, a stencil as the value it reads and holds from 0 to 1, unused bits
// (x) not at all.
// A luminance or intensity made from colour reads each colour: an integer one
// as its channel holds it, so the colours are weighed in its place. A float
// one keeps the colours' range and is weighed itself; where it reads them
// from 0 up with NaN as 0 (unless they and it are signed floats, both
// linear), the colours are weighed for that as a 32-bit float colour
// channel holds them, where greyColours is given: in this layout where it
// has room, in greyColours otherwise.
SWeighedLayout WeighedLayoutOf(const STranscodeOptions& target, const CZYNTextureHeader& source,
                               uint32_t sourceColourSpace, SWeighedLayout* greyColours = nullptr)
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
    const ZYNTexLibPixelFormat sourceFormat = source.GetPixelFormat();
    const bool sourceGrey = IsCompressedFormat(sourceFormat) || HasLetter(sourceFormat, 'l') ||
                            HasLetter(sourceFormat, 'i');
    const bool readsFallBack =
        HasLetter(plain, 's') || (!sourceGrey && (HasLetter(plain, 'l') || HasLetter(plain, 'i')));
    const std::vector<SChannelStep> reads =
        readsFallBack ? ResolveReads(source, plain, types, target.ColourSpace) : std::vector<SChannelStep>();
    uint32_t channels = 0;
    while (channels < 4 && ChannelLetterAt(plain, channels) != 0)
        ++channels;
    SWeighedLayout layout;
    layout.ColourSpace = sourceColourSpace;
    for (uint32_t i = 0; i < channels; ++i) {
        const uint8_t letter = ChannelLetterAt(plain, i);
        const uint8_t probed = letter == 's' ? StencilReadLetter(reads) : letter == 'x' ? 0 : letter;
        if (probed == 0)
            continue;
        SHeldRange range = letter == 's' ? kUnitRange
                           : enumerated  ? EnumeratedRange(target, types[i])
                                         : FieldRange(types[i], ChannelWidthAt(plain, i));
        if (transfer && CarriesColourTransfer(GetLayoutChannel(i, plain).Channel))
            range = ThroughTransfer(range, back);
        const bool grey = letter == 'l' || letter == 'i';
        const SChannelStep* read = grey && range.Infinity ? ReadOf(reads, ChannelOfLetter(letter)) : nullptr;
        if (greyColours && read && read->Source == SChannelStep::ESource::Luma && !read->LumaKeepsSign) {
            // A grey read so is never negative nor NaN: one that no finite
            // bound holds loses only what its colours lose.
            const bool weighGrey = std::isfinite(range.Highest) && !range.Overflows;
            // The colours join this layout where its other channels leave room.
            const bool room = layout.Rule.Channels + (channels - i - 1) + (weighGrey ? 1 : 0) + 3 <= 4;
            SWeighedLayout& colours = room ? layout : *greyColours;
            colours.ColourSpace = sourceColourSpace;
            const SHeldRange colour =
                ThroughTransfer(FieldRange(SignedFloat, 32), SelectTransferMode(eLinearRGB, sourceColourSpace));
            for (uint32_t k = 0; k < 3; ++k)
                if (read->LumaIn[k].Present)
                    colours.Add("rgb"[k], colour);
            if (!weighGrey)
                continue;
        }
        const bool fromColour =
            grey && !sourceGrey && !range.Infinity && layout.Rule.Channels + (channels - i) + 2 <= 4;
        for (const uint8_t weighed : fromColour ? std::string("rgb") : std::string(1, char(probed)))
            layout.Add(weighed, range);
    }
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
// channel's range in the texture's colour space; for RGBM and RGBD, whose
// range applies to the values the transfer gives, the highest values again
// in the target's colour space; and the colours a float luminance or
// intensity reads. Each visit weighs its values on its own and adds what it
// found to the total under the lock.
struct SClipWeighing {
    SWeighedLayout Layouts[3];
    uint32_t Count = 0;
    std::mutex Lock;
    SClippedValues Total;

    std::vector<SValueProbe> Probes(const STranscodeOptions& target)
    {
        std::vector<SValueProbe> probes;
        for (uint32_t k = 0; k < Count; ++k) {
            SValueProbe probe;
            probe.Floats.PixelFormat = Layouts[k].Floats;
            std::fill(std::begin(probe.Floats.ChannelTypes), std::end(probe.Floats.ChannelTypes),
                      uint32_t(SignedFloat));
            probe.Floats.ColourSpace = Layouts[k].ColourSpace;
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

// True when some value within bound lies beyond a range of the layout.
bool MayClip(const SWeighedLayout& layout, const SHeldRange& bound)
{
    bool mayClip = false;
    for (uint32_t i = 0; i < layout.Rule.Channels; ++i) {
        const SHeldRange& range = layout.Rule.Ranges[i];
        mayClip |= range.Weighed &&
                   (range.Lowest > bound.Lowest || range.Highest < bound.Highest || (bound.NaN && !range.NaN));
    }
    return mayClip;
}

// Fills the weighings a transcode of texture to target needs; none when
// nothing can be clipped.
void PlanWeighing(const CZYNTexture& texture, const STranscodeOptions& target, SClipWeighing& weighing)
{
    SWeighedLayout greyColours;
    const SWeighedLayout layout = WeighedLayoutOf(target, texture, texture.GetColourSpace(), &greyColours);
    const SHeldRange bound = SourceBound(texture);
    if (MayClip(layout, bound)) {
        const bool rangeAfterTransfer = (target.PixelFormat == RGBM || target.PixelFormat == RGBD) &&
                                        SelectTransferMode(texture.GetColourSpace(), target.ColourSpace) != 0;
        weighing.Layouts[weighing.Count] = layout;
        weighing.Layouts[weighing.Count++].Rule.Above = !rangeAfterTransfer;
        if (rangeAfterTransfer) {
            weighing.Layouts[weighing.Count] = WeighedLayoutOf(target, texture, target.ColourSpace);
            weighing.Layouts[weighing.Count++].Rule.Below = false;
        }
    }
    if (MayClip(greyColours, bound))
        weighing.Layouts[weighing.Count++] = greyColours;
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
        ProbeValues(texture, weighing.Probes(target), target.JobCount);
    else if (!ProbeDecodedValues(texture, weighing.Probes(target), target.JobCount).Ok())
        return {};
    return weighing.Total;
}

CResult TranscodeTexture(CZYNTexture& texture, const STranscodeOptions& options, SClippedValues& clipped)
{
    SClipWeighing weighing;
    PlanWeighing(texture, options, weighing);
    const CResult result = TranscodeProbed(texture, options, weighing.Probes(options));
    clipped = weighing.Total;
    return result;
}

} // namespace zyntexture
