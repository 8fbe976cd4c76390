/*
 * Builds channel layouts: for each channel present, its type, width and plane, and where its bits
 * sit in a pixel. InitLayout comes first and fills the plane sizes, the pixel format and the type
 * of each position. BuildChannels then walks the format's positions through GetLayoutChannel and
 * rejects malformed layouts with PixelEncoderError bits. It gives each channel either an element
 * address or a byte offset, bit shift and byte count in a packed word, which are the fields
 * ReadField and WriteField use. MakeSlotDescriptor sets those fields directly for the 16-byte
 * intermediate pixels.
 */
#include "Codecs/PixelLayout.h"

#include "Codecs/CodecLayouts.h"
#include "ZYNTexLib/PixelFormatDescriptor.h"

#include <algorithm>
#include <iterator>

namespace zyntexture {
namespace {

uint32_t RoundUpTo8(uint32_t v)
{
    return (v + 7) / 8 * 8;
}

// The channel of each sample role.
uint32_t ChannelOfSample(ESample sample)
{
    // Multiplier, divisor and exponent all land in LC_M, so a format holding two of them fails
    // BuildChannels as a duplicate. Bits falls to LC_None and is placed by GetLayoutChannel
    // instead.
    switch (sample) {
    case ESample::R: return LC_R;
    case ESample::G: return LC_G;
    case ESample::B: return LC_B;
    case ESample::A: return LC_A;
    case ESample::G2: return LC_G2;
    case ESample::M:
    case ESample::D:
    case ESample::E: return LC_M;
    case ESample::Y: return LC_Y;
    case ESample::Y1: return LC_Y1;
    case ESample::U: return LC_U;
    case ESample::V: return LC_V;
    default: return LC_None;
    }
}

// Signed floats come only in 16 and 32 bits; unsigned floats also come in 10 and 11.
bool ValidFloatWidth(uint32_t type, uint32_t width)
{
    if (type == SignedFloat)
        return width == 16 || width == 32;
    return width == 10 || width == 11 || width == 16 || width == 32;
}

} // namespace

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

const SSampleLayout* SampleLayoutOf(ZYNTexLibPixelFormat format)
{
    const SPixelFormatDescriptor* row = FindPixelFormatDescriptor(format);
    return row && row->Samples.UnitChannels ? &row->Samples : nullptr;
}

bool HasSample(ZYNTexLibPixelFormat format, ESample sample)
{
    const SSampleLayout* samples = SampleLayoutOf(format);
    return samples && std::find(std::begin(samples->Samples), std::end(samples->Samples), sample) !=
                          std::end(samples->Samples);
}

bool IsPixelEncoderFormat(ZYNTexLibPixelFormat format)
{
    if (!IsCompressedFormat(format))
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
    if (!IsCompressedFormat(format)) {
        if (position < 4) {
            p.Channel = ChannelOfLetter(ChannelLetterAt(format, position));
            p.Width = ChannelWidthAt(format, position);
        }
        return p;
    }
    const SSampleLayout* samples = SampleLayoutOf(format);
    if (!samples)
        return p;
    // Bit formats number their 1-bit channels from the far end: with 8 unit channels, position 0
    // is LC_Bit7. Since BuildChannels puts position 0 at the top bit, LC_Bit0 + k ends up at bit
    // k.
    if (samples->Samples[0] == ESample::Bits) {
        if (position < std::min<uint32_t>(samples->UnitChannels, 8)) {
            p.Channel = LC_Bit0 + samples->UnitChannels - 1 - position;
            p.Width = 1;
        }
        return p;
    }
    if (position >= 4 || samples->Samples[position] == ESample::None)
        return p;
    p.Channel = ChannelOfSample(samples->Samples[position]);
    p.Width = samples->Widths[position];
    p.Spare = samples->Spare;
    p.LowAligned = samples->LowAligned;
    // The chroma samples of a planar format have planes of their own (three
    // planes) or share the second one (two planes).
    const uint32_t planes = GetPlaneCount(format);
    if (position > 0 && planes > 1)
        p.Plane = planes == 3 ? position : 1;
    return p;
}

void InitLayout(const CZYNTextureHeader& header, SChannelLayout& layout, uint32_t types[4])
{
    ZYNTexLibPixelFormat f = header.GetPixelFormat();
    for (uint32_t i = 0; i < 4; ++i)
        types[i] = header.GetChannelType();
    // A channel list may type each position. Any other format gives all four positions one type:
    // the sample layout's type when it names one, otherwise t as left by the decompressed-format
    // lookup.
    if (!IsCompressedFormat(f)) {
        header.GetChannelTypes(types);
    } else {
        uint32_t t = UnsignedByteNorm;
        if (!IsPixelEncoderFormat(f))
            f = GetDecompressedFormat(uint32_t(f), true, header.GetChannelType(), t);
        const SSampleLayout* samples = SampleLayoutOf(f);
        if (samples && samples->Type != NumVarTypes)
            t = samples->Type;
        for (uint32_t i = 0; i < 4; ++i)
            types[i] = t;
    }
    const SSampleLayout* samples = SampleLayoutOf(f);
    layout.NumChannels = samples ? samples->UnitChannels : GetChannelCount(f);
    layout.BitsPerPixel = samples ? samples->UnitBits : GetBitsPerPixel(f);
    layout.ColourSpace = header.GetColourSpace();
    layout.PixelFormat = f;
    const uint32_t planes = GetPlaneCount(f);
    uint32_t sample = 0;
    // Bits of one sample: for a planar format, the first width plus its spare bits (10 + 6 = 16).
    // Otherwise the pixel's bits are spread over its channels and rounded up to whole bytes, so 32
    // bits over 3 channels give 11 and then 16.
    if (samples && planes > 1)
        sample = samples->Widths[0] + samples->Spare;
    else if (layout.NumChannels)
        sample = RoundUpTo8((layout.BitsPerPixel + layout.NumChannels - 1) / layout.NumChannels);
    // With two planes, the second holds two samples side by side, so it is twice as wide.
    if (planes == 2) {
        layout.PlaneBits[0] = sample;
        layout.PlaneBits[1] = 2 * sample;
    } else if (planes == 3) {
        layout.PlaneBits[0] = layout.PlaneBits[1] = layout.PlaneBits[2] = sample;
    } else {
        layout.PlaneBits[0] = layout.BitsPerPixel;
    }
}

// Runs three passes. The first places positions in order and records type, width, plane and a bit
// offset counted down from the top of the plane. The second checks that every channel can be
// addressed and finds the uniform planes. The third sets byte addresses. The first fault found is
// returned alone, leaving layout.Channels partly filled.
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
        // A channel may appear at one position only, and an empty position may only follow the
        // last channel.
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
        // Natural channels fill their type's storage exactly, or are 16-bit floats. For them, Mask
        // holds the channel's index within its plane rather than a bit mask; the last pass turns
        // that index into a byte offset.
        d.Natural = pos.Width == storage || ((d.Type == SignedFloat || d.Type == UnsignedFloat) && pos.Width == 16);
        if (d.Natural)
            d.Mask = placed[plane];
        int64_t offset;
        // In r5g6b5 (16 bits), r sits at 11, g at 5 and b at 0. Non-natural chroma of two planes
        // instead gets one 16-bit word per sample: 10-bit U and V with 6 spare bits sit at 6 and
        // 22, or at 0 and 16 when low aligned.
        if (twoPlane && plane == 1 && !d.Natural)
            offset = int64_t(16 * placed[plane]) + 16 - align - pos.Width; // own 16-bit word per chroma sample
        else
            offset = int64_t(layout.PlaneBits[plane]) - bitsUsed[plane] - align - pos.Width;
        // A negative offset means the channels overflow the plane; the sentinel makes packed
        // addressing reject the channel later.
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
        // elementWidth keeps the last width seen in the plane, so natural channels of two
        // different widths make the plane packed.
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
            // Array addressing multiplies the index by the element size, so the third 32-bit
            // channel (index 2) starts at byte 8.
            d.ByteOffset = uint32_t(d.Mask) * d.Width / 8;
            d.ByteCount = uint8_t(d.Width / 8);
            d.BitShift = 0;
        } else {
            // Packed addressing: g of r5g6b5 at bit 5 gives byte 0, shift 5 and (5 + 6 + 7) / 8 =
            // 2 bytes.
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

// Each value sits at the low end of its own 4-byte slot (slot 2 starts at byte 8). Only a full
// 32-bit value is natural, and a 1-bit value spans one byte.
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
