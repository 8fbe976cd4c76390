// Running out of memory while an ordinary image is written or read. Every
// allocation through operator new, and every block of the image codecs
// (stb_image's and stb_image_write's, which come from malloc), that the
// calling thread makes during one save or load is failed in turn: each such
// run throws std::bad_alloc and leaves no file behind, or ends as a run with
// memory to spare does. Under the sanitizers a write through a buffer that
// failed to grow, or a block left behind, is reported.
#include "IOTestSupport.h"
#include "FailingAllocations.h"
#include "FileFormats/ImageWriterMemory.h"
#include "TestHooks.h"

#include "ZYNTexLib/Texture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <new>

using namespace zyntexture;
using namespace iotest;

namespace {

namespace fs = std::filesystem;

// A fresh, empty folder for one case.
std::string CaseFolder(const std::string& name)
{
    const std::string dir = OutputPath("ImageMemory_" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

size_t FileCount(const std::string& dir)
{
    return size_t(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

std::atomic<uint64_t> gCodecBlocks{0};

bool CountCodecBlock()
{
    gCodecBlocks.fetch_add(1, std::memory_order_relaxed);
    return false;
}

// How many blocks the image codecs allocate during `run`.
template <typename Run>
uint64_t CodecBlocksOf(const Run& run)
{
    gCodecBlocks.store(0);
    SetImageCodecAllocationFailureForTesting(CountCodecBlock);
    run();
    SetImageCodecAllocationFailureForTesting(nullptr);
    return gCodecBlocks.load();
}

// Walks the allocation failures of `run`, which returns the result of one
// attempt and leaves its outcome in the folder; `whole` checks an attempt that
// ended as one with all its memory does. Returns how many allocations such a
// run makes.
template <typename Run, typename Whole>
uint64_t FailEachAllocation(const std::string& dir, const Run& run, const Whole& whole)
{
    for (uint64_t n = 1;; ++n) {
        fs::remove_all(dir);
        fs::create_directories(dir);
        zyntest::FailAllocationOnThisThread(n);
        bool threw = false;
        CResult result = CResult::Success();
        try {
            result = run();
        } catch (const std::bad_alloc&) {
            threw = true;
        }
        const uint64_t seen = zyntest::FailAllocationOnThisThread(0);
        if (threw) {
            EXPECT_EQ(FileCount(dir), 0u) << "allocation " << n;
            continue;
        }
        EXPECT_TRUE(result.Ok()) << "allocation " << n << " failed: " << result.Describe();
        whole();
        if (seen < n)
            return seen;
    }
}

struct SWriterCase {
    const char* Name;
    ZYNTexLibPixelFormat Format;
    uint32_t ChannelType;
};

// Every writer, on pictures whose bytes vary enough to grow the PNG
// compressor's buffers and hash chains several times.
const SWriterCase kWriterCases[] = {
    {"png", PixelFormats::RGBA8, UnsignedByteNorm}, {"jpg", PixelFormats::RGB8, UnsignedByteNorm},
    {"bmp", PixelFormats::RGBA8, UnsignedByteNorm}, {"tga", PixelFormats::RGBA8, UnsignedByteNorm},
    {"hdr", PixelFormats::RGB32, SignedFloat},
};

class SurfaceImageOutOfMemory : public ::testing::TestWithParam<SWriterCase> {};

TEST_P(SurfaceImageOutOfMemory, ThrowsAndLeavesNoFile)
{
    const SWriterCase& c = GetParam();
    const bool floats = c.ChannelType == SignedFloat;
    CZYNTexture texture(CZYNTextureHeader(c.Format, 24, 40, floats ? eLinearRGB : esRGB, c.ChannelType));
    for (size_t i = 0; i < texture.Data.size(); ++i)
        texture.Data[i] = floats && i % 4 == 3 ? uint8_t(0x3F) : uint8_t(i * 167 + (i >> 7) * 31);
    const std::string dir = CaseFolder(c.Name);
    const std::string path = dir + "/out." + c.Name;
    ASSERT_TRUE(texture.SaveSurfaceImage(path, 0, 0, 0).Ok());
    const std::vector<uint8_t> expected = ReadBytes(path);
    const uint64_t codecBlocks = CodecBlocksOf([&] { ASSERT_TRUE(texture.SaveSurfaceImage(path, 0, 0, 0).Ok()); });
    const uint64_t allocations = FailEachAllocation(
        dir, [&] { return texture.SaveSurfaceImage(path, 0, 0, 0); },
        [&] { EXPECT_EQ(ReadBytes(path), expected); });
    // The writer's own blocks are among those failed: the PNG compressor's
    // buffers and hash chains grow many times.
    EXPECT_GE(allocations, codecBlocks);
    if (c.Name == std::string("png")) {
        EXPECT_GT(codecBlocks, 100u);
    }
}

INSTANTIATE_TEST_SUITE_P(Writers, SurfaceImageOutOfMemory, ::testing::ValuesIn(kWriterCases),
                         [](const auto& info) { return std::string(info.param.Name); });

std::atomic<bool> gFailNextCodecBlock{false};

bool FailNextCodecBlock()
{
    return gFailNextCodecBlock.exchange(false);
}

void FillBlock(void* block, size_t bytes, uint8_t seed)
{
    auto* p = static_cast<uint8_t*>(block);
    for (size_t i = 0; i < bytes; ++i)
        p[i] = uint8_t(seed + i * 7 + (i >> 8));
}

bool BlockHolds(const void* block, size_t bytes, uint8_t seed)
{
    const auto* p = static_cast<const uint8_t*>(block);
    for (size_t i = 0; i < bytes; ++i)
        if (p[i] != uint8_t(seed + i * 7 + (i >> 8)))
            return false;
    return true;
}

// The writer's blocks keep their bytes wherever growth puts them, a growth
// that fails throws and leaves the block as it was, and a scope frees the
// blocks it still holds, not those of the scope around it. Under the
// sanitizers a neighbour's link left at a block's old place, or a block left
// behind, is reported.
TEST(ImageWriterMemory, GrowsKeepsAndFreesTheBlocksOfItsScope)
{
    SetImageCodecAllocationFailureForTesting(FailNextCodecBlock);
    EXPECT_THROW(ImageWriterAllocate(SIZE_MAX), std::bad_alloc);
    void* outside = ImageWriterAllocate(16);
    FillBlock(outside, 16, 5);
    {
        const CImageWriterMemory outer;
        void* kept = ImageWriterAllocate(100);
        FillBlock(kept, 100, 1);
        {
            const CImageWriterMemory inner;
            void* blocks[3];
            for (uint8_t i = 0; i < 3; ++i) {
                blocks[i] = ImageWriterAllocate(64);
                FillBlock(blocks[i], 64, uint8_t(10 + i));
            }
            // The middle block grows past its neighbours into pages of its own.
            blocks[1] = ImageWriterReallocate(blocks[1], 1 << 20);
            EXPECT_TRUE(BlockHolds(blocks[1], 64, 11));
            FillBlock(blocks[1], 1 << 20, 21);
            gFailNextCodecBlock = true;
            void* grown = nullptr;
            EXPECT_THROW(grown = ImageWriterReallocate(blocks[1], 64 << 20), std::bad_alloc);
            blocks[1] = grown ? grown : blocks[1];
            EXPECT_TRUE(BlockHolds(blocks[1], 1 << 20, 21));
            gFailNextCodecBlock = true;
            EXPECT_THROW(ImageWriterFree(ImageWriterAllocate(64)), std::bad_alloc);
            ImageWriterFree(blocks[0]);
            EXPECT_TRUE(BlockHolds(blocks[2], 64, 12));
        }
        EXPECT_TRUE(BlockHolds(kept, 100, 1));
        kept = ImageWriterReallocate(kept, 1 << 16);
        EXPECT_TRUE(BlockHolds(kept, 100, 1));
    }
    EXPECT_TRUE(BlockHolds(outside, 16, 5));
    outside = ImageWriterReallocate(outside, 1 << 16);
    EXPECT_TRUE(BlockHolds(outside, 16, 5));
    ImageWriterFree(outside);
    SetImageCodecAllocationFailureForTesting(nullptr);
}

struct SReaderCase {
    const char* Name;
    const char* File;
    const char* Convert; // ImageMagick's arguments; null for Bytes
    std::vector<uint8_t> (*Bytes)();
    const char* Coder = "";
    bool Stb = false; // stb_image decodes it, with blocks of its own
};

std::vector<uint8_t> Pic()
{
    return FlatPic(12, 10, 200, 100, 50);
}

// One of each kind the readers tell apart, the PNGs and JPEGs that only
// stb_image decodes (interlaced, palette, CMYK), and the BMPs of colour
// indices that are checked after it (Windows) or decoded without it (OS/2).
const SReaderCase kReaderCases[] = {
    {"png", "in.png", "-size 20x12 plasma:fractal -seed 1", nullptr},
    {"interlacedpng", "in.png", "-size 20x12 gradient:red-blue -interlace PNG", nullptr, "", true},
    {"palettepng", "in.png", "-size 20x12 gradient:red-blue", nullptr, "PNG8:", true},
    {"jpg", "in.jpg", "-size 20x12 gradient:red-blue", nullptr},
    {"cmykjpg", "in.jpg", "-size 20x12 gradient:red-blue -colorspace CMYK", nullptr, "", true},
    {"bmp", "in.bmp", "-size 20x12 gradient:red-blue", nullptr, "", true},
    {"palettebmp", "in.bmp", "-size 20x12 gradient:red-blue -colors 16 -type Palette", nullptr, "BMP3:", true},
    {"os2bmp", "in.bmp", "-size 20x12 gradient:red-blue -colors 16", nullptr, "BMP2:"},
    {"tga", "in.tga", "-size 20x12 gradient:red-blue -compress RLE", nullptr},
    {"hdr", "in.hdr", "-size 20x12 gradient:red-blue", nullptr},
    {"gif", "in.gif", "-size 20x12 gradient:red-blue", nullptr},
    {"psd", "in.psd", "-size 20x12 gradient:red-blue", nullptr},
    {"ppm", "in.ppm", "-size 20x12 gradient:red-blue", nullptr, "", true},
    {"pgm16", "in.pgm", "-size 20x12 gradient:black-white -depth 16", nullptr, "", true},
    {"pic", "in.pic", nullptr, Pic, "", true},
};

class ImageReadOutOfMemory : public ::testing::TestWithParam<SReaderCase> {};

TEST_P(ImageReadOutOfMemory, ThrowsOrReadsTheSamePixels)
{
    const SReaderCase& c = GetParam();
    const std::string name = std::string("ImageMemory_source_") + c.Name + "_" + c.File;
    const std::string source = OutputPath(name);
    const std::vector<uint8_t> bytes = c.Bytes ? c.Bytes() : ConvertedBytes(name, c.Convert, c.Coder);
    ASSERT_FALSE(bytes.empty()) << "ImageMagick wrote no " << c.Name;
    WriteBytes(source, bytes);
    CZYNTexture expected;
    ASSERT_TRUE(expected.Load(source).Ok());
    // The walk below reaches stb_image's blocks, not only operator new's.
    if (c.Stb) {
        EXPECT_GT(CodecBlocksOf([&] { ASSERT_TRUE(CZYNTexture().Load(source).Ok()); }), 0u);
    }
    const std::string dir = CaseFolder(std::string("read_") + c.Name);
    CZYNTexture texture;
    FailEachAllocation(
        dir, [&] { return texture.Load(source); },
        [&] {
            EXPECT_EQ(texture.GetPixelFormat(), expected.GetPixelFormat());
            EXPECT_TRUE(texture.Data == expected.Data);
        });
}

INSTANTIATE_TEST_SUITE_P(Readers, ImageReadOutOfMemory, ::testing::ValuesIn(kReaderCases),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
