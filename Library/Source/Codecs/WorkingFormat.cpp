#include "ZYNTexLib/Transcode.h"

#include <algorithm>
#include <initializer_list>

namespace zyntexture {
namespace {

bool In(uint32_t id, std::initializer_list<std::pair<uint32_t, uint32_t>> ranges)
{
    for (const auto& r : ranges)
        if (id >= r.first && id <= r.second)
            return true;
    return false;
}

// Depth and stencil together: depth as a float, stencil as an 8-bit integer.
void SetDepthStencilTarget(STranscodeOptions& o)
{
    o.PixelFormat = MakePixelFormat('d', 's', 0, 0, 32, 8, 0, 0);
    std::fill(o.ChannelTypes, o.ChannelTypes + 4, SignedFloat);
    o.ChannelTypes[1] = UnsignedByte;
}

// The working target of an enumerated format.
void EnumeratedTarget(const CZYNTexture& texture, STranscodeOptions& o)
{
    using namespace PixelFormats;
    const uint32_t id = uint32_t(texture.GetPixelFormat());
    const uint32_t stored = texture.GetChannelType();
    const bool isSigned = IsSignedVariableType(stored);
    const auto set = [&](ZYNTexLibPixelFormat f, uint32_t type) {
        o.PixelFormat = f;
        std::fill(o.ChannelTypes, o.ChannelTypes + 4, type);
    };
    const uint32_t byteType = isSigned ? SignedByteNorm : UnsignedByteNorm;
    const uint32_t shortType = isSigned ? SignedShortNorm : UnsignedShortNorm;
    if (In(id, {{0, 0}, {2, 2}, {6, 6}, {16, 17}, {20, 22}, {270, 270}, {276, 276}, {282, 282}, {288, 288},
                {480, 480}, {486, 486}, {492, 493}, {498, 498}, {501, 501}, {751, 753}}))
        set(RGB8, UnsignedByteNorm);
    else if (id == BC4 || id == BW1bpp)
        set(R8, byteType);
    else if (id == BC5)
        set(RG8, byteType);
    else if (id == EAC_R11)
        set(R16, shortType);
    else if (id == EAC_RG11)
        set(RG16, shortType);
    else if (In(id, {{19, 19}, {53, 58}, {772, 774}}))
        set(RGB32, SignedFloat);
    else if (In(id, {{59, 64}, {754, 759}}))
        set(RGBA16, UnsignedShortNorm);
    else if (In(id, {{65, 74}, {271, 275}, {277, 281}, {283, 287}, {481, 485}, {487, 491}, {494, 497},
                     {499, 500}, {502, 503}}))
        set(RGB16, UnsignedShortNorm);
    else if (In(id, {{700, 702}}))
        set(MakePixelFormat('a', 0, 0, 0, 8, 0, 0, 0), UnsignedByteNorm);
    else if (In(id, {{739, 750}}))
        set(RGBA8, UnsignedByteNorm);
    else if (In(id, {{760, 762}}))
        set(MakePixelFormat('d', 0, 0, 0, 32, 0, 0, 0), SignedFloat);
    else if (In(id, {{763, 765}, {769, 771}}))
        SetDepthStencilTarget(o);
    else if (In(id, {{766, 768}}))
        set(MakePixelFormat('s', 0, 0, 0, 8, 0, 0, 0), UnsignedByte);
    else {
        static const std::vector<ZYNTexLibChannelName> kOrder = {eRed, eGreen, eBlue, eAlpha};
        const uint32_t n = GetChannelCount(texture.GetPixelFormat());
        const size_t count = n >= 1 && n <= 3 ? n : 4;
        ZYNTexLibPixelFormat f = 0;
        WriteChannelLetters({kOrder.begin(), kOrder.begin() + count}, GetVariableTypeBitWidth(stored), f);
        set(f, stored == UnsignedFloat ? SignedFloat : stored);
    }
}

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
    GetChannelIndexMap(format, map);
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
    if (widthsMatch) {
        if (texture.GetColourSpace() == eLinearRGB) {
            already = true;
            return false;
        }
        o.PixelFormat = format;
        std::fill(o.ChannelTypes, o.ChannelTypes + 4, type);
        return true;
    }
    std::vector<ZYNTexLibChannelName> names(n, eNoChannel);
    for (uint32_t name = 1; name < eNumChannelNames; ++name)
        if (map[name] >= 0 && uint32_t(map[name]) < n)
            names[uint32_t(map[name])] = ZYNTexLibChannelName(name);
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

void WriteChannelLetters(const std::vector<ZYNTexLibChannelName>& names, uint8_t width, ZYNTexLibPixelFormat& format)
{
    for (size_t i = 0; i < names.size() && i < 4; ++i) {
        const uint32_t shift = uint32_t(8 * i);
        format &= ~((0xFFull << shift) | (0xFFull << (shift + 32)));
        format |= uint64_t(ChannelLetterFromName(names[i])) << shift;
        format |= uint64_t(width) << (shift + 32);
    }
}

bool DecompressToWorkingFormat(CZYNTexture& texture, uint32_t jobs)
{
    STranscodeOptions options;
    options.ColourSpace = eLinearRGB;
    options.Quality = 3;
    options.JobCount = jobs;
    if (texture.GetPixelFormat() >> 32) {
        bool already = false;
        if (!ChannelListTarget(texture, options, already))
            return already;
    } else {
        EnumeratedTarget(texture, options);
    }
    return TranscodeTexture(texture, options);
}

} // namespace zyntexture
