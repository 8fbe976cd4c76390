// TexelPacker's KTX 1.1 files against the ones ZYNTexLib writes for the same
// texels. The library adds a "KTXorientation" pair (TexelPacker writes no
// key/value data, and a file without the key reads as the same orientation,
// S=r,T=d), so that pair is cut out of the library's file before comparing.
#include "PackerTestSupport.h"

#include "ZYNTexLib/Texture.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using namespace packertest;
using namespace zyntexture;

// keyword is the format passed to the packer's -f; pixel format, channel type and colour space
// describe the same texels to the library; texelSize is bytes per texel, size the square side.
struct SComparisonCase {
    const char* name;
    const char* keyword;
    uint64_t pixelFormat;
    uint32_t channelType;
    uint32_t colourSpace;
    uint32_t texelSize;
    uint32_t size;
    uint32_t levels;
    bool cubemap;
};

// The library's file with its key/value data removed and bytesOfKeyValueData 0.
std::vector<uint8_t> WithoutKeyValueData(const std::vector<uint8_t>& file, std::vector<uint8_t>& keyValueData)
{
    // A file shorter than the 64-byte header is returned unchanged, and keyValueData is left as it
    // was.
    if (file.size() < 64)
        return file;
    // bytesOfKeyValueData is the header's last word, at offset 60.
    const uint32_t bytes = LoadU32(file.data() + 60);
    // Comparing with the bytes left after the header avoids overflow in 64 + bytes; a count larger
    // than the file returns the file unchanged.
    if (file.size() - 64 < bytes)
        return file;
    keyValueData.assign(file.begin() + 64, file.begin() + 64 + bytes);
    std::vector<uint8_t> stripped(file.begin(), file.begin() + 64);
    // Zeroes offsets 60 to 63, setting bytesOfKeyValueData to 0.
    std::fill(stripped.begin() + 60, stripped.end(), 0);
    stripped.insert(stripped.end(), file.begin() + 64 + bytes, file.end());
    return stripped;
}

// The "KTXorientation" pair with the value S=r,T=d: size, key, NUL, value, NUL, padding.
std::vector<uint8_t> OrientationPair()
{
    // Key (14 characters), NUL, value (7 characters) and NUL make 23 bytes; the explicit length
    // keeps both NULs in the string.
    const std::string text("KTXorientation\0S=r,T=d\0", 23);
    std::vector<uint8_t> pair(text.begin(), text.end());
    // The 32-bit size 23, stored low byte first.
    pair.insert(pair.begin(), {23, 0, 0, 0});
    // One padding byte brings the pair to 24 bytes, a multiple of 4.
    pair.push_back(0);
    return pair;
}

TEST(LibraryKtxComparison, SameBytesAsTheLibraryWriterApartFromKeys)
{
    const SComparisonCase cases[] = {
        {"RGBA8 8x8, 2 levels", "RGBA8", PixelFormats::RGBA8, UnsignedByteNorm, eLinearRGB, 4, 8, 2, false},
        {"SRGB8 6x6 cube (padded rows)", "SRGB8", PixelFormats::RGB8, UnsignedByteNorm, esRGB, 3, 6, 1, true},
        {"RGB16 half float 5x5, 3 levels", "RGB16", PixelFormats::RGB16, SignedFloat, eLinearRGB, 6, 5, 3, false},
        {"RGBA32 float 4x4 cube, 3 levels", "RGBA32", PixelFormats::RGBA32, SignedFloat, eLinearRGB, 16, 4, 3, true},
    };
    const fs::path directory = FreshTestDirectory();
    for (const SComparisonCase& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t faces = c.cubemap ? 6 : 1;
        CZYNTextureHeader header(c.pixelFormat, c.size, c.size, c.colourSpace, c.channelType);
        header.Header.NumFaces = faces;
        header.Header.NumMIPMaps = c.levels;
        CZYNTexture texture(header);
        ASSERT_FALSE(texture.Data.empty());

        std::vector<std::string> names;
        for (uint32_t level = 0; level < c.levels; ++level) {
            for (uint32_t face = 0; face < faces; ++face) {
                // Each level halves the side, down to no less than 1.
                const uint32_t side = std::max(1u, c.size >> level);
                // Each image gets its own pattern (100 plus its index), so an image put in the
                // wrong slot shows.
                const std::vector<uint8_t> image = PatternBytes(size_t(side) * side * c.texelSize, 100 + uint32_t(names.size()));
                // The library's size for one image of the level must equal the tightly packed
                // size, or the copy below would overrun or fall short.
                ASSERT_EQ(texture.GetDataSize(int32_t(level), false, false), image.size());
                std::copy(image.begin(), image.end(), texture.GetDataPtr(level, 0, face, 0));
                // Inputs are numbered level by level and face by face within each level, and the
                // comma list passed with -i keeps that order.
                names.push_back("in" + std::to_string(names.size()) + ".bin");
                WriteBytes(directory / names.back(), image);
            }
        }

        std::ostringstream stream;
        ASSERT_TRUE(texture.WriteKTX1File(stream));
        const std::string text = stream.str();

        std::string list = names[0];
        for (size_t i = 1; i < names.size(); ++i)
            list += "," + names[i];
        const std::string side = std::to_string(c.size);
        std::vector<std::string> args{"-f", c.keyword, "-w", side, "-h", side, "-l", std::to_string(c.levels),
                                      "-i", list, "-o", "out.ktx"};
        if (c.cubemap)
            args.insert(args.begin(), "-c");
        // Run in the directory that holds the inputs, so the bare file names given to -i and -o
        // resolve there.
        ASSERT_EQ(RunProgram(kPacker, args, directory).exitCode, 0);

        std::vector<uint8_t> keyValueData;
        const std::vector<uint8_t> library =
            WithoutKeyValueData(std::vector<uint8_t>(text.begin(), text.end()), keyValueData);
        // The only key/value data the library wrote must be the orientation pair.
        EXPECT_EQ(keyValueData, OrientationPair());
        // With that pair cut out, the packer's file must match the library's byte for byte.
        EXPECT_EQ(ReadBytes(directory / "out.ktx"), library);
    }
}

} // namespace
