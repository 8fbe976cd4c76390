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

// The first input's format, which an entry is restored to before it is saved.
STranscodeOptions RestoreOptions(const SPipelineState& state)
{
    const SSourceFormat& source = state.Source;
    STranscodeOptions options;
    InitTranscodeOptionsWithQuality(options, source.PixelFormat, source.ChannelType, source.ColourSpace,
                                    GetDefaultQuality(source.PixelFormat), source.MaxRange, state.Options.JobCount);
    return options;
}

bool RestoreSourceFormat(SPipelineState& state, SNamedTexture& entry)
{
    PrintProgress("Transcoding to original format (%s)...\n", GetPixelFormatName(state.Source.PixelFormat).c_str());
    if (CResult result = TranscodeTexture(entry.Texture, RestoreOptions(state)); !result.Ok())
        return state.Fail("Error: Transcode failed. " + ReasonText(result));
    return true;
}

// Without a save step (-noout, or a difference that only reports) the copies
// come from the texture as the steps left it, which may be the wider working
// format: an entry a save would restore is weighed as restored, so the copies
// draw the warnings of the same run with a save.
bool WouldRestoreUnsaved(const SPipelineState& state, const SNamedTexture& entry)
{
    return !SavesEntries(state) && state.Options.ImageOperation && !state.IsPresent(eOptFormat) &&
           (!state.IsPresent(eOptDiff) || IsMetricsOnlyDiff(state)) && entry.RestoreFormat;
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
// alpha, HDR no negative values: the user learns what the copies of one
// texture lose of the values it holds, once for all of its surfaces, as the
// saves warn of a colour space a container loses.
void WarnOfLostCopyContent(const SSurfaceImageLoss& loss, const std::string& firstName, uint32_t surfaces)
{
    if (!loss.FileType)
        return;
    const std::string copies =
        firstName + (surfaces > 1 ? " and " + std::to_string(surfaces - 1) + " more surface images" : "");
    if (loss.Alpha)
        PrintWarningNow("%s cannot hold alpha: in %s the texture's alpha is dropped\n", loss.FileType,
                        copies.c_str());
    if (loss.NaN)
        PrintWarningNow("%s holds no NaN: in %s the texture's NaN values become 0\n", loss.FileType, copies.c_str());
    if (loss.Huge)
        PrintWarningNow("%s holds values up to %g: in %s the texture's larger values and infinity become %g\n",
                        loss.FileType, double(loss.HighestHeld), copies.c_str(), double(loss.HighestHeld));
    const std::string bits =
        loss.Bits > 8 ? std::to_string(loss.Bits) + " bits become 8" : std::string("values are rounded to 8 bits");
    if (!loss.Above && !loss.Negative && !loss.Rounded)
        return;
    if (!loss.EightBits)
        PrintWarningNow("%s holds no negative values: in %s the texture's negative values become 0\n", loss.FileType,
                        copies.c_str());
    else if (loss.Float && (loss.Above || loss.Negative))
        PrintWarningNow("%s holds 8 bits a channel from 0 to 1: in %s the texture's float values are clamped to "
                        "0..1%s\n",
                        loss.FileType, copies.c_str(), loss.Rounded ? " and rounded to 8 bits" : "");
    else if (loss.Float)
        PrintWarningNow("%s holds 8 bits a channel: in %s the texture's float values are rounded to 8 bits\n",
                        loss.FileType, copies.c_str());
    else if (loss.Negative)
        PrintWarningNow("%s holds 8 bits a channel from 0 to 1: in %s the texture's negative values become 0%s\n",
                        loss.FileType, copies.c_str(), loss.Rounded ? (" and its " + bits).c_str() : "");
    else
        PrintWarningNow("%s holds 8 bits a channel: in %s the texture's %s\n", loss.FileType, copies.c_str(),
                        bits.c_str());
}

// Where the container has no sRGB code for a texture of 16-bit or float
// channels, the file holds the linear values of its codes, so that it reads
// back as the same picture; the user learns what the rounding merges, and
// what the linear values the format cannot hold become (in the texture's
// terms, as the file reads back).
void WarnOfLinearValues(ZYNTexLibPixelFormat format, const SSavedColourSpace& saved, const SLinearValues& values)
{
    std::string head = std::string(saved.Container) + " cannot record sRGB for " + GetPixelFormatName(format) +
                       ": the file holds the texture's values converted to linear, rounded to the format's steps";
    if (const std::string clipped = ClippedValuesText(values.Clipped, true, ", the largest the format holds");
        !clipped.empty())
        head += "; " + clipped;
    if (values.Kept < values.Distinct)
        PrintWarningNow("%s; its %llu distinct 16-bit colour values become %llu\n", head.c_str(),
                        static_cast<unsigned long long>(values.Distinct),
                        static_cast<unsigned long long>(values.Kept));
    else
        PrintWarningNow("%s\n", head.c_str());
}

// The texture's format with opaque alpha beside its channels (its own when
// it has alpha), where the container holds the texture in it; 0 where it does
// not. A container without a code for some channels alone has one for them
// with alpha: DDS has none for 16-bit RGB, nor sRGB codes for 8-bit RGB.
ZYNTexLibPixelFormat FormatWithOpaqueAlpha(CZYNTextureHeader texture, const std::string& path, bool legacy)
{
    texture.Header.PixelFormat = FormatHolding(texture.GetPixelFormat(), eAlpha);
    const bool holds = texture.Header.PixelFormat != 0 &&
                       CheckContainerHolds(texture, path, legacy, ZYNTexLibHoldsCheck::BeforeEncoding).Ok();
    return holds ? texture.Header.PixelFormat : 0;
}

// Difference pictures, coloured MIP levels and cube faces made from a
// picture are the program's own: where the container has an sRGB code for
// their channels only with alpha (DDS has none for 8-bit RGB or grey), they
// are saved as RGBA with opaque alpha, so that they read back as the pictures
// their copies show rather than as linear values. A format the user asked for
// (-f) is kept. An empty texture where this does not apply.
CZYNTexture MadePictureWithAlpha(const SPipelineState& state, const SNamedTexture& entry,
                                 const SSavedColourSpace& saved, const std::string& path)
{
    const CZYNTexture& texture = entry.Texture;
    const bool difference = state.IsPresent(eOptDiff) && !IsMetricsOnlyDiff(state);
    const bool made = difference || (!state.IsPresent(eOptFormat) && (state.IsPresent(eOptColourMips) ||
                                                                      state.IsPresent(eOptEquiToCube)));
    if (!made || !entry.Name.empty() || saved.ColourSpace == texture.GetColourSpace() ||
        texture.GetColourSpace() != esRGB)
        return CZYNTexture();
    const bool legacy = state.IsPresent(eOptLegacyZYN);
    CZYNTextureHeader coloured(texture);
    coloured.Header.PixelFormat = FormatHolding(texture.GetPixelFormat(), eRed);
    const ZYNTexLibPixelFormat format = FormatWithOpaqueAlpha(coloured, path, legacy);
    if (format == 0 || format == texture.GetPixelFormat())
        return CZYNTexture();
    CZYNTexture widened(texture);
    if (!TranscodeToFormat(widened, format, state.Options.JobCount).Ok() ||
        widened.GetSavedColourSpace(path, legacy).ColourSpace != esRGB)
        return CZYNTexture();
    return widened;
}

bool SaveEntry(SPipelineState& state, SNamedTexture& entry, const std::string& baseName)
{
    if (NeedsRestore(state, entry) && !RestoreSourceFormat(state, entry))
        return false;
    const std::string path = MakeEntryOutputPath(baseName, entry.Name);
    if (state.IsPresent(eOptPad) && !state.Values(eOptPad).Ints.empty())
        entry.Texture.AddPaddingMetaData(uint32_t(state.Values(eOptPad).Ints[0]));
    const bool legacy = state.IsPresent(eOptLegacyZYN);
    const SSavedColourSpace savedSpace = entry.Texture.GetSavedColourSpace(path, legacy);
    const bool asLinear = savedSpace.ColourSpace == eLinearRGB && HoldsSRGBAsLinear(entry.Texture);
    const ZYNTexLibPixelFormat format = entry.Texture.GetPixelFormat();
    // The copies (-d) come from the texture as it is: they get it unchanged,
    // otherwise it is converted where it lies.
    const bool copiesFollow = state.IsPresent(eOptDecompress);
    CZYNTexture linear;
    SLinearValues linearValues;
    if (asLinear) {
        if (copiesFollow)
            linear = entry.Texture;
        CZYNTexture& converted = copiesFollow ? linear : entry.Texture;
        if (CResult result = ConvertSRGBToLinear(converted, state.Options.JobCount, linearValues); !result.Ok())
            return state.Fail("Error: Transcode failed. " + ReasonText(result) + "\n");
    }
    const CZYNTexture withAlpha = asLinear ? CZYNTexture() : MadePictureWithAlpha(state, entry, savedSpace, path);
    const CZYNTexture& written = !withAlpha.Data.empty() ? withAlpha : asLinear && copiesFollow ? linear : entry.Texture;
    const size_t heldBefore = HeldOutputCount();
    const CResult saved = legacy ? written.SaveLegacyFile(path) : written.SaveFile(path, state.Options.JobCount);
    if (saved.Status() == ZYNTexLibStatus::Unsupported)
        return state.Fail(ContainerRefusalMessage(legacy, saved.Detail()));
    if (!saved.Ok())
        return state.Fail("Error: Unable to save texture to " + path + " - " + saved.Detail() + ".\n");
    if (asLinear)
        WarnOfLinearValues(format, savedSpace, linearValues);
    else
        WarnOfLostColourSpace(written, path, legacy);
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

// A format whose blocks span several depth slices (the 3-D ASTC footprints)
// has no slice that is an image of its own. Level 0 of such a volume is
// decoded whole, in the texture's own colour space, once for all its slices,
// and they are copied from that as the slices of any other volume are.
bool BlocksSpanSlices(const CZYNTexture& texture)
{
    uint32_t bx = 1, by = 1, bz = 1;
    GetBlockDimensions(texture.GetPixelFormat(), bx, by, bz);
    return bz > 1 && texture.GetDepth(0) > 1;
}

CResult DecodeLevelZero(const CZYNTexture& texture, uint32_t jobs, CZYNTexture& decoded)
{
    CZYNTextureHeader header(texture);
    header.Header.NumMIPMaps = 1;
    if (texture.Data.size() < header.GetDataSize())
        return FailInvalid("image size");
    decoded = CZYNTexture(header, texture.Data.data());
    return DecompressToPlainChannels(decoded, jobs);
}

} // namespace

bool RestoresSourceFormat(const SPipelineState& state, const SNamedTexture& entry)
{
    return NeedsRestore(state, entry) || WouldRestoreUnsaved(state, entry);
}

bool SavesEntries(const SPipelineState& state)
{
    return !state.IsPresent(eOptNoOutput) && !IsMetricsOnlyDiff(state);
}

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
        const std::string path = MakeEntryOutputPath(baseName, entry->Name);
        CResult holds = CheckContainerHolds(planned, path, legacy, ZYNTexLibHoldsCheck::BeforeEncoding);
        // A container without a code for a normal map's three channels (DDS
        // has no 16-bit RGB) takes them with the opaque alpha the map holds
        // beside them, rather than refusing the map.
        if (!holds.Ok() && NeedsRestore(state, *entry) && state.IsPresent(eOptNormalMap) &&
            GetChannelCount(state.Source.PixelFormat) == 3) {
            if (const ZYNTexLibPixelFormat opaque = FormatWithOpaqueAlpha(planned, path, legacy); opaque != 0) {
                state.Source.PixelFormat = opaque;
                holds = CResult::Success();
            }
        }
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
    std::string extensionText = ".";
    extensionText += GetFileExtension(imageName, std::string());
    for (const auto& entry : state.Outputs) {
        std::string stem = RemoveFileExtension(imageName);
        if (!entry->Name.empty())
            stem += "_" + entry->Name;
        CZYNTexture decoded;
        if (BlocksSpanSlices(entry->Texture)) {
            if (CResult result = DecodeLevelZero(entry->Texture, state.Options.JobCount, decoded); !result.Ok())
                return state.Fail("Error: Unable to save surface '" +
                                  MakeSurfaceFileName(stem, 0, 0, 0, extensionText) + "' - " + result.Describe() +
                                  "\n");
        }
        const CZYNTexture& texture = decoded.Data.empty() ? entry->Texture : decoded;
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
        if (surfaces == 0)
            continue;
        const STranscodeOptions restored = RestoreOptions(state);
        WarnOfLostCopyContent(texture.GetSurfaceImageLoss(firstName,
                                                          WouldRestoreUnsaved(state, *entry) ? &restored : nullptr),
                              firstName, surfaces);
    }
    return true;
}

} // namespace zyntexture
