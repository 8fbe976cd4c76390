// PSNR floors of the codec per profile, footprint and quality level on small
// generated pictures. The floors live in astc_psnr_floors.csv; after a
// deliberate change of the codec, regenerate them with
//     bash Tests/Codecs/regenerate_floors.sh ASTC [--build <build dir>]
// which runs this program with ZYN_ASTC_REGENERATE_FLOORS=1.
#include "ASTCTestUtil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <tuple>

namespace {

using namespace astctest;

struct SFloorCase {
    EProfile Profile;
    uint32_t Format;
    uint32_t Quality;
};

// Every footprint in LDR; a spread of 2-D and 3-D footprints in sRGB and HDR.
std::vector<SFloorCase> FloorCases(EProfile profile)
{
    std::vector<uint32_t> formats;
    if (profile == EProfile::LDR)
        for (uint32_t id = ASTC_4x4; id <= ASTC_6x6x6; ++id)
            formats.push_back(id);
    else if (profile == EProfile::SRGB)
        formats = {ASTC_4x4, ASTC_6x6, ASTC_8x8, ASTC_12x12, ASTC_4x4x4};
    else
        formats = {ASTC_4x4, ASTC_6x6, ASTC_8x8, ASTC_12x12, ASTC_3x3x3, ASTC_6x6x6};
    std::vector<SFloorCase> cases;
    for (uint32_t id : formats)
        for (uint32_t q = 0; q <= 4; ++q)
            cases.push_back({profile, id, q});
    return cases;
}

double MeasurePSNR(const SFloorCase& c)
{
    const bool volume = c.Format >= ASTC_3x3x3;
    const CZYNTexture fixture = volume ? MakeFixture(c.Profile, 16, 16, 8) : MakeFixture(c.Profile, 32, 32);
    return PSNR(fixture, Decode(Encode(fixture, c.Format, c.Quality)));
}

using Key = std::tuple<std::string, std::string, uint32_t>;

Key KeyOf(const SFloorCase& c)
{
    return {ProfileName(c.Profile), FootprintName(c.Format), c.Quality};
}

std::map<Key, double> ReadFloors()
{
    std::map<Key, double> floors;
    std::ifstream in(ZYN_ASTC_FLOORS_CSV);
    std::string line;
    std::getline(in, line); // column names
    while (std::getline(in, line)) {
        std::istringstream row(line);
        std::string profile, footprint, quality, floor;
        if (std::getline(row, profile, ',') && std::getline(row, footprint, ',') && std::getline(row, quality, ',') &&
            std::getline(row, floor))
            floors[{profile, footprint, uint32_t(std::stoul(quality))}] = std::stod(floor);
    }
    return floors;
}

bool Regenerating()
{
    const char* flag = std::getenv("ZYN_ASTC_REGENERATE_FLOORS");
    return flag && std::string(flag) == "1";
}

class ASTCQuality : public ::testing::TestWithParam<EProfile> {};

TEST_P(ASTCQuality, PSNRAtLeastTheFloor)
{
    if (Regenerating())
        GTEST_SKIP() << "regenerating the floors";
    const std::map<Key, double> floors = ReadFloors();
    ASSERT_FALSE(floors.empty()) << "no floors in " << ZYN_ASTC_FLOORS_CSV;
    for (const SFloorCase& c : FloorCases(GetParam())) {
        const auto it = floors.find(KeyOf(c));
        SCOPED_TRACE(std::string(FootprintName(c.Format)) + " quality " + std::to_string(c.Quality));
        ASSERT_NE(it, floors.end()) << "no floor; regenerate the CSV";
        EXPECT_GE(MeasurePSNR(c), it->second);
    }
}

INSTANTIATE_TEST_SUITE_P(Profiles, ASTCQuality, ::testing::Values(EProfile::LDR, EProfile::SRGB, EProfile::HDR),
                         [](const ::testing::TestParamInfo<EProfile>& info) { return ProfileName(info.param); });

// Writes the CSV: each floor is the measured PSNR less half a decibel, so that
// astcenc builds with other instruction sets still pass. Disabled: only the
// regenerate script runs it.
TEST(ASTCQualityFloors, DISABLED_Regenerate)
{
    std::ofstream out(ZYN_ASTC_FLOORS_CSV, std::ios::trunc);
    ASSERT_TRUE(out.is_open());
    out << "profile,footprint,quality,psnr_floor\n";
    for (EProfile profile : {EProfile::LDR, EProfile::SRGB, EProfile::HDR})
        for (const SFloorCase& c : FloorCases(profile)) {
            char floor[32];
            std::snprintf(floor, sizeof floor, "%.1f", std::floor((MeasurePSNR(c) - 0.5) * 10.0) / 10.0);
            out << ProfileName(profile) << ',' << FootprintName(c.Format) << ',' << c.Quality << ',' << floor << '\n';
        }
    ASSERT_TRUE(out.good());
}

} // namespace
