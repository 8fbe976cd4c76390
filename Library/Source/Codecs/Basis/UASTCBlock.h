// UASTC LDR 4x4: one 128-bit block of the 19 modes decoded to 8-bit RGBA, and
// whole slices of blocks in raster order.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zyntexture::basis {

constexpr uint32_t kUASTCBlockBytes = 16;

// Decodes one block into 16 RGBA pixels (64 bytes, texel x + 4y). False for
// the reserved mode code and for a partition pattern out of range; the pixels
// are then unspecified.
[[nodiscard]] bool DecodeUASTCBlock(const uint8_t* block, uint8_t* rgba);

// Decodes block rows [firstRow, endRow) of a slice of blocksX x blocksY blocks
// covering width x height pixels into RGBA rows of `pitch` bytes starting at
// out (which points at pixel (0, 0) of the image). Pixels of edge blocks past
// the image are dropped. False on the first invalid block.
[[nodiscard]]
bool DecodeUASTCRows(const uint8_t* blocks, uint32_t blocksX, uint32_t width, uint32_t height, uint32_t firstRow,
                     uint32_t endRow, uint8_t* out, size_t pitch);

} // namespace zyntexture::basis
