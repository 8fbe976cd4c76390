#include "FormatNames.h"
#include "PixelFormatNames.h"
#include "PipelineSteps.h"
#include "ZYNTexLib/StringUtils.h"
#include "TranscodeOptions.h"

#include "Pipeline.h"
#include "ZYNTexLib/ImageOps.h"
#include "ZYNTexLib/PixelFormatDescriptor.h"
#include "ZYNTexLib/Transcode.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace zyntexture {
namespace {

STranscodeOptions BuildEncodeOptions(const SPipelineState& state, ZYNTexLibPixelFormat& format)
{
    const std::vector<int32_t>& f = state.Values(eOptFormat).Ints;
    format = uint64_t(uint32_t(f[0])) << 32 | uint32_t(f[1]);
    STranscodeOptions options;
    InitTranscodeOptions(options, format, uint32_t(f[2]), uint32_t(f[3]), state.Options.JobCount);
    options.Quality = state.IsPresent(eOptQuality) ? uint32_t(state.Values(eOptQuality).Ints[0])
                                                   : GetDefaultQuality(format);
    options.Dither = state.IsPresent(eOptDither);
    if (state.IsPresent(eOptMaxRange))
        options.MaxRange = state.Values(eOptMaxRange).Floats[0];
    return options;
}

// The size rule of the target's descriptor row; false (with the error logged) to stop.
bool CheckDimensions(SPipelineState& state, ZYNTexLibPixelFormat format, const CZYNTexture& texture)
{
    const uint32_t w = texture.GetWidth(0), h = texture.GetHeight(0), d = texture.GetDepth(0);
    const SPixelFormatDescriptor* row = FindPixelFormatDescriptor(format);
    if (row && row->MaxSide != 0 && (w > row->MaxSide || h > row->MaxSide))
        return state.Fail("Error: " + GetPixelFormatName(format) + " textures are at most " +
                          std::to_string(row->MaxSide) + " texels on a side, and this one is " + std::to_string(w) +
                          " x " + std::to_string(h) + ".\n");
    switch (row ? row->SizeRule : ESizeRule::WholeBlocks) {
    case ESizeRule::Any:
        return true;
    case ESizeRule::PowerOfTwo:
        if (!IsPowerOfTwo(w) || !IsPowerOfTwo(h))
            return state.Fail("Error: Texture dimensions must be a power of two for: " + GetPixelFormatName(format) +
                              "\n");
        if (w != h)
            PrintProgress("Warning: Rectangular ZYNTC1 textures may not be supported on some platforms. Please "
                          "check before deployment\n");
        return true;
    case ESizeRule::PowerOfTwoAdvised:
        if (!IsPowerOfTwo(w) || !IsPowerOfTwo(h))
            state.Log += "Warning: Non-power of two ETC textures are not be supported on all devices. Please "
                         "check before deployment.\n";
        return true;
    case ESizeRule::WholeBlocks:
        break;
    }
    if (!IsValidSizeForFormat(format, w, h, d)) {
        uint32_t bx = 1, by = 1, bz = 1;
        GetBlockDimensions(format, bx, by, bz);
        const bool volume = bz > 1 || d > 1;
        const auto size = [volume](uint32_t x, uint32_t y, uint32_t z) {
            return std::to_string(x) + " x " + std::to_string(y) + (volume ? " x " + std::to_string(z) : "");
        };
        return state.Fail("Error: Invalid dimensions selected for texture format: " + GetPixelFormatName(format) +
                          ". " + "Please see -help for valid parameters. Reason: " + GetPixelFormatName(format) +
                          " is stored in blocks of " + size(std::max(bx, 1u), std::max(by, 1u), std::max(bz, 1u)) +
                          " texels, and each side must be a whole number of blocks (at least one); the texture is " +
                          size(w, h, d) + ".\n");
    }
    return true;
}

// DXT2 and DXT4 hold colours pre-multiplied by alpha, so a texture that is not
// yet pre-multiplied is first, as -p would do it. Without alpha the colours
// already equal their pre-multiplied form. False (with the error logged) to stop.
bool PreMultiplyForTarget(SPipelineState& state, ZYNTexLibPixelFormat format, CZYNTexture& texture)
{
    if ((format != DXT2 && format != DXT4) || (texture.Header.Flags & ZYNTexLibHeaderFlag::PreMultiplied))
        return true;
    const uint32_t jobs = state.Options.JobCount;
    if (CResult result = BringToWorkingFormat(texture, jobs); !result.Ok())
        return state.Fail("Error: Transcode failed, please check input and try again. " + ReasonText(result));
    int32_t map[eNumChannelNames];
    if (GetChannelIndexMap(texture.GetPixelFormat(), map) && map[eAlpha] < 0) {
        texture.Header.Flags |= ZYNTexLibHeaderFlag::PreMultiplied;
        return true;
    }
    if (!MultiplyColourByAlpha(texture, jobs))
        return state.Fail("Error: Failed to Pre-multiply Alpha. Please check your inputs.");
    return true;
}

// RGBM and RGBD clip at a range the user chooses with -maxrange.
bool HasRange(ZYNTexLibPixelFormat format)
{
    return format == RGBM || format == RGBD;
}

// The shortest decimal that reads back as the value, or with atLeast one of
// three significant digits or more that reads back as no less than it: a
// range it suggests keeps the value, and overstates it by under 1%. Whole
// numbers below 10^9 are written out, not as powers of ten.
std::string ShortestDecimal(float value, bool atLeast)
{
    char text[48] = "";
    for (int digits = atLeast ? 3 : 1; digits <= 9; ++digits) {
        std::snprintf(text, sizeof(text), "%.*g", digits, double(value));
        const float back = std::strtof(text, nullptr);
        if (back == value || (atLeast && back > value))
            break;
    }
    const char* exponent = std::strchr(text, 'e');
    if (exponent && exponent[1] == '+' && std::atoi(exponent + 2) < 9)
        std::snprintf(text, sizeof(text), "%.*g", std::atoi(exponent + 2) + 1, std::strtod(text, nullptr));
    return text;
}

// The name of the target in a message: channel lists with their channel
// type, and a colour space other than linear, whose curve starts at 0.
std::string TargetName(const STranscodeOptions& target)
{
    const uint32_t type = target.ChannelTypes[0];
    std::string name = GetPixelFormatName(target.PixelFormat);
    if (!IsCompressedFormat(target.PixelFormat))
        name += std::string(" with channel type ") + (type < NumVarTypes ? kVariableTypeNames[type] : "none");
    if (target.ColourSpace != eLinearRGB)
        name += std::string(" in ") + ColourSpaceDisplayName(target.ColourSpace);
    return name;
}

// A format clips the values beyond its range without a trace in the output:
// the user learns what became of them. For RGBM and RGBD the values above
// the range come with the range that keeps them.
void WarnOfClippedValues(const SPipelineState& state, const STranscodeOptions& target, const SClippedValues& clipped)
{
    const ZYNTexLibPixelFormat format = target.PixelFormat;
    const std::string text = ClippedValuesText(clipped, !HasRange(format));
    if (!text.empty())
        PrintWarningNow("%s clips the texture's values: %s\n", TargetName(target).c_str(), text.c_str());
    if (!clipped.Above || !HasRange(format))
        return;
    const bool given = state.IsPresent(eOptMaxRange);
    const std::string needed = ShortestDecimal(clipped.HighestValue, true);
    PrintWarningNow("%s with %s range of %s clips values up to %s: give -maxrange %s or more to keep them\n",
                    GetPixelFormatName(format).c_str(), given ? "a" : "the default",
                    ShortestDecimal(clipped.Highest, false).c_str(), needed.c_str(), needed.c_str());
}

} // namespace

