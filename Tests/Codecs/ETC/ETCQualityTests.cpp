// Regression floors for the encoder's quality: PSNR per format, quality and
// fixture, kept in psnr_floors.csv next to this file. Regenerate the floors
// after an intended change with
//   bash Tests/Codecs/ETC/regenerate_floors.sh <build dir>
#include "ETCTestUtil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

namespace etctest {
namespace {

struct SFixture {
    const char* Name;
    uint32_t Width, Height;
};

const SFixture kFixtures[] = {
    {"gradient", 32, 32}, {"smooth", 37, 29}, {"noise", 16, 16}, {"cutout", 32, 32}, {"edges", 24, 13},
};

struct SMeasure {
    double Colour = 0, Alpha = -1; // -1: the format keeps no alpha
};

SMeasure Measure(const SFormat& f, uint32_t quality, const SFixture& fixture)
{
    const std::vector<uint8_t> px = MakeFixture(fixture.Name, fixture.Width, fixture.Height);
    const std::vector<uint8_t> blocks = Encode(px, fixture.Width, fixture.Height, f, quality);
    const std::vector<uint8_t> decoded = DecodeToRGBA(blocks, fixture.Width, fixture.Height, f.Id, f.Signed);
    const std::vector<uint8_t> expected = Expected(px, f.Id);
    uint32_t colours = 0;
    bool alpha = false;
    KeptChannels(f.Id, colours, alpha);
    SMeasure m;
    m.Colour = PSNR(expected, decoded, 0, colours);
    if (alpha)
        m.Alpha = PSNR(expected, decoded, 3, 1);
    return m;
}

std::string Key(const SFormat& f, uint32_t quality, const SFixture& fixture)
{
    return std::string(f.Name) + "," + std::to_string(quality) + "," + fixture.Name;
}

std::map<std::string, SMeasure> ReadFloors()
{
    std::map<std::string, SMeasure> floors;
    std::ifstream in(ETC_FLOORS_CSV);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::string format, quality, fixture, colour, alpha;
        std::getline(fields, format, ',');
        std::getline(fields, quality, ',');
        std::getline(fields, fixture, ',');
        std::getline(fields, colour, ',');
        std::getline(fields, alpha, ',');
        floors[format + "," + quality + "," + fixture] = {std::stod(colour), alpha == "-" ? -1.0 : std::stod(alpha)};
    }
    return floors;
}

// Floors sit a little under the measured value so that only real losses fail.
double Floor(double measured)
{
    return measured >= 99.0 ? 99.0 : std::floor(measured * 100.0) / 100.0 - 0.05;
}

constexpr uint32_t kQualities[] = {0, 1, 2};

TEST(ETCQuality, PSNRFloors)
{
    if (std::getenv("ZYN_REGENERATE_ETC_FLOORS")) {
        std::ofstream out(ETC_FLOORS_CSV, std::ios::trunc);
        out << "# PSNR floors (dB) of the ETC/EAC encoder, decoded by our decoder. Regenerate with\n"
               "#   bash Tests/Codecs/ETC/regenerate_floors.sh <build dir>\n"
               "# format,quality,fixture,colour,alpha ('-' where the format keeps no alpha)\n";
        for (const SFormat& f : Formats())
            for (uint32_t quality : kQualities)
                for (const SFixture& fixture : kFixtures) {
                    const SMeasure m = Measure(f, quality, fixture);
                    char line[160];
                    std::snprintf(line, sizeof(line), "%s,%.2f,", Key(f, quality, fixture).c_str(), Floor(m.Colour));
                    out << line;
                    if (m.Alpha < 0) {
                        out << "-\n";
                    } else {
                        std::snprintf(line, sizeof(line), "%.2f\n", Floor(m.Alpha));
                        out << line;
                    }
                }
        GTEST_SKIP() << "floors written to " << ETC_FLOORS_CSV;
    }
    const std::map<std::string, SMeasure> floors = ReadFloors();
    ASSERT_EQ(floors.size(), Formats().size() * std::size(kQualities) * std::size(kFixtures))
        << "floors missing in " << ETC_FLOORS_CSV;
    for (const SFormat& f : Formats())
        for (uint32_t quality : kQualities)
            for (const SFixture& fixture : kFixtures) {
                SCOPED_TRACE(Key(f, quality, fixture));
                const SMeasure m = Measure(f, quality, fixture);
                const SMeasure& floor = floors.at(Key(f, quality, fixture));
                EXPECT_GE(m.Colour, floor.Colour);
                EXPECT_EQ(m.Alpha < 0, floor.Alpha < 0);
                if (floor.Alpha >= 0) {
                    EXPECT_GE(m.Alpha, floor.Alpha);
                }
            }
}

// Higher quality does not lose against lower quality on the same fixture
// (beyond a trace: the encoder weighs green above blue, PSNR does not).
TEST(ETCQuality, QualityOrder)
{
    for (const SFormat& f : Formats())
        for (const SFixture& fixture : kFixtures) {
            SCOPED_TRACE(Key(f, 0, fixture));
            const SMeasure q0 = Measure(f, 0, fixture), q2 = Measure(f, 2, fixture);
            EXPECT_GE(q2.Colour, q0.Colour - 0.05);
            EXPECT_GE(q2.Alpha, q0.Alpha - 0.05);
        }
}

} // namespace
} // namespace etctest
