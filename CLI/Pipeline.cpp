#include "Pipeline.h"

#include "PipelineSteps.h"
#include "TranscodeOptions.h"

#include "ZYNTexLib/Transcode.h"

#include <algorithm>
#include <cstdio>
#include <cerrno>
#include <cstring>

#include <sys/stat.h>

namespace zyntexture {

std::unique_ptr<SNamedTexture> CreateNamedTexture(const std::string& name, bool restoreFormat)
{
    auto entry = std::make_unique<SNamedTexture>();
    entry->Name = name;
    entry->RestoreFormat = restoreFormat;
    return entry;
}

std::unique_ptr<SNamedTexture> CreateIBLDiffuseEntry(const CZYNTexture& texture, bool restoreFormat)
{
    auto entry = CreateNamedTexture("IBLDiffuse", restoreFormat);
    entry->Texture = texture;
    return entry;
}

std::unique_ptr<SNamedTexture> CreateIBLSpecularEntry(const CZYNTexture& texture, bool restoreFormat)
{
    auto entry = CreateNamedTexture("IBLSpecular", restoreFormat);
    entry->Texture = texture;
    return entry;
}

bool LoadInputTexture(CZYNTexture& texture, const char* path, std::string& reason)
{
    const CResult result = texture.Load(path);
    if (!result.Ok())
        reason = result.Describe();
    return result.Ok();
}

std::string LoadFailureLine(const std::string& path, const std::string& reason)
{
    return "Error: Unable to load file " + path + " - " + reason + ".\n";
}

namespace {

// Linearising sRGB in place merges the darkest values of the source precision,
// so sRGB sources are widened first: every code value then keeps a linear
// value of its own and the restore before saving gives it back exactly.
struct SWidening {
    uint32_t SourceType;   // normalised type the channels are stored as
    uint32_t MaxWidth;     // widest channel this row covers
    uint32_t TargetWidth;  // bits per channel of the working format
    uint32_t TargetType;
};

constexpr SWidening kWidenings[] = {
    {UnsignedByteNorm, 8, 16, UnsignedShortNorm},
    {UnsignedShortNorm, 16, 32, SignedFloat},
    {UnsignedShort, 16, 32, SignedFloat},
};

// The channels that hold an sRGB texture's code values: its own for a
// channel list, and for a block-compressed format those its working format
// decodes it to. False for a texture in another colour space and for a
// packed or special format.
bool SRGBCodeChannels(const CZYNTextureHeader& texture, ZYNTexLibPixelFormat& format, uint32_t& type)
{
    format = texture.GetPixelFormat();
    type = texture.GetChannelType();
    if (texture.GetColourSpace() != esRGB)
        return false;
    if (!IsCompressedFormat(format))
        return true;
    const ZYNTexLibFormatFamily family = GetFormatFamily(uint32_t(format));
    if (family == ZYNTexLibFormatFamily::None || family == ZYNTexLibFormatFamily::Unsized)
        return false;
    STranscodeOptions working;
    EnumeratedWorkingTarget(texture, working);
    format = working.PixelFormat;
    type = working.ChannelTypes[0];
    return !IsCompressedFormat(format);
}

// The widening an sRGB texture needs, or null; codes and type receive the
// channels that hold its code values.
const SWidening* FindWidening(const CZYNTextureHeader& texture, ZYNTexLibPixelFormat& codes, uint32_t& type)
{
    if (!SRGBCodeChannels(texture, codes, type))
        return nullptr;
    const uint32_t channels = GetChannelCount(codes);
    if (channels == 0)
        return nullptr;
    uint32_t widest = 0;
    for (uint32_t i = 0; i < channels; ++i) {
        if (ChannelWidthAt(codes, i) == 0)
            return nullptr;
        widest = std::max<uint32_t>(widest, ChannelWidthAt(codes, i));
    }
    for (const SWidening& widening : kWidenings)
        if (type == widening.SourceType && widest <= widening.MaxWidth)
            return &widening;
    return nullptr;
}

} // namespace

ZYNTexLibPixelFormat WidenedFormat(ZYNTexLibPixelFormat format, uint32_t width)
{
    const uint32_t channels = GetChannelCount(format);
    uint8_t widths[4] = {0, 0, 0, 0};
    for (uint32_t i = 0; i < channels; ++i)
        widths[i] = uint8_t(width);
    return MakePixelFormat(char(ChannelLetterAt(format, 0)), char(ChannelLetterAt(format, 1)),
                           char(ChannelLetterAt(format, 2)), char(ChannelLetterAt(format, 3)), widths[0],
                           widths[1], widths[2], widths[3]);
}

bool WidenedCodeChannels(const CZYNTextureHeader& texture, ZYNTexLibPixelFormat& codes, uint32_t& type)
{
    return FindWidening(texture, codes, type) != nullptr;
}

CResult BringToWorkingFormat(CZYNTexture& texture, uint32_t jobCount)
{
    ZYNTexLibPixelFormat codes = 0;
    uint32_t type = 0;
    if (const SWidening* widening = FindWidening(texture, codes, type)) {
        // A block-compressed texture is decoded and widened in one transcode.
        STranscodeOptions options;
        InitTranscodeOptions(options, WidenedFormat(codes, widening->TargetWidth), widening->TargetType, eLinearRGB,
                             jobCount);
        if (CResult result = TranscodeTexture(texture, options); !result.Ok())
            return result;
    }
    return DecompressToWorkingFormat(texture, jobCount);
}

std::string ReasonText(const CResult& result)
{
    return "Reason: " + result.Describe() + ".";
}

namespace {

void RecordSourceFormat(const CZYNTexture& texture, SSourceFormat& source)
{
    source.PixelFormat = texture.GetPixelFormat();
    source.ChannelType = texture.GetChannelType();
    source.ColourSpace = texture.GetColourSpace();
    if (texture.HasMetaData(kZYNMagic, ZYNTexLibMetaDataKey::MaxRange)) {
        const MetaDataBlock block = texture.GetMetaDataBlock(kZYNMagic, ZYNTexLibMetaDataKey::MaxRange);
        if (block.DataSize >= 4 && block.Data.size() >= 4)
            std::memcpy(&source.MaxRange, block.Data.data(), 4);
    }
}

// The options that can give a texture another size after loading.
constexpr int32_t kSizeOptions[] = {eOptResize,       eOptSquare,           eOptPowerOfTwo, eOptResizeCanvas,
                                    eOptSquareCanvas, eOptPowerOfTwoCanvas, eOptBorder};

// Cube faces are square in every container and graphics interface. Before
// any work the first input's size decides, unless a step may still resize
// the faces; then they are checked after the image operations.
bool CubeFacesSquare(SPipelineState& state, const CZYNTexture& face, const std::string& path)
{
    for (const int32_t option : kSizeOptions)
        if (state.IsPresent(option))
            return true;
    if (face.GetWidth(0) == face.GetHeight(0))
        return true;
    return state.Fail("Error: Cube map faces must be square, and " + path + " is " +
                      std::to_string(face.GetWidth(0)) + " x " + std::to_string(face.GetHeight(0)) + ".\n");
}

bool ResizedCubeFacesSquare(SPipelineState& state)
{
    const CZYNTexture& main = state.Main();
    if (!state.IsPresent(eOptCube) || main.GetWidth(0) == main.GetHeight(0))
        return true;
    return state.Fail("Error: Cube map faces must be square, and the resized faces are " +
                      std::to_string(main.GetWidth(0)) + " x " + std::to_string(main.GetHeight(0)) + ".\n");
}

// Without -cube or -array only the first input is read; the user learns of
// every other one, and of one that is not there at all, which a load would
// have reported.
void WarnOfUnusedInputs(const std::vector<std::string>& paths, size_t used)
{
    for (size_t k = used; k < paths.size(); ++k) {
        struct stat info {};
        const bool missing = stat(paths[k].c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR);
        PrintProgress("Warning: Input file '%s' is not used%s: without -cube or -array only the first input file "
                      "is read.\n",
                      paths[k].c_str(), missing ? ", and does not exist" : "");
    }
}

// The options that assemble several inputs, for messages.
std::string AssemblyOptions(const SPipelineState& state)
{
    return state.IsPresent(eOptCube) && state.IsPresent(eOptArray) ? "-cube with -array"
           : state.IsPresent(eOptCube)                             ? "-cube"
                                                                   : "-array";
}

// An assembly takes one image of each input: face 0 of array member 0. An
// input that holds more would lose the rest, which is never what listing it
// asked for (two cube maps listed with -array are not two +X faces).
bool HoldsOneImage(SPipelineState& state, const CZYNTexture& slot, const std::string& path)
{
    const uint32_t faces = slot.GetNumFaces(), members = slot.GetNumArrayMembers();
    if (faces <= 1 && members <= 1)
        return true;
    const std::string held =
        faces > 1 && members > 1
            ? std::to_string(faces) + " faces in each of " + std::to_string(members) + " array members"
            : faces > 1 ? std::to_string(faces) + " faces" : std::to_string(members) + " array members";
    const std::string options = AssemblyOptions(state);
    return state.Fail("Error: " + path + " holds " + held + ", and " + options +
                      " takes one image from each input file: the rest would be left out. List each face or "
                      "array member as a file of its own (-d saves them as pictures).\n");
}

// GL, Vulkan and Direct3D have no cube maps or arrays of 3-D textures, and
// the files made for them describe none: an assembly takes flat images only,
// whichever container it goes to. Squeezing a later volume to the first
// input's single slice would lose its depth unasked.
bool IsFlat(SPipelineState& state, const CZYNTexture& slot, const std::string& path)
{
    if (slot.GetDepth(0) <= 1)
        return true;
    return state.Fail("Error: " + path + " is a volume of " + std::to_string(slot.GetWidth(0)) + " x " +
                      std::to_string(slot.GetHeight(0)) + " x " + std::to_string(slot.GetDepth(0)) + ", and " +
                      AssemblyOptions(state) + " takes flat images: GL, Vulkan and Direct3D have no " +
                      (state.IsPresent(eOptCube) ? "cube maps" : "arrays") + " of volumes.\n");
}

// Loads the inputs and puts them into the main entry.
bool LoadInputs(SPipelineState& state)
{
    const std::vector<std::string>& paths = state.Values(eOptInput).Strings;
    uint32_t faces = 1, members = 1;
    if (state.IsPresent(eOptCube)) {
        faces = uint32_t(state.Values(eOptCube).Ints[0]);
        if (paths.size() < faces)
            return state.Fail("Error: ZYNTexTool needs all file names to be explicitly specified for a cube map.\n");
        // A cube map has six faces; -array takes further sets of six.
        if (!state.IsPresent(eOptArray) && paths.size() > faces)
            return state.Fail("Error: A cube map takes " + std::to_string(faces) + " input files, one per face, and " +
                              std::to_string(paths.size()) + " were given. Use -array for several cube maps.\n");
    }
    if (state.IsPresent(eOptArray)) {
        if (paths.size() % faces != 0)
            return state.Fail("Error: Cube Map and Texture Array have been specified, but the number of filenames "
                              "specified is not a multiple of the number of faces required.\n");
        if (paths.size() == faces)
            PrintProgress("Warning: Texture Array specified, but only one input file (or set of input files for a "
                          "Cube Map) has been specified.\n");
        members = uint32_t(paths.size() / faces);
    }

    std::vector<CZYNTexture> slots(size_t(faces) * members);
    WarnOfUnusedInputs(paths, slots.size());
    std::string reason;
    for (size_t k = 0; k < slots.size(); ++k) {
        if (!LoadInputTexture(slots[k], paths[k].c_str(), reason))
            return state.Fail(LoadFailureLine(paths[k], reason));
        if (slots.size() > 1 && (!HoldsOneImage(state, slots[k], paths[k]) || !IsFlat(state, slots[k], paths[k])))
            return false;
        if (state.IsPresent(eOptInputColourSpace))
            slots[k].SetColourSpace(uint32_t(state.Values(eOptInputColourSpace).Ints[0]));
        // A height map is data: -n reads its heights, and writes its normals,
        // as stored values, never through the sRGB curve.
        if (state.IsPresent(eOptNormalMap) && slots[k].GetColourSpace() == esRGB)
            slots[k].SetColourSpace(eLinearRGB);
        if (k == 0)
            RecordSourceFormat(slots[0], state.Source);
        if (k == 0 && faces == 6 && !CubeFacesSquare(state, slots[0], paths[0]))
            return false;
        if (!state.Options.ImageOperation)
            continue;
        if (CResult result = BringToWorkingFormat(slots[k], state.Options.JobCount); !result.Ok())
            return state.Fail("Error: Unable to transcode input file: " + paths[k] + ". " + ReasonText(result));
    }
    if (slots.size() == 1) {
        state.Main() = std::move(slots[0]);
        return true;
    }
    return AssembleInputs(state, slots, faces, members);
}

bool RunSteps(SPipelineState& state)
{
    state.Outputs.push_back(CreateNamedTexture(std::string(), true));
    if (!LoadInputs(state) || !RunImageOperationSteps(state) || !ResizedCubeFacesSquare(state))
        return false;
    const bool saves = SavesEntries(state);
    if (saves && !CheckOutputContainers(state))
        return false;
    if (state.IsPresent(eOptFormat) && !RunEncodingStep(state))
        return false;
    if (state.IsPresent(eOptDiff) && !RunDifferenceStep(state))
        return false;
    if (saves && !RunSaveStep(state))
        return false;
    if (state.IsPresent(eOptDecompress) && !RunDecompressedCopyStep(state))
        return false;
    return true;
}

} // namespace

size_t HeldOutputCount()
{
    return CSaveBatch::Current ? CSaveBatch::Current->HeldTargets().size() : 0;
}

namespace {

// The report lines of the outputs that are in place: those written at once
// and the first placed of the held ones.
void ReportPlacedOutputs(const SPipelineState& state, size_t placed)
{
    for (const SOutputLine& output : state.OutputLines)
        if (output.HeldIndex == SOutputLine::kWrittenAtOnce || output.HeldIndex < placed)
            state.Log += output.Line;
}

} // namespace

bool RunPipeline(const CCommandLineParser& parser, std::string& log)
{
    SetConsoleQuiet(parser.IsPresent(eOptSilent));
    SRunOptions options;
    if (!ValidateOptions(parser, log, options))
        return false;
    if (parser.IsPresent(eOptHelp)) {
        const std::vector<std::string>& topic = options.Values[eOptHelp].Strings;
        parser.PrintHelp(topic.size() == 1 ? topic[0] : std::string());
        if (parser.IsPresent(eOptSilent))
            log.clear();
        return true;
    }
    SPipelineState state{parser, options, log, {}, {}, {}};
    // Every output of the run is held back until the run has succeeded, so
    // that a failed run neither adds files nor changes existing ones.
    CSaveBatch outputs;
    const bool ok = RunSteps(state);
    const size_t held = outputs.HeldTargets().size();
    SSaveError error;
    const bool committed = ok && outputs.Commit(&error);
    // Commit puts the held outputs in place in order and keeps those it could not.
    ReportPlacedOutputs(state, ok ? held - outputs.HeldTargets().size() : 0);
    if (committed) {
        state.Outputs.clear();
        if (parser.IsPresent(eOptSilent))
            log.clear();
        return true;
    }
    if (ok)
        log += "Error: Unable to put the outputs in place - " + std::string(std::strerror(error.SystemError)) + ".\n";
    // A held output never replaced anything: a file already under its name
    // is as it was before the run.
    for (const std::string& path : outputs.HeldTargets()) {
        struct stat info {};
        log += "Discarded " + path + ", as the run failed" +
               (stat(path.c_str(), &info) == 0 ? "; the existing " + path + " was left as it was.\n" : ".\n");
    }
    return false;
}

} // namespace zyntexture
