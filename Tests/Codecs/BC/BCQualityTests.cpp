// Regression floors for the encoder's quality: PSNR per format on small
// generated fixtures, kept in psnr_floors.csv next to this file. The encoder
// has a single quality (the transcode's Quality does not reach it).
// Regenerate the floors after an intended change with
//   bash Tests/Codecs/regenerate_floors.sh BC [--build <build dir>]
#include "BCTestUtil.h"
#include "PSNRFloors.h"

#include <gtest/gtest.h>

#include <vector>

namespace bctest {
namespace {

struct SFixture {
    const char* Name;
    uint32_t Width, Height;
};

const SFixture kFixtures[] = {
    {"gradient", 64, 64}, {"smooth", 61, 37}, {"noise", 32, 32}, {"cutout", 64, 64}, {"redgreen", 32, 16},
};

zyntest::SPSNR Measure(const SFormat& f, const SFixture& fixture)
{
    const std::vector<uint8_t> px = MakeFixture(fixture.Name, fixture.Width, fixture.Height);
    std::vector<uint8_t> blocks(EncodedSize(f.Id, fixture.Width, fixture.Height));
    EXPECT_NE(CompressBC(px.data(), blocks.data(), fixture.Width, fixture.Height, f.Id, false), 0u);
    const std::vector<uint8_t> decoded = DecodeToRGBA(blocks, fixture.Width, fixture.Height, f.Id);
    const std::vector<uint8_t> expected = KeptByFormat(px, f.Id);
    uint32_t colours = 0;
    bool alpha = false;
    KeptChannels(f.Id, colours, alpha);
    const size_t pixels = size_t(fixture.Width) * fixture.Height;
    zyntest::SPSNR m;
    m.Colour = PSNR(expected.data(), decoded.data(), pixels, 4, 0, colours);
    if (alpha || f.Id == BC1) // BC1: the binary alpha, which must be exact (99)
        m.Alpha = PSNR(expected.data(), decoded.data(), pixels, 4, 3, 1);
    return m;
}

std::string Key(const SFormat& f, const SFixture& fixture)
{
    return std::string(f.Name) + "," + fixture.Name;
}

TEST(BCQuality, PSNRFloors)
{
    std::vector<zyntest::SPSNRCase> cases;
    for (const SFormat& f : Formats())
        for (const SFixture& fixture : kFixtures)
            cases.push_back({Key(f, fixture), [&f, &fixture] { return Measure(f, fixture); }});
    zyntest::CheckPSNRFloors(BC_FLOORS_CSV, "ZYN_REGENERATE_BC_FLOORS",
                                 "# PSNR floors (dB) of the BC encoder, decoded by our decoder. Regenerate with\n"
                                 "#   bash Tests/Codecs/regenerate_floors.sh BC [--build <build dir>]\n"
                                 "# format,fixture,colour,alpha ('-' where the format keeps no alpha)\n",
                                 cases);
}

} // namespace
} // namespace bctest
