// Resizing and the -diff metrics against ImageMagick on a real photograph (a
// crop of its built-in rose). The program resizes sRGB pictures in linear
// light, so the peer's filters run between -colorspace RGB and -colorspace
// sRGB; point sampling copies texels, so its peer is the point filter, which
// takes the texel under each destination centre, growing or shrinking (an
// even crop shows the ties, where a centre falls between two texels).
#include "CLITestSupport.h"
#include "TestFiles.h"

#include "ZYNTexLib/Texture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

using namespace zyntest;
using namespace zyntexture;

namespace {

// The per-channel value of `channel` ("red", "green", "blue") from
// compare -verbose, normalised.
double MagickChannel(const std::string& dir, const std::string& metric, const std::string& a, const std::string& b,
                     const std::string& channel)
{
    const std::string text =
        RunCommand("cd " + dir + " && " + kMagickCompare + " -verbose -metric " + metric + " " + a + " " + b +
                   " null: 2>&1");
    const size_t at = text.find("    " + channel + ": ");
    return at == std::string::npos ? NAN : ParseMagickValue(text.substr(at + channel.size() + 6)).Normalised;
}

// The value of `key` ("R", "Total", ...) on the report line that starts with
// `label`; NaN when there is none.
double ReportValue(const std::string& report, const std::string& label, const std::string& key)
{
    const size_t line = report.find(label);
    if (line == std::string::npos)
        return NAN;
    const size_t end = report.find('\n', line);
    const size_t at = report.substr(line, end - line).find(key + "=");
    return at == std::string::npos ? NAN : std::strtod(report.c_str() + line + at + key.size() + 1, nullptr);
}

// The RMS error of each colour channel in the report against the peer's RMSE
// of a and b, normalised and brought to 8-bit steps.
void ExpectMagickRMS(const std::string& report, const std::string& dir, const std::string& a, const std::string& b,
                     double tolerance)
{
    const char* const channels[][2] = {{"R", "red"}, {"G", "green"}, {"B", "blue"}};
    for (const auto& channel : channels)
        EXPECT_NEAR(ReportValue(report, "RMS Error:", channel[0]), MagickChannel(dir, "RMSE", a, b, channel[1]) * 255.0,
                    tolerance)
            << channel[0];
}

class MagickPeer : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!MagickInstalled())
            FAIL() << "scripts/setup.sh installs every peer: ImageMagick is not installed";
        Dir = MakeTestDirectory();
        MagickConvert(Dir, "rose: -crop 69x45+0+0 +repage PNG24:photo.png");
        MagickConvert(Dir, "rose: -crop 64x44+0+0 +repage PNG24:even.png");
    }
    std::string Dir;
};

