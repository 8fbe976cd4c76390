#include "Codecs/ChannelValue.h"

#include "ZYNTexLib/PixelFormat.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zyntexture {

EValueClass ClassOfType(uint32_t type)
{
    if (type == SignedFloat)
        return EValueClass::Float;
    if (type == UnsignedFloat)
        return EValueClass::UnsignedFloat;
    return IsSignedVariableType(type) ? EValueClass::Signed : EValueClass::Unsigned;
}

uint32_t StorageWidthOfType(uint32_t type)
{
    return GetVariableTypeBitWidth(type);
}

namespace {

double FullScale(uint32_t bits)
{
    return std::ldexp(1.0, int(bits)) - 1.0;
}

int32_t SignExtend(uint32_t field, uint32_t width)
{
    if (width == 0 || width >= 32)
        return int32_t(field);
    const uint32_t sign = 1u << (width - 1);
    return int32_t((field ^ sign) - sign);
}

// Halves of an integer with the rounding the library uses for signed values:
// half away from zero.
// NaN (a 0-bit source field scales as 0/0) gives 0, and values beyond the
// 64-bit range are held inside it, so the casts are always defined.
int64_t RoundHalfAway(double x)
{
    if (std::isnan(x))
        return 0;
    x = std::clamp(x, -9.0e18, 9.0e18);
    return x < 0 ? int64_t(x - 0.5) : int64_t(x + 0.5); // the casts truncate toward zero
}

} // namespace

uint32_t RescaleUnsigned(uint32_t v, uint32_t fromBits, uint32_t toBits)
{
    if (fromBits == toBits)
        return v;
    if (fromBits == 0 || toBits == 0)
        return 0;
    // Non-negative and below 2^33: the integer cast is the truncation.
    const double r = double(v) / FullScale(fromBits) * FullScale(toBits) + 0.5;
    return uint32_t(std::min(uint64_t(r), uint64_t(LowMask(toBits))));
}

double ChannelValueToDouble(const SChannelValue& v)
{
    switch (v.Kind) {
    case kValueUnsigned:
        return v.Bits ? double(v.Value) / FullScale(v.Bits) : 0.0;
    case kValueSigned:
        // The most negative code (-128 for 8 bits) lies below full scale and
        // means -1, as in the Vulkan and DXGI conversion rules.
        return std::max(-1.0, double(int32_t(v.Value)) / std::max(1.0, FullScale(v.Bits)));
    case kValueFloat:
        return double(BitsToFloat(v.Value));
    default:
        return 0.0;
    }
}

float ChannelValueToFloat(const SChannelValue& v)
{
    // A float keeps its bits: through a double a signalling NaN would turn quiet.
    return v.Kind == kValueFloat ? BitsToFloat(v.Value) : float(ChannelValueToDouble(v));
}

float ChannelValueToUnitFloat(const SChannelValue& v)
{
    switch (v.Kind) {
    case kValueUnsigned:
        return v.Bits ? float(double(v.Value) / FullScale(v.Bits)) : 0.0f;
    case kValueSigned: {
        const int32_t s = int32_t(v.Value);
        const uint32_t widened = RescaleUnsigned(uint32_t(std::max(s, 0)), v.Bits, v.Bits + 1u);
        return float(double(widened) / FullScale(v.Bits + 1u));
    }
    case kValueFloat: {
        const float x = BitsToFloat(v.Value);
        return x > 0.0f ? x : 0.0f; // NaN counts as 0
    }
    default:
        return 0.0f;
    }
}

uint32_t FloatToUnsigned(float x, uint32_t bits)
{
    const double c = x > 0.0f ? std::min(double(x), 1.0) : 0.0; // NaN counts as 0
    const double r = c * FullScale(bits) + 0.5;
    return uint32_t(std::min(uint64_t(r), uint64_t(LowMask(bits))));
}

float SmallFloatToFloat(uint32_t bits, uint32_t mantissaBits, uint32_t signBits)
{
    const uint32_t m = mantissaBits;
    const uint32_t e = (bits >> m) & 31u;
    const uint32_t mant = bits & ((1u << m) - 1u);
    const bool negative = signBits && ((bits >> (m + 5)) & 1u);
    double value;
    if (e == 31)
        value = mant ? std::nan("") : INFINITY;
    else if (e == 0)
        value = std::ldexp(double(mant), -14 - int(m));
    else
        value = std::ldexp(1.0 + double(mant) / double(1u << m), int(e) - 15);
    return float(negative ? -value : value);
}

