#include "Codecs/PixelLayout.h"

#include "Codecs/CodecLayouts.h"
#include "ZYNTexLib/PixelFormatDescriptor.h"

#include <algorithm>

namespace zyntexture {
namespace {

uint32_t RoundUpTo8(uint32_t v)
{
    return (v + 7) / 8 * 8;
}

bool InRange(uint32_t id, uint32_t first, uint32_t last)
{
    return id >= first && id <= last;
}

bool IsOneOf(uint32_t id, std::initializer_list<uint32_t> ids)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// The four positions of the interleaved formats, in position order.
struct SInterleavedLayout {
    uint32_t first, last;
    uint8_t channels[4];
    uint8_t widths[4];
    uint8_t spare;
    uint32_t lowAlignedId; // the id of the range whose samples sit in the low bits
};

constexpr SInterleavedLayout kInterleaved[] = {
    {UYVY, UYVY, {LC_U, LC_Y, LC_V, LC_Y1}, {8, 8, 8, 8}, 0, 0},
    {YUY2, YUY2, {LC_Y, LC_U, LC_Y1, LC_V}, {8, 8, 8, 8}, 0, 0},
    {SharedExponentR9G9B9E5, SharedExponentR9G9B9E5, {LC_M, LC_B, LC_G, LC_R}, {5, 9, 9, 9}, 0, 0},
    {RGBG8888, RGBG8888, {LC_R, LC_G, LC_B, LC_G2}, {8, 8, 8, 8}, 0, 0},
    {GRGB8888, GRGB8888, {LC_G, LC_R, LC_G2, LC_B}, {8, 8, 8, 8}, 0, 0},
    {RGBM, RGBD, {LC_R, LC_G, LC_B, LC_M}, {8, 8, 8, 8}, 0, 0},
    {59, 60, {LC_A, LC_U, LC_Y, LC_V}, {10, 10, 10, 10}, 6, 60},
    {61, 62, {LC_A, LC_U, LC_Y, LC_V}, {12, 12, 12, 12}, 4, 62},
    {63, 63, {LC_A, LC_V, LC_Y, LC_U}, {2, 10, 10, 10}, 0, 0},
    {64, 64, {LC_U, LC_Y, LC_V, LC_A}, {16, 16, 16, 16}, 0, 0},
    {65, 65, {LC_Y, LC_U, LC_Y1, LC_V}, {16, 16, 16, 16}, 0, 0},
    {66, 66, {LC_U, LC_Y, LC_V, LC_Y1}, {16, 16, 16, 16}, 0, 0},
    {67, 68, {LC_V, LC_Y1, LC_U, LC_Y}, {10, 10, 10, 10}, 6, 68},
    {69, 70, {LC_Y1, LC_V, LC_Y, LC_U}, {10, 10, 10, 10}, 6, 70},
    {71, 72, {LC_V, LC_Y1, LC_U, LC_Y}, {12, 12, 12, 12}, 4, 72},
    {73, 74, {LC_Y1, LC_V, LC_Y, LC_U}, {12, 12, 12, 12}, 4, 74},
};

// Sample width, spare bits and alignment of the planar formats.
void PlanarSample(uint32_t id, SLayoutPosition& p)
{
    if (IsOneOf(id, {270, 276, 282, 288, 480, 486, 492, 493, 498, 501})) {
        p.Width = 8;
    } else if (IsOneOf(id, {275, 281, 287, 485, 491})) {
        p.Width = 16;
    } else if (IsOneOf(id, {273, 274, 279, 280, 285, 286, 483, 484, 489, 490})) {
        p.Width = 12;
        p.Spare = 4;
    } else {
        p.Width = 10;
        p.Spare = 6;
    }
    p.LowAligned = IsOneOf(id, {272, 274, 278, 280, 284, 286, 482, 484, 488, 490, 495, 497, 500, 503});
}

uint32_t ChannelOfLetter(uint8_t letter)
{
    switch (letter) {
    case 'r': return LC_R;
    case 'g': return LC_G;
    case 'b': return LC_B;
    case 'a': return LC_A;
    case 'l': return LC_L;
    case 'i': return LC_I;
    case 'd': return LC_D;
    case 's': return LC_S;
    case 'x': return LC_X;
    default: return LC_None;
    }
}

bool ValidFloatWidth(uint32_t type, uint32_t width)
{
    if (type == SignedFloat)
        return width == 16 || width == 32;
    return width == 10 || width == 11 || width == 16 || width == 32;
}

} // namespace

bool IsPixelEncoderFormat(ZYNTexLibPixelFormat format)
{
    if (format >> 32)
        return true;
    // The enumerated formats without a codec family are exactly the ones
    // whose pixels the encoder reads and writes itself.
    const SPixelFormatDescriptor* row = FindPixelFormatDescriptor(format);
    return row && row->Family == ZYNTexLibFormatFamily::None;
}

SLayoutPosition GetLayoutChannel(uint32_t position, ZYNTexLibPixelFormat format)
{
    SLayoutPosition p;
    if (position >= 8)
        return p;
    if (format >> 32) {
        if (position < 4) {
            p.Channel = ChannelOfLetter(ChannelLetterAt(format, position));
            p.Width = ChannelWidthAt(format, position);
        }
        return p;
    }
    const uint32_t id = uint32_t(format);
    if (id == BW1bpp) {
        p.Channel = LC_Bit0 + 7 - position;
        p.Width = 1;
        return p;
    }
    if (position >= 4)
        return p;
    for (const SInterleavedLayout& e : kInterleaved) {
        if (InRange(id, e.first, e.last)) {
            p.Channel = e.channels[position];
            p.Width = e.widths[position];
            p.Spare = e.spare;
            p.LowAligned = e.lowAlignedId != 0 && id == e.lowAlignedId;
            return p;
        }
    }
    const bool threePlane = InRange(id, 270, 288);
    const bool twoPlane = InRange(id, 480, 503);
    if ((!threePlane && !twoPlane) || position > 2)
        return p;
    PlanarSample(id, p);
    const bool vFirst = id == YVU_3Plane_420 || id == YVU_2Plane_444 || InRange(id, 496, 503);
    if (position == 0) {
        p.Channel = LC_Y;
    } else {
        const bool first = position == 1;
        p.Channel = (first != vFirst) ? LC_U : LC_V;
        p.Plane = threePlane ? position : 1;
    }
    return p;
}

void InitLayout(const CZYNTextureHeader& header, SChannelLayout& layout, uint32_t types[4])
{
    ZYNTexLibPixelFormat f = header.GetPixelFormat();
    for (uint32_t i = 0; i < 4; ++i)
        types[i] = header.GetChannelType();
    if (f >> 32) {
        header.GetChannelTypes(types);
    } else {
        uint32_t t = UnsignedByteNorm;
        if (!IsPixelEncoderFormat(f))
            f = GetDecompressedFormat(uint32_t(f), true, header.GetChannelType(), t);
        if ((f >> 32) == 0) {
            const uint32_t id = uint32_t(f);
            if (id == SharedExponentR9G9B9E5 || id == UYV10A2_444)
                t = UnsignedIntegerNorm;
            else if (InRange(id, 65, 74) || InRange(id, 59, 62) || id == 64 || InRange(id, 271, 275) ||
                     InRange(id, 277, 281) || InRange(id, 283, 287) || InRange(id, 481, 485) ||
                     InRange(id, 487, 491) || InRange(id, 494, 497) || IsOneOf(id, {499, 500, 502, 503}))
                t = UnsignedShortNorm;
        }
        for (uint32_t i = 0; i < 4; ++i)
            types[i] = t;
    }
    layout.NumChannels = GetChannelCount(f);
    layout.BitsPerPixel = GetBitsPerPixel(f);
    if ((f >> 32) == 0) {
        const uint32_t id = uint32_t(f);
        if (id == BW1bpp) {
            layout.BitsPerPixel = 8;
            layout.NumChannels = 8;
        } else if (id == SharedExponentR9G9B9E5) {
            layout.NumChannels = 4;
        } else if (InRange(id, 16, 21) || id == RGBM || id == RGBD) {
            layout.BitsPerPixel = 32;
            layout.NumChannels = 4;
        } else if (InRange(id, 65, 74)) {
            layout.BitsPerPixel = 64;
            layout.NumChannels = 4;
        } else if (IsOneOf(id, {282, 288, 486, 501})) {
            layout.NumChannels = 3;
            layout.BitsPerPixel = RoundUpTo8(layout.BitsPerPixel);
        }
    }
    layout.ColourSpace = header.GetColourSpace();
    layout.PixelFormat = f;
    const uint32_t planes = GetPlaneCount(f);
    uint32_t sample = 0;
    if ((f >> 32) == 0 && (InRange(uint32_t(f), 283, 287) || InRange(uint32_t(f), 487, 491) ||
                           uint32_t(f) == 502 || uint32_t(f) == 503))
        sample = 16;
    else if (layout.NumChannels)
        sample = RoundUpTo8((layout.BitsPerPixel + layout.NumChannels - 1) / layout.NumChannels);
    if (planes == 2) {
        layout.PlaneBits[0] = sample;
        layout.PlaneBits[1] = 2 * sample;
    } else if (planes == 3) {
        layout.PlaneBits[0] = layout.PlaneBits[1] = layout.PlaneBits[2] = sample;
    } else {
        layout.PlaneBits[0] = layout.BitsPerPixel;
    }
}

uint32_t BuildChannels(SChannelLayout& layout, const uint32_t types[4])
{
    uint32_t bitsUsed[3] = {0, 0, 0};
    uint32_t placed[3] = {0, 0, 0};
    uint32_t packedOffset[LC_Count] = {};
    bool gap = false;
    const bool twoPlane = GetPlaneCount(layout.PixelFormat) == 2;
    for (uint32_t p = 0; p < layout.NumChannels; ++p) {
        const SLayoutPosition pos = GetLayoutChannel(p, layout.PixelFormat);
        const uint32_t c = pos.Channel;
        if (c != LC_None && layout.Channels[c].Present)
            return PixelEncoderError::DuplicateChannel;
        if (c == LC_None) {
            if (pos.Width != 0)
                return PixelEncoderError::WidthWithoutChannel;
            gap = true;
            continue;
        }
        if (gap)
            return PixelEncoderError::ChannelAfterGap;
        if (pos.Width == 0)
            return PixelEncoderError::ZeroWidth;
        SChannelDescriptor& d = layout.Channels[c];
        d.Present = true;
        d.Type = types[p % 4];
        d.Channel = c;
        d.Width = uint8_t(std::min(pos.Width, 255u));
        d.Plane = uint8_t(pos.Plane);
        const uint32_t plane = pos.Plane;
        const uint32_t align = pos.LowAligned ? pos.Spare : 0;
        const uint32_t storage = StorageWidthOfType(d.Type);
        d.Natural = pos.Width == storage || ((d.Type == SignedFloat || d.Type == UnsignedFloat) && pos.Width == 16);
        if (d.Natural)
            d.Mask = placed[plane];
        int64_t offset;
        if (twoPlane && plane == 1 && !d.Natural)
            offset = int64_t(16 * placed[plane]) + 16 - align - pos.Width; // own 16-bit word per chroma sample
        else
            offset = int64_t(layout.PlaneBits[plane]) - bitsUsed[plane] - align - pos.Width;
        packedOffset[c] = offset < 0 ? 0xFFFFFFFFu : uint32_t(offset);
        if (offset >= 0 && offset < 64) {
            d.Shift = uint8_t(offset);
            if (!d.Natural)
                d.Mask = uint64_t(LowMask(std::min(pos.Width, 32u))) << offset;
        }
        bitsUsed[plane] += pos.Width + pos.Spare;
        ++placed[plane];
    }

    // Addressing. A plane whose channels are all natural and equally wide is
    // an array of elements; any other plane is one little-endian word with the
    // first position in its most significant bits. Mixing the two would let
    // channels overlap.
    bool uniform[3] = {true, true, true};
    uint32_t elementWidth[3] = {0, 0, 0};
    uint32_t count = 0;
    for (const SChannelDescriptor& d : layout.Channels) {
        if (!d.Present)
            continue;
        ++count;
        if (d.Type >= NumVarTypes || d.Width > 32)
            return PixelEncoderError::Unaddressable;
        const EValueClass cls = ClassOfType(d.Type);
        // Stencil is always an integer field and padding is never a value, so
        // neither needs a float width (D32_SFLOAT_S8_UINT pads with 24 bits).
        if ((cls == EValueClass::Float || cls == EValueClass::UnsignedFloat) && d.Channel != LC_S &&
            d.Channel != LC_X && !ValidFloatWidth(d.Type, d.Width))
            return PixelEncoderError::Unaddressable;
        if (!d.Natural || (elementWidth[d.Plane] && elementWidth[d.Plane] != d.Width))
            uniform[d.Plane] = false;
        elementWidth[d.Plane] = d.Width;
    }
    if (count == 0)
        return PixelEncoderError::Unaddressable;
    for (SChannelDescriptor& d : layout.Channels) {
        if (!d.Present)
            continue;
        const uint32_t planeBits = layout.PlaneBits[d.Plane];
        if (uniform[d.Plane]) {
            d.ByteOffset = uint32_t(d.Mask) * d.Width / 8;
            d.ByteCount = uint8_t(d.Width / 8);
            d.BitShift = 0;
        } else {
            const uint32_t offset = packedOffset[d.Channel];
            if (offset == 0xFFFFFFFFu || offset + d.Width > planeBits)
                return PixelEncoderError::Unaddressable;
            d.ByteOffset = offset / 8;
            d.BitShift = uint8_t(offset % 8);
            d.ByteCount = uint8_t((d.BitShift + d.Width + 7) / 8);
        }
        if (d.ByteOffset + d.ByteCount > (planeBits + 7) / 8)
            return PixelEncoderError::Unaddressable;
    }
    return 0;
}

SChannelDescriptor MakeSlotDescriptor(uint32_t channel, uint32_t slot, uint32_t type, uint32_t width)
{
    SChannelDescriptor d;
    d.Present = true;
    d.Type = type;
    d.Channel = channel;
    d.Width = uint8_t(width);
    d.Natural = width == 32;
    d.ByteOffset = 4 * slot;
    d.ByteCount = uint8_t((width + 7) / 8);
    d.BitShift = 0;
    return d;
}

} // namespace zyntexture
