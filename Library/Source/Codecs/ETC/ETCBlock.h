// ETC1, ETC2 and EAC 4x4 block decoders and the tables they share with the
// encoder. Every decoder writes its block row by row (pixel 4y + x), although
// the blocks number their pixels down the columns (4x + y).
#pragma once

#include <cstdint>

namespace zyntexture {

// ETC1 modifier table: small and large modifier of each of the 8 codewords.
extern const int kETCModifiers[8][2];
// T and H mode distances.
extern const int kETCDistances[8];
// EAC modifier table, 16 rows of 8.
extern const int kEACModifiers[16][8];

// Reads the two big-endian 32-bit words of an ETC colour block.
void ReadETCWords(const uint8_t* block, uint32_t& word0, uint32_t& word1);
// Writes them back in storage order.
void WriteETCWords(uint32_t word0, uint32_t word1, uint8_t* block);

// Decodes an ETC2 RGB block (ETC1 blocks included) into 16 RGB triples.
void DecodeETCRGBBlock(uint32_t word0, uint32_t word1, uint8_t rgb[48]);
// Decodes an ETC2 punch-through block: RGB triples and alpha 0 or 255;
// transparent pixels are black.
void DecodeETCRGBA1Block(uint32_t word0, uint32_t word1, uint8_t rgb[48], uint8_t alpha[16]);
// Decodes the 8-byte EAC alpha block of ETC2 RGBA.
void DecodeEACAlphaBlock(const uint8_t* block, uint8_t alpha[16]);
// Decodes an 8-byte EAC 11-bit block into 16-bit values: unsigned normalised,
// or two's-complement signed normalised when isSigned.
void DecodeEACR11Block(const uint8_t* block, uint16_t values[16], bool isSigned);
// The 11-bit value (0..2047, or -1023..1023 when signed) of each pixel, row by
// row; the encoder measures its candidates with it.
void DecodeEACR11Values(const uint8_t* block, int values[16], bool isSigned);

// The 8-bit colour of a k-bit component, by bit replication.
inline int ExpandBits(int v, int bits)
{
    return (v << (8 - bits)) | (v >> (2 * bits - 8));
}

} // namespace zyntexture
