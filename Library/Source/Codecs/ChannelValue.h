// Channel values in transit between two pixel layouts, the layout records the
// pixel encoder builds, and the scalar arithmetic that every conversion path
// (fast kernels and lookup tables included) is defined by.
#pragma once

#include <cstdint>

namespace zyntexture {

// Index of a channel inside a layout.
enum LayoutChannel : uint8_t {
    LC_None = 0,
    LC_R = 1,
    LC_G = 2,
    LC_G2 = 3, // second green of the RGBG formats
    LC_B = 4,
    LC_A = 5,
    LC_L = 6,
    LC_I = 7,
    LC_D = 8,
    LC_S = 9,
    LC_X = 10,
    LC_M = 11, // multiplier, divisor or shared exponent
    LC_Y = 12,
    LC_Y1 = 13, // second luma of a 4:2:2 pair
    LC_U = 14,
    LC_V = 15,
    LC_Bit0 = 16, // pixel k of a 1-bit byte is LC_Bit0 + k
    LC_Count = 24,
};

// Whether a conversion between colour spaces moves the channel's values:
// luminance and intensity are grey colour and carry the transfer as red,
// green and blue do; alpha, depth and the rest keep theirs.
constexpr bool CarriesColourTransfer(uint32_t channel)
{
    return channel == LC_R || channel == LC_G || channel == LC_B || channel == LC_L || channel == LC_I;
}

enum : uint8_t { kValueEmpty = 0, kValueUnsigned = 1, kValueSigned = 2, kValueFloat = 3 };

// One channel of one pixel: an unsigned integer of Bits bits, a signed integer
// with Bits magnitude bits, or an f32 (Bits informational).
struct SChannelValue {
    uint32_t Value = 0;
    uint8_t Kind = kValueEmpty;
    uint8_t Bits = 0;
};

// One channel of a layout. The field lies in the pixel's bytes (or, for planar
// layouts, its plane element's bytes) starting at ByteOffset: ByteCount bytes
// read little-endian, shifted right by BitShift, Width bits wide.
struct SChannelDescriptor {
    uint32_t Type = 0;    // ZYNTexLibVariableType
    uint32_t Channel = 0; // LayoutChannel
    uint64_t Mask = 0;    // packed: bits within the plane word; natural: element index
    uint8_t Width = 0;
    uint8_t Shift = 0;
    uint8_t Plane = 0;
    bool Present = false;
    bool Natural = false;
    uint32_t ByteOffset = 0;
    uint8_t ByteCount = 0;
    uint8_t BitShift = 0;
};

// The channel layout of one pixel format.
struct SChannelLayout {
    SChannelDescriptor Channels[LC_Count];
    uint32_t BitsPerPixel = 0; // of one pixel, one 4:2:2 pair, one 1-bit byte
    uint32_t PlaneBits[3] = {0, 0, 0};
    uint32_t NumChannels = 0;
    uint32_t ColourSpace = 0;
    uint64_t PixelFormat = 835;
    float MaxRange = 1.0f; // RGBM and RGBD

    bool Has(uint32_t c) const { return c < LC_Count && Channels[c].Present; }
};

// Type classes of the variable types.
enum class EValueClass : uint8_t { Unsigned, Signed, Float, UnsignedFloat };
EValueClass ClassOfType(uint32_t type);
// Storage width of a variable type (8, 16 or 32; 0 for an unknown type).
uint32_t StorageWidthOfType(uint32_t type);

uint32_t RescaleUnsigned(uint32_t v, uint32_t fromBits, uint32_t toBits);
// The value of a channel as a double: a float's own, a normalised code's
// quotient rounded once to a double's 53 bits.
double ChannelValueToDouble(const SChannelValue& v);
// The same value rounded to an f32.
float ChannelValueToFloat(const SChannelValue& v);
float ChannelValueToUnitFloat(const SChannelValue& v);
uint32_t FloatToUnsigned(float x, uint32_t bits);
// Any channel value as an n-bit unsigned integer: negative values clamp to 0.
uint32_t WriteUnsigned(const SChannelValue& v, uint32_t n);
float SmallFloatToFloat(uint32_t bits, uint32_t mantissaBits, uint32_t signBits);
// The float of 5 exponent bits, mantissaBits mantissa bits and signBits sign
// bits (half: 10 and 1; the packed 11- and 10-bit floats: 6 or 5 and 0)
// nearest to x, ties to even. Finite values beyond the largest finite one
// give it; infinity and NaN stay; without a sign bit negative values give 0.
uint32_t NearestSmallFloat(double x, uint32_t mantissaBits, uint32_t signBits);

// Transfer mode between two colour spaces (0 = none), and its application in
// double precision.
uint32_t SelectTransferMode(uint32_t sourceColourSpace, uint32_t destinationColourSpace);
double ApplyTransfer(uint32_t mode, double x);

// The value of a raw field of a descriptor.
SChannelValue DecodeField(const SChannelDescriptor& d, uint32_t field);
// The value a red, green or blue channel carries after the transfer of a mode.
SChannelValue TransferValue(const SChannelValue& v, uint32_t mode);
// The raw field that stores a value in a descriptor (low Width bits).
uint32_t EncodeField(const SChannelDescriptor& d, const SChannelValue& v);

inline uint32_t FloatBits(float f)
{
    uint32_t u;
    __builtin_memcpy(&u, &f, 4);
    return u;
}
inline float BitsToFloat(uint32_t u)
{
    float f;
    __builtin_memcpy(&f, &u, 4);
    return f;
}
inline uint32_t LowMask(uint32_t bits)
{
    return bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1u;
}

} // namespace zyntexture
