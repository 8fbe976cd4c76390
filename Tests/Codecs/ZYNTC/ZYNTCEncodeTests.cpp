// The ZYNTC encoders through CompressZYNTC, decoded by the decoders the
// transcode uses: exactly representable pictures, quality 1 against quality
// 0, job counts, sizes, and the faults of the fast ZYNTC II encoder.
#include "ZYNTCTestUtil.h"

#include "CodecFixtures.h"
#include "Codecs/ZYNTC/ZYNTCCodec.h"
#include "Codecs/ZYNTC/amtc/AmtcCompressor.h"
#include "FailingAllocations.h"
#include "TestHooks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>

namespace zyntctest {
namespace {

// Colours whose every channel survives both colour forms of a block
// (colour A keeps 5-5-4 bits, colour B 5-5-5).
const RGBA kDusk = {Wide5(20), Wide5(9), Wide5(25), 255}; // blue 25 = 12 widened from 4 bits
const RGBA kLeaf = {Wide5(3), Wide5(28), Wide5(4), 255};  // blue 4 = 2 widened from 4 bits

std::vector<uint8_t> Picture(uint32_t w, uint32_t h, const std::function<RGBA(uint32_t, uint32_t)>& at)
{
    std::vector<uint8_t> px(size_t(w) * h * 4);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const RGBA c = at(x, y);
            std::copy(c.begin(), c.end(), px.begin() + (size_t(y) * w + x) * 4);
        }
    return px;
}

// Pixels scattered between two colours, so that every block holds both.
bool Scatter(uint32_t x, uint32_t y)
{
    return ((x * 7 + y * 13 + (x * y) % 5) % 11) < 5;
}

std::vector<uint8_t> WithAlpha(std::vector<uint8_t> px, uint8_t alpha)
{
    for (size_t p = 3; p < px.size(); p += 4)
        px[p] = alpha;
    return px;
}

struct SExactCase {
    const char* Name;
    std::vector<uint8_t> Pixels;
    uint32_t FirstChannel, Channels; // the channels that must come back exactly
};

std::vector<SExactCase> ExactCases(uint32_t w, uint32_t h)
{
    const std::vector<uint8_t> smooth = zyntest::MakeFixture("smooth", w, h, 7);
    return {
        {"constant colour", Picture(w, h, [](uint32_t, uint32_t) { return kDusk; }), 0, 4},
        {"two colours in every block", Picture(w, h, [](uint32_t x, uint32_t y) { return Scatter(x, y) ? kDusk : kLeaf; }),
         0, 4},
        {"two colours of one channel sum",
         Picture(w, h, [](uint32_t x, uint32_t y) { return Scatter(x, y) ? RGBA{255, 0, 0, 255} : RGBA{0, 255, 0, 255}; }),
         0, 4},
        {"fully opaque alpha", WithAlpha(smooth, 255), 3, 1},
        {"fully transparent alpha", WithAlpha(smooth, 0), 3, 1},
        {"transparent black", Picture(w, h, [](uint32_t, uint32_t) { return RGBA{0, 0, 0, 0}; }), 0, 4},
    };
}

TEST(ZYNTCEncode, ExactlyRepresentablePicturesComeBackExactly)
{
    // ZYNTC I at its smallest and a larger power of two; ZYNTC II also on a
    // single block row and on a size it pads.
    const struct {
        uint32_t W, H;
        bool VersionIIOnly;
    } sizes[] = {{32, 16, false}, {16, 8, false}, {24, 4, true}, {10, 6, true}};
    for (const auto& size : sizes)
        for (const SExactCase& c : ExactCases(size.W, size.H))
            for (const SFormat& f : Formats())
                for (uint32_t quality : {0u, 1u}) {
                    if (!f.Alpha && c.Pixels[3] != 255)
                        continue; // the RGB forms keep no alpha
                    if (size.VersionIIOnly && !f.VersionII)
                        continue;
                    SCOPED_TRACE(std::string(c.Name) + ", " + f.Name + " q" + std::to_string(quality) + " at " +
                                 std::to_string(size.W) + "x" + std::to_string(size.H));
                    const std::vector<uint8_t> blocks = Encode(f, c.Pixels, size.W, size.H, quality);
                    ASSERT_FALSE(blocks.empty());
                    const std::vector<uint8_t> decoded = DecodeFormat(f, blocks, size.W, size.H);
                    uint32_t wrong = 0;
                    for (size_t p = 0; p < size_t(size.W) * size.H; ++p)
                        for (uint32_t ch = c.FirstChannel; ch < c.FirstChannel + c.Channels; ++ch)
                            wrong += decoded[p * 4 + ch] != c.Pixels[p * 4 + ch];
                    EXPECT_EQ(wrong, 0u);
                }
}

// Encoder error on the encoder's own terms: squared RGBA differences, where
// ZYNTC II ignores the colour of a transparent pixel (it decodes to 0).
uint64_t SquaredError(const SFormat& f, const std::vector<uint8_t>& source, const std::vector<uint8_t>& decoded)
{
    uint64_t sum = 0;
    for (size_t p = 0; p < source.size(); p += 4)
        for (size_t c = f.VersionII && source[p + 3] == 0 ? 3 : 0; c < 4; ++c) {
            const int d = int(source[p + c]) - int(decoded[p + c]);
            sum += uint64_t(d * d);
        }
    return sum;
}

TEST(ZYNTCEncode, QualityOneNeverWorseThanQualityZero)
{
    const struct {
        const char* Name;
        uint32_t W, H;
    } fixtures[] = {{"gradient", 32, 32}, {"smooth", 64, 32}, {"noise", 16, 16}, {"cutout", 32, 32},
                    {"redgreen", 32, 16}, {"edges", 32, 32}};
    for (const auto& fx : fixtures)
        for (const SFormat& f : Formats()) {
            SCOPED_TRACE(std::string(fx.Name) + ", " + f.Name);
            const std::vector<uint8_t> px = InputFor(f, zyntest::MakeFixture(fx.Name, fx.W, fx.H, 3));
            uint64_t error[2];
            for (uint32_t q : {0u, 1u}) {
                const std::vector<uint8_t> blocks = Encode(f, px, fx.W, fx.H, q);
                ASSERT_FALSE(blocks.empty());
                error[q] = SquaredError(f, px, DecodeFormat(f, blocks, fx.W, fx.H));
            }
            EXPECT_LE(error[1], error[0]);
        }
}

TEST(ZYNTCEncode, BandedDecodedErrorEqualsTheWholeDecode)
{
    // Any block bytes decode; tall enough for several bands, short enough
    // for a band to wrap around the image's top and bottom.
    zyntest::SRandom random{77};
    for (const SFormat& f : Formats()) {
        // ZYNTC I: power-of-two sides, decoded whole on one or two threads,
        // else in bands gathered from its twiddled blocks (a picture wider
        // than tall too).
        const std::vector<std::array<uint32_t, 2>> sizes =
            f.VersionII ? std::vector<std::array<uint32_t, 2>>{{24, 68}, {24, 132}}
                        : std::vector<std::array<uint32_t, 2>>{{32, 128}, {256, 128}};
        for (const auto& [width, height] : sizes) {
            std::vector<uint8_t> blocks(GetZYNTCDataSize(width, height, f.Id));
            for (uint8_t& b : blocks)
                b = uint8_t(random.Next());
            std::vector<uint8_t> source(size_t(width) * height * 4);
            for (uint8_t& b : source)
                b = uint8_t(random.Next() < 40 ? 0 : random.Next());
            const std::vector<uint8_t> decoded = DecodeFormat(f, blocks, width, height);
            uint64_t expected = 0;
            for (size_t p = 0; p < source.size(); p += 4)
                for (size_t c = f.VersionII && source[p + 3] == 0 ? 3 : 0; c < 4; ++c) {
                    const int d = int(decoded[p + c]) - int(source[p + c]);
                    expected += uint64_t(d * d);
                }
            for (uint32_t jobs : {1u, 2u, 3u, 0u}) {
                const uint8_t* const candidates[1] = {blocks.data()};
                uint64_t error = 0;
                ASSERT_TRUE(MeasureDecodedErrors(candidates, 1, source.data(), width, height, f.VersionII, f.TwoBpp,
                                                 jobs, &error));
                EXPECT_EQ(error, expected) << f.Name << " at " << width << "x" << height << ", " << jobs << " jobs";
            }
        }
    }
}

TEST(ZYNTCEncode, SameBytesForEveryJobCount)
{
    const uint32_t w = 32, h = 32;
    for (const SFormat& f : Formats())
        for (uint32_t quality : {0u, 1u}) {
            SCOPED_TRACE(std::string(f.Name) + " q" + std::to_string(quality));
            const std::vector<uint8_t> px = InputFor(f, zyntest::MakeFixture("cutout", w, h, 5));
            const std::vector<uint8_t> reference = Encode(f, px, w, h, quality, 1);
            ASSERT_FALSE(reference.empty());
            for (uint32_t jobs : {2u, 0u, 0u, 3u})
                EXPECT_EQ(Encode(f, px, w, h, quality, jobs), reference) << jobs << " jobs";
        }
}

TEST(ZYNTCEncode, SizesAndRefusals)
{
    const struct {
        uint32_t Format, W, H, Size; // Size 0: refused
    } cases[] = {
        {ZYNTCI_2bpp_RGB, 16, 8, 32},     {ZYNTCII_4bpp, 5, 5, 32},       {ZYNTCII_2bpp, 9, 4, 16},
        {ZYNTCI_4bpp_RGBA, 8, 16, 64},    {ZYNTCII_4bpp, 12, 4, 24},      {ZYNTCII_2bpp, 8, 4, 8},
        {ZYNTCII_4bpp, 1, 1, 8},          {ZYNTCII_2bpp, 3, 2, 8},        // smaller than one block
        {ZYNTCI_2bpp_RGBA, 12, 8, 0},     // not whole blocks
        {ZYNTCI_4bpp_RGB, 24, 8, 0},      // whole blocks, but the twiddled order needs powers of two
        {ZYNTCI_4bpp_RGBA, 4, 4, 0},      // below the 8 x 8 minimum
        {ZYNTCI_2bpp_RGBA, 8, 8, 0},      // below the 16 x 8 minimum
        {6, 16, 16, 0},                   // not a ZYNTC format
        {ZYNTCII_4bpp, 16388, 4, 0},      // wider than any decoder takes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.Format) + " at " + std::to_string(c.W) + "x" + std::to_string(c.H));
        const std::vector<uint8_t> px = zyntest::MakeFixture("smooth", c.W, c.H, 1);
        std::vector<uint8_t> out(size_t(c.W) * c.H + 64, 0xAB);
        const CResult encoded = CompressZYNTC(px.data(), out.data(), c.W, c.H, c.Format, 0, 0);
        EXPECT_EQ(encoded.Ok(), c.Size != 0) << encoded.Describe();
        const uint32_t written = encoded.Ok() ? GetZYNTCDataSize(c.W, c.H, c.Format) : 0;
        EXPECT_EQ(written, c.Size);
        // Nothing past what was reported (or anything, when refused) is touched.
        for (size_t i = written; i < out.size(); ++i)
            ASSERT_EQ(out[i], 0xAB) << "byte " << i;
    }
}

// Memory that runs out anywhere in an encode, on the calling thread, in a
// share of the work split over the pool or in the compressor core, throws
// std::bad_alloc out of CompressZYNTC, as every allocation of the library
// does; the encode never fails with another reason for it, and the next
// encode gives the same bytes.
TEST(ZYNTCEncode, OutOfMemoryThrowsStdBadAlloc)
{
    enum class EWhere { CallingThread, PoolShare, Core };
    const struct {
        uint32_t Format, Quality, Jobs, Side;
        EWhere Where;
    } cases[] = {
        {3, 1, 1, 16, EWhere::CallingThread}, // ZYNTC I 4 bpp: the class compressor alone
        {4, 1, 1, 16, EWhere::CallingThread}, // ZYNTC II 2 bpp: class compressor and quality 0 compared
        {5, 0, 1, 16, EWhere::CallingThread}, // ZYNTC II 4 bpp: the fast encoder, flat areas
        {4, 2, 1, 16, EWhere::CallingThread}, // the core, then quality 1 compared
        {1, 1, 0, 64, EWhere::PoolShare},     // decoded errors weighed in bands on the pool
        {5, 1, 0, 64, EWhere::PoolShare},
        {5, 2, 1, 16, EWhere::Core},
        {2, 3, 2, 16, EWhere::Core}, // the core on threads of its own
    };
    for (const auto& c : cases) {
        const SFormat& f = Formats()[c.Format];
        SCOPED_TRACE(testing::Message() << f.Name << " q" << c.Quality << ", " << c.Jobs << " jobs, failure "
                                        << int(c.Where));
        const std::vector<uint8_t> input = InputFor(f, zyntest::MakeFixture("cutout", c.Side, c.Side, 5));
        std::vector<uint8_t> blocks(GetZYNTCDataSize(c.Side, c.Side, f.Id));
        const auto encode = [&] {
            return CompressZYNTC(input.data(), blocks.data(), c.Side, c.Side, f.Id, c.Quality, c.Jobs);
        };
        const auto arm = [&](uint64_t n) -> uint64_t {
            switch (c.Where) {
            case EWhere::CallingThread:
                return zyntest::FailAllocationOnAnyThread(n);
            case EWhere::PoolShare:
                // Whichever thread takes the band: the pool's threads take
                // them as they come, and a pool of one thread has none of
                // its own.
                return zyntest::FailAllocationInJobShares(n);
            case EWhere::Core:
                return SetAmtcFaultInjection(uint32_t(n), 0).Allocations;
            }
            return 0;
        };
        arm(0);
        ASSERT_TRUE(encode().Ok());
        const uint64_t allocations = arm(0);
        const std::vector<uint8_t> reference = blocks;
        ASSERT_GT(allocations, c.Where == EWhere::PoolShare ? 0u : 2u);
        for (uint64_t n : {uint64_t(1), allocations / 2, allocations}) {
            arm(n);
            try {
                const CResult result = encode();
                ADD_FAILURE() << "allocation " << n << " of " << allocations << ": " << result.Describe();
            } catch (const std::bad_alloc&) {
            }
            arm(0);
        }
        ASSERT_TRUE(encode().Ok());
        EXPECT_EQ(blocks, reference);
    }
}

TEST(ZYNTCEncode, ZYNTCIIPadsByRepeatingTheLastColumnsAndRows)
{
    // 6 x 6 is encoded as 8 x 8 whose columns and rows 6 and 7 repeat 4 and 5.
    const std::vector<uint8_t> px = zyntest::MakeFixture("smooth", 6, 6, 9);
    std::vector<uint8_t> padded(8 * 8 * 4);
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x)
            for (uint32_t c = 0; c < 4; ++c)
                padded[(y * 8 + x) * 4 + c] = px[((y < 6 ? y : y - 2) * 6 + (x < 6 ? x : x - 2)) * 4 + c];
    for (const SFormat& f : Formats()) {
        if (!f.VersionII)
            continue;
        for (uint32_t quality : {0u, 1u})
            EXPECT_EQ(Encode(f, px, 6, 6, quality), Encode(f, padded, 8, 8, quality)) << f.Name << " q" << quality;
    }
}

