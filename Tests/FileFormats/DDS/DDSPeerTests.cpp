// DDS files against other tools on the machine: files written by nvcompress,
// nvassemble and ImageMagick load with the right format and their exact
// payload; files we write pass nvddsinfo and decode with nvdecompress and
// ImageMagick to the pixels they were made from.
#include "DDSTestUtil.h"
#include "FormatCodes/DXGIFormats.h"
#include "ZYNTexLib/Transcode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iterator>

using namespace zyntexture;
using namespace ddstest;

namespace {

const char* const kConvert = "/usr/bin/convert";

class DDSPeer : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* tool : {"nvcompress", "nvdecompress", "nvddsinfo", "nvassemble"})
            if (!OnPath(tool))
                FAIL() << "scripts/setup.sh installs every peer: " << tool << " is not installed";
        if (!ToolExists(kConvert))
            FAIL() << "scripts/setup.sh installs every peer: " << "ImageMagick (" << kConvert << ") is not installed";
        // ctest runs the tests of this fixture in parallel processes: each
        // gets a folder of its own.
        s_Dir = std::string("dds_peer/") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::create_directories(s_Dir);
        // A 16 x 8 image whose every pixel differs, with varying alpha.
        ASSERT_TRUE(Shell(std::string(kConvert) + " -size 16x8 gradient:#ff2000-#0030ff -alpha on -channel G -fx j/h " +
                        "-channel A -fx 0.2+0.8*i/w +channel -depth 8 " + Path("src.png")));
        ASSERT_TRUE(Shell(std::string(kConvert) + " " + Path("src.png") + " -alpha off " + Path("src_rgb.png")));
    }

    static std::string Path(const std::string& name) { return s_Dir + "/" + name; }

    // Raw pixels of an image as ImageMagick decodes them ("rgba" or "rgb").
    static std::string Pixels(const std::string& image, const char* layout)
    {
        const std::string raw = image + "." + layout;
        if (!Shell(std::string(kConvert) + " " + image + " -depth 8 " + layout + ":" + raw))
            return "";
        return ReadFileBytes(raw);
    }

    // The number of images ImageMagick reads from a file (-1 when it fails).
    static int MagickImages(const std::string& image)
    {
        const std::string list = image + ".frames";
        if (!Shell(std::string(kConvert) + " " + image + " -format '%p\\n' info:" + list))
            return -1;
        const std::string frames = ReadFileBytes(list);
        return int(std::count(frames.begin(), frames.end(), '\n'));
    }

    // Decodes a DDS file with nvdecompress and returns its RGBA pixels.
    static std::string NvDecoded(const std::string& dds)
    {
        const std::string tga = dds.substr(0, dds.size() - 4) + ".tga";
        std::filesystem::remove(tga);
        if (!Shell("nvdecompress " + dds))
            return "";
        return Pixels(tga, "rgba");
    }

    static std::string Swizzle(const std::string& pixels, int stride, const int order[4], int outStride)
    {
        std::string out;
        for (size_t p = 0; p + stride <= pixels.size(); p += stride)
            for (int i = 0; i < outStride; ++i)
                out += order[i] < 0 ? char(0xFF) : pixels[p + order[i]];
        return out;
    }

    // nvassemble's cube of six flat 8 x 8 faces (it resamples through
    // floating point: only flat colours survive exactly), X8R8G8B8 pixels
    // described by masks only; each face's RGB pixels as ImageMagick reads
    // its source. Empty when a peer fails.
    static std::string NvassembleCube(const std::string& cube, std::string expectedRGB[6])
    {
        std::string faces;
        for (int i = 0; i < 6; ++i) {
            const std::string face = Path("face" + std::to_string(i) + ".png");
            if (!Shell(std::string(kConvert) + " -size 8x8 'xc:rgb(" + std::to_string(40 * i) + "," +
                       std::to_string(250 - 30 * i) + ",60)' " + face))
                return "";
            faces += " " + face;
            expectedRGB[i] = Pixels(face, "rgb");
        }
        return Shell("nvassemble -cube" + faces + " -o " + cube) ? ReadFileBytes(cube) : "";
    }

    static inline std::string s_Dir;
};

struct SNvCase {
    const char* option;
    uint64_t format;
};

