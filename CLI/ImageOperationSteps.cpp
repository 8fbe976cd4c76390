#include "PipelineSteps.h"

#include "ZYNTexLib/ChannelCopy.h"
#include "ZYNTexLib/IBL.h"
#include "ZYNTexLib/ImageOps.h"
#include "ZYNTexLib/TextureOps.h"
#include "ZYNTexLib/Transcode.h"

#include <algorithm>
#include <cstdio>

namespace zyntexture {
namespace {

constexpr uint32_t kLinearFilter = 1;

SExtent MainExtent(CZYNTexture& main)
{
    return {main.GetWidth(0), main.GetHeight(0), main.GetDepth(0)};
}

uint32_t ValueOr(const std::vector<int32_t>& values, size_t index, uint32_t fallback)
{
    return index < values.size() ? uint32_t(values[index]) : fallback;
}

// Smallest power of two at least the value ('+'), or at least half of it ('-').
uint32_t PowerOfTwoFor(uint32_t value, bool larger)
{
    const uint32_t goal = larger ? value : value / 2;
    uint64_t p = 1;
    while (p < goal)
        p <<= 1;
    return uint32_t(p > UINT32_MAX ? UINT32_MAX : p);
}

void ApplySquare(SExtent& target, bool larger)
{
    const uint32_t s = larger ? std::max(target.Width, target.Height) : std::min(target.Width, target.Height);
    target.Width = target.Height = s;
}

void ApplyPowerOfTwo(SExtent& target, bool larger)
{
    target.Width = PowerOfTwoFor(target.Width, larger);
    target.Height = PowerOfTwoFor(target.Height, larger);
    target.Depth = PowerOfTwoFor(target.Depth, larger);
}

// The error of a step whose result would have a side beyond the largest one,
// or empty. Only sides the step grows count: a large input may stay large.
std::string TooLargeResult(const char* failure, const SExtent& current, uint64_t width, uint64_t height,
                           uint64_t depth)
{
    const uint64_t limit = uint64_t(kMaxTextureSide);
    const bool grows = (width > limit && width > current.Width) || (height > limit && height > current.Height) ||
                       (depth > limit && depth > current.Depth);
    if (!grows)
        return std::string();
    std::string size = std::to_string(width) + " x " + std::to_string(height);
    if (depth > 1)
        size += " x " + std::to_string(depth);
    return std::string(failure) + ": the result would be " + size + " texels, larger than " + std::to_string(limit) +
           " on a side.";
}

bool CopyChannelFrom(SPipelineState& state, int32_t option, uint32_t ownChannel, const char* failure)
{
    CZYNTexture source;
    std::string reason;
    const SOptionValues& values = state.Values(option);
    if (!LoadInputTexture(source, values.Strings[0].c_str(), reason))
        return state.Fail(LoadFailureLine(values.Strings[0], reason));
    if (CResult result = BringToWorkingFormatWithReason(source, state.Options.JobCount); !result.Ok())
        return state.Fail("Error: Transcode failed. " + ReasonText(result) + "\n");
    const SExtent size = MainExtent(state.Main());
    const ZYNTexLibChannelName destination = ZYNTexLibChannelName(ownChannel);
    const ZYNTexLibChannelName sourceChannel = ZYNTexLibChannelName(values.Ints[0]);
    if (!ResizeTexture(source, size.Width, size.Height, size.Depth, kLinearFilter, state.Options.JobCount) ||
        !CopyTextureChannel(state.Main(), source, 1, &destination, &sourceChannel))
        return state.Fail(failure);
    return true;
}

bool ChannelCopySteps(SPipelineState& state)
{
    struct SCopy {
        int32_t Option;
        uint32_t Channel;
        const char* Failure;
    };
    static const SCopy kCopies[] = {
        {eOptRed, eRed, "Error: Failed to swap Red Channel."},
        {eOptGreen, eGreen, "Error: Failed to swap Green Channel."},
        {eOptBlue, eBlue, "Error: Failed to swap Blue Channel."},
        {eOptAlpha, eAlpha, "Error: Failed to swap Alpha Channel."},
    };
    for (const SCopy& copy : kCopies)
        if (state.IsPresent(copy.Option) && !CopyChannelFrom(state, copy.Option, copy.Channel, copy.Failure))
            return false;
    return true;
}

bool ResizeStep(SPipelineState& state)
{
    if (!state.IsPresent(eOptResize) && !state.IsPresent(eOptSquare) && !state.IsPresent(eOptPowerOfTwo))
        return true;
    const SExtent current = MainExtent(state.Main());
    SExtent target = current;
    const uint32_t filter = state.IsPresent(eOptResizeFilter) ? uint32_t(state.Values(eOptResizeFilter).Ints[0])
                                                               : kLinearFilter;
    if (state.IsPresent(eOptResize)) {
        target.Width = ValueOr(state.Values(eOptResize).Ints, 0, target.Width);
        target.Height = ValueOr(state.Values(eOptResize).Ints, 1, target.Height);
    }
    if (state.IsPresent(eOptSquare))
        ApplySquare(target, state.Values(eOptSquare).Ints[0] == 1);
    if (state.IsPresent(eOptPowerOfTwo))
        ApplyPowerOfTwo(target, state.Values(eOptPowerOfTwo).Ints[0] == 1);
    const std::string tooLarge =
        TooLargeResult("Error: Failed to Resize", current, target.Width, target.Height, target.Depth);
    if (!tooLarge.empty())
        return state.Fail(tooLarge);
    // A separable resize passes through the larger extent of each axis.
    const bool fits = FitsTexelCount(std::max(current.Width, target.Width), std::max(current.Height, target.Height),
                                     std::max(current.Depth, target.Depth));
    if (!fits ||
        !ResizeTexture(state.Main(), target.Width, target.Height, target.Depth, filter, state.Options.JobCount))
        return state.Fail("Error: Failed to Resize. Please check your inputs.");
    return true;
}

int32_t CentreOffset(uint32_t current, uint32_t target)
{
    return int32_t(-((int64_t(int32_t(current)) - int64_t(int32_t(target))) / 2));
}

bool CanvasStep(SPipelineState& state)
{
    const SExtent current = MainExtent(state.Main());
    SExtent target = current;
    int32_t offset[3] = {0, 0, 0};
    bool canvas = false;
    if (state.IsPresent(eOptResizeCanvas)) {
        canvas = true;
        target.Width = ValueOr(state.Values(eOptResizeCanvas).Ints, 0, target.Width);
        target.Height = ValueOr(state.Values(eOptResizeCanvas).Ints, 1, target.Height);
    }
    if (state.IsPresent(eOptSquareCanvas)) {
        canvas = true;
        ApplySquare(target, state.Values(eOptSquareCanvas).Ints[0] == 1);
    }
    if (state.IsPresent(eOptPowerOfTwoCanvas)) {
        canvas = true;
        ApplyPowerOfTwo(target, state.Values(eOptPowerOfTwoCanvas).Ints[0] == 1);
    }
    if (state.IsPresent(eOptOffsetCanvas)) {
        const std::vector<int32_t>& values = state.Values(eOptOffsetCanvas).Ints;
        for (size_t i = 0; i < values.size() && i < 2; ++i)
            offset[i] = values[i];
    }
    if (state.IsPresent(eOptCentreCanvas)) {
        offset[0] = CentreOffset(current.Width, target.Width);
        offset[1] = CentreOffset(current.Height, target.Height);
        offset[2] = CentreOffset(current.Depth, target.Depth);
    }
    if (!canvas)
        return true;
    const std::string tooLarge =
        TooLargeResult("Error: Failed to ResizeCanvas", current, target.Width, target.Height, target.Depth);
    if (!tooLarge.empty())
        return state.Fail(tooLarge);
    if (!FitsTexelCount(target.Width, target.Height, target.Depth) ||
        !ResizeTextureCanvas(state.Main(), target.Width, target.Height, target.Depth, offset[0], offset[1],
                                      offset[2]))
        return state.Fail("Error: Failed to ResizeCanvas. Please check your inputs.");
    return true;
}

bool FlipStep(SPipelineState& state)
{
    const std::vector<int32_t>& values = state.Values(eOptFlip).Ints;
    if (!FlipTexture(state.Main(), uint32_t(values[0])))
        return state.Fail("Error: Failed to Flip. Please check your inputs.");
    if (values.size() == 2)
        state.Main().SetOrientation(1u << values[0]);
    return true;
}

bool BorderStep(SPipelineState& state)
{
    uint32_t x = 0, y = 0;
    const std::vector<int32_t>& values = state.Values(eOptBorder).Ints;
    if (values.empty() && state.IsPresent(eOptFormat)) {
        const std::vector<int32_t>& f = state.Values(eOptFormat).Ints;
        const ZYNTexLibPixelFormat format = uint64_t(uint32_t(f[0])) << 32 | uint32_t(f[1]);
        uint32_t z = 1;
        GetBlockDimensions(format, x, y, z);
        const ZYNTexLibFormatFamily family = GetFormatFamily(uint32_t(format));
        if (IsCompressedFormat(format) &&
            (family == ZYNTexLibFormatFamily::ZYNTC || family == ZYNTexLibFormatFamily::ZYNTCHDR)) {
            x >>= 1;
            y >>= 1;
        }
    } else {
        x = ValueOr(values, 0, 0);
        y = ValueOr(values, 1, 0);
    }
    const SExtent size = MainExtent(state.Main());
    const std::string tooLarge = TooLargeResult("Error: Failed to add a Border", size, uint64_t(size.Width) + 2ull * x,
                                                uint64_t(size.Height) + 2ull * y, size.Depth);
    if (!tooLarge.empty())
        return state.Fail(tooLarge);
    if (!FitsTexelCount(uint64_t(size.Width) + 2ull * x, uint64_t(size.Height) + 2ull * y, size.Depth) ||
        !AddMirroredBorder(state.Main(), x, y, state.Options.JobCount))
        return state.Fail("Error: Failed to add a Border. Please check your inputs.");
    return true;
}

std::string SizeText(const CZYNTexture& texture)
{
    return std::to_string(texture.GetWidth(0)) + " x " + std::to_string(texture.GetHeight(0)) + " texels";
}

bool EquiToCubeStep(SPipelineState& state)
{
    CZYNTexture& main = state.Main();
    const char* const failure = "Error: Failed to convert equirectangle to cube map";
    if (uint64_t(main.GetWidth(0)) != 2ull * main.GetHeight(0))
        return state.Fail(std::string(failure) + ": the picture is " + SizeText(main) +
                          ", and an equirectangular picture is twice as wide as it is high.");
    if (!ConvertEquirectToCubeMap(main, uint32_t(state.Values(eOptEquiToCube).Ints[0])))
        return state.Fail(std::string(failure) + ". Please check your inputs.");
    return true;
}

bool ColourMipsStep(SPipelineState& state)
{
    CZYNTexture& main = state.Main();
    if (main.GetNumMIPMaps() < 2)
        return state.Fail("Error: Failed to Colour MIP-Maps: the texture (" + SizeText(main) +
                          ") has a single MIP level, and -c colours the levels below the first.");
    if (!TintMipLevels(main))
        return state.Fail("Error: Failed to Colour MIP-Maps. Please check your inputs.");
    return true;
}

bool DiffuseStep(SPipelineState& state)
{
    state.Outputs.push_back(CreateIBLDiffuseEntry(state.Main(), false));
    PrintProgress("Generating Diffuse Irradiance Map...\n");
    const std::vector<int32_t>& v = state.Values(eOptIBLDiffuse).Ints;
    if (!GenerateDiffuseIrradianceMap(state.Outputs.back()->Texture, uint32_t(v[0]), uint32_t(v[1]),
                                      state.Options.JobCount))
        return state.Fail("Error: Failed to generate diffuse irradiance environment map. Please check your inputs.");
    return true;
}

bool SpecularStep(SPipelineState& state)
{
    state.Outputs.push_back(CreateIBLSpecularEntry(state.Main(), false));
    PrintProgress("Generating Prefiltered Specular Map...\n");
    const std::vector<int32_t>& v = state.Values(eOptIBLSpecular).Ints;
    if (!GeneratePrefilteredSpecularMap(state.Outputs.back()->Texture, uint32_t(v[0]), uint32_t(v[1]),
                                        uint32_t(v[2]), !state.IsPresent(eOptIncludeRoughnessZero),
                                        state.Options.JobCount))
        return state.Fail(
            "Error: Failed to generate prefiltered specular environment map. Please check your inputs.");
    return true;
}

// A step that runs one operation on the main texture when its option is given.
bool SimpleStep(SPipelineState& state, int32_t option, bool (*operation)(SPipelineState&), const char* failure)
{
    if (!state.IsPresent(option) || operation(state))
        return true;
    return state.Fail(failure);
}

} // namespace

bool RunImageOperationSteps(SPipelineState& state)
{
    if (!ChannelCopySteps(state))
        return false;
    if (state.IsPresent(eOptEquiToCube) && !EquiToCubeStep(state))
        return false;
    if (!ResizeStep(state) || !CanvasStep(state))
        return false;
    if (!SimpleStep(state, eOptRotate,
                    [](SPipelineState& s) {
                        const std::vector<int32_t>& v = s.Values(eOptRotate).Ints;
                        return RotateTexture90(s.Main(), uint32_t(v[0]), v[1] == 1);
                    },
                    "Error: Failed to Rotate. Please check your inputs."))
        return false;
    if (state.IsPresent(eOptFlip) && !FlipStep(state))
        return false;
    if (!SimpleStep(state, eOptPreMultiply,
                    [](SPipelineState& s) { return MultiplyColourByAlpha(s.Main(), s.Options.JobCount); },
                    "Error: Failed to Pre-multiply Alpha. Please check your inputs.") ||
        !SimpleStep(state, eOptAlphaBleed,
                    [](SPipelineState& s) { return BleedColourIntoTransparent(s.Main(), s.Options.JobCount); },
                    "Error: Failed to perform Alpha Bleed. Please check your inputs.") ||
        !SimpleStep(state, eOptNormalMap,
                    [](SPipelineState& s) {
                        const SOptionValues& v = s.Values(eOptNormalMap);
                        return BuildNormalMapFromHeight(s.Main(), v.Floats[0], v.Strings[0], s.Options.JobCount);
                    },
                    "Error: Failed to Generate Normal Map. Please check your inputs."))
        return false;
    if (state.IsPresent(eOptBorder) && !BorderStep(state))
        return false;
    if (!SimpleStep(state, eOptMipMaps,
                    [](SPipelineState& s) {
                        const uint32_t filter = s.IsPresent(eOptMipFilter) ? uint32_t(s.Values(eOptMipFilter).Ints[0])
                                                                           : kLinearFilter;
                        return GenerateMipChain(s.Main(), filter, uint32_t(s.Values(eOptMipMaps).Ints[0]),
                                                s.Options.JobCount);
                    },
                    "Error: Failed to Generate MIP-Maps. Please check your inputs.") ||
        (state.IsPresent(eOptColourMips) && !ColourMipsStep(state)))
        return false;
    if (state.IsPresent(eOptIBLDiffuse) && !DiffuseStep(state))
        return false;
    if (state.IsPresent(eOptIBLSpecular) && !SpecularStep(state))
        return false;
    return true;
}

} // namespace zyntexture