// A flat colour comes back flat at every quality, within half a step of the
// format's colour fields (5 bits opaque; 4-bit colour and 3-bit alpha where
// translucent). 4 bpp blends two colours everywhere and gets closer.
TEST(ZYNTCEncode, FlatColoursComeBackFlat)
{
    struct SCase {
        RGBA Colour;
        int ColourStep, AlphaStep; // the widest gap between two neighbouring field values
    };
    const SCase cases[] = {
            {{128, 128, 128, 255}, 9, 0},
            {{200, 60, 17, 255}, 9, 0},
            {{90, 160, 30, 100}, 17, 37},
    };
    for (const SCase& c : cases)
        for (const SFormat& f : Formats()) {
            if (c.Colour[3] != 255 && !f.Alpha)
                continue;
            const std::vector<uint8_t> px = Picture(16, 8, [&](uint32_t, uint32_t) { return c.Colour; });
            for (uint32_t quality : {0u, 1u, 2u, 4u, 7u}) {
                const std::vector<uint8_t> decoded = DecodeFormat(f, Encode(f, px, 16, 8, quality), 16, 8);
                const RGBA first = PixelAt(decoded, 16, 0, 0);
                for (uint32_t p = 0; p < 16 * 8; ++p)
                    ASSERT_EQ(PixelAt(decoded, 16, p % 16, p / 16), first) << f.Name << " q" << quality << " pixel " << p;
                for (int k = 0; k < 4; ++k)
                    EXPECT_LE(std::abs(int(first[k]) - int(c.Colour[k])), (k == 3 ? c.AlphaStep : c.ColourStep) / 2)
                            << f.Name << " q" << quality << " channel " << k << ": " << int(first[k]);
            }
        }
}