// Every nvcompress output loads with the right format, the whole MIP chain and
// exactly the bytes after the header; written back, it decodes like the original.
// (The nvcompress on this machine accepts -dds10 but still writes classic
// headers; the DX10 files below come from our writer.)
TEST_F(DDSPeer, NvcompressFilesLoadAndOurCopiesDecodeTheSame)
{
    const SNvCase cases[] = {
        {"bc1", BC1}, {"bc2", BC2}, {"bc3", BC3}, {"bc4", BC4}, {"bc5", BC5}, {"rgb", CL("bgra", 8, 8, 8, 8)},
    };
    for (const SNvCase& c : cases) {
        for (const char* dds10 : {"", "-dds10 "}) {
            SCOPED_TRACE(std::string(c.option) + " " + dds10);
            const std::string theirs = Path(std::string("nv_") + c.option + (*dds10 ? "_10" : "") + ".dds");
            ASSERT_TRUE(Shell("nvcompress -" + std::string(c.option) + " " + dds10 + Path("src.png") + " " + theirs));
            const std::string bytes = ReadFileBytes(theirs);
            const size_t headerSize = U32At(bytes, 84) == MakeFourCC('D', 'X', '1', '0') ? 148 : 128;

            const CZYNTexture t(theirs);
            ASSERT_FALSE(t.Data.empty());
            EXPECT_EQ(t.GetPixelFormat(), c.format);
            EXPECT_EQ(t.Header.Width, 16u);
            EXPECT_EQ(t.Header.Height, 8u);
            EXPECT_EQ(t.GetNumMIPMaps(), 5u);
            EXPECT_TRUE(std::string(t.Data.begin(), t.Data.end()) == bytes.substr(headerSize))
                << "block data differs from the file's payload";

            const std::string ours = Path(std::string("ours_") + c.option + ".dds");
            ASSERT_TRUE(SaveDDS(t, ours));
            EXPECT_TRUE(Shell("nvddsinfo " + ours));
            const std::string expected = NvDecoded(theirs);
            ASSERT_FALSE(expected.empty());
            EXPECT_EQ(NvDecoded(ours), expected);
        }
    }
}

// Block data decodes to the channels nvdecompress gives whichever header
// names it: the classic FourCC that nvcompress writes, or the DXGI code of the
// same blocks (whose channel type, UIN, once put BC5's red and green, and BC1's
// four channels, in reverse order). These UNORM codes read as linear.
TEST_F(DDSPeer, BlocksDecodeLikeNvdecompressUnderEitherHeader)
{
    struct SCase {
        const char* option;
        uint64_t format;
        uint32_t dxgi;
        ZYNTexLibPixelFormat decoded;
        int channels;
    } cases[] = {
        {"bc5", BC5, 83, PixelFormats::RG8, 2},
        {"bc4", BC4, 80, PixelFormats::R8, 1},
        {"bc1", BC1, 71, PixelFormats::RGBA8, 4},
        {"bc3", BC3, 77, PixelFormats::RGBA8, 4},
    };
    for (const SCase& c : cases) {
        const std::string theirs = Path(std::string("nv_") + c.option + ".dds");
        ASSERT_TRUE(Shell("nvcompress -" + std::string(c.option) + " -nomips " + Path("src.png") + " " + theirs));
        const std::string rgba = NvDecoded(theirs);
        ASSERT_EQ(rgba.size(), 16u * 8u * 4u);
        const int order[4] = {0, 1, 2, 3};
        const std::string expected = Swizzle(rgba, 4, order, c.channels);

        // The same blocks behind a DX10 header.
        const std::string bytes = ReadFileBytes(theirs);
        std::string dx10 = bytes.substr(0, 128);
        dx10.replace(84, 4, "DX10");
        for (uint32_t field : {c.dxgi, 3u, 0u, 1u, 0u})
            for (int b = 0; b < 4; ++b)
                dx10 += char(field >> (8 * b));
        dx10 += bytes.substr(128);
        const std::string wrapped = Path(std::string("dx10_") + c.option + ".dds");
        WriteFileBytes(wrapped, dx10);

        for (const std::string& file : {theirs, wrapped}) {
            SCOPED_TRACE(file);
            CZYNTexture t(file);
            ASSERT_EQ(t.GetPixelFormat(), c.format);
            EXPECT_EQ(t.GetColourSpace(), uint32_t(eLinearRGB));
            STranscodeOptions options;
            options.PixelFormat = c.decoded;
            options.ColourSpace = t.GetColourSpace();
            ASSERT_TRUE(TranscodeTexture(t, options).Ok());
            ASSERT_EQ(t.Data.size(), expected.size());
            int worst = 0;
            for (size_t i = 0; i < expected.size(); ++i)
                worst = std::max(worst, std::abs(int(t.Data[i]) - int(uint8_t(expected[i]))));
            EXPECT_EQ(worst, 0) << "pixels differ from nvdecompress";
        }
    }
}

