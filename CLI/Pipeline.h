// The run after parsing: option validation, then the fixed-order pipeline over
// a list of named output textures, and the loading of inputs.
#pragma once

#include "Console.h"
#include "CommandLineParser.h"
#include "OptionValidation.h"

#include "ZYNTexLib/Texture.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zyntexture {

// One entry of the output list.
struct SNamedTexture {
    CZYNTexture Texture;
    std::string Name;          // empty for the main entry
    bool RestoreFormat = false; // brought back to the first input's format before saving
};

// The first input's format, restored before saving when an image operation ran
// without -f or -diff.
struct SSourceFormat {
    ZYNTexLibPixelFormat PixelFormat = NumCompressedPFs;
    uint32_t ChannelType = 255;
    uint32_t ColourSpace = eNumColourSpaces;
    float MaxRange = 1.0f;
};

// The line that reports one saved output. It reaches the log only once the
// output is in place: held outputs when the run's batch is committed, those
// written at once (devices, FIFOs) straight away.
struct SOutputLine {
    std::string Line;
    size_t HeldIndex; // its place among the run's held outputs, or kWrittenAtOnce
    static constexpr size_t kWrittenAtOnce = SIZE_MAX;
};

// How many outputs the current save batch holds back so far.
size_t HeldOutputCount();

// Everything the pipeline steps share for one run.
struct SPipelineState {
    const CCommandLineParser& Parser;
    const SRunOptions& Options;
    std::string& Log;
    std::vector<std::unique_ptr<SNamedTexture>> Outputs;
    SSourceFormat Source;
    std::vector<SOutputLine> OutputLines;

    bool IsPresent(int32_t id) const { return Parser.IsPresent(id); }
    const SOptionValues& Values(int32_t id) const { return Options.Values[id]; }
    CZYNTexture& Main() { return Outputs.front()->Texture; }
    // Keeps the report of an output saved just now; heldBefore is
    // HeldOutputCount() from before the save.
    void ReportOutput(const std::string& line, size_t heldBefore)
    {
        const bool held = HeldOutputCount() > heldBefore;
        OutputLines.push_back({line, held ? heldBefore : SOutputLine::kWrittenAtOnce});
    }
    // Appends the message and returns false, for one-line failure exits.
    // Every error ends its line, so that whatever follows in the log (or the
    // shell's prompt) starts on a line of its own.
    [[nodiscard]] bool Fail(const std::string& message)
    {
        Log += message;
        if (!message.empty() && message.back() != '\n')
            Log += '\n';
        return false;
    }
};

std::unique_ptr<SNamedTexture> CreateNamedTexture(const std::string& name, bool restoreFormat);
std::unique_ptr<SNamedTexture> CreateIBLDiffuseEntry(const CZYNTexture& texture, bool restoreFormat);
std::unique_ptr<SNamedTexture> CreateIBLSpecularEntry(const CZYNTexture& texture, bool restoreFormat);

// Loads a file into the texture. False with the library's reason ("cannot
// open: ...", "not a file", "truncated: ...", "too large: ...",
// "unsupported ...", "invalid file") when it cannot; the reason is untouched
// on success.
[[nodiscard]] bool LoadInputTexture(CZYNTexture& texture, const char* path, std::string& reason);
// The error line for an input that did not load: "Error: Unable to load file
// <path> - <reason>.".
std::string LoadFailureLine(const std::string& path, const std::string& reason);

// The channels of a channel-list format, every one at the given width.
ZYNTexLibPixelFormat WidenedFormat(ZYNTexLibPixelFormat format, uint32_t width);

// The channels (each as wide as stored) and the type that hold the sRGB code
// values of a texture with this header, when BringToWorkingFormat widens them:
// r8 g8 b8 a8 UBN for an sRGB BC3 or PNG. False when it does not widen them.
bool WidenedCodeChannels(const CZYNTextureHeader& texture, ZYNTexLibPixelFormat& codes, uint32_t& type);

// Brings a loaded texture to its working format. sRGB channel lists are widened
// first (up to 8 bits to 16-bit normalised, up to 16 bits to 32-bit float, both
// linear), and so are the channels an sRGB block-compressed texture decodes
// to: linearising them at their own width would merge the darkest values,
// and the restore before saving could not give them back. On failure the
// result says why.
CResult BringToWorkingFormat(CZYNTexture& texture, uint32_t jobCount);
// "Reason: <why>." for the end of an error line.
std::string ReasonText(const CResult& result);

// Validation, then every step in its fixed order; true on success or after help.
[[nodiscard]] bool RunPipeline(const CCommandLineParser& parser, std::string& log);

} // namespace zyntexture
