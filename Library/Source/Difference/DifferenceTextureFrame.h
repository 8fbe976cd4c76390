// The frame every difference image shares: test the pair, build the output
// from a copy of the second texture's header, then hand every common surface
// (one MIP level of one array member and one face, all depth slices), row by
// row, to one row kernel. Both textures are read as the metrics read them
// (MakeReaderPair), with 1.0 as full scale: integers divided by their type's
// largest value, floats as stored, so that one value means the same in both
// whatever their types.
#pragma once

#include "Difference/ScaledRows.h"

#include <algorithm>

namespace zyntexture {

// The output's description.
struct SDifferenceOutput {
    uint8_t comparisonBitWidth; // width of the common channels in the comparison format
    uint32_t channelType;
    bool fixedFormat;           // true: format below; false: the comparison format
    ZYNTexLibPixelFormat format;
};

// rowKernel(valuesA, valuesB, count, out, list, stepLimit) is called for
// every row of every common surface: count texels of list-length normalised
// values of each texture, out the output texel of the row's first texel, list
// the common channels, stepLimit the pair's RoundOffStepLimit on this scale.
// Returns the empty
// texture when the pair cannot be compared, a texture lacks the texel data its
// header describes, or a texture's variant cannot be read.
template <typename RowKernel>
CZYNTexture BuildDifferenceTexture(const CZYNTexture& first, const CZYNTexture& second,
                                   const SDifferenceOutput& output, RowKernel&& rowKernel)
{
    SComparison comparison;
    if (!PrepareComparison(first, second, output.comparisonBitWidth, comparison))
        return CZYNTexture();
    if (FullScale(first.GetChannelType()) == 0.0 || FullScale(second.GetChannelType()) == 0.0)
        return CZYNTexture();
    const double stepLimit = RoundOffStepLimit(first, second, 1.0);

    CZYNTextureHeader header(second);
    header.Header.NumArrayMembers = comparison.members;
    header.Header.NumFaces = comparison.faces;
    header.Header.NumMIPMaps = comparison.levels;
    header.SetChannelType(output.channelType);
    header.Header.PixelFormat = output.fixedFormat ? output.format : comparison.format;
    CZYNTexture result(header);
    if (!HoldsTexelData(result))
        return CZYNTexture();

    const size_t bytesPerTexel = GetBitsPerPixel(result.GetPixelFormat()) / 8;
    for (const SSurfacePair& surface : comparison.surfaces) {
        uint8_t* out = result.GetDataPtr(surface.level, surface.member, surface.face, 0);
        if (!out)
            return CZYNTexture();
        SRowReader a, b;
        const bool read =
            MakeReaderPair(first, second, comparison, surface, 1.0, a, b) &&
            ForEachScaledRow(a, b, surface.texels,
                             [&](uint64_t firstTexel, const double* valuesA, const double* valuesB, size_t count) {
                                 rowKernel(valuesA, valuesB, count, out + firstTexel * bytesPerTexel,
                                           comparison.list, stepLimit);
                             });
        if (!read)
            return CZYNTexture();
    }
    return result;
}

} // namespace zyntexture
