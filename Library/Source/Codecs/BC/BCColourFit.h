// The endpoint and index search of the colour block: the block whose decoded
// RGB is nearest (summed squared error) to 16 source pixels.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zyntexture {

// A colour block's contents, ready to store: c0 > c1 for four colours (or
// c0 = c1 with every index 0), c0 <= c1 for three.
struct SColourBlockFit {
    uint32_t C0 = 0, C1 = 0;
    uint32_t Indices = 0;
    uint64_t Error = 0; // summed squared RGB error of the pixels that are not transparent
};

// The summed squared RGB error of 16 RGBA8 pixels (pixel 4y + x at a row
// stride) against a colour block, leaving out the pixels set in
// transparentMask (bit k for pixel k). threeColourMode as for
// BuildColourPalette.
uint64_t ColourBlockError(const uint8_t* pixels, size_t stride, uint32_t c0, uint32_t c1, uint32_t indices,
                          bool threeColourMode, uint32_t transparentMask);

// Searches endpoints and indices for 16 RGBA8 pixels: principal axis, least
// squares over the indices (iterated), a cluster fit for the blocks the first
// fit leaves far off, then single-level moves of either endpoint and of both
// at once. The pixels set in transparentMask take index 3 of a three-colour
// block, which the block then must be. Without transparent pixels,
// threeColourMode lets the three-colour form compete with the four-colour
// one (its transparent entry unused). Deterministic: the same pixels give the
// same block.
SColourBlockFit FitColourBlock(const uint8_t* pixels, size_t stride, bool threeColourMode, uint32_t transparentMask);

} // namespace zyntexture