// An sRGB texture goes out with the DX10 header and an sRGB DXGI code, which
// nvddsinfo reports, and reads back as sRGB; a linear one keeps the classic
// header old readers know and reads back as linear, as do nvcompress's files.
TEST_F(DDSPeer, ColourSpaceSurvivesOurFilesAndClassicHeadersReadLinear)
{
    struct SCase {
        const char* name;
        uint64_t format;
        const char* srgbCode;
        const char* linearCode; // nullptr: a classic header
    } cases[] = {
        {"bc1", BC1, "DXGI Format: 72", nullptr},
        {"bc2", BC2, "DXGI Format: 75", nullptr},
        {"bc3", BC3, "DXGI Format: 78", nullptr},
        {"bgra8", CL("bgra", 8, 8, 8, 8), "DXGI Format: 91", nullptr},
        {"rgba8", PixelFormats::RGBA8, "DXGI Format: 29", "DXGI Format: 28"},
    };
    for (const SCase& c : cases) {
        for (const uint32_t space : {uint32_t(esRGB), uint32_t(eLinearRGB)}) {
            SCOPED_TRACE(std::string(c.name) + (space == esRGB ? " sRGB" : " linear"));
            const CZYNTexture t = MakeTexture(c.format, 8, 8, 1, 1, 1, 1, UnsignedByteNorm, space);
            const std::string ours = Path(std::string(c.name) + "_" + std::to_string(space) + ".dds");
            ASSERT_TRUE(SaveDDS(t, ours));
            const std::string info = ours + ".txt";
            ASSERT_EQ(std::system(("nvddsinfo " + ours + " > " + info + " 2>&1").c_str()), 0);
            const std::string text = ReadFileBytes(info);
            const char* code = space == esRGB ? c.srgbCode : c.linearCode;
            if (code)
                EXPECT_NE(text.find(code), std::string::npos) << text;
            else
                EXPECT_EQ(text.find("DXGI Format"), std::string::npos) << text;
            const CZYNTexture back(ours);
            EXPECT_EQ(back.GetColourSpace(), space);
            EXPECT_EQ(back.Data, t.Data);
        }
    }
    for (const char* option : {"bc1", "bc3", "rgb"}) {
        const std::string theirs = Path(std::string("nv_") + option + ".dds");
        ASSERT_TRUE(Shell("nvcompress -" + std::string(option) + " " + Path("src.png") + " " + theirs));
        EXPECT_EQ(CZYNTexture(theirs).GetColourSpace(), uint32_t(eLinearRGB)) << option;
    }
}

TEST_F(DDSPeer, NvassembleCubeLoadsWithEachFaceInPlace)
{
    std::string expectedRGB[6];
    const std::string cube = Path("nv_cube.dds");
    ASSERT_FALSE(NvassembleCube(cube, expectedRGB).empty());
    const CZYNTexture t(cube);
    ASSERT_FALSE(t.Data.empty());
    EXPECT_EQ(t.GetPixelFormat(), CL("bgrx", 8, 8, 8, 8));
    EXPECT_EQ(t.GetNumFaces(), 6u);
    const std::string bytes = ReadFileBytes(cube);
    EXPECT_TRUE(std::string(t.Data.begin(), t.Data.end()) == bytes.substr(128));
    const int bgrxToRgb[4] = {2, 1, 0, -1};
    for (uint32_t face = 0; face < 6; ++face) {
        const uint8_t* p = t.GetDataPtr(0, 0, face, 0);
        const std::string bgrx(reinterpret_cast<const char*>(p), 8 * 8 * 4);
        EXPECT_EQ(Swizzle(bgrx, 4, bgrxToRgb, 3), expectedRGB[face]) << "face " << face;
    }

    // Our cube goes back out with all six faces.
    const std::string ours = Path("ours_cube.dds");
    ASSERT_TRUE(SaveDDS(t, ours));
    EXPECT_TRUE(Shell("nvddsinfo " + ours + " | grep -q 'Caps 2: 0x0000FE00'"));
    EXPECT_TRUE(Shell("nvdecompress " + ours));
}

