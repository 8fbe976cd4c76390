// The ZYNTC families' entries in the codec dispatch, and the encode entries
// they share.
#pragma once

#include "Codecs/CodecDispatch.h"

#include <cstdint>

namespace zyntexture {

// What a ZYNTC or ZYNTC HDR format's row says of its images.
struct SZYNTCVariant {
    bool VersionII;
    bool TwoBpp; // the image (for ZYNTC HDR the chroma image) runs at 2 bpp
};
// The variant of `format` when its row is of `family`; false for any other format.
[[nodiscard]] bool FindZYNTCVariant(uint64_t format, ZYNTexLibFormatFamily family, SZYNTCVariant& variant);

// The family entries in the codec dispatch (CodecDispatch.h says what their
// results mean).
// Decodes one ZYNTC I or II image (formats 0 to 5) to RGBA8 (Width x Height x 4 bytes).
CResult DecodeZYNTCImage(const SCodecImage& image);
// Encodes one ZYNTC I or II image from RGBA8.
CResult EncodeZYNTCImage(const SCodecImage& image);
// Decodes every surface of a ZYNTC HDR texture (formats 55 to 58) into the
// prepared RGB32 float texture.
CResult DecompressZYNTCHDRTexture(const CZYNTexture& source, CZYNTexture& result);
// Encodes every surface of an RGB32 float texture into the prepared ZYNTC
// HDR texture result (format options.PixelFormat); on failure result may be
// partly written.
CResult CompressZYNTCHDRTexture(const CZYNTexture& source, CZYNTexture& result, const STranscodeOptions& options);

// Encodes width x height RGBA8 pixels (whole blocks) with the encoder the
// quality picks: 0 the class compressor without refinement (the fast
// encoder for ZYNTC II 4 bpp), 1 the class compressor with refinement, 2
// on the compressor core at quality - 2 (at most its 6, from quality 8 on).
// False on failure; running out of memory throws std::bad_alloc.
[[nodiscard]]
bool EncodeZYNTCByQuality(const uint8_t* source, uint8_t* destination, uint32_t width, uint32_t height,
                          bool versionII, bool twoBpp, uint32_t quality, uint32_t jobLimit);

// The squared RGBA difference of one decoded pixel from its source pixel on
// the compressors' terms: ZYNTC II shows nothing of a transparent pixel, so
// only its alpha counts.
inline uint64_t DecodedPixelError(const uint8_t* decoded, const uint8_t* source, bool versionII)
{
    uint64_t error = 0;
    for (int c = versionII && source[3] == 0 ? 3 : 0; c < 4; ++c) {
        const int d = int(decoded[c]) - int(source[c]);
        error += uint64_t(d * d);
    }
    return error;
}

// Rewrites the blocks of `destination` (what an encoder made of the width x
// height RGBA8 source) whose neighbourhood is all one colour with the block
// that decodes nearest that colour everywhere, and keeps the result when it
// decodes closer to the source than the encoder's blocks. Running out of
// memory throws std::bad_alloc (destination unchanged).
[[nodiscard]]
bool KeepFlatAreasFlat(const uint8_t* source, uint8_t* destination, uint32_t width, uint32_t height,
                       bool versionII, bool twoBpp, uint32_t jobLimit);

// The error of each of `count` candidate encodings of the width x height
// RGBA8 source (whole blocks) as the transcode decodes them: squared RGBA
// differences, where ZYNTC II counts only the alpha of a transparent source
// pixel. ZYNTC II, and ZYNTC I at sides of powers of two under a job limit
// of 0 or above 2, are decoded in bands of block rows on the pool (jobLimit
// threads at most). False when a candidate does not decode; running out of
// memory throws std::bad_alloc.
[[nodiscard]]
bool MeasureDecodedErrors(const uint8_t* const* candidates, uint32_t count, const uint8_t* source, uint32_t width,
                          uint32_t height, bool versionII, bool twoBpp, uint32_t jobLimit, uint64_t* errors);

// Encodes one HDR surface of width x height RGB float pixels: the luminance
// image, then the chroma image computed against the decoded luminance.
// destination takes GetZYNTCHDRDataSize bytes. False on failure; running out
// of memory throws std::bad_alloc.
[[nodiscard]]
bool EncodeZYNTCHDRSurface(const float* source, uint8_t* destination, uint32_t width, uint32_t height,
                           uint32_t quality, bool chroma2bpp, bool versionII, uint32_t jobLimit);

} // namespace zyntexture
