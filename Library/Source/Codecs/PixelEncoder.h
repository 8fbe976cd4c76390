// The uncompressed pixel conversion: any pixel-encoder layout, channel types
// and colour space to any other, on the worker pool.
#pragma once

#include "ZYNTexLib/Transcode.h"

#include <cstdint>

namespace zyntexture {

// Builds in out the texture converted to the options' pixel format, channel
// types and colour space (for a codec target: the codec's input layout in the
// target colour space). 0 on success, else PixelEncoderError bits; out is
// only assigned on success. The source is never changed.
uint32_t ConvertTextureInto(const CZYNTexture& source, const STranscodeOptions& options, CZYNTexture& out);

// The same in place: the texture is replaced on success and unchanged otherwise.
uint32_t ConvertTexture(CZYNTexture& texture, const STranscodeOptions& options);

} // namespace zyntexture
