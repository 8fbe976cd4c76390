// The frame every difference image shares: test the pair, build the output
// from a copy of the second texture's header, then hand each run (one MIP
// level of one array member and one face, all depth slices) of the first
// texture, the second and the output to one kernel call.
#pragma once

#include "Difference/Comparability.h"
#include "ImageOps/TexelVariant.h"

#include <algorithm>
#include <limits>

namespace zyntexture {

// What the comparability test yields, handed to every kernel call.
struct SDifferencePair {
    ZYNTexLibPixelFormat format = 0;
    CommonChannelList list;
    ChannelIndexMap mapA;
    ChannelIndexMap mapB;
};

// The output's description and what each run is handed to.
struct SDifferenceOutput {
    uint8_t comparisonBitWidth; // width of the common channels in pair.format
    uint32_t channelType;
    bool fixedFormat;           // true: format below; false: the comparison format
    ZYNTexLibPixelFormat format;
};

// runKernel(tagA, firstRun, secondRun, outputRun, texels, pair) is called once
// per run with the first texture's texel variant. Returns the empty texture
// when the pair cannot be compared, a texture lacks the texel data its header
// describes, the first texture has no texel variant, or a run does not fit a
// 32-bit texel count.
template <typename RunKernel>
CZYNTexture BuildDifferenceTexture(const CZYNTexture& first, const CZYNTexture& second,
                                   const SDifferenceOutput& output, RunKernel&& runKernel)
{
    SDifferencePair pair;
    if (!CheckTexturesComparable(first, second, output.comparisonBitWidth, pair.format, pair.list, pair.mapA,
                                 pair.mapB))
        return CZYNTexture();
    if (!HoldsTexelData(first) || !HoldsTexelData(second) || !DispatchTexelVariant(first, [](auto) {}))
        return CZYNTexture();

    CZYNTextureHeader header(second);
    header.Header.NumArrayMembers = std::min(first.GetNumArrayMembers(), second.GetNumArrayMembers());
    header.Header.NumFaces = std::min(first.GetNumFaces(), second.GetNumFaces());
    header.Header.NumMIPMaps = std::min(first.GetNumMIPMaps(), second.GetNumMIPMaps());
    header.SetChannelType(output.channelType);
    header.Header.PixelFormat = output.fixedFormat ? output.format : pair.format;
    CZYNTexture result(header);
    if (!HoldsTexelData(result))
        return CZYNTexture();

    const uint32_t bitsPerTexel = GetBitsPerPixel(result.GetPixelFormat());
    for (uint32_t level = 0; level < result.GetNumMIPMaps(); ++level) {
        const uint64_t texels = result.GetDataSize(int32_t(level), false, false) * 8 / bitsPerTexel;
        if (texels > std::numeric_limits<uint32_t>::max())
            return CZYNTexture();
        for (uint32_t member = 0; member < result.GetNumArrayMembers(); ++member) {
            for (uint32_t face = 0; face < result.GetNumFaces(); ++face) {
                const uint8_t* a = first.GetDataPtr(level, member, face, 0);
                const uint8_t* b = second.GetDataPtr(level, member, face, 0);
                uint8_t* out = result.GetDataPtr(level, member, face, 0);
                if (!a || !b || !out)
                    return CZYNTexture();
                DispatchTexelVariant(first, [&](auto tagA) {
                    using VA = decltype(tagA);
                    runKernel(tagA, reinterpret_cast<const typename VA::Element*>(a), b, out, uint32_t(texels),
                              pair);
                });
            }
        }
    }
    return result;
}

} // namespace zyntexture
