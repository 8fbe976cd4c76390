// Whole images: padding of partial blocks, cropping on decode, absent
// buffers and ids without a codec, job counts, and the signed BC4/BC5 forms.
#include "BCTestUtil.h"

#include <gtest/gtest.h>

namespace bctest {
namespace {

// The image padded to whole blocks: the p extra columns repeat the last p
// columns in order (rows alike); narrower images than p repeat column 0.
std::vector<uint8_t> PadToBlocks(const std::vector<uint8_t>& px, uint32_t w, uint32_t h)
{
    // Rounds each side up to a whole block: a width of 5 gives 8, a width of 4 stays 4.
    const uint32_t w4 = (w + 3) & ~3u, h4 = (h + 3) & ~3u;
    // Maps a padded index to its source index; p is the number of padded columns or rows.
    const auto from = [](uint32_t i, uint32_t size, uint32_t size4) {
        const uint32_t p = size4 - size;
        // Width 5 padded to 8 (p = 3) maps 5, 6, 7 to 2, 3, 4; width 2 padded to 4 (p = 2) maps 2,
        // 3 to 0, 1; width 1 (p = 3 > 1) maps every padded index to 0.
        return i < size ? i : size >= p ? size - p + (i - size) : 0;
    };
    // Four bytes per RGBA8 pixel over the padded area, filled row by row from the source through
    // the same mapping on both axes.
    std::vector<uint8_t> out(size_t(w4) * h4 * 4);
    for (uint32_t y = 0; y < h4; ++y)
        for (uint32_t x = 0; x < w4; ++x)
            for (uint32_t c = 0; c < 4; ++c)
                out[(size_t(y) * w4 + x) * 4 + c] = px[(size_t(from(y, h, h4)) * w + from(x, w, w4)) * 4 + c];
    return out;
}

TEST(BCImage, FiveByFiveRepeatsColumnsAndRowsTwoToFour)
{
    const std::vector<uint8_t> px = MakeFixture("noise", 5, 5);
    std::vector<uint8_t> padded(8 * 8 * 4);
    // Written out by hand rather than taken from PadToBlocks: indices 5..7 repeat 2..4, so the
    // padding rule is checked on its own.
    const uint32_t from[8] = {0, 1, 2, 3, 4, 2, 3, 4};
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x)
            for (uint32_t c = 0; c < 4; ++c)
                padded[(y * 8 + x) * 4 + c] = px[(from[y] * 5 + from[x]) * 4 + c];
    // An 8x8 BC1 image is 2x2 blocks of 8 bytes, so both encodes fill 32 bytes.
    std::vector<uint8_t> a(32), b(32);
    EXPECT_EQ(CompressBC(px.data(), a.data(), 5, 5, BC1, false), 32u);
    EXPECT_EQ(CompressBC(padded.data(), b.data(), 8, 8, BC1, false), 32u);
    EXPECT_EQ(a, b);
}

TEST(BCImage, PartialBlocksEncodeAsTheirPaddedImage)
{
    // Sizes below 4 (1, 2, 3) reach both the in-order repeat and the all-column-0 branch of
    // PadToBlocks; the others leave one to three columns or rows of padding.
    const uint32_t sizes[][2] = {{6, 7}, {7, 6}, {9, 4}, {4, 9}, {13, 5}, {3, 2}, {2, 3}, {1, 1}, {1, 6}, {6, 1}};
    for (const SFormat& f : Formats())
        for (const auto& s : sizes) {
            SCOPED_TRACE(std::string(f.Name) + " " + std::to_string(s[0]) + "x" + std::to_string(s[1]));
            const std::vector<uint8_t> px = MakeFixture("smooth", s[0], s[1]);
            const std::vector<uint8_t> padded = PadToBlocks(px, s[0], s[1]);
            const size_t bytes = EncodedSize(f.Id, s[0], s[1]);
            std::vector<uint8_t> a(bytes), b(bytes);
            EXPECT_EQ(CompressBC(px.data(), a.data(), s[0], s[1], f.Id, false), bytes);
            // Only a non-zero count is checked here; the byte comparison below carries the test.
            EXPECT_NE(CompressBC(padded.data(), b.data(), (s[0] + 3) & ~3u, (s[1] + 3) & ~3u, f.Id, false), 0u);
            EXPECT_EQ(a, b);
        }
}

TEST(BCImage, PartialLevelsDecodeToTheTopLeftOfTheirBlocks)
{
    const uint32_t sizes[][2] = {{1, 1}, {2, 2}, {3, 5}, {5, 3}, {13, 9}, {4, 1}};
    // Fixed seed, so every run decodes the same block bytes.
    SRandom random{7};
    for (const SFormat& f : Formats())
        for (const auto& s : sizes) {
            SCOPED_TRACE(std::string(f.Name) + " " + std::to_string(s[0]) + "x" + std::to_string(s[1]));
            const uint32_t w4 = (s[0] + 3) & ~3u, h4 = (s[1] + 3) & ~3u;
            std::vector<uint8_t> blocks(EncodedSize(f.Id, s[0], s[1]));
            for (uint8_t& b : blocks)
                b = uint8_t(random.Next());
            // part holds one extra byte set to 0xEE, which shows whether the cropped decode writes
            // beyond width times height pixels.
            std::vector<uint8_t> whole(size_t(w4) * h4 * f.DecodedBytes), part(size_t(s[0]) * s[1] * f.DecodedBytes + 1, 0xEE);
            // The padded decode fills whole blocks; the cropped decode must return exactly the
            // cropped byte count.
            ASSERT_EQ(DecompressBC(blocks.data(), whole.data(), w4, h4, f.Id, false), whole.size());
            ASSERT_EQ(DecompressBC(blocks.data(), part.data(), s[0], s[1], f.Id, false), part.size() - 1);
            EXPECT_EQ(part.back(), 0xEE) << "wrote past the image";
            // The rows have different strides, s[0] and w4 pixels, so each cropped row must match
            // the start of the corresponding padded row.
            for (uint32_t y = 0; y < s[1]; ++y)
                for (uint32_t x = 0; x < s[0] * f.DecodedBytes; ++x)
                    ASSERT_EQ(part[y * s[0] * f.DecodedBytes + x], whole[y * w4 * f.DecodedBytes + x]) << x << "," << y;
        }
}

// Counts with buffers; without a source or destination nothing is written
// and nothing counted (a full count would report work that was not done).
TEST(BCImage, CountsMissingBuffersAndRefusedIds)
{
    const std::vector<uint8_t> px = MakeFixture("noise", 8, 8);
    // Encoded and Decoded are the expected byte counts for an 8x8 image; zeros mark ids with no BC
    // codec.
    struct SCase {
        uint32_t Id;
        uint64_t Encoded, Decoded;
    } cases[] = {{BC1, 32, 256}, {DXT2, 64, 256}, {BC3, 64, 256}, {BC4, 32, 64}, {BC5, 64, 128},
                 {BC6, 0, 0},    {BC7, 0, 0},     {ETC1, 0, 0},   {6, 0, 0},     {16, 0, 0}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.Id);
        std::vector<uint8_t> blocks(64, 0xAB), pixels(256, 0xAB);
        EXPECT_EQ(CompressBC(px.data(), blocks.data(), 8, 8, c.Id, false), c.Encoded);
        EXPECT_EQ(DecompressBC(blocks.data(), pixels.data(), 8, 8, c.Id, false), c.Decoded);
        // A refused id leaves both buffers as they were, still filled with 0xAB.
        if (c.Encoded == 0) {
            EXPECT_EQ(blocks, std::vector<uint8_t>(64, 0xAB));
            EXPECT_EQ(pixels, std::vector<uint8_t>(256, 0xAB));
        }
        std::vector<uint8_t> untouched(256, 0xAB);
        SCodecImage image;
        image.Width = image.Height = 8;
        image.FormatId = c.Id;
        // Pass 0 gives a null source and a valid destination; pass 1 gives a valid source and a
        // null destination. Both the raw calls and the image calls must report nothing.
        for (int missing = 0; missing < 2; ++missing) {
            const uint8_t* in = missing == 0 ? nullptr : px.data();
            uint8_t* out = missing == 0 ? untouched.data() : nullptr;
            EXPECT_EQ(CompressBC(in, out, 8, 8, c.Id, false), 0u);
            EXPECT_EQ(DecompressBC(in, out, 8, 8, c.Id, false), 0u);
            image.Input = in;
            image.Output = out;
            EXPECT_FALSE(EncodeBCImage(image).Ok());
            EXPECT_FALSE(DecodeBCImage(image).Ok());
        }
        EXPECT_EQ(untouched, std::vector<uint8_t>(256, 0xAB));
    }
}

