/*
 * Tests ktxTexture1 creation, image setting and writing. Each case starts from create info built
 * by Info2D and edited by a lambda. Create wraps ktxTexture1_Create in a TexturePtr, so every
 * texture is destroyed at the end of its scope. The write tests read the written file back with
 * ParseKtx1 and compare its header words and level images with the texture's own storage bytes. A
 * final test checks that a write that fails keeps the old file and leaves no new one.
 */
#include "PackerTestSupport.h"
#include "ktx.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using namespace packertest;

// Deleter for TexturePtr, so a texture is released with ktxTexture_Destroy when its pointer goes
// out of scope.
struct SDestroy {
    void operator()(ktxTexture1* texture) const { ktxTexture_Destroy(texture); }
};
using TexturePtr = std::unique_ptr<ktxTexture1, SDestroy>;

// Fills only the size, count and format fields the tests need; cases that need arrays, mipmap
// generation or other dimensions change the result afterwards.
ktxTextureCreateInfo Info2D(uint32_t internalFormat, uint32_t width, uint32_t height, uint32_t levels)
{
    ktxTextureCreateInfo info;
    info.glInternalformat = internalFormat;
    info.baseWidth = width;
    info.baseHeight = height;
    info.baseDepth = 1;
    info.numDimensions = 2;
    info.numLevels = levels;
    info.numLayers = 1;
    info.numFaces = 1;
    return info;
}

// Uses EXPECT rather than ASSERT because gtest's ASSERT macros cannot be used in a function that
// returns a value; on failure it returns a null pointer, which callers check with ASSERT_NE.
TexturePtr Create(const ktxTextureCreateInfo& info)
{
    ktxTexture1* texture = nullptr;
    EXPECT_EQ(ktxTexture1_Create(&info, KTX_TEXTURE_CREATE_ALLOC_STORAGE, &texture), KTX_SUCCESS);
    return TexturePtr(texture);
}

// A name for failure messages, one edit to the valid base info, and the error code creation must
// return after that edit.
struct SCreateCase {
    const char* name;
    std::function<void(ktxTextureCreateInfo&)> change;
    KTX_error_code expected;
};