// Enlarging maps texel centres to texel centres in one pass, whatever the
// factor, so linear enlarging is the peer's tent at x2, x3 and beyond, and
// each axis is filtered by its own scale. Floors: about 1 dB under what the
// program gives; shrinking (and the shrinking axis of a mixed call) averages
// pairs of texels where the peer's wider triangle and Catmull-Rom kernels
// reach further, which costs the difference.
TEST_F(MagickPeer, ResizeMatchesTheFilters)
{
    struct Case {
        const char* Filter;
        const char* Picture;
        uint32_t Width, Height;
        std::string Peer; // ImageMagick operation producing the same size
        double Floor;     // dB; infinity: identical
    };
    const double same = INFINITY;
    const std::string point = "-filter point -resize ", linear = "-colorspace RGB -filter Triangle -resize ",
                      cubic = "-colorspace RGB -filter Catrom -resize ";
    const Case cases[] = {
        {"nearest", "photo.png", 103, 67, point + "103x67!", same},   // grow
        {"nearest", "photo.png", 300, 200, point + "300x200!", same}, // grow more than twice
        {"nearest", "photo.png", 35, 23, point + "35x23!", same},     // shrink
        {"nearest", "photo.png", 103, 23, point + "103x23!", same},   // wider, shorter
        {"nearest", "photo.png", 35, 67, point + "35x67!", same},     // narrower, taller
        {"nearest", "even.png", 16, 11, point + "16x11!", same},      // x1/4: every centre a tie
        {"nearest", "even.png", 32, 22, point + "32x22!", same},      // halving
        {"linear", "photo.png", 103, 67, linear + "103x67! -colorspace sRGB", 50.0},
        {"linear", "photo.png", 138, 90, linear + "138x90! -colorspace sRGB", 50.0},   // x2
        {"linear", "photo.png", 207, 135, linear + "207x135! -colorspace sRGB", 50.8}, // x3
        {"linear", "photo.png", 300, 200, linear + "300x200! -colorspace sRGB", 50.1},
        {"linear", "photo.png", 35, 23, linear + "35x23! -colorspace sRGB", 30.0},
        {"linear", "photo.png", 103, 23, linear + "103x23! -colorspace sRGB", 33.4},
        {"linear", "photo.png", 35, 67, linear + "35x67! -colorspace sRGB", 33.5},
        {"cubic", "photo.png", 103, 67, cubic + "103x67! -colorspace sRGB", 50.0},
        {"cubic", "photo.png", 207, 135, cubic + "207x135! -colorspace sRGB", 50.2}, // x3
        {"cubic", "photo.png", 300, 200, cubic + "300x200! -colorspace sRGB", 49.9},
        {"cubic", "photo.png", 35, 23, cubic + "35x23! -colorspace sRGB", 34.5},
        {"cubic", "photo.png", 103, 23, cubic + "103x23! -colorspace sRGB", 37.4},
        {"cubic", "photo.png", 35, 67, cubic + "35x67! -colorspace sRGB", 38.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Filter) + " " + c.Picture + " " + std::to_string(c.Width) + "x" +
                     std::to_string(c.Height));
        const SRunResult r = RunCLI({"-i", c.Picture, "-rfilter", c.Filter, "-r",
                                     std::to_string(c.Width) + "," + std::to_string(c.Height), "-o", "ours.zyn",
                                     "-d", "ours.png"},
                                    Dir);
        ASSERT_EQ(r.Status, 0) << r.Err;
        MagickConvert(Dir, std::string(c.Picture) + " " + c.Peer + " PNG24:peer.png");
        const double psnr = MagickMetric(Dir, "PSNR", "peer.png", "ours.png").Value;
        if (std::isinf(c.Floor))
            EXPECT_TRUE(std::isinf(psnr)) << psnr << " dB";
        else
            EXPECT_GE(psnr, c.Floor);
    }
}

