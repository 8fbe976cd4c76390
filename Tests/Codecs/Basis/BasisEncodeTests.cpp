// The encoding layer on its own: Huffman codes built from counts, the BasisLZ
// coding of codebooks and slices (read back by our decoder), the job pool of
// one encode, and the encode entry's refusals and settings.
#include "BasisTestUtil.h"
#include "Codecs/Basis/BasisCodec.h"
#include "Codecs/Basis/BasisEncode.h"
#include "Codecs/Basis/BasisHuffman.h"
#include "Codecs/Basis/BasisHuffmanEncoder.h"
#include "Codecs/Basis/BasisJobPool.h"
#include "Codecs/Basis/BasisLZEncoder.h"
#include "FailingAllocations.h"

#include <atomic>
#include <new>

namespace basistest {
namespace {

using namespace zyntexture::basis;

std::vector<uint32_t> Fibonacci(uint32_t n)
{
    std::vector<uint32_t> v(n);
    for (uint32_t i = 0; i < n; ++i)
        v[i] = i < 2 ? 1 : v[i - 1] + v[i - 2];
    return v;
}

// Counts to code lengths to a serialised table, read back by the decoder's
// reader; every counted symbol decodes again.
TEST(BasisHuffmanEncoder, CodesStayWithinSixteenBitsAndReadBack)
{
    struct SCase {
        const char* Name;
        std::vector<uint32_t> Counts;
    };
    std::vector<uint32_t> wide(3000, 0);
    for (uint32_t i = 0; i < wide.size(); i += 3)
        wide[i] = 1 + i % 17;
    // Zero runs of every kind (2, 4, 499) and repeated lengths (3 to 20 equal).
    std::vector<uint32_t> gaps(600, 0);
    gaps[0] = 1000;
    gaps[500] = gaps[505] = 3;
    for (uint32_t i = 508; i < 528; ++i)
        gaps[i] = 1;
    gaps[530] = 40;
    const SCase cases[] = {
        {"nothing counted", {0, 0, 0}},
        {"one symbol", {0, 0, 9, 0}},
        {"two symbols", {5, 0, 0, 1}},
        {"equal counts", std::vector<uint32_t>(257, 4)},
        // Fibonacci counts make a plain Huffman code 29 bits deep.
        {"fibonacci (too deep)", Fibonacci(30)},
        {"sparse and wide", wide},
        {"gaps and repeats", gaps},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.Name);
        CBasisHuffmanEncoder encoder(uint32_t(c.Counts.size()));
        for (uint32_t s = 0; s < c.Counts.size(); ++s)
            encoder.Count(s, c.Counts[s]);
        encoder.Build(CBasisHuffman::kMaxCodeBits);
        uint64_t kraft = 0;
        uint32_t used = 0;
        for (uint32_t s = 0; s < c.Counts.size(); ++s) {
            EXPECT_LE(encoder.Length(s), CBasisHuffman::kMaxCodeBits);
            EXPECT_EQ(encoder.Length(s) != 0, c.Counts[s] != 0 || (s == 0 && used == 0 && c.Name[0] == 'n'));
            if (encoder.Length(s)) {
                kraft += uint64_t(1) << (CBasisHuffman::kMaxCodeBits - encoder.Length(s));
                ++used;
            }
        }
        if (used > 1) {
            EXPECT_EQ(kraft, uint64_t(1) << CBasisHuffman::kMaxCodeBits);
        }

        CBasisBitWriter w;
        encoder.WriteTable(w);
        std::vector<uint32_t> sent;
        for (uint32_t s = 0; s < c.Counts.size(); ++s)
            if (encoder.Length(s)) {
                encoder.Write(w, s);
                sent.push_back(s);
            }
        w.Put(0x5A, 8);
        const std::vector<uint8_t> bytes = w.Finish();
        CBasisBitReader reader(bytes.data(), bytes.size());
        CBasisHuffman table;
        ASSERT_TRUE(ReadBasisHuffman(reader, table));
        for (const uint32_t s : sent)
            EXPECT_EQ(table.Decode(reader), s);
        EXPECT_EQ(reader.Get(8), 0x5Au);
    }
}

TEST(BasisBitWriter, VariableLengthNumbersReadBack)
{
    const uint32_t values[] = {0, 15, 16, 127, 128, 1u << 20, 0xFFFFFFFFu};
    for (const uint32_t chunk : {4u, 7u}) {
        CBasisBitWriter w;
        for (const uint32_t v : values)
            w.PutVLC(v, chunk);
        const std::vector<uint8_t> bytes = w.Finish();
        CBasisBitReader reader(bytes.data(), bytes.size());
        for (const uint32_t v : values)
            EXPECT_EQ(reader.GetVLC(chunk), v) << chunk;
    }
}

struct SLZCase {
    const char* Name;
    uint32_t Endpoints, Selectors, BlocksX, BlocksY;
    // Index of block i (raster order, all slices numbered through).
    uint32_t (*Endpoint)(uint32_t i, uint32_t n);
    uint32_t (*Selector)(uint32_t i, uint32_t n);
    bool Grey;
};

uint32_t Hash(uint32_t i)
{
    i = (i ^ 61) ^ (i >> 16);
    i *= 9;
    i ^= i >> 4;
    i *= 0x27d4eb2d;
    return i ^ (i >> 15);
}

const SLZCase kLZCases[] = {
    // Every index at random: deltas and literals over the whole alphabets.
    {"random", 300, 200, 13, 11, [](uint32_t i, uint32_t n) { return Hash(i) % n; },
     [](uint32_t i, uint32_t n) { return Hash(i * 7 + 1) % n; }, false},
    // One endpoint and selector: group-code repeats across rows and a
    // selector run longer than the run symbols reach (the VLC escape).
    {"constant", 5, 4, 40, 30, [](uint32_t, uint32_t) { return 3u; }, [](uint32_t, uint32_t) { return 2u; }, false},
    // A few selectors in turn: history slots and their swaps.
    {"few selectors", 7, 90, 17, 9, [](uint32_t i, uint32_t n) { return (i / 5) % n; },
     [](uint32_t i, uint32_t n) { return (i % 5) * 11 % n; }, false},
    // Stripes: predictions from above and above-left, runs that cross rows.
    {"stripes", 64, 64, 21, 15, [](uint32_t i, uint32_t n) { return (i % 21 / 3) % n; },
     [](uint32_t i, uint32_t n) { return (i / 50) % n; }, false},
    {"one block", 1, 1, 1, 1, [](uint32_t, uint32_t) { return 0u; }, [](uint32_t, uint32_t) { return 0u; }, false},
    {"one column", 9, 9, 1, 23, [](uint32_t i, uint32_t n) { return i / 4 % n; },
     [](uint32_t i, uint32_t n) { return i / 3 % n; }, true},
    {"one row", 9, 2, 23, 1, [](uint32_t i, uint32_t n) { return i / 4 % n; },
     [](uint32_t i, uint32_t n) { return i / 6 % n; }, true},
};

// Codebooks and two slices of the case, coded and decoded again.
TEST(BasisLZEncoder, SlicesDecodeToTheirIndices)
{
    for (const SLZCase& c : kLZCases) {
        SCOPED_TRACE(c.Name);
        std::vector<SETC1SEndpoint> endpoints(c.Endpoints);
        for (uint32_t i = 0; i < c.Endpoints; ++i) {
            const uint32_t h = Hash(i + 1000);
            const uint8_t r = uint8_t(h & 31);
            endpoints[i] = {r, c.Grey ? r : uint8_t((h >> 5) & 31), c.Grey ? r : uint8_t((h >> 10) & 31),
                            uint8_t((h >> 15) & 7)};
        }
        std::vector<uint32_t> selectors(c.Selectors);
        for (uint32_t i = 0; i < c.Selectors; ++i)
            selectors[i] = Hash(i + 77) & (i % 3 ? 0xFFFFFFFFu : 0x0F0F0F0Fu);
        std::vector<SBasisLZSlice> slices(2);
        uint32_t at = 0;
        for (SBasisLZSlice& slice : slices) {
            slice.BlocksX = c.BlocksX;
            slice.BlocksY = c.BlocksY;
            for (uint32_t i = 0; i < c.BlocksX * c.BlocksY; ++i, ++at)
                slice.Blocks.push_back({uint16_t(c.Endpoint(at, c.Endpoints)), uint16_t(c.Selector(at, c.Selectors))});
        }
        SBasisLZStreams streams;
        ASSERT_TRUE(EncodeBasisLZ(endpoints, selectors, slices, {}, streams));
        CETC1SDecoder decoder;
        ASSERT_EQ(decoder.DecodeGlobal(streams.Endpoints.data(), streams.Endpoints.size(), c.Endpoints,
                                       streams.Selectors.data(), streams.Selectors.size(), c.Selectors,
                                       streams.Tables.data(), streams.Tables.size()),
                  EETC1SError::None);
        ASSERT_EQ(streams.Slices.size(), slices.size());
        for (size_t s = 0; s < slices.size(); ++s) {
            std::vector<SETC1SBlock> blocks;
            ASSERT_TRUE(decoder.DecodeSliceBlocks(streams.Slices[s].data(), streams.Slices[s].size(), c.BlocksX,
                                                  c.BlocksY, false, blocks));
            ASSERT_EQ(blocks.size(), slices[s].Blocks.size());
            for (size_t i = 0; i < blocks.size(); ++i) {
                EXPECT_EQ(blocks[i].Endpoint, slices[s].Blocks[i].Endpoint) << "slice " << s << " block " << i;
                EXPECT_EQ(blocks[i].Selector, slices[s].Blocks[i].Selector) << "slice " << s << " block " << i;
            }
        }
        // The codebooks themselves: one decoded pixel per selector value of every endpoint.
        for (uint32_t e = 0; e < c.Endpoints; ++e) {
            const SETC1SBlock block{uint16_t(e), 0};
            uint8_t px[4];
            decoder.WriteRows(&block, 1, 1, 1, 0, 1, EETC1SOutput::RGBA, px, 4);
            int palette[4][3];
            ETC1SPalette(endpoints[e], palette);
            const uint32_t s = selectors[0] & 3;
            EXPECT_EQ(px[0], palette[s][0]) << "endpoint " << e;
            EXPECT_EQ(px[1], palette[s][1]) << "endpoint " << e;
            EXPECT_EQ(px[2], palette[s][2]) << "endpoint " << e;
        }
    }
}

// A one-block slice whose symbols are rare elsewhere is brought within the
// byte limit of its group (its codes are shortened), and still decodes; a
// limit nothing can meet fails.
TEST(BasisLZEncoder, SliceGroupsKeepWithinTheirLimits)
{
    const uint32_t n = 600;
    std::vector<SETC1SEndpoint> endpoints(n);
    std::vector<uint32_t> selectors(n);
    for (uint32_t i = 0; i < n; ++i) {
        endpoints[i] = {uint8_t(i & 31), uint8_t((i >> 5) & 31), uint8_t(i % 7), uint8_t(i % 8)};
        selectors[i] = Hash(i);
    }
    std::vector<SBasisLZSlice> slices(2);
    slices[0].BlocksX = slices[0].BlocksY = 40;
    for (uint32_t i = 0; i < 1600; ++i)
        slices[0].Blocks.push_back({uint16_t(Hash(i) % 500), uint16_t(Hash(i + 9) % 500)});
    slices[1].BlocksX = slices[1].BlocksY = 1;
    slices[1].Blocks = {{599, 599}};
    slices[1].Group = 0;

    SBasisLZStreams free, limited;
    ASSERT_TRUE(EncodeBasisLZ(endpoints, selectors, slices, {}, free));
    ASSERT_GT(free.Slices[1].size(), 2u);
    ASSERT_TRUE(EncodeBasisLZ(endpoints, selectors, slices, {2}, limited));
    EXPECT_LE(limited.Slices[1].size(), 2u);
    CETC1SDecoder decoder;
    ASSERT_EQ(decoder.DecodeGlobal(limited.Endpoints.data(), limited.Endpoints.size(), n, limited.Selectors.data(),
                                   limited.Selectors.size(), n, limited.Tables.data(), limited.Tables.size()),
              EETC1SError::None);
    for (size_t s = 0; s < slices.size(); ++s) {
        std::vector<SETC1SBlock> blocks;
        ASSERT_TRUE(decoder.DecodeSliceBlocks(limited.Slices[s].data(), limited.Slices[s].size(), slices[s].BlocksX,
                                              slices[s].BlocksY, false, blocks));
        for (size_t i = 0; i < blocks.size(); ++i)
            ASSERT_TRUE(blocks[i].Endpoint == slices[s].Blocks[i].Endpoint &&
                        blocks[i].Selector == slices[s].Blocks[i].Selector)
                << "slice " << s << " block " << i;
    }
    EXPECT_FALSE(EncodeBasisLZ(endpoints, selectors, slices, {0}, limited));
}

TEST(BasisLZEncoder, RefusesEmptyOversizedOrOutOfRangeInput)
{
    const std::vector<SETC1SEndpoint> one(1);
    const std::vector<uint32_t> sel(1, 0);
    SBasisLZSlice slice;
    slice.BlocksX = slice.BlocksY = 1;
    slice.Blocks = {{0, 0}};
    SBasisLZStreams out;
    EXPECT_TRUE(EncodeBasisLZ(one, sel, {slice}, {}, out));
    EXPECT_FALSE(EncodeBasisLZ({}, sel, {slice}, {}, out));
    EXPECT_FALSE(EncodeBasisLZ(one, {}, {slice}, {}, out));
    EXPECT_FALSE(EncodeBasisLZ(std::vector<SETC1SEndpoint>(kMaxETC1SCodebook + 1), sel, {slice}, {}, out));
    SBasisLZSlice bad = slice;
    bad.Blocks = {{1, 0}};
    EXPECT_FALSE(EncodeBasisLZ(one, sel, {bad}, {}, out));
    bad.Blocks = {{0, 0}, {0, 0}};
    EXPECT_FALSE(EncodeBasisLZ(one, sel, {bad}, {}, out));
}

// A failing index fails the batch and an allocation failure throws from it,
// whatever the thread count, and the pool serves the next batch normally.
TEST(BasisJobPool, FailuresFailTheBatchAndThePoolGoesOn)
{
    for (const uint32_t threads : {0u, 1u, 2u, 5u}) {
        SCOPED_TRACE(threads);
        CBasisJobPool pool(threads);
        EXPECT_FALSE(pool.For(100, [](uint32_t i) { return i != 37; }));
        // Running out of memory is not a failure of the data: it reaches the
        // caller as std::bad_alloc, on whichever thread it happened.
        EXPECT_THROW((void)pool.For(100,
                                    [](uint32_t i) -> bool {
                                        if (i == 3)
                                            throw std::bad_alloc();
                                        return true;
                                    }),
                     std::bad_alloc);
        std::vector<std::atomic<uint32_t>> seen(1000);
        EXPECT_TRUE(pool.For(1000, [&](uint32_t i) {
            ++seen[i];
            return true;
        }));
        for (uint32_t i = 0; i < seen.size(); ++i)
            EXPECT_EQ(seen[i].load(), 1u) << i;
        EXPECT_TRUE(pool.For(0, [](uint32_t) { return false; }));
    }
}

CZYNTexture RGBA8(uint32_t w, uint32_t h, uint32_t colourSpace)
{
    CZYNTexture t = MakePicture(w, h, 3, false);
    t.SetColourSpace(colourSpace);
    return t;
}

CZYNTexture EncodeETC1S(const CZYNTexture& source, uint32_t quality, uint32_t jobs = 0)
{
    CZYNTextureHeader header(source);
    header.Header.PixelFormat = BASISU_ETC1S;
    CZYNTexture out(header);
    if (CompressBasis(source, out, quality, jobs) != out.GetDataSize())
        return CZYNTexture();
    return out;
}

TEST(BasisEncode, RefusedEncodeLeavesTextureUnchanged)
{
    // Wider than the format allows: the encoder refuses the image.
    CZYNTexture wide = RGBA8(16385, 1, 1);
    const CZYNTexture before = wide;
    STranscodeOptions options;
    options.PixelFormat = BASISU_ETC1S;
    options.ColourSpace = 1;
    EXPECT_FALSE(TranscodeTexture(wide, options).Ok());
    EXPECT_EQ(wide.Data, before.Data);
    EXPECT_EQ(wide.GetPixelFormat(), PixelFormats::RGBA8);
    EXPECT_EQ(wide.Header.MetaDataSize, before.Header.MetaDataSize);

    // Shapes that do not match, or a source that is not RGBA8.
    const CZYNTexture source = RGBA8(8, 8, 1);
    CZYNTextureHeader header(source);
    header.Header.PixelFormat = BASISU_ETC1S;
    header.Header.Width = 12;
    CZYNTexture result(header);
    EXPECT_EQ(CompressBasis(source, result, 2, 1), 0u);
    header.Header.Width = 8;
    header.Header.PixelFormat = PixelFormats::RGBA8;
    CZYNTexture notBasis(header);
    EXPECT_EQ(CompressBasis(source, notBasis, 2, 1), 0u);
}

// Memory that runs out in an encode, on the calling thread or in a share of
// the work split over the encode's own threads, throws std::bad_alloc out of
// CompressBasis (which a transcode passes on): the encode never says it
// produced nothing instead.
TEST(BasisEncode, OutOfMemoryThrowsStdBadAlloc)
{
    const struct {
        ZYNTexLibPixelFormat Format;
        uint32_t Jobs;
        bool Allocates; // where a failure is counted: the whole encode for one job, else its shares
    } cases[] = {{BASISU_ETC1S, 1, true},
                 {BASISU_ETC1S, 3, true},
                 {BASISU_UASTC, 1, true},
                 // UASTC encodes its rows without the heap: the row checks
                 // that the split encode is whole, with nothing to fail.
                 {BASISU_UASTC, 3, false}};
    const CZYNTexture source = RGBA8(24, 20, 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << uint32_t(c.Format) << ", " << c.Jobs << " jobs");
        CZYNTextureHeader header(source);
        header.Header.PixelFormat = c.Format;
        // The encode's threads take their work as it comes, the calling
        // thread among them: a failure in the split is counted over every
        // share, whichever thread runs it.
        const auto arm = [&](uint64_t n) {
            return c.Jobs == 1 ? zyntest::FailAllocationOnAnyThread(n) : zyntest::FailAllocationInJobShares(n);
        };
        // Each encode gets a texture of its own: one that holds the global
        // data already would be spared an allocation.
        CZYNTexture out(header);
        arm(0);
        ASSERT_EQ(CompressBasis(source, out, 1, c.Jobs), out.GetDataSize());
        const uint64_t allocations = arm(0);
        if (c.Allocates) {
            ASSERT_GT(allocations, 2u);
        } else {
            EXPECT_EQ(allocations, 0u);
        }
        for (uint64_t n : {uint64_t(1), allocations / 2, allocations}) {
            if (!c.Allocates)
                break;
            CZYNTexture again(header);
            arm(n);
            try {
                const uint64_t produced = CompressBasis(source, again, 1, c.Jobs);
                arm(0);
                ADD_FAILURE() << "allocation " << n << " of " << allocations << ": produced " << produced;
            } catch (const std::bad_alloc&) {
            }
            arm(0);
        }
        CZYNTexture last(header);
        EXPECT_EQ(CompressBasis(source, last, 1, c.Jobs), last.GetDataSize());
        EXPECT_EQ(last.Data, out.Data);
    }
}

