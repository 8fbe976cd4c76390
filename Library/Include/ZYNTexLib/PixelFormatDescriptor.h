// One descriptor row per enumerated pixel format: every fact the library and
// the front end know about a format id sits in that row, so that adding a
// format is adding one row.
#pragma once

#include "ZYNTexLib/PixelFormat.h"

#include <cstdint>
#include <span>
#include <string>

namespace zyntexture {

// How the channel type of a layout follows from the channel type the
// texture brings.
enum class ELayoutType : uint8_t {
    Keep,                 // the given type
    Fixed,                // the layout's own FixedType
    SignedByteWhenSigned, // SBN for a signed given type, otherwise the given type
    ShortNormBySign,      // SSN for a signed given type, otherwise USN
    FloatBySign,          // SF for a signed given type, otherwise UF
    KeepWideForFloat,     // the given type; 16 bits a channel when it is SF
    ByteNormBySign,       // SBN for a signed given type, otherwise UBN
    // Layouts that replace the format too (working formats only):
    DepthStencil, // depth as a 32-bit SF, stencil as an 8-bit UB
    ByChannels,   // r, g, b, a up to the format's channel count (all four for
                  // none or more than three) at the given type's width; UF reads as SF
};

// An uncompressed layout: the one a codec writes when decoding or reads when
// encoding, or the one image operations work on.
struct SCodecLayout {
    ZYNTexLibPixelFormat Format;
    ELayoutType Type;
    uint8_t FixedType; // a ZYNTexLibVariableType, read only for ELayoutType::Fixed
};

// The channel type a layout gives a texture that brings givenType.
uint32_t LayoutChannelType(const SCodecLayout& layout, uint32_t givenType);

struct SCodecLayouts {
    SCodecLayout Decoded;      // what the format's decoder writes
    SCodecLayout EncoderInput; // what the format's encoder takes
    // The channel type an encoded texture records (only the type rule counts).
    SCodecLayout Stored = {0, ELayoutType::Keep, 0};
};

// The size rule the front end applies before encoding to a format.
enum class ESizeRule : uint8_t {
    WholeBlocks,       // at least one block and whole multiples of the footprint
    Any,               // the codec pads partial blocks itself
    PowerOfTwo,        // required; rectangles draw a warning
    PowerOfTwoAdvised, // other sizes draw a warning only
};

// What a sample of a format the pixel encoder reads itself stands for.
enum class ESample : uint8_t {
    None,
    R, G, B, A,
    G2, // second green of the RGBG formats
    M,  // multiplier of RGBM
    D,  // divisor of RGBD
    E,  // shared exponent
    Y,
    Y1, // second luma of a 4:2:2 pair
    U, V,
    Bits, // one pixel per bit, the first pixel in the top bit
};

// The samples of one unit (pixel, pixel pair or 8 pixels) of a format the
// pixel encoder reads and writes itself; all zero for every other format.
struct SSampleLayout {
    ESample Samples[4]; // in position order; planar formats list Y, then the chroma planes
    uint8_t Widths[4];
    uint8_t Spare;      // padding bits beside each sample
    bool LowAligned;    // samples sit in the low bits of their padded container
    uint8_t Type;       // the ZYNTexLibVariableType samples are read as; NumVarTypes keeps the given one
    uint8_t UnitChannels;
    uint8_t UnitBits;
};

struct SPixelFormatDescriptor {
    uint32_t Id; // a ZYNTexLibPixelFormatId
    const char* DisplayName; // the name messages print; null prints as "Unknown Format"
    const char* EncodeName;  // the name -f accepts (any case); null when it cannot be requested
    ZYNTexLibFormatFamily Family; // also selects the codec entry of the transcode
    uint8_t Channels;
    uint8_t BitsPerPixel; // 0 where data is sized by whole blocks only (ASTC, BC6, BC7)
    uint8_t BlockX, BlockY, BlockZ;
    uint8_t Planes;
    bool HasAlpha;
    // Bits the format keeps of red, green, blue and alpha, which the dither
    // aims at; 0 where the format has no fixed width or lacks the channel.
    uint8_t Precision[4];
    SCodecLayouts Layouts;
    uint8_t DefaultQuality; // the encoder quality when none is asked for
    ESizeRule SizeRule;
    SCodecLayout Working; // what image operations decompress the format to
    SSampleLayout Samples = {};
    // The largest side the format's encoder takes; 0 when it has no limit of its own.
    uint16_t MaxSide = 0;
    // The codec's version within a family that has two (ZYNTC and ZYNTC HDR:
    // 1 for I, 2 for II); 0 for every other family.
    uint8_t Version = 0;
};

// The row of an enumerated format; null for channel lists and for ids without
// a row (gaps in the numbering, NumCompressedPFs and above).
const SPixelFormatDescriptor* FindPixelFormatDescriptor(ZYNTexLibPixelFormat format);
// Every row, in ascending id order, one per enumerated id.
std::span<const SPixelFormatDescriptor> PixelFormatDescriptors();

// The channel type of what an enumerated format's data decodes to when the
// texture's header names givenType: the codec's own working type where it
// has one, otherwise the decoder's output (8 bits a channel for BC1, 16-bit
// floats counting as float) at givenType's signedness and kind. givenType
// for channel lists and ids without a row.
uint32_t DecodedChannelType(ZYNTexLibPixelFormat format, uint32_t givenType);

// Display name for messages: "R8 G8 B8 A8" for channel lists, the row's name
// for ids, "Unknown Format" for ids without one.
std::string GetPixelFormatName(ZYNTexLibPixelFormat pixelFormat);
// Variable-type codes indexed by ZYNTexLibVariableType ("UBN" ... "UF").
extern const char* const kVariableTypeNames[NumVarTypes];
// A colour space as messages name it ("linear", "sRGB", "BT.709").
const char* ColourSpaceDisplayName(uint32_t colourSpace);

} // namespace zyntexture
