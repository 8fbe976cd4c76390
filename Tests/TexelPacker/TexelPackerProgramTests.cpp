// TexelPacker run as a program: its log and usage text, the files it writes,
// astcenc reading them, and every way it refuses a request.
#include "PackerTestSupport.h"
#include "SignalWhileWriting.h"
#include "ZYNTexLib/StringUtils.h"
#include "ZYNTexLib/Texture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <thread>

#include <sys/stat.h>

namespace {

using namespace packertest;

// Written out here on its own, not taken from the program.
const std::string kUsage =
    "Morvane ktx texture tool\nUsage:\n\tTexelPacker [options] -i <input pixle binary files>\nOptione:\n"
    "\t--width, -w\n\t\ttexture width\n\n\t--height, -h\n\t\ttexture height\n\n"
    "\t--format, -f < RGB8 | RGBA8 | SRGB8 | SRGBA8 | RGB16 | RGBA16 | RGB32 | RGBA32 >\n\t\ttexture format\n\n"
    "\t--cubemap, -c\n\t\tcreate a cubemap texture\n\t\tinput order: +X, -X, +Y, -Y, +Z, -Z\n\n"
    "\t--level, -l\n\t\tinput level count\n\n"
    "\t--input, -i\n\t\tinput binary file\n\t\tsplit by ',' with multi input files\n\n"
    "\t--output, -o\n\t\toutput path\n\n";

// The create-info block as it reads once StripLogPrefixes has run.
std::string CreateInfoBlock(const std::string& width = "0", const std::string& height = "0",
                            const std::string& format = "8058", bool mipmap = false, bool cubemap = false,
                            const std::string& output = "", const std::vector<std::string>& inputs = {})
{
    // Builds the block with its exact spacing: trailing spaces after "create info:", width and
    // "input:", and a tab before each field. Any change in the program's log layout therefore
    // fails the comparison. The defaults "0", "0" and "8058" are what the program logs when no
    // option sets them, and the format is logged in lower-case hex, as the "8c43" case shows.
    std::string block = "info: create info: \ninfo: \twidth: " + width + " \ninfo: \theight: " + height +
                        "\ninfo: \tformat: " + format + "\ninfo: \tmipmap: " + (mipmap ? "true" : "false") +
                        "\ninfo: \tcubemap: " + (cubemap ? "true" : "false") + "\ninfo: \toutput: " + output +
                        "\ninfo: \tinput: \n";
    // Adds one line per input, in the order given. An empty name gives a line of just "info: " and
    // a tab.
    for (const std::string& input : inputs)
        block += "info: \t" + input + "\n";
    return block;
}

// Puts a newline after every line, the last included, to match log output in which every line ends
// with one.
std::string Lines(std::initializer_list<std::string> lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// Gives each test its own directory, made empty when the fixture is built. Every run uses it as
// its working directory, so relative names such as out.ktx land there.
class PackerProgram : public ::testing::Test {
protected:
    // Strips log prefixes from stdout only. stderr is kept raw so the tests can require it to be
    // empty.
    SRunResult Run(const std::vector<std::string>& args, rlim_t fileSizeLimit = 0, bool ignoreSIGXFSZ = true)
    {
        SRunResult result = RunProgram(kPacker, args, directory, fileSizeLimit, ignoreSIGXFSZ);
        result.out = StripLogPrefixes(result.out);
        return result;
    }
    // Writes into the test directory, truncating any earlier file of that name.
    void Write(const std::string& name, const std::vector<uint8_t>& bytes) { WriteBytes(directory / name, bytes); }
    // Returns nullopt when the file is missing, because a missing file reads as zero bytes, fewer
    // than the 64 header bytes ParseKtx1 needs. It also returns nullopt when the layout is not
    // well-formed KTX 1.1.
    std::optional<SKtx1File> ReadOutput(const std::string& name = "out.ktx")
    {
        return ParseKtx1(ReadBytes(directory / name));
    }

    // Initialised when the fixture is constructed, so every test body starts in an empty folder
    // named after its suite and test.
    const fs::path directory = FreshTestDirectory();
};

// An 8 x 8 RGBA8 texture gives 8*8*4 = 256 bytes at level 0 and 4*4*4 = 64 at level 1. Different
// seeds make a swapped level show in the byte comparison.
TEST_F(PackerProgram, PacksTwoRGBA8Levels)
{
    const std::vector<uint8_t> level0 = PatternBytes(8 * 8 * 4, 1);
    const std::vector<uint8_t> level1 = PatternBytes(4 * 4 * 4, 2);
    Write("level0.bin", level0);
    Write("level1.bin", level1);
    // There is no -f, so the block shows the default format. The program echoes each option in the
    // order given, before the create-info block.
    const SRunResult run = Run({"-w", "8", "-h", "8", "-l", "2", "-i", "level0.bin,level1.bin", "-o", "out.ktx"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, Lines({"info: -w arg 8", "info: -h arg 8", "info: -l arg 2", "info: -i arg level0.bin,level1.bin",
                              "info: -o arg out.ktx"}) +
                           CreateInfoBlock("8", "8", "8058", false, false, "out.ktx", {"level0.bin", "level1.bin"}));
    EXPECT_EQ(run.err, "");

    const std::optional<SKtx1File> file = ReadOutput();
    ASSERT_TRUE(file.has_value());
    // The endianness field must read as the KTX marker through the little-endian LoadU32, so the
    // header was written little-endian.
    EXPECT_EQ(file->endianness, 0x04030201u);
    EXPECT_EQ(file->glInternalFormat, 0x8058u);
    EXPECT_EQ(file->glFormat, 0x1908u);
    EXPECT_EQ(file->glBaseInternalFormat, 0x1908u);
    EXPECT_EQ(file->glType, 0x1401u);
    EXPECT_EQ(file->glTypeSize, 1u);
    EXPECT_EQ(file->pixelWidth, 8u);
    EXPECT_EQ(file->pixelHeight, 8u);
    // A pixelDepth of 0 and 0 array elements mark a plain 2D texture that is not an array.
    EXPECT_EQ(file->pixelDepth, 0u);
    EXPECT_EQ(file->numberOfArrayElements, 0u);
    EXPECT_EQ(file->numberOfFaces, 1u);
    EXPECT_EQ(file->numberOfMipmapLevels, 2u);
    // Nothing may be written between the header and the first imageSize.
    EXPECT_TRUE(file->keyValueData.empty());
    ASSERT_EQ(file->levels.size(), 2u);
    // Each imageSize equals the tight byte count, because RGBA8 rows of 8 or 4 texels are already
    // multiples of 4 bytes.
    EXPECT_EQ(file->levels[0].imageSize, 256u);
    EXPECT_EQ(file->levels[0].images, level0);
    EXPECT_EQ(file->levels[1].imageSize, 64u);
    EXPECT_EQ(file->levels[1].images, level1);
}

// With 12 inputs and -l 2, inputs 0 to 5 fill level 0 and inputs 6 to 11 fill level 1. A 4 x 4
// face is 64 bytes and a 2 x 2 face is 16.
TEST_F(PackerProgram, PacksCubeFacesLevelByLevelInInputOrder)
{
    // Inputs 0 to 5 are the faces +X to -Z of level 0, inputs 6 to 11 those of level 1.
    std::vector<std::string> names;
    std::vector<std::vector<uint8_t>> images;
    for (uint32_t i = 0; i < 12; ++i) {
        names.push_back("face" + std::to_string(i) + ".bin");
        // Seeds 10 to 21 give every face its own bytes, so a face or level out of place fails the
        // comparison.
        images.push_back(PatternBytes(i < 6 ? 4 * 4 * 4 : 2 * 2 * 4, 10 + i));
        Write(names.back(), images.back());
    }
    std::string list = names[0];
    // Joins the names with commas into the single -i argument.
    for (size_t i = 1; i < names.size(); ++i)
        list += "," + names[i];
    const SRunResult run = Run({"-c", "-w", "4", "-h", "4", "-l", "2", "-i", list, "-o", "cube.ktx"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, Lines({"info: -c", "info: -w arg 4", "info: -h arg 4", "info: -l arg 2", "info: -i arg " + list,
                              "info: -o arg cube.ktx"}) +
                           CreateInfoBlock("4", "4", "8058", false, true, "cube.ktx", names));

    const std::optional<SKtx1File> file = ReadOutput("cube.ktx");
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->numberOfFaces, 6u);
    EXPECT_EQ(file->numberOfArrayElements, 0u);
    EXPECT_EQ(file->numberOfMipmapLevels, 2u);
    ASSERT_EQ(file->levels.size(), 2u);
    // For a cube that is not an array, ParseKtx1 concatenates the six faces of a level. The
    // expected bytes are therefore the six inputs of that level joined in input order.
    for (uint32_t level = 0; level < 2; ++level) {
        std::vector<uint8_t> faces;
        for (uint32_t face = 0; face < 6; ++face)
            faces.insert(faces.end(), images[level * 6 + face].begin(), images[level * 6 + face].end());
        // In a non-array cube, imageSize counts one face, not the whole level: 64 at level 0 and
        // 16 at level 1.
        EXPECT_EQ(file->levels[level].imageSize, faces.size() / 6) << "one face per imageSize, level " << level;
        EXPECT_EQ(file->levels[level].images, faces) << "level " << level;
    }
}

// Holds one row per format keyword: the header values the file must carry, and texelSize, the
// bytes one input texel takes.
struct SFormatCase {
    const char* keyword;
    uint32_t internalFormat, format, type, typeSize, texelSize;
};

TEST_F(PackerProgram, EveryFormatPacksItsTexelsWithRowsPaddedToFour)
{
    // texelSize is channels times typeSize: 3 x 1 = 3 for RGB8, 4 x 4 = 16 for RGBA32. The header
    // values are compared as given and are not derived here.
    const SFormatCase cases[] = {
        {"RGB8", 0x8051, 0x1907, 0x1401, 1, 3},   {"RGBA8", 0x8058, 0x1908, 0x1401, 1, 4},
        {"SRGB8", 0x8C41, 0x1907, 0x1401, 1, 3},  {"SRGBA8", 0x8C43, 0x1908, 0x1401, 1, 4},
        {"RGB16", 0x881B, 0x1907, 0x140B, 2, 6},  {"RGBA16", 0x881A, 0x1908, 0x140B, 2, 8},
        {"RGB32", 0x8815, 0x1907, 0x1406, 4, 12}, {"RGBA32", 0x8814, 0x1908, 0x1406, 4, 16},
    };
    // Three texels a row: 9 and 18 byte rows get padding, the others do not.
    for (const SFormatCase& c : cases) {
        // Seeding with the internal format gives each format its own bytes. The input holds 3 x 2
        // texels with no row padding.
        const std::vector<uint8_t> texels = PatternBytes(3 * 2 * c.texelSize, c.internalFormat);
        Write("in.bin", texels);
        const SRunResult run = Run({"-f", c.keyword, "-w", "3", "-h", "2", "-i", "in.bin", "-o", "out.ktx"});
        ASSERT_EQ(run.exitCode, 0) << c.keyword << "\n" << run.out;
        const std::optional<SKtx1File> file = ReadOutput();
        ASSERT_TRUE(file.has_value()) << c.keyword;
        EXPECT_EQ(file->glInternalFormat, c.internalFormat) << c.keyword;
        EXPECT_EQ(file->glFormat, c.format) << c.keyword;
        EXPECT_EQ(file->glBaseInternalFormat, c.format) << c.keyword;
        EXPECT_EQ(file->glType, c.type) << c.keyword;
        EXPECT_EQ(file->glTypeSize, c.typeSize) << c.keyword;
        ASSERT_EQ(file->levels.size(), 1u);
        const size_t rowBytes = 3 * c.texelSize;
        // Rounds rowBytes up to a multiple of 4. For RGB8, 9 becomes 12, and for RGB16, 18 becomes
        // 20. The rows of 12, 24, 36 and 48 bytes stay as they are.
        const size_t paddedRow = (rowBytes + 3) / 4 * 4;
        const std::vector<uint8_t>& image = file->levels[0].images;
        // Both rows are padded, so RGB8 must give 2 x 12 = 24 image bytes, not the 18 of the
        // input.
        ASSERT_EQ(image.size(), 2 * paddedRow) << c.keyword;
        EXPECT_EQ(UnpadRows(image, rowBytes, paddedRow), texels) << c.keyword;
        // Each padding byte after the texels of a row must be zero.
        for (size_t row = 0; row < 2; ++row)
            for (size_t at = rowBytes; at < paddedRow; ++at)
                EXPECT_EQ(image[row * paddedRow + at], 0) << c.keyword << " padding";
    }
}

// --- astcenc as the peer reader -------------------------------------------

uint16_t HalfBits(uint32_t block, uint32_t channel)
{
    // Positive normal halves between 0.5 and about 200: exact in every path.
    return uint16_t(0x3800 + ((block * 131 + channel * 977) % 0x2400));
}

// Widens a half to a float bit by bit: the sign moves from bit 15 to bit 31, the 5-bit exponent is
// rebiased from 15 to 127, and the 10-bit mantissa moves up 13 places. This holds only for normal
// halves, which is all HalfBits yields. Example: 0x3800 has exponent 14, which becomes 126 and
// gives 0.5.
float HalfToFloat(uint16_t half)
{
    const uint32_t bits = (uint32_t(half & 0x8000) << 16) | ((((half >> 10) & 0x1F) - 15 + 127) << 23) |
                          (uint32_t(half & 0x3FF) << 13);
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

// One colour per 4x4 block: astcenc then stores every block as a constant
// colour, and its compress-decompress round trip is exact.
std::vector<uint8_t> BlockColourImage(uint32_t width, uint32_t height, uint32_t channels, uint32_t channelBytes,
                                      uint32_t seed)
{
    // Lays texels out row by row with channels interleaved, halves little-endian. A value depends
    // only on the texel's 4 x 4 block and its channel.
    std::vector<uint8_t> bytes;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            // The block index is seed*16 plus 8 per block row. With sides of at most 8 the offsets
            // are only 0, 1, 8 and 9, all under 16, so two seeds never share a block number.
            const uint32_t block = seed * 16 + (y / 4) * 8 + x / 4;
            for (uint32_t c = 0; c < channels; ++c) {
                if (channelBytes == 1) {
                    // The 8-bit value is block*53 + c*97 + 11, wrapped to a byte.
                    bytes.push_back(uint8_t(block * 53 + c * 97 + 11));
                } else if (channelBytes == 2) {
                    const uint16_t half = HalfBits(block, c);
                    bytes.push_back(uint8_t(half));
                    bytes.push_back(uint8_t(half >> 8));
                } else {
                    // Stores the float value of a half exactly, so narrowing it back to a half
                    // loses nothing.
                    const float value = HalfToFloat(HalfBits(block, c));
                    uint8_t raw[4];
                    std::memcpy(raw, &value, 4);
                    bytes.insert(bytes.end(), raw, raw + 4);
                }
            }
        }
    }
    return bytes;
}

// Reads 2-byte values as little-endian halves through HalfToFloat and any other width as 4-byte
// floats. A trailing partial value is dropped. Halves and floats can then be compared as one type.
std::vector<float> ToFloats(const std::vector<uint8_t>& bytes, uint32_t channelBytes)
{
    std::vector<float> values;
    for (size_t at = 0; at + channelBytes <= bytes.size(); at += channelBytes) {
        if (channelBytes == 2) {
            values.push_back(HalfToFloat(uint16_t(bytes[at] | bytes[at + 1] << 8)));
        } else {
            float value;
            std::memcpy(&value, &bytes[at], 4);
            values.push_back(value);
        }
    }
    return values;
}

// Describes one packing handed to the peer reader. size is both width and height, levels is the -l
// count, and channels and channelBytes describe the input texels.
struct SPeerCase {
    const char* name;
    const char* keyword;
    uint32_t size;
    uint32_t levels;
    bool cubemap;
    uint32_t channels;
    uint32_t channelBytes;
    // Selects the decode path below: "-tH" compares half-float KTX output, and every other mode
    // goes through a PNG.
    const char* mode; // astcenc's test mode: profile of the data
};

TEST_F(PackerProgram, AstcencReadsWhatItPacks)
{
    // astcenc reads level 0 (face +X of a cube) of uncompressed KTX files whose
    // rows need no padding; it refuses padded rows, so every case here has rows
    // of a multiple of 4 bytes.
    const SPeerCase cases[] = {
        {"RGBA8, 2 levels", "RGBA8", 8, 2, false, 4, 1, "-tl"},
        {"RGB8", "RGB8", 8, 1, false, 3, 1, "-tl"},
        {"SRGBA8", "SRGBA8", 8, 1, false, 4, 1, "-ts"},
        {"RGBA8 cube map", "RGBA8", 8, 1, true, 4, 1, "-tl"},
        {"RGBA16 half float, 2 levels", "RGBA16", 8, 2, false, 4, 2, "-tH"},
        {"RGBA32 float", "RGBA32", 8, 1, false, 4, 4, "-tH"},
    };
    for (const SPeerCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> names;
        // A cube needs six inputs per level. They are named in0.bin onward in the level-then-face
        // order the packer reads.
        const uint32_t faces = c.cubemap ? 6 : 1;
        for (uint32_t level = 0; level < c.levels; ++level) {
            for (uint32_t face = 0; face < faces; ++face) {
                names.push_back("in" + std::to_string(names.size()) + ".bin");
                // Halves the side at each level, never below 1: 8, then 4.
                const uint32_t size = std::max(1u, c.size >> level);
                // The seed is the count of names so far, so every image, each face included, gets
                // its own colours.
                Write(names.back(), BlockColourImage(size, size, c.channels, c.channelBytes, uint32_t(names.size())));
            }
        }
        std::string list = names[0];
        for (size_t i = 1; i < names.size(); ++i)
            list += "," + names[i];
        // Width and height are given the same side.
        const std::string side = std::to_string(c.size);
        std::vector<std::string> args{"-f", c.keyword, "-w", side, "-h", side, "-l", std::to_string(c.levels),
                                      "-i", list, "-o", "out.ktx"};
        if (c.cubemap)
            args.insert(args.begin(), "-c");
        ASSERT_EQ(Run(args).exitCode, 0);

        // Only level 0 is compared (face +X for a cube), since that is the only part the peer
        // reads.
        const std::vector<uint8_t> level0 = ReadBytes(directory / names[0]);
        // The "-tH" cases decode to a KTX file and the others to a PNG.
        const bool hdr = std::string(c.mode) == "-tH";
        const std::string decoded = hdr ? "decoded.ktx" : "decoded.png";
        // astcenc compresses out.ktx with 4x4 blocks and decodes it again. One colour per block
        // keeps that round trip exact, so a mismatch points at the packed file.
        const SRunResult astc = RunProgram("/usr/bin/astcenc", {c.mode, "out.ktx", decoded, "4x4", "-fast"}, directory);
        ASSERT_EQ(astc.exitCode, 0) << astc.out << astc.err;
        if (!hdr) {
            // convert turns the PNG into raw 8-bit samples, rgba or rgb by channel count, so they
            // can be compared byte for byte with the input file.
            const std::string raw = std::string(c.channels == 4 ? "rgba:" : "rgb:") + "decoded.raw";
            ASSERT_EQ(RunProgram("/usr/bin/convert", {"decoded.png", "-depth", "8", raw}, directory).exitCode, 0);
            EXPECT_EQ(ReadBytes(directory / "decoded.raw"), level0);
            continue;
        }
        // astcenc writes its HDR result as a half-float KTX file.
        const std::optional<SKtx1File> back = ParseKtx1(ReadBytes(directory / decoded));
        ASSERT_TRUE(back.has_value());
        ASSERT_EQ(back->glType, 0x140Bu);
        ASSERT_EQ(back->glFormat, 0x1908u);
        // Both the decoded halves and the input values (halves or floats) are widened to float, so
        // RGBA16 and RGBA32 are checked the same way. Exact equality holds because every input
        // value came from a half.
        EXPECT_EQ(ToFloats(back->levels.at(0).images, 2), ToFloats(level0, c.channelBytes));
    }
}

// --- the command line and the log -----------------------------------------

struct SLogCase {
    const char* name;
    std::vector<std::string> args;
    // Holds the whole stdout once prefixes are stripped, usage text included, compared for
    // equality.
    std::string expectedOut;
    int exitCode;
};

TEST_F(PackerProgram, EchoesOptionsAsGivenAndLogsTheCreateInfo)
{
    Write("a.bin", PatternBytes(64, 1));
    // With nothing asked beyond options, a size error is followed by the usage. When help was
    // already printed, kNothingPacked is logged instead and no second usage follows.
    const std::string kSizeError = "error: Width and height must be positive (-w, -h).\n";
    const std::string kNothingPacked = "error: Nothing packed: width and height must be positive (-w, -h).\n";
    // In these cases an error about a value is logged right after the echo of its option, and
    // later options are still echoed. The block comes after all echoes, and then any request-level
    // error.
    const SLogCase cases[] = {
        {"no arguments: the block, then the usage text", {}, CreateInfoBlock() + kSizeError + kUsage, 1},
        {"numbers must be whole: each refusal names its text",
         {"-w", "512.9", "-h", "256", "-l", "x"},
         Lines({"info: -w arg 512.9", "error: Width '512.9' is not a whole number from 1 to 2147483647 (-w).",
                "info: -h arg 256", "info: -l arg x",
                "error: Level count 'x' is not a whole number from 1 to 31 (-l)."}) +
             CreateInfoBlock("0", "256"),
         1},
        // Help alone is the whole run; -help is help too, not a height of "elp".
        {"--help alone: the usage once", {"--help"}, kUsage, 0},
        {"-q alone", {"-q"}, kUsage, 0},
        {"-help alone", {"-help"}, kUsage, 0},
        {"help asked for twice: the usage once", {"--help", "-q"}, kUsage, 0},
        {"-qq: the usage once", {"-qq"}, kUsage, 0},
        {"help with an option that asks for nothing to pack", {"-help", "-c"}, kUsage + Lines({"info: -c"}), 0},
        // Help with something to pack goes on to pack it, and says why it
        // packed nothing when the size is missing, without a second usage.
        {"help with a size to pack but not all of it", {"-help", "-w", "4"},
         kUsage + Lines({"info: -w arg 4"}) + CreateInfoBlock("4", "0") + kNothingPacked, 1},
        {"help with an output and an input but no size", {"-help", "-o", "out.ktx", "-i", "a.bin"},
         kUsage + Lines({"info: -o arg out.ktx", "info: -i arg a.bin"}) +
             CreateInfoBlock("0", "0", "8058", false, false, "out.ktx", {"a.bin"}) + kNothingPacked,
         1},
        {"help with a whole request packs it", {"-help", "-w", "4", "-h", "4", "-i", "a.bin", "-o", "out.ktx"},
         kUsage + Lines({"info: -w arg 4", "info: -h arg 4", "info: -i arg a.bin", "info: -o arg out.ktx"}) +
             CreateInfoBlock("4", "4", "8058", false, false, "out.ktx", {"a.bin"}),
         0},
        {"-h with a value that is no number", {"-h", "elp"},
         Lines({"info: -h arg elp", "error: Height 'elp' is not a whole number from 1 to 2147483647 (-h)."}) +
             CreateInfoBlock(),
         1},
        {"-q prints the usage in place and packing goes on",
         {"-w", "4", "-q", "-h", "4", "-i", "a.bin", "-o", "out.ktx"},
         Lines({"info: -w arg 4"}) + kUsage +
             Lines({"info: -h arg 4", "info: -i arg a.bin", "info: -o arg out.ktx"}) +
             CreateInfoBlock("4", "4", "8058", false, false, "out.ktx", {"a.bin"}),
         0},
        {"the four spellings of a width",
         {"-w", "4", "-w4", "--width", "4", "--width=4", "-h4", "-ia.bin", "--output=out.ktx"},
         Lines({"info: -w arg 4", "info: -w arg 4", "info: -w arg 4", "info: -w arg 4", "info: -h arg 4",
                "info: -i arg a.bin", "info: -o arg out.ktx"}) +
             CreateInfoBlock("4", "4", "8058", false, false, "out.ktx", {"a.bin"}),
         0},
        {"scanning stops at the first non-option, which is refused", {"a.bin", "-w", "4", "-h", "4"},
         CreateInfoBlock() + "error: Unexpected argument 'a.bin': input files are given with -i.\n", 1},
        {"an argument may begin with a hyphen",
         {"-w", "4", "-h", "4", "-o", "-out.ktx", "-i", "a.bin"},
         Lines({"info: -w arg 4", "info: -h arg 4", "info: -o arg -out.ktx", "info: -i arg a.bin"}) +
             CreateInfoBlock("4", "4", "8058", false, false, "-out.ktx", {"a.bin"}),
         0},
        {"later options override, every -i adds, surplus inputs are listed and refused",
         {"-w", "4", "-h", "4", "-f", "RGB8", "-f", "SRGBA8", "-o", "first.ktx", "-o", "out.ktx", "-i", "a.bin,b.bin",
          "-i", "c.bin,", "-i", ""},
         Lines({"info: -w arg 4", "info: -h arg 4", "info: -f arg RGB8", "info: -f arg SRGBA8",
                "info: -o arg first.ktx", "info: -o arg out.ktx", "info: -i arg a.bin,b.bin", "info: -i arg c.bin,",
                "info: -i arg "}) +
             CreateInfoBlock("4", "4", "8c43", false, false, "out.ktx", {"a.bin", "b.bin", "c.bin", ""}) +
             "error: Level count 1 needs 1 input files, 4 given.\n",
         1},
        {"unknown format keyword, -c twice",
         {"-c", "-c", "-f", "rgb8"},
         Lines({"info: -c", "info: -c", "info: -f arg rgb8", "error: Unknown format 'rgb8' (-f)."}) +
             CreateInfoBlock("0", "0", "8058", false, true),
         1},
        {"-m", {"-m", "--mipmap"}, Lines({"info: -m", "info: -m"}) + CreateInfoBlock("0", "0", "8058", true) + kSizeError + kUsage, 1},
        {"after --, nothing is an option", {"--", "-w", "4"},
         CreateInfoBlock() + "error: Unexpected argument '-w': input files are given with -i.\n", 1},
    };
    for (const SLogCase& c : cases) {
        // Removes any out.ktx from an earlier case, so the check below sees only what this case
        // wrote.
        fs::remove(directory / "out.ktx");
        const SRunResult run = Run(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.name;
        EXPECT_EQ(run.out, c.expectedOut) << c.name;
        // Errors go through the log to stdout, so stderr stays empty in every case.
        EXPECT_EQ(run.err, "") << c.name;
        // A run that ends in failure must leave no out.ktx behind.
        if (c.exitCode != 0) {
            EXPECT_FALSE(fs::exists(directory / "out.ktx")) << c.name;
        }
    }
}

// Unknown options, missing values, numbers that are not whole or not in
// range, unknown keywords and arguments left over are errors: each is
// reported with the text given, the block is logged, and nothing is packed.
// A number read loosely would pack a texture of another size.
TEST_F(PackerProgram, OptionErrorsEndTheRun)
{
    // out.ktx holds "old" so each case can show that a refused run leaves it untouched.
    Write("a.bin", PatternBytes(16, 1));
    Write("out.ktx", {'o', 'l', 'd'});
    // This is a complete request that would pack a 2 x 2 RGBA8 texture from a.bin's 2*2*4 = 16
    // bytes. Each case adds one faulty part, so that part alone must stop the run.
    const std::vector<std::string> valid{"-w", "2", "-h", "2", "-i", "a.bin", "-o", "out.ktx"};
    // These are the shared message tails: sides take 1 to 2147483647, and level counts take 1 to
    // 31.
    const std::string side = " is not a whole number from 1 to 2147483647 ";
    const std::string levels = " is not a whole number from 1 to 31 (-l).";
    // The values include text that a loose number reader would take in part ("16px", "4abc", " 2",
    // "0x2", "1e10"), one past 2147483647, zero, negatives and an empty value.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"-Z"}, "error: Unknown option '-Z'."},
        {{"--bogus"}, "error: Unknown option '--bogus'."},
        {{"-f", "BOGUS"}, "error: Unknown format 'BOGUS' (-f)."},
        {{"-f"}, "error: Option '-f' needs a value."},
        {{"--level"}, "error: Option '--level' needs a value."},
        {{"-w", "16px"}, "error: Width '16px'" + side + "(-w)."},
        {{"-w", "4abc"}, "error: Width '4abc'" + side + "(-w)."},
        {{"-h", "4.9"}, "error: Height '4.9'" + side + "(-h)."},
        {{"--width=1e10"}, "error: Width '1e10'" + side + "(-w)."},
        {{"-w", "2147483648"}, "error: Width '2147483648'" + side + "(-w)."},
        {{"-w", "-3"}, "error: Width '-3'" + side + "(-w)."},
        {{"-h", "0"}, "error: Height '0'" + side + "(-h)."},
        {{"-w", " 2"}, "error: Width ' 2'" + side + "(-w)."},
        {{"-w", "0x2"}, "error: Width '0x2'" + side + "(-w)."},
        {{"-h", "inf"}, "error: Height 'inf'" + side + "(-h)."},
        {{"-h", ""}, "error: Height ''" + side + "(-h)."},
        {{"-l", "2.7"}, "error: Level count '2.7'" + levels},
        {{"-l", "0"}, "error: Level count '0'" + levels},
        {{"-l", "-2"}, "error: Level count '-2'" + levels},
        {{"-l", "32"}, "error: Level count '32'" + levels},
        {{"stray"}, "error: Unexpected argument 'stray': input files are given with -i."},
        {{"a.bin", "-c"}, "error: Unexpected argument 'a.bin': input files are given with -i."},
    };
    for (const auto& [extra, error] : cases) {
        std::vector<std::string> args = valid;
        // The faulty part comes after the whole request, so an earlier valid value cannot stand in
        // for it.
        args.insert(args.end(), extra.begin(), extra.end());
        const SRunResult run = Run(args);
        EXPECT_EQ(run.exitCode, 1) << error;
        // Uses find rather than equality, so the error must appear as a complete line somewhere in
        // stdout.
        EXPECT_NE(run.out.find(error + "\n"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("info: create info: \n"), std::string::npos) << error;
        EXPECT_EQ(run.err, "") << error;
        // The old file must survive byte for byte.
        EXPECT_EQ(ReadBytes(directory / "out.ktx"), (std::vector<uint8_t>{'o', 'l', 'd'})) << error;
    }
}

// --- refusals -------------------------------------------------------------

struct SRefusalCase {
    const char* name;
    std::vector<std::string> args;
    std::string errors; // the error lines after the create-info block
    // A non-zero value caps the size of files the run may write. SIGXFSZ stays ignored, so the
    // write past the cap fails with EFBIG and the program reports it.
    rlim_t fileSizeLimit = 0;
};

TEST_F(PackerProgram, RefusesWithAnErrorAndWritesNothing)
{
    // a.bin, b.bin and c.bin fit levels 0, 1 and 2 of a 4 x 4 RGBA8 texture (64, 16 and 4 bytes).
    // short.bin is one byte short of level 0.
    Write("a.bin", PatternBytes(64, 1));
    Write("b.bin", PatternBytes(16, 2));
    Write("c.bin", PatternBytes(4, 3));
    Write("short.bin", PatternBytes(63, 4));
    Write("empty.bin", {});
    // big.bin is a 64 x 64 RGBA32 image of 65536 bytes, far past the 20000-byte cap of the
    // disk-full case.
    Write("big.bin", PatternBytes(64 * 64 * 16, 5));
    fs::create_directory(directory / "folder");
    const std::vector<std::string> size4{"-w", "4", "-h", "4"};
    // Puts -w 4 -h 4 in front of a case's own arguments.
    auto with = [&](std::vector<std::string> more) {
        more.insert(more.begin(), size4.begin(), size4.end());
        return more;
    };
    // The count errors show that the number of inputs is checked before any file is loaded, even a
    // missing one. Loading errors are all listed before one "Texture not written" line. A 4 x 4
    // texture has levels of 4, 2 and 1, so -l 4 is refused.
    const SRefusalCase cases[] = {
        {"no output path", with({"-i", "a.bin"}), "error: No output path given (-o).\n"},
        {"more levels than inputs", with({"-l", "3", "-i", "a.bin,b.bin", "-o", "out.ktx"}),
         "error: Level count 3 needs 3 input files, 2 given.\n"},
        {"a cube map needs six inputs a level", with({"-c", "-i", "a.bin,a.bin,a.bin,a.bin,a.bin", "-o", "out.ktx"}),
         "error: Level count 1 needs 6 input files, 5 given.\n"},
        {"no input at all", with({"-o", "out.ktx"}), "error: Level count 1 needs 1 input files, 0 given.\n"},
        {"more inputs than images, even missing ones", with({"-i", "a.bin,missing.bin", "-o", "out.ktx"}),
         "error: Level count 1 needs 1 input files, 2 given.\n"},
        {"more inputs than a cube map's images", with({"-c", "-i", "a.bin,a.bin,a.bin,a.bin,a.bin,a.bin,a.bin", "-o", "out.ktx"}),
         "error: Level count 1 needs 6 input files, 7 given.\n"},
        {"a missing input: every image still tried",
         with({"-l", "3", "-i", "a.bin,missing.bin,c.bin", "-o", "out.ktx"}),
         "error: Can not load file. 'missing.bin' - No such file or directory.\nerror: Texture not written. 'out.ktx'\n"},
        {"an empty path from a trailing comma", with({"-l", "2", "-i", "a.bin,", "-o", "out.ktx"}),
         "error: Can not load file. '' - No such file or directory.\nerror: Texture not written. 'out.ktx'\n"},
        {"a folder as input", with({"-i", "folder", "-o", "out.ktx"}),
         "error: Can not load file. 'folder' - not a file.\nerror: Texture not written. 'out.ktx'\n"},
        {"an input one byte short", with({"-i", "short.bin", "-o", "out.ktx"}),
         "error: Can not set image of level 0, face 0 from file. 'short.bin' (63 bytes, 64 expected)\n"
         "error: Texture not written. 'out.ktx'\n"},
        {"an empty input", with({"-i", "empty.bin", "-o", "out.ktx"}),
         "error: Can not set image of level 0, face 0 from file. 'empty.bin' (0 bytes, 64 expected)\n"
         "error: Texture not written. 'out.ktx'\n"},
        {"level inputs swapped", with({"-l", "2", "-i", "b.bin,a.bin", "-o", "out.ktx"}),
         "error: Can not set image of level 0, face 0 from file. 'b.bin' (16 bytes, 64 expected)\n"
         "error: Can not set image of level 1, face 0 from file. 'a.bin' (64 bytes, 16 expected)\n"
         "error: Texture not written. 'out.ktx'\n"},
        {"more levels than the size has", with({"-l", "4", "-i", "a.bin,b.bin,c.bin,c.bin", "-o", "out.ktx"}),
         "error: Level count 4 is more than a 4 x 4 texture has: 3 (-l).\n"},
        {"levels given and asked to be generated", with({"-m", "-l", "3", "-i", "a.bin,b.bin,c.bin", "-o", "out.ktx"}),
         "error: -m leaves the MIP levels to the file's reader, so it takes one level, not 3 (-m, -l).\n"},
        {"a cube map that is not square", {"-c", "-w", "4", "-h", "2", "-i", "a,a,a,a,a,a", "-o", "out.ktx"},
         "error: A cube map needs square faces, and 4 x 2 is not square (-c, -w, -h).\n"},
        {"too large for KTX 1", {"-w", "65536", "-h", "65536", "-i", "a.bin", "-o", "out.ktx"},
         "error: Can not create texture. The texture is too large for a KTX 1.1 file.\n"},
        {"the largest width", {"-w", "2147483647", "-h", "1", "-i", "a.bin", "-o", "out.ktx"},
         "error: Can not create texture. The texture is too large for a KTX 1.1 file.\n"},
        {"output folder missing", with({"-i", "a.bin", "-o", "nowhere/out.ktx"}),
         "error: Can not write file. 'nowhere/out.ktx' - cannot open: No such file or directory.\n"},
        {"output is a folder", with({"-i", "a.bin", "-o", "folder"}), "error: Can not write file. 'folder' - is a directory.\n"},
        {"the disk fills up while writing",
         {"-f", "RGBA32", "-w", "64", "-h", "64", "-i", "big.bin", "-o", "out.ktx"},
         "error: Can not write file. 'out.ktx' - File too large.\n", 20000},
        {"a full device", with({"-i", "a.bin", "-o", "/dev/full"}),
         "error: Can not write file. '/dev/full' - No space left on device.\n"},
    };
    const std::vector<uint8_t> previous{'o', 'l', 'd'};
    for (const SRefusalCase& c : cases) {
        // A file left from an earlier run survives a refused run, a failed
        // write included: it is replaced only by a complete file.
        Write("out.ktx", previous);
        // fileSizeLimit is 0 in every case but the disk-full one.
        const SRunResult run = Run(c.args, c.fileSizeLimit);
        EXPECT_EQ(run.exitCode, 1) << c.name;
        const size_t block = run.out.find("info: create info: \n");
        ASSERT_NE(block, std::string::npos) << c.name;
        // Everything from the first error onward must equal the expected error lines exactly.
        const size_t errors = run.out.find("error: ");
        ASSERT_NE(errors, std::string::npos) << c.name << "\n" << run.out;
        EXPECT_EQ(run.out.substr(errors), c.errors) << c.name;
        EXPECT_EQ(ReadBytes(directory / "out.ktx"), previous) << c.name;
        // No save temporary may be left in the directory, even after a failed write.
        EXPECT_FALSE(zyntest::HoldsSaveTemporary(directory)) << c.name;
        EXPECT_EQ(run.err, "") << c.name;
    }
    // After the write attempt, /dev/full must still be a character device.
    EXPECT_TRUE(fs::is_character_file("/dev/full")) << "a device written to stays";
}

// A name whose extension asks for another kind of file than KTX 1.1 (another
// texture container, ZYN included, or a picture the library reads or writes:
// every file kind but KTX 1.1) is refused before anything is loaded, and
// nothing is written under it; .ktx in any case, a name without extension,
// one with an extension no program gives a meaning and a dot in a folder's
// name are written as asked.
TEST_F(PackerProgram, RefusesAnOutputNameOfAnotherFileKind)
{
    Write("a.bin", PatternBytes(64, 1));
    // The dot in this folder's name checks that only the last path part can give an extension.
    fs::create_directory(directory / "v1.d");
    struct SCase {
        std::string Output;
        std::string Named; // the extension refused, empty when it packs
    };
    // The refused names report the extension in lower case (KTX2 gives ktx2). Only the last
    // extension counts: t.ktx.bak and t.png.ktx pack. "psbx" is not "psb", so t.psbx packs.
    std::vector<SCase> cases = {
        {"t.KTX2", "ktx2"}, {"t.Psb", "psb"}, {"t.ktx", ""},      {"t.KTX", ""},      {"t", ""},
        {"t.bin", ""},      {"t.ktx.bak", ""}, {"v1.d/t", ""},    {"t.png.ktx", ""},  {"t.psbx", ""},
    };
    // Adds one refused name for every library file kind other than ktx, so each entry of
    // kFileKinds is covered.
    for (const zyntexture::SFileKind& kind : zyntexture::kFileKinds)
        if (kind.Extension != "ktx")
            cases.push_back({"t." + std::string(kind.Extension), std::string(kind.Extension)});
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.Output);
        const SRunResult run = Run({"-w", "4", "-h", "4", "-i", "a.bin", "-o", c.Output});
        EXPECT_EQ(run.err, "");
        if (c.Named.empty()) {
            EXPECT_EQ(run.exitCode, 0) << run.out;
            EXPECT_EQ(run.out.find("error: "), std::string::npos) << run.out;
            const std::optional<SKtx1File> packed = ReadOutput(c.Output);
            ASSERT_TRUE(packed.has_value());
            EXPECT_EQ(packed->glInternalFormat, 0x8058u);
            // Removed so that later cases start without it.
            fs::remove(directory / c.Output);
            continue;
        }
        EXPECT_EQ(run.exitCode, 1);
        const size_t errors = run.out.find("error: ");
        ASSERT_NE(errors, std::string::npos) << run.out;
        EXPECT_EQ(run.out.substr(errors), std::string("error: TexelPacker writes KTX 1.1 files, and -o ") + c.Output +
                                                  " names a ." + c.Named + " file. Give -o a .ktx name.\n");
        // Nothing may be written under a refused name, not even a partial file.
        EXPECT_FALSE(fs::exists(directory / c.Output));
        EXPECT_FALSE(zyntest::HoldsSaveTemporary(directory));
    }
}

// The kinds of file TexelPacker tells apart by name are the library's own:
// the containers it saves other than ZYN and the pictures it writes, each in
// its writer's order, and every extension selects the reader its row names,
// in any case. The extension is the one the library reads from a name.
TEST(PackerFileKinds, AreTheLibrarys)
{
    using zyntexture::ZYNTexLibFileRole;
    // The Container and Picture roles must list exactly the library's container and surface-image
    // extensions, in the same order.
    EXPECT_EQ(zyntexture::FileExtensions(ZYNTexLibFileRole::Container), zyntexture::ContainerExtensions());
    EXPECT_EQ(zyntexture::FileExtensions(ZYNTexLibFileRole::Picture), zyntexture::SurfaceImageExtensions());
    for (const zyntexture::SFileKind& kind : zyntexture::kFileKinds) {
        const std::string extension(kind.Extension);
        // The dot in "dir.v2" must not be taken for the extension.
        EXPECT_EQ(zyntexture::ClassifyFileExtension("dir.v2/a." + extension), kind.Reader) << extension;
        // Upper-case extensions must classify the same as lower-case ones.
        EXPECT_EQ(zyntexture::ClassifyFileExtension("A." + zyntexture::ToUpperCopy(extension)), kind.Reader)
            << extension;
    }
    // Only the last extension counts, so a.ktx.bak is classified by ".bak" and gives Image.
    EXPECT_EQ(zyntexture::ClassifyFileExtension("a.ktx.bak"), zyntexture::ZYNTexLibContainerType::Image);
    // LowerFileExtension must agree with lower-casing GetFileExtension in the edge cases: no
    // extension, a trailing dot, a leading dot, a backslash separator, several dots and mixed
    // case.
    for (const char* path : {"a.KTX2", "dir.v2/a", "dir.v2\\a", "a.", "a", ".ktx", "a.b.PNG", "dir/a.Zyn"})
        EXPECT_EQ(zyntexture::LowerFileExtension(path),
                  zyntexture::ToLowerCopy(zyntexture::GetFileExtension(path, std::string())))
            << path;
}

// --- where the file goes ----------------------------------------------------

// An existing file is replaced by the complete new one, a link is followed
// and stays a link, and a device or FIFO is written through and stays what it
// is; no temporary is left anywhere.
TEST_F(PackerProgram, SavesAsOneTransaction)
{
    Write("a.bin", PatternBytes(64, 1));
    const std::vector<std::string> args{"-w", "4", "-h", "4", "-i", "a.bin", "-o"};
    auto runTo = [&](const std::string& output) {
        std::vector<std::string> all = args;
        all.push_back(output);
        return Run(all);
    };
    // A first run into a new name gives the reference bytes that every later target must receive.
    ASSERT_EQ(runTo("fresh.ktx").exitCode, 0);
    const std::vector<uint8_t> expected = ReadBytes(directory / "fresh.ktx");
    ASSERT_TRUE(ParseKtx1(expected).has_value());

    Write("old.ktx", {'o', 'l', 'd'});
    // Uncommon permissions show that replacing the file keeps its mode.
    fs::permissions(directory / "old.ktx", fs::perms(0640));
    EXPECT_EQ(runTo("old.ktx").exitCode, 0);
    EXPECT_EQ(ReadBytes(directory / "old.ktx"), expected);
    EXPECT_EQ(fs::status(directory / "old.ktx").permissions(), fs::perms(0640)) << "permissions kept";

    Write("real.ktx", {'o', 'l', 'd'});
    // link.ktx points at real.ktx. The new bytes must reach real.ktx, and link.ktx must still be a
    // link afterwards.
    fs::create_symlink("real.ktx", directory / "link.ktx");
    EXPECT_EQ(runTo("link.ktx").exitCode, 0);
    EXPECT_TRUE(fs::is_symlink(directory / "link.ktx"));
    EXPECT_EQ(ReadBytes(directory / "real.ktx"), expected);

    // A device must be written through and keep being a device, not be replaced by a regular file.
    const SRunResult null = runTo("/dev/null");
    EXPECT_EQ(null.exitCode, 0) << null.out;
    EXPECT_TRUE(fs::is_character_file("/dev/null"));

    ASSERT_EQ(mkfifo((directory / "pipe").c_str(), 0600), 0);
    std::vector<uint8_t> received;
    // Opening a FIFO for writing blocks until a reader opens it, so the reader starts on its own
    // thread before the run.
    std::thread reader([&] { received = ReadBytes(directory / "pipe"); });
    const SRunResult piped = runTo("pipe");
    reader.join();
    EXPECT_EQ(piped.exitCode, 0) << piped.out;
    EXPECT_EQ(received, expected);
    EXPECT_TRUE(fs::is_fifo(directory / "pipe"));
    // No save temporary may remain after any of the five targets.
    EXPECT_FALSE(zyntest::HoldsSaveTemporary(directory));
}

// A run ended by a signal while it writes leaves the old file and no
// temporary, and ends by that signal. SIGXFSZ comes from the kernel at the
// write that passes the file size limit; the others come from outside at the
// first write once the temporary is there. All land in the middle of the save.
TEST_F(PackerProgram, SignalDuringTheWriteLeavesTheOldFile)
{
    // 1024*1024 bytes is exactly 256 x 256 RGBA32 texels at 16 bytes each. The save therefore
    // writes over a megabyte, well past the 100000-byte cap.
    Write("big.bin", PatternBytes(1024 * 1024, 3));
    const std::vector<std::string> args{"-f", "RGBA32", "-w", "256", "-h", "256", "-i", "big.bin", "-o", "out.ktx"};
    const std::vector<uint8_t> previous{'o', 'l', 'd'};

    Write("out.ktx", previous);
    // SIGXFSZ is left at its default here, so the write past 100000 bytes kills the run.
    // RunProgram reports a signal death as 128 plus the signal number.
    const SRunResult limited = Run(args, 100000, false);
    EXPECT_EQ(limited.exitCode, 128 + SIGXFSZ);
    EXPECT_EQ(ReadBytes(directory / "out.ktx"), previous);
    EXPECT_FALSE(zyntest::HoldsSaveTemporary(directory));

    // Builds the full command line, program first, as RunAndSignalWhileWriting takes it.
    std::vector<std::string> command{kPacker};
    command.insert(command.end(), args.begin(), args.end());
    for (int signal : zyntest::SignalsThatEndAProcess()) {
        SCOPED_TRACE(strsignal(signal));
        Write("out.ktx", previous);
        // The result is checked as a wait status: the run must have died by exactly the signal
        // sent, and the old file and no temporary must remain.
        const int status = zyntest::RunAndSignalWhileWriting(directory.string(), signal, command);
        ASSERT_NE(status, -1) << "the run could not be traced, or wrote nothing once its temporary was there";
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        EXPECT_EQ(ReadBytes(directory / "out.ktx"), previous);
        EXPECT_FALSE(zyntest::HoldsSaveTemporary(directory));
    }
}

TEST_F(PackerProgram, MipmapAsksTheReaderToGenerateLevels)
{
    Write("a.bin", PatternBytes(64, 1));
    // Packs one level with -m.
    ASSERT_EQ(Run({"-m", "-w", "4", "-h", "4", "-i", "a.bin", "-o", "out.ktx"}).exitCode, 0);
    const std::optional<SKtx1File> file = ReadOutput();
    ASSERT_TRUE(file.has_value());
    // The file's level count field must be 0.
    EXPECT_EQ(file->numberOfMipmapLevels, 0u) << "0 levels: generate the chain on load";
    // Level 0 must still hold the input unchanged. The input is rebuilt with seed 1, since
    // PatternBytes gives the same bytes for the same count and seed.
    EXPECT_EQ(file->levels.at(0).images, PatternBytes(64, 1));
}

} // namespace
