#include "PipelineSteps.h"
#include "PixelFormatNames.h"

#include "NumberParsing.h"
#include "TranscodeOptions.h"
#include "ZYNTexLib/StringUtils.h"

#include "ZYNTexLib/Difference.h"
#include "ZYNTexLib/PixelFormatDescriptor.h"
#include "ZYNTexLib/Transcode.h"

#include <cfloat>
#include <cstdio>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace zyntexture {
namespace {

struct SDiffMode {
    const char* Name;
    float DefaultModifier;
};

const SDiffMode kDiffModes[] = {{"colour", 1.0f}, {"blend", 0.5f}, {"tolerance", 0.1f}, {"none", 0.0f}};

std::string FormatMetric(const char* format, double value)
{
    char buffer[512];
    std::snprintf(buffer, sizeof(buffer), format, value);
    return buffer;
}

// Three decimals. The largest difference is the figure the verdict is read
// from, so there a value other than 0 never prints as 0: below the last
// decimal it shows its leading digits, and the figures of textures that differ
// never read as those of equal ones.
std::string MetricValueText(double value, bool largest)
{
    const std::string text = FormatMetric("%0.3f", value);
    if (largest && value != 0.0 && text == "0.000")
        return FormatMetric("%0.3g", value);
    return text;
}

void AppendErrorMetric(const char* label, const SChannelErrors& record, std::string& log, bool largest = false)
{
    log += label;
    for (const SChannelError& entry : record.channels) {
        const bool named = entry.channel >= int32_t(eRed) && entry.channel <= int32_t(eChannelX);
        const uint8_t letter = named ? ChannelLetterFromName(uint32_t(entry.channel)) : 0;
        const std::string text = letter ? ToUpperCopy(std::string(1, char(letter))) : std::string();
        log += text + "=" + MetricValueText(entry.value, largest) + ", ";
    }
    log += "Total=" + MetricValueText(record.total, largest) + "\n";
}

// "alpha", "red and green", "red, green and blue".
std::string ChannelWords(const std::vector<int32_t>& channels)
{
    std::vector<std::string> words;
    for (const int32_t channel : channels) {
        const char* word = channel > 0 ? ChannelNameWord(uint32_t(channel)) : nullptr;
        words.push_back(word ? word : "unnamed");
    }
    return WordList(words);
}

// Colours left out of a texture that only its grey channel stands for, as a
// note for the channel list: ", as its luminance" when they are all such, ",
// as its luminance for green and blue" when only some are; empty for none.
std::string StandInNote(const std::vector<int32_t>& channels, const CZYNTexture& texture)
{
    int32_t held[eNumChannelNames];
    if (!GetChannelIndexMap(texture.GetPixelFormat(), held))
        return std::string();
    std::vector<int32_t> standIns;
    for (const int32_t channel : channels)
        if (channel > 0 && channel < int32_t(eNumChannelNames) && held[channel] < 0)
            standIns.push_back(channel);
    if (standIns.empty())
        return std::string();
    const char* grey = ChannelNameWord(held[eLuminance] >= 0 ? eLuminance : eIntensity);
    return std::string(", as its ") + grey +
           (standIns.size() == channels.size() ? std::string() : " for " + ChannelWords(standIns));
}

// What the comparison left out, one line each: the channels only one texture
// has, and the MIP levels, array members and faces beyond the ones both have.
std::vector<std::string> UncomparedLines(const SUncomparedParts& parts, const CZYNTexture* textures[2],
                                         const std::string& path)
{
    const std::string owners[2] = {"the result", "'" + path + "'"};
    std::vector<std::string> lines;
    for (size_t side = 0; side < 2; ++side)
        if (!parts.channels[side].empty())
            lines.push_back(ChannelWords(parts.channels[side]) + " only in " + owners[side] +
                            StandInNote(parts.channels[side], *textures[side]));
    struct SCount {
        const uint32_t* Counts;
        const char* Noun;
    };
    const SCount counts[] = {{parts.levels, "MIP levels"}, {parts.members, "array members"}, {parts.faces, "faces"}};
    for (const SCount& count : counts) {
        const uint32_t a = count.Counts[0], b = count.Counts[1];
        if (a != b)
            lines.push_back(std::to_string(a > b ? a - b : b - a) + " of " + std::to_string(a > b ? a : b) + " " +
                            count.Noun + " only in " + owners[a > b ? 0 : 1]);
    }
    return lines;
}

// The channels a texture holds, in words ("red, green and blue").
std::string HeldChannelWords(const CZYNTexture& texture)
{
    int32_t map[eNumChannelNames];
    std::vector<int32_t> held;
    if (GetChannelIndexMap(texture.GetPixelFormat(), map))
        for (int32_t name = eRed; name <= int32_t(eChannelS); ++name)
            if (map[name] >= 0)
                held.push_back(name);
    return held.empty() ? "no named channel" : ChannelWords(held);
}

// Why two textures of one size cannot be compared.
std::string IncomparableReason(const CZYNTexture& working, const CZYNTexture& compared, const std::string& path)
{
    SUncomparedParts parts;
    if (FindUncomparedParts(working, compared, parts))
        return "their values cannot be read";
    return "no channel in common (the result holds " + HeldChannelWords(working) + "; '" + path + "' holds " +
           HeldChannelWords(compared) + ")";
}

// The report of the comparison with the file at path. Identical means that
// every value was compared and none differs, a float's round-off aside:
// anything left out makes the textures differ, and the metrics then cover the
// part both have. False, with the reason in the log, when the textures cannot
// be compared at all.
bool AppendMetricReport(SPipelineState& state, const CZYNTexture& working, const CZYNTexture& compared,
                        const std::string& path)
{
    std::string& log = state.Log;
    SChannelErrors record;
    ClearMetricResult(record);
    if (!ComputeMaxDifference(working, compared, 0, 0, 0, 0, record))
        return state.Fail("Error: Unable to compare with " + path + " - " +
                          IncomparableReason(working, compared, path) + ".\n");
    SUncomparedParts parts;
    const CZYNTexture* textures[2] = {&working, &compared};
    const std::vector<std::string> uncompared = FindUncomparedParts(working, compared, parts)
                                                    ? UncomparedLines(parts, textures, path)
                                                    : std::vector<std::string>();
    const bool same = record.total == 0.0 || DifferOnlyByRoundOff(working, compared);
    if (same && uncompared.empty()) {
        log += "Textures are identical\n";
        return true;
    }
    log += "Textures differ:\n";
    for (const std::string& line : uncompared)
        log += "Not Compared:       " + line + "\n";
    AppendErrorMetric("Max Difference:     ", record, log, true);
    struct SMetric {
        bool (*Compute)(const CZYNTexture&, const CZYNTexture&, uint32_t jobs, SChannelErrors&);
        const char* Label;
        const char* Failure;
    };
    // Only the float PSNR spreads its work over threads: it gets the job limit.
    static const SMetric kMetrics[] = {
        {[](const CZYNTexture& a, const CZYNTexture& b, uint32_t, SChannelErrors& r) {
             return ComputeMeanError(a, b, 0, 0, 0, 0, r);
         },
         "Mean Error:         ", "Could not compute mean error\n"},
        {[](const CZYNTexture& a, const CZYNTexture& b, uint32_t, SChannelErrors& r) {
             return ComputeRMSError(a, b, 0, 0, 0, 0, r);
         },
         "RMS Error:          ", "Could not compute RMS error\n"},
        {[](const CZYNTexture& a, const CZYNTexture& b, uint32_t, SChannelErrors& r) {
             return ComputeStandardDeviation(a, b, 0, 0, 0, 0, r);
         },
         "Standard Deviation: ", "Could not compute standard deviation\n"},
        {[](const CZYNTexture& a, const CZYNTexture& b, uint32_t jobs, SChannelErrors& r) {
             return ComputePSNR(a, b, 0, 0, 0, 0, r, jobs);
         },
         "PSNR Value:         ", "Could not compute PSNR\n"},
    };
    for (const SMetric& metric : kMetrics) {
        if (metric.Compute(working, compared, state.Options.JobCount, record))
            AppendErrorMetric(metric.Label, record, log);
        else
            log += metric.Failure;
    }
    return true;
}

std::string SizeText(const CZYNTexture& texture)
{
    std::string text = std::to_string(texture.GetWidth(0)) + "x" + std::to_string(texture.GetHeight(0));
    return texture.GetDepth(0) > 1 ? text + "x" + std::to_string(texture.GetDepth(0)) : text;
}

// Code values in one of the two RGB transfer functions, every named channel
// as wide as the variable type: what two textures must share for their stored
// values to be compared as they are.
bool IsPlainRGB(const CZYNTexture& texture)
{
    const ZYNTexLibPixelFormat format = texture.GetPixelFormat();
    const uint32_t space = texture.GetColourSpace();
    return (space == eLinearRGB || space == esRGB) && GetChannelCount(format) != 0 &&
           ChannelsMatchVariableType(format, texture.GetChannelType());
}

// Decodes a block-compressed or packed RGB texture into whole channels in
// its own colour space; other textures are left for the working format.
CResult UnpackRGB(CZYNTexture& texture, uint32_t jobs)
{
    const uint32_t space = texture.GetColourSpace();
    if (space != eLinearRGB && space != esRGB)
        return CResult::Success();
    return DecompressToPlainChannels(texture, jobs);
}

// Brings the two textures to one representation: the reference's (the
// compared file's) colour space, at the wider of the two precisions, with the
// metrics reading both in the reference's units. The reference's samples stay
// as stored, so the report is in the units a user reads from that file (8-bit
// steps for an 8-bit PNG, as numpy or ImageMagick give them). A result in
// another transfer function, or an integer result against a float reference,
// is converted into the reference's colour space as floats, never rounded to
// the reference's steps: the metrics read those floats on the reference's
// scale, so a result finer than the reference keeps its precision and one
// coarser is measured exactly as it is seen. A result in the reference's
// colour space is compared as stored, at its own precision, on the same
// scale. Other colour spaces meet in the working format, widened.
CResult BringToCommonEncoding(CZYNTexture& working, CZYNTexture& compared, uint32_t jobs)
{
    if (CResult result = UnpackRGB(compared, jobs); !result.Ok())
        return result;
    if (CResult result = UnpackRGB(working, jobs); !result.Ok())
        return result;
    if (IsPlainRGB(working) && IsPlainRGB(compared)) {
        const uint32_t space = compared.GetColourSpace();
        const bool integerAgainstFloat =
            !IsFloatVariableType(working.GetChannelType()) && IsFloatVariableType(compared.GetChannelType());
        if (working.GetColourSpace() == space && !integerAgainstFloat)
            return CResult::Success();
        STranscodeOptions options;
        InitTranscodeOptions(options, WidenedFormat(working.GetPixelFormat(), 32), SignedFloat, space, jobs);
        return TranscodeTexture(working, options);
    }
    if (CResult result = BringToWorkingFormat(compared, jobs); !result.Ok())
        return result;
    return BringToWorkingFormat(working, jobs);
}

// An image operation leaves the result in its working format (linear, and
// wider or float), and saving brings it back to the first input's encoding
// first. The comparison does the same, so that a run reports in the units,
// and reaches the verdict, that it would without the operation. A
// block-compressed or special source is not encoded again, which would add
// the codec's loss: its decoded channels stand for it, in its colour space,
// at the width of the codes it decodes to when the load widened those.
CResult ToSourceEncoding(const SPipelineState& state, CZYNTexture& working)
{
    if (!state.Options.ImageOperation || state.IsPresent(eOptFormat))
        return CResult::Success();
    const SSourceFormat& source = state.Source;
    const CZYNTextureHeader sourceHeader(source.PixelFormat, 1, 1, source.ColourSpace, source.ChannelType);
    ZYNTexLibPixelFormat codes = 0;
    uint32_t codeType = 0;
    STranscodeOptions options;
    if (!IsCompressedFormat(source.PixelFormat))
        InitTranscodeOptions(options, source.PixelFormat, source.ChannelType, source.ColourSpace,
                             state.Options.JobCount);
    else if (WidenedCodeChannels(sourceHeader, codes, codeType))
        InitTranscodeOptions(options, WidenedFormat(working.GetPixelFormat(), ChannelWidthAt(codes, 0)), codeType,
                             source.ColourSpace, state.Options.JobCount);
    else if (working.GetColourSpace() != source.ColourSpace)
        InitTranscodeOptions(options, working.GetPixelFormat(), working.GetChannelType(), source.ColourSpace,
                             state.Options.JobCount);
    else
        return CResult::Success();
    return TranscodeTexture(working, options);
}

// Below 0 gives 0, above 1 gives 1; NaN stays.
float ClampUnit(float value)
{
    return value < 0.0f ? 0.0f : value > 1.0f ? 1.0f : value;
}

} // namespace