// A cube map that holds only some of its faces: nvassemble's cube with the
// others cut out and its caps naming those that stay. ImageMagick reads one
// image for each face and nvdecompress decodes the file; a texture holds one
// face or six, so it is refused with the faces named.
TEST_F(DDSPeer, CubeOfSomeFacesIsRefusedWithTheFacesNamed)
{
    std::string expectedRGB[6];
    const std::string whole = NvassembleCube(Path("nv_cube.dds"), expectedRGB);
    ASSERT_EQ(whole.size(), 128u + 6 * 8 * 8 * 4);
    const struct {
        std::vector<uint32_t> Faces;
        const char* Reason;
    } cases[] = {
        {{0, 5}, "unsupported DDS variant: cube map with 2 of its 6 faces (+X, -Z)"},
        {{2}, "unsupported DDS variant: cube map with 1 of its 6 faces (+Y)"},
        {{0, 1, 2, 3, 4}, "unsupported DDS variant: cube map with 5 of its 6 faces (+X, -X, +Y, -Y, +Z)"},
    };
    for (const auto& c : cases) {
        std::string file = whole.substr(0, 128);
        uint32_t caps2 = 0x200;
        for (uint32_t face : c.Faces) {
            file += whole.substr(128 + face * 256, 256);
            caps2 |= 0x400u << face;
        }
        SetU32At(file, 112, caps2); // dwCaps2
        const std::string path = Path("some_faces.dds");
        WriteFileBytes(path, file);
        EXPECT_EQ(MagickImages(path), int(c.Faces.size())) << c.Reason;
        EXPECT_TRUE(Shell("nvdecompress " + path)) << c.Reason;
        CZYNTexture t;
        EXPECT_EQ(t.Load(path).Describe(), c.Reason);
    }
}

// Face bits without the cube map bit: ImageMagick reads the one image of a
// 2-D BC1 file, and so do we, whichever face bits are set.
TEST_F(DDSPeer, FaceBitsWithoutTheCubeBitReadAsTwoDimensional)
{
    const std::string plain = Path("im_2d.dds");
    ASSERT_TRUE(Shell(std::string(kConvert) + " " + Path("src_rgb.png") +
                      " -define dds:compression=dxt1 -define dds:mipmaps=0 " + plain));
    const CZYNTexture expected(plain);
    ASSERT_FALSE(expected.Data.empty());
    for (const uint32_t caps2 : {0xFC00u, 0x0400u, 0x8800u}) {
        SCOPED_TRACE(caps2);
        std::string file = ReadFileBytes(plain);
        SetU32At(file, 112, caps2); // dwCaps2
        const std::string path = Path("face_bits.dds");
        WriteFileBytes(path, file);
        EXPECT_EQ(MagickImages(path), 1);
        EXPECT_EQ(Pixels(path, "rgba"), Pixels(plain, "rgba"));
        CZYNTexture t;
        ASSERT_EQ(t.Load(path).Describe(), "");
        EXPECT_EQ(t.GetNumFaces(), 1u);
        EXPECT_EQ(t.GetPixelFormat(), uint64_t(BC1));
        EXPECT_EQ(t.Data, expected.Data);
    }
}

// ImageMagick writes A8R8G8B8 and R8G8B8 with masks; the channels must land
// where ImageMagick's own pixels say.
TEST_F(DDSPeer, ImageMagickUncompressedFilesLoadWithTheirChannelOrder)
{
    struct SCase {
        const char* source;
        const char* layout;
        uint64_t format;
        int stride;
        int toPeer[4];
    } cases[] = {
        {"src.png", "rgba", CL("bgra", 8, 8, 8, 8), 4, {2, 1, 0, 3}},
        {"src_rgb.png", "rgb", CL("bgr.", 8, 8, 8), 3, {2, 1, 0, -1}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.source);
        const std::string dds = Path(std::string("im_") + c.layout + ".dds");
        ASSERT_TRUE(Shell(std::string(kConvert) + " " + Path(c.source) +
                        " -define dds:compression=none -define dds:mipmaps=0 " + dds));
        const CZYNTexture t(dds);
        ASSERT_FALSE(t.Data.empty());
        EXPECT_EQ(t.GetPixelFormat(), c.format);
        // A classic header cannot say sRGB: it reads as its UNORM DXGI format.
        EXPECT_EQ(t.GetColourSpace(), uint32_t(eLinearRGB));
        const std::string data(t.Data.begin(), t.Data.end());
        EXPECT_TRUE(data == ReadFileBytes(dds).substr(128));
        const std::string expected = Pixels(Path(c.source), c.layout);
        EXPECT_EQ(Swizzle(data, c.stride, c.toPeer, c.stride), expected);

        // Written by us, ImageMagick reads the same pixels back.
        const std::string ours = Path(std::string("ours_im_") + c.layout + ".dds");
        ASSERT_TRUE(SaveDDS(t, ours));
        EXPECT_TRUE(Shell("nvddsinfo " + ours));
        EXPECT_EQ(Pixels(ours, c.layout), expected);
        const std::string tga = ours.substr(0, ours.size() - 4) + ".tga";
        ASSERT_TRUE(Shell("nvdecompress " + ours));
        EXPECT_EQ(Pixels(tga, c.layout), expected);
    }
}

