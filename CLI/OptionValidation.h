// First phase of a run: turns every given option's parameters into typed
// values, in command-line order. The first missing or invalid parameter ends
// the run with its message in the log; surplus parameters only warn on
// standard output.
#pragma once

#include "CommandLineParser.h"

#include "ZYNTexLib/PixelFormat.h"

#include <string>
#include <vector>

namespace zyntexture {

// The validated values of one option.
struct SOptionValues {
    std::vector<int32_t> Ints;
    std::vector<float> Floats;
    std::vector<std::string> Strings;
};

// Everything the validation hands to the pipeline steps.
struct SRunOptions {
    SOptionValues Values[eNumOptions];
    // Set by every option that processes the texture: inputs are then brought to
    // their working format, and the first input's format is restored at the end.
    bool ImageOperation = false;
    // -j: 0 means no cap.
    uint32_t JobCount = 0;
};

// The largest side a step may give a texture, as the help of -r promises;
// also the largest offset magnitude of -offsetcanvas and the widest border.
constexpr int32_t kMaxTextureSide = 8192;

// Message building blocks shared by the validation rules.
std::string MissingParameterMessage(const std::string& name);
std::string InvalidValueMessage(const std::string& name);
// The surplus-parameter warning, printed at once on standard output.
void PrintSurplusWarning(const char* label);

// The channel type -f takes when none is given: the unsigned normalised type
// as wide as the channels of a channel list whose channels are all 16 or all
// 32 bits wide (USN, UIN), UBN for every other format.
uint32_t DefaultVariableType(ZYNTexLibPixelFormat format);

// False, with the error appended to the log, at the first invalid option.
[[nodiscard]] bool ValidateOptions(const CCommandLineParser& parser, std::string& log, SRunOptions& run);

} // namespace zyntexture