bool ValidateDiffParameters(const std::vector<std::string>& p, std::string& log, SOptionValues& values)
{
    if (p.empty()) {
        log += "Error: Insufficient parameters specified for Diff. Please see -help for valid parameters.\n";
        return false;
    }
    SDiffMode mode = kDiffModes[0];
    if (p.size() >= 2) {
        const std::string name = ToLowerCopy(p[1]);
        bool found = false;
        for (const SDiffMode& candidate : kDiffModes) {
            if (name == candidate.Name) {
                mode = candidate;
                found = true;
            }
        }
        if (!found)
            PrintProgress("Warning: Invalid mode selected for Diff. Defaulting to colour mode. %s\n",
                          "Please see -help for valid parameters.\n");
    }
    float modifier = mode.DefaultModifier;
    if (p.size() >= 3 && !ReadFloat(p[2], -FLT_MAX, FLT_MAX, modifier)) {
        log += "Error: Invalid values chosen for Diff mode modifier. Please see -help for valid parameters.\n";
        return false;
    }
    values.Strings = {p[0], mode.Name};
    values.Floats = {modifier};
    return true;
}

bool IsMetricsOnlyDiff(const SPipelineState& state)
{
    return state.IsPresent(eOptDiff) && state.Values(eOptDiff).Strings[1] == "none";
}