TEST(KtxTexture1, CreateRefusesWhatItCannotWrite)
{
    // Worked limits: an 8x8 image allows 1 + log2(8) = 4 levels, so 5, 33 and 0xFFFFFFFF are
    // refused; a cube needs square faces, so 8x4 fails; 65536 x 65536 at four bytes a texel is
    // 2^34 bytes, past the 32-bit image size.
    const SCreateCase cases[] = {
        {"GL_RGB16 (normalised, not packed)", [](auto& i) { i.glInternalformat = 0x8054; }, KTX_UNSUPPORTED_TEXTURE_TYPE},
        {"BC1", [](auto& i) { i.glInternalformat = 0x83F0; }, KTX_UNSUPPORTED_TEXTURE_TYPE},
        {"width 0", [](auto& i) { i.baseWidth = 0; }, KTX_INVALID_VALUE},
        {"height 0", [](auto& i) { i.baseHeight = 0; }, KTX_INVALID_VALUE},
        {"depth 0", [](auto& i) { i.baseDepth = 0; }, KTX_INVALID_VALUE},
        {"levels 0", [](auto& i) { i.numLevels = 0; }, KTX_INVALID_VALUE},
        {"layers 0", [](auto& i) { i.numLayers = 0; }, KTX_INVALID_VALUE},
        {"faces 0", [](auto& i) { i.numFaces = 0; }, KTX_INVALID_VALUE},
        {"faces 2", [](auto& i) { i.numFaces = 2; }, KTX_INVALID_VALUE},
        {"dimensions 0", [](auto& i) { i.numDimensions = 0; }, KTX_INVALID_VALUE},
        {"dimensions 4", [](auto& i) { i.numDimensions = 4; }, KTX_INVALID_VALUE},
        {"1-D, 8 rows", [](auto& i) { i.numDimensions = 1; }, KTX_INVALID_OPERATION},
        {"2-D, depth 2", [](auto& i) { i.baseDepth = 2; }, KTX_INVALID_OPERATION},
        {"cube 8x4", [](auto& i) { i.numFaces = 6; i.baseHeight = 4; }, KTX_INVALID_OPERATION},
        {"cube 3-D", [](auto& i) { i.numFaces = 6; i.numDimensions = 3; }, KTX_INVALID_OPERATION},
        {"5 levels for 8x8", [](auto& i) { i.numLevels = 5; }, KTX_INVALID_OPERATION},
        {"33 levels", [](auto& i) { i.numLevels = 33; }, KTX_INVALID_OPERATION},
        {"levels from int -1", [](auto& i) { i.numLevels = 0xFFFFFFFFu; }, KTX_INVALID_OPERATION},
        {"2 levels to generate from", [](auto& i) { i.numLevels = 2; i.generateMipmaps = true; }, KTX_INVALID_OPERATION},
        {"layers without an array", [](auto& i) { i.numLayers = 2; }, KTX_INVALID_OPERATION},
        // 16 GiB in level 0: beyond the 32-bit imageSize, refused before allocating.
        {"65536 x 65536 RGBA8", [](auto& i) { i.baseWidth = i.baseHeight = 65536; }, KTX_FILE_OVERFLOW},
        {"int max width", [](auto& i) { i.baseWidth = 0x7FFFFFFF; i.baseHeight = 0x7FFFFFFF; }, KTX_FILE_OVERFLOW},
    };
    // Each case starts again from a valid 8x8 one-level info, so only the one edit can cause the
    // refusal.
    for (const SCreateCase& c : cases) {
        ktxTextureCreateInfo info = Info2D(0x8058, 8, 8, 1);
        c.change(info);
        ktxTexture1* texture = nullptr;
        EXPECT_EQ(ktxTexture1_Create(&info, KTX_TEXTURE_CREATE_ALLOC_STORAGE, &texture), c.expected) << c.name;
        // A refused create must leave the output pointer null, so no half-built texture escapes.
        EXPECT_EQ(texture, nullptr) << c.name;
        ktxTexture_Destroy(texture);
    }
    ktxTextureCreateInfo info = Info2D(0x8058, 8, 8, 1);
    ktxTexture1* texture = nullptr;
    // Creating without storage is refused, and a null info or null output pointer gives
    // KTX_INVALID_VALUE; the pointer stays null through all three calls.
    EXPECT_EQ(ktxTexture1_Create(&info, KTX_TEXTURE_CREATE_NO_STORAGE, &texture), KTX_INVALID_OPERATION);
    EXPECT_EQ(ktxTexture1_Create(nullptr, KTX_TEXTURE_CREATE_ALLOC_STORAGE, &texture), KTX_INVALID_VALUE);
    EXPECT_EQ(ktxTexture1_Create(&info, KTX_TEXTURE_CREATE_ALLOC_STORAGE, nullptr), KTX_INVALID_VALUE);
    EXPECT_EQ(texture, nullptr);
}

TEST(KtxTexture1, CreateAcceptsEveryLevelDownToOneTexel)
{
    // 1 + floor(log2(largest side)) levels: 4 for 8x3, 1 for 1x1, 3 for a 4x4 cube.
    ktxTextureCreateInfo info = Info2D(0x8058, 8, 3, 4);
    // 8x3 takes 1 + floor(log2 8) = 4 levels, the most it allows.
    EXPECT_NE(Create(info), nullptr);
    EXPECT_NE(Create(Info2D(0x8814, 1, 1, 1)), nullptr);
    info = Info2D(0x881A, 4, 4, 3);
    info.numFaces = 6;
    TexturePtr cube = Create(info);
    ASSERT_NE(cube, nullptr);
    EXPECT_TRUE(cube->isCubemap);
    // Six faces of 8-byte texels over the 4x4, 2x2 and 1x1 levels: 6 * 8 * 21 = 1008 bytes.
    EXPECT_EQ(cube->dataSize, 6u * 8 * (16 + 4 + 1));
}

