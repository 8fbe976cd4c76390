/*
 * Converts the special packed formats between their stored units and 16-byte intermediate pixels
 * of four 4-byte slots. DescribeSpecialFormat reads a built channel layout and picks the kind,
 * unit size and planes. MakeDecodedLayout and MakeEncoderInputLayout describe the slot pixels for
 * the rest of the conversion. GetSpecialRowPointers finds a row's bytes in each plane, and
 * DecodeSpan and EncodeSpan convert a span of it, handing the YUV kinds to the YUV routines.
 * SSpecialFormat keeps a pointer to the layout, so the layout must outlive it.
 */
#include "Codecs/SpecialFormats.h"

#include "Codecs/PixelLayout.h"
#include "Codecs/YUVFormats.h"
#include "ZYNTexLib/PixelFormat.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zyntexture {
namespace {

// Slot order of an intermediate pixel: red, green, blue, alpha, 4 bytes each.
constexpr uint32_t kSlotR = 0, kSlotG = 1, kSlotB = 2, kSlotA = 3;

inline void PutSlot(uint8_t* pixel, uint32_t slot, uint32_t value)
{
    std::memcpy(pixel + 4 * slot, &value, 4);
}

inline uint32_t GetSlot(const uint8_t* pixel, uint32_t slot)
{
    uint32_t v;
    std::memcpy(&v, pixel + 4 * slot, 4);
    return v;
}

inline float GetSlotFloat(const uint8_t* pixel, uint32_t slot)
{
    return BitsToFloat(GetSlot(pixel, slot));
}

// RGBM: colour times (M / 255) times the maximum range.
void DecodeRGBM(const SSpecialFormat& f, const uint8_t* unit, uint8_t* pixel)
{
    const SChannelDescriptor* c = f.Layout->Channels;
    // For example, M = 128, MaxRange 6 and R = 255 give 128 / 255 × 6 ≈ 3.01 for red.
    const double scale = double(ReadField(unit, c[LC_M])) / 255.0 * f.MaxRange;
    PutSlot(pixel, kSlotR, FloatBits(float(ReadField(unit, c[LC_R]) / 255.0 * scale)));
    PutSlot(pixel, kSlotG, FloatBits(float(ReadField(unit, c[LC_G]) / 255.0 * scale)));
    PutSlot(pixel, kSlotB, FloatBits(float(ReadField(unit, c[LC_B]) / 255.0 * scale)));
    // Alpha is the integer 255, filling the 8-bit UnsignedInteger alpha slot that
    // MakeDecodedLayout describes.
    PutSlot(pixel, kSlotA, 255);
}

void EncodeRGBM(const SSpecialFormat& f, const uint8_t* pixel, uint8_t* unit)
{
    const SChannelDescriptor* d = f.Layout->Channels;
    const double range = f.MaxRange;
    const double c[3] = {GetSlotFloat(pixel, kSlotR) / range, GetSlotFloat(pixel, kSlotG) / range,
                         GetSlotFloat(pixel, kSlotB) / range};
    // The 1e-6 floor keeps a black pixel at M = 1 rather than 0. Colours above the range cap M at
    // 255, and their channels clamp to 255.
    const double m = std::max({1e-6, c[0], c[1], c[2]});
    const double mi = std::ceil(std::min(m, 1.0) * 255.0); // M as stored, 1..255
    // c / (M / 255) * 255 to the nearest byte, arranged so that exact cases
    // stay exact; M rounds up, so no channel exceeds 255.
    const uint32_t channels[3] = {LC_R, LC_G, LC_B};
    for (int i = 0; i < 3; ++i)
        WriteField(unit, d[channels[i]], uint32_t(std::floor(std::min(255.0, c[i] * 65025.0 / mi + 0.5))));
    WriteField(unit, d[LC_M], uint32_t(mi));
}

// RGBD: colour times the maximum range divided by D. A stored D of 0 cannot
// come from this encoder; it reads as D = 1.
void DecodeRGBD(const SSpecialFormat& f, const uint8_t* unit, uint8_t* pixel)
{
    const SChannelDescriptor* c = f.Layout->Channels;
    const double divisor = std::max(1u, ReadField(unit, c[LC_M]));
    const double scale = f.MaxRange / divisor;
    PutSlot(pixel, kSlotR, FloatBits(float(ReadField(unit, c[LC_R]) / 255.0 * scale)));
    PutSlot(pixel, kSlotG, FloatBits(float(ReadField(unit, c[LC_G]) / 255.0 * scale)));
    PutSlot(pixel, kSlotB, FloatBits(float(ReadField(unit, c[LC_B]) / 255.0 * scale)));
    PutSlot(pixel, kSlotA, 255);
}

void EncodeRGBD(const SSpecialFormat& f, const uint8_t* pixel, uint8_t* unit)
{
    const SChannelDescriptor* d = f.Layout->Channels;
    const double range = f.MaxRange;
    const double c[3] = {GetSlotFloat(pixel, kSlotR), GetSlotFloat(pixel, kSlotG), GetSlotFloat(pixel, kSlotB)};
    const double m = std::max({1e-6, c[0], c[1], c[2]});
    // D is floor(range / max), so range 6 and max 2 give D = 3 and red 2 × 3 × 255 / 6 = 255.
    // Black gives D = 255, and colours above the range give D = 1.
    const double di = std::min(255.0, std::floor(std::max(1.0, range / m))); // D as stored, 1..255
    // To the nearest byte; D rounds down, so no channel exceeds 255.
    const uint32_t channels[3] = {LC_R, LC_G, LC_B};
    for (int i = 0; i < 3; ++i)
        WriteField(unit, d[channels[i]], uint32_t(std::floor(std::min(255.0, c[i] * di * 255.0 / range + 0.5))));
    WriteField(unit, d[LC_M], uint32_t(di));
}

void DecodeSharedExponent(const SSpecialFormat& f, const uint8_t* unit, uint8_t* pixel)
{
    const SChannelDescriptor* c = f.Layout->Channels;
    // Each channel is mantissa × 2^(E − 24), so mantissa 256 with E = 16 decodes to 1.0.
    const int e = int(ReadField(unit, c[LC_M])) - 24;
    PutSlot(pixel, kSlotR, FloatBits(std::ldexp(float(ReadField(unit, c[LC_R])), e)));
    PutSlot(pixel, kSlotG, FloatBits(std::ldexp(float(ReadField(unit, c[LC_G])), e)));
    PutSlot(pixel, kSlotB, FloatBits(std::ldexp(float(ReadField(unit, c[LC_B])), e)));
    PutSlot(pixel, kSlotA, 255);
}

void EncodeSharedExponent(const SSpecialFormat& f, const uint8_t* pixel, uint8_t* unit)
{
    const SChannelDescriptor* d = f.Layout->Channels;
    float c[3];
    for (uint32_t i = 0; i < 3; ++i)
        c[i] = std::min(GetSlotFloat(pixel, i), kSharedExponentLargest);
    const float maxc = std::max({c[0], c[1], c[2]});
    const uint32_t biased = (FloatBits(maxc) >> 23) & 255u;
    // E comes from the float exponent of the largest channel. 1.0 has biased exponent 127, giving
    // E = 16 and a step of 2^-8, so values in [1, 2) take mantissas 256 to 511. Below biased 112,
    // E stays 0, which is a step of 2^-24.
    int e = biased < 112 ? 0 : std::min(31, int(biased) - 111);
    double denom = std::ldexp(1.0, e - 24);
    // Rounding can reach 512, which does not fit 9 bits. For example, 1.999 gives 511.74, which
    // rounds to 512, so E moves to 17 and red is taken at twice the step as 256.
    if (std::floor(maxc / denom + 0.5) == 512.0 && e < 31) {
        denom *= 2.0;
        ++e;
    }
    const uint32_t channels[3] = {LC_R, LC_G, LC_B};
    for (int i = 0; i < 3; ++i) {
        const double m = std::clamp(std::floor(c[i] / denom + 0.5), 0.0, 511.0);
        WriteField(unit, d[channels[i]], uint32_t(m));
    }
    WriteField(unit, d[LC_M], uint32_t(e));
}

void DecodeSimple(const SSpecialFormat& f, const SRowPointers& row, uint32_t x0, uint32_t count, uint8_t* pixels)
{
    const SChannelDescriptor* c = f.Layout->Channels;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t x = x0 + i;
        // A unit holds PixelsPerUnit pixels, so pixel x reads unit x / PixelsPerUnit; in RGBG,
        // pixels 4 and 5 share unit 2.
        const uint8_t* unit = row.Plane[0] + size_t(x / f.PixelsPerUnit) * f.UnitBytes;
        uint8_t* pixel = pixels + size_t(i) * kSlotPixelBytes;
        switch (f.Kind) {
        case ESpecialKind::RGBM: DecodeRGBM(f, unit, pixel); break;
        case ESpecialKind::RGBD: DecodeRGBD(f, unit, pixel); break;
        case ESpecialKind::SharedExponent: DecodeSharedExponent(f, unit, pixel); break;
        case ESpecialKind::RGBG: {
            PutSlot(pixel, kSlotR, ReadField(unit, c[LC_R]));
            // Both pixels of a pair share red and blue; the even one takes G and the odd one G2.
            PutSlot(pixel, kSlotG, ReadField(unit, c[(x & 1) ? LC_G2 : LC_G]));
            PutSlot(pixel, kSlotB, ReadField(unit, c[LC_B]));
            PutSlot(pixel, kSlotA, 255);
            break;
        }
        case ESpecialKind::BlackWhite: {
            // Pixel x takes bit x & 7 of its unit, copied into all four slots as 0 or 1.
            const uint32_t bit = ReadField(unit, c[LC_Bit0 + (x & 7)]);
            for (uint32_t s = 0; s < 4; ++s)
                PutSlot(pixel, s, bit);
            break;
        }
        default: break;
        }
    }
}

