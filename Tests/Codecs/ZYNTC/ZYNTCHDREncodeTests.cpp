// ZYNTC HDR encoding: constant surfaces over the luminance code's range down
// a full MIP chain, a float ramp and a high-dynamic-range scene, against the
// bounds the code's precision allows.
#include "ZYNTCTestUtil.h"

#include "Codecs/ZYNTC/ZYNTCCodec.h"
#include "ZYNTexLib/Texture.h"
#include "ZYNTexLib/Transcode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace zyntctest {
namespace {

struct SHDRFormat {
    uint32_t Id;
    bool Chroma2bpp, VersionII;
};
const SHDRFormat kHDRFormats[] = {{ZYNTCI_HDR_6bpp, true, false},
                                  {ZYNTCI_HDR_8bpp, false, false},
                                  {ZYNTCII_HDR_6bpp, true, true},
                                  {ZYNTCII_HDR_8bpp, false, true}};

float Luminance(const float* rgb)
{
    return rgb[1] * 0.5f + rgb[0] * 0.25f + rgb[2] * 0.25f;
}

// The scale s comes from red + green of the luminance picture, each cut to
// the top 5 of its 8 bits by the block colours: s lies within 2^(15/16) of
// the luminance. The chroma keeps channel / s in a byte, again cut to 5
// bits: 7.5 of 255 steps of 4 s (red, blue) or 2 s (green). For colours
// whose green is no brighter than their luminance, nothing clamps.
bool WithinCodeBound(const float* decoded, const float* source)
{
    const float l = Luminance(source), sMax = std::exp2(15.0f / 16.0f) * l;
    const float share[3] = {4.0f, 2.0f, 4.0f};
    for (int c = 0; c < 3; ++c)
        if (std::fabs(decoded[c] - source[c]) > 7.5f / 255.0f * share[c] * sMax)
            return false;
    return true;
}

// Constant surfaces come back flat, within the code's bound, at the fast
// qualities and the default.
TEST(ZYNTCHDREncode, ConstantSurfacesDownAFullMIPChain)
{
    // Every level a different luminance, from 2^-12 to 2^12; levels of 1 x 1
    // to 4 x 2 are narrower than the stored images' multiples.
    const uint32_t w = 32, h = 16, levels = 6;
    const float tint[3] = {1.2f / 0.9f, 1.0f, 0.6f / 0.9f}; // luminance 1, green no brighter
    for (const SHDRFormat& f : kHDRFormats)
        for (uint32_t quality : {0u, 1u, 4u}) {
            SCOPED_TRACE(std::to_string(f.Id) + " q" + std::to_string(quality));
            CZYNTextureHeader header(PixelFormats::RGB32, h, w, 0, SignedFloat);
            header.Header.NumMIPMaps = levels;
            CZYNTexture t(header);
            for (uint32_t level = 0; level < levels; ++level) {
                const float l = std::exp2(-12.0f + 4.8f * float(level));
                std::vector<float> px(size_t(t.GetWidth(level)) * t.GetHeight(level) * 3);
                for (size_t i = 0; i < px.size(); ++i)
                    px[i] = tint[i % 3] * l;
                std::memcpy(t.GetDataPtr(level, 0, 0, 0), px.data(), px.size() * 4);
            }
            const CZYNTexture source = t;
            STranscodeOptions o;
            o.PixelFormat = f.Id;
            o.Quality = quality;
            ASSERT_TRUE(TranscodeTexture(t, o).Ok());
            ASSERT_EQ(t.GetDataSize(), t.Data.size());
            STranscodeOptions back;
            back.PixelFormat = PixelFormats::RGB32;
            for (uint32_t& type : back.ChannelTypes)
                type = SignedFloat;
            ASSERT_TRUE(TranscodeTexture(t, back).Ok());
            for (uint32_t level = 0; level < levels; ++level)
                for (size_t p = 0; p < size_t(t.GetWidth(level)) * t.GetHeight(level); ++p) {
                    float d[3], s[3];
                    std::memcpy(d, t.GetDataPtr(level, 0, 0, 0) + p * 12, 12);
                    // A flat surface comes back flat.
                    ASSERT_EQ(std::memcmp(d, t.GetDataPtr(level, 0, 0, 0), 12), 0) << "level " << level << " pixel " << p;
                    std::memcpy(s, source.GetDataPtr(level, 0, 0, 0) + p * 12, 12);
                    ASSERT_TRUE(WithinCodeBound(d, s)) << "level " << level << " pixel " << p << ": " << d[0] << ","
                                                       << d[1] << "," << d[2] << " for " << s[0] << "," << s[1]
                                                       << "," << s[2];
                }
        }
}

// A ramp up and down again over eight stops (the images wrap around at
// their edges, so the ramp meets itself), and a sky with a bright sun over
// dark textured ground.
std::vector<float> HDRPicture(bool scene, uint32_t w, uint32_t h)
{
    std::vector<float> px(size_t(w) * h * 3);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            float* p = &px[(size_t(y) * w + x) * 3];
            if (!scene) {
                const float t = float(x < w / 2 ? x : w - x);
                p[0] = p[1] = p[2] = std::exp2(t / 4.0f - 4.0f);
                continue;
            }
            const float sky = std::exp2(3.0f - std::fabs(float(y) - 32.0f) / 8.0f);
            const float dx = float(x) - 40.0f, dy = float(y) - 20.0f;
            const float sun = 1000.0f * std::exp(-(dx * dx + dy * dy) / 20.0f);
            const float ground = y > 44 ? 0.2f + 0.05f * std::sin(float(x) * 0.7f) : 0.0f;
            p[0] = sky * 0.6f + sun + ground;
            p[1] = sky * 0.8f + sun * 0.9f + ground * 0.8f;
            p[2] = sky * 1.2f + sun * 0.7f + ground * 0.5f;
        }
    return px;
}

