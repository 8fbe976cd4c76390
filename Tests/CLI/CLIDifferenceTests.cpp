// -diff run through the program: one verdict and one set of figures for the
// same data whatever container holds the reference, grey channels compared
// as the colours they stand for, and a float copy judged by its values, not
// by a float's round-off.
#include "CLITestSupport.h"
#include "CaseNames.h"

#include "FormatCodes/DXGIFormats.h"
#include "ZYNTexLib/Texture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

using namespace zyntest;
using namespace zyntexture;

namespace {

std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The same DDS file with a DX10 header in place of its FourCC: the texture's
// DXGI code and a 2-D resource of one array member. Empty when the file
// already has a DX10 header or its texture has no DXGI code.
std::string WithDX10Header(const std::string& bytes, const CZYNTexture& texture)
{
    constexpr size_t kFourCCAt = 84, kHeaderEnd = 128;
    uint32_t code = 0;
    if (bytes.size() < kHeaderEnd || bytes.compare(kFourCCAt, 4, "DX10") == 0 ||
        !GetDXGIFormat(texture.GetPixelFormat(), texture.GetChannelType(), texture.GetColourSpace(), code))
        return std::string();
    const uint32_t dx10[5] = {code, 3, 0, 1, 0};
    std::string out = bytes.substr(0, kFourCCAt) + "DX10" + bytes.substr(kFourCCAt + 4, kHeaderEnd - kFourCCAt - 4);
    out.append(reinterpret_cast<const char*>(dx10), sizeof(dx10));
    return out + bytes.substr(kHeaderEnd);
}

enum EContainer : unsigned { kKTX = 1, kKTX2 = 2, kFourCC = 4, kDX10 = 8 };

struct SBlockFamily {
    const char* Name;
    const char* Format;  // -f
    unsigned Containers; // besides ZYN
    double Full;         // full scale of what the blocks decode to: the report's units
};

// The Total of the report's Max Difference line; -1 without one.
double LargestDifference(const std::string& report)
{
    const size_t line = report.find("Max Difference:");
    const size_t total = report.find("Total=", line);
    return line == std::string::npos || total == std::string::npos ? -1.0 : std::stod(report.substr(total + 6));
}

class SameBlocks : public ::testing::TestWithParam<SBlockFamily> {};

// One picture's blocks in ZYN, KTX, KTX 2.0 and DDS (FourCC and DX10 headers,
// where the container has a code) read as one texture: compared with the
// picture they give the ZYN file's figures, in the units the blocks decode
// to, and resized, flipped and given MIP levels they give the ZYN file's
// copy, byte for byte. A ZYN file whose header names a 32-bit type for the
// same blocks is reported in those units too.
TEST_P(SameBlocks, GiveOneReportAndOneCopyFromEveryContainer)
{
    const SBlockFamily& c = GetParam();
    const std::string dir = MakeTestDirectory();
    WritePNG(dir + "/pic.png", 16, 16, 4);
    SRunResult r = RunCLI({"-i", "pic.png", "-f", c.Format, "-o", "ref.zyn"}, dir);
    ASSERT_EQ(r.Status, 0) << r.Err;
    std::vector<std::string> references = {"ref.zyn"};
    for (const char* container : {"ktx", "ktx2", "dds"}) {
        const bool held = std::string(container) == "ktx"    ? (c.Containers & kKTX)
                          : std::string(container) == "ktx2" ? (c.Containers & kKTX2)
                                                             : (c.Containers & (kFourCC | kDX10));
        if (!held)
            continue;
        const std::string name = std::string("ref.") + container;
        r = RunCLI({"-i", "ref.zyn", "-o", name}, dir);
        ASSERT_EQ(r.Status, 0) << name << ": " << r.Err;
        references.push_back(name);
    }
    if (c.Containers & kDX10) {
        const std::string bytes = ReadBytes(dir + "/ref.dds");
        const std::string dx10 = WithDX10Header(bytes, CZYNTexture(dir + "/ref.zyn"));
        ASSERT_EQ(dx10.empty(), !(c.Containers & kFourCC)) << "a FourCC file to rewrite, or a DX10 one";
        if (!(c.Containers & kFourCC)) {
            ASSERT_EQ(bytes.compare(84, 4, "DX10"), 0);
        } else {
            std::ofstream(dir + "/ref_dx10.dds", std::ios::binary).write(dx10.data(), std::streamsize(dx10.size()));
            references.push_back("ref_dx10.dds");
        }
    }

    const CZYNTexture zyn(dir + "/ref.zyn");
    CZYNTexture wide = zyn;
    wide.SetChannelType(IsSignedVariableType(zyn.GetChannelType()) ? SignedIntegerNorm : UnsignedIntegerNorm);
    ASSERT_TRUE(wide.SaveFile(dir + "/ref_wide.zyn").Ok());
    references.push_back("ref_wide.zyn");
    std::string report, copyName;
    for (const std::string& reference : references) {
        const CZYNTexture read(dir + "/" + reference);
        ASSERT_EQ(read.GetPixelFormat(), zyn.GetPixelFormat()) << reference;
        EXPECT_EQ(read.Data, zyn.Data) << reference;
        const bool labelledWide = reference == "ref_wide.zyn";
        EXPECT_EQ(read.GetChannelType() == zyn.GetChannelType(), !labelledWide) << reference;

        r = RunCLI({"-i", "pic.png", "-diff", reference + ",none", "-noout"}, dir);
        ASSERT_EQ(r.Status, 0) << reference << ": " << r.Err;
        if (report.empty()) {
            report = r.Err;
            EXPECT_GT(LargestDifference(report), 0.0) << report;
            EXPECT_LE(LargestDifference(report), c.Full) << report;
        }
        EXPECT_EQ(r.Err, report) << reference;
        if (labelledWide)
            continue;

        const std::string copy = "copy_" + reference + ".zyn";
        r = RunCLI({"-i", reference, "-r", "8,8", "-flip", "x", "-m", "-o", copy}, dir);
        ASSERT_EQ(r.Status, 0) << reference << ": " << r.Err;
        if (copyName.empty())
            copyName = copy;
        const CZYNTexture first(dir + "/" + copyName), made(dir + "/" + copy);
        EXPECT_EQ(made.GetPixelFormat(), first.GetPixelFormat()) << copy;
        EXPECT_EQ(made.GetChannelType(), first.GetChannelType()) << copy;
        EXPECT_EQ(made.GetNumMIPMaps(), 4u) << copy;
        EXPECT_TRUE(made.Data == first.Data) << copy << " differs from " << copyName;
    }
}

// One family of each kind of decoded data (8-bit with a DX10 twin, 16-bit
// signed, ASTC) runs under the sanitizers; the rest are labelled slow.
const SBlockFamily kSanitizedFamilies[] = {
    SBlockFamily{"BC3", "BC3", kKTX | kKTX2 | kFourCC | kDX10, 255},
    SBlockFamily{"EACRG11Signed", "EAC_RG11,SSN", kKTX | kKTX2, 32767},
    SBlockFamily{"ASTC4x4", "ASTC_4x4", kKTX | kKTX2, 255},
};

const SBlockFamily kOtherFamilies[] = {
    SBlockFamily{"BC1", "BC1", kKTX | kKTX2 | kFourCC | kDX10, 255},
    SBlockFamily{"BC1sRGB", "BC1,UBN,sRGB", kKTX | kKTX2 | kDX10, 255},
    SBlockFamily{"BC2", "BC2", kKTX | kKTX2 | kFourCC | kDX10, 255},
    SBlockFamily{"BC4", "BC4", kKTX | kKTX2 | kFourCC | kDX10, 255},
    SBlockFamily{"BC4Signed", "BC4,SBN", kKTX | kKTX2 | kDX10, 127},
    SBlockFamily{"BC5", "BC5", kKTX | kKTX2 | kFourCC | kDX10, 255},
    SBlockFamily{"BC5Signed", "BC5,SBN", kKTX | kKTX2 | kDX10, 127},
    SBlockFamily{"ETC1", "ETC1", kKTX, 255},
    SBlockFamily{"ETC2RGBA", "ETC2_RGBA", kKTX | kKTX2, 255},
    SBlockFamily{"ETC2RGBA1", "ETC2_RGB_A1", kKTX | kKTX2, 255},
    SBlockFamily{"EACR11", "EAC_R11", kKTX | kKTX2, 65535},
    SBlockFamily{"ZYNTCI", "ZYNTCI_4bpp_RGBA", kKTX | kKTX2 | kFourCC, 255},
    SBlockFamily{"ZYNTCII", "ZYNTCII_4bpp", kKTX | kKTX2, 255},
};

INSTANTIATE_TEST_SUITE_P(Kinds, SameBlocks, ::testing::ValuesIn(kSanitizedFamilies), zyntest::CaseName());
INSTANTIATE_TEST_SUITE_P(Families, SameBlocks, ::testing::ValuesIn(kOtherFamilies), zyntest::CaseName());

// A grey channel stands for red, green and blue, intensity for alpha too:
// each colour it stands for is compared with the other texture's, and one the
// other lacks is named, never dropped. Grey against red is no match.
TEST(GreyAgainstColour, ComparesEveryColourItStandsFor)
{
    const std::string dir = MakeTestDirectory();
    const uint32_t size = 16;
    const std::vector<uint8_t> grey = PNGPixels(size, size, 1);
    std::vector<uint8_t> rgb, rgba;
    for (const uint8_t v : grey) {
        rgb.insert(rgb.end(), {v, v, v});
        rgba.insert(rgba.end(), {v, v, v, v});
    }
    WritePNG(dir + "/grey.png", size, size, 1, grey);
    WritePNG(dir + "/rgb.png", size, size, 3, rgb);
    WritePNG(dir + "/rgba.png", size, size, 4, rgba);
    for (const char* format : {"l8", "i8", "r8", "r8g8"}) {
        const SRunResult r =
            RunCLI({"-i", "grey.png", "-f", std::string(format) + ",UBN,sRGB", "-o", std::string(format) + ".zyn"}, dir);
        ASSERT_EQ(r.Status, 0) << format << ": " << r.Err;
    }
    const std::string red = "Max Difference:     R=0.000, Total=0.000\n";
    const std::string redGreen = "Max Difference:     R=0.000, G=0.000, Total=0.000\n";
    const std::string colours = "Max Difference:     R=0.000, G=0.000, B=0.000, Total=0.000\n";
    const struct {
        const char* Input;
        const char* Compared;
        std::string Report; // its beginning
    } cases[] = {
        {"l8.zyn", "rgb.png", "Textures are identical\n"},
        {"l8.zyn", "grey.png", "Textures are identical\n"},
        {"i8.zyn", "rgba.png", "Textures are identical\n"},
        {"l8.zyn", "r8.zyn", "Textures differ:\nNot Compared:       green and blue only in the result, as its luminance\n" + red},
        {"r8.zyn", "l8.zyn", "Textures differ:\nNot Compared:       green and blue only in 'l8.zyn', as its luminance\n" + red},
        {"l8.zyn", "r8g8.zyn", "Textures differ:\nNot Compared:       blue only in the result, as its luminance\n" + redGreen},
        {"i8.zyn", "r8.zyn",
         "Textures differ:\nNot Compared:       green, blue and alpha only in the result, as its intensity\n" + red},
        {"i8.zyn", "r8g8.zyn",
         "Textures differ:\nNot Compared:       blue and alpha only in the result, as its intensity\n" + redGreen},
        {"i8.zyn", "l8.zyn", "Textures differ:\nNot Compared:       alpha only in the result, as its intensity\n" + colours},
        {"i8.zyn", "rgb.png", "Textures differ:\nNot Compared:       alpha only in the result, as its intensity\n" + colours},
    };
    for (const auto& c : cases) {
        const SRunResult r = RunCLI({"-i", c.Input, "-noout", "-diff", std::string(c.Compared) + ",none"}, dir);
        EXPECT_EQ(r.Status, 0) << c.Input << " against " << c.Compared << ": " << r.Err;
        EXPECT_EQ(r.Err.substr(0, c.Report.size()), c.Report) << c.Input << " against " << c.Compared;
    }
}

// A float copy of an 8-bit sRGB picture that went through linear floats and
// back holds some codes a float's last bit away from their nearest float:
// that is no difference, in the verdict or in the tolerance picture, which
// reads the reference as the figures do. A code one step off is one, in both,
// in its texel only.
TEST(FloatCopy, RoundOffIsNoDifference)
{
    const std::string dir = MakeTestDirectory();
    const uint32_t size = 16;
    std::vector<uint8_t> codes;
    for (uint32_t t = 0; t < size * size; ++t)
        codes.insert(codes.end(), {uint8_t(t), uint8_t(255 - t), uint8_t(t * 7)});
    WritePNG(dir + "/codes.png", size, size, 3, codes);
    std::vector<uint8_t> nudged = codes;
    nudged[3 * 37] = uint8_t(nudged[3 * 37] + 1);
    WritePNG(dir + "/nudged.png", size, size, 3, nudged);

    SRunResult r = RunCLI({"-i", "codes.png", "-f", "r32g32b32,SF", "-noout", "-diff", "codes.png,none"}, dir);
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Err, "Textures are identical\n");
    const struct {
        const char* Compared;
        const char* Verdict;
        size_t Blue; // the texel shown blue, or size * size for none
    } cases[] = {
        {"codes.png", "Textures are identical\n", size * size},
        {"nudged.png", "Textures differ:\n", 37},
    };
    for (const auto& c : cases) {
        r = RunCLI({"-i", "codes.png", "-f", "r32g32b32a32,SF", "-diff", std::string(c.Compared) + ",tolerance,0.05",
                    "-o", "tolerance.zyn"},
                   dir);
        ASSERT_EQ(r.Status, 0) << r.Err;
        EXPECT_EQ(r.Err.substr(0, std::strlen(c.Verdict)), c.Verdict) << c.Compared;
        const CZYNTexture picture(dir + "/tolerance.zyn");
        ASSERT_EQ(picture.Data.size(), size_t(size) * size * 3) << c.Compared;
        for (size_t t = 0; t < size_t(size) * size; ++t) {
            const std::vector<uint8_t> expected = t == c.Blue ? std::vector<uint8_t>{0, 0, 255} : std::vector<uint8_t>{0, 0, 0};
            EXPECT_EQ(std::vector<uint8_t>(picture.Data.begin() + 3 * t, picture.Data.begin() + 3 * t + 3), expected)
                << c.Compared << ", texel " << t;
        }
    }
}

} // namespace