// -diff compares two sRGB pictures by their stored codes, as the peer does:
// its PSNR, per-channel RMSE, mean and peak absolute error agree to the
// report's three decimals, and the colour difference image marks exactly the
// texels the peer counts as different. Three edits: a drawn rectangle (few
// texels, large errors), a JPEG round trip (every texel, small errors) and an
// sRGB BC1 encoding, compared as the decoded blocks' codes (the peer reads
// them from the -d preview).
TEST_F(MagickPeer, DiffMetricsMatchCompare)
{
    MagickConvert(Dir, "photo.png -fill 'rgb(30,200,90)' -draw 'rectangle 10,10 25,20' PNG24:rectangle.png");
    MagickConvert(Dir, "photo.png -quality 70 jpeg.jpg");
    MagickConvert(Dir, "jpeg.jpg PNG24:jpeg.png");
    const SRunResult preview = RunCLI({"-i", "photo.png", "-f", "BC1,UBN,sRGB", "-noout", "-d", "bc1.png"}, Dir);
    ASSERT_EQ(preview.Status, 0) << preview.Err;
    struct Case {
        const char* Edited; // the picture the peer compares with photo.png
        std::vector<std::string> Run;
    };
    const Case cases[] = {
        {"rectangle.png", {"-i", "photo.png", "-diff", "rectangle.png"}},
        {"jpeg.png", {"-i", "photo.png", "-diff", "jpeg.png"}},
        {"bc1.png", {"-i", "photo.png", "-f", "BC1,UBN,sRGB", "-diff", "photo.png"}},
    };
    for (const Case& c : cases) {
        const char* edited = c.Edited;
        SCOPED_TRACE(edited);
        std::vector<std::string> arguments = c.Run;
        arguments.insert(arguments.end(), {"-o", "diff.zyn"});
        const SRunResult r = RunCLI(arguments, Dir);
        ASSERT_EQ(r.Status, 0) << r.Err;
        EXPECT_NEAR(ReportValue(r.Err, "PSNR Value:", "Total"),
                    MagickMetric(Dir, "PSNR", "photo.png", edited).Value, 0.01);
        EXPECT_NEAR(ReportValue(r.Err, "Mean Error:", "Total"),
                    MagickMetric(Dir, "MAE", "photo.png", edited).Normalised * 255.0, 0.01);
        EXPECT_NEAR(ReportValue(r.Err, "Max Difference:", "Total"),
                    MagickMetric(Dir, "PAE", "photo.png", edited).Normalised * 255.0, 0.01);
        ExpectMagickRMS(r.Err, Dir, "photo.png", edited, 0.01);

        const CZYNTexture difference(Dir + "/diff.zyn");
        ASSERT_EQ(GetChannelCount(difference.GetPixelFormat()), 3u);
        const float* values = reinterpret_cast<const float*>(difference.Data.data());
        uint32_t differing = 0;
        for (size_t t = 0; t < size_t(69) * 45; ++t)
            differing += values[3 * t] != 0.5f || values[3 * t + 1] != 0.5f || values[3 * t + 2] != 0.5f;
        EXPECT_EQ(double(differing), MagickMetric(Dir, "AE", "photo.png", edited).Value);
    }
}