// Quality 8 runs the core's highest effort, one past quality 7's; every
// quality above runs the same.
TEST(ZYNTCEncode, QualitiesAboveSevenRunTheHighestEffort)
{
    const std::vector<uint8_t> px = zyntest::MakeFixture("smooth", 16, 8, 1);
    for (const SFormat& f : Formats()) {
        const std::vector<uint8_t> input = InputFor(f, px);
        std::vector<uint8_t> core(input.size() / (f.TwoBpp ? 16 : 8));
        ASSERT_TRUE(CompressAmtcImage(input.data(), 16, 8, core.data(), 6, AmtcRate(f.TwoBpp), AmtcVersion(f.VersionII), 0)
                            .Ok());
        const std::vector<uint8_t> eight = Encode(f, input, 16, 8, 8);
        EXPECT_EQ(eight, core) << f.Name;
        for (uint32_t quality : {9u, 1000u})
            EXPECT_EQ(Encode(f, input, 16, 8, quality), eight) << f.Name << " " << quality;
    }
}

// The fast ZYNTC II 4 bpp encoder (quality 0) on the blocks that used to
// break it.
const SFormat& FastFormat()
{
    return Formats().back();
}

TEST(ZYNTCFastEncoder, BlocksOfOneChannelSumFitTheirColours)
{
    // Pure red, green and blue pixels, and ramps whose r + g + b + a is
    // constant: the principal-axis start (1, 1, 1, 1) is orthogonal to all of
    // them. The fit must still follow the pixels, not fall back to grey.
    const RGBA primaries[3] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}};
    const std::vector<std::vector<uint8_t>> pictures = {
        Picture(16, 16, [&](uint32_t x, uint32_t y) { return primaries[(x + 2 * y) % 3]; }),
        Picture(16, 16, [](uint32_t x, uint32_t y) { return RGBA{uint8_t(x * 16), uint8_t(255 - x * 16), 0, 255}; (void)y; }),
        Picture(16, 16, [](uint32_t x, uint32_t y) { return RGBA{0, uint8_t(y * 16 + x), uint8_t(255 - y * 16 - x), 255}; }),
    };
    for (size_t i = 0; i < pictures.size(); ++i) {
        const std::vector<uint8_t>& px = pictures[i];
        const std::vector<uint8_t> decoded = DecodeFormat(FastFormat(), Encode(FastFormat(), px, 16, 16, 0), 16, 16);
        // Per block: the error of the fit against the error of the block's mean colour.
        for (uint32_t by = 0; by < 4; ++by)
            for (uint32_t bx = 0; bx < 4; ++bx) {
                double mean[4] = {};
                for (uint32_t y = 0; y < 4; ++y)
                    for (uint32_t x = 0; x < 4; ++x)
                        for (uint32_t c = 0; c < 4; ++c)
                            mean[c] += px[((by * 4 + y) * 16 + bx * 4 + x) * 4 + c] / 16.0;
                double fit = 0, flat = 0;
                for (uint32_t y = 0; y < 4; ++y)
                    for (uint32_t x = 0; x < 4; ++x)
                        for (uint32_t c = 0; c < 4; ++c) {
                            const size_t p = ((by * 4 + y) * 16 + bx * 4 + x) * 4 + c;
                            fit += (decoded[p] - px[p]) * double(decoded[p] - px[p]);
                            flat += (mean[c] - px[p]) * (mean[c] - px[p]);
                        }
                EXPECT_LT(fit, flat * 0.5) << "picture " << i << ", block " << bx << "," << by;
            }
    }
}

