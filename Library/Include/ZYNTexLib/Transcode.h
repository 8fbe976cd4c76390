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
// colour space. On failure the texture is left as it was and the result says
// why: the target refused, or which stage failed (a payload that does not
// decode names its image and the decoder's reason).
CResult TranscodeTexture(CZYNTexture& texture, const STranscodeOptions& options);

// Brings a texture to its working format: uncompressed, every channel as wide
// as its variable type, linear colour space. Ok when it already was. Fails
// (the texture then left as it was) when it cannot: a codec not available, a
// channel list that names no channel. jobs as STranscodeOptions::JobCount.
CResult DecompressToWorkingFormat(CZYNTexture& texture, uint32_t jobs);
// The same in the texture's own colour space: block-compressed, packed and
// special formats are decoded into whole channels, and code values are kept
// as they are (an sRGB texture stays sRGB). Ok when it already was plain.
CResult DecompressToPlainChannels(CZYNTexture& texture, uint32_t jobs);

// Fills the pixel format and the four channel types of the working format
// that DecompressToWorkingFormat gives an enumerated format, and touches no
// other field; the texture's header is all it reads.
void EnumeratedWorkingTarget(const CZYNTextureHeader& texture, STranscodeOptions& options);

// What a transcode to target clips of the texture's values. Every finite
// value of every level is weighed, in the channels the target keeps, against
// what they hold: 0 to 1 for unsigned normalised channels, -1 to 1 for
// signed ones, up to the largest finite value for half and the packed small
// floats (none below 0 without a sign), 0 to 65408 for the shared-exponent
// format, 0 to the range (at least 1) for RGBM and RGBD, from 0 for the ZYNTC
// HDR formats. A change of colour space makes negative colour values and
// NaN 0, and a 32-bit float colour channel that it takes from sRGB to linear
// holds the values up to the one the curve takes to the largest float,
// larger ones becoming infinity; otherwise ASTC HDR and 32-bit float channels
// are not bounded here. Depth is weighed as depth, a stencil as the value it
// reads (0 to 1 of a colour or grey; a stencil it reads is in its range),
// unused bits (x) not at all. A luminance or intensity made from colour
// reads the colours: an integer one weighs each colour as it holds it; a
// float one keeps their range, but unless the colours and it are signed
// floats, both linear, it reads them from 0 up and their NaN as 0, and from
// a colour space that is not linear through linear light, where a colour
// past the value the curve takes to the largest float makes it infinity
// (the colours are weighed for these as a 32-bit float colour channel is,
// and its own value against its range). Float channels (half, the packed
// small floats) hold infinity and NaN, the unsigned ones no negative
// infinity; every other bounded channel stores infinity as its highest
// value, negative infinity as its lowest and NaN as 0.
struct SClippedValues {
    bool Below = false;        // some value lies below the lowest its channel holds
    float Lowest = 0.0f;       // the lowest the channel of LowestValue holds
    float LowestValue = 0.0f;  // the texture's lowest such value (negative infinity included)
    bool Above = false;        // some finite value lies above the highest its channel holds
    float Highest = 0.0f;      // what HighestValue becomes: the highest its channel holds, or infinity
    float HighestValue = 0.0f; // the texture's highest such value
    bool Infinite = false;     // some channel that holds no infinity meets one
    float InfiniteBecomes = 0.0f; // the highest that channel holds
    bool NaN = false;          // some channel that holds no NaN meets one; it becomes 0
};

// TranscodeTexture that also says what it clipped, weighed in the pass that
// converts the texels.
CResult TranscodeTexture(CZYNTexture& texture, const STranscodeOptions& options, SClippedValues& clipped);

// Adds what more clipped to all: the lowest and highest values beyond the
// range, with the bound each became.
void AddClippedValues(SClippedValues& all, const SClippedValues& more);

// An sRGB texture saved where the container has no sRGB code for its format
// keeps its picture only as linear values. Channel lists whose every channel
// is 16-bit unsigned normalised or float hold the linear values of their sRGB
// codes closely enough to stand for them; 8-bit channels do not (their dark
// codes would share a few linear steps).
bool HoldsSRGBAsLinear(const CZYNTextureHeader& texture);

// What a conversion of such a texture to linear did to its 16-bit colour
// values (red, green, blue, luminance, intensity; alpha is not converted):
// how many distinct codes the texture holds, and how many distinct linear
// codes they became. Below half brightness sRGB codes lie closer than linear
// ones, so some neighbours may share a code. Both 0 for float channels,
// whose values keep their precision.
struct SLinearValues {
    uint64_t Distinct = 0;
    uint64_t Kept = 0;
    // What the linear values of float channels lose, as TranscodeTexture
    // weighs it: a half float holds linear values up to 65504, a 32-bit float
    // takes the larger ones to infinity, and NaN becomes 0.
    SClippedValues Clipped;
};
// Converts a texture that HoldsSRGBAsLinear in place to linear, the values
// as TranscodeTexture converts them, weighing the 16-bit codes (or what the
// float values lose) in the same pass. Fails, the texture left as it was,
// for any other texture.
CResult ConvertSRGBToLinear(CZYNTexture& texture, uint32_t jobs, SLinearValues& values);

// Writes the letter of each listed channel name into byte i and the width
// into byte 4 + i of format (positions 0..3; names without a letter write 0).
void WriteChannelLetters(const std::vector<ZYNTexLibChannelName>& names, uint8_t width, ZYNTexLibPixelFormat& format);

} // namespace zyntexture
