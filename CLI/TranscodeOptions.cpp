/*
 * Fills a transcode record from a handful of values and runs the format-only transcode.
 * InitTranscodeOptions forwards to InitTranscodeOptionsWithQuality with quality 3 and maximum
 * range 0. TranscodeToFormat builds its record from the texture's own channel type and colour
 * space and hands it to TranscodeTexture.
 */
#include "TranscodeOptions.h"

namespace zyntexture {

ZYNTexLibPixelFormat& ClearPixelType(ZYNTexLibPixelFormat& pixelFormat)
{
    pixelFormat = 0;
    return pixelFormat;
}

STranscodeOptions& InitTranscodeOptions(STranscodeOptions& options, const ZYNTexLibPixelFormat& pixelFormat,
                                        uint32_t variableType, uint32_t colourSpace, uint32_t jobCount)
{
    return InitTranscodeOptionsWithQuality(options, pixelFormat, variableType, colourSpace, 3, 0.0f, jobCount);
}

STranscodeOptions& InitTranscodeOptionsWithQuality(STranscodeOptions& options,
                                                   const ZYNTexLibPixelFormat& pixelFormat,
                                                   uint32_t variableType, uint32_t colourSpace,
                                                   uint32_t quality, float maxRange, uint32_t jobCount)
{
    options.PixelFormat = pixelFormat;
    for (uint32_t& type : options.ChannelTypes)
        type = variableType;
    options.ColourSpace = colourSpace;
    options.Quality = quality;
    // Neither initialiser takes a dithering argument, so a caller that wants dithering sets Dither
    // on the returned record before transcoding.
    options.Dither = false;
    options.MaxRange = maxRange;
    options.JobCount = jobCount;
    return options;
}

CResult TranscodeToFormat(CZYNTexture& texture, ZYNTexLibPixelFormat pixelFormat, uint32_t jobCount)
{
    STranscodeOptions options;
    InitTranscodeOptions(options, pixelFormat, texture.GetChannelType(), texture.GetColourSpace(), jobCount);
    return TranscodeTexture(texture, options);
}

} // namespace zyntexture