TEST(ZYNTCEncode, TransparentPixelsStayTransparentBesideHardTransitions)
{
    // Opaque blocks of many colours next to punch-through blocks: the
    // decoder takes the hard-transition flag of each 2 x 2 neighbourhood's
    // upper-left block and reads a punch-through block under it as a local
    // palette, so a flag there would bring transparent pixels back opaque.
    const std::vector<uint8_t> cutout = zyntest::MakeFixture("cutout", 32, 32, 4);
    const std::vector<uint8_t> islands = Picture(16, 16, [](uint32_t x, uint32_t y) {
        const bool hole = (x / 4 + y / 4) % 3 == 1 && (x + y) % 2 == 0;
        return RGBA{uint8_t(x * 16), uint8_t(y * 16), uint8_t((x * y) & 255), uint8_t(hole ? 0 : 255)};
    });
    for (const auto* picture : {&cutout, &islands})
        for (const SFormat& f : Formats()) {
            if (!f.VersionII || f.TwoBpp)
                continue;
            const uint32_t side = picture == &cutout ? 32 : 16;
            for (uint32_t quality : {0u, 1u}) {
                SCOPED_TRACE(std::string(f.Name) + " q" + std::to_string(quality) + " at " + std::to_string(side));
                const std::vector<uint8_t> blocks = Encode(f, *picture, side, side, quality);
                ASSERT_FALSE(blocks.empty());
                // No hard block has a punch-through block in its neighbourhood.
                const uint32_t n = side / 4;
                const auto colour = [&](uint32_t bx, uint32_t by) {
                    const uint8_t* b = &blocks[((by % n) * n + bx % n) * 8 + 4];
                    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
                };
                for (uint32_t by = 0; by < n; ++by)
                    for (uint32_t bx = 0; bx < n; ++bx) {
                        if (colour(bx, by) & kHardFlagII) {
                            EXPECT_FALSE((colour(bx, by) | colour(bx + 1, by) | colour(bx, by + 1) |
                                          colour(bx + 1, by + 1)) & 1)
                                << "block " << bx << "," << by;
                        }
                    }
                const std::vector<uint8_t> decoded = DecodeFormat(f, blocks, side, side);
                for (size_t p = 3; p < decoded.size(); p += 4) {
                    if ((*picture)[p] == 0) {
                        ASSERT_EQ(decoded[p], 0) << "pixel " << p / 4;
                    } else if (quality == 0) {
                        // The fast encoder fits its colours to the visible
                        // pixels, which are all opaque here.
                        ASSERT_EQ(decoded[p], 255) << "pixel " << p / 4;
                    }
                }
            }
        }
}

