#include "PackOptions.h"

#include "NumberParsing.h"

#include <spdlog/spdlog.h>

#include <cstring>
#include <getopt.h>
#include <iostream>

namespace {

struct SFormatKeyword {
    const char* keyword;
    uint32_t glInternalFormat;
};

// The half-float and float keywords name GL_RGB16F, GL_RGBA16F, GL_RGB32F and
// GL_RGBA32F, not the normalised 16-bit formats.
constexpr SFormatKeyword kFormatKeywords[] = {
    {"RGB8", 0x8051},   {"RGBA8", 0x8058},  {"SRGB8", 0x8C41}, {"SRGBA8", 0x8C43},
    {"RGB16", 0x881B},  {"RGBA16", 0x881A}, {"RGB32", 0x8815}, {"RGBA32", 0x8814},
};

// A leading '+' stops scanning at the first non-option instead of letting glibc
// move the options of the whole command line to the front; the ':' after it
// tells a missing value from an unknown option.
constexpr char kShortOptions[] = "+:qw:h:i:o:l:f:cm";

const option kLongOptions[] = {
    {"help", no_argument, nullptr, 'q'},
    {"width", required_argument, nullptr, 'w'},
    {"height", required_argument, nullptr, 'h'},
    {"input", required_argument, nullptr, 'i'},
    {"output", required_argument, nullptr, 'o'},
    {"level", required_argument, nullptr, 'l'},
    {"format", required_argument, nullptr, 'f'},
    {"cubemap", no_argument, nullptr, 'c'},
    {"mipmap", no_argument, nullptr, 'm'},
    {nullptr, 0, nullptr, 0},
};

} // namespace

// Input files come only from -i: arguments after the options are not read.
const char* const kUsageText =
    "Morvane ktx texture tool\nUsage:\n\tTexelPacker [options] -i <input pixle binary files>\nOptione:\n"
    "\t--width, -w\n\t\ttexture width\n\n"
    "\t--height, -h\n\t\ttexture height\n\n"
    "\t--format, -f < RGB8 | RGBA8 | SRGB8 | SRGBA8 | RGB16 | RGBA16 | RGB32 | RGBA32 >\n\t\ttexture format\n\n"
    "\t--cubemap, -c\n\t\tcreate a cubemap texture\n\t\tinput order: +X, -X, +Y, -Y, +Z, -Z\n\n"
    "\t--level, -l\n\t\tinput level count\n\n"
    "\t--input, -i\n\t\tinput binary file\n\t\tsplit by ',' with multi input files\n\n"
    "\t--output, -o\n\t\toutput path\n\n";

void PrintUsage()
{
    std::cout << kUsageText;
}

uint32_t ParseTextureFormat(std::string keyword)
{
    for (const SFormatKeyword& entry : kFormatKeywords)
        if (keyword == entry.keyword)
            return entry.glInternalFormat;
    return 0;
}

namespace {

// Reads an option's number into value; false, with the error logged and value
// unchanged, for a text that is not a whole number in range. A number read
// loosely ("16px" as 16, "4.9" as 4) would pack a texture of another size.
bool ReadOptionNumber(const std::string& text, const char* what, const char* option, int32_t max, int32_t& value)
{
    int64_t read = 0;
    if (!zyntexture::ReadInteger(text, {1, max}, read)) {
        spdlog::error("{} '{}' is not a whole number from 1 to {} ({}).", what, text, max, option);
        return false;
    }
    value = int32_t(read);
    return true;
}

// Whether getopt read -h with its value from the word -help itself: that
// word is a request for help, since no height is spelt "elp".
bool IsHelpWord(const char* word, const char* value)
{
    return std::strcmp(word, "-help") == 0 && value == word + 2;
}

} // namespace

void SplitAndAppend(const std::string& text, char delimiter, std::vector<std::string>& pieces)
{
    if (text.empty())
        return;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(delimiter, start);
        if (end == std::string::npos) {
            pieces.push_back(text.substr(start));
            return;
        }
        pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

int ParseCommandLine(int argc, char** argv, SPackOptions& options, std::string& outputPath,
                     std::vector<std::string>& inputPaths)
{
    int optionIndex = 0;
    int letter = 0;
    bool valid = true;
    // The parser's own diagnostics are replaced by error lines in the log.
    opterr = 0;
    while ((letter = getopt_long(argc, argv, kShortOptions, kLongOptions, &optionIndex)) != -1) {
        if (letter == 'h' && IsHelpWord(argv[optind - 1], optarg))
            letter = 'q';
        const std::string text = optarg != nullptr ? optarg : "";
        switch (letter) {
        case 'w':
            spdlog::info("-w arg {}", text);
            valid = ReadOptionNumber(text, "Width", "-w", INT32_MAX, options.width) && valid;
            break;
        case 'h':
            spdlog::info("-h arg {}", text);
            valid = ReadOptionNumber(text, "Height", "-h", INT32_MAX, options.height) && valid;
            break;
        case 'i':
            spdlog::info("-i arg {}", text);
            SplitAndAppend(text, ',', inputPaths);
            break;
        case 'o':
            outputPath = text;
            spdlog::info("-o arg {}", text);
            break;
        case 'l':
            spdlog::info("-l arg {}", text);
            valid = ReadOptionNumber(text, "Level count", "-l", kMaxLevelCount, options.levelCount) && valid;
            break;
        case 'f':
            spdlog::info("-f arg {}", text);
            if (const uint32_t format = ParseTextureFormat(text)) {
                options.glInternalFormat = format;
            } else {
                spdlog::error("Unknown format '{}' (-f).", text);
                valid = false;
            }
            break;
        case 'c':
            options.cubemap = true;
            spdlog::info("-c");
            break;
        case 'm':
            spdlog::info("-m");
            options.mipmap = true;
            break;
        case 'q':
            // Asked for twice (--help -q, -qq), the usage is still printed once.
            if (!options.help)
                PrintUsage();
            options.help = true;
            break;
        case ':':
            spdlog::error("Option '{}' needs a value.", argv[optind - 1]);
            valid = false;
            break;
        default:
            spdlog::error("Unknown option '{}'.", argv[optind - 1]);
            valid = false;
            break;
        }
    }
    return valid ? optind : -1;
}
