// ETC1S textures of one flat colour at any size, coded by the library's own
// BasisLZ coder as its encoder codes a flat picture: one endpoint, one
// selector, runs for the rest. A few kilobytes stand for any number of
// blocks, without the encoder's time on large pictures.
#pragma once

#include "Codecs/Basis/BasisCodec.h"
#include "Codecs/Basis/BasisLZEncoder.h"
#include "ZYNTexLib/Texture.h"

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace zyntest {

// The grey every texel of a flat texture decodes to: endpoint 16 (132) with
// the smallest positive offset of intensity table 0.
constexpr uint8_t kFlatETC1SGrey = 134;

// A w x h ETC1S texture (one image, one level) whose every texel is
// kFlatETC1SGrey; empty when it cannot be coded.
inline zyntexture::CZYNTexture MakeFlatETC1S(uint32_t w, uint32_t h)
{
    using namespace zyntexture;
    using namespace zyntexture::basis;
    const std::vector<SETC1SEndpoint> endpoints = {{16, 16, 16, 0}};
    const std::vector<uint32_t> selectors = {0xAAAAAAAAu}; // selector 2 at every texel
    std::vector<SBasisLZSlice> slices(1);
    slices[0].BlocksX = (w + 3) / 4;
    slices[0].BlocksY = (h + 3) / 4;
    slices[0].Blocks.assign(size_t(slices[0].BlocksX) * slices[0].BlocksY, SETC1SBlock{0, 0});
    SBasisLZStreams streams;
    if (!EncodeBasisLZ(endpoints, selectors, slices, {}, streams))
        return CZYNTexture();
    slices.clear();

    CZYNTexture texture(CZYNTextureHeader(BASISU_ETC1S, h, w, esRGB, UnsignedByteNorm));
    SBasisLZGlobal global;
    global.EndpointCount = 1;
    global.SelectorCount = 1;
    global.Images.resize(1);
    global.Images[0].RGBLength = uint32_t(streams.Slices[0].size());
    global.Endpoints = streams.Endpoints;
    global.Selectors = streams.Selectors;
    global.Tables = streams.Tables;
    SetBasisGlobalData(texture, global);
    std::memcpy(texture.GetDataPtr(0, 0, 0, 0), streams.Slices[0].data(), streams.Slices[0].size());
    return texture;
}

// A flat texture as the bytes of a file of the extension's container
// ("basis", "ktx2" or "zyn"); empty when it cannot be written.
inline std::vector<uint8_t> FlatETC1SFile(uint32_t w, uint32_t h, const std::string& extension)
{
    const zyntexture::CZYNTexture texture = MakeFlatETC1S(w, h);
    std::ostringstream out(std::ios::binary);
    const bool written = !texture.Data.empty() && (extension == "basis"  ? texture.WriteBASISFile(out)
                                                   : extension == "ktx2" ? texture.WriteKTX2File(out)
                                                                         : texture.WriteZYNFile(out));
    const std::string bytes = written ? out.str() : std::string();
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

} // namespace zyntest
