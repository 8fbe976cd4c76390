#include "FormatNames.h"
#include "OutputNames.h"
#include "PixelFormatNames.h"
#include "PipelineSteps.h"
#include "ZYNTexLib/StringUtils.h"
#include "TranscodeOptions.h"

#include "ZYNTexLib/Transcode.h"

#include <cerrno>
#include <cstdio>
#include <cstring>


namespace zyntexture {
namespace {

const std::string* OptionalPath(const SPipelineState& state, int32_t option)
{
    const std::vector<std::string>& strings = state.Values(option).Strings;
    return state.IsPresent(option) && !strings.empty() ? &strings[0] : nullptr;
}

bool NeedsRestore(const SPipelineState& state, const SNamedTexture& entry)
{
    return state.Options.ImageOperation && !state.IsPresent(eOptFormat) && !state.IsPresent(eOptDiff) &&
           entry.RestoreFormat;
}

bool RestoreSourceFormat(SPipelineState& state, SNamedTexture& entry)
{
    const SSourceFormat& source = state.Source;
    PrintProgress("Transcoding to original format (%s)...\n", GetPixelFormatName(source.PixelFormat).c_str());
    STranscodeOptions options;
    InitTranscodeOptionsWithQuality(options, source.PixelFormat, source.ChannelType, source.ColourSpace,
                                    GetDefaultQuality(source.PixelFormat), source.MaxRange, state.Options.JobCount);
    if (CResult result = TranscodeTexture(entry.Texture, options); !result.Ok())
        return state.Fail("Error: Transcode failed. " + ReasonText(result));
    return true;
}

// A container without a code for the texture's colour space still saves it;
// the user learns that the file will read back in another one.
void WarnOfLostColourSpace(const CZYNTexture& texture, const std::string& path, bool legacy)
{
    const SSavedColourSpace saved = texture.GetSavedColourSpace(path, legacy);
    if (saved.ColourSpace != texture.GetColourSpace())
        PrintWarningNow("%s cannot record %s: the file will read back as %s\n", saved.Container,
                        ColourSpaceDisplayName(texture.GetColourSpace()), ColourSpaceDisplayName(saved.ColourSpace));
}

// PNG, JPEG, BMP and TGA hold 8 bits a channel from 0 to 1, JPEG and HDR no
// alpha: the user learns what the copies of one texture lose, once for all
// of its surfaces, as the saves warn of a colour space a container loses.
void WarnOfLostCopyContent(const CZYNTexture& texture, const std::string& firstName, uint32_t surfaces)
{
    const SSurfaceImageLoss loss = texture.GetSurfaceImageLoss(firstName);
    if (!loss.FileType)
        return;
    const std::string copies =
        firstName + (surfaces > 1 ? " and " + std::to_string(surfaces - 1) + " more surface images" : "");
    const std::string bits = std::to_string(loss.Bits) + " bits become 8";
    if (loss.Alpha)
        PrintWarningNow("%s cannot hold alpha: in %s the texture's alpha is dropped\n", loss.FileType,
                        copies.c_str());
    if (loss.Float)
        PrintWarningNow("%s holds 8 bits a channel from 0 to 1: in %s the texture's float values are clamped to "
                        "0..1 and rounded to 8 bits\n",
                        loss.FileType, copies.c_str());
    else if (loss.Negative)
        PrintWarningNow("%s holds 8 bits a channel from 0 to 1: in %s the texture's negative values become 0%s\n",
                        loss.FileType, copies.c_str(), loss.Bits ? (" and its " + bits).c_str() : "");
    else if (loss.Bits)
        PrintWarningNow("%s holds 8 bits a channel: in %s the texture's %s\n", loss.FileType, copies.c_str(),
                        bits.c_str());
}

bool SaveEntry(SPipelineState& state, SNamedTexture& entry, const std::string& baseName)
{
    if (NeedsRestore(state, entry) && !RestoreSourceFormat(state, entry))
        return false;
    const std::string path = MakeEntryOutputPath(baseName, entry.Name);
    if (state.IsPresent(eOptPad) && !state.Values(eOptPad).Ints.empty())
        entry.Texture.AddPaddingMetaData(uint32_t(state.Values(eOptPad).Ints[0]));
    const bool legacy = state.IsPresent(eOptLegacyZYN);
    const size_t heldBefore = HeldOutputCount();
    const CResult saved =
        legacy ? entry.Texture.SaveLegacyFile(path) : entry.Texture.SaveFile(path, state.Options.JobCount);
    if (saved.Status() == ZYNTexLibStatus::Unsupported)
        return state.Fail(ContainerRefusalMessage(legacy, saved.Detail()));
    if (!saved.Ok())
        return state.Fail("Error: Unable to save texture to " + path + " - " + saved.Detail() + ".\n");
    WarnOfLostColourSpace(entry.Texture, path, legacy);
    const bool byDefault = !legacy && IsZYNByDefault(path);
    state.ReportOutput("Saved texture to " + path +
                           (byDefault ? " as ZYN (the name has no container extension)" : "") +
                           "\n",
                       heldBefore);
    return true;
}

std::string BaseOutputName(const SPipelineState& state)
{
    return MakeBaseOutputName(state.Values(eOptInput).Strings[0], OptionalPath(state, eOptOutput),
                              state.IsPresent(eOptDiff) ? &state.Values(eOptDiff).Strings[0] : nullptr);
}

} // namespace

std::string ContainerRefusalMessage(bool legacy, const std::string& reason)
{
    const std::string text =
        legacy ? "Error: Unable to save texture as legacy Zynthar format, please check the format being used is "
                 "supported."
               : "Error: Unable to save texture as requested format, please check the format being used is "
                 "supported.";
    return text + (reason.empty() ? std::string() : " Reason: " + reason + ".") + "\n";
}

bool CheckOutputContainers(SPipelineState& state)
{
    const std::string baseName = BaseOutputName(state);
    const bool legacy = state.IsPresent(eOptLegacyZYN);
    for (const auto& entry : state.Outputs) {
        // The format the entry will be saved in: the one -f asks for, the
        // first input's when it is restored, else its own.
        CZYNTextureHeader planned(entry->Texture);
        if (state.IsPresent(eOptFormat)) {
            const std::vector<int32_t>& f = state.Values(eOptFormat).Ints;
            planned.Header.PixelFormat = uint64_t(uint32_t(f[0])) << 32 | uint32_t(f[1]);
            planned.Header.ChannelType = uint32_t(f[2]);
            planned.Header.ColourSpace = uint32_t(f[3]);
        } else if (NeedsRestore(state, *entry)) {
            planned.Header.PixelFormat = state.Source.PixelFormat;
            planned.Header.ChannelType = state.Source.ChannelType;
            planned.Header.ColourSpace = state.Source.ColourSpace;
        }
        const CResult holds = CheckContainerHolds(planned, MakeEntryOutputPath(baseName, entry->Name), legacy,
                                                  ZYNTexLibHoldsCheck::BeforeEncoding);
        if (!holds.Ok())
            return state.Fail(ContainerRefusalMessage(legacy, holds.Detail()));
    }
    return true;
}

bool RunSaveStep(SPipelineState& state)
{
    const std::string baseName = BaseOutputName(state);
    for (const auto& entry : state.Outputs)
        if (!SaveEntry(state, *entry, baseName))
            return false;
    return true;
}

bool RunDecompressedCopyStep(SPipelineState& state)
{
    const std::string imageName =
        MakeSurfaceImageName(state.Values(eOptInput).Strings[0], OptionalPath(state, eOptDecompress));
    // The name stays as the user wrote it; only the writer is chosen without
    // regard to case.
    const std::string extensionText = "." + GetFileExtension(imageName, std::string());
    for (const auto& entry : state.Outputs) {
        std::string stem = RemoveFileExtension(imageName);
        if (!entry->Name.empty())
            stem += "_" + entry->Name;
        const CZYNTexture& texture = entry->Texture;
        std::string firstName;
        uint32_t surfaces = 0;
        const bool saved = texture.ForEachSurface([&](uint32_t member, uint32_t face) {
            for (uint32_t slice = 0; slice < texture.GetDepth(0); ++slice) {
                const std::string name = MakeSurfaceFileName(stem, member, face, slice, extensionText);
                const size_t heldBefore = HeldOutputCount();
                if (const CResult saved = texture.SaveSurfaceImage(name, member, face, slice); !saved.Ok())
                    return state.Fail("Error: Unable to save surface '" + name + "'" +
                                      (saved.Detail().empty() ? std::string() : " - " + saved.Detail()) + "\n");
                state.ReportOutput("Saved decompressed surface to " + name + "\n", heldBefore);
                if (surfaces++ == 0)
                    firstName = name;
            }
            return true;
        });
        if (!saved)
            return false;
        if (surfaces != 0)
            WarnOfLostCopyContent(texture, firstName, surfaces);
    }
    return true;
}

} // namespace zyntexture