// A file that flags its level count and leaves it 0 holds one level, as
// nvdecompress and ImageMagick read it: such files load with that level and
// the payload of the same file with a count of 1.
TEST_F(DDSPeer, FlaggedLevelCountOfZeroIsOneLevel)
{
    const std::pair<const char*, std::string> sources[] = {
        {"imagemagick_rgba", std::string(kConvert) + " " + Path("src.png") +
                                 " -define dds:compression=none -define dds:mipmaps=0 "},
        {"nvcompress_bc1", "nvcompress -bc1 -nomips " + Path("src.png") + " "},
    };
    for (const auto& [name, command] : sources) {
        SCOPED_TRACE(name);
        const std::string one = Path(std::string(name) + "_one.dds"), zero = Path(std::string(name) + "_zero.dds");
        ASSERT_TRUE(Shell(command + one));
        std::string bytes = ReadFileBytes(one);
        ASSERT_GE(bytes.size(), 128u);
        SetU32At(bytes, 8, U32At(bytes, 8) | 0x20000);
        SetU32At(bytes, 28, 0);
        WriteFileBytes(zero, bytes);

        const std::string magick = Pixels(zero, "rgba"), nv = NvDecoded(zero);
        ASSERT_FALSE(magick.empty()) << "ImageMagick refuses the file";
        ASSERT_FALSE(nv.empty()) << "nvdecompress refuses the file";
        EXPECT_EQ(magick, Pixels(one, "rgba"));
        EXPECT_EQ(nv, NvDecoded(one));

        CZYNTexture t;
        ASSERT_TRUE(t.Load(zero).Ok());
        EXPECT_EQ(t.GetNumMIPMaps(), 1u);
        EXPECT_EQ(t.Data, CZYNTexture(one).Data);
        EXPECT_TRUE(std::string(t.Data.begin(), t.Data.end()) == bytes.substr(128));
    }
}

// ImageMagick's DXT files with MIP levels load block for block, and our copy
// decodes in ImageMagick like the original.
TEST_F(DDSPeer, ImageMagickDXTFilesRoundTrip)
{
    for (const char* compression : {"dxt1", "dxt5"}) {
        SCOPED_TRACE(compression);
        const std::string dds = Path(std::string("im_") + compression + ".dds");
        ASSERT_TRUE(Shell(std::string(kConvert) + " " + Path("src.png") + " -define dds:compression=" + compression +
                        " " + dds));
        const CZYNTexture t(dds);
        ASSERT_FALSE(t.Data.empty());
        EXPECT_EQ(t.GetPixelFormat(), uint64_t(compression[3] == '1' ? BC1 : BC3));
        EXPECT_TRUE(std::string(t.Data.begin(), t.Data.end()) == ReadFileBytes(dds).substr(128));
        const std::string ours = Path(std::string("ours_im_") + compression + ".dds");
        ASSERT_TRUE(SaveDDS(t, ours));
        EXPECT_EQ(Pixels(ours, "rgba"), Pixels(dds, "rgba"));
    }
}

