// Block packing: the final modulation of a block's own pixels and its
// colour word, in the bit layouts the decoders read.
#include "Codecs/ZYNTC/amtc/AmtcCompressor.h"

#include "Codecs/ZYNTC/amtc/AmtcOptimise.h"
#include "Codecs/ZYNTC/amtc/AmtcStatistics.h"

namespace zyntexture {

// Example: at 2 bpp, mode 13 gives m 5, which sets bit 0 (m & 3 is 1) and bit 15 (m & 4); at 4
// bpp, mode 2 sets only bit 15.
uint32_t PackColourWord(const AmtcParams& params, uint32_t a, uint32_t b, uint32_t mode)
{
    uint32_t word = PackBlockColours(params.VersionII, a, b);
    // 4 bpp: bit 0 of the mode is the modulation flag, bit 1 the hard
    // transition; 2 bpp (8 to 15): any interpolation sets the flag, bit 2 the
    // hard transition.
    const uint32_t m = params.Bpp == 4 ? mode : mode - 8;
    if (params.Bpp == 4 ? (m & 1) != 0 : (m & 3) != 0)
        word |= 1;
    if (m & (params.Bpp == 4 ? 2u : 4u))
        word |= 1u << 15;
    return word;
}

// Chooses the block's final modulation against its 3 by 3 neighbours' current pairs and the centre
// block's mode. The colour word goes in the high 32 bits of word and the modulation in the low 32.
// False only when the 2 bpp choice fails.
bool PackLocalBlock(const AmtcImage& image, const AmtcStatsTable& table, const AmtcParams& params, uint32_t row,
                    uint32_t column, AmtcWorkspace& ws, uint64_t& word)
{
    GatherBlockWindow(image, WindowCentreX(params, column), WindowCentreY(params, row), params, ws.Pixels);
    AmtcBlockStats* neighbours[9];
    GetNeighbourStats(table, params, row, column, neighbours);
    uint32_t pairs[9][2], modes[9];
    CurrentPairs(neighbours, pairs, modes);
    const uint32_t mode = neighbours[4]->Mode;
    const uint32_t bw = params.BlockWidth, bh = params.BlockHeight, ww = params.WindowWidth;
    if (params.Bpp == 4) {
        // A 4 bpp pixel's choice is its own: only the block's pixels are
        // built and chosen.
        uint8_t own[16];
        uint32_t count = 0;
        // The block sits at offset (bw / 2, bh / 2) inside its window; uint8_t indices need the
        // window to hold at most 256 pixels, and own needs at most 16 block pixels.
        for (uint32_t y = bh / 2; y < 3 * bh / 2; ++y)
            for (uint32_t x = bw / 2; x < 3 * bw / 2; ++x)
                own[count++] = uint8_t(y * ww + x);
        PrepareWindowColours(neighbours, pairs, *ws.Bases);
        PrepareListedBases(params, own, count, *ws.Bases);
        BuildListedRecipes(mode, *ws.Bases, modes, 0, params, own, count, ws.Recipes);
        int32_t a[4], b[4];
        WorkingColour(pairs[4][0], a);
        WorkingColour(pairs[4][1], b);
        for (uint32_t k = 0; k < count; ++k)
            ChooseSinglePixel(ws.Recipes[own[k]], a, b, ws.Pixels + own[k] * 4, params.VersionII, ws.Scratch[own[k]]);
    } else {
        BuildWindowRecipes(mode, neighbours, pairs, modes, 0, params, ws.Recipes);
        AmtcErrors errors{0, 0, 0};
        if (!ChooseModulation2(params, ws.Recipes, ws.Pixels, pairs[4][0], pairs[4][1], ws.Scratch, errors))
            return false;
    }
    uint32_t modulation = 0;
    // Pixels go in row by row, each shifted in from the top, so the first ends lowest: after 16
    // two-bit pixels, pixel 0 is in bits 0 to 1 and pixel 15 in bits 30 to 31.
    for (uint32_t y = bh / 2; y < 3 * bh / 2; ++y)
        for (uint32_t x = bw / 2; x < 3 * bw / 2; ++x) {
            const uint32_t i = y * ww + x;
            uint32_t index = ws.Scratch[i].Index;
            const AmtcPixelRecipe& r = ws.Recipes[i];
            if (params.Bpp == 4) {
                // A local-palette pixel's index is remapped by its position in the block.
                if (r.LocalPalette)
                    index = kLocalPaletteMap[y - bh / 2][x - bw / 2][index];
                modulation = modulation >> 2 | index << 30;
            } else if (r.Kind == EAmtcPixelKind::TwoBit) {
                modulation = modulation >> 2 | index << 30;
            } else if (r.Kind == EAmtcPixelKind::OneBit) {
                // mode & 3 equals (mode - 8) & 3. With no interpolation, each one-bit pixel takes
                // one bit; otherwise it takes two, with its bit on top and the lower bit 0. Pixels
                // of other kinds add no bits.
                if ((mode & 3) == 0)
                    modulation = modulation >> 1 | (index >> 1) << 31;
                else
                    modulation = modulation >> 2 | (index >> 1) << 31;
            }
        }
    // Interpolation 2 sets bit 0 and interpolation 3 sets bits 0 and 20, after every pixel is in
    // place.
    if (params.Bpp == 2) {
        const uint32_t interpolation = (mode - 8) & 3;
        if (interpolation == 2)
            modulation |= 1;
        else if (interpolation == 3)
            modulation |= 1 | 1u << 20;
    }
    // The colour word takes the high 32 bits.
    word = uint64_t(PackColourWord(params, pairs[4][0], pairs[4][1], mode)) << 32 | modulation;
    return true;
}

} // namespace zyntexture