void EncodeSimple(const SSpecialFormat& f, const SRowPointers& row, uint32_t x0, uint32_t count,
                  const uint8_t* pixels)
{
    const SChannelDescriptor* d = f.Layout->Channels;
    // Only whole units are written: a span of 5 RGBG pixels writes 2 units from pixels 0 to 3 and
    // leaves the fifth unwritten.
    const uint32_t whole = count / f.PixelsPerUnit * f.PixelsPerUnit;
    for (uint32_t i = 0; i < whole; i += f.PixelsPerUnit) {
        const uint32_t x = x0 + i;
        uint8_t* unit = row.Plane[0] + size_t(x / f.PixelsPerUnit) * f.UnitBytes;
        const uint8_t* pixel = pixels + size_t(i) * kSlotPixelBytes;
        switch (f.Kind) {
        case ESpecialKind::RGBM: EncodeRGBM(f, pixel, unit); break;
        case ESpecialKind::RGBD: EncodeRGBD(f, pixel, unit); break;
        case ESpecialKind::SharedExponent: EncodeSharedExponent(f, pixel, unit); break;
        case ESpecialKind::RGBG: {
            // The pair keeps the first pixel's red and blue and both greens.
            WriteField(unit, d[LC_R], GetSlot(pixel, kSlotR) & 0xFF);
            WriteField(unit, d[LC_G], GetSlot(pixel, kSlotG) & 0xFF);
            WriteField(unit, d[LC_B], GetSlot(pixel, kSlotB) & 0xFF);
            WriteField(unit, d[LC_G2], GetSlot(pixel + kSlotPixelBytes, kSlotG) & 0xFF);
            break;
        }
        case ESpecialKind::BlackWhite: {
            for (uint32_t k = 0; k < 8; ++k) {
                const uint8_t* p = pixel + k * kSlotPixelBytes;
                // A pixel is white when its three bytes sum above 382, half of 765 rounded down.
                // Pixel k sets LC_Bit0 + k, the same bit that decoding reads back.
                const uint32_t sum = (GetSlot(p, kSlotR) & 0xFF) + (GetSlot(p, kSlotG) & 0xFF) + (GetSlot(p, kSlotB) & 0xFF);
                WriteField(unit, d[LC_Bit0 + k], sum > 382 ? 1u : 0u);
            }
            break;
        }
        default: break;
        }
    }
}

} // namespace