// 10.10.10.2 layouts are written with masks that nvdecompress honours (ImageMagick
// ignores DDS masks above 8 bits per channel): each channel must come out where
// the texture put it, whichever unsigned normalised type holds the fields.
TEST_F(DDSPeer, TenBitLayoutsDecodeWithTheirChannelsInPlace)
{
    struct SCase {
        const char* name;
        uint64_t format;
        int shift[4]; // bit position of r, g, b, a in the pixel word
        uint32_t type;
    } cases[] = {
        {"a2b10g10r10", CL("abgr", 2, 10, 10, 10), {0, 10, 20, 30}, UIN},
        {"a2r10g10b10", CL("argb", 2, 10, 10, 10), {20, 10, 0, 30}, UIN},
        {"a2b10g10r10_ubn", CL("abgr", 2, 10, 10, 10), {0, 10, 20, 30}, UBN},
        {"a2r10g10b10_usn", CL("argb", 2, 10, 10, 10), {20, 10, 0, 30}, USN},
    };
    // Four pixels: red, green, blue, all at full value; alpha full, 0, full, 0.
    const uint32_t values[4][4] = {{1023, 0, 0, 3}, {0, 1023, 0, 0}, {0, 0, 1023, 3}, {1023, 1023, 1023, 0}};
    const std::string expected = std::string("\xFF\x00\x00\xFF", 4) + std::string("\x00\xFF\x00\x00", 4) +
                                 std::string("\x00\x00\xFF\xFF", 4) + std::string("\xFF\xFF\xFF\x00", 4);
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CZYNTexture t = MakeTexture(c.format, 4, 1, 1, 1, 1, 1, c.type);
        for (int p = 0; p < 4; ++p) {
            uint32_t word = 0;
            for (int ch = 0; ch < 4; ++ch)
                word |= values[p][ch] << c.shift[ch];
            for (int b = 0; b < 4; ++b)
                t.Data[4 * p + b] = uint8_t(word >> (8 * b));
        }
        const std::string ours = Path(std::string("ours_") + c.name + ".dds");
        ASSERT_TRUE(SaveDDS(t, ours));
        EXPECT_TRUE(Shell("nvddsinfo " + ours));
        EXPECT_EQ(NvDecoded(ours), expected);
    }
}

// rgb 8.8.8 bytes have no Direct3D 9 number; written with the masks that say
// so, a reader that honours masks (nvdecompress) sees the source pixels.
// (ImageMagick reads every 24-bit file as B, G, R bytes whatever the masks.)
TEST_F(DDSPeer, RGB8BytesDecodeWithNvdecompress)
{
    const std::string rgb = Pixels(Path("src_rgb.png"), "rgb");
    ASSERT_EQ(rgb.size(), 16u * 8u * 3u);
    CZYNTexture t = MakeTexture(PixelFormats::RGB8, 16, 8);
    std::copy(rgb.begin(), rgb.end(), t.Data.begin());
    const std::string ours = Path("ours_rgb8.dds");
    ASSERT_TRUE(SaveDDS(t, ours));
    EXPECT_TRUE(Shell("nvddsinfo " + ours));
    ASSERT_TRUE(Shell("nvdecompress " + ours));
    EXPECT_EQ(Pixels(Path("ours_rgb8.tga"), "rgb"), rgb);
}

// Unused bits hold no alpha: files whose x bits are 0 read as opaque, as
// nvdecompress and ImageMagick decode them. X8R8G8B8 has a classic mask
// header that only readers write (made here from our DX10 file); B8G8R8X8
// (DXGI 88) neither peer decodes, so ours alone is checked there.
TEST_F(DDSPeer, UnusedBitsReadAsOpaque)
{
    struct SCase {
        const char* Name;
        uint64_t Format;
        uint32_t Type;
        uint32_t Stride, XByte, XBits; // where the x bits of a pixel lie
        bool ClassicMasks;             // rewrite the header as X8R8G8B8 masks
        bool ImageMagick, Nvdecompress;
    } cases[] = {
        {"X8R8G8B8", CL("bgrx", 8, 8, 8, 8), UnsignedByteNorm, 4, 3, 0xFF, true, true, true},
        {"X1R5G5B5", CL("xrgb", 1, 5, 5, 5), UnsignedShortNorm, 2, 1, 0x80, false, false, true},
        {"B8G8R8X8", CL("bgrx", 8, 8, 8, 8), UnsignedByteNorm, 4, 3, 0xFF, false, false, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.Name);
        CZYNTexture t = MakeTexture(c.Format, 8, 4, 1, 1, 1, 1, c.Type);
        for (size_t p = 0; p < t.Data.size(); p += c.Stride)
            t.Data[p + c.XByte] &= uint8_t(~c.XBits);
        std::string file = WriteDDS(t);
        if (c.ClassicMasks) {
            ASSERT_EQ(U32At(file, 84), MakeFourCC('D', 'X', '1', '0'));
            const uint32_t fields[] = {0x40, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0}; // flags, FourCC, bits, masks
            for (size_t i = 0; i < std::size(fields); ++i)
                SetU32At(file, 80 + 4 * i, fields[i]);
            file.erase(128, 20);
        }
        const std::string path = Path(std::string("x_") + c.Name + ".dds");
        WriteFileBytes(path, file);

        CZYNTexture back(path);
        ASSERT_EQ(back.GetPixelFormat(), c.Format);
        ASSERT_EQ(back.Data, t.Data);
        STranscodeOptions options;
        options.PixelFormat = PixelFormats::RGBA8;
        options.ColourSpace = back.GetColourSpace();
        ASSERT_TRUE(TranscodeTexture(back, options).Ok());
        for (size_t p = 3; p < back.Data.size(); p += 4)
            ASSERT_EQ(back.Data[p], 255) << "pixel " << p / 4;
        const std::string ours(back.Data.begin(), back.Data.end());
        // 5-bit fields widen by rounding here and by bit replication there.
        const auto expectNear = [&](const std::string& theirs, const char* peer) {
            ASSERT_EQ(theirs.size(), ours.size()) << peer;
            for (size_t i = 0; i < ours.size(); ++i)
                ASSERT_LE(std::abs(int(uint8_t(ours[i])) - int(uint8_t(theirs[i]))), 1) << peer << " byte " << i;
        };
        if (c.ImageMagick)
            expectNear(Pixels(path, "rgba"), "ImageMagick");
        if (c.Nvdecompress)
            expectNear(NvDecoded(path), "nvdecompress");
    }
}

