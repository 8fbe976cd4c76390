// Regression floors for our ETC1S encoder: PSNR per quality level and
// fixture, decoded by our decoder, kept in etc1s_psnr_floors.csv next to this file.
// Regenerate the floors after an intended change with
//   bash Tests/Codecs/regenerate_floors.sh Basis [--build <build dir>]
#include "BasisTestUtil.h"
#include "Codecs/Basis/BasisEncode.h"

#include "PSNRFloors.h"

#include <cmath>

namespace basistest {
namespace {

struct SFixture {
    const char* Name;
    uint32_t Width, Height, Seed;
    bool Alpha;
};

const SFixture kFixtures[] = {
    {"picture", 64, 48, 1, false},
    {"picture_alpha", 37, 29, 2, true},
    {"small", 6, 5, 3, false},
};

double ChannelPSNR(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, uint32_t first, uint32_t count)
{
    double sum = 0;
    size_t n = 0;
    for (size_t i = 0; i + 3 < a.size(); i += 4)
        for (uint32_t c = first; c < first + count; ++c, ++n) {
            const double d = double(a[i + c]) - double(b[i + c]);
            sum += d * d;
        }
    return sum == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 * double(n) / sum);
}

zyntest::SPSNR Measure(uint32_t quality, const SFixture& f, double* all = nullptr)
{
    CZYNTexture source = MakePicture(f.Width, f.Height, f.Seed, f.Alpha);
    source.SetColourSpace(1);
    CZYNTextureHeader header(source);
    header.Header.PixelFormat = BASISU_ETC1S;
    CZYNTexture encoded(header);
    if (CompressBasis(source, encoded, quality, 0) != encoded.GetDataSize())
        return {};
    const CZYNTexture decoded = Decode(encoded);
    zyntest::SPSNR m;
    m.Colour = ChannelPSNR(source.Data, decoded.Data, 0, 3);
    if (f.Alpha)
        m.Alpha = ChannelPSNR(source.Data, decoded.Data, 3, 1);
    if (all)
        *all = ChannelPSNR(source.Data, decoded.Data, 0, 4);
    return m;
}

TEST(ETC1SQuality, PSNRFloors)
{
    std::vector<zyntest::SPSNRCase> cases;
    for (uint32_t quality = 0; quality < 5; ++quality)
        for (const SFixture& f : kFixtures)
            cases.push_back({std::to_string(quality) + "," + f.Name, [quality, &f] { return Measure(quality, f); }});
    zyntest::CheckPSNRFloors(ETC1S_FLOORS_CSV, "ZYN_REGENERATE_BASIS_FLOORS",
                             "# PSNR floors (dB) of our ETC1S encoder, decoded by our decoder. Regenerate with\n"
                             "#   bash Tests/Codecs/regenerate_floors.sh Basis [--build <build dir>]\n"
                             "# quality,fixture,colour,alpha ('-' for opaque fixtures)\n",
                             cases);
}

// More quality does not lose against less on the same fixture, beyond a
// trace: the clustering is a heuristic, and on tiny textures the lowest
// levels get nearly the same codebook sizes. Colour and alpha slices share
// the codebooks, so the order holds for all four channels together, not for each.
TEST(ETC1SQuality, QualityOrder)
{
    for (const SFixture& f : kFixtures) {
        SCOPED_TRACE(f.Name);
        double previous = 0;
        Measure(0, f, &previous);
        for (uint32_t quality = 1; quality < 5; ++quality) {
            double all = 0;
            Measure(quality, f, &all);
            EXPECT_GE(all, previous - 0.1) << quality;
            previous = all;
        }
    }
}

} // namespace
} // namespace basistest
