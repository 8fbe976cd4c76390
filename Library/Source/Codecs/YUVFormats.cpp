/*
 * Converts between full-range YUV codes and slot pixels of three float colour channels and a raw
 * alpha word. Decoding reads luma as a fraction of full scale and chroma as that fraction less its
 * centre, applies the coefficients from SetYUVCoefficients, and clamps RGB to [0, 1]; encoding
 * runs the inverse and rounds each value back to a code. Packed 4:2:2 shares one chroma pair
 * between two pixels, 4:4:4 keeps chroma and alpha per pixel, and the other kinds index chroma by
 * the subsampling factors in SSpecialFormat.
 */
#include "Codecs/YUVFormats.h"

#include "Codecs/PixelLayout.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zyntexture {
namespace {

// Indexes each nine-entry table below and the coefficient array the format carries.
enum { kKr, kKg, kKb, kBlueScale, kRedScale, kUFactor, kVFactor, kGreenFromU, kGreenFromV };

constexpr float kBT601[9] = {0.299f, 0.587f, 0.114f, 1.772f, 1.402f, 0.56433403f, 0.71326679f, 0.3441363f, 0.71413624f};
constexpr float kBT709[9] = {0.2126f, 0.7152f, 0.0722f, 1.8556f, 1.5748f, 0.53890926f, 0.63500124f, 0.18732427f, 0.46812427f};
constexpr float kBT2020[9] = {0.2627f, 0.678f, 0.0593f, 1.8814f, 1.4746f, 0.53151911f, 0.67815f, 0.16455312f, 0.5713532f};

float Normalised(const uint8_t* element, const SChannelDescriptor& d)
{
    // The code over the field's full mask: 255 of 8 bits reads as 1.0.
    return float(double(ReadField(element, d)) / double(LowMask(d.Width)));
}

// A chroma sample less its centre, 2^(n-1) (128 for 8 bits), over the full
// scale: the code the encoder writes for a grey reads as exactly 0.
float Centred(const uint8_t* element, const SChannelDescriptor& d)
{
    const double centre = double(1u << (d.Width - 1));
    return float((double(ReadField(element, d)) - centre) / double(LowMask(d.Width)));
}

// u and v are centred chroma (see Centred).
void PutRGB(const float* c, float y, float u, float v, uint8_t* pixel, uint32_t alpha)
{
    // Each colour is clamped to [0, 1] before its float bits are stored; alpha goes into the
    // fourth slot as given, not as a float.
    const float r = std::clamp(y + v * c[kRedScale], 0.0f, 1.0f);
    const float g = std::clamp(y - u * c[kGreenFromU] - v * c[kGreenFromV], 0.0f, 1.0f);
    const float b = std::clamp(y + u * c[kBlueScale], 0.0f, 1.0f);
    const uint32_t slots[4] = {FloatBits(r), FloatBits(g), FloatBits(b), alpha};
    std::memcpy(pixel, slots, sizeof(slots));
}

struct SYUV {
    float Y, U, V; // U and V centred, as Centred reads them
};

SYUV ToYUV(const float* c, const uint8_t* pixel)
{
    float rgb[3];
    std::memcpy(rgb, pixel, sizeof(rgb));
    // Luma is capped at 1 from above only; chroma is the blue and red differences from it, scaled
    // by the U and V factors.
    const float y = std::min(1.0f, c[kKr] * rgb[0] + c[kKg] * rgb[1] + c[kKb] * rgb[2]);
    return {y, (rgb[2] - y) * c[kUFactor], (rgb[0] - y) * c[kVFactor]};
}

void Store(uint8_t* element, const SChannelDescriptor& d, float value)
{
    WriteField(element, d, FloatToUnsigned(value, d.Width));
}

// Centred chroma to the nearest code about the centre, held in range (NaN
// as 0).
void StoreChroma(uint8_t* element, const SChannelDescriptor& d, float value)
{
    const double full = double(LowMask(d.Width));
    // With 8 bits, 0 gives floor(128.5) = 128 and 0.5 gives 256, held to 255; NaN fails the
    // comparison and stores 0.
    const double code = std::floor(double(1u << (d.Width - 1)) + double(value) * full + 0.5);
    WriteField(element, d, uint32_t(code > 0.0 ? std::min(code, full) : 0.0));
}

} // namespace

void SetYUVCoefficients(uint32_t colourSpace, float coeff[9])
{
    // Any colour space other than eBT709 and eBT2020 gets the BT.601 table.
    const float* src = colourSpace == eBT709 ? kBT709 : colourSpace == eBT2020 ? kBT2020 : kBT601;
    std::copy(src, src + 9, coeff);
}

