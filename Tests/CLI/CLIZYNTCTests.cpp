// Every ZYNTC and ZYNTC HDR target from the command line at the qualities the
// library encodes (0 and 1): with a MIP chain, as a cube map, and with -d
// decoding what was just written.
#include "CLITestSupport.h"

#include "ZYNTexLib/PixelFormat.h"
#include "ZYNTexLib/Transcode.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <filesystem>
#include <string>

using namespace zyntexture;
using namespace zyntest;

namespace {

struct STarget {
    const char* Name;
    ZYNTexLibPixelFormat Format;
};

const STarget kTargets[] = {
    {"ZYNTCI_2bpp_RGB", ZYNTCI_2bpp_RGB},   {"ZYNTCI_2bpp_RGBA", ZYNTCI_2bpp_RGBA}, {"ZYNTCI_4bpp_RGB", ZYNTCI_4bpp_RGB},
    {"ZYNTCI_4bpp_RGBA", ZYNTCI_4bpp_RGBA}, {"ZYNTCII_2bpp", ZYNTCII_2bpp},         {"ZYNTCII_4bpp", ZYNTCII_4bpp},
    {"ZYNTCI_HDR_6bpp", ZYNTCI_HDR_6bpp},   {"ZYNTCI_HDR_8bpp", ZYNTCI_HDR_8bpp},   {"ZYNTCII_HDR_6bpp", ZYNTCII_HDR_6bpp},
    {"ZYNTCII_HDR_8bpp", ZYNTCII_HDR_8bpp},
};

// Smooth waves and a soft alpha, as a photograph's blocks mostly are.
std::vector<uint8_t> PhotoPixels(uint32_t side)
{
    std::vector<uint8_t> px(size_t(side) * side * 4);
    for (uint32_t y = 0; y < side; ++y)
        for (uint32_t x = 0; x < side; ++x) {
            uint8_t* p = &px[(size_t(y) * side + x) * 4];
            const double wave = std::sin(x * 0.05) * std::cos(y * 0.03);
            p[0] = uint8_t(128 + 100 * wave);
            p[1] = uint8_t(120 + 80 * std::sin(x * 0.02 + y * 0.04));
            p[2] = uint8_t(130 - 90 * wave);
            p[3] = uint8_t(200 + 50 * std::cos(y * 0.02));
        }
    return px;
}

// RGBA8 in the texture's own colour space.
STranscodeOptions RGBA8Target(const CZYNTexture& texture)
{
    STranscodeOptions o;
    o.PixelFormat = PixelFormats::RGBA8;
    o.ColourSpace = texture.GetColourSpace();
    return o;
}

// Mean absolute difference of two 8-bit images' colour channels.
double MeanColourError(const CZYNTexture& a, const std::vector<uint8_t>& b, uint32_t channels)
{
    double sum = 0;
    const size_t pixels = size_t(a.GetWidth(0)) * a.GetHeight(0);
    for (size_t p = 0; p < pixels; ++p)
        for (uint32_t c = 0; c < 3; ++c)
            sum += std::fabs(double(a.Data[p * 4 + c]) - double(b[p * channels + c]));
    return sum / double(pixels * 3);
}

// Every target at both qualities, and the compressor core on one target of
// each kind, with a full MIP chain of a side x side photo and a decompressed
// copy of level 0 whose mean colour error stays below maxError.
void CheckMIPChainAndCopy(uint32_t side, double maxError)
{
    const std::string dir = MakeTestDirectory();
    const std::vector<uint8_t> source = PhotoPixels(side);
    WritePNG(dir + "/photo.png", side, side, 4, source);
    const uint32_t levels = uint32_t(std::bit_width(side));
    for (const STarget& t : kTargets)
        for (const char* quality : {"ZYNTCFastest", "zyntcfast", "ZYNTCLow"}) {
            // The compressor core (ZYNTCLow) on one target of each kind: its
            // own tests cover every format.
            const bool coreTarget = &t == &kTargets[1] || &t == &kTargets[4] || &t == &kTargets[7] ||
                                    &t == &kTargets[8];
            if (std::string(quality) == "ZYNTCLow" && !coreTarget)
                continue;
            SCOPED_TRACE(std::string(t.Name) + " " + quality);
            // In sRGB, as the photo is, so that the copy compares with it.
            const std::string format = std::string(t.Name) + ",UBN,sRGB";
            const SRunResult r =
                RunCLI({"-i", "photo.png", "-o", "out.zyn", "-m", "-f", format, "-q", quality, "-d", "copy.png"}, dir);
            ASSERT_EQ(r.Status, 0) << r.Err;
            // The HDR formats decode to floats between the 8-bit steps, which
            // an 8-bit PNG rounds, and clamps where the codec overshoots 1:
            // one line names that, before the saves.
            const std::string saved = "Saved texture to out.zyn\nSaved decompressed surface to copy.png\n";
            if (std::string(t.Name).find("HDR") == std::string::npos) {
                EXPECT_EQ(r.Err, saved);
            } else {
                const std::string first = r.Err.substr(0, r.Err.find('\n') + 1);
                EXPECT_NE(first.find("PNG holds 8 bits a channel"), std::string::npos) << first;
                EXPECT_NE(first.find("in copy.png the texture's float values are"), std::string::npos) << first;
                EXPECT_EQ(r.Err.substr(first.size()), saved);
            }
            const CZYNTexture written(dir + "/out.zyn");
            EXPECT_EQ(written.GetPixelFormat(), t.Format);
            EXPECT_EQ(written.GetNumMIPMaps(), levels);
            EXPECT_EQ(written.Data.size(), written.GetDataSize());
            // The copy is the decoded level 0, close to the photo.
            CZYNTexture copy(dir + "/copy.png");
            ASSERT_EQ(copy.GetWidth(0), side);
            ASSERT_TRUE(TranscodeTexture(copy, RGBA8Target(copy)).Ok());
            EXPECT_LT(MeanColourError(copy, source, 4), maxError);
        }
}

// A 128 x 128 photo: left out under the sanitizers.
TEST(ZYNTCTargets, MIPChainAndDecompressedCopy)
{
    CheckMIPChainAndCopy(128, 8.0);
}

// Its sibling for the sanitizers: the same paths on a 32 x 32 photo, whose
// waves are steeper per block (the HDR targets come to 8.5).
TEST(ZYNTCTargets, MIPChainAndDecompressedCopySmall)
{
    CheckMIPChainAndCopy(32, 10.0);
}

TEST(ZYNTCTargets, CubeMaps)
{
    const std::string dir = MakeTestDirectory();
    for (const char* face : {"a.png", "b.png", "c.png"})
        WritePNG(dir + "/" + face, 64, 64, 3);
    for (const STarget& t : {kTargets[1], kTargets[5], kTargets[7], kTargets[8]}) {
        SCOPED_TRACE(t.Name);
        // KTX has no code for the HDR formats.
        const std::string output = GetFormatFamily(uint32_t(t.Format)) == ZYNTexLibFormatFamily::ZYNTCHDR ? "cube.zyn" : "cube.ktx";
        const SRunResult r = RunCLI({"-i", "a.png,b.png,c.png,a.png,b.png,c.png", "-cube", "-m", "-o", output, "-f",
                                     t.Name, "-q", "zyntcfastest", "-d", "face.png"},
                                    dir);
        ASSERT_EQ(r.Status, 0) << r.Err;
        const CZYNTexture written(dir + "/" + output);
        EXPECT_EQ(written.GetPixelFormat(), t.Format);
        EXPECT_EQ(written.GetNumFaces(), 6u);
        EXPECT_EQ(written.GetNumMIPMaps(), 7u);
        for (const char* copy : {"face.png", "face-Face_1.png", "face-Face_5.png"})
            EXPECT_TRUE(FileExists(dir + "/" + copy)) << copy;
    }
}

// Every container with a code for the format stores it, and reads it back
// into a texture that decodes.
TEST(ZYNTCTargets, Containers)
{
    const std::string dir = MakeTestDirectory();
    WritePNG(dir + "/in.png", 32, 16, 4);
    for (const STarget& t : kTargets) {
        const bool hdr = GetFormatFamily(uint32_t(t.Format)) == ZYNTexLibFormatFamily::ZYNTCHDR;
        const bool versionI = t.Format <= ZYNTCI_4bpp_RGBA;
        std::vector<std::string> outputs = {"out.zyn", "out.h"};
        if (!hdr) {
            outputs.insert(outputs.end(), {"out.ktx", "out.ktx2"});
            if (versionI)
                outputs.push_back("out.dds");
        }
        for (const std::string& output : outputs) {
            SCOPED_TRACE(std::string(t.Name) + " into " + output);
            const SRunResult r = RunCLI({"-i", "in.png", "-o", output, "-m", "-f", t.Name, "-q", "zyntcfastest"}, dir);
            ASSERT_EQ(r.Status, 0) << r.Err;
            if (output == "out.h") {
                EXPECT_TRUE(FileExists(dir + "/out.h"));
                continue;
            }
            const CZYNTexture written(dir + "/" + output);
            ASSERT_FALSE(written.Data.empty());
            // KTX 2 and DDS have one code for the RGB and RGBA forms of ZYNTC I
            // and read it back as RGBA.
            const bool sharedCode = output == "out.ktx2" || output == "out.dds";
            if (sharedCode && (t.Format == ZYNTCI_2bpp_RGB || t.Format == ZYNTCI_4bpp_RGB))
                EXPECT_EQ(written.GetPixelFormat(), t.Format + 1);
            else
                EXPECT_EQ(written.GetPixelFormat(), t.Format);
            EXPECT_EQ(written.GetNumMIPMaps(), 6u);
            CZYNTexture decoded = written;
            EXPECT_TRUE(TranscodeTexture(decoded, RGBA8Target(decoded)).Ok());
        }
    }
}

TEST(ZYNTCTargets, RefusalsLeaveNoOutput)
{
    const std::string dir = MakeTestDirectory();
    WritePNG(dir + "/in.png", 96, 64, 4);
    // ZYNTC I needs power-of-two sides.
    SRunResult r = RunCLI({"-i", "in.png", "-f", "ZYNTCI_HDR_6bpp", "-q", "zyntcfast"}, dir);
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Err, "Error: Texture dimensions must be a power of two for: ZYNTCI HDR 6bpp\n");
    EXPECT_EQ(ListFiles(dir), (std::vector<std::string>{"in.png"}));
}

// The compressor core's qualities, the default one (no -q) among them, encode
// (MIPChainAndDecompressedCopy checks what one of them decodes to).
TEST(ZYNTCTargets, CoreQualitiesEncode)
{
    const std::string dir = MakeTestDirectory();
    WritePNG(dir + "/in.png", 96, 64, 4);
    for (const std::vector<std::string>& quality : {std::vector<std::string>{"-q", "zyntcbest"},
                                                    std::vector<std::string>{"-q", "ZYNTCLow"},
                                                    std::vector<std::string>{}}) {
        std::filesystem::remove(dir + "/out.zyn");
        std::vector<std::string> args = {"-i", "in.png", "-o", "out.zyn", "-f", "ZYNTCII_4bpp"};
        args.insert(args.end(), quality.begin(), quality.end());
        const SRunResult r = RunCLI(args, dir);
        EXPECT_EQ(r.Status, 0) << r.Err;
        EXPECT_EQ(r.Out, "Transcoding...\n");
        EXPECT_EQ(r.Err, "Saved texture to out.zyn\n");
        EXPECT_EQ(CZYNTexture(dir + "/out.zyn").GetPixelFormat(), ZYNTCII_4bpp);
    }
}

} // namespace
