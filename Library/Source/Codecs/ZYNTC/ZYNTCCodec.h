// The ZYNTC families' entries in the codec dispatch.
#pragma once

#include "Codecs/CodecDispatch.h"

namespace zyntexture {

// Decodes one ZYNTC I or II image (formats 0 to 5) to RGBA8; returns the
// bytes written (Width x Height x 4).
uint64_t DecodeZYNTCImage(const SCodecImage& image);

// Decodes every surface of a ZYNTC HDR texture (formats 55 to 58) into the
// prepared RGB32 float texture; returns its data size, or 0.
uint64_t DecompressZYNTCHDRTexture(const CZYNTexture& source, CZYNTexture& result);

} // namespace zyntexture
