// The uncompressed pixel conversion: any pixel-encoder layout, channel types
// and colour space to any other, on the worker pool.
#pragma once

#include "ZYNTexLib/Result.h"
#include "ZYNTexLib/Transcode.h"

#include <cstdint>
#include <string>

namespace zyntexture {

// Builds in out the texture converted to the options' pixel format, channel
// types and colour space (for a codec target: the codec's input layout in the
// target colour space). On failure the result is Unsupported with the
// layout's faults in words (PixelEncoderErrorText); out is only assigned on
// success. The source is never changed.
CResult ConvertTextureInto(const CZYNTexture& source, const STranscodeOptions& options, CZYNTexture& out);

// The same in place: the texture is replaced on success and unchanged otherwise.
CResult ConvertTexture(CZYNTexture& texture, const STranscodeOptions& options);

// The PixelEncoderError bits in words, joined by ", " ("conversion: channel
// named twice"); empty for 0.
std::string PixelEncoderErrorText(uint32_t errors);

} // namespace zyntexture
