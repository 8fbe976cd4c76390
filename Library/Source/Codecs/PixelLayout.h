// Channel layouts of pixel formats: which channel sits at which bits of a
// pixel, built from a texture header. Shared by the pixel encoder and the
// special-format codecs.
#pragma once

#include "Codecs/ChannelValue.h"
#include "ZYNTexLib/PixelFormatDescriptor.h"
#include "ZYNTexLib/TextureHeader.h"

#include <cstdint>
#include <cstring>

namespace zyntexture {

// Error bits of a layout or a conversion.
namespace PixelEncoderError {
constexpr uint32_t DuplicateChannel = 1;
constexpr uint32_t ZeroWidth = 2;
constexpr uint32_t WidthWithoutChannel = 4;
constexpr uint32_t ChannelAfterGap = 8;
constexpr uint32_t NotByteSized = 16;
// A channel the conversion cannot address: wider than 32 bits, a float type of
// a width no float has, an unknown variable type, or a layout with no channel.
constexpr uint32_t Unaddressable = 32;
constexpr uint32_t EmptyTexture = 64;
} // namespace PixelEncoderError

// True for every channel list and for the enumerated formats the pixel encoder
// reads and writes itself (YUV, RGBM, RGBD, RGBG, 1-bit, shared exponent).
bool IsPixelEncoderFormat(ZYNTexLibPixelFormat format);
// The samples of an enumerated format the pixel encoder reads itself; null for
// channel lists and every other format.
const SSampleLayout* SampleLayoutOf(ZYNTexLibPixelFormat format);
// True when the format's samples include the given one.
bool HasSample(ZYNTexLibPixelFormat format, ESample sample);

// The layout channel of a channel-list letter (r g b a l i d s x); LC_None
// for any other byte.
uint32_t ChannelOfLetter(uint8_t letter);

struct SLayoutPosition {
    uint32_t Channel = LC_None;
    uint32_t Width = 0;
    uint32_t Plane = 0;
    uint32_t Spare = 0;
    bool LowAligned = false;
};
// The channel, width, plane and sample alignment at a position of a format.
SLayoutPosition GetLayoutChannel(uint32_t position, ZYNTexLibPixelFormat format);

// Fills the sizes, colour space and pixel format of a layout from a header
// (a codec format becomes its encoder input layout) and the channel type of
// each position.
void InitLayout(const CZYNTextureHeader& header, SChannelLayout& layout, uint32_t types[4]);
// Places every channel; 0 or PixelEncoderError bits.
uint32_t BuildChannels(SChannelLayout& layout, const uint32_t types[4]);

// Raw field access; ByteCount is at most 5 bytes.
inline uint32_t ReadField(const uint8_t* element, const SChannelDescriptor& d)
{
    uint64_t w = 0;
    std::memcpy(&w, element + d.ByteOffset, d.ByteCount);
    return uint32_t(w >> d.BitShift) & LowMask(d.Width);
}

inline void WriteField(uint8_t* element, const SChannelDescriptor& d, uint32_t value)
{
    uint64_t w = 0;
    std::memcpy(&w, element + d.ByteOffset, d.ByteCount);
    const uint64_t mask = uint64_t(LowMask(d.Width)) << d.BitShift;
    w = (w & ~mask) | ((uint64_t(value) << d.BitShift) & mask);
    std::memcpy(element + d.ByteOffset, &w, d.ByteCount);
}

// A descriptor for a 4-byte slot of the 16-byte intermediate pixels that
// special formats decode to and encode from.
SChannelDescriptor MakeSlotDescriptor(uint32_t channel, uint32_t slot, uint32_t type, uint32_t width);

} // namespace zyntexture
