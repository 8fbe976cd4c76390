// BC1 to BC5 (with DXT2 and DXT4) encoding from and decoding to 8-bit pixels.
#pragma once

#include "Codecs/CodecDispatch.h"

#include <cstdint>

namespace zyntexture {

// Encodes a width x height image of RGBA8 pixels (rows packed) into the blocks
// of format id (BC1 .. BC5). Partial blocks repeat the image's last columns
// and rows. isSigned reads BC4 and BC5 input as two's-complement bytes.
// Returns the block bytes written; 0, writing nothing, with a null source or
// destination and for ids outside BC1 .. BC5 (BC6 and BC7 are not encoded). jobs as STranscodeOptions::JobCount; the blocks do
// not depend on it.
[[nodiscard]]
uint64_t CompressBC(const uint8_t* source, uint8_t* destination, uint32_t width, uint32_t height, uint32_t id,
                    bool isSigned, uint32_t jobs = 1);

// Decodes the blocks of a width x height image of format id into its decoding
// layout: RGBA8, one byte per pixel (red) for BC4, two (red, green) for BC5,
// rows packed. Returns width x height x bytes per pixel; 0, writing nothing,
// with null blocks or destination and for ids outside BC1 .. BC5.
[[nodiscard]]
uint64_t DecompressBC(const uint8_t* blocks, uint8_t* destination, uint32_t width, uint32_t height, uint32_t id,
                      bool isSigned, uint32_t jobs = 1);

// True when any of the BC1 blocks in `bytes` bytes (whole 8-byte blocks) shows
// a transparent pixel, so that the image carries alpha.
[[nodiscard]] bool BC1UsesTransparency(const uint8_t* blocks, uint64_t bytes);

// The BC family's entries in the codec dispatch.
CResult EncodeBCImage(const SCodecImage& image);
CResult DecodeBCImage(const SCodecImage& image);

} // namespace zyntexture
