#include "PipelineSteps.h"
#include "PixelFormatNames.h"
#include "FormatNames.h"
#include "OptionTable.h"
#include "TranscodeOptions.h"

#include "ZYNTexLib/ChannelCopy.h"
#include "ZYNTexLib/IBL.h"
#include "ZYNTexLib/ImageOps.h"
#include "ZYNTexLib/TextureOps.h"
#include "ZYNTexLib/Transcode.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zyntexture {

ZYNTexLibPixelFormat FormatHolding(ZYNTexLibPixelFormat format, ZYNTexLibChannelName channel)
{
    int32_t map[eNumChannelNames];
    if (!GetChannelIndexMap(format, map) || map[eChannelD] >= 0 || map[eChannelS] >= 0)
        return 0;
    char letters[4] = {0, 0, 0, 0};
    uint8_t widths[4] = {0, 0, 0, 0}, widest = 0;
    for (uint32_t i = 0; i < 4; ++i) {
        letters[i] = char(ChannelLetterAt(format, i));
        widths[i] = ChannelWidthAt(format, i);
        widest = std::max(widest, widths[i]);
    }
    const uint32_t count = GetChannelCount(format);
    if (channel == eAlpha) {
        if (map[eAlpha] >= 0)
            return format;
        const uint32_t at = map[eChannelX] >= 0 ? uint32_t(map[eChannelX]) : count;
        if (at >= 4)
            return 0;
        letters[at] = 'a';
        widths[at] = widest;
    } else {
        if (map[eRed] >= 0 && map[eGreen] >= 0 && map[eBlue] >= 0)
            return format;
        const bool alpha = map[eAlpha] >= 0;
        const uint8_t alphaWidth = alpha ? widths[map[eAlpha]] : 0;
        return MakePixelFormat('r', 'g', 'b', alpha ? 'a' : 0, widest, widest, widest, alphaWidth);
    }
    return MakePixelFormat(letters[0], letters[1], letters[2], letters[3], widths[0], widths[1], widths[2],
                           widths[3]);
}