// A soft alpha edge over colour whose transparent side carries the grain a
// photograph's matte has: alpha 0 to 3 (about half of it 0), then a ramp to
// opaque.
std::vector<uint8_t> GrainyMatte(uint32_t w, uint32_t h)
{
    std::vector<uint8_t> px = zyntest::MakeFixture("smooth", w, h, 7);
    zyntest::SRandom random{7};
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const double ramp = (double(x) + 3 * std::sin(y * 0.7) - double(w) / 2) * 24;
            const uint32_t grain = random.Next() % 8;
            px[(size_t(y) * w + x) * 4 + 3] = zyntest::Byte(std::max(ramp, 0.0) + (grain < 4 ? 0 : grain - 4));
        }
    return px;
}

// ZYNTC II 4 bpp: a transparent pixel comes back with a colour at alpha 0,
// not as the punch-through 0, 0, 0, 0, where another modulation value of its
// block reaches it at the same alpha: of the four values its decode is the
// nearest in alpha, then in colour. The colour is what filtering shows
// beside the edge; the encoders weigh only the alpha, so either won before.
// Quality 0 is left to the fast encoder, which makes every such pixel
// punch-through.
void CheckTransparentPixelsKeepColour(uint32_t w, uint32_t h)
{
    const std::vector<uint8_t> px = GrainyMatte(w, h);
    const SFormat& f = Formats()[5];
    ASSERT_EQ(f.Id, uint32_t(ZYNTCII_4bpp));
    const auto error = [&](const std::vector<uint8_t>& decoded, size_t p) {
        uint64_t colour = 0;
        for (size_t c = 0; c < 3; ++c)
            colour += uint64_t((int(decoded[p + c]) - px[p + c]) * (int(decoded[p + c]) - px[p + c]));
        return uint64_t(decoded[p + 3]) * decoded[p + 3] << 32 | colour;
    };
    for (uint32_t quality : {1u, 2u, 4u, 7u}) {
        std::vector<uint8_t> blocks = Encode(f, px, w, h, quality);
        ASSERT_FALSE(blocks.empty());
        const std::vector<uint8_t> decoded = DecodeFormat(f, blocks, w, h);
        uint32_t closer = 0;
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                const size_t p = (size_t(y) * w + x) * 4;
                if (px[p + 3] != 0)
                    continue;
                uint8_t& byte = blocks[(size_t(y / 4) * (w / 4) + x / 4) * 8 + y % 4];
                const uint8_t kept = byte;
                const uint32_t shift = 2 * (x % 4);
                for (uint32_t value = 0; value < 4; ++value) {
                    byte = uint8_t((kept & ~(3u << shift)) | value << shift);
                    closer += error(DecodeFormat(f, blocks, w, h), p) < error(decoded, p);
                }
                byte = kept;
            }
        EXPECT_EQ(closer, 0u) << "q" << quality;
    }
}

// Four decodes of the whole image for every transparent pixel: at 32 x 32
// left out under the sanitizers, which see the same paths at 16 x 16.
TEST(ZYNTCEncode, VersionIITransparentPixelsKeepColour)
{
    CheckTransparentPixelsKeepColour(32, 32);
}

TEST(ZYNTCEncode, VersionIITransparentPixelsKeepColourSmall)
{
    CheckTransparentPixelsKeepColour(16, 16);
}

} // namespace
} // namespace zyntctest
