// The TGA decoder: every stored depth in all four pixel orders, raw and
// run-length encoded, against ImageMagick's reading of the same picture;
// colour maps that start past index 0; files cut short or with packets that
// run past the image. Fixtures are written here, so that a picture can be
// stored in any order and any packet layout.
#include "IOTestSupport.h"

#include "Core/ByteOrder.h"
#include "ZYNTexLib/Texture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace zyntexture;
using namespace iotest;

namespace {

constexpr uint32_t kTgaW = 5, kTgaH = 3;

// Descriptor bits of the pixel order.
constexpr uint8_t kRightToLeft = 0x10, kTopDown = 0x20;

using Pixel = std::vector<uint8_t>; // one stored pixel (an index for a mapped image)

struct STgaFile {
    uint8_t ImageType = 2; // 1 mapped, 2 true colour, 3 grey; +8 run-length encoded
    uint8_t Depth = 24;    // bits of a stored pixel (of an index when mapped)
    uint8_t MapBits = 0;   // of a colour map entry; 0 without a map
    uint16_t MapFirst = 0;
    std::vector<Pixel> Map;
    uint8_t Descriptor = 0;
    uint32_t Width = kTgaW, Height = kTgaH;
    std::vector<Pixel> Pixels; // the picture: top row first, left to right
};

void AppendPixel(std::vector<uint8_t>& b, const Pixel& p)
{
    b.insert(b.end(), p.begin(), p.end());
}

// Run-length packets over the pixels in stored order: repeats become runs,
// which may cross rows, the rest raw packets; at most 128 pixels a packet.
std::vector<uint8_t> Packets(const std::vector<Pixel>& stored)
{
    std::vector<uint8_t> b;
    for (size_t i = 0; i < stored.size();) {
        size_t run = 1;
        while (i + run < stored.size() && run < 128 && stored[i + run] == stored[i])
            ++run;
        if (run > 1) {
            b.push_back(uint8_t(0x80 | (run - 1)));
            AppendPixel(b, stored[i]);
            i += run;
            continue;
        }
        size_t raw = 1;
        while (i + raw < stored.size() && raw < 128 && stored[i + raw] != stored[i + raw - 1] &&
               (i + raw + 1 >= stored.size() || stored[i + raw + 1] != stored[i + raw]))
            ++raw;
        b.push_back(uint8_t(raw - 1));
        for (size_t k = 0; k < raw; ++k)
            AppendPixel(b, stored[i + k]);
        i += raw;
    }
    return b;
}

// The file: a two-byte identification, the map, then the pixels in the order
// the descriptor gives.
std::vector<uint8_t> WriteTga(const STgaFile& f)
{
    const bool mapped = !f.Map.empty();
    std::vector<uint8_t> b = {2, uint8_t(mapped ? 1 : 0), f.ImageType};
    AppendU16(b, f.MapFirst);
    AppendU16(b, uint32_t(f.Map.size()));
    b.insert(b.end(), {f.MapBits, 0, 0, 0, 0});
    AppendU16(b, f.Width);
    AppendU16(b, f.Height);
    b.insert(b.end(), {f.Depth, f.Descriptor});
    b.insert(b.end(), {'i', 'd'});
    for (const Pixel& entry : f.Map)
        AppendPixel(b, entry);
    std::vector<Pixel> stored;
    for (uint32_t r = 0; r < f.Height; ++r)
        for (uint32_t c = 0; c < f.Width; ++c) {
            const uint32_t x = f.Descriptor & kRightToLeft ? f.Width - 1 - c : c;
            const uint32_t y = f.Descriptor & kTopDown ? r : f.Height - 1 - r;
            stored.push_back(f.Pixels[size_t(y) * f.Width + x]);
        }
    if (f.ImageType >= 8) {
        const std::vector<uint8_t> packets = Packets(stored);
        b.insert(b.end(), packets.begin(), packets.end());
    } else {
        for (const Pixel& p : stored)
            AppendPixel(b, p);
    }
    return b;
}

// Bytes that differ from pixel to pixel, with repeats: every pixel at x = 1
// and x = 2 repeats the one before, and each row's first pixel the last of
// the row above, so that runs start, end and cross rows.
Pixel PatternBytes(uint32_t i, uint32_t n)
{
    Pixel p(n);
    for (uint32_t k = 0; k < n; ++k)
        p[k] = uint8_t(i * 53 + k * 101 + 7);
    return p;
}

uint32_t PatternIndex(uint32_t x, uint32_t y)
{
    if (x == 1 || x == 2)
        x = 0;
    if (x == 0 && y > 0)
        return PatternIndex(kTgaW - 1, y - 1);
    return y * kTgaW + x;
}

std::vector<Pixel> PatternPixels(uint32_t bytes, uint32_t distinct)
{
    std::vector<Pixel> pixels;
    for (uint32_t y = 0; y < kTgaH; ++y)
        for (uint32_t x = 0; x < kTgaW; ++x)
            pixels.push_back(PatternBytes(PatternIndex(x, y) % distinct, bytes));
    return pixels;
}

// Indices first .. first + entries - 1 as stored pixels of indexBytes.
std::vector<Pixel> PatternIndices(uint32_t indexBytes, uint32_t first, uint32_t entries)
{
    std::vector<Pixel> pixels;
    for (uint32_t y = 0; y < kTgaH; ++y)
        for (uint32_t x = 0; x < kTgaW; ++x) {
            const uint32_t index = first + PatternIndex(x, y) % entries;
            pixels.push_back(indexBytes == 1 ? Pixel{uint8_t(index)} : Pixel{uint8_t(index), uint8_t(index >> 8)});
        }
    return pixels;
}

struct STgaShape {
    const char* Name;
    uint8_t ImageType; // without the run-length 8
    uint8_t Depth;
    uint8_t MapBits;
    const char* Dump;      // ImageMagick's map of the decoded samples; null: the stored bytes are the samples
    uint8_t PeerDepth;     // of the file ImageMagick reads: it misreads 16-bit indices, so it reads 8-bit ones
};

void PrintTo(const STgaShape& s, std::ostream* os) { *os << s.Name; }

constexpr uint16_t kMapFirst = 3;
constexpr uint32_t kMapEntries = 6;

STgaFile MakeShape(const STgaShape& s, uint8_t depth)
{
    STgaFile f;
    f.ImageType = s.ImageType;
    f.Depth = depth;
    f.MapBits = s.MapBits;
    if (s.MapBits) {
        f.MapFirst = kMapFirst;
        for (uint32_t i = 0; i < kMapEntries; ++i)
            f.Map.push_back(PatternBytes(i, (s.MapBits + 7) / 8u));
        f.Pixels = PatternIndices(depth / 8u, kMapFirst, kMapEntries);
    } else {
        f.Pixels = PatternPixels((depth + 7) / 8u, kTgaW * kTgaH);
    }
    return f;
}

// 16 bits are grey and alpha in a grey image, 5-5-5 colour in a true-colour
// one (the attribute bit is not alpha); 32 bits keep their alpha as stored.
const STgaShape kShapes[] = {
    {"Grey8", 3, 8, 0, "gray", 8},
    {"GreyAlpha16", 3, 16, 0, nullptr, 16},
    {"Rgb15", 2, 15, 0, "rgb", 15},
    {"Rgb16", 2, 16, 0, "rgb", 16},
    {"Rgb24", 2, 24, 0, "rgb", 24},
    {"Rgba32", 2, 32, 0, "rgba", 32},
    {"MappedGrey8", 1, 8, 8, "gray", 8},
    {"MappedRgb15", 1, 8, 15, "rgb", 8},
    {"MappedRgb16", 1, 8, 16, "rgb", 8},
    {"MappedRgb24", 1, 8, 24, "rgb", 8},
    {"MappedRgba32", 1, 8, 32, "rgba", 8},
    {"Mapped16BitIndices", 1, 16, 24, "rgb", 8},
};

class TgaPixelOrder : public ::testing::TestWithParam<STgaShape> {};

// The same picture in every order (bits 4 and 5 of the descriptor), raw and
// run-length encoded, decodes to what ImageMagick reads from it stored left
// to right and bottom up. ImageMagick ignores bit 4 (right to left), so it
// serves as the reference only for the file stored left to right.
TEST_P(TgaPixelOrder, EveryOrderGivesThePicture)
{
    const STgaShape& s = GetParam();
    std::vector<uint8_t> expected;
    if (s.Dump) {
        const std::string reference = OutputPath(std::string("tga_reference_") + s.Name + ".tga");
        WriteBytes(reference, WriteTga(MakeShape(s, s.PeerDepth)));
        expected = ImageMagickDump(reference, s.Dump, 8);
        ASSERT_FALSE(expected.empty());
    } else {
        for (const Pixel& p : MakeShape(s, s.Depth).Pixels)
            AppendPixel(expected, p);
    }
    for (uint8_t runLength : {0, 8})
        for (uint8_t order : {uint8_t(0), kTopDown, kRightToLeft, uint8_t(kRightToLeft | kTopDown)}) {
            STgaFile f = MakeShape(s, s.Depth);
            f.ImageType = uint8_t(f.ImageType + runLength);
            f.Descriptor = order;
            const std::string path = OutputPath(std::string("tga_order_") + s.Name + ".tga");
            WriteBytes(path, WriteTga(f));
            CZYNTexture t;
            const CResult result = t.Load(path);
            ASSERT_TRUE(result.Ok()) << result.Describe();
            EXPECT_EQ(t.Data, expected) << (runLength ? "run-length" : "raw") << ", order " << int(order);
            EXPECT_EQ(t.GetChannelType(), uint32_t(UnsignedByteNorm));
            EXPECT_EQ(t.GetColourSpace(), uint32_t(esRGB));
        }
}

INSTANTIATE_TEST_SUITE_P(Shapes, TgaPixelOrder, ::testing::ValuesIn(kShapes),
                         [](const auto& info) { return std::string(info.param.Name); });

// A map that starts at index `first`: index i selects entry i - first.
// Red, green, blue, white, as 24-bit entries.
STgaFile MappedFile(uint16_t first, std::vector<uint8_t> indices)
{
    STgaFile f;
    f.ImageType = 1;
    f.Depth = 8;
    f.MapBits = 24;
    f.MapFirst = first;
    f.Map = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {255, 255, 255}};
    f.Descriptor = kTopDown;
    f.Width = uint32_t(indices.size());
    f.Height = 1;
    for (uint8_t i : indices)
        f.Pixels.push_back({i});
    return f;
}

