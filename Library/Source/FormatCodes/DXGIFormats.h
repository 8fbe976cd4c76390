// Maps between the library's pixel formats and the format codes of DDS files:
// the classic codes (a FourCC, or a Direct3D 9 format number that either sits
// in the FourCC field or is described by channel bit masks) and DXGI codes.
// Every map is driven by one table in both directions; a combination without
// an entry is refused (false), never guessed.
#pragma once

#include "ZYNTexLib/PixelFormat.h"

#include <cstdint>

namespace zyntexture {

// Pixel-format flags of the DDS pixel-format block.
namespace DDSPixelFlag {
constexpr uint32_t AlphaPixels = 0x1;
constexpr uint32_t Alpha = 0x2;
constexpr uint32_t FourCC = 0x4;
constexpr uint32_t RGB = 0x40;
constexpr uint32_t Luminance = 0x20000;
constexpr uint32_t BumpLuminance = 0x40000;
constexpr uint32_t BumpDuDv = 0x80000;
} // namespace DDSPixelFlag

constexpr uint32_t MakeFourCC(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 |
           uint32_t(uint8_t(d)) << 24;
}

// The 24-bit layout with red in the low byte (bytes R, G, B) has no Direct3D 9
// number; it is known by its masks alone and gets this code, which is never
// taken from a FourCC field.
constexpr uint32_t kDDSCodeB8G8R8 = 256;

// How a classic code appears in the pixel-format block of a DDS header.
struct SDDSPixelFormat {
    uint32_t Flags = 0;    // DDSPixelFlag bits
    uint32_t FourCC = 0;   // the code itself when Flags has FourCC
    uint32_t BitCount = 0;
    uint32_t Masks[4] = {}; // R, G, B, A
};

// The classic code of a pixel format (the colour space is not consulted).
// Enumerated formats ignore the channel type; channel lists need one of the
// types listed for the code. False and code 0 when there is none.
[[nodiscard]] bool GetDDSFormatCode(uint64_t pixelFormat, uint32_t channelType, uint32_t colourSpace, uint32_t& code);
// The pixel format a classic code reads as. Sets preMultiplied to false first
// and writes the other outputs only on success.
[[nodiscard]]
bool PixelFormatFromDDSCode(uint64_t& pixelFormat, uint32_t& channelType, uint32_t& colourSpace,
                            bool& preMultiplied, uint32_t code);
// The DXGI code of a pixel format; the colour space picks the sRGB codes.
// False and code 0 when there is none.
[[nodiscard]] bool GetDXGIFormat(uint64_t pixelFormat, uint32_t channelType, uint32_t colourSpace, uint32_t& dxgiCode);
// The pixel format a DXGI code reads as; outputs written only on success.
[[nodiscard]]
bool PixelFormatFromDXGI(uint64_t& pixelFormat, uint32_t& channelType, uint32_t& colourSpace, uint32_t dxgiCode);

// True when some classic or DXGI code reads as the pixel format with the
// channel type, in any colour space: a DDS file can hold it, whether or not
// GetDDSFormatCode or GetDXGIFormat writes it.
[[nodiscard]] bool DDSCodeReadsAs(uint64_t pixelFormat, uint32_t channelType);

// The classic code that a pixel-format block describes (FourCC or masks), or 0.
uint32_t DDSCodeFromPixelFormat(const SDDSPixelFormat& pf);
// How a classic code is written: with masks, or in the FourCC field. False for
// codes that are read but never written (the DX10 header is used instead).
[[nodiscard]] bool DDSPixelFormatFromCode(uint32_t code, SDDSPixelFormat& pf);

} // namespace zyntexture
