#include "Codecs/BC/BCBlock.h"

#include "Codecs/BC/BCAlphaFit.h"
#include "Codecs/BC/BCAlphaKernels.h"
#include "Codecs/BC/BCColourFit.h"
#include "Codecs/BC/BCPalette.h"
#include "Core/ByteOrder.h"

#include <cstring>

namespace zyntexture {
namespace {

const uint8_t* PixelAt(const uint8_t* pixels, size_t stride, uint32_t k)
{
    return pixels + (k >> 2) * stride + (k & 3) * 4;
}

// Truncating RGB565, as the blocks of one or two colours take it.
uint32_t ToRGB565(const uint8_t* p)
{
    return uint32_t(p[0] >> 3) << 11 | uint32_t(p[1] >> 2) << 5 | uint32_t(p[2] >> 3);
}

// Blocks whose pixels truncate to one or two RGB565 colours take those as
// endpoints directly (pixels with transparent black as index 3 when
// punchThrough). False for three or more colours.
bool FewColourBlock(const uint8_t* pixels, size_t stride, bool punchThrough, uint32_t transparentMask,
                    SColourBlockFit& out)
{
    uint32_t distinct[2];
    uint32_t count = 0;
    for (uint32_t k = 0; k < 16; ++k) {
        const uint32_t c = ToRGB565(PixelAt(pixels, stride, k));
        if ((count > 0 && distinct[0] == c) || (count > 1 && distinct[1] == c))
            continue;
        if (count == 2)
            return false;
        distinct[count++] = c;
    }
    const uint32_t small = count == 1 || distinct[0] < distinct[1] ? distinct[0] : distinct[1];
    const uint32_t large = count == 1 || distinct[0] > distinct[1] ? distinct[0] : distinct[1];
    // One colour: c0 = C, c1 = 0 (index 0), or with punch-through c0 = 0,
    // c1 = C (index 1). Two: the order the mode needs, index 1 for c1's pixels.
    out.C0 = punchThrough ? (count == 1 ? 0 : small) : large;
    out.C1 = punchThrough ? large : (count == 1 ? 0 : small);
    const bool c1Used = punchThrough || count == 2;
    out.Indices = 0;
    for (uint32_t k = 0; k < 16; ++k) {
        const bool onC1 = c1Used && ToRGB565(PixelAt(pixels, stride, k)) == out.C1;
        out.Indices |= (transparentMask >> k & 1 ? 3u : onC1 ? 1u : 0u) << (2 * k);
    }
    return true;
}

} // namespace

void EncodeColourBlock(const uint8_t* pixels, size_t stride, uint8_t* block, bool punchThrough)
{
    uint32_t transparentMask = 0;
    for (uint32_t k = 0; k < 16; ++k)
        transparentMask |= punchThrough && PixelAt(pixels, stride, k)[3] < 128 ? 1u << k : 0u;
    // punchThrough means BC1, whose decoder reads c0 <= c1 as three colours.
    const bool threeColourMode = punchThrough;
    SColourBlockFit fit;
    const bool few = FewColourBlock(pixels, stride, transparentMask != 0, transparentMask, fit);
    if (few)
        fit.Error = ColourBlockError(pixels, stride, fit.C0, fit.C1, fit.Indices, threeColourMode, transparentMask);
    // The search replaces the simple block only where it is strictly nearer,
    // so blocks that the simple rule already gets exactly stay as they are.
    if (!few || fit.Error > 0) {
        const SColourBlockFit searched = FitColourBlock(pixels, stride, threeColourMode, transparentMask);
        if (!few || searched.Error < fit.Error)
            fit = searched;
    }
    StoreU16(block, fit.C0);
    StoreU16(block + 2, fit.C1);
    StoreU32(block + 4, fit.Indices);
}

void EncodeAlphaBlock(const uint8_t* pixels, size_t stride, uint8_t* block, uint32_t channel, bool isSigned)
{
    const uint32_t offset = channel >= 1 && channel <= 3 ? channel - 1 : 3;
    int32_t values[16];
    int32_t lo = 255, hi = -128;
    for (uint32_t k = 0; k < 16; ++k) {
        const uint8_t byte = PixelAt(pixels, stride, k)[offset];
        values[k] = isSigned ? int32_t(int8_t(byte)) : int32_t(byte);
        lo = values[k] < lo ? values[k] : lo;
        hi = values[k] > hi ? values[k] : hi;
    }
    // The simple block: eight values between the extremes (e0 = hi, e1 = lo),
    // each value to the nearest step. The search replaces it only where it
    // is strictly nearer, so blocks that it already gets exactly keep their
    // bytes; it is computed only where the search does not already beat the
    // extremes with every value on its nearest entry.
    SAlphaBlockFit fit;
    fit.E0 = uint8_t(hi);
    fit.E1 = uint8_t(lo);
    if (lo != hi) {
        const SAlphaBlockFit searched = FitAlphaBlock(values, isSigned);
        if (searched.BelowExtremes) {
            fit = searched;
        } else {
            fit.Indices = StepIndices(values, lo, hi);
            fit.Error = AlphaBlockError(values, fit.E0, fit.E1, fit.Indices, isSigned);
            if (searched.Error < fit.Error)
                fit = searched;
        }
    }
    block[0] = fit.E0;
    block[1] = fit.E1;
    for (uint32_t i = 0; i < 6; ++i)
        block[2 + i] = uint8_t(fit.Indices >> (8 * i));
}

void EncodeExplicitAlphaBlock(const uint8_t* pixels, size_t stride, uint8_t* block)
{
    for (uint32_t y = 0; y < 4; ++y) {
        uint32_t row = 0;
        for (uint32_t x = 0; x < 4; ++x)
            row |= uint32_t(PixelAt(pixels, stride, 4 * y + x)[3] >> 4) << (4 * x);
        StoreU16(block + 2 * y, row);
    }
}

void BuildColourPalette(const uint8_t* block, bool threeColourMode, uint8_t palette[4][4])
{
    const uint32_t c0 = LoadU16(block), c1 = LoadU16(block + 2);
    const bool fourColour = !threeColourMode || c0 > c1;
    int32_t entries[4][3];
    ColourEntries(c0, c1, fourColour, entries);
    for (uint32_t e = 0; e < 4; ++e) {
        for (uint32_t ch = 0; ch < 3; ++ch)
            palette[e][ch] = uint8_t(entries[e][ch]);
        palette[e][3] = e < 3 || fourColour ? 255 : 0;
    }
}

bool ColourBlockUsesTransparency(const uint8_t* block)
{
    if (LoadU16(block) > LoadU16(block + 2))
        return false;
    const uint32_t indices = LoadU32(block + 4);
    // An index of 3 has both of its bits set.
    return (indices & (indices >> 1) & 0x55555555u) != 0;
}

void BuildAlphaPalette(uint8_t e0, uint8_t e1, bool isSigned, uint8_t palette[8])
{
    int32_t entries[8];
    AlphaEntries(isSigned ? int32_t(int8_t(e0)) : int32_t(e0), isSigned ? int32_t(int8_t(e1)) : int32_t(e1), isSigned,
                 entries);
    for (uint32_t i = 0; i < 8; ++i)
        palette[i] = uint8_t(entries[i]);
}

void DecodeExplicitAlphaBlock(const uint8_t* block, uint8_t alpha[16])
{
    for (uint32_t y = 0; y < 4; ++y) {
        const uint32_t row = LoadU16(block + 2 * y);
        for (uint32_t x = 0; x < 4; ++x)
            alpha[4 * y + x] = uint8_t(((row >> (4 * x)) & 15) * 17);
    }
}

void DecodeColourBlock(const uint8_t* block, bool threeColourMode, uint8_t pixels[64])
{
    uint8_t palette[4][4];
    BuildColourPalette(block, threeColourMode, palette);
    const uint32_t indices = LoadU32(block + 4);
    for (uint32_t k = 0; k < 16; ++k)
        std::memcpy(pixels + 4 * k, palette[(indices >> (2 * k)) & 3], 4);
}

void DecodeAlphaBlock(const uint8_t* block, bool isSigned, uint8_t pixels[64], uint32_t offset)
{
    uint8_t palette[8];
    BuildAlphaPalette(block[0], block[1], isSigned, palette);
    uint64_t bits = 0;
    for (uint32_t i = 0; i < 6; ++i)
        bits |= uint64_t(block[2 + i]) << (8 * i);
    for (uint32_t k = 0; k < 16; ++k)
        pixels[4 * k + offset] = palette[(bits >> (3 * k)) & 7];
}

} // namespace zyntexture
