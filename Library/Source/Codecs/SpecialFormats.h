// The enumerated uncompressed formats whose pixels are more than a set of
// independent fields: RGBM, RGBD, the shared-exponent format, RGBG/GRGB, the
// 1-bit format and the YUV layouts. Each decodes a span of one row into
// intermediate pixels and encodes intermediate pixels into a span, so that the
// pixel encoder can place them on either side of its channel conversion.
#pragma once

#include "Codecs/ChannelValue.h"

#include <cstdint>

namespace zyntexture {

// Intermediate pixels: 16 bytes, four 4-byte slots red, green, blue, alpha.
constexpr uint32_t kSlotPixelBytes = 16;

// The largest value the shared-exponent format holds: 511 * 2^7.
constexpr float kSharedExponentLargest = 65408.0f;

enum class ESpecialKind : uint8_t { None, RGBM, RGBD, SharedExponent, RGBG, BlackWhite, YUV422, YUV444, YUVPlanar };

struct SSpecialFormat {
    ESpecialKind Kind = ESpecialKind::None;
    const SChannelLayout* Layout = nullptr;
    uint32_t PixelsPerUnit = 1;
    uint32_t UnitBytes = 0;
    // Planar YUV: planes, chroma subsampling and element sizes in bytes (a
    // two-plane chroma element is the U/V pair).
    uint32_t Planes = 1;
    uint32_t SubX = 1, SubY = 1;
    uint32_t YBytes = 0, ChromaBytes = 0;
    // YUV matrix: Kr, Kg, Kb, blue scale, red scale, U factor, V factor,
    // green from U, green from V.
    float Coeff[9] = {};
    float MaxRange = 1.0f;
};

// Describes a layout's special handling; Kind None for plain channel layouts.
SSpecialFormat DescribeSpecialFormat(const SChannelLayout& layout);
// The layout of the intermediate pixels a special format decodes to.
void MakeDecodedLayout(const SSpecialFormat& format, SChannelLayout& out);
// The layout of the intermediate pixels a special format encodes from. The
// 1-bit format takes its values without a colour-space change, so its input
// layout takes the source's colour space.
void MakeEncoderInputLayout(const SSpecialFormat& format, uint32_t sourceColourSpace, SChannelLayout& out);

// Start of row y of an image of storedWidth x storedHeight pixels (sizes
// already rounded up to the format's block), per plane.
struct SRowPointers {
    uint8_t* Plane[3] = {nullptr, nullptr, nullptr};
};
SRowPointers GetSpecialRowPointers(const SSpecialFormat& format, uint8_t* image, uint32_t storedWidth,
                                   uint32_t storedHeight, uint32_t y);

// Pixels x0 .. x0 + count - 1 of a row. x0 is a multiple of 8; EncodeSpan
// writes whole units only (count is a multiple of the unit for the pair and
// byte formats), and for 4:2:0 writes chroma only on even rows.
void DecodeSpan(const SSpecialFormat& format, const SRowPointers& row, uint32_t y, uint32_t x0, uint32_t count,
                uint8_t* pixels);
void EncodeSpan(const SSpecialFormat& format, const SRowPointers& row, uint32_t y, uint32_t x0, uint32_t count,
                const uint8_t* pixels);

} // namespace zyntexture