// The TGA 2.0 footer: no extension or developer area, and the signature.
std::vector<uint8_t> WithFooter(std::vector<uint8_t> b)
{
    const char signature[] = "TRUEVISION-XFILE.";
    b.insert(b.end(), 8, 0);
    b.insert(b.end(), signature, signature + sizeof(signature));
    return b;
}

struct SMapCase {
    const char* Name;
    std::vector<uint8_t> Bytes;
    std::vector<uint8_t> Rgb; // empty: refused
    const char* Reason = "";
};

void PrintTo(const SMapCase& c, std::ostream* os) { *os << c.Name; }

const SMapCase kMapCases[] = {
    {"FirstIndexTwo", WriteTga(MappedFile(2, {2, 5})), {255, 0, 0, 255, 255, 255}},
    {"FirstIndexTwoWithFooter", WithFooter(WriteTga(MappedFile(2, {2, 5}))), {255, 0, 0, 255, 255, 255}},
    {"FirstIndexZero", WriteTga(MappedFile(0, {0, 3})), {255, 0, 0, 255, 255, 255}},
    // Both ends of the map, and one past each: below the first entry reads
    // as black, past the last is refused.
    {"FirstAndLastIndex", WriteTga(MappedFile(200, {200, 203})), {255, 0, 0, 255, 255, 255}},
    {"IndexBelowTheFirst", WriteTga(MappedFile(200, {199, 0})), {0, 0, 0, 0, 0, 0}},
    {"IndexPastTheLast", WriteTga(MappedFile(200, {200, 204})), {},
     "invalid file: TGA colour index 204 past the colour map's last, 203"},
    {"IndexPastTheLastOfAMapFromZero", WriteTga(MappedFile(0, {4, 1})), {},
     "invalid file: TGA colour index 4 past the colour map's last, 3"},
};

