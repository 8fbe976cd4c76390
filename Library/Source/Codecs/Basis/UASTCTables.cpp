/*
 * Builds, on the first call to Tables, the forms of the UASTC tables the codecs index: a mode for
 * every 7-bit leading code, the 8-bit endpoint of each raw value for modes with endpoints, and
 * each pattern string turned into per-texel subsets with anchor and subset masks.
 */
#include "Codecs/Basis/UASTCTables.h"

namespace zyntexture::basis::uastc {
namespace {

// The anchor of a subset is its first texel in raster order, so "0011001100110011" gives
// AnchorMask 0b101 (texels 0 and 2).
void BuildPattern(const char* text, SPattern& p)
{
    bool seen[3] = {};
    p.AnchorMask = 0;
    p.SubsetMask[0] = p.SubsetMask[1] = p.SubsetMask[2] = 0;
    for (uint32_t t = 0; t < 16; ++t) {
        p.Subset[t] = uint8_t(text[t] - '0');
        if (!seen[p.Subset[t]])
            p.AnchorMask |= 1u << t;
        seen[p.Subset[t]] = true;
        p.SubsetMask[p.Subset[t]] |= 1u << t;
    }
}

STables BuildTables()
{
    STables t;
    t.ModeOfCode.fill(kInvalidMode);
    for (uint32_t m = 0; m < kModeCount; ++m) {
        // A mode owns every code whose low CodeBits bits equal its Code: mode 0 (0x01, 4 bits)
        // fills 1, 17, ..., 113.
        const uint32_t step = 1u << kModes[m].CodeBits;
        for (uint32_t c = kModes[m].Code; c < 128; c += step)
            t.ModeOfCode[c] = uint8_t(m);
        if (kModes[m].EndpointBits != 0)
            for (uint32_t v = 0; v < 256; ++v)
                t.Unquantise[m][v] = UnquantiseEndpoint(kModes[m].EndpointBits, kModes[m].EndpointDigit, v);
    }
    for (size_t i = 0; i < std::size(kTwoSubsetPatterns); ++i)
        BuildPattern(kTwoSubsetPatterns[i], t.Two[i]);
    for (size_t i = 0; i < std::size(kMode7Patterns); ++i)
        BuildPattern(kMode7Patterns[i], t.Mode7[i]);
    for (size_t i = 0; i < std::size(kThreeSubsetPatterns); ++i)
        BuildPattern(kThreeSubsetPatterns[i], t.Three[i]);
    BuildPattern("0000000000000000", t.Single);
    return t;
}

} // namespace

const STables& Tables()
{
    // A function-local static is initialised once, even when first calls race.
    static const STables tables = BuildTables();
    return tables;
}

} // namespace zyntexture::basis::uastc