SSpecialFormat DescribeSpecialFormat(const SChannelLayout& layout)
{
    SSpecialFormat f;
    f.Layout = &layout;
    f.UnitBytes = layout.BitsPerPixel / 8;
    f.MaxRange = layout.MaxRange;
    // Channel lists and formats without a sample layout return with the default kind and only
    // Layout, UnitBytes and MaxRange set.
    if (!IsCompressedFormat(layout.PixelFormat))
        return f;
    const ZYNTexLibPixelFormat id = layout.PixelFormat;
    const SSampleLayout* samples = SampleLayoutOf(id);
    if (!samples)
        return f;
    // The order of these tests decides the kind when a format has several samples: a planar format
    // is YUVPlanar even with Y or Y1 samples, and Y1 is tested before plain Y.
    if (HasSample(id, ESample::M))
        f.Kind = ESpecialKind::RGBM;
    else if (HasSample(id, ESample::D))
        f.Kind = ESpecialKind::RGBD;
    else if (HasSample(id, ESample::E))
        f.Kind = ESpecialKind::SharedExponent;
    else if (HasSample(id, ESample::G2))
        f.Kind = ESpecialKind::RGBG, f.PixelsPerUnit = 2;
    else if (HasSample(id, ESample::Bits))
        f.Kind = ESpecialKind::BlackWhite, f.PixelsPerUnit = samples->UnitChannels;
    else if (GetPlaneCount(id) > 1)
        f.Kind = ESpecialKind::YUVPlanar;
    else if (HasSample(id, ESample::Y1))
        f.Kind = ESpecialKind::YUV422, f.PixelsPerUnit = 2;
    else if (HasSample(id, ESample::Y))
        f.Kind = ESpecialKind::YUV444;
    // Sub-sampling comes from the block dimensions. With two planes, ChromaBytes covers a U and V
    // pair, since plane 1 is twice the sample width.
    if (f.Kind == ESpecialKind::YUVPlanar) {
        uint32_t bz = 1;
        GetBlockDimensions(layout.PixelFormat, f.SubX, f.SubY, bz);
        f.Planes = GetPlaneCount(layout.PixelFormat);
        f.YBytes = layout.PlaneBits[0] / 8;
        f.ChromaBytes = layout.PlaneBits[1] / 8;
    }
    if (f.Kind == ESpecialKind::YUV422 || f.Kind == ESpecialKind::YUV444 || f.Kind == ESpecialKind::YUVPlanar)
        SetYUVCoefficients(layout.ColourSpace, f.Coeff);
    return f;
}

