#include "PipelineSteps.h"
#include "TranscodeOptions.h"

#include "ZYNTexLib/ImageOps.h"
#include "ZYNTexLib/Transcode.h"

#include <cstring>

namespace zyntexture {
namespace {

// Every channel of a channel-list working format at one width, or 0.
uint32_t UniformWidth(ZYNTexLibPixelFormat format)
{
    const uint32_t channels = GetChannelCount(format);
    if (IsCompressedFormat(format) || channels == 0)
        return 0;
    for (uint32_t i = 1; i < channels; ++i)
        if (ChannelWidthAt(format, i) != ChannelWidthAt(format, 0))
            return 0;
    return ChannelWidthAt(format, 0);
}

// The format that keeps the channels of every input: the first input's,
// widened to RGB when any input has colour and to alpha when any has alpha,
// at the first input's width. Inputs with channels other than colour, grey
// and alpha keep the first input's format.
ZYNTexLibPixelFormat UnionOfChannels(const std::vector<CZYNTexture>& slots)
{
    const ZYNTexLibPixelFormat first = slots[0].GetPixelFormat();
    const uint32_t width = UniformWidth(first);
    if (width == 0)
        return first;
    bool colour = false, alpha = false;
    char grey = 0;
    for (const CZYNTexture& slot : slots) {
        const ZYNTexLibPixelFormat format = slot.GetPixelFormat();
        if (IsCompressedFormat(format))
            return first;
        for (uint32_t i = 0; i < GetChannelCount(format); ++i) {
            const char letter = char(ChannelLetterAt(format, i));
            if (letter == 'r' || letter == 'g' || letter == 'b')
                colour = true;
            else if (letter == 'a')
                alpha = true;
            else if (letter == 'l' || letter == 'i')
                grey = grey ? grey : letter;
            else
                return first;
        }
    }
    char letters[4] = {0, 0, 0, 0};
    uint32_t count = 0;
    if (colour) {
        letters[count++] = 'r';
        letters[count++] = 'g';
        letters[count++] = 'b';
    } else if (grey) {
        letters[count++] = grey;
    }
    if (alpha)
        letters[count++] = 'a';
    uint8_t widths[4] = {0, 0, 0, 0};
    for (uint32_t i = 0; i < count; ++i)
        widths[i] = uint8_t(width);
    const ZYNTexLibPixelFormat widened = MakePixelFormat(letters[0], letters[1], letters[2], letters[3], widths[0],
                                                         widths[1], widths[2], widths[3]);
    // The first input's own order stays when it already holds every channel.
    return GetChannelCount(widened) == GetChannelCount(first) ? first : widened;
}

bool Transcode(SPipelineState& state, CZYNTexture& slot, const CZYNTexture& main)
{
    STranscodeOptions options;
    InitTranscodeOptions(options, main.GetPixelFormat(), main.GetChannelType(), eLinearRGB,
                         state.Options.JobCount);
    return TranscodeTexture(slot, options).Ok();
}

std::string SizeText(uint32_t width, uint32_t height, uint32_t depth)
{
    return std::to_string(width) + " x " + std::to_string(height) + (depth > 1 ? " x " + std::to_string(depth) : "");
}

// Brings slot k to the main texture's format, size and MIP count.
bool MatchSlot(SPipelineState& state, CZYNTexture& slot, const std::string& path, const std::string& firstPath)
{
    const CZYNTexture& main = state.Main();
    if (!Transcode(state, slot, main))
        return state.Fail("Error: Unable to transcode input file: " + path);
    const uint32_t w = main.GetWidth(0), h = main.GetHeight(0), d = main.GetDepth(0);
    if (slot.GetWidth(0) != w || slot.GetHeight(0) != h || slot.GetDepth(0) != d)
        PrintProgress("Warning: %s is %s; it is resized to %s, the size of %s.\n", path.c_str(),
                      SizeText(slot.GetWidth(0), slot.GetHeight(0), slot.GetDepth(0)).c_str(),
                      SizeText(w, h, d).c_str(), firstPath.c_str());
    if (!ResizeTexture(slot, w, h, d, 1, state.Options.JobCount))
        return state.Fail("Error: Unable to resize input file: " + path);
    if (!GenerateMipChain(slot, 1, main.GetNumMIPMaps(), state.Options.JobCount))
        return state.Fail("Error: Unable to generate MipMaps for input file: " + path);
    return true;
}

// The first input's format with the channels of the widened working format,
// for the restore before saving; a format whose channels do not match its
// working format letter for letter stays as it is.
ZYNTexLibPixelFormat WidenSourceFormat(ZYNTexLibPixelFormat source, ZYNTexLibPixelFormat before,
                                       ZYNTexLibPixelFormat after)
{
    const uint32_t width = UniformWidth(source);
    if (width == 0 || GetChannelCount(source) != GetChannelCount(before))
        return source;
    for (uint32_t i = 0; i < GetChannelCount(source); ++i)
        if (ChannelLetterAt(source, i) != ChannelLetterAt(before, i))
            return source;
    uint8_t widths[4] = {0, 0, 0, 0};
    for (uint32_t i = 0; i < GetChannelCount(after); ++i)
        widths[i] = uint8_t(width);
    return MakePixelFormat(char(ChannelLetterAt(after, 0)), char(ChannelLetterAt(after, 1)),
                           char(ChannelLetterAt(after, 2)), char(ChannelLetterAt(after, 3)), widths[0], widths[1],
                           widths[2], widths[3]);
}

} // namespace

bool AssembleInputs(SPipelineState& state, std::vector<CZYNTexture>& slots, uint32_t faces, uint32_t members)
{
    const std::vector<std::string>& paths = state.Values(eOptInput).Strings;
    CZYNTextureHeader header(slots[0]);
    header.SetNumFaces(faces);
    header.SetNumArrayMembers(members);
    // An input with channels the first lacks widens the whole texture, and the
    // format restored before saving with it.
    const ZYNTexLibPixelFormat widened = UnionOfChannels(slots);
    if (widened != header.GetPixelFormat()) {
        state.Source.PixelFormat =
            WidenSourceFormat(state.Source.PixelFormat, header.GetPixelFormat(), widened);
        header.Header.PixelFormat = widened;
    }
    state.Main() = CZYNTexture(header);
    if (widened != slots[0].GetPixelFormat() && !Transcode(state, slots[0], state.Main()))
        return state.Fail("Error: Unable to transcode input file: " + paths[0]);
    for (size_t k = 1; k < slots.size(); ++k)
        if (!MatchSlot(state, slots[k], paths[k], paths[0]))
            return false;

    // Input i of each member becomes the face -cube named for it.
    const std::vector<int32_t>& cube = state.Values(eOptCube).Ints;
    CZYNTexture& main = state.Main();
    // The walk's faces are the inputs of each member, in input order.
    return main.ForEachImage(EImageOrder::LevelMajor, [&](uint32_t level, uint32_t member, uint32_t input) {
        const uint64_t bytes = main.GetDataSize(int32_t(level), false, false);
        const size_t k = size_t(member) * faces + input;
        const uint32_t face = cube.size() == size_t(faces) + 1 ? uint32_t(cube[1 + input]) : input;
        const uint8_t* from = slots[k].GetDataPtr(level, 0, 0, 0);
        uint8_t* to = main.GetDataPtr(level, member, face, 0);
        // A slot that did not come out in the main texture's layout is never
        // copied by a size it does not have.
        if (!from || !to || slots[k].GetDataSize(int32_t(level), false, false) != bytes)
            return state.Fail("Error: Unable to transcode input file: " + paths[k]);
        std::memcpy(to, from, size_t(bytes));
        return true;
    });
}

} // namespace zyntexture
