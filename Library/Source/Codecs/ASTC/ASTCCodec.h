// ASTC encoding and decoding through astc-encoder. Both entries work on whole
// textures: every MIP level, array member, face and depth slice.
//
// The astcenc profile follows the source texture's header: channel type
// SignedFloat selects HDR with half-float texels (rgba 16.16.16.16), else
// colour space sRGB selects LDR sRGB and anything else LDR, both with 8-bit
// texels (rgba 8.8.8.8).
#pragma once

#include "Codecs/CodecDispatch.h"
#include "ZYNTexLib/Texture.h"
#include "ZYNTexLib/Transcode.h"

#include <cstdint>

namespace zyntexture {

// astcenc quality (0..100) of a quality level: 0 fastest, 1 fast, 2 medium,
// 3 thorough, 4 exhaustive; any other level medium.
float ASTCQualityValue(uint32_t quality);

// Encodes source (the rgba layout of its profile) into result, which already
// holds the target ASTC format and zeroed data of its full size. The images
// are compressed by the calling thread plus jobs - 1 pool jobs (jobs 0: the
// whole pool); the output does not depend on the job count. Returns the bytes
// written (result's data size), or 0 when astcenc refuses the setup or an
// image, leaving the images already written in result.
[[nodiscard]] uint64_t CompressASTC(const CZYNTexture& source, CZYNTexture& result, uint32_t quality, uint32_t jobs);

// CompressASTC with the quality and job count of a transcode's options, as
// the family's entry in the codec dispatch.
CResult CompressASTCTexture(const CZYNTexture& source, CZYNTexture& result, const STranscodeOptions& options);

// Decodes the ASTC texture source into result, which already holds the
// decoding layout of its profile and zeroed data of its full size. Runs on the
// calling thread. Returns the bytes written (result's data size), or 0 on
// failure.
[[nodiscard]] uint64_t DecompressASTC(const CZYNTexture& source, CZYNTexture& result);
// DecompressASTC as the family's entry in the codec dispatch.
CResult DecompressASTCTexture(const CZYNTexture& source, CZYNTexture& result);

} // namespace zyntexture