// Two encodings of the same photograph meet in the colour space of the
// compared file, the reference, at a precision that holds each: an sRGB
// picture against a linear 8-bit or a linear BC1 copy is converted to linear
// floats and compared with the copy's codes as stored, in its 8-bit steps, so
// the PSNR and RMS error are the peer's for the picture converted to linear
// 16-bit against the copy, and nothing is lost to a second quantisation (the
// linear 8-bit copy is not "identical"); a 16-bit copy in the same transfer
// function is. The standard deviation's total pools the channels' variances
// as the RMS error pools their squares.
TEST_F(MagickPeer, DiffMeetsAtOnePrecision)
{
    struct Case {
        const char* Name;
        const char* Copy; // photo.png stored another way
        bool Identical;
    };
    ASSERT_EQ(RunCLI({"-i", "photo.png", "-f", "b8g8r8a8,UBN,lRGB", "-o", "linear.dds"}, Dir).Status, 0);
    ASSERT_EQ(RunCLI({"-i", "photo.png", "-f", "BC1,UBN,lRGB", "-o", "bc1.dds"}, Dir).Status, 0);
    MagickConvert(Dir, "photo.png -depth 16 PNG48:photo16.png");
    const Case cases[] = {
        {"linear 8-bit", "linear.dds", false},
        {"linear BC1", "bc1.dds", false},
        {"16-bit sRGB", "photo16.png", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const SRunResult r = RunCLI({"-i", "photo.png", "-diff", std::string(c.Copy) + ",none"}, Dir);
        ASSERT_EQ(r.Status, 0) << r.Err;
        if (c.Identical) {
            EXPECT_EQ(r.Err, "Textures are identical\n");
            continue;
        }
        ASSERT_EQ(r.Err.find("Textures are identical"), std::string::npos) << r.Err;
        // The peer converts the picture into 16-bit linear values, labelled
        // sRGB so that compare reads them as they are, as it reads the copy.
        MagickConvert(Dir, "photo.png -colorspace RGB -set colorspace sRGB -depth 16 PNG48:linear16.png");
        EXPECT_NEAR(ReportValue(r.Err, "PSNR Value:", "Total"),
                    MagickMetric(Dir, "PSNR", "linear16.png", c.Copy).Value, 0.02);
        ExpectMagickRMS(r.Err, Dir, "linear16.png", c.Copy, 0.01);
        double variances = 0.0;
        for (const char* channel : {"R", "G", "B"})
            variances += std::pow(ReportValue(r.Err, "Standard Deviation:", channel), 2.0) / 3.0;
        EXPECT_NEAR(ReportValue(r.Err, "Standard Deviation:", "Total"), std::sqrt(variances), 0.01);
    }
}

// An encoded result is compared with the picture it came from in the
// picture's colour space and 8-bit steps, whatever the encoding's colour
// space, precision or alpha: the RMS error of each channel is the peer's for
// the -d copy of the result times 255. The copy of an sRGB encoding holds its
// decoded codes exactly; that of a linear or float one is rounded to 8-bit
// sRGB codes, which the report does not do, and which moved the RMS error by
// at most 0.08 here (a result read in 0..1 units or in linear values lands
// far outside). Lossless encodings, with their opaque alpha, are identical; a
// 16-bit linear one holds each code to within a few hundredths of a step, not
// exactly (a result rounded to the picture's steps would read identical), and
// a float linear one to within its last bit.
TEST_F(MagickPeer, DiffOfAnEncodingIsInThePicturesSteps)
{
    enum EExpect { Identical, Sliver, AtMost, Peer };
    struct Case {
        const char* Format;
        EExpect Expect; // Sliver: differs by less than the tolerance; AtMost: that or identical
        double Tolerance; // Sliver, AtMost: of the largest difference; Peer: of each RMS error
    };
    const double exact = 0.001, rounded = 0.1;
    const Case cases[] = {
        {"BC1", Peer, rounded},
        {"BC1,UBN,sRGB", Peer, exact},
        {"ETC1", Peer, rounded},
        {"ETC1,UBN,sRGB", Peer, exact},
        {"r8g8b8a8", Peer, rounded},
        {"r8g8b8a8,UBN,sRGB", Identical, 0.0},
        {"r16g16b16a16,USN", Sliver, 0.05},
        {"r16g16b16a16,USN,sRGB", Identical, 0.0},
        {"r32g32b32a32,SF", AtMost, 0.001},
        {"r32g32b32a32,SF,sRGB", Identical, 0.0},
        {"r11g11b10,UF", Peer, rounded},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Format);
        const SRunResult r = RunCLI({"-i", "photo.png", "-f", c.Format, "-diff", "photo.png,none"}, Dir);
        ASSERT_EQ(r.Status, 0) << r.Err;
        if (c.Expect == Identical) {
            EXPECT_EQ(r.Err, "Textures are identical\n");
            continue;
        }
        EXPECT_EQ(r.Err.find("Not Compared"), std::string::npos) << r.Err;
        if (c.Expect == AtMost && r.Err == "Textures are identical\n")
            continue;
        ASSERT_NE(r.Err.find("Textures differ:\nMax Difference:"), std::string::npos) << r.Err;
        if (c.Expect != Peer) {
            EXPECT_LT(ReportValue(r.Err, "Max Difference:", "Total"), c.Tolerance) << r.Err;
            continue;
        }
        const SRunResult copy = RunCLI({"-i", "photo.png", "-f", c.Format, "-noout", "-d", "copy.png"}, Dir);
        ASSERT_EQ(copy.Status, 0) << copy.Err;
        ExpectMagickRMS(r.Err, Dir, "photo.png", "copy.png", c.Tolerance);
    }
}

