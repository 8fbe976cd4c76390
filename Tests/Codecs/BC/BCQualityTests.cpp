// Regression floors for the encoder's quality: PSNR per format on small
// generated fixtures, kept in psnr_floors.csv next to this file. The encoder
// has a single quality (the transcode's Quality does not reach it).
// Regenerate the floors after an intended change with
//   bash Tests/Codecs/BC/regenerate_floors.sh <build dir>
#include "BCTestUtil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

namespace bctest {
namespace {

struct SFixture {
    const char* Name;
    uint32_t Width, Height;
};

const SFixture kFixtures[] = {
    {"gradient", 64, 64}, {"smooth", 61, 37}, {"noise", 32, 32}, {"cutout", 64, 64}, {"redgreen", 32, 16},
};

struct SMeasure {
    double Colour = 0, Alpha = -1; // -1: the format keeps no alpha
};

SMeasure Measure(const SFormat& f, const SFixture& fixture)
{
    const std::vector<uint8_t> px = MakeFixture(fixture.Name, fixture.Width, fixture.Height);
    std::vector<uint8_t> blocks(EncodedSize(f.Id, fixture.Width, fixture.Height));
    CompressBC(px.data(), blocks.data(), fixture.Width, fixture.Height, f.Id, false);
    const std::vector<uint8_t> decoded = DecodeToRGBA(blocks, fixture.Width, fixture.Height, f.Id);
    const std::vector<uint8_t> expected = KeptByFormat(px, f.Id);
    uint32_t colours = 0;
    bool alpha = false;
    KeptChannels(f.Id, colours, alpha);
    const size_t pixels = size_t(fixture.Width) * fixture.Height;
    SMeasure m;
    m.Colour = PSNR(expected.data(), decoded.data(), pixels, 4, 0, colours);
    if (alpha || f.Id == BC1) // BC1: the binary alpha, which must be exact (99)
        m.Alpha = PSNR(expected.data(), decoded.data(), pixels, 4, 3, 1);
    return m;
}

std::string Key(const SFormat& f, const SFixture& fixture)
{
    return std::string(f.Name) + "," + fixture.Name;
}

std::map<std::string, SMeasure> ReadFloors()
{
    std::map<std::string, SMeasure> floors;
    std::ifstream in(BC_FLOORS_CSV);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::string format, fixture, colour, alpha;
        std::getline(fields, format, ',');
        std::getline(fields, fixture, ',');
        std::getline(fields, colour, ',');
        std::getline(fields, alpha, ',');
        floors[format + "," + fixture] = {std::stod(colour), alpha == "-" ? -1.0 : std::stod(alpha)};
    }
    return floors;
}

// Floors sit a little under the measured value so that only real losses fail.
double Floor(double measured)
{
    return measured >= 99.0 ? 99.0 : std::floor(measured * 100.0) / 100.0 - 0.05;
}

// Writes the CSV from the encoder as built. Disabled: only the regenerate
// script runs it.
TEST(BCQuality, DISABLED_RegenerateFloors)
{
    std::ofstream out(BC_FLOORS_CSV, std::ios::trunc);
    ASSERT_TRUE(out.is_open());
    out << "# PSNR floors (dB) of the BC encoder, decoded by our decoder. Regenerate with\n"
           "#   bash Tests/Codecs/BC/regenerate_floors.sh <build dir>\n"
           "# format,fixture,colour,alpha ('-' where the format keeps no alpha)\n";
    for (const SFormat& f : Formats())
        for (const SFixture& fixture : kFixtures) {
            const SMeasure m = Measure(f, fixture);
            char line[128];
            std::snprintf(line, sizeof(line), "%s,%.2f,", Key(f, fixture).c_str(), Floor(m.Colour));
            out << line;
            if (m.Alpha < 0) {
                out << "-\n";
            } else {
                std::snprintf(line, sizeof(line), "%.2f\n", Floor(m.Alpha));
                out << line;
            }
        }
    ASSERT_TRUE(out.good());
}

TEST(BCQuality, PSNRFloors)
{
    const std::map<std::string, SMeasure> floors = ReadFloors();
    ASSERT_EQ(floors.size(), Formats().size() * std::size(kFixtures)) << "floors missing in " << BC_FLOORS_CSV;
    for (const SFormat& f : Formats())
        for (const SFixture& fixture : kFixtures) {
            SCOPED_TRACE(Key(f, fixture));
            const SMeasure m = Measure(f, fixture);
            const SMeasure& floor = floors.at(Key(f, fixture));
            EXPECT_GE(m.Colour, floor.Colour);
            EXPECT_EQ(m.Alpha < 0, floor.Alpha < 0);
            if (floor.Alpha >= 0) {
                EXPECT_GE(m.Alpha, floor.Alpha);
            }
        }
}

} // namespace
} // namespace bctest