TEST(KtxTexture1, StoragePadsRowsAndSetImageCopiesRowByRow)
{
    // GL_RGB8 5x3 with 2 levels: rows of 15 bytes padded to 16, then 2x1 rows of 6 padded to 8.
    TexturePtr texture = Create(Info2D(0x8051, 5, 3, 2));
    ASSERT_NE(texture, nullptr);
    // Level 0 is 3 rows of 16 bytes, 48 in all; level 1 is one 2x1 row of 6 bytes padded to 8.
    ASSERT_EQ(texture->dataSize, 48u + 8u);
    const std::vector<uint8_t> zero(56, 0);
    // New storage starts zeroed, padding included.
    EXPECT_EQ(std::vector<uint8_t>(texture->pData, texture->pData + 56), zero);

    // The images are passed tightly packed: 5 * 3 * 3 = 45 bytes and 2 * 1 * 3 = 6 bytes, with
    // different patterns so that a swap between levels shows.
    const std::vector<uint8_t> level0 = PatternBytes(45, 1);
    const std::vector<uint8_t> level1 = PatternBytes(6, 2);
    // Level 1 is set before level 0 to show that setting one level leaves the other's bytes alone.
    ASSERT_EQ(ktxTexture_SetImageFromMemory(texture.get(), 1, 0, 0, level1.data(), level1.size()), KTX_SUCCESS);
    ASSERT_EQ(ktxTexture_SetImageFromMemory(texture.get(), 0, 0, 0, level0.data(), level0.size()), KTX_SUCCESS);

    std::vector<uint8_t> expected;
    // Each 15-byte source row is followed by one zero pad byte; level 1's six bytes are followed
    // by two.
    for (int row = 0; row < 3; ++row) {
        expected.insert(expected.end(), level0.begin() + row * 15, level0.begin() + row * 15 + 15);
        expected.push_back(0);
    }
    expected.insert(expected.end(), level1.begin(), level1.end());
    expected.insert(expected.end(), {0, 0});
    EXPECT_EQ(std::vector<uint8_t>(texture->pData, texture->pData + 56), expected);
}

TEST(KtxTexture1, SetImageRefusesAndLeavesStorageUnchanged)
{
    // A 4x4 cube with 2 levels, whose level 0 face takes 64 bytes; level 1 would take 16.
    ktxTextureCreateInfo info = Info2D(0x8058, 4, 4, 2);
    info.numFaces = 6;
    TexturePtr texture = Create(info);
    ASSERT_NE(texture, nullptr);
    const std::vector<uint8_t> image = PatternBytes(64, 3);
    const struct {
        const char* name;
        uint32_t level, layer, face;
        size_t size;
    } cases[] = {
        {"level 2", 2, 0, 0, 64},    {"layer 1", 0, 1, 0, 64},    {"face 6", 0, 0, 6, 64},
        {"one byte short", 0, 0, 0, 63}, {"one byte over", 0, 0, 0, 65}, {"level 1 given level 0's size", 1, 0, 0, 64},
        {"empty", 0, 0, 0, 0},
    };
    // Level 2, layer 1 and face 6 are out of range, and any size other than the image's exact one
    // is refused.
    for (const auto& c : cases) {
        EXPECT_EQ(ktxTexture_SetImageFromMemory(texture.get(), c.level, c.layer, c.face, image.data(), c.size),
                  KTX_INVALID_OPERATION)
            << c.name;
    }
    // After all the refusals the storage must still be all zero, as Create left it.
    const std::vector<uint8_t> zero(texture->dataSize, 0);
    EXPECT_EQ(std::vector<uint8_t>(texture->pData, texture->pData + texture->dataSize), zero);
    EXPECT_EQ(ktxTexture_SetImageFromMemory(nullptr, 0, 0, 0, image.data(), 64), KTX_INVALID_VALUE);
}

// The expected header words in the order listed here, and the imageSize written before each level.
struct SHeaderCase {
    const char* name;
    ktxTextureCreateInfo info;
    // glType, glTypeSize, glFormat, glInternalFormat, glBaseInternalFormat, pixelWidth,
    // pixelHeight, pixelDepth, numberOfArrayElements, numberOfFaces, numberOfMipmapLevels
    uint32_t fields[11];
    std::vector<uint32_t> imageSizes;
};