// The smallest pictures that show what comparing linear values quantised to
// 8 bits lost: codes 10 and 16 differ by 6, not "identical"; 0 and 10 by 10,
// not 1. -ics labels the compared file too, so both stay comparable as codes.
TEST_F(MagickPeer, DiffComparesCodeValues)
{
    struct Case {
        int A, B;
        std::vector<std::string> Extra;
        std::string Expected; // report line
    };
    const Case cases[] = {
        {10, 16, {}, "Max Difference:     R=6.000, G=6.000, B=6.000, Total=6.000\n"},
        {0, 10, {}, "Max Difference:     R=10.000, G=10.000, B=10.000, Total=10.000\n"},
        {0, 10, {"-ics", "lrgb"}, "Max Difference:     R=10.000, G=10.000, B=10.000, Total=10.000\n"},
        {7, 7, {}, "Textures are identical\n"},
    };
    for (const Case& c : cases) {
        const std::string a = "rgb(" + std::to_string(c.A) + "," + std::to_string(c.A) + "," + std::to_string(c.A) + ")";
        const std::string b = "rgb(" + std::to_string(c.B) + "," + std::to_string(c.B) + "," + std::to_string(c.B) + ")";
        MagickConvert(Dir, "-size 4x3 xc:'" + a + "' PNG24:a.png");
        MagickConvert(Dir, "-size 4x3 xc:'" + b + "' PNG24:b.png");
        std::vector<std::string> arguments = {"-i", "a.png", "-diff", "b.png,none"};
        arguments.insert(arguments.end(), c.Extra.begin(), c.Extra.end());
        const SRunResult r = RunCLI(arguments, Dir);
        ASSERT_EQ(r.Status, 0) << r.Err;
        EXPECT_NE(r.Err.find(c.Expected), std::string::npos) << c.A << " against " << c.B << ":\n" << r.Err;
    }
}

// An image operation leaves the result in its working format (linear, 16-bit
// here); -diff compares it as the run would save it, so a flip, a rotation or
// a resize to the same size gives the report of the same comparison without
// the operation: the same figures, in 8-bit steps, the peer's RMS error and
// PSNR, and "identical" for the peer's own flop, rotation or copy. One step
// of one channel in one texel is the smallest difference, and is reported.
TEST_F(MagickPeer, DiffWithAnOperationKeepsItsUnits)
{
    MagickConvert(Dir, "photo.png -fill black -draw 'point 3,4' -fill white -draw 'point 7,2' PNG24:edited.png");
    MagickConvert(Dir, "photo.png -region 1x1+30+20 -channel R -evaluate add 0.392156863% +channel +region "
                       "PNG24:step.png");
    struct Case {
        const char* Name;
        std::vector<std::string> Operation;
        std::string Peer; // the same operation in ImageMagick
    };
    const Case cases[] = {
        {"flip", {"-flip", "x"}, "-flop"},
        {"rotate", {"-rotate", "z,+"}, "-rotate 90"},
        {"same-size resize", {"-r", "69,45"}, ""},
    };
    const auto report = [&](const std::vector<std::string>& operation, const std::string& compared) {
        std::vector<std::string> arguments = {"-i", "photo.png"};
        arguments.insert(arguments.end(), operation.begin(), operation.end());
        arguments.insert(arguments.end(), {"-diff", compared + ",none"});
        const SRunResult r = RunCLI(arguments, Dir);
        EXPECT_EQ(r.Status, 0) << r.Err;
        return r.Err;
    };
    const std::string edited = report({}, "edited.png"), step = report({}, "step.png");
    EXPECT_NEAR(ReportValue(edited, "PSNR Value:", "Total"), MagickMetric(Dir, "PSNR", "photo.png", "edited.png").Value,
                0.01);
    ExpectMagickRMS(edited, Dir, "photo.png", "edited.png", 0.01);
    EXPECT_EQ(step.substr(0, step.find("Mean")),
              "Textures differ:\nMax Difference:     R=1.000, G=0.000, B=0.000, Total=1.000\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        for (const char* picture : {"photo", "edited", "step"})
            MagickConvert(Dir, std::string(picture) + ".png " + c.Peer + " PNG24:" + picture + "-peer.png");
        EXPECT_EQ(report(c.Operation, "photo-peer.png"), "Textures are identical\n");
        EXPECT_EQ(report(c.Operation, "edited-peer.png"), edited);
        EXPECT_EQ(report(c.Operation, "step-peer.png"), step);
    }
}

} // namespace
