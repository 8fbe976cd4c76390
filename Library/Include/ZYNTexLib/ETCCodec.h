// ETC1, ETC2 and EAC images: decoding blocks to 8- and 16-bit pixels and
// encoding float RGBA pixels to blocks.
#pragma once

#include <cstdint>

namespace zyntexture {

// Decodes the blocks of a width x height image of pixel-format id (ETC1,
// ETC2_RGB, ETC2_RGBA, ETC2_RGB_A1, EAC_R11, EAC_RG11) into rows without
// padding: RGB8 for ETC1 and ETC2_RGB, RGBA8 for ETC2_RGBA and ETC2_RGB_A1,
// one 16-bit value for EAC_R11 and two for EAC_RG11 (two's complement when
// isSigned; isSigned is ignored for the ETC ids). Returns width x height x
// bytes per pixel; with null blocks or destination nothing is written and the
// size is still returned. 0 for any other id.
[[nodiscard]]
uint32_t DecompressETC(const uint8_t* blocks, uint8_t* destination, uint32_t width, uint32_t height, uint32_t id,
                       bool isSigned);

// Encodes a width x height image of float RGBA pixels (rows without padding)
// into the blocks of pixel-format id. quality 0, 1, 2 chooses the effort (any
// other value counts as 1); colourSpace not 0 selects the sRGB forms (which
// share the linear forms' bits); isSigned selects the signed EAC forms.
// jobs: 0 = every pool thread, n = at most n threads; the blocks do not depend
// on it. Returns the block bytes written, or 0 (destination untouched) for an
// unknown id, an image wider or taller than 65532 pixels or an encoder error.
[[nodiscard]]
uint32_t CompressETC(const float* source, uint8_t* destination, uint32_t width, uint32_t height, uint32_t quality,
                     uint32_t id, uint32_t colourSpace, bool isSigned, uint32_t jobs);

} // namespace zyntexture
