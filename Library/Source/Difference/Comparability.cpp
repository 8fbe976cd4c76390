#include "Difference/Comparability.h"

#include "Difference/ScaledRows.h"

#include <algorithm>
#include <utility>

namespace zyntexture {

namespace {

// Named channels exactly as wide as the channel type, and no empty position
// before a named one: a gap would put a channel's position at or past the
// channel count, which is the texel stride every kernel walks with.
bool HasComparableFormat(const CZYNTexture& texture)
{
    const ZYNTexLibPixelFormat format = texture.GetPixelFormat();
    if (IsCompressedFormat(format))
        return false;
    const uint8_t width = GetVariableTypeBitWidth(texture.GetChannelType());
    bool gap = false;
    for (uint32_t p = 0; p < 4; ++p) {
        const uint8_t letter = ChannelLetterAt(format, p);
        if (letter == 0) {
            gap = true;
            continue;
        }
        if (gap || ChannelNameFromLetter(letter) == eNoChannel || ChannelWidthAt(format, p) != width)
            return false;
    }
    return true;
}

bool HasSurfaces(const CZYNTexture& texture)
{
    return texture.GetNumMIPMaps() != 0 && texture.GetNumArrayMembers() != 0 && texture.GetNumFaces() != 0;
}

bool InTexel(const ChannelIndexMap map, int32_t name)
{
    return uint32_t(map[name]) < 4;
}

// A grey texture (luminance or intensity, and no colour channel) stands for
// the colours it shows as: luminance for red, green and blue, intensity for
// alpha too. Against a texture without that grey channel, each colour it
// stands for and does not hold itself is read from the grey channel, whether
// the other texture holds that colour or not: what only one of them has is
// then named, not dropped.
void AliasGreyAsColour(ChannelIndexMap grey, const ChannelIndexMap other)
{
    if (InTexel(grey, eRed) || InTexel(grey, eGreen) || InTexel(grey, eBlue))
        return;
    struct SStandIn {
        ZYNTexLibChannelName Grey;
        bool Alpha;
    };
    for (const SStandIn standIn : {SStandIn{eLuminance, false}, SStandIn{eIntensity, true}}) {
        if (!InTexel(grey, standIn.Grey) || InTexel(other, standIn.Grey))
            continue;
        for (const int32_t name : {int32_t(eRed), int32_t(eGreen), int32_t(eBlue), int32_t(eAlpha)})
            if ((name != eAlpha || standIn.Alpha) && !InTexel(grey, name))
                grey[name] = grey[standIn.Grey];
    }
}

// Whether the channel at a texel position holds its type's full scale (1.0
// for floats) in every texel of every image: full opacity, for an alpha
// channel. False when the texture's data does not hold every image.
bool AtFullScaleEverywhere(const CZYNTexture& texture, uint32_t position)
{
    const double full = FullScale(texture.GetChannelType());
    if (full == 0.0 || !HoldsTexelData(texture))
        return false;
    SRowReader reader;
    reader.variableType = texture.GetChannelType();
    reader.channels = GetChannelCount(texture.GetPixelFormat());
    reader.entries = 1;
    reader.positions[0] = position;
    return texture.ForEachImage(EImageOrder::LevelMajor, [&](uint32_t level, uint32_t member, uint32_t face) {
        reader.data = texture.GetDataPtr(level, member, face, 0);
        const uint64_t texels =
            uint64_t(texture.GetWidth(level)) * texture.GetHeight(level) * uint64_t(texture.GetDepth(level));
        double values[kRowTexels];
        for (uint64_t first = 0; first < texels; first += kRowTexels) {
            const size_t count = size_t(std::min<uint64_t>(kRowTexels, texels - first));
            if (!reader.data || !ReadScaledTexels(reader, first, count, values) ||
                !std::all_of(values, values + count, [full](double v) { return v == full; }))
                return false;
        }
        return true;
    });
}

} // namespace

void GetCommonChannels(uint8_t bitWidth, CommonChannelList& list, const ChannelIndexMap mapA,
                       const ChannelIndexMap mapB, ZYNTexLibPixelFormat& format)
{
    for (int32_t name = eRed; name <= int32_t(eChannelS); ++name) {
        if (uint32_t(mapA[name]) >= 4 || uint32_t(mapB[name]) >= 4)
            continue;
        const uint32_t k = uint32_t(list.size());
        if (k >= 4)
            break;
        format &= ~((uint64_t(0xFF) << (8 * k)) | (uint64_t(0xFF) << (32 + 8 * k)));
        format |= uint64_t(ChannelLetterFromName(uint32_t(name))) << (8 * k);
        format |= uint64_t(bitWidth) << (32 + 8 * k);
        list.push_back(name);
    }
}

bool CheckTexturesComparable(const CZYNTexture& a, const CZYNTexture& b, uint8_t bitWidth,
                             ZYNTexLibPixelFormat& format, CommonChannelList& list, ChannelIndexMap mapA,
                             ChannelIndexMap mapB)
{
    if (!HasComparableFormat(a) || !HasComparableFormat(b))
        return false;
    if (a.GetWidth(0) != b.GetWidth(0) || a.GetHeight(0) != b.GetHeight(0) || a.GetDepth(0) != b.GetDepth(0))
        return false;
    if (!HasSurfaces(a) || !HasSurfaces(b))
        return false;
    if (!GetChannelIndexMap(a.GetPixelFormat(), mapA) || !GetChannelIndexMap(b.GetPixelFormat(), mapB))
        return false;
    AliasGreyAsColour(mapA, mapB);
    AliasGreyAsColour(mapB, mapA);
    GetCommonChannels(bitWidth, list, mapA, mapB, format);
    return !list.empty();
}

bool FindUncomparedParts(const CZYNTexture& first, const CZYNTexture& second, SUncomparedParts& parts)
{
    ZYNTexLibPixelFormat format = 0;
    CommonChannelList list;
    ChannelIndexMap read[2];
    if (!CheckTexturesComparable(first, second, 8, format, list, read[0], read[1]))
        return false;
    const CZYNTexture* textures[2] = {&first, &second};
    SUncomparedParts found;
    for (size_t side = 0; side < 2; ++side) {
        const CZYNTexture& texture = *textures[side];
        // A channel the texture holds is compared when a common channel is
        // read from its texel position, under its own name or under a colour
        // that it stands in for; a colour it only stands in for is compared
        // when it is common.
        ChannelIndexMap held;
        if (!GetChannelIndexMap(texture.GetPixelFormat(), held))
            return false;
        for (int32_t name = eRed; name <= int32_t(eChannelS); ++name) {
            const bool compared = std::any_of(list.begin(), list.end(), [&](int32_t common) {
                return common == name || (InTexel(held, name) && read[side][common] == held[name]);
            });
            if (!InTexel(read[side], name) || compared)
                continue;
            // An opaque alpha equals the opacity that a texture without
            // alpha stands for: nothing of it is left out.
            if (name == eAlpha && AtFullScaleEverywhere(texture, uint32_t(read[side][name])))
                continue;
            found.channels[side].push_back(name);
        }
        found.levels[side] = texture.GetNumMIPMaps();
        found.members[side] = texture.GetNumArrayMembers();
        found.faces[side] = texture.GetNumFaces();
    }
    parts = std::move(found);
    return true;
}

bool HoldsTexelData(const CZYNTexture& texture)
{
    const uint64_t size = texture.GetDataSize();
    return size != 0 && texture.Data.size() >= size;
}

double MeanOfEntries(const SChannelErrors& record, bool colourOnly)
{
    double sum = 0.0;
    size_t count = 0;
    for (const SChannelError& entry : record.channels)
        if (!colourOnly || IsColourChannel(entry.channel)) {
            sum += entry.value;
            ++count;
        }
    return count == 0 ? 0.0 : sum / double(count);
}

} // namespace zyntexture
