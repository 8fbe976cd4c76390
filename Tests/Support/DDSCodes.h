// Every classic DDS code a test probes the code table with: the Direct3D 9
// format numbers up to the masks-only code, and the FourCCs the reader knows.
#pragma once

#include "FormatCodes/DXGIFormats.h"

#include <cstdint>
#include <vector>

namespace zyntest {

inline std::vector<uint32_t> EveryClassicDDSCode()
{
    std::vector<uint32_t> codes;
    for (uint32_t c = 0; c <= zyntexture::kDDSCodeB8G8R8; ++c)
        codes.push_back(c);
    for (const char* f : {"DXT1", "DXT2", "DXT3", "DXT4", "DXT5", "ZTC2", "ZTC4", "UYVY", "YUY2", "RGBG", "GRGB", "ATI1",
                          "ATI2", "BC4U", "BC4S", "BC5U", "BC5S"})
        codes.push_back(zyntexture::MakeFourCC(f[0], f[1], f[2], f[3]));
    return codes;
}

} // namespace zyntest