// Takes the info by value, so a case can be built inline from an Info2D result with one edit.
ktxTextureCreateInfo WithChange(ktxTextureCreateInfo info, const std::function<void(ktxTextureCreateInfo&)>& change)
{
    change(info);
    return info;
}

TEST(KtxTexture1, WritesHeaderAndImagesAsStored)
{
    // Worked sizes: RGB16F 3x1 is 18 bytes padded to 20; a 1-D texture writes pixelHeight 0, a 2-D
    // one pixelDepth 0, a non-array numberOfArrayElements 0, and a texture to be mipmapped on load
    // writes 0 levels. The cube's 64 is one 2x2 face of 16-byte texels; the array of 3 cubes
    // writes 3 * 6 * 4 = 72 for the whole level.
    const SHeaderCase cases[] = {
        {"RGB8 5x3, 2 levels", Info2D(0x8051, 5, 3, 2),
         {0x1401, 1, 0x1907, 0x8051, 0x1907, 5, 3, 0, 0, 1, 2}, {48, 8}},
        {"SRGB8_ALPHA8 4x4", Info2D(0x8C43, 4, 4, 1), {0x1401, 1, 0x1908, 0x8C43, 0x1908, 4, 4, 0, 0, 1, 1}, {64}},
        {"SRGB8 2x2", Info2D(0x8C41, 2, 2, 1), {0x1401, 1, 0x1907, 0x8C41, 0x1907, 2, 2, 0, 0, 1, 1}, {16}},
        {"RGB16F 3x1", Info2D(0x881B, 3, 1, 1), {0x140B, 2, 0x1907, 0x881B, 0x1907, 3, 1, 0, 0, 1, 1}, {20}},
        {"RGBA32F cube 2x2, 2 levels", WithChange(Info2D(0x8814, 2, 2, 2), [](auto& i) { i.numFaces = 6; }),
         {0x1406, 4, 0x1908, 0x8814, 0x1908, 2, 2, 0, 0, 6, 2}, {64, 16}},
        {"RGB32F 1-D 4", WithChange(Info2D(0x8815, 4, 1, 3), [](auto& i) { i.numDimensions = 1; }),
         {0x1406, 4, 0x1907, 0x8815, 0x1907, 4, 0, 0, 0, 1, 3}, {48, 24, 12}},
        {"RGBA16F 3-D 2x2x2", WithChange(Info2D(0x881A, 2, 2, 1), [](auto& i) { i.numDimensions = 3; i.baseDepth = 2; }),
         {0x140B, 2, 0x1908, 0x881A, 0x1908, 2, 2, 2, 0, 1, 1}, {64}},
        {"RGBA8 array of 3 cubes", WithChange(Info2D(0x8058, 1, 1, 1), [](auto& i) { i.numFaces = 6; i.numLayers = 3; i.isArray = true; }),
         {0x1401, 1, 0x1908, 0x8058, 0x1908, 1, 1, 0, 3, 6, 1}, {72}},
        {"RGBA8 to be mipmapped on load", WithChange(Info2D(0x8058, 4, 4, 1), [](auto& i) { i.generateMipmaps = true; }),
         {0x1401, 1, 0x1908, 0x8058, 0x1908, 4, 4, 0, 0, 1, 0}, {64}},
    };
    // Every case writes out.ktx in this one directory, overwriting the previous case's file.
    const fs::path directory = FreshTestDirectory();
    for (const SHeaderCase& c : cases) {
        TexturePtr texture = Create(c.info);
        ASSERT_NE(texture, nullptr) << c.name;
        // Distinct bytes in the storage itself, padding included, to see that it is written as it lies.
        const std::vector<uint8_t> storage = PatternBytes(texture->dataSize, 7);
        std::copy(storage.begin(), storage.end(), texture->pData);
        const fs::path path = directory / "out.ktx";
        ASSERT_EQ(ktxTexture_WriteToNamedFile(texture.get(), path.c_str()), KTX_SUCCESS) << c.name;

        const std::optional<SKtx1File> file = ParseKtx1(ReadBytes(path));
        ASSERT_TRUE(file.has_value()) << c.name;
        // The endianness word of the KTX 1 format, read as the file holds it.
        EXPECT_EQ(file->endianness, 0x04030201u);
        const uint32_t fields[11] = {file->glType, file->glTypeSize, file->glFormat, file->glInternalFormat,
                                     file->glBaseInternalFormat, file->pixelWidth, file->pixelHeight,
                                     file->pixelDepth, file->numberOfArrayElements, file->numberOfFaces,
                                     file->numberOfMipmapLevels};
        EXPECT_EQ(std::vector<uint32_t>(fields, fields + 11), std::vector<uint32_t>(c.fields, c.fields + 11)) << c.name;
        EXPECT_TRUE(file->keyValueData.empty()) << c.name;
        std::vector<uint32_t> imageSizes;
        std::vector<uint8_t> images;
        // Joining the images of every level must give back the storage byte for byte, padding
        // included, so the writer stores pData as it lies.
        for (const auto& level : file->levels) {
            imageSizes.push_back(level.imageSize);
            images.insert(images.end(), level.images.begin(), level.images.end());
        }
        EXPECT_EQ(imageSizes, c.imageSizes) << c.name;
        EXPECT_EQ(images, storage) << c.name;
    }
}

