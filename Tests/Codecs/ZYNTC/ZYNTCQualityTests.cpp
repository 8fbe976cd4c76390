// Regression floors for the encoders' quality: PSNR per format, quality and
// fixture on small generated pictures, kept in psnr_floors.csv next to this
// file. Regenerate the floors after an intended change with
//   bash Tests/Codecs/ZYNTC/regenerate_floors.sh <build dir>
#include "ZYNTCTestUtil.h"

#include "CodecFixtures.h"
#include "PSNRFloors.h"

#include <gtest/gtest.h>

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

zyntest::SPSNR Measure(const SFormat& f, uint32_t quality, const SFixture& fixture)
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

TEST(ZYNTCQuality, PSNRFloors)
{
    std::vector<zyntest::SPSNRCase> cases;
    for (const SFormat& f : Formats())
        for (uint32_t quality : {0u, 1u})
            for (const SFixture& fixture : kFixtures)
                cases.push_back({std::string(f.Name) + "," + std::to_string(quality) + "," + fixture.Name,
                                 [&f, quality, &fixture] { return Measure(f, quality, fixture); }});
    zyntest::CheckPSNRFloors(
            ZYNTC_FLOORS_CSV, "ZYN_REGENERATE_ZYNTC_FLOORS",
            "# PSNR floors (dB) of the ZYNTC encoders, decoded by the transcode's decoders. Regenerate with\n"
            "#   bash Tests/Codecs/ZYNTC/regenerate_floors.sh <build dir>\n"
            "# format,quality,fixture,colour,alpha ('-' where the format keeps no alpha)\n",
            cases);
}

} // namespace
} // namespace zyntctest