bool RunDifferenceStep(SPipelineState& state)
{
    const SOptionValues& values = state.Values(eOptDiff);
    const std::string& path = values.Strings[0];
    CZYNTexture compared;
    std::string reason;
    if (!LoadInputTexture(compared, path.c_str(), reason))
        return state.Fail(LoadFailureLine(path, reason));
    // The compared file is an input like the others, so -ics labels it too.
    if (state.IsPresent(eOptInputColourSpace))
        compared.SetColourSpace(uint32_t(state.Values(eOptInputColourSpace).Ints[0]));
    // The report is in the units of the reference's samples: for blocks, the
    // precision they decode to, whatever wider type a header names.
    if (IsCompressedFormat(compared.GetPixelFormat()))
        compared.SetChannelType(DecodedChannelType(compared.GetPixelFormat(), compared.GetChannelType()));
    CZYNTexture working(state.Main());
    if (CResult result = ToSourceEncoding(state, working); !result.Ok())
        return state.Fail("Error: Transcode failed. " + ReasonText(result) + "\n");
    if (CResult result = BringToCommonEncoding(working, compared, state.Options.JobCount); !result.Ok())
        return state.Fail("Error: Transcode failed. " + ReasonText(result) + "\n");
    if (working.GetWidth(0) != compared.GetWidth(0) || working.GetHeight(0) != compared.GetHeight(0) ||
        working.GetDepth(0) != compared.GetDepth(0))
        return state.Fail("Error: Unable to compare with " + path + " - sizes differ (" + SizeText(working) +
                          " against " + SizeText(compared) + ").\n");
    if (!AppendMetricReport(state, working, compared, path))
        return false;

    const std::string& mode = values.Strings[1];
    const float modifier = values.Floats[0];
    CZYNTexture image;
    if (mode == "colour")
        image = CreateColourDiffTexture(working, compared, modifier, 0.5f);
    else if (mode == "tolerance")
        image = CreateToleranceDiffTexture(working, compared, ClampUnit(modifier));
    else if (mode == "blend")
        image = CreateBlendDiffTexture(working, compared, ClampUnit(modifier));
    else
        return true;
    // An empty texture is the library's refusal: saving it would fail with an
    // unrelated message, and -noout would hide it altogether.
    if (image.Data.empty())
        return state.Fail("Error: Unable to create the " + mode +
                          " difference image: the textures differ in size or share no channel.\n");
    state.Main() = std::move(image);
    return true;
}

} // namespace zyntexture
