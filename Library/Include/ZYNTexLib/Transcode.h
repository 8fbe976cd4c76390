// The one entry for pixel-format conversion: decompress, dither, convert the
// uncompressed layout, compress.
#pragma once

#include "ZYNTexLib/Texture.h"

#include <cstdint>
#include <vector>

namespace zyntexture {

// The target of a transcode.
struct STranscodeOptions {
    ZYNTexLibPixelFormat PixelFormat = 0;
    uint32_t ChannelTypes[4] = {0, 0, 0, 0};
    uint32_t ColourSpace = 0; // 0..4
    uint32_t Quality = 3;     // on the scale of the target's codec family
    bool Dither = false;
    float MaxRange = 0.0f;    // RGBM and RGBD targets
    uint32_t JobCount = 0;    // 0 = the whole pool, 1 = the calling thread only
};

// Converts the texture in place to the options' format, channel types and
// colour space. False when it cannot; the texture is then left as it was.
[[nodiscard]] bool TranscodeTexture(CZYNTexture& texture, const STranscodeOptions& options);
// The same, saying why it cannot: the target refused, or which stage failed
// (a payload that does not decode names its image and the decoder's reason).
CResult TranscodeTextureWithReason(CZYNTexture& texture, const STranscodeOptions& options);

// Brings a texture to its working format: uncompressed, every channel as wide
// as its variable type, linear colour space. True when it already was. False
// when it cannot (a codec not available, a channel list that names no
// channel); the texture is then left as it was. jobs as STranscodeOptions::JobCount.
[[nodiscard]] bool DecompressToWorkingFormat(CZYNTexture& texture, uint32_t jobs);
// The same in the texture's own colour space: block-compressed, packed and
// special formats are decoded into whole channels, and code values are kept
// as they are (an sRGB texture stays sRGB). True when it already was plain.
[[nodiscard]] bool DecompressToPlainChannels(CZYNTexture& texture, uint32_t jobs);
// The two above, saying why they cannot (as TranscodeTextureWithReason).
CResult DecompressToWorkingFormatWithReason(CZYNTexture& texture, uint32_t jobs);
CResult DecompressToPlainChannelsWithReason(CZYNTexture& texture, uint32_t jobs);

// Writes the letter of each listed channel name into byte i and the width
// into byte 4 + i of format (positions 0..3; names without a letter write 0).
void WriteChannelLetters(const std::vector<ZYNTexLibChannelName>& names, uint8_t width, ZYNTexLibPixelFormat& format);

} // namespace zyntexture