class TgaColourMap : public ::testing::TestWithParam<SMapCase> {};

// ImageMagick is the reference: it reads each index as the entry it selects
// minus the first index, an index below the first as black, and refuses an
// index past the last.
TEST_P(TgaColourMap, IndicesSelectTheirEntries)
{
    const SMapCase& c = GetParam();
    const std::string path = OutputPath(std::string("tga_map_") + c.Name + ".tga");
    WriteBytes(path, c.Bytes);
    const CZYNTexture t = ExpectReadLikeImageMagick(path, "rgb", c.Rgb, c.Reason);
    if (!c.Rgb.empty()) {
        EXPECT_EQ(t.GetPixelFormat(), PixelFormats::RGB8);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, TgaColourMap, ::testing::ValuesIn(kMapCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// A run that goes on past the last pixel holds nothing the image needs: the
// image loads, as ImageMagick reads it. The same run one pixel short of the
// image leaves it cut short.
TEST(TgaRunLength, RunsPastTheImageEndAtTheImage)
{
    const std::string path = OutputPath("tga_run_past_the_end.tga");
    STgaFile f;
    f.ImageType = 10;
    f.Descriptor = kTopDown;
    f.Width = 2;
    f.Height = 2;
    f.Pixels.assign(4, {0, 0, 0});
    std::vector<uint8_t> b = WriteTga(f);
    b.resize(20); // the header and the identification
    const std::vector<uint8_t> header = b;
    b.insert(b.end(), {0x82, 10, 20, 30, 0x85, 40, 50, 60}); // 3 + 6 pixels
    WriteBytes(path, b);
    CZYNTexture t;
    ASSERT_TRUE(t.Load(path).Ok());
    const std::vector<uint8_t> expected = {30, 20, 10, 30, 20, 10, 30, 20, 10, 60, 50, 40};
    EXPECT_EQ(t.Data, expected);
    EXPECT_EQ(ImageMagickDump(path, "rgb", 8), expected);

    b = header;
    b.insert(b.end(), {0x82, 10, 20, 30});
    WriteBytes(path, b);
    EXPECT_EQ(t.Load(path).Describe(), "truncated: image data");
}

// Every cut of a run-length encoded and of a mapped file fails, whichever
// part it falls in.
TEST(TgaRunLength, EveryTruncationFails)
{
    for (const STgaShape& s : {kShapes[5], kShapes[11]}) {
        STgaFile f = MakeShape(s, s.Depth);
        f.ImageType = uint8_t(f.ImageType + 8);
        const std::vector<uint8_t> full = WriteTga(f);
        const std::string path = OutputPath("tga_truncated.tga");
        WriteBytes(path, full);
        ASSERT_TRUE(CZYNTexture(path).Data.size() > 0) << s.Name;
        for (size_t length = 0; length < full.size(); ++length) {
            WriteBytes(path, std::vector<uint8_t>(full.begin(), full.begin() + std::ptrdiff_t(length)));
            CZYNTexture t;
            ASSERT_FALSE(t.Load(path).Ok()) << s.Name << ", length " << length;
        }
    }
}

} // namespace