// Files that need the DX10 header: nvddsinfo reads back its fields.
TEST_F(DDSPeer, OurDX10FilesPassNvddsinfo)
{
    struct SCase {
        const char* name;
        CZYNTexture texture;
        const char* expected[3];
    } cases[] = {
        {"rgba8_array", MakeTexture(PixelFormats::RGBA8, 8, 4, 1, 2, 3),
         {"DXGI Format: 28", "Resource dimension: 3", "Array size: 3"}},
        {"bc1_srgb_array", MakeTexture(BC1, 8, 8, 1, 1, 2, 1, 0, esRGB),
         {"DXGI Format: 72", "Resource dimension: 3", "Array size: 2"}},
        {"rgba8_cube_array", MakeTexture(PixelFormats::RGBA8, 4, 4, 1, 1, 2, 6),
         {"DXGI Format: 28", "Misc flag: 4", "Array size: 2"}},
        // Only a flat row of uncompressed texels is one-dimensional.
        {"rgba8_row", MakeTexture(PixelFormats::RGBA8, 13, 1),
         {"DXGI Format: 28", "Resource dimension: 2", "Height: 1"}},
        {"bc1_srgb_row", MakeTexture(BC1, 13, 1, 1, 1, 1, 1, 0, esRGB),
         {"DXGI Format: 72", "Resource dimension: 3", "Height: 1"}},
        {"rgba8_cube_of_1x1_faces", MakeTexture(PixelFormats::RGBA8, 1, 1, 1, 1, 1, 6),
         {"Resource dimension: 3", "Misc flag: 4", "Width: 1"}},
        {"r11g11b10_float", MakeTexture(CL("bgr.", 10, 11, 11), 5, 3, 1, 3, 1, 1, UF),
         {"DXGI Format: 26 (R11G11B10_FLOAT)", "Pitch: 20", "Mipmap count: 3"}},
        {"r9g9b9e5", MakeTexture(SharedExponentR9G9B9E5, 5, 3, 1, 1, 1, 1, SF),
         {"DXGI Format: 67 (R9G9B9E5_SHAREDEXP)", "Linear size: 60", "Resource dimension: 3"}},
        {"a2b10g10r10_array_from_ubn", MakeTexture(CL("abgr", 2, 10, 10, 10), 4, 2, 1, 1, 2, 1, UBN),
         {"DXGI Format: 24 (R10G10B10A2_UNORM)", "Pitch: 16", "Array size: 2"}},
    };
    for (const SCase& c : cases) {
        const std::string ours = Path(std::string(c.name) + ".dds");
        ASSERT_TRUE(SaveDDS(c.texture, ours));
        const std::string info = Path(std::string(c.name) + ".txt");
        ASSERT_EQ(std::system(("nvddsinfo " + ours + " > " + info + " 2>&1").c_str()), 0);
        const std::string text = ReadFileBytes(info);
        for (const char* line : c.expected)
            EXPECT_NE(text.find(line), std::string::npos) << c.name << ": " << line;
    }
}

