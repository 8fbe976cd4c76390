// Regression floors for the encoder's quality: PSNR per format, quality and
// fixture, kept in psnr_floors.csv next to this file. Regenerate the floors
// after an intended change with
//   bash Tests/Codecs/regenerate_floors.sh ETC [--build <build dir>]
#include "ETCTestUtil.h"

#include "PSNRFloors.h"

#include <gtest/gtest.h>

namespace etctest {
namespace {

struct SFixture {
    const char* Name;
    uint32_t Width, Height;
};

const SFixture kFixtures[] = {
    {"gradient", 32, 32}, {"smooth", 37, 29}, {"noise", 16, 16}, {"cutout", 32, 32}, {"edges", 24, 13},
};

zyntest::SPSNR Measure(const SFormat& f, uint32_t quality, const SFixture& fixture)
{
    const std::vector<uint8_t> px = MakeFixture(fixture.Name, fixture.Width, fixture.Height);
    const std::vector<uint8_t> blocks = Encode(px, fixture.Width, fixture.Height, f, quality);
    const std::vector<uint8_t> decoded = DecodeToRGBA(blocks, fixture.Width, fixture.Height, f.Id, f.Signed);
    const std::vector<uint8_t> expected = Expected(px, f.Id);
    uint32_t colours = 0;
    bool alpha = false;
    KeptChannels(f.Id, colours, alpha);
    zyntest::SPSNR m;
    m.Colour = PSNR(expected, decoded, 0, colours);
    if (alpha)
        m.Alpha = PSNR(expected, decoded, 3, 1);
    return m;
}

std::string Key(const SFormat& f, uint32_t quality, const SFixture& fixture)
{
    return std::string(f.Name) + "," + std::to_string(quality) + "," + fixture.Name;
}

constexpr uint32_t kQualities[] = {0, 1, 2};

TEST(ETCQuality, PSNRFloors)
{
    std::vector<zyntest::SPSNRCase> cases;
    for (const SFormat& f : Formats())
        for (uint32_t quality : kQualities)
            for (const SFixture& fixture : kFixtures)
                cases.push_back({Key(f, quality, fixture), [&f, quality, &fixture] { return Measure(f, quality, fixture); }});
    zyntest::CheckPSNRFloors(ETC_FLOORS_CSV, "ZYN_REGENERATE_ETC_FLOORS",
                                 "# PSNR floors (dB) of the ETC/EAC encoder, decoded by our decoder. Regenerate with\n"
                                 "#   bash Tests/Codecs/regenerate_floors.sh ETC [--build <build dir>]\n"
                                 "# format,quality,fixture,colour,alpha ('-' where the format keeps no alpha)\n",
                                 cases);
}

// Higher quality does not lose against lower quality on the same fixture
// (beyond a trace: the encoder weighs green above blue, PSNR does not).
TEST(ETCQuality, QualityOrder)
{
    for (const SFormat& f : Formats())
        for (const SFixture& fixture : kFixtures) {
            SCOPED_TRACE(Key(f, 0, fixture));
            const zyntest::SPSNR q0 = Measure(f, 0, fixture), q2 = Measure(f, 2, fixture);
            EXPECT_GE(q2.Colour, q0.Colour - 0.05);
            EXPECT_GE(q2.Alpha, q0.Alpha - 0.05);
        }
}

} // namespace
} // namespace etctest