namespace {

// Why no image operation takes the texture as it is, or empty: they work on
// channels that are all as wide as the texture's channel type. whose: the
// words that name its channels, "the texture's channels".
std::string OperandProblem(const CZYNTexture& texture, const std::string& whose = "the texture's channels")
{
    if (ChannelsMatchVariableType(texture.GetPixelFormat(), texture.GetChannelType()))
        return std::string();
    return whose + " (" + GetPixelFormatName(texture.GetPixelFormat()) +
           ") are not all as wide as its channel type, as image operations need";
}

// failure: an operation's fixed text, followed by the reason when it is known.
bool FailOperation(SPipelineState& state, const std::string& failure)
{
    const std::string problem = OperandProblem(state.Main());
    return state.Fail(problem.empty() ? failure : failure + " Reason: " + problem + ".");
}

constexpr uint32_t kLinearFilter = 1;

SExtent MainExtent(const CZYNTexture& main)
{
    return {main.GetWidth(0), main.GetHeight(0), main.GetDepth(0)};
}

uint32_t ValueOr(const std::vector<int32_t>& values, size_t index, uint32_t fallback)
{
    return index < values.size() ? uint32_t(values[index]) : fallback;
}

// The smallest power of two not below the value ('+'), or the largest not
// above it ('-'), so a size that is already a power of two stays as it is.
uint32_t PowerOfTwoFor(uint32_t value, bool larger)
{
    uint64_t p = 1;
    while (p < value)
        p <<= 1;
    if (!larger && p > value)
        p >>= 1;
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

// Transcodes the texture, in its own variable type and colour space, to the
// format FormatHolding gives; nothing when it already holds the channel or
// cannot.
CResult WidenFor(CZYNTexture& texture, ZYNTexLibChannelName channel, uint32_t jobs)
{
    const ZYNTexLibPixelFormat wider = FormatHolding(texture.GetPixelFormat(), channel);
    if (wider == 0 || wider == texture.GetPixelFormat())
        return CResult::Success();
    return TranscodeToFormat(texture, wider, jobs);
}

// Gives the main texture the channel when its working format lacks it, so
// that a copy into it or a tint of it lands instead of vanishing; the format
// restored before saving gains it too, also when the main texture already
// had it (a normal map restored to fewer channels than it holds).
bool WidenMainFor(SPipelineState& state, ZYNTexLibChannelName channel)
{
    if (CResult result = WidenFor(state.Main(), channel, state.Options.JobCount); !result.Ok())
        return state.Fail("Error: Transcode failed. " + ReasonText(result) + "\n");
    const ZYNTexLibPixelFormat main = state.Main().GetPixelFormat();
    if (FormatHolding(main, channel) != main)
        return true;
    if (const ZYNTexLibPixelFormat restored = FormatHolding(state.Source.PixelFormat, channel); restored != 0)
        state.Source.PixelFormat = restored;
    return true;
}

// The channel type of type's kind (signedness and normalisation) at width 8,
// 16 or 32 bits; a float is a half or a single float.
uint32_t TypeAtWidth(uint32_t type, uint8_t width)
{
    static const uint32_t kKinds[][3] = {
        {UnsignedByteNorm, UnsignedShortNorm, UnsignedIntegerNorm},
        {SignedByteNorm, SignedShortNorm, SignedIntegerNorm},
        {UnsignedByte, UnsignedShort, UnsignedInteger},
        {SignedByte, SignedShort, SignedInteger},
    };
    const size_t at = width <= 8 ? 0 : width <= 16 ? 1 : 2;
    for (const auto& kind : kKinds)
        if (std::find(std::begin(kind), std::end(kind), type) != std::end(kind))
            return kind[at];
    return SignedFloat;
}

// The format (and channel type) a normal map is restored to. The map writes
// the channels its order names into r, g, b and a, in turn: the first input's
// format when it holds as many of them already (an RGBA height map keeps its
// four channels for "xy"), otherwise r, g, b and a, as many as the order
// names, at the widest width of the input's channels (a grey height map gives
// r8 g8 b8 for "xyz"). Channels narrower than a byte, a texel that is not a
// whole number of bytes, or a float narrower than a half give no format that
// containers and conversions share (r4 g4 b4, r11 g11 b11 a11): such a map
// takes the next of 8, 16 or 32 bits in its own kind of channel, and floats
// half floats. An enumerated format is restored as it is.
void ChooseNormalMapRestore(SSourceFormat& source, size_t named)
{
    int32_t map[eNumChannelNames];
    if (!GetChannelIndexMap(source.PixelFormat, map))
        return;
    static const ZYNTexLibChannelName kWritten[] = {eRed, eGreen, eBlue, eAlpha};
    named = std::min<size_t>(named, 4);
    bool holds = true;
    uint8_t widest = 0;
    for (size_t i = 0; i < named; ++i)
        holds = holds && map[kWritten[i]] >= 0;
    if (holds)
        return;
    for (uint32_t i = 0; i < 4; ++i)
        widest = std::max(widest, ChannelWidthAt(source.PixelFormat, i));
    const bool floats = IsFloatVariableType(source.ChannelType);
    if ((floats && widest < 16) || (!floats && (widest < 8 || (widest * named) % 8 != 0))) {
        widest = widest <= 8 && !floats ? 8 : widest <= 16 ? 16 : 32;
        source.ChannelType = TypeAtWidth(source.ChannelType, widest);
    }
    const auto width = [&](size_t i) { return uint8_t(i < named ? widest : 0); };
    source.PixelFormat = MakePixelFormat('r', named > 1 ? 'g' : 0, named > 2 ? 'b' : 0, named > 3 ? 'a' : 0,
                                         width(0), width(1), width(2), width(3));
}

bool NormalMapStep(SPipelineState& state)
{
    const SOptionValues& values = state.Values(eOptNormalMap);
    if (!BuildNormalMapFromHeight(state.Main(), values.Floats[0], values.Strings[0], state.Options.JobCount))
        return FailOperation(state, "Error: Failed to Generate Normal Map. Please check your inputs.");
    ChooseNormalMapRestore(state.Source, values.Strings[0].size());
    return true;
}

bool IsAlphaName(ZYNTexLibChannelName name)
{
    return name == eAlpha || name == eChannelX;
}

// The colour space the main texture's colour channels are written in.
uint32_t OutputColourSpace(const SPipelineState& state)
{
    return state.IsPresent(eOptFormat) ? uint32_t(state.Values(eOptFormat).Ints[3]) : state.Source.ColourSpace;
}

// Alpha holds stored values, never passed through a transfer curve. A colour
// channel copied into alpha is therefore read as its file stores it (the
// source keeps its own colour space), and an alpha copied into a colour
// channel is decoded as the colour the main texture is written in, so that
// both land as the value that was stored. The source, already in its working
// format, is replaced by a texture whose red holds the decoded alpha.
CResult DecodeAlphaAsColour(CZYNTexture& source, ZYNTexLibChannelName& sourceChannel, uint32_t colourSpace,
                            uint32_t jobs)
{
    if (colourSpace != esRGB)
        return CResult::Success();
    CZYNTexture carrier(source);
    const ZYNTexLibChannelName into = eRed;
    if (CResult result = WidenFor(carrier, into, jobs); !result.Ok())
        return result;
    if (!CopyTextureChannel(carrier, source, 1, &into, &sourceChannel))
        return CResult::Success();
    carrier.SetColourSpace(colourSpace);
    if (CResult result = BringToWorkingFormat(carrier, jobs); !result.Ok())
        return result;
    source = std::move(carrier);
    sourceChannel = eRed;
    return CResult::Success();
}

// "1 face", "6 faces".
std::string Counted(uint32_t count, const std::string& noun)
{
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

// "6 faces and 1 array member".
std::string ImageCount(const CZYNTexture& texture)
{
    return Counted(texture.GetNumFaces(), "face") + " and " + Counted(texture.GetNumArrayMembers(), "array member");
}

// "red, green and blue": the channels of a channel-list format, in its order.
std::string ChannelWords(ZYNTexLibPixelFormat format)
{
    std::vector<std::string> words;
    for (uint32_t i = 0; i < 4; ++i)
        if (const char* word = ChannelNameWord(ChannelNameFromLetter(ChannelLetterAt(format, i))))
            words.push_back(word);
    return words.empty() ? "none" : WordList(words);
}

// The reason a copy of the source channel from the file (in its working
// format) would read nothing and write 0 instead, or empty when it reads the
// channel. x, d and s are explicit choices of what the copy reads, so only
// the other names are weighed. The reason names a channel the file has, in
// the option as it would be written.
std::string MissingChannelProblem(const CZYNTexture& source, ZYNTexLibChannelName channel, int32_t option,
                                  const std::string& path)
{
    static const char kNamed[] = {'r', 'g', 'b', 'a', 'l', 'i'};
    const ZYNTexLibPixelFormat format = source.GetPixelFormat();
    const uint8_t letter = ChannelLetterFromName(channel);
    if (std::find(std::begin(kNamed), std::end(kNamed), char(letter)) == std::end(kNamed) ||
        CopyReadsChannel(format, channel))
        return std::string();
    std::string problem = "'" + path + "' has no " + ChannelNameWord(channel) + " channel (it has " +
                          ChannelWords(format) + ")";
    for (uint32_t i = 0; i < 4; ++i) {
        const char has = char(ChannelLetterAt(format, i));
        if (std::find(std::begin(kNamed), std::end(kNamed), has) != std::end(kNamed) &&
            CopyReadsChannel(format, ChannelNameFromLetter(uint8_t(has))))
            return problem + ": name one it has, as in -" + kOptionTable[option].Keyword + " " + path + "," + has;
    }
    return problem + ".";
}

// Gives the source the main texture's levels. A source of the main texture's
// size with as many levels has the same chain, and keeps its own levels (a
// resize to its own size changes nothing); any other gives its first level,
// resized to the main texture's, from which the chain is made as -m makes it
// (one level when the main texture has one).
bool FitSourceLevels(CZYNTexture& source, const CZYNTexture& main, uint32_t jobs)
{
    const SExtent size = MainExtent(main);
    if (!ResizeTexture(source, size.Width, size.Height, size.Depth, kLinearFilter, jobs))
        return false;
    return source.GetNumMIPMaps() == main.GetNumMIPMaps() ||
           GenerateMipChain(source, kLinearFilter, main.GetNumMIPMaps(), jobs);
}

// True when FitSourceLevels keeps the source's values as they are.
bool SourceFitsAsItIs(const CZYNTexture& source, const CZYNTexture& main)
{
    const SExtent from = MainExtent(source), to = MainExtent(main);
    return from.Width == to.Width && from.Height == to.Height && from.Depth == to.Depth &&
           source.GetNumMIPMaps() == main.GetNumMIPMaps();
}

// The channel type the main texture's values are saved in: the first
// input's where the save restores its format (a float working texture saved
// as 16-bit integers), its own otherwise.
uint32_t SavedChannelType(const SPipelineState& state)
{
    return RestoresSourceFormat(state, *state.Outputs.front()) && state.Source.ChannelType < NumVarTypes
               ? state.Source.ChannelType
               : state.Outputs.front()->Texture.GetChannelType();
}

// What a copy clips, in words. From a resized source the values are the
// file's own: what the resize makes of infinity is said as its own.
std::string CopyClipText(const SClippedValues& file, const SClippedValues& copied, bool resized)
{
    if (!resized)
        return ClippedValuesText(copied, true);
    std::string text = ClippedValuesText(file, true);
    if (copied.NaN && !file.NaN) {
        const bool infinite = file.Infinite || (file.Below && std::isinf(file.LowestValue));
        text += std::string(text.empty() ? "" : "; ") + "resizing it made NaN" + (infinite ? " of infinity" : "") +
                ", which becomes 0";
    }
    return text;
}

bool CopyChannelFrom(SPipelineState& state, int32_t option, ZYNTexLibChannelName destination, const char* failure)
{
    CZYNTexture source;
    std::string reason;
    const SOptionValues& values = state.Values(option);
    const std::string& path = values.Strings[0];
    if (!LoadInputTexture(source, path.c_str(), reason))
        return state.Fail(LoadFailureLine(path, reason));
    ZYNTexLibChannelName sourceChannel = ZYNTexLibChannelName(values.Ints[0]);
    const bool colourIntoAlpha = IsAlphaName(destination) && !IsAlphaName(sourceChannel);
    const bool alphaIntoColour = !IsAlphaName(destination) && IsAlphaName(sourceChannel);
    const uint32_t jobs = state.Options.JobCount;
    const auto transcodeFailed = [&](const CResult& result) {
        return state.Fail("Error: Transcode failed. " + ReasonText(result) + "\n");
    };
    if (CResult loaded = colourIntoAlpha && source.GetColourSpace() == esRGB ? DecompressToPlainChannels(source, jobs)
                                                                             : BringToWorkingFormat(source, jobs);
        !loaded.Ok())
        return transcodeFailed(loaded);
    // The file as it reads: refused before the main texture is touched.
    const std::string refused = std::string(failure) + " Reason: ";
    if (const std::string missing = MissingChannelProblem(source, sourceChannel, option, path); !missing.empty())
        return state.Fail(refused + missing);
    CZYNTexture& main = state.Main();
    if (source.GetNumFaces() != main.GetNumFaces() || source.GetNumArrayMembers() != main.GetNumArrayMembers())
        return state.Fail(refused + "'" + path + "' holds " + ImageCount(source) + ", the texture " +
                          ImageCount(main) + ".");
    if (alphaIntoColour)
        if (CResult decoded = DecodeAlphaAsColour(source, sourceChannel, OutputColourSpace(state), jobs);
            !decoded.Ok())
            return transcodeFailed(decoded);
    if (!WidenMainFor(state, destination))
        return false;
    // The copy goes into every level of the main texture; an integer texture
    // (or one saved as integers) holds the copied values only up to its ends,
    // as an encode would. A resize makes values of its own of the file's
    // infinity: the file's values are weighed before it.
    const uint32_t held = SavedChannelType(state);
    const bool resized = !SourceFitsAsItIs(source, main);
    SClippedValues own, clipped;
    if (resized && !WeighTextureChannel(source, sourceChannel, held, own))
        own = SClippedValues();
    if (FitSourceLevels(source, main, jobs) &&
        CopyTextureChannel(main, source, destination, sourceChannel, held, clipped)) {
        if (const std::string text = CopyClipText(own, clipped, resized); !text.empty())
            PrintWarningNow("The copy into %s clips the values of %s: %s\n", ChannelNameWord(destination), path.c_str(),
                            text.c_str());
        return true;
    }
    std::string problem = OperandProblem(main);
    if (problem.empty())
        problem = OperandProblem(source, "the channels of '" + path + "'");
    return state.Fail(problem.empty() ? std::string(failure) : refused + problem + ".");
}

bool ChannelCopySteps(SPipelineState& state)
{
    struct SCopy {
        int32_t Option;
        ZYNTexLibChannelName Channel;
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
        return FailOperation(state, "Error: Failed to Resize. Please check your inputs.");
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
        return FailOperation(state, "Error: Failed to ResizeCanvas. Please check your inputs.");
    return true;
}

bool FlipStep(SPipelineState& state)
{
    const std::vector<int32_t>& values = state.Values(eOptFlip).Ints;
    if (!FlipTexture(state.Main(), uint32_t(values[0])))
        return FailOperation(state, "Error: Failed to Flip. Please check your inputs.");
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
        return FailOperation(state, "Error: Failed to add a Border. Please check your inputs.");
    return true;
}

std::string SizeText(const CZYNTexture& texture)
{
    return std::to_string(texture.GetWidth(0)) + " x " + std::to_string(texture.GetHeight(0)) + " texels";
}

// Why -equi2cube cannot take the texture, or empty when it can: it projects
// one picture, and of an array, a cube map or a volume all but the first
// would be lost. Further MIP levels are the same picture smaller.
std::string EquirectShapeProblem(const SPipelineState& state, const CZYNTexture& texture)
{
    const uint32_t faces = texture.GetNumFaces(), members = texture.GetNumArrayMembers();
    const uint32_t depth = texture.GetDepth(0);
    if (faces <= 1 && members <= 1 && depth <= 1)
        return std::string();
    const std::string takes = ", and -equi2cube takes a single equirectangular image: the rest would be left out. ";
    const std::vector<std::string>& inputs = state.Values(eOptInput).Strings;
    if (state.IsPresent(eOptArray) && inputs.size() > 1)
        return "-array makes " + Counted(members, "array member") + " of the input files" + takes +
               "Convert each file in a run of its own.";
    const std::string path = inputs.empty() ? std::string("the texture") : inputs[0];
    const std::string held =
        depth > 1 ? " is a volume of " + std::to_string(texture.GetWidth(0)) + " x " +
                        std::to_string(texture.GetHeight(0)) + " x " + std::to_string(depth)
        : faces > 1 && members > 1 ? " holds " + Counted(faces, "face") + " in each of " +
                                         Counted(members, "array member")
        : faces > 1                ? " holds " + Counted(faces, "face")
                                   : " holds " + Counted(members, "array member");
    return path + held + takes + "Convert each picture in a run of its own (-d saves them as pictures).";
}

bool EquiToCubeStep(SPipelineState& state)
{
    CZYNTexture& main = state.Main();
    const char* const failure = "Error: Failed to convert equirectangle to cube map";
    if (const std::string problem = EquirectShapeProblem(state, main); !problem.empty())
        return state.Fail(std::string(failure) + ": " + problem + "\n");
    if (uint64_t(main.GetWidth(0)) != 2ull * main.GetHeight(0))
        return state.Fail(std::string(failure) + ": the picture is " + SizeText(main) +
                          ", and an equirectangular picture is twice as wide as it is high.");
    if (!ConvertEquirectToCubeMap(main, uint32_t(state.Values(eOptEquiToCube).Ints[0])))
        return FailOperation(state, std::string(failure) + ". Please check your inputs.");
    return true;
}

bool ColourMipsStep(SPipelineState& state)
{
    CZYNTexture& main = state.Main();
    if (main.GetNumMIPMaps() < 2)
        return state.Fail("Error: Failed to Colour MIP-Maps: the texture (" + SizeText(main) +
                          ") has a single MIP level, and -c colours the levels below the first.");
    // A normal map restored to fewer colour channels than it holds (r8 for
    // "z") holds 1.0 in the others. They are dropped first, so that the tint
    // and level 0 show what the saved map holds, as an R8 or RG8 texture
    // shows widened.
    const ZYNTexLibPixelFormat restored = state.Source.PixelFormat;
    if (state.IsPresent(eOptNormalMap) && FormatHolding(restored, eRed) != restored &&
        FormatHolding(restored, eRed) != 0) {
        const ZYNTexLibPixelFormat kept = WidenedFormat(restored, GetVariableTypeBitWidth(main.GetChannelType()));
        if (CResult result = TranscodeToFormat(main, kept, state.Options.JobCount); !result.Ok())
            return state.Fail("Error: Transcode failed. " + ReasonText(result) + "\n");
    }
    // A tint needs colour channels to show in: grey is widened to r, g, b.
    if (!WidenMainFor(state, eRed))
        return false;
    if (!TintMipLevels(main))
        return FailOperation(state, "Error: Failed to Colour MIP-Maps. Please check your inputs.");
    return true;
}

// Why the lighting filters cannot take the texture, or empty when they can:
// they filter a cube map of six square faces.
std::string CubeMapProblem(const CZYNTexture& texture)
{
    if (texture.GetNumFaces() < 6)
        return "the texture has " + Counted(texture.GetNumFaces(), "face") +
               ", and the lighting filters take a cube map of 6 (use -cube, or a cube map file)";
    if (texture.GetWidth(0) != texture.GetHeight(0))
        return "the cube map's faces are " + SizeText(texture) + ", and the lighting filters take square faces";
    if (texture.GetDepth(0) > 1)
        return "the cube map has " + std::to_string(texture.GetDepth(0)) +
               " depth slices, and the lighting filters take one";
    return std::string();
}

// failure: the message's fixed text, to which the reason is appended.
bool CheckCubeMap(SPipelineState& state, const std::string& failure)
{
    const std::string problem = CubeMapProblem(state.Main());
    return problem.empty() || state.Fail(failure + " Reason: " + problem + ".");
}

bool DiffuseStep(SPipelineState& state)
{
    const std::string failure =
        "Error: Failed to generate diffuse irradiance environment map. Please check your inputs.";
    if (!CheckCubeMap(state, failure))
        return false;
    state.Outputs.push_back(CreateIBLDiffuseEntry(state.Main(), false));
    PrintProgress("Generating Diffuse Irradiance Map...\n");
    const std::vector<int32_t>& v = state.Values(eOptIBLDiffuse).Ints;
    if (!GenerateDiffuseIrradianceMap(state.Outputs.back()->Texture, uint32_t(v[0]), uint32_t(v[1]),
                                      state.Options.JobCount))
        return FailOperation(state, failure);
    return true;
}

bool SpecularStep(SPipelineState& state)
{
    const std::string failure =
        "Error: Failed to generate prefiltered specular environment map. Please check your inputs.";
    if (!CheckCubeMap(state, failure))
        return false;
    state.Outputs.push_back(CreateIBLSpecularEntry(state.Main(), false));
    PrintProgress("Generating Prefiltered Specular Map...\n");
    const std::vector<int32_t>& v = state.Values(eOptIBLSpecular).Ints;
    if (!GeneratePrefilteredSpecularMap(state.Outputs.back()->Texture, uint32_t(v[0]), uint32_t(v[1]),
                                        uint32_t(v[2]), !state.IsPresent(eOptIncludeRoughnessZero),
                                        state.Options.JobCount))
        return FailOperation(state, failure);
    return true;
}

// Pre-multiplying and alpha bleeding need alpha and colour (red, green and
// blue, or luminance); the reason when the texture lacks either, empty when it
// has both. use: what the colour is for.
std::string AlphaOperandProblem(const CZYNTexture& texture, const char* use)
{
    int32_t map[eNumChannelNames];
    if (!GetChannelIndexMap(texture.GetPixelFormat(), map))
        return std::string();
    const bool colour = (map[eRed] >= 0 && map[eGreen] >= 0 && map[eBlue] >= 0) || map[eLuminance] >= 0;
    if (map[eAlpha] < 0)
        return "the texture has no alpha channel";
    if (!colour)
        return std::string("the texture has alpha but no red, green and blue or luminance channels ") + use;
    return std::string();
}

bool AlphaStep(SPipelineState& state, const char* failure, const char* use,
               bool (*operation)(CZYNTexture&, uint32_t))
{
    if (const std::string problem = AlphaOperandProblem(state.Main(), use); !problem.empty())
        return state.Fail(std::string(failure) + " Reason: " + problem + ".");
    return operation(state.Main(), state.Options.JobCount) || FailOperation(state, failure);
}

// A step that runs one operation on the main texture when its option is given.
bool SimpleStep(SPipelineState& state, int32_t option, bool (*operation)(SPipelineState&), const char* failure)
{
    if (!state.IsPresent(option) || operation(state))
        return true;
    return FailOperation(state, failure);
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
    if (state.IsPresent(eOptPreMultiply) &&
        !AlphaStep(state, "Error: Failed to Pre-multiply Alpha. Please check your inputs.", "to multiply by it",
                   MultiplyColourByAlpha))
        return false;
    if (state.IsPresent(eOptAlphaBleed) &&
        !AlphaStep(state, "Error: Failed to perform Alpha Bleed. Please check your inputs.",
                   "to bleed into its transparent texels", BleedColourIntoTransparent))
        return false;
    if (state.IsPresent(eOptNormalMap) && !NormalMapStep(state))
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
