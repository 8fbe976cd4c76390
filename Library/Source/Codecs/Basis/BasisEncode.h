// Encoding textures into the two Basis Universal formats: ETC1S with our own
// codebook encoder and BasisLZ coding, UASTC block by block. Every image
// (level, array member, face, depth slice) becomes one slot of the result, as
// BasisCodec.h lays them out; ETC1S images share one set of codebooks, kept in
// the result's key-7 block.
#pragma once

#include "Codecs/CodecDispatch.h"
#include "ZYNTexLib/Texture.h"
#include "ZYNTexLib/Transcode.h"

#include <cstdint>

namespace zyntexture {

// Encodes source (RGBA8 pixels, the shape of result) into result, whose header
// holds BASISU_ETC1S or BASISU_UASTC and whose data is allocated. quality 0..4
// (above 4: 2) selects the ETC1S codebook sizes or the UASTC effort level.
// Runs on a pool of `jobs` threads started for the call (0: one per hardware
// thread), the calling thread among them; the bytes do not depend on it.
// Returns result's data size, or 0 when anything fails (an image the encoder
// refuses, slices larger than their slots); result is then unspecified.
// Running out of memory throws std::bad_alloc.
[[nodiscard]] uint64_t CompressBasis(const CZYNTexture& source, CZYNTexture& result, uint32_t quality, uint32_t jobs);

// CompressBasis with the target format's quality and job count of a transcode,
// as the family's entry in the codec dispatch.
CResult CompressBasisTexture(const CZYNTexture& source, CZYNTexture& result, const STranscodeOptions& options);

} // namespace zyntexture
