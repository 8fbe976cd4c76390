// TexelPacker's command line: the packing request, the option parser that fills
// it, the format keywords and the usage text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What to pack; filled with these defaults before parsing.
struct SPackOptions {
    bool cubemap = false;
    int32_t width = 0;
    int32_t height = 0;
    uint32_t glInternalFormat = 0x8058; // GL_RGBA8
    bool mipmap = false;
    int32_t levelCount = 1;
    // --help, -q or -help was given: the usage text has been printed.
    bool help = false;
};

// Scans the arguments once with getopt_long, stopping at the first argument
// that is not an option, and echoes every recognised option to the default
// logger. -o replaces outputPath, every -i appends its comma-separated paths
// to inputPaths. -w and -h take a whole decimal number from 1 to 2147483647,
// -l one from 1 to kMaxLevelCount; the whole text must be the number. Returns
// the index of the first argument not consumed, or -1 after an unknown
// option, an option without its value, a number that is not one of those or
// an unknown format keyword, each logged as an error with the text given
// (scanning goes on, so every one is reported; the field keeps its value).
// The word -help asks for help as --help does (not for a height of "elp").
// Runs once per process (getopt's scanning state is global).
[[nodiscard]]
int ParseCommandLine(int argc, char** argv, SPackOptions& options, std::string& outputPath,
                     std::vector<std::string>& inputPaths);

// The OpenGL internal format of a format keyword ("RGB8" ... "RGBA32"; exact,
// case-sensitive); 0 for any other text.
uint32_t ParseTextureFormat(std::string keyword);

// Most levels a texture can have: one per bit of its largest side (int32).
constexpr int32_t kMaxLevelCount = 31;

// Appends the pieces of text between delimiters to pieces: n delimiters give
// n + 1 pieces, empty ones included; an empty text adds nothing.
void SplitAndAppend(const std::string& text, char delimiter, std::vector<std::string>& pieces);

// Writes the usage text to standard output.
void PrintUsage();

// The usage text that PrintUsage writes.
extern const char* const kUsageText;
