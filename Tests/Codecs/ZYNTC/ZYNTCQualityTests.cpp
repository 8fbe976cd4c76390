// Regression floors for the encoders' quality: PSNR per format, quality and
// fixture on small generated pictures, kept in psnr_floors.csv next to this
// file. Regenerate the floors after an intended change with
//   bash Tests/Codecs/ZYNTC/regenerate_floors.sh <build dir>
#include "ZYNTCTestUtil.h"

#include "CodecFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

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

struct SMeasure {
    double Colour = 0, Alpha = -1; // -1: the format keeps no alpha
};

SMeasure Measure(const SFormat& f, uint32_t quality, const SFixture& fixture)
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
    SMeasure m;
    m.Colour = zyntest::PSNR(expected.data(), decoded.data(), pixels, 4, 0, 3);
    if (f.Alpha)
        m.Alpha = zyntest::PSNR(expected.data(), decoded.data(), pixels, 4, 3, 1);
    return m;
}

std::string Key(const SFormat& f, uint32_t quality, const SFixture& fixture)
{
    return std::string(f.Name) + "," + std::to_string(quality) + "," + fixture.Name;
}

std::map<std::string, SMeasure> ReadFloors()
{
    std::map<std::string, SMeasure> floors;
    std::ifstream in(ZYNTC_FLOORS_CSV);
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

TEST(ZYNTCQuality, PSNRFloors)
{
    if (std::getenv("ZYN_REGENERATE_ZYNTC_FLOORS")) {
        std::ofstream out(ZYNTC_FLOORS_CSV, std::ios::trunc);
        out << "# PSNR floors (dB) of the ZYNTC encoders, decoded by the transcode's decoders. Regenerate with\n"
               "#   bash Tests/Codecs/ZYNTC/regenerate_floors.sh <build dir>\n"
               "# format,quality,fixture,colour,alpha ('-' where the format keeps no alpha)\n";
        for (const SFormat& f : Formats())
            for (uint32_t quality : {0u, 1u})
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
        GTEST_SKIP() << "floors written to " << ZYNTC_FLOORS_CSV;
    }
    const std::map<std::string, SMeasure> floors = ReadFloors();
    ASSERT_EQ(floors.size(), Formats().size() * 2 * std::size(kFixtures)) << "floors missing in " << ZYNTC_FLOORS_CSV;
    for (const SFormat& f : Formats())
        for (uint32_t quality : {0u, 1u})
            for (const SFixture& fixture : kFixtures) {
                SCOPED_TRACE(Key(f, quality, fixture));
                const auto floor = floors.find(Key(f, quality, fixture));
                ASSERT_NE(floor, floors.end());
                const SMeasure m = Measure(f, quality, fixture);
                EXPECT_GE(m.Colour, floor->second.Colour);
                if (floor->second.Alpha >= 0)
                    EXPECT_GE(m.Alpha, floor->second.Alpha);
            }
}

} // namespace
} // namespace zyntctest