TEST(BCImage, SameBytesForEveryJobCount)
{
    // 260 is 65 whole blocks, but 130 rows leave a partial last block row, so the split over jobs
    // also has to cover padded blocks.
    const uint32_t w = 260, h = 130;
    const std::vector<uint8_t> px = MakeFixture("smooth", w, h);
    for (const SFormat& f : Formats()) {
        SCOPED_TRACE(f.Name);
        std::vector<uint8_t> reference(EncodedSize(f.Id, w, h));
        // One job gives the reference bytes that every other job count must reproduce exactly.
        EXPECT_NE(CompressBC(px.data(), reference.data(), w, h, f.Id, false, 1), 0u);
        std::vector<uint8_t> referencePixels(size_t(w) * h * f.DecodedBytes);
        EXPECT_NE(DecompressBC(reference.data(), referencePixels.data(), w, h, f.Id, false, 1), 0u);
        for (uint32_t jobs : {0u, 2u, 3u, 7u}) {
            std::vector<uint8_t> blocks(reference.size());
            EXPECT_NE(CompressBC(px.data(), blocks.data(), w, h, f.Id, false, jobs), 0u);
            EXPECT_EQ(blocks, reference) << jobs;
            std::vector<uint8_t> pixels(referencePixels.size());
            EXPECT_NE(DecompressBC(reference.data(), pixels.data(), w, h, f.Id, false, jobs), 0u);
            EXPECT_EQ(pixels, referencePixels) << jobs;
        }
    }
}