// Large enough (over 2 x 2048 blocks) for the clustering to split its largest
// clusters on the pool as well.
TEST(BasisEncode, LargeTextureSameBytesForAnyJobCount)
{
    const CZYNTexture source = RGBA8(210, 190, 1);
    const CZYNTexture one = EncodeETC1S(source, 1, 1);
    ASSERT_FALSE(one.Data.empty());
    for (const uint32_t jobs : {3u, 0u}) {
        const CZYNTexture other = EncodeETC1S(source, 1, jobs);
        EXPECT_EQ(other.Data, one.Data) << jobs;
        EXPECT_EQ(other.GetMetaDataBlock(kZYNMagic, ZYNTexLibMetaDataKey::SupercompressionGlobalData).Data,
                  one.GetMetaDataBlock(kZYNMagic, ZYNTexLibMetaDataKey::SupercompressionGlobalData).Data)
            << jobs;
    }
}

TEST(BasisEncode, QualityAboveFourEncodesLikeTwo)
{
    const CZYNTexture source = RGBA8(40, 24, 1);
    const CZYNTexture two = EncodeETC1S(source, 2), seven = EncodeETC1S(source, 7);
    ASSERT_FALSE(two.Data.empty());
    EXPECT_EQ(seven.Data, two.Data);
}

// Alpha slices come with the first translucent pixel of any image.
TEST(BasisEncode, OneTranslucentPixelGivesAlphaSlices)
{
    CZYNTexture source = RGBA8(13, 7, 1);
    basis::SBasisLZGlobal global;
    ASSERT_TRUE(GetBasisGlobalData(EncodeETC1S(source, 1), global));
    EXPECT_FALSE(HasAlphaSlices(global));
    source.Data[(5 * 13 + 12) * 4 + 3] = 0;
    const CZYNTexture encoded = EncodeETC1S(source, 1);
    ASSERT_TRUE(GetBasisGlobalData(encoded, global));
    EXPECT_TRUE(HasAlphaSlices(global));
    const CZYNTexture decoded = Decode(encoded);
    ASSERT_FALSE(decoded.Data.empty());
    EXPECT_LE(decoded.Data[(5 * 13 + 12) * 4 + 3], 16);
    EXPECT_EQ(decoded.Data[3], 255);
}

} // namespace
} // namespace basistest