void DecodeYUVSpan(const SSpecialFormat& f, const SRowPointers& row, uint32_t x0, uint32_t count, uint8_t* pixels)
{
    const SChannelDescriptor* d = f.Layout->Channels;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t x = x0 + i;
        uint8_t* pixel = pixels + size_t(i) * kSlotPixelBytes;
        switch (f.Kind) {
        case ESpecialKind::YUV422: {
            // One unit holds two pixels, so x / 2 picks it and odd x reads the second luma; both
            // share the unit's U and V and get alpha 255.
            const uint8_t* unit = row.Plane[0] + size_t(x / 2) * f.UnitBytes;
            const float y = Normalised(unit, d[(x & 1) ? LC_Y1 : LC_Y]);
            PutRGB(f.Coeff, y, Centred(unit, d[LC_U]), Centred(unit, d[LC_V]), pixel, 255);
            break;
        }
        case ESpecialKind::YUV444: {
            const uint8_t* unit = row.Plane[0] + size_t(x) * f.UnitBytes;
            // Alpha is read raw from its field into the alpha slot.
            PutRGB(f.Coeff, Normalised(unit, d[LC_Y]), Centred(unit, d[LC_U]), Centred(unit, d[LC_V]), pixel,
                   ReadField(unit, d[LC_A]));
            break;
        }
        default: {
            // Chroma is indexed by x / SubX in the plane each chroma descriptor names; y is not
            // used here, so vertical sharing rests on the row pointers given.
            const size_t cx = x / f.SubX;
            const uint8_t* u = row.Plane[d[LC_U].Plane] + cx * f.ChromaBytes;
            const uint8_t* v = row.Plane[d[LC_V].Plane] + cx * f.ChromaBytes;
            const float y = Normalised(row.Plane[0] + size_t(x) * f.YBytes, d[LC_Y]);
            PutRGB(f.Coeff, y, Centred(u, d[LC_U]), Centred(v, d[LC_V]), pixel, 255);
            break;
        }
        }
    }
}

void EncodeYUVSpan(const SSpecialFormat& f, const SRowPointers& row, uint32_t y, uint32_t x0, uint32_t count,
                   const uint8_t* pixels)
{
    const SChannelDescriptor* d = f.Layout->Channels;
    if (f.Kind == ESpecialKind::YUV422) {
        // Each pixel of a pair keeps its luma; U comes from the first, V from the second.
        for (uint32_t i = 0; i + 1 < count; i += 2) {
            uint8_t* unit = row.Plane[0] + size_t((x0 + i) / 2) * f.UnitBytes;
            const SYUV a = ToYUV(f.Coeff, pixels + size_t(i) * kSlotPixelBytes);
            const SYUV b = ToYUV(f.Coeff, pixels + size_t(i + 1) * kSlotPixelBytes);
            Store(unit, d[LC_Y], a.Y);
            Store(unit, d[LC_Y1], b.Y);
            StoreChroma(unit, d[LC_U], a.U);
            StoreChroma(unit, d[LC_V], b.V);
        }
        return;
    }
    // Only the planar kind skips chroma on rows not divisible by SubY: with SubY 2, rows 0 and 2
    // write chroma and row 1 writes luma alone.
    const bool chromaRow = f.Kind != ESpecialKind::YUVPlanar || y % f.SubY == 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t x = x0 + i;
        const uint8_t* pixel = pixels + size_t(i) * kSlotPixelBytes;
        const SYUV p = ToYUV(f.Coeff, pixel);
        if (f.Kind == ESpecialKind::YUV444) {
            uint8_t* unit = row.Plane[0] + size_t(x) * f.UnitBytes;
            Store(unit, d[LC_Y], p.Y);
            StoreChroma(unit, d[LC_U], p.U);
            StoreChroma(unit, d[LC_V], p.V);
            uint32_t alpha;
            // The alpha word is the fourth slot, at byte 12, masked to the field's width, so an
            // 8-bit field keeps its low 8 bits.
            std::memcpy(&alpha, pixel + 12, 4);
            WriteField(unit, d[LC_A], alpha & LowMask(d[LC_A].Width));
            continue;
        }
        Store(row.Plane[0] + size_t(x) * f.YBytes, d[LC_Y], p.Y);
        // Chroma comes from the first pixel of each SubX group, not an average of the group.
        if (chromaRow && x % f.SubX == 0) {
            const size_t cx = x / f.SubX;
            StoreChroma(row.Plane[d[LC_U].Plane] + cx * f.ChromaBytes, d[LC_U], p.U);
            StoreChroma(row.Plane[d[LC_V].Plane] + cx * f.ChromaBytes, d[LC_V], p.V);
        }
    }
}

} // namespace zyntexture
