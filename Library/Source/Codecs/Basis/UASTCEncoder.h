// UASTC LDR 4x4 encoding: 8-bit RGBA pixels to 128-bit blocks that
// DecodeUASTCBlock reads back, transcoding hints included.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zyntexture::basis {

struct SUASTCEncodeSettings {
    // Effort 0 (fastest) to 4 (slowest); each level's mode set and search is
    // described beside the level table in UASTCEncoder.cpp.
    uint32_t Level = 2;
    // When not 0, bit m set for each mode m that every non-uniform block
    // tries instead of the level's own choice by alpha and greyness (uniform
    // blocks stay solid); the level still sets the search effort. For tests
    // and tools that want particular modes.
    uint32_t Modes = 0;
};

// Encodes block rows [firstRow, endRow) of an image of width x height RGBA8
// pixels (rows of `pitch` bytes from pixels, which points at pixel (0, 0)) into
// blocks, a slice of blocksX x blocksY blocks in raster order (16 bytes each).
// Edge blocks past the image repeat the last column and row. Output depends
// only on the pixels and the settings, so bands may run on any thread in any
// order. False when the level is out of range or a block cannot be written.
[[nodiscard]]
bool EncodeUASTCRows(const uint8_t* pixels, uint32_t width, uint32_t height, size_t pitch, uint32_t firstRow,
                     uint32_t endRow, const SUASTCEncodeSettings& settings, uint8_t* blocks);

} // namespace zyntexture::basis