std::string ClippedValuesText(const SClippedValues& clipped, bool withAbove, const std::string& highestNote)
{
    std::vector<std::string> parts;
    if (clipped.Below)
        parts.push_back(clipped.Lowest == 0.0f
                            ? std::string("negative values become 0")
                            : "values down to " +
                                  (std::isinf(clipped.LowestValue) ? std::string("-infinity")
                                                                   : ShortestDecimal(clipped.LowestValue, false)) +
                                  " become " + ShortestDecimal(clipped.Lowest, false));
    if (clipped.Above && withAbove)
        parts.push_back("values up to " + ShortestDecimal(clipped.HighestValue, false) + " become " +
                        (std::isinf(clipped.Highest) ? std::string("infinity")
                                                     : ShortestDecimal(clipped.Highest, false) + highestNote));
    if (clipped.Infinite)
        parts.push_back("infinity becomes " + ShortestDecimal(clipped.InfiniteBecomes, false));
    if (clipped.NaN)
        parts.push_back("NaN becomes 0");
    return WordList(parts);
}

bool RunEncodingStep(SPipelineState& state)
{
    ZYNTexLibPixelFormat format = 0;
    const STranscodeOptions options = BuildEncodeOptions(state, format);
    SClippedValues clipped;
    for (const auto& entry : state.Outputs) {
        if (!CheckDimensions(state, format, entry->Texture))
            return false;
        PrintProgress("Transcoding...%s\n", entry->Name.c_str());
        if (!PreMultiplyForTarget(state, format, entry->Texture))
            return false;
        SClippedValues entryClipped;
        if (const CResult result = TranscodeTexture(entry->Texture, options, entryClipped); !result.Ok())
            return state.Fail("Error: Transcode failed, please check input and try again. " + ReasonText(result));
        AddClippedValues(clipped, entryClipped);
    }
    WarnOfClippedValues(state, options, clipped);
    return true;
}

} // namespace zyntexture
