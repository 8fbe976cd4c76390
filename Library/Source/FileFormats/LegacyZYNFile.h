// The legacy ZYN containers (version 1: 44-byte header, version 2: 52-byte
// header ending in a magic and a surface count). Read through the ZYN reader,
// written on request as version 2.
#pragma once

#include "ZYNTexLib/Texture.h"

#include <cstdint>
#include <cstdio>

namespace zyntexture {

struct SZYNLegacyHeaderV2 {
    uint32_t HeaderSize = 52; // 44 in version 1
    uint32_t Height = 0;
    uint32_t Width = 0;
    uint32_t MIPMapCount = 0; // levels minus 1
    uint32_t FlagsAndType = 0;
    uint32_t DataSize = 0;
    uint32_t BitsPerPixel = 0;
    uint32_t RedMask = 0;
    uint32_t GreenMask = 0;
    uint32_t BlueMask = 0;
    uint32_t AlphaMask = 0;
    uint32_t Magic = 0x214E595Au; // 'Z', 'Y', 'N', '!'
    uint32_t NumSurfaces = 0;     // array members x faces
};
static_assert(sizeof(SZYNLegacyHeaderV2) == 52);
// Version 1 is the first 44 bytes of the same record.
using SZYNLegacyHeaderV1 = SZYNLegacyHeaderV2;
constexpr uint32_t kZYNLegacyV1HeaderSize = 44;
constexpr uint32_t kZYNLegacyV2HeaderSize = 52;
constexpr uint32_t kNoLegacyType = 0xFFFFFFFFu;

namespace ZYNLegacyFlag {
constexpr uint32_t MIPMaps = 0x100;
constexpr uint32_t NormalMap = 0x400;
constexpr uint32_t CubeMap = 0x1000;
constexpr uint32_t Alpha = 0x8000;
constexpr uint32_t VerticalUp = 0x10000;
} // namespace ZYNLegacyFlag

// Legacy type byte -> pixel format, colour space, channel type, pre-multiplied.
// Unknown bytes give pixel format 835 and channel type 14.
void PixelFormatFromLegacyType(uint32_t type, uint64_t& pixelFormat, uint32_t& colourSpace,
                               uint32_t& channelType, bool& preMultiplied);
// True when some legacy type byte reads as the pixel format with the channel
// type, in any colour space, whether or not LegacyTypeFromPixelFormat gives one.
[[nodiscard]] bool LegacyTypeReadsAs(uint64_t pixelFormat, uint32_t channelType);
// Pixel format and channel type -> legacy type, or kNoLegacyType.
uint32_t LegacyTypeFromPixelFormat(uint64_t pixelFormat, uint32_t colourSpace, uint32_t channelType);

// Overwrite the header and metadata from a legacy header; cannot fail.
void ConvertLegacyHeaderV1(const SZYNLegacyHeaderV1& legacy, SZYNV3Header& header, MetaDataMap& metaData);
void ConvertLegacyHeaderV2(const SZYNLegacyHeaderV2& legacy, SZYNV3Header& header, MetaDataMap& metaData);
// False when the texture has no legacy description.
[[nodiscard]] bool BuildLegacyHeaderV2(const CZYNTexture& texture, SZYNLegacyHeaderV2& legacy);

// Reads a legacy file whose first word (the header size) is 44 or 52, from the
// start of the file, into a newly constructed texture; on failure says why.
CResult ReadLegacyZYNFile(CZYNTexture& texture, FILE* file, uint32_t headerSize);

} // namespace zyntexture