uint32_t NearestSmallFloat(double x, uint32_t mantissaBits, uint32_t signBits)
{
    const uint32_t m = mantissaBits;
    uint64_t u;
    std::memcpy(&u, &x, sizeof(u));
    const uint32_t E = uint32_t(u >> 52) & 2047u;
    const uint64_t mant = u & ((uint64_t(1) << 52) - 1u);
    const bool isNaN = E == 2047 && mant != 0;
    const uint32_t signOut = signBits && (u >> 63) ? 1u << (m + 5) : 0u;
    const uint32_t largest = (30u << m) | ((1u << m) - 1u);
    if (isNaN)
        return (31u << m) | (1u << (m - 1));
    if ((u >> 63) && !signBits)
        return 0;
    if (E == 2047) // infinity stays infinity
        return signOut | (31u << m);
    if (E == 0) // zero, and subnormal doubles far below half the smallest result
        return signOut;
    // The value in units of the result's last place, exponent field above
    // the mantissa so that rounding up carries into the exponent, then
    // rounded to nearest, ties to even (as IEEE 754 and OpenEXR's half).
    const int e = int(E) - 1008;
    uint64_t significand;
    int shift;
    if (e >= 1) {
        significand = uint64_t(e) << 52 | mant;
        shift = 52 - int(m);
    } else { // a subnormal result
        significand = (uint64_t(1) << 52) | mant;
        shift = 53 - int(m) - e;
        if (shift > 53)
            return signOut; // below half the smallest subnormal
    }
    uint64_t r = significand >> shift;
    const uint64_t rest = significand & ((uint64_t(1) << shift) - 1u), half = uint64_t(1) << (shift - 1);
    r += rest > half || (rest == half && (r & 1u)) ? 1u : 0u;
    // Finite values too large for the format keep its largest finite value.
    return signOut | uint32_t(std::min<uint64_t>(r, largest));
}

namespace {

double EncodeSRGBd(double x) { return x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1.0 / 2.4) - 0.055; }
double EncodeBT709d(double x) { return x < 0.018 ? 4.5 * x : 1.099 * std::pow(x, 0.45) - 0.099; }
double EncodeBT2020d(double x) { return x < 0.0181 ? 4.5 * x : 1.0993 * std::pow(x, 0.45) - (1.0993 - 1.0); }
double DecodeSRGBd(double x) { return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4); }
double DecodeBT709d(double x)
{
    return x < 0.08124794065952301 ? x / 4.5 : std::pow((x + 0.099) / 1.099, 1.0 / 0.45);
}
double DecodeBT2020d(double x)
{
    return x < 0.08144720643758774 ? x / 4.5 : std::pow((x + (1.0993 - 1.0)) / 1.0993, 1.0 / 0.45);
}

} // namespace

uint32_t SelectTransferMode(uint32_t source, uint32_t destination)
{
    static constexpr uint8_t kModes[5][5] = {
        {0, 1, 2, 3, 4}, {5, 0, 6, 7, 8}, {9, 10, 0, 11, 12}, {13, 14, 15, 0, 16}, {17, 18, 19, 20, 0},
    };
    return source < 5 && destination < 5 ? kModes[source][destination] : 0;
}

double ApplyTransfer(uint32_t mode, double x)
{
    switch (mode) {
    case 1: return EncodeSRGBd(x);
    case 2:
    case 3: return EncodeBT709d(x);
    case 4: return EncodeBT2020d(x);
    case 5: return DecodeSRGBd(x);
    case 6:
    case 7: return EncodeBT709d(DecodeSRGBd(x));
    case 8: return EncodeBT2020d(DecodeSRGBd(x));
    case 9:
    case 13: return DecodeBT709d(x);
    case 10:
    case 14: return EncodeSRGBd(DecodeBT709d(x));
    case 12:
    case 16: return EncodeBT2020d(DecodeBT709d(x));
    case 17: return DecodeBT2020d(x);
    case 18: return EncodeSRGBd(DecodeBT2020d(x));
    case 19:
    case 20: return EncodeBT709d(DecodeBT2020d(x));
    default: return x; // 0, 11, 15: BT.601 shares the BT.709 curve
    }
}