// Signed BC4 and BC5 read two's-complement bytes: a signed ramp across zero
// survives, and blocks of non-negative values are the unsigned blocks.
TEST(BCImage, SignedBC4AndBC5)
{
    const uint32_t w = 16, h = 8;
    std::vector<uint8_t> px(size_t(w) * h * 4);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t* p = &px[(y * w + x) * 4];
            // x = 0 gives -128 and x = 15 gives 127, a step of 17, so the red ramp crosses zero
            // within each block row.
            p[0] = uint8_t(int8_t(-128 + int(x) * 17)); // -128 .. 127 across the row
            // Green is 20..41 in columns 0..7 and negative in columns 8..15 (for example x = 8, y
            // = 0 gives -84).
            p[1] = uint8_t(int8_t(x < 8 ? 20 + 3 * int(y) : -100 + 2 * int(x + y)));
            p[2] = p[3] = 0;
        }
    for (uint32_t id : {BC4, BC5}) {
        SCOPED_TRACE(id);
        // Decoded output holds one byte per pixel for BC4 and two for BC5, not RGBA.
        const uint32_t channels = id == BC4 ? 1 : 2;
        std::vector<uint8_t> blocks(EncodedSize(id, w, h));
        EXPECT_NE(CompressBC(px.data(), blocks.data(), w, h, id, true), 0u);
        std::vector<uint8_t> decoded(size_t(w) * h * channels);
        EXPECT_NE(DecompressBC(blocks.data(), decoded.data(), w, h, id, true), 0u);
        for (size_t p = 0; p < size_t(w) * h; ++p)
            for (uint32_t c = 0; c < channels; ++c) {
                const int want = int8_t(px[p * 4 + c]), got = int8_t(decoded[p * channels + c]);
                // Each decoded value, read as int8_t, must lie within 5 of its source value.
                EXPECT_LE(std::abs(want - got), 5) << p << " " << c;
            }
        // The green of columns 0..7 is non-negative: those BC5 blocks match
        // the unsigned encoding exactly.
        if (id == BC5) {
            std::vector<uint8_t> unsignedBlocks(blocks.size());
            EXPECT_NE(CompressBC(px.data(), unsignedBlocks.data(), w, h, id, false), 0u);
            // With 4 blocks per row and 16 bytes per BC5 block, blocks 0, 1, 4 and 5 cover columns
            // 0..7; bytes 8..15 of each block are its green half.
            for (uint32_t block : {0u, 1u, 4u, 5u})
                EXPECT_TRUE(std::equal(&blocks[block * 16 + 8], &blocks[block * 16 + 16], &unsignedBlocks[block * 16 + 8]))
                    << block;
        }
        // Endpoints are ordered as signed values: eight-value blocks.
        for (size_t b = 0; b < blocks.size(); b += 8)
            EXPECT_GE(int8_t(blocks[b]), int8_t(blocks[b + 1]));
    }
    // The signed flag does not touch formats without a signed form.
    const std::vector<uint8_t> rgba = MakeFixture("smooth", 8, 8);
    // BC1, BC2 and BC3 must give the same bytes and the same decoded pixels whether or not the
    // signed flag is set.
    for (uint32_t id : {BC1, BC2, BC3}) {
        std::vector<uint8_t> a(EncodedSize(id, 8, 8)), b(a.size());
        EXPECT_NE(CompressBC(rgba.data(), a.data(), 8, 8, id, false), 0u);
        EXPECT_NE(CompressBC(rgba.data(), b.data(), 8, 8, id, true), 0u);
        EXPECT_EQ(a, b);
        EXPECT_EQ(DecodeToRGBA(a, 8, 8, id, true), DecodeToRGBA(a, 8, 8, id, false));
    }
}

} // namespace
} // namespace bctest
