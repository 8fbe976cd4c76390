#include "PipelineSteps.h"
#include "TranscodeOptions.h"

#include "ZYNTexLib/ImageOps.h"
#include "ZYNTexLib/Transcode.h"

#include <cstring>

namespace zyntexture {
namespace {

// Brings slot k to the main texture's format, size and MIP count.
bool MatchSlot(SPipelineState& state, CZYNTexture& slot, const std::string& path)
{
    const CZYNTexture& main = state.Main();
    STranscodeOptions options;
    InitTranscodeOptions(options, main.GetPixelFormat(), main.GetChannelType(), eLinearRGB,
                         state.Options.JobCount);
    if (!TranscodeTexture(slot, options))
        return state.Fail("Error: Unable to transcode input file: " + path);
    if (!ResizeTexture(slot, main.GetWidth(0), main.GetHeight(0), main.GetDepth(0), 1, state.Options.JobCount))
        return state.Fail("Error: Unable to resize input file: " + path);
    if (!GenerateMipChain(slot, 1, main.GetNumMIPMaps(), state.Options.JobCount))
        return state.Fail("Error: Unable to generate MipMaps for input file: " + path);
    return true;
}

} // namespace

bool AssembleInputs(SPipelineState& state, std::vector<CZYNTexture>& slots, uint32_t faces, uint32_t members)
{
    CZYNTextureHeader header(slots[0]);
    header.SetNumFaces(faces);
    header.SetNumArrayMembers(members);
    state.Main() = CZYNTexture(header);
    const std::vector<std::string>& paths = state.Values(eOptInput).Strings;
    for (size_t k = 1; k < slots.size(); ++k)
        if (!MatchSlot(state, slots[k], paths[k]))
            return false;

    CZYNTexture& main = state.Main();
    return main.ForEachImage(EImageOrder::LevelMajor, [&](uint32_t level, uint32_t member, uint32_t face) {
        const uint64_t bytes = main.GetDataSize(int32_t(level), false, false);
        const size_t k = size_t(member) * faces + face;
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