TEST(ZYNTCHDREncode, RampAndSceneRoundTrip)
{
    const uint32_t w = 64, h = 64;
    // Mean relative luminance error, and the largest error in stops.
    const struct {
        bool Scene;
        double Mean, MaxStops;
    } cases[] = {{false, 0.06, 0.35}, {true, 0.10, 2.0}};
    for (const auto& c : cases) {
        const std::vector<float> px = HDRPicture(c.Scene, w, h);
        for (const SHDRFormat& f : kHDRFormats)
            for (uint32_t quality : {0u, 1u}) {
                SCOPED_TRACE(std::string(c.Scene ? "scene, " : "ramp, ") + std::to_string(f.Id) + " q" +
                             std::to_string(quality));
                std::vector<uint8_t> blocks(GetZYNTCHDRDataSize(w, h, f.Id));
                ASSERT_TRUE(EncodeZYNTCHDRSurface(px.data(), blocks.data(), w, h, quality, f.Chroma2bpp, f.VersionII, 1));
                if (c.Scene) {
                    std::vector<uint8_t> again(blocks.size());
                    ASSERT_TRUE(
                        EncodeZYNTCHDRSurface(px.data(), again.data(), w, h, quality, f.Chroma2bpp, f.VersionII, 0));
                    EXPECT_EQ(blocks, again) << "the job count changed the bytes";
                }
                std::vector<float> decoded(px.size());
                ASSERT_TRUE(DecompressZYNTCHDR(blocks.data(), decoded.data(), w, h, f.Chroma2bpp, f.VersionII).Ok());
                double mean = 0, stops = 0;
                for (size_t p = 0; p < size_t(w) * h; ++p) {
                    const double ls = Luminance(&px[p * 3]), ld = Luminance(&decoded[p * 3]);
                    mean += std::fabs(ld - ls) / ls;
                    stops = std::max(stops, std::fabs(std::log2(ld / ls)));
                }
                EXPECT_LE(mean / double(w * h), c.Mean);
                EXPECT_LE(stops, c.MaxStops);
            }
    }
}

} // namespace
} // namespace zyntctest
