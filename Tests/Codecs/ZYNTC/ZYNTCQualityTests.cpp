// Regression floors for the encoders' quality: PSNR per format, quality and
// fixture on small generated pictures, kept in psnr_floors.csv next to this
// file. Regenerate the floors after an intended change with
//   bash Tests/Codecs/regenerate_floors.sh ZYNTC [--build <build dir>]
#include "ZYNTCTestUtil.h"

#include "CodecFixtures.h"
#include "PSNRFloors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace zyntctest {
namespace {

struct SFixture {
    const char* Name;
    uint32_t Width, Height;
};

// ZYNTC I needs power-of-two sides.
const SFixture kFixtures[] = {
    {"gradient", 64, 64}, {"smooth", 64, 32}, {"noise", 32, 32}, {"cutout", 64, 64}, {"redgreen", 32, 16}, {"edges", 32, 32},
};

zyntest::SPSNR MeasureOnce(const SFormat& f, uint32_t quality, const SFixture& fixture)
{
    const std::vector<uint8_t> px = InputFor(f, zyntest::MakeFixture(fixture.Name, fixture.Width, fixture.Height, 12345));
    const std::vector<uint8_t> blocks = Encode(f, px, fixture.Width, fixture.Height, quality);
    const std::vector<uint8_t> decoded = DecodeFormat(f, blocks, fixture.Width, fixture.Height);
    // ZYNTC II decodes a transparent pixel to 0, 0, 0, 0 and keeps none of
    // its colour: only its alpha is measured.
    std::vector<uint8_t> expected = px;
    if (f.VersionII)
        for (size_t p = 0; p < px.size(); p += 4)
            if (px[p + 3] == 0)
                std::copy(decoded.begin() + long(p), decoded.begin() + long(p) + 3, expected.begin() + long(p));
    const size_t pixels = size_t(fixture.Width) * fixture.Height;
    zyntest::SPSNR m;
    m.Colour = zyntest::PSNR(expected.data(), decoded.data(), pixels, 4, 0, 3);
    if (f.Alpha)
        m.Alpha = zyntest::PSNR(expected.data(), decoded.data(), pixels, 4, 3, 1);
    return m;
}

// Qualities 0 and 1 (class compressors) and 2, 4, 7 (the compressor core at
// its first, default and highest effort).
const uint32_t kQualities[] = {0, 1, 2, 4, 7};

// The floors and the rising check read the same encodes: each is measured once.
zyntest::SPSNR Measure(const SFormat& f, uint32_t quality, const SFixture& fixture)
{
    static std::map<std::string, zyntest::SPSNR> measured;
    const std::string key = std::string(f.Name) + "," + std::to_string(quality) + "," + fixture.Name;
    const auto found = measured.find(key);
    if (found != measured.end())
        return found->second;
    return measured[key] = MeasureOnce(f, quality, fixture);
}

void CheckCoreQualitiesRise();
void CheckVersionIINeverBelowI();

// Floors for every format, quality and fixture; then the core's qualities rise.
TEST(ZYNTCQuality, PSNRFloors)
{
    std::vector<zyntest::SPSNRCase> cases;
    for (const SFormat& f : Formats())
        for (uint32_t quality : kQualities)
            for (const SFixture& fixture : kFixtures)
                cases.push_back({std::string(f.Name) + "," + std::to_string(quality) + "," + fixture.Name,
                                 [&f, quality, &fixture] { return Measure(f, quality, fixture); }});
    zyntest::CheckPSNRFloors(
            ZYNTC_FLOORS_CSV, "ZYN_REGENERATE_ZYNTC_FLOORS",
            "# PSNR floors (dB) of the ZYNTC encoders, decoded by the transcode's decoders. Regenerate with\n"
            "#   bash Tests/Codecs/regenerate_floors.sh ZYNTC [--build <build dir>]\n"
            "# format,quality,fixture,colour,alpha ('-' where the format keeps no alpha)\n",
            cases);
    CheckCoreQualitiesRise();
    CheckVersionIINeverBelowI();
}

// Colour and alpha together: the encoders weigh them as one error.
double CombinedPSNR(const SFormat& f, const zyntest::SPSNR& m)
{
    return f.Alpha ? -10 * std::log10((std::pow(10, -m.Colour / 10) * 3 + std::pow(10, -m.Alpha / 10)) / 4)
                   : m.Colour;
}

// From the same encodes: the compressor core's qualities are never below
// quality 1 (the encode keeps quality 1's blocks when they decode closer) and
// rise with quality. The core is a local search whose path depends on the effort's settings, so a higher
// effort can settle a hair lower: a fall of up to 0.05 dB counts as level
// (ZYNTC I 2 bpp, quality 7 against 4: RGB gradient 32.328 against 32.331 dB,
// RGBA smooth 33.595 against 33.601 dB).
void CheckCoreQualitiesRise()
{
    for (const SFormat& f : Formats())
        for (const SFixture& fixture : kFixtures) {
            double previous = 0, atOne = 0;
            for (uint32_t quality : {1u, 2u, 4u, 7u}) {
                const double psnr = CombinedPSNR(f, Measure(f, quality, fixture));
                if (quality == 1)
                    atOne = psnr;
                EXPECT_GE(psnr, atOne - 1e-9) << f.Name << " " << fixture.Name << " q" << quality;
                EXPECT_GE(psnr, previous - 0.05) << f.Name << " " << fixture.Name << " q" << quality;
                previous = psnr;
            }
        }
}

// ZYNTC II holds every opaque ZYNTC I block (its single opacity flag and
// its translucent colour B's odd alpha steps keep it from holding every
// translucent one), so on opaque pictures it is never below ZYNTC I at the
// same rate and quality. Beside the floors' encodes: ZYNTC II of the opaque
// pictures.
void CheckVersionIINeverBelowI()
{
    for (const SFormat& f : Formats()) {
        if (f.VersionII || f.Alpha)
            continue;
        const SFormat opaqueII = {f.TwoBpp ? "ZYNTCII_2bpp,opaque" : "ZYNTCII_4bpp,opaque",
                                  f.TwoBpp ? uint32_t(ZYNTCII_2bpp) : uint32_t(ZYNTCII_4bpp), true, f.TwoBpp, false};
        for (uint32_t quality : kQualities)
            for (const SFixture& fixture : kFixtures)
                EXPECT_GE(Measure(opaqueII, quality, fixture).Colour, Measure(f, quality, fixture).Colour - 1e-9)
                        << opaqueII.Name << " " << fixture.Name << " q" << quality;
    }
}

} // namespace
} // namespace zyntctest
