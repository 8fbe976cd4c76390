// What the header bits of an ASTC block say of its range, read without a
// codec: a constant block carries an HDR bit; any other block is an error
// block when its bits cannot be decoded (a reserved block mode, a weight grid
// the footprint cannot hold, too few bits left for the colour endpoints),
// and otherwise HDR when a partition uses an HDR colour endpoint mode. This
// is what astcenc reports for a block under the HDR profile, without the
// tables of a codec context (tens of megabytes) that it needs to tell.
#pragma once

#include "ZYNTexLib/Texture.h"

#include <cstdint>

namespace zyntexture {

enum class EASTCBlockRange : uint8_t {
    LDR,   // LDR endpoints, or a constant block of 16-bit UNORM values
    HDR,   // an HDR colour endpoint mode in some partition, or a constant block of half floats
    Error, // decodes to the error colour in every profile
};

// The range of one 16-byte block of a footprint of blockX x blockY x blockZ
// texels (blockZ 1 for a 2-D footprint). A constant block is told by its
// HDR bit alone, whatever its extent says.
[[nodiscard]] EASTCBlockRange ASTCBlockRange(const uint8_t* block, uint32_t blockX, uint32_t blockY,
                                             uint32_t blockZ);

// Whether any block of an ASTC texture is an HDR block: such data decodes
// right only under the HDR profile. False for a non-ASTC texture or missing
// data. Allocates nothing.
[[nodiscard]] bool ASTCDataUsesHDR(const CZYNTexture& texture);

} // namespace zyntexture
