// Initialisers of the transcode record (STranscodeOptions, declared by the
// library) and of a bare pixel-format value, and the transcode that changes
// only a texture's format.
#pragma once

#include "ZYNTexLib/Transcode.h"

namespace zyntexture {

// Sets the value to 0 and returns it; callers fill it completely afterwards.
ZYNTexLibPixelFormat& ClearPixelType(ZYNTexLibPixelFormat& pixelFormat);

// Every field: the format, the variable type four times, the colour space,
// quality 3, no dithering, maximum range 0 and the job count.
STranscodeOptions& InitTranscodeOptions(STranscodeOptions& options, const ZYNTexLibPixelFormat& pixelFormat,
                                        uint32_t variableType, uint32_t colourSpace, uint32_t jobCount);

// As InitTranscodeOptions, with the quality and maximum range given; no dithering.
STranscodeOptions& InitTranscodeOptionsWithQuality(STranscodeOptions& options,
                                                   const ZYNTexLibPixelFormat& pixelFormat,
                                                   uint32_t variableType, uint32_t colourSpace,
                                                   uint32_t quality, float maxRange, uint32_t jobCount);

// Transcodes the texture to the format, in its own channel type and colour
// space.
CResult TranscodeToFormat(CZYNTexture& texture, ZYNTexLibPixelFormat pixelFormat, uint32_t jobCount);

} // namespace zyntexture
