// ETC1, ETC2 and EAC images: decoding blocks to 8- and 16-bit pixels and
// encoding float RGBA pixels to blocks.
#pragma once

#include "ZYNTexLib/Result.h"

#include <cstdint>

namespace zyntexture {

// Bytes of the decoding layout of a width x height image of pixel-format id
// (ETC1, ETC2_RGB, ETC2_RGBA, ETC2_RGB_A1, EAC_R11, EAC_RG11), rows without
// padding: RGB8 for ETC1 and ETC2_RGB, RGBA8 for ETC2_RGBA and ETC2_RGB_A1,
// one 16-bit value for EAC_R11 and two for EAC_RG11. 0 for any other id.
uint64_t GetETCDecodedSize(uint32_t width, uint32_t height, uint32_t id);

// Decodes the blocks of a width x height image of pixel-format id into
// GetETCDecodedSize bytes at destination (EAC values in two's complement when
// isSigned; isSigned is ignored for the ETC ids). Fails, writing nothing, for
// any other id (Unsupported), an empty image or a null pointer (Invalid).
CResult DecompressETC(const uint8_t* blocks, uint8_t* destination, uint32_t width, uint32_t height, uint32_t id,
                      bool isSigned);

// Encodes a width x height image of float RGBA pixels (rows without padding)
// into the blocks of pixel-format id, one 8- or 16-byte block per 4 x 4
// pixels. quality 0, 1, 2 chooses the effort (any other value counts as 1);
// colourSpace not 0 selects the sRGB forms (which share the linear forms'
// bits); isSigned selects the signed EAC forms. jobs: 0 = every pool thread,
// n = at most n threads; the blocks do not depend on it. Fails, destination
// untouched, for an unknown id (Unsupported), an image wider or taller than
// 65532 pixels (TooLarge), an empty image, a null pointer or an encoder error
// (Invalid). Running out of memory throws std::bad_alloc, whatever the jobs.
CResult CompressETC(const float* source, uint8_t* destination, uint32_t width, uint32_t height, uint32_t quality,
                    uint32_t id, uint32_t colourSpace, bool isSigned, uint32_t jobs);

} // namespace zyntexture