// A failed write keeps the file that was there and adds none.
TEST(KtxTexture1, FailedWriteKeepsTheOldFile)
{
    const fs::path directory = FreshTestDirectory();
    TexturePtr texture = Create(Info2D(0x8814, 64, 64, 1)); // 64 KiB of texels
    ASSERT_NE(texture, nullptr);

    // Receives the reason for a failed write, read back with DescribeSaveError.
    zyntexture::SSaveError error;
    // A path under a directory that does not exist, an empty path and a path naming a directory
    // all fail to open; a null path is refused as an invalid value.
    EXPECT_EQ(ktxTexture_WriteToNamedFile(texture.get(), (directory / "missing" / "out.ktx").c_str(), &error),
              KTX_FILE_OPEN_FAILED);
    EXPECT_EQ(zyntexture::DescribeSaveError(error), "cannot open: No such file or directory");
    EXPECT_EQ(ktxTexture_WriteToNamedFile(texture.get(), ""), KTX_FILE_OPEN_FAILED);
    EXPECT_EQ(ktxTexture_WriteToNamedFile(texture.get(), directory.c_str(), &error), KTX_FILE_OPEN_FAILED);
    EXPECT_EQ(zyntexture::DescribeSaveError(error), "is a directory");
    EXPECT_EQ(ktxTexture_WriteToNamedFile(texture.get(), nullptr), KTX_INVALID_VALUE);

    // A file size limit makes the writes fail part way (EFBIG instead of SIGXFSZ).
    const fs::path path = directory / "partial.ktx";
    // An old three-byte file that the failed write must leave untouched.
    WriteBytes(path, {1, 2, 3});
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto* previousHandler = signal(SIGXFSZ, SIG_IGN);
    // 10000 bytes is far below the 64 KiB of texels, so the write runs out of room part way.
    const rlimit limit{10000, saved.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    const KTX_error_code result = ktxTexture_WriteToNamedFile(texture.get(), path.c_str(), &error);
    // The limit and the signal handler are restored straight after the write, before any check can
    // end the test early.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previousHandler);
    EXPECT_EQ(result, KTX_FILE_WRITE_ERROR);
    EXPECT_EQ(zyntexture::DescribeSaveError(error), "File too large");
    EXPECT_EQ(ReadBytes(path), (std::vector<uint8_t>{1, 2, 3}));
    // The directory holds only the old file: the failed write left no temporary, and the missing
    // and empty paths created nothing.
    EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(directory), fs::directory_iterator()),
              std::vector<fs::path>{path});
}

} // namespace
