/*
 * Picks the pixel format and channel types a texture is decompressed to, then hands them to
 * TranscodeTexture. Compressed formats take the working layout in their pixel format descriptor.
 * Uncompressed channel lists are widened to one width chosen from the stored channel type, or left
 * alone when nothing would change. DecompressToWorkingFormat and DecompressToPlainChannels differ
 * only in the colour space they pass to DecompressInto, which fills the STranscodeOptions before
 * the single transcode.
 */
#include "ZYNTexLib/Transcode.h"

#include "ZYNTexLib/PixelFormatDescriptor.h"

#include <algorithm>

namespace zyntexture {
namespace {

// Depth and stencil together: depth as a float, stencil as an 8-bit integer.
void SetDepthStencilTarget(STranscodeOptions& o)
{
    o.PixelFormat = MakePixelFormat('d', 's', 0, 0, 32, 8, 0, 0);
    std::fill(o.ChannelTypes, o.ChannelTypes + 4, SignedFloat);
    // Slot 1 is the stencil; the unused slots 2 and 3 keep SignedFloat.
    o.ChannelTypes[1] = UnsignedByte;
}

} // namespace

void EnumeratedWorkingTarget(const CZYNTextureHeader& texture, STranscodeOptions& o)
{
    const SPixelFormatDescriptor* row = FindPixelFormatDescriptor(texture.GetPixelFormat());
    // A format with no descriptor row falls through to ByChannels and is widened like a plain
    // channel list.
    const SCodecLayout working = row ? row->Working : SCodecLayout{0, ELayoutType::ByChannels, 0};
    const uint32_t stored = texture.GetChannelType();
    const auto set = [&](ZYNTexLibPixelFormat f, uint32_t type) {
        o.PixelFormat = f;
        std::fill(o.ChannelTypes, o.ChannelTypes + 4, type);
    };
    switch (working.Type) {
    case ELayoutType::DepthStencil:
        SetDepthStencilTarget(o);
        break;
    case ELayoutType::ByChannels: {
        static const std::vector<ZYNTexLibChannelName> kOrder = {eRed, eGreen, eBlue, eAlpha};
        const uint32_t n = GetChannelCount(texture.GetPixelFormat());
        // One to three channels keep their count; any other count, zero included, takes all four
        // of red, green, blue and alpha, so a two-channel format becomes red and green at the
        // stored type's bit width.
        const size_t count = n >= 1 && n <= 3 ? n : 4;
        ZYNTexLibPixelFormat f = 0;
        // Letters are written into a zeroed format; an UnsignedFloat store is worked on as
        // SignedFloat, every other type as stored.
        WriteChannelLetters({kOrder.begin(), kOrder.begin() + count}, GetVariableTypeBitWidth(stored), f);
        set(f, stored == UnsignedFloat ? SignedFloat : stored);
        break;
    }
    default:
        set(working.Format, LayoutChannelType(working, stored));
        break;
    }
}

namespace {

// The working target of a channel list; false when the texture is already
// in its working format or has no channel to work on.
bool ChannelListTarget(const CZYNTexture& texture, STranscodeOptions& o, bool& already)
{
    const ZYNTexLibPixelFormat format = texture.GetPixelFormat();
    const uint32_t type = texture.GetChannelType();
    const uint32_t w = GetVariableTypeBitWidth(type);
    const uint32_t n = GetChannelCount(format);
    already = false;
    if (n == 0)
        return false; // only unknown letters: nothing a working format could hold
    int32_t map[eNumChannelNames];
    if (!GetChannelIndexMap(format, map))
        return false;
    // Depth with stencil skips the width checks and takes the float depth and 8-bit stencil pair.
    if (map[eChannelD] >= 0 && map[eChannelS] >= 0) {
        SetDepthStencilTarget(o);
        return true;
    }
    bool widthsMatch = true;
    uint32_t widest = 1;
    for (uint32_t i = 0; i < 4; ++i) {
        if (ChannelLetterAt(format, i) == 0)
            continue;
        widthsMatch &= ChannelWidthAt(format, i) == w;
        widest = std::max<uint32_t>(widest, ChannelWidthAt(format, i));
    }
    // Matching widths need at most a colour space change, so the same format and type go back only
    // when the target space differs.
    if (widthsMatch) {
        if (texture.GetColourSpace() == o.ColourSpace) {
            already = true;
            return false;
        }
        o.PixelFormat = format;
        std::fill(o.ChannelTypes, o.ChannelTypes + 4, type);
        return true;
    }
    // Names are placed by their index in the map; a slot whose index is not below n stays
    // eNoChannel.
    std::vector<ZYNTexLibChannelName> names(n, eNoChannel);
    for (uint32_t name = 1; name < eNumChannelNames; ++name)
        if (map[name] >= 0 && uint32_t(map[name]) < n)
            names[uint32_t(map[name])] = ZYNTexLibChannelName(name);
    // Byte types stay 8-bit; short and integer types take the narrower of their two widths when
    // the widest channel fits, with the type four below in the enumeration, so channels no wider
    // than 8 under a short type become 8-bit; float types become 32-bit SignedFloat, and those
    // past UnsignedFloat also become all four colour channels.
    uint8_t width = 32;
    uint32_t newType = SignedFloat;
    if (type <= SignedByte) {
        width = 8;
        newType = type;
    } else if (type <= SignedShort) {
        width = widest <= 8 ? 8 : 16;
        newType = widest <= 8 ? type - 4 : type;
    } else if (type <= SignedInteger) {
        width = widest <= 16 ? 16 : 32;
        newType = widest <= 16 ? type - 4 : type;
    } else if (type > UnsignedFloat) {
        names = {eRed, eGreen, eBlue, eAlpha};
    }
    ZYNTexLibPixelFormat target = 0;
    WriteChannelLetters(names, width, target);
    o.PixelFormat = target;
    std::fill(o.ChannelTypes, o.ChannelTypes + 4, newType);
    return true;
}

} // namespace

// Each of the first four names clears, then sets, byte i of the low half to its letter and byte i
// of the high half to width; for i = 1 that is bits 8 to 15 and 40 to 47. Slots past the list keep
// what format held.
void WriteChannelLetters(const std::vector<ZYNTexLibChannelName>& names, uint8_t width, ZYNTexLibPixelFormat& format)
{
    for (size_t i = 0; i < names.size() && i < 4; ++i) {
        const uint32_t shift = uint32_t(8 * i);
        format &= ~((0xFFull << shift) | (0xFFull << (shift + 32)));
        format |= uint64_t(ChannelLetterFromName(names[i])) << shift;
        format |= uint64_t(width) << (shift + 32);
    }
}

namespace {
CResult DecompressInto(CZYNTexture& texture, uint32_t jobs, uint32_t colourSpace)
{
    STranscodeOptions options;
    options.ColourSpace = colourSpace;
    options.Quality = 3;
    options.JobCount = jobs;
    // An uncompressed texture that already matches succeeds without a transcode; one with no
    // working target fails as unsupported.
    if (!IsCompressedFormat(texture.GetPixelFormat())) {
        bool already = false;
        if (ChannelListTarget(texture, options, already))
            return TranscodeTexture(texture, options);
        return already ? CResult::Success() : FailUnsupported("channel list without a working format");
    }
    EnumeratedWorkingTarget(texture, options);
    return TranscodeTexture(texture, options);
}

} // namespace

CResult DecompressToWorkingFormat(CZYNTexture& texture, uint32_t jobs)
{
    // Linear RGB is forced, so a texture already in its layout is still transcoded when it is in
    // another space.
    return DecompressInto(texture, jobs, eLinearRGB);
}

CResult DecompressToPlainChannels(CZYNTexture& texture, uint32_t jobs)
{
    return DecompressInto(texture, jobs, texture.GetColourSpace());
}

} // namespace zyntexture
