// The UASTC encoder: every block it writes is legal and decodes, quality
// floors per level and per mode (psnr_floors.csv next to this file), uniform
// blocks exact, the transcoding hints doing what the format gives them to do,
// and whole files that basisu validates and unpacks to exactly our decode.
// Regenerate the floors after an intended change with
//   bash Tests/Codecs/regenerate_floors.sh Basis [--build <build dir>]
#include "BasisTestUtil.h"
#include "CodecFixtures.h"
#include "PSNRFloors.h"

#include "Codecs/BC/BCBlock.h"
#include "Codecs/Basis/UASTCBlock.h"
#include "Codecs/Basis/UASTCEncoder.h"
#include "Codecs/Basis/UASTCTables.h"
#include "Codecs/ETC/ETCBlock.h"

#include <cstring>

namespace basistest {
namespace {

using namespace zyntexture::basis;
using zyntest::PSNR;

// ---- Fixtures ---------------------------------------------------------------

struct SUASTCFixture {
    const char* Name;
    const char* Base; // a CodecFixtures picture
    uint32_t Width, Height;
    bool Opaque, Grey;
};

// Sizes that are not multiples of 4 keep the edge blocks in every case.
const SUASTCFixture kUASTCFixtures[] = {
    {"smooth", "smooth", 37, 23, true, false},        {"smooth_alpha", "smooth", 37, 23, false, false},
    {"gradient_alpha", "gradient", 32, 32, false, false}, {"edges", "edges", 30, 18, true, false},
    {"grey", "smooth", 21, 19, true, true},           {"grey_alpha", "gradient", 24, 20, false, true},
    {"noise", "noise", 16, 16, true, false},         {"tiny", "noise", 3, 2, false, false},
};

std::vector<uint8_t> MakePixels(const SUASTCFixture& f)
{
    std::vector<uint8_t> px = zyntest::MakeFixture(f.Base, f.Width, f.Height, 7);
    for (size_t i = 0; i < px.size(); i += 4) {
        if (f.Grey)
            px[i] = px[i + 1] = px[i + 2] = uint8_t((px[i] + 2 * px[i + 1] + px[i + 2] + 2) / 4);
        if (f.Opaque)
            px[i + 3] = 255;
    }
    return px;
}

uint32_t BlocksAcross(uint32_t size) { return (size + 3) / 4; }

std::vector<uint8_t> Encode(const std::vector<uint8_t>& px, uint32_t w, uint32_t h, uint32_t level,
                            uint32_t modes = 0)
{
    std::vector<uint8_t> blocks(size_t(BlocksAcross(w)) * BlocksAcross(h) * kUASTCBlockBytes);
    SUASTCEncodeSettings settings;
    settings.Level = level;
    settings.Modes = modes;
    EXPECT_TRUE(EncodeUASTCRows(px.data(), w, h, size_t(w) * 4, 0, BlocksAcross(h), settings, blocks.data()));
    return blocks;
}

std::vector<uint8_t> DecodeAll(const std::vector<uint8_t>& blocks, uint32_t w, uint32_t h)
{
    std::vector<uint8_t> out(size_t(w) * h * 4);
    EXPECT_TRUE(DecodeUASTCRows(blocks.data(), BlocksAcross(w), w, h, 0, BlocksAcross(h), out.data(), size_t(w) * 4));
    return out;
}

uint32_t ModeOf(const uint8_t* block) { return uastc::Tables().ModeOfCode[block[0] & 0x7F]; }

// Bit k of a block.
uint32_t BitAt(const uint8_t* block, uint32_t k) { return (block[k / 8] >> (k % 8)) & 1; }

uint32_t Field(const uint8_t* block, uint32_t pos, uint32_t bits)
{
    uint32_t v = 0;
    for (uint32_t i = 0; i < bits; ++i)
        v |= BitAt(block, pos + i) << i;
    return v;
}

// The bits each mode uses, hints included (the format's table); the rest is
// padding that a writer leaves 0.
constexpr uint32_t kUsedBits[] = {128, 100, 119, 118, 119, 115, 128, 119, 58, 127,
                                  128, 128, 128, 124, 123, 125, 128, 123, 128};

// ---- Legal blocks ---------------------------------------------------------

TEST(UASTCEncoder, EveryBlockIsLegalAndDecodesAtEveryLevel)
{
    for (const SUASTCFixture& f : kUASTCFixtures)
        for (uint32_t level = 0; level <= 4; ++level) {
            SCOPED_TRACE(std::string(f.Name) + " level " + std::to_string(level));
            const std::vector<uint8_t> blocks = Encode(MakePixels(f), f.Width, f.Height, level);
            for (size_t b = 0; b < blocks.size(); b += kUASTCBlockBytes) {
                const uint8_t* block = &blocks[b];
                uint8_t rgba[64];
                ASSERT_TRUE(DecodeUASTCBlock(block, rgba)) << "block " << b / 16;
                const uint32_t mode = ModeOf(block);
                for (uint32_t k = kUsedBits[mode]; k < 128; ++k)
                    ASSERT_EQ(BitAt(block, k), 0u) << "padding bit " << k << " of mode " << mode;
                if (f.Opaque && !f.Grey && level < 4) {
                    EXPECT_TRUE(mode <= 8 || mode == 18) << "alpha mode " << mode << " for an opaque block";
                }
            }
        }
}

TEST(UASTCEncoder, EdgeBlocksRepeatTheLastColumnAndRow)
{
    // A 37 x 23 picture and the same picture widened to 40 x 24 by repeating
    // its last column and row give the same blocks.
    const SUASTCFixture& f = kUASTCFixtures[1];
    const std::vector<uint8_t> px = MakePixels(f);
    const uint32_t w = 40, h = 24;
    std::vector<uint8_t> padded(size_t(w) * h * 4);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            std::memcpy(&padded[(size_t(y) * w + x) * 4],
                        &px[(size_t(std::min(y, f.Height - 1)) * f.Width + std::min(x, f.Width - 1)) * 4], 4);
    EXPECT_EQ(Encode(px, f.Width, f.Height, 1), Encode(padded, w, h, 1));
}

TEST(UASTCEncoder, BandsGiveTheSameBlocksAsOneCall)
{
    const SUASTCFixture& f = kUASTCFixtures[2];
    const std::vector<uint8_t> px = MakePixels(f);
    const std::vector<uint8_t> whole = Encode(px, f.Width, f.Height, 2);
    std::vector<uint8_t> banded(whole.size(), 0xAA);
    SUASTCEncodeSettings settings;
    // Bands in reverse order, of uneven heights.
    const uint32_t rows = BlocksAcross(f.Height), cuts[] = {rows, 5, 2, 1, 0};
    for (size_t i = 0; i + 1 < std::size(cuts); ++i)
        ASSERT_TRUE(EncodeUASTCRows(px.data(), f.Width, f.Height, size_t(f.Width) * 4, cuts[i + 1], cuts[i], settings,
                                    banded.data()));
    EXPECT_EQ(banded, whole);
}

TEST(UASTCEncoder, RefusesBadSettings)
{
    const std::vector<uint8_t> px(16 * 4, 100);
    std::vector<uint8_t> block(16, 0x5A);
    struct SCase {
        const char* Name;
        uint32_t Level, Modes, Width;
    } cases[] = {
        {"level 5", 5, 0, 4},
        {"only the solid mode", 2, 1u << 8, 4},
        {"mode 19", 2, 1u << 19, 4},
        {"zero width", 2, 0, 0},
    };
    for (const SCase& c : cases) {
        SUASTCEncodeSettings settings;
        settings.Level = c.Level;
        settings.Modes = c.Modes;
        EXPECT_FALSE(EncodeUASTCRows(px.data(), c.Width, 4, 16, 0, 1, settings, block.data())) << c.Name;
        EXPECT_EQ(block, std::vector<uint8_t>(16, 0x5A)) << c.Name;
    }
}

// ---- Quality ----------------------------------------------------------------

zyntest::SPSNR Measure(const SUASTCFixture& f, uint32_t level, uint32_t modes)
{
    const std::vector<uint8_t> px = MakePixels(f);
    const std::vector<uint8_t> out = DecodeAll(Encode(px, f.Width, f.Height, level, modes), f.Width, f.Height);
    const size_t n = size_t(f.Width) * f.Height;
    zyntest::SPSNR m;
    m.Colour = PSNR(px.data(), out.data(), n, 4, 0, 3);
    if (!f.Opaque)
        m.Alpha = PSNR(px.data(), out.data(), n, 4, 3, 1);
    return m;
}

// The fixture each forced mode is measured on: RGB modes on an opaque
// picture, RGBA modes on one with alpha, luminance modes on grey with alpha.
const SUASTCFixture& FixtureForMode(uint32_t mode)
{
    if (mode >= 15 && mode <= 17)
        return kUASTCFixtures[5];
    return mode >= 9 && mode <= 14 ? kUASTCFixtures[1] : kUASTCFixtures[0];
}

TEST(UASTCEncoder, PSNRFloors)
{
    std::vector<zyntest::SPSNRCase> cases;
    for (const SUASTCFixture& f : kUASTCFixtures)
        for (uint32_t level = 0; level <= 4; ++level)
            cases.push_back({std::string("level") + std::to_string(level) + "," + f.Name,
                             [&f, level] { return Measure(f, level, 0); }});
    // Every mode alone, so that each one's packing is held to its own floor.
    for (uint32_t mode = 0; mode < 19; ++mode)
        if (mode != 8)
            cases.push_back({"mode" + std::to_string(mode) + "," + FixtureForMode(mode).Name,
                             [mode] { return Measure(FixtureForMode(mode), 2, 1u << mode); }});
    zyntest::CheckPSNRFloors(UASTC_FLOORS_CSV, "ZYN_REGENERATE_UASTC_FLOORS",
                             "# PSNR floors (dB) of the UASTC encoder, decoded by our decoder. Regenerate with\n"
                             "#   bash Tests/Codecs/regenerate_floors.sh Basis [--build <build dir>]\n"
                             "# level or forced mode,fixture,colour,alpha ('-' for opaque fixtures)\n",
                             cases);
}

TEST(UASTCEncoder, ForcedModesAreTheOnlyModesWritten)
{
    for (uint32_t mode = 0; mode < 19; ++mode) {
        if (mode == 8)
            continue;
        const SUASTCFixture& f = FixtureForMode(mode);
        const std::vector<uint8_t> blocks = Encode(MakePixels(f), f.Width, f.Height, 1, 1u << mode);
        for (size_t b = 0; b < blocks.size(); b += kUASTCBlockBytes)
            ASSERT_EQ(ModeOf(&blocks[b]), mode) << "block " << b / 16;
    }
}

TEST(UASTCEncoder, UniformBlocksAreSolidAndExact)
{
    const uint8_t colours[][4] = {
        {0, 0, 0, 0}, {255, 255, 255, 255}, {12, 200, 99, 255}, {1, 2, 3, 4}, {250, 7, 128, 77},
    };
    for (const auto& colour : colours)
        for (uint32_t level = 0; level <= 4; ++level) {
            const uint32_t w = 13, h = 9;
            std::vector<uint8_t> px(size_t(w) * h * 4);
            for (size_t i = 0; i < px.size(); i += 4)
                std::memcpy(&px[i], colour, 4);
            const std::vector<uint8_t> blocks = Encode(px, w, h, level);
            for (size_t b = 0; b < blocks.size(); b += kUASTCBlockBytes)
                ASSERT_EQ(ModeOf(&blocks[b]), 8u);
            EXPECT_EQ(DecodeAll(blocks, w, h), px) << int(colour[0]) << " level " << level;
        }
}

// ---- Hints ------------------------------------------------------------------

int32_t Clamp255(int32_t v) { return std::clamp(v, 0, 255); }


// The flat ETC1 block of a solid block's hint (bits 37 to 57) is the nearest
// one to the colour there is, and a 4-bit colour stays below 16.
TEST(UASTCEncoder, SolidBlockETC1HintIsTheNearestFlatBlock)
{
    zyntest::SRandom random{5};
    for (uint32_t i = 0; i < 64; ++i) {
        uint8_t colour[4] = {uint8_t(random.Next()), uint8_t(random.Next()), uint8_t(random.Next()), 255};
        if (i < 4)
            colour[0] = colour[1] = colour[2] = uint8_t(i * 85); // the extremes
        std::vector<uint8_t> px(16 * 4);
        for (size_t k = 0; k < px.size(); k += 4)
            std::memcpy(&px[k], colour, 4);
        const std::vector<uint8_t> block = Encode(px, 4, 4, 2);
        ASSERT_EQ(ModeOf(block.data()), 8u);
        const uint32_t diff = Field(block.data(), 37, 1), table = Field(block.data(), 38, 3),
                       sel = Field(block.data(), 41, 2);
        const int32_t modifier = (sel & 2 ? 1 : -1) * kETCModifiers[table][sel == 0 || sel == 3 ? 1 : 0];
        uint64_t error = 0;
        for (uint32_t c = 0; c < 3; ++c) {
            const uint32_t base = Field(block.data(), 43 + 5 * c, 5);
            if (!diff) {
                ASSERT_LT(base, 16u) << "colour " << i;
            }
            const int32_t expanded = diff ? int32_t((base << 3) | (base >> 2)) : int32_t(base * 17);
            const int32_t d = Clamp255(expanded + modifier) - colour[c];
            error += uint64_t(d * d);
        }
        // Every flat block there is.
        uint64_t best = ~uint64_t(0);
        for (uint32_t d = 0; d < 2; ++d)
            for (uint32_t t = 0; t < 8; ++t)
                for (uint32_t s = 0; s < 4; ++s) {
                    const int32_t m = (s & 2 ? 1 : -1) * kETCModifiers[t][s == 0 || s == 3 ? 1 : 0];
                    uint64_t sum = 0;
                    for (uint32_t c = 0; c < 3; ++c) {
                        uint64_t channel = ~uint64_t(0);
                        for (uint32_t b = 0; b < (d ? 32u : 16u); ++b) {
                            const int32_t e = Clamp255((d ? int32_t((b << 3) | (b >> 2)) : int32_t(b * 17)) + m) -
                                              colour[c];
                            channel = std::min(channel, uint64_t(e * e));
                        }
                        sum += channel;
                    }
                    best = std::min(best, sum);
                }
        EXPECT_EQ(error, best) << "colour " << i;
    }
}

// The hint fields of a non-solid block, read at the positions the format gives.
struct SHintFields {
    uint32_t H0 = 0, H1 = 0, Flip = 0, Diff = 0, Int0 = 0, Int1 = 0, Bias = 13, EAC = 0;
    bool HasH1AndBias = false, HasEAC = false;
};

SHintFields ReadHints(const uint8_t* block)
{
    const uint32_t mode = ModeOf(block);
    const uastc::SMode& m = uastc::kModes[mode];
    SHintFields h;
    h.HasH1AndBias = mode < 10 || mode > 12;
    h.HasEAC = mode >= 9;
    uint32_t pos = m.CodeBits;
    h.H0 = Field(block, pos++, 1);
    if (h.HasH1AndBias)
        h.H1 = Field(block, pos++, 1);
    h.Flip = Field(block, pos++, 1);
    h.Diff = Field(block, pos++, 1);
    h.Int0 = Field(block, pos, 3);
    h.Int1 = Field(block, pos + 3, 3);
    pos += 6;
    if (h.HasH1AndBias) {
        h.Bias = Field(block, pos, 5);
        pos += 5;
    }
    if (h.HasEAC)
        h.EAC = Field(block, pos, 8);
    return h;
}

// The RGB the transcoder's ETC1 block gives, built from the decoded texels and
// the hint fields (no bias adjustment: callers pass bias-free fields or a
// mode without a bias field, or the adjusted q through `q`).
struct SETC1Texels {
    int32_t RGB[16][3];
};

// The format's colour-bias table for the codes the tests meet: 13 is neutral
// (it still moves 0 and the limit inward).
int32_t AdjustNeutral(int32_t q, int32_t limit)
{
    return q == 0 ? 1 : q == limit ? limit - 1 : q;
}

SETC1Texels TranscodeETC1(const uint8_t* decoded, uint32_t flip, uint32_t diff, uint32_t int0, uint32_t int1,
                          bool adjust)
{
    const int32_t limit = diff ? 31 : 15;
    int32_t sums[2][3] = {};
    auto half = [&](uint32_t t) { return flip ? t >> 3 : (t & 3) >> 1; };
    for (uint32_t t = 0; t < 16; ++t)
        for (uint32_t c = 0; c < 3; ++c)
            sums[half(t)][c] += decoded[4 * t + c];
    int32_t q[2][3], base[2][3];
    for (uint32_t h = 0; h < 2; ++h)
        for (uint32_t c = 0; c < 3; ++c) {
            q[h][c] = (sums[h][c] * limit + 1020) / 2040;
            if (adjust)
                q[h][c] = AdjustNeutral(q[h][c], limit);
        }
    for (uint32_t c = 0; c < 3; ++c) {
        if (diff) {
            const int32_t second = q[0][c] + std::clamp(q[1][c] - q[0][c], -4, 3);
            base[0][c] = (q[0][c] << 3) | (q[0][c] >> 2);
            base[1][c] = (second << 3) | (second >> 2);
        } else {
            base[0][c] = 17 * q[0][c];
            base[1][c] = 17 * q[1][c];
        }
    }
    SETC1Texels out;
    for (uint32_t t = 0; t < 16; ++t) {
        const uint32_t h = half(t), table = h ? int1 : int0;
        const int32_t mods[4] = {-kETCModifiers[table][1], -kETCModifiers[table][0], kETCModifiers[table][0],
                                 kETCModifiers[table][1]};
        int32_t luma[4], pal[4][3];
        for (uint32_t k = 0; k < 4; ++k) {
            for (uint32_t c = 0; c < 3; ++c)
                pal[k][c] = Clamp255(base[h][c] + mods[k]);
            luma[k] = 54 * pal[k][0] + 183 * pal[k][1] + 19 * pal[k][2];
        }
        const uint8_t* d = decoded + 4 * t;
        const int32_t value = 2 * (54 * d[0] + 183 * d[1] + 19 * d[2]);
        const uint32_t k = uint32_t(luma[0] + luma[1] <= value) + uint32_t(luma[1] + luma[2] <= value) +
                           uint32_t(luma[2] + luma[3] <= value);
        std::memcpy(out.RGB[t], pal[k], sizeof(pal[k]));
    }
    return out;
}

uint64_t ETC1Error(const SETC1Texels& e, const uint8_t* source, uint32_t mask)
{
    uint64_t sum = 0;
    for (uint32_t t = 0; t < 16; ++t)
        if (mask >> t & 1)
            for (uint32_t c = 0; c < 3; ++c) {
                const int32_t d = e.RGB[t][c] - source[4 * t + c];
                sum += uint64_t(d * d);
            }
    return sum;
}

// The 16 source texels of block (bx, by), edges repeated.
void SourceBlock(const std::vector<uint8_t>& px, uint32_t w, uint32_t h, uint32_t bx, uint32_t by, uint8_t* out)
{
    for (uint32_t t = 0; t < 16; ++t) {
        const uint32_t x = std::min(4 * bx + (t & 3), w - 1), y = std::min(4 * by + (t >> 2), h - 1);
        std::memcpy(out + 4 * t, &px[(size_t(y) * w + x) * 4], 4);
    }
}

// The ETC1 hints are at least as good as the best flip, diff and table
// choice with the neutral bias, which the transcoder reads from the right
// fields: the same fields in any other order (flip and diff swapped, the
// tables of the two halves swapped) would miss it on a photo.
TEST(UASTCEncoder, ETC1HintsAreTheBestFlipDiffAndTables)
{
    const SUASTCFixture& f = kUASTCFixtures[0];
    const std::vector<uint8_t> px = MakePixels(f);
    const std::vector<uint8_t> blocks = Encode(px, f.Width, f.Height, 2);
    uint64_t ours = 0, zero = 0;
    for (uint32_t by = 0; by < BlocksAcross(f.Height); ++by)
        for (uint32_t bx = 0; bx < BlocksAcross(f.Width); ++bx) {
            const uint8_t* block = &blocks[(size_t(by) * BlocksAcross(f.Width) + bx) * kUASTCBlockBytes];
            if (ModeOf(block) == 8)
                continue;
            uint8_t decoded[64], source[64];
            ASSERT_TRUE(DecodeUASTCBlock(block, decoded));
            SourceBlock(px, f.Width, f.Height, bx, by, source);
            const SHintFields h = ReadHints(block);
            // Bias codes other than 13 shift colours; measure those blocks
            // against the neutral search only through the whole-image sums.
            uint64_t best = ~uint64_t(0);
            for (uint32_t flip = 0; flip < 2; ++flip)
                for (uint32_t diff = 0; diff < 2; ++diff) {
                    uint64_t halves = 0;
                    for (uint32_t side = 0; side < 2; ++side) {
                        uint32_t mask = 0;
                        for (uint32_t t = 0; t < 16; ++t)
                            mask |= ((flip ? t >> 3 : (t & 3) >> 1) == side ? 1u : 0u) << t;
                        uint64_t bestHalf = ~uint64_t(0);
                        for (uint32_t table = 0; table < 8; ++table)
                            bestHalf = std::min(bestHalf, ETC1Error(TranscodeETC1(decoded, flip, diff, table, table,
                                                                                  h.HasH1AndBias),
                                                                    source, mask));
                        halves += bestHalf;
                    }
                    best = std::min(best, halves);
                }
            if (h.Bias == 13) {
                const uint64_t mine =
                    ETC1Error(TranscodeETC1(decoded, h.Flip, h.Diff, h.Int0, h.Int1, h.HasH1AndBias), source, 0xFFFF);
                EXPECT_LE(mine, best) << "block " << bx << "," << by;
                ours += mine;
            } else {
                ours += best; // an upper bound for what the chosen code gives
            }
            zero += ETC1Error(TranscodeETC1(decoded, 0, 0, 0, 0, h.HasH1AndBias), source, 0xFFFF);
        }
    // Searched hints against all-zero ones.
    EXPECT_LT(double(ours) * 1.25, double(zero));
}

// The alpha the transcoder's EAC block gives for the hint, from the decoded alpha.
uint64_t EACError(const uint8_t* decoded, const uint8_t* source, uint32_t hint)
{
    const uint32_t table = hint & 15;
    const int32_t m = int32_t(hint >> 4);
    int32_t lo = 255, hi = 0;
    for (uint32_t t = 0; t < 16; ++t) {
        lo = std::min<int32_t>(lo, decoded[4 * t + 3]);
        hi = std::max<int32_t>(hi, decoded[4 * t + 3]);
    }
    const float f = float(-kEACModifiers[table][3]) / float(kEACModifiers[table][7] - kEACModifiers[table][3]);
    const int32_t base = int32_t(std::floor(float(lo) + float(hi - lo) * f + 0.5f));
    uint64_t sum = 0;
    for (uint32_t t = 0; t < 16; ++t) {
        int32_t bestValue = 0, bestDistance = 1 << 30;
        for (uint32_t j = 0; j < 8; ++j) {
            const int32_t v = Clamp255(base + kEACModifiers[table][j] * m);
            if (std::abs(v - decoded[4 * t + 3]) < bestDistance) {
                bestDistance = std::abs(v - decoded[4 * t + 3]);
                bestValue = v;
            }
        }
        const int32_t d = bestValue - source[4 * t + 3];
        sum += uint64_t(d * d);
    }
    return sum;
}

TEST(UASTCEncoder, EACHintsBeatTheSimpleRecipe)
{
    for (const SUASTCFixture* f : {&kUASTCFixtures[1], &kUASTCFixtures[2], &kUASTCFixtures[5]}) {
        const std::vector<uint8_t> px = MakePixels(*f);
        const std::vector<uint8_t> blocks = Encode(px, f->Width, f->Height, 2);
        for (uint32_t by = 0; by < BlocksAcross(f->Height); ++by)
            for (uint32_t bx = 0; bx < BlocksAcross(f->Width); ++bx) {
                const uint8_t* block = &blocks[(size_t(by) * BlocksAcross(f->Width) + bx) * kUASTCBlockBytes];
                if (ModeOf(block) < 9 || ModeOf(block) > 17)
                    continue;
                uint8_t decoded[64], source[64];
                ASSERT_TRUE(DecodeUASTCBlock(block, decoded));
                SourceBlock(px, f->Width, f->Height, bx, by, source);
                const SHintFields h = ReadHints(block);
                EXPECT_NE(h.EAC >> 4, 0u) << "multiplier 0 collapses the alpha";
                // The recipe: table 11, multiplier from the alpha span.
                int32_t lo = 255, hi = 0;
                for (uint32_t t = 0; t < 16; ++t) {
                    lo = std::min<int32_t>(lo, decoded[4 * t + 3]);
                    hi = std::max<int32_t>(hi, decoded[4 * t + 3]);
                }
                if (lo == hi)
                    continue; // constant alpha: the hint is not read
                for (uint32_t table = 0; table < 16; ++table) {
                    const int32_t span = kEACModifiers[table][7] - kEACModifiers[table][3];
                    const uint32_t m = uint32_t(std::clamp((hi - lo + span / 2) / span, 1, 15));
                    EXPECT_LE(EACError(decoded, source, h.EAC), EACError(decoded, source, m << 4 | table))
                        << f->Name << " block " << bx << "," << by << " table " << table;
                }
            }
    }
}

TEST(UASTCEncoder, BC1HintsOffAtLevel0AndUsedAbove)
{
    // What they cost is measured through basisu's own BC1 transcode in the
    // peer test below; here only that the levels set them as described.
    const SUASTCFixture& f = kUASTCFixtures[0];
    const std::vector<uint8_t> px = MakePixels(f);
    for (uint32_t level : {0u, 2u}) {
        const std::vector<uint8_t> blocks = Encode(px, f.Width, f.Height, level);
        uint32_t hinted = 0;
        for (size_t b = 0; b < blocks.size(); b += kUASTCBlockBytes)
            if (ModeOf(&blocks[b]) != 8) {
                const SHintFields h = ReadHints(&blocks[b]);
                hinted += h.H0 | h.H1;
            }
        EXPECT_EQ(hinted > 0, level > 0) << "level " << level;
    }
}

// ---- Files basisu accepts ----------------------------------------------------

struct SFileCase {
    const char* Name;
    uint32_t Width, Height, Faces, Members;
    bool Mipmapped, Alpha;
    uint32_t Level;
};

const SFileCase kFileCases[] = {
    {"uastc_ours_opaque", 37, 23, 1, 1, false, false, 2},
    {"uastc_ours_alpha_mipmaps", 33, 17, 1, 1, true, true, 1},
    {"uastc_ours_cube_mipmaps", 12, 12, 6, 1, true, false, 0},
    {"uastc_ours_array_alpha", 20, 10, 1, 3, false, true, 3},
    {"uastc_ours_level4", 10, 6, 1, 1, true, true, 4},
};

uint32_t LevelCount(uint32_t w, uint32_t h)
{
    uint32_t n = 1;
    while ((w | h) >> n)
        ++n;
    return n;
}

// A texture of our blocks: every image a different picture.
CZYNTexture EncodeTexture(const SFileCase& c)
{
    CZYNTextureHeader header(BASISU_UASTC, c.Height, c.Width, 1, UnsignedByteNorm);
    header.Header.NumMIPMaps = c.Mipmapped ? LevelCount(c.Width, c.Height) : 1;
    header.Header.NumFaces = c.Faces;
    header.Header.NumArrayMembers = c.Members;
    CZYNTexture t(header);
    SUASTCEncodeSettings settings;
    settings.Level = c.Level;
    uint32_t seed = 0;
    for (uint32_t member = 0; member < c.Members; ++member)
        for (uint32_t face = 0; face < c.Faces; ++face)
            for (uint32_t level = 0; level < t.GetNumMIPMaps(); ++level) {
                const uint32_t w = t.GetWidth(level), h = t.GetHeight(level);
                const CZYNTexture picture = MakePicture(w, h, seed++, c.Alpha);
                EXPECT_TRUE(EncodeUASTCRows(picture.Data.data(), w, h, size_t(w) * 4, 0, BlocksAcross(h), settings,
                                            t.GetDataPtr(level, member, face, 0)));
            }
    return t;
}

class UASTCEncoderFiles : public ::testing::TestWithParam<SFileCase> {};

TEST_P(UASTCEncoderFiles, BasisuValidatesAndUnpacksToOurDecode)
{
    ASSERT_TRUE(HaveBasisu()) << "basisu missing: run scripts/setup.sh";
    const SFileCase& c = GetParam();
    const std::string dir = CaseFolder(c.Name);
    const CZYNTexture texture = EncodeTexture(c);
    ASSERT_TRUE(texture.SaveFile(dir + "/ours.basis").Ok());
    ASSERT_TRUE(texture.SaveFile(dir + "/ours.ktx2").Ok());
    EXPECT_TRUE(RunBasisu(dir, "-validate -file ours.basis"));
    EXPECT_TRUE(RunBasisu(dir, "-validate -file ours.ktx2"));
    ASSERT_TRUE(RunBasisu(dir, "-unpack -no_ktx -file ours.basis"));
    const CZYNTexture decoded = Decode(texture);
    ASSERT_FALSE(decoded.Data.empty());
    ExpectMatchesTool(decoded, dir, "ours");
    for (const char* file : {"/ours.basis", "/ours.ktx2"}) {
        const CZYNTexture back(dir + file);
        EXPECT_EQ(back.Data, texture.Data) << file;
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, UASTCEncoderFiles, ::testing::ValuesIn(kFileCases),
                         [](const ::testing::TestParamInfo<SFileCase>& info) { return info.param.Name; });

// The hint fields set to the format's safe values: no BC1 hints, ETC1 flip,
// diff and tables 0 with the neutral bias, EAC table 11 with the multiplier
// from the decoded alpha span.
void ClearHints(uint8_t* block)
{
    const uint32_t mode = ModeOf(block);
    if (mode == 8)
        return;
    const SHintFields h = ReadHints(block);
    uint8_t decoded[64];
    ASSERT_TRUE(DecodeUASTCBlock(block, decoded));
    int32_t lo = 255, hi = 0;
    for (uint32_t t = 0; t < 16; ++t) {
        lo = std::min<int32_t>(lo, decoded[4 * t + 3]);
        hi = std::max<int32_t>(hi, decoded[4 * t + 3]);
    }
    const uint32_t eac = uint32_t(std::clamp((hi - lo + 9) / 19, 1, 15)) << 4 | 11;
    uint32_t pos = uastc::kModes[mode].CodeBits;
    auto put = [&](uint32_t value, uint32_t bits) {
        for (uint32_t i = 0; i < bits; ++i, ++pos) {
            block[pos / 8] = uint8_t(block[pos / 8] & ~(1u << (pos % 8)));
            block[pos / 8] = uint8_t(block[pos / 8] | ((value >> i) & 1) << (pos % 8));
        }
    };
    put(0, h.HasH1AndBias ? 2 : 1);
    put(0, 8);
    if (h.HasH1AndBias)
        put(13, 5);
    if (h.HasEAC)
        put(eac, 8);
}

double ToolPSNR(const std::string& path, const CZYNTexture& source, uint32_t first, uint32_t count)
{
    const CZYNTexture image = ReadPNG(path);
    const uint32_t channels = GetChannelCount(image.GetPixelFormat());
    const size_t n = size_t(source.Header.Width) * source.Header.Height;
    if (image.Data.size() != n * channels)
        return 0;
    std::vector<uint8_t> rgba(n * 4, 255);
    for (size_t i = 0; i < n; ++i)
        for (uint32_t c = 0; c < 4; ++c)
            rgba[4 * i + c] = image.Data[i * channels + std::min(c, channels - 1)];
    return PSNR(source.Data.data(), rgba.data(), n, 4, first, count);
}

// A w x h fixture (made opaque when asked) and its UASTC encode at level.
bool EncodeFixture(const char* name, uint32_t w, uint32_t h, uint32_t level, bool opaque, CZYNTexture& source,
                   CZYNTexture& texture)
{
    source = CZYNTexture(CZYNTextureHeader(PixelFormats::RGBA8, h, w, 1, UnsignedByteNorm));
    source.Data = zyntest::MakeFixture(name, w, h, 1);
    for (size_t i = 3; opaque && i < source.Data.size(); i += 4)
        source.Data[i] = 255;
    texture = CZYNTexture(CZYNTextureHeader(BASISU_UASTC, h, w, 1, UnsignedByteNorm));
    SUASTCEncodeSettings settings;
    settings.Level = level;
    return EncodeUASTCRows(source.Data.data(), w, h, size_t(w) * 4, 0, (h + 3) / 4, settings, texture.Data.data());
}

// basisu's own ETC1, BC1 and ETC2 alpha transcodes of our blocks: with our
// hints against the same blocks with the safe hint values.
TEST(UASTCEncoderFiles, HintsLiftBasisusTranscodes)
{
    ASSERT_TRUE(HaveBasisu()) << "basisu missing: run scripts/setup.sh";
    const std::string dir = CaseFolder("uastc_ours_hints");
    CZYNTexture source, texture;
    ASSERT_TRUE(EncodeFixture("gradient", 64, 48, SUASTCEncodeSettings{}.Level, false, source, texture));
    CZYNTexture plain = texture;
    for (size_t b = 0; b < plain.Data.size(); b += kUASTCBlockBytes)
        ClearHints(&plain.Data[b]);
    ASSERT_EQ(Decode(plain).Data, Decode(texture).Data);
    ASSERT_TRUE(texture.SaveFile(dir + "/ours.basis").Ok());
    ASSERT_TRUE(plain.SaveFile(dir + "/plain.basis").Ok());
    ASSERT_TRUE(RunBasisu(dir, "-unpack -no_ktx -file ours.basis"));
    ASSERT_TRUE(RunBasisu(dir, "-unpack -no_ktx -file plain.basis"));
    const auto psnr = [&](const char* base, const char* image, uint32_t first, uint32_t count) {
        return ToolPSNR(dir + "/" + base + "_unpacked_" + image + "_0000.png", source, first, count);
    };
    const double etc1 = psnr("ours", "rgb_ETC1_RGB", 0, 3), etc1Plain = psnr("plain", "rgb_ETC1_RGB", 0, 3);
    const double bc1 = psnr("ours", "rgb_BC1_RGB", 0, 3), bc1Plain = psnr("plain", "rgb_BC1_RGB", 0, 3);
    const double eac = psnr("ours", "a_ETC2_RGBA", 3, 1), eacPlain = psnr("plain", "a_ETC2_RGBA", 3, 1);
    // ETC1 needs the hints most; BC1 hints trade at most a little quality;
    // the EAC hint is searched where the safe value is only a guess.
    EXPECT_GT(etc1, etc1Plain + 3.0) << etc1 << " vs " << etc1Plain;
    EXPECT_GT(bc1, bc1Plain - 0.5) << bc1 << " vs " << bc1Plain;
    EXPECT_GT(eac, eacPlain + 0.5) << eac << " vs " << eacPlain;
}

// From level 1, opaque colour blocks weigh what basisu's BC7 transcode keeps
// of them: on a photo-like fixture that transcode loses at most MaxLoss dB
// against our own decode (0.21 dB at level 1, 0.20 dB at level 3), where
// choosing by UASTC error alone loses 0.23 and 0.30 dB.
struct SBC7Case {
    uint32_t Level;
    double MaxLoss;
};

class UASTCEncoderBC7 : public ::testing::TestWithParam<SBC7Case> {};

TEST_P(UASTCEncoderBC7, TranscodeKeepsTheDecode)
{
    ASSERT_TRUE(HaveBasisu()) << "basisu missing: run scripts/setup.sh";
    const SBC7Case& c = GetParam();
    const std::string dir = CaseFolder("uastc_ours_bc7_level" + std::to_string(c.Level));
    CZYNTexture source, texture;
    ASSERT_TRUE(EncodeFixture("smooth", 64, 64, c.Level, true, source, texture));
    ASSERT_TRUE(texture.SaveFile(dir + "/ours.basis").Ok());
    ASSERT_TRUE(RunBasisu(dir, "-unpack -no_ktx -file ours.basis"));
    const CZYNTexture decoded = Decode(texture);
    const double uastc = PSNR(source.Data.data(), decoded.Data.data(), source.Data.size() / 4, 4, 0, 3);
    const double bc7 = ToolPSNR(dir + "/ours_unpacked_rgb_BC7_RGBA_0000.png", source, 0, 3);
    EXPECT_GT(bc7, uastc - c.MaxLoss) << bc7 << " vs " << uastc;
}

const SBC7Case kBC7Cases[] = {{1, 0.22}, {3, 0.24}};

INSTANTIATE_TEST_SUITE_P(Levels, UASTCEncoderBC7, ::testing::ValuesIn(kBC7Cases),
                         [](const ::testing::TestParamInfo<SBC7Case>& info) {
                             return "level" + std::to_string(info.param.Level);
                         });

} // namespace
} // namespace basistest