void MakeDecodedLayout(const SSpecialFormat& f, SChannelLayout& out)
{
    out = SChannelLayout{};
    out.BitsPerPixel = 8 * kSlotPixelBytes;
    out.PlaneBits[0] = out.BitsPerPixel;
    out.NumChannels = 4;
    out.ColourSpace = f.Layout->ColourSpace;
    const uint32_t colour[3] = {LC_R, LC_G, LC_B};
    for (uint32_t s = 0; s < 3; ++s) {
        // RGBG decodes to normalised bytes and 1-bit formats to raw 0 or 1, as DecodeSimple writes
        // them; the other kinds decode to 32-bit floats.
        if (f.Kind == ESpecialKind::RGBG)
            out.Channels[colour[s]] = MakeSlotDescriptor(colour[s], s, UnsignedByteNorm, 8);
        else if (f.Kind == ESpecialKind::BlackWhite)
            out.Channels[colour[s]] = MakeSlotDescriptor(colour[s], s, UnsignedByte, 1);
        else
            out.Channels[colour[s]] = MakeSlotDescriptor(colour[s], s, SignedFloat, 32);
    }
    // Alpha is 8 bits, except 1 bit for 1-bit formats and the stored alpha width for YUV444.
    uint32_t alphaWidth = 8;
    if (f.Kind == ESpecialKind::BlackWhite)
        alphaWidth = 1;
    else if (f.Kind == ESpecialKind::YUV444)
        alphaWidth = f.Layout->Channels[LC_A].Width;
    out.Channels[LC_A] = MakeSlotDescriptor(LC_A, kSlotA, UnsignedInteger, alphaWidth);
}

