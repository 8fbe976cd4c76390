// Map between the library's pixel description (pixel format, channel type,
// colour space) and Vulkan format codes, as KTX 2.0 files name their formats.
// One table drives both directions.
#pragma once

#include "ZYNTexLib/PixelFormat.h"

#include <cstdint>
#include <span>

namespace zyntexture {

// One row of the map. A readable row gives the reader's result for its code
// (each code has at most one readable row); a row with write types names the
// channel types that the writer stores under the code.
struct SVkFormatRow {
    uint32_t VkFormat;
    ZYNTexLibPixelFormat PixelFormat;
    uint32_t ChannelType;  // read result
    uint32_t ColourSpace;  // read result
    uint16_t WriteTypes;   // bit t set: channel type t is written as this code; 0 = read only
    bool SRGBCode;         // written only for colour space sRGB
    bool Readable;         // false: a write-only alias (e.g. DXT2 written as BC2)
    uint8_t TypeSize;      // the KTX 2.0 typeSize of the code
};

// The whole map, for tests and tools.
std::span<const SVkFormatRow> GetVkFormatTable();

// Vulkan code for writing. Only colour space sRGB selects an _SRGB code; false
// (and vkFormat 0) when the description has no code (HDR ASTC in sRGB among
// them).
[[nodiscard]]
bool GetVkFormat(ZYNTexLibPixelFormat pixelFormat, uint32_t channelType, uint32_t colourSpace,
                 uint32_t& vkFormat);

// Pixel description of a Vulkan code for reading; false, and nothing written,
// for codes without one (0 included).
[[nodiscard]]
bool PixelFormatFromVk(ZYNTexLibPixelFormat& pixelFormat, uint32_t& channelType, uint32_t& colourSpace,
                       uint32_t vkFormat);

// True when some code reads as the pixel format with the channel type, in any
// colour space: a KTX 2.0 file can hold it, whether or not GetVkFormat writes it.
[[nodiscard]] bool VkCodeReadsAs(ZYNTexLibPixelFormat pixelFormat, uint32_t channelType);

// KTX 2.0 typeSize of a code the writer produces; 0 for codes without a row.
uint32_t GetVkTypeSize(uint32_t vkFormat);

// Codes that KTX 2.0 files may not use here in either direction: the scaled
// formats, the packed A8B8G8R8 family and the 4:2:2 and multi-planar formats
// other than G8B8G8R8_422_UNORM.
bool IsUnsupportedVkFormat(uint32_t vkFormat);

} // namespace zyntexture
