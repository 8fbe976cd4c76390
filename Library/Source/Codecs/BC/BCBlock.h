// The 8-byte parts that BC1 to BC5 blocks are made of: the colour block, the
// explicit 4-bit alpha block and the interpolated (alpha, red or green) block.
// Pixels are 8-bit RGBA, red first; a 4 x 4 block is read at a row stride.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zyntexture {

// Encodes the RGB of 16 pixels into a colour block. With punchThrough, pixels
// whose alpha is below 128 become index 3 of a three-colour block
// (transparent black); without it the block is always four-colour or flat.
void EncodeColourBlock(const uint8_t* pixels, size_t stride, uint8_t* block, bool punchThrough);

// Encodes one channel of 16 pixels (channel 1 red, 2 green, 3 blue, any other
// alpha) into an interpolated block. isSigned reads the bytes as two's
// complement, as the signed BC4 and BC5 forms store them.
void EncodeAlphaBlock(const uint8_t* pixels, size_t stride, uint8_t* block, uint32_t channel, bool isSigned);

// Encodes the alpha of 16 pixels as explicit 4-bit values (alpha >> 4).
void EncodeExplicitAlphaBlock(const uint8_t* pixels, size_t stride, uint8_t* block);

// The four RGBA8 entries of a colour block. threeColourMode allows the
// three-colour form (c0 <= c1) that only BC1 uses; otherwise every block is
// read as four colours.
void BuildColourPalette(const uint8_t* block, bool threeColourMode, uint8_t palette[4][4]);

// True when a BC1 colour block is in its three-colour form and some pixel
// takes index 3, the transparent black.
bool ColourBlockUsesTransparency(const uint8_t* block);

// The eight values of an interpolated block with endpoints e0 and e1. With
// isSigned the endpoints and values are two's-complement bytes.
void BuildAlphaPalette(uint8_t e0, uint8_t e1, bool isSigned, uint8_t palette[8]);

// The 16 alpha values (a x 17) of an explicit alpha block, pixel 4y + x.
void DecodeExplicitAlphaBlock(const uint8_t* block, uint8_t alpha[16]);

// Writes the 16 RGBA8 pixels of a colour block (pixel 4y + x at 4 bytes each).
void DecodeColourBlock(const uint8_t* block, bool threeColourMode, uint8_t pixels[64]);

// Writes the 16 values of an interpolated block into byte `offset` of the 16
// 4-byte pixels.
void DecodeAlphaBlock(const uint8_t* block, bool isSigned, uint8_t pixels[64], uint32_t offset);

} // namespace zyntexture