void MakeEncoderInputLayout(const SSpecialFormat& f, uint32_t sourceColourSpace, SChannelLayout& out)
{
    out = SChannelLayout{};
    out.BitsPerPixel = 8 * kSlotPixelBytes;
    out.PlaneBits[0] = out.BitsPerPixel;
    out.NumChannels = 3;
    // A 1-bit target keeps the source's colour space; every other kind works in the target
    // format's.
    out.ColourSpace = f.Kind == ESpecialKind::BlackWhite ? sourceColourSpace : f.Layout->ColourSpace;
    const uint32_t colour[3] = {LC_R, LC_G, LC_B};
    for (uint32_t s = 0; s < 3; ++s) {
        switch (f.Kind) {
        case ESpecialKind::RGBM:
        case ESpecialKind::RGBD:
        case ESpecialKind::SharedExponent:
            out.Channels[colour[s]] = MakeSlotDescriptor(colour[s], s, UnsignedFloat, 32);
            break;
        case ESpecialKind::RGBG:
        case ESpecialKind::BlackWhite:
            out.Channels[colour[s]] = MakeSlotDescriptor(colour[s], s, UnsignedByteNorm, 8);
            break;
        default:
            out.Channels[colour[s]] = MakeSlotDescriptor(colour[s], s, SignedFloat, 32);
            break;
        }
    }
    // Only YUV444 hands alpha to the encoder; the other kinds take three channels and drop alpha.
    if (f.Kind == ESpecialKind::YUV444) {
        out.NumChannels = 4;
        out.Channels[LC_A] = MakeSlotDescriptor(LC_A, kSlotA, UnsignedInteger, f.Layout->Channels[LC_A].Width);
    }
}

SRowPointers GetSpecialRowPointers(const SSpecialFormat& f, uint8_t* image, uint32_t storedWidth,
                                   uint32_t storedHeight, uint32_t y)
{
    SRowPointers row;
    if (f.Kind != ESpecialKind::YUVPlanar) {
        // Rows of unit formats hold storedWidth / PixelsPerUnit units; for example, RGBG of stored
        // width 6 with 4-byte units has 12-byte rows.
        row.Plane[0] = image + size_t(y) * (storedWidth / f.PixelsPerUnit) * f.UnitBytes;
        return row;
    }
    // Planes follow one another: the first at full size, then each chroma plane of storedWidth /
    // SubX by storedHeight / SubY samples, with row y using chroma row y / SubY. For 8-bit
    // three-plane 4:2:0 at 8 × 4, row 3 gives Plane[1] = image + 36 and Plane[2] = image + 44.
    // With two planes, Plane[2] stays unset.
    const size_t lumaBytes = size_t(storedWidth) * storedHeight * f.YBytes;
    const size_t chromaWidth = storedWidth / f.SubX;
    const size_t chromaPlaneBytes = chromaWidth * (storedHeight / f.SubY) * f.ChromaBytes;
    const size_t chromaRow = size_t(y / f.SubY) * chromaWidth * f.ChromaBytes;
    row.Plane[0] = image + size_t(y) * storedWidth * f.YBytes;
    row.Plane[1] = image + lumaBytes + chromaRow;
    if (f.Planes == 3)
        row.Plane[2] = image + lumaBytes + chromaPlaneBytes + chromaRow;
    return row;
}

void DecodeSpan(const SSpecialFormat& f, const SRowPointers& row, uint32_t y, uint32_t x0, uint32_t count,
                uint8_t* pixels)
{
    // Decoding works from the row pointers alone, so y goes unused here; EncodeSpan passes it on
    // to the YUV encoder.
    switch (f.Kind) {
    case ESpecialKind::YUV422:
    case ESpecialKind::YUV444:
    case ESpecialKind::YUVPlanar:
        DecodeYUVSpan(f, row, x0, count, pixels);
        break;
    default:
        DecodeSimple(f, row, x0, count, pixels);
        break;
    }
}

void EncodeSpan(const SSpecialFormat& f, const SRowPointers& row, uint32_t y, uint32_t x0, uint32_t count,
                const uint8_t* pixels)
{
    switch (f.Kind) {
    case ESpecialKind::YUV422:
    case ESpecialKind::YUV444:
    case ESpecialKind::YUVPlanar:
        EncodeYUVSpan(f, row, y, x0, count, pixels);
        break;
    default:
        EncodeSimple(f, row, x0, count, pixels);
        break;
    }
}

} // namespace zyntexture