TEST_F(DDSPeer, OurVolumePassesNvddsinfo)
{
    const CZYNTexture volume = MakeTexture(CL("bgra", 8, 8, 8, 8), 4, 4, 4, 3);
    const std::string ours = Path("ours_volume.dds");
    ASSERT_TRUE(SaveDDS(volume, ours));
    EXPECT_TRUE(Shell("nvddsinfo " + ours + " | grep -q 'Depth: 4'"));
    EXPECT_TRUE(Shell("nvddsinfo " + ours + " | grep -q 'Caps 2: 0x00200000'"));
    const CZYNTexture back(ours);
    EXPECT_EQ(back.Data, volume.Data);
}

// BC6H and BC7 are not held by the library; their files are refused by name,
// bc7enc's among them, not by a size that comes out as 0.
TEST_F(DDSPeer, BC6HAndBC7AreRefusedByName)
{
    ASSERT_TRUE(ToolExists(BC7ENC_TOOL)) << "bc7enc missing: run scripts/setup.sh";
    ASSERT_TRUE(Shell("cd " + s_Dir + " && '" + std::string(BC7ENC_TOOL) + "' src.png -g"));
    const std::string bc7 = ReadFileBytes(Path("src.dds"));
    ASSERT_EQ(U32At(bc7, 128), 98u) << "bc7enc writes DXGI BC7_UNORM";
    struct SCase {
        uint32_t Code;
        const char* Message;
    } cases[] = {{98, "unsupported format BC7"}, {99, "unsupported format BC7"}, {96, "unsupported format BC6"},
                 // BC6H_UF16 is a code the writer alone knows.
                 {95, "unsupported DXGI format 95"}};
    for (const SCase& c : cases) {
        std::string file = bc7;
        SetU32At(file, 128, c.Code);
        const std::string path = Path("bc_" + std::to_string(c.Code) + ".dds");
        WriteFileBytes(path, file);
        CZYNTexture t;
        EXPECT_EQ(t.Load(path).Describe(), c.Message) << c.Code;
    }
}

// Pre-multiplied BC2 and BC3 carry their mark: the classic header names them
// DXT2 and DXT4 (as nvddsinfo shows), the DX10 header sets the pre-multiplied
// alpha mode; either reads back pre-multiplied. Straight alpha stays DXT3/DXT5.
TEST_F(DDSPeer, PreMultipliedBlocksAreMarked)
{
    struct SCase {
        const char* Name;
        uint64_t Format;
        bool PreMultiplied;
        uint32_t Space;
        const char* Shown; // what nvddsinfo prints of the format
    } cases[] = {
        {"bc3_pre", BC3, true, eLinearRGB, "FourCC: 'DXT4'"},  {"bc3", BC3, false, eLinearRGB, "FourCC: 'DXT5'"},
        {"bc2_pre", BC2, true, eLinearRGB, "FourCC: 'DXT2'"},  {"bc2", BC2, false, eLinearRGB, "FourCC: 'DXT3'"},
        {"bc3_pre_srgb", BC3, true, esRGB, "DXGI Format: 78"}, {"bc3_srgb", BC3, false, esRGB, "DXGI Format: 78"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.Name);
        CZYNTexture t = MakeTexture(c.Format, 8, 8, 1, 1, 1, 1, UnsignedByteNorm, c.Space);
        if (c.PreMultiplied)
            t.Header.Flags |= ZYNTexLibHeaderFlag::PreMultiplied;
        const std::string ours = Path(std::string(c.Name) + ".dds");
        ASSERT_TRUE(SaveDDS(t, ours));
        const std::string info = ours + ".txt";
        ASSERT_EQ(std::system(("nvddsinfo " + ours + " > " + info + " 2>&1").c_str()), 0);
        EXPECT_NE(ReadFileBytes(info).find(c.Shown), std::string::npos) << ReadFileBytes(info);
        const std::string bytes = ReadFileBytes(ours);
        if (c.Space == esRGB) {
            EXPECT_EQ(U32At(bytes, 128 + 16), c.PreMultiplied ? 2u : 0u) << "DX10 alpha mode";
        }
        const CZYNTexture back(ours);
        EXPECT_EQ(bool(back.Header.Flags & ZYNTexLibHeaderFlag::PreMultiplied), c.PreMultiplied);
        EXPECT_EQ(back.Data, t.Data);
    }
}

} // namespace