SChannelValue DecodeField(const SChannelDescriptor& d, uint32_t field)
{
    const EValueClass cls = d.Channel == LC_S ? EValueClass::Unsigned : ClassOfType(d.Type);
    switch (cls) {
    case EValueClass::Unsigned:
        return {field, kValueUnsigned, d.Width};
    case EValueClass::Signed:
        return {uint32_t(SignExtend(field, d.Width)), kValueSigned, uint8_t(d.Width - 1)};
    case EValueClass::Float:
        if (d.Width == 32)
            return {field, kValueFloat, 31};
        if (d.Width == 16)
            return {FloatBits(SmallFloatToFloat(field, 10, 1)), kValueFloat, 15};
        return {};
    case EValueClass::UnsignedFloat:
        if (d.Width == 32)
            return {field, kValueFloat, 32};
        if (d.Width == 16)
            return {FloatBits(SmallFloatToFloat(field, 10, 0)), kValueFloat, 16};
        if (d.Width == 10 || d.Width == 11)
            return {FloatBits(SmallFloatToFloat(field, d.Width - 5u, 0)), kValueFloat, d.Width};
        return {};
    }
    return {};
}

SChannelValue TransferValue(const SChannelValue& v, uint32_t mode)
{
    if (mode == 0)
        return v;
    float f;
    switch (v.Kind) {
    case kValueUnsigned: f = ChannelValueToFloat(v); break;
    case kValueSigned:
    case kValueFloat: f = ChannelValueToUnitFloat(v); break;
    default: f = 0.0f; break;
    }
    return {FloatBits(float(ApplyTransfer(mode, double(f)))), kValueFloat, 32};
}

uint32_t WriteUnsigned(const SChannelValue& v, uint32_t n)
{
    switch (v.Kind) {
    case kValueUnsigned: return RescaleUnsigned(v.Value, v.Bits, n);
    case kValueSigned: return RescaleUnsigned(uint32_t(std::max(int32_t(v.Value), 0)), v.Bits, n);
    case kValueFloat: return FloatToUnsigned(BitsToFloat(v.Value), n);
    default: return 0;
    }
}

namespace {

uint32_t WriteSigned(const SChannelValue& v, uint32_t n)
{
    if (n == 0)
        return 0;
    const double hi = std::ldexp(1.0, int(n) - 1) - 1.0;
    const double lo = -std::ldexp(1.0, int(n) - 1);
    int64_t r = 0;
    switch (v.Kind) {
    case kValueUnsigned:
        r = RescaleUnsigned(v.Value, v.Bits, n - 1);
        break;
    case kValueSigned: {
        const int32_t s = int32_t(v.Value);
        if (v.Bits == n - 1) {
            r = s;
        } else {
            const double p = s >= 0 ? 1.0 : 0.0;
            const double scaled = double(s) / (std::ldexp(1.0, v.Bits) - p) * (std::ldexp(1.0, int(n) - 1) - p);
            r = RoundHalfAway(scaled);
        }
        break;
    }
    case kValueFloat: {
        const float x = BitsToFloat(v.Value);
        if (std::isnan(x))
            break;
        const double c = std::clamp(double(x), -1.0, 1.0);
        const double s = c >= 0 ? hi : -lo;
        r = RoundHalfAway(c * s);
        break;
    }
    default:
        break;
    }
    r = std::clamp<int64_t>(r, int64_t(lo), int64_t(hi));
    return uint32_t(r) & LowMask(n);
}

} // namespace

uint32_t EncodeField(const SChannelDescriptor& d, const SChannelValue& v)
{
    const EValueClass cls = d.Channel == LC_S ? EValueClass::Unsigned : ClassOfType(d.Type);
    switch (cls) {
    case EValueClass::Unsigned:
        return WriteUnsigned(v, d.Width);
    case EValueClass::Signed:
        return WriteSigned(v, d.Width);
    // A small float is rounded once, from the value itself: through an f32
    // first, a value just beside a tie between two of its steps could land
    // on the tie and go to the wrong side.
    case EValueClass::Float:
        if (d.Width == 32)
            return FloatBits(ChannelValueToFloat(v));
        if (d.Width == 16)
            return NearestSmallFloat(ChannelValueToDouble(v), 10, 1);
        return 0;
    case EValueClass::UnsignedFloat:
        if (d.Width == 32)
            return FloatBits(ChannelValueToUnitFloat(v));
        if (d.Width == 16)
            return NearestSmallFloat(ChannelValueToDouble(v), 10, 0);
        if (d.Width == 10 || d.Width == 11)
            return NearestSmallFloat(ChannelValueToDouble(v), d.Width - 5u, 0);
        return 0;
    }
    return 0;
}

} // namespace zyntexture
