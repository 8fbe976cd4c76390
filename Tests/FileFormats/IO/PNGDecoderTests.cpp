// The direct PNG decoder: its samples against fixtures whose samples are known
// and against stb_image (the fallback), and its verdict on faulty files against
// stb_image's. Fixtures are written here so that every row filter meets every
// pixel size, and the data can be split or damaged at will.
#include "IOTestSupport.h"

#include "FileFormats/PNGDecoder.h"
#include "TestHooks.h"
#include "ZYNTexLib/Texture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>

#include <zlib.h>

using namespace zyntexture;
using namespace iotest;

namespace {

// Shape of a fixture: Depth is bits per sample (only 8 and 16 are used with the helpers below) and
// Colour is the PNG colour type (0 grey, 2 RGB, 3 palette, 4 grey with alpha, 6 RGBA).
struct SPngSpec {
    uint32_t Width, Height;
    uint8_t Depth, Colour;
};

uint32_t ChannelsOf(uint8_t colour)
{
    // Colour type 0 gives 1 channel, 4 gives 2, 2 gives 3, and any other type, 6 among them, gives
    // 4.
    return colour == 0 ? 1 : colour == 4 ? 2 : colour == 2 ? 3 : 4;
}

size_t RowBytesOf(const SPngSpec& s)
{
    // Row length without the filter byte, valid only for depths 8 and 16, since Depth / 8 is 0
    // below 8; e.g. {37, 23, 16, 6} gives 37 * 4 * 2 = 296 bytes.
    return size_t(s.Width) * ChannelsOf(s.Colour) * (s.Depth / 8u);
}

// Ramps with noise, big-endian: the predictors meet small residues and ones
// that wrap around.
std::vector<uint8_t> MakeSamples(const SPngSpec& s, uint32_t seed)
{
    std::vector<uint8_t> v(RowBytesOf(s) * s.Height);
    uint32_t x = seed;
    for (size_t i = 0; i < v.size(); ++i) {
        // Linear congruential step; only its top byte feeds the noise.
        x = x * 1664525u + 1013904223u;
        // A ramp of period 251 plus noise 0..15, truncated to a byte, so neighbouring bytes differ
        // by small amounts except where the ramp wraps past 255. For 16-bit kinds each byte pair
        // is already the big-endian sample as PNG stores it.
        v[i] = uint8_t((i % 251) * 3 + ((x >> 24) & 15));
    }
    return v;
}

// The samples as stb_image hands them over: 16-bit in native order.
std::vector<uint8_t> NativeOrder(const SPngSpec& s, std::vector<uint8_t> v)
{
    // Swapping each byte pair turns the big-endian samples into native order on a little-endian
    // host; 8-bit samples pass unchanged.
    if (s.Depth == 16)
        for (size_t i = 0; i + 1 < v.size(); i += 2)
            std::swap(v[i], v[i + 1]);
    return v;
}

int PaethPredictor(int a, int b, int c)
{
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    // Ties go to a, then b, then c; e.g. a=10, b=20, c=15 gives p=15, pa=5, pb=5, pc=0, so c is
    // chosen.
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// Row y gets filter (y + firstFilter) % 5.
std::vector<uint8_t> FilterRows(const SPngSpec& s, const std::vector<uint8_t>& samples, uint32_t firstFilter = 0)
{
    // bpp is the filter distance in bytes, one whole pixel, so Sub, Average and Paeth look back a
    // full pixel rather than one byte.
    const size_t n = RowBytesOf(s), bpp = ChannelsOf(s.Colour) * (s.Depth / 8u);
    std::vector<uint8_t> out;
    for (size_t y = 0; y < s.Height; ++y) {
        // With 5 or more rows every filter type (0 None, 1 Sub, 2 Up, 3 Average, 4 Paeth) appears;
        // a one-row image gets only filter firstFilter.
        const uint8_t filter = uint8_t((y + firstFilter) % 5);
        out.push_back(filter);
        const uint8_t* row = samples.data() + y * n;
        // Indexing the row above from this row would wrap the unsigned index.
        const uint8_t* above = y ? row - n : nullptr;
        for (size_t k = 0; k < n; ++k) {
            // Bytes left of the first pixel and above the first row count as 0, as the PNG filters
            // require.
            const int a = k >= bpp ? row[k - bpp] : 0, b = y ? above[k] : 0;
            const int c = y && k >= bpp ? above[k - bpp] : 0;
            // Average uses integer division, so (a + b) / 2 rounds down, as the format specifies.
            const int predicted[5] = {0, a, b, (a + b) / 2, PaethPredictor(a, b, c)};
            // Subtraction wraps modulo 256, the inverse of the decoder adding the prediction back.
            out.push_back(uint8_t(row[k] - predicted[filter]));
        }
    }
    return out;
}

// Drops the last `bytes` bytes.
void CutEnd(std::vector<uint8_t>& v, size_t bytes)
{
    // Clamping to the size means cutting more bytes than there are leaves the vector empty.
    v.erase(v.end() - std::ptrdiff_t(std::min(bytes, v.size())), v.end());
}

std::vector<uint8_t> Deflate(const std::vector<uint8_t>& data)
{
    // compressBound gives a capacity compress2 cannot exceed; compress2 writes a zlib stream
    // (two-byte header, deflate data, Adler-32 trailer) and stores the real length back into size.
    uLongf size = compressBound(uLong(data.size()));
    std::vector<uint8_t> out(size);
    if (compress2(out.data(), &size, data.data(), uLong(data.size()), 6) != Z_OK)
        return {};
    out.resize(size);
    return out;
}

void AppendBigEndian(std::vector<uint8_t>& b, uint32_t v)
{
    // Most significant byte first, the byte order of every PNG integer.
    for (int shift = 24; shift >= 0; shift -= 8)
        b.push_back(uint8_t(v >> shift));
}

void AppendChunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data,
                 bool badChecksum = false)
{
    // Chunk layout: length of the data only, four-byte type, data, then a CRC over type and data.
    AppendBigEndian(png, uint32_t(data.size()));
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
    if (!data.empty()) // zlib gives its initial value for a null buffer
        crc = crc32(crc, data.data(), uInt(data.size()));
    // XOR with a nonzero constant guarantees the stored CRC differs from the true one.
    AppendBigEndian(png, uint32_t(crc) ^ (badChecksum ? 0x5A5A5A5Au : 0u));
}

std::vector<uint8_t> HeaderChunk(const SPngSpec& s, uint8_t interlace = 0)
{
    std::vector<uint8_t> h;
    AppendBigEndian(h, s.Width);
    AppendBigEndian(h, s.Height);
    // Depth, colour type, compression method 0, filter method 0, then the interlace flag.
    h.insert(h.end(), {s.Depth, s.Colour, 0, 0, interlace});
    return h;
}

struct SLayoutOptions {
    size_t ChunkBytes = 0; // 0: one IDAT
    bool BadChecksums = false;
    // Called with the chunk list before IEND is written, to add or damage chunks.
    std::function<void(std::vector<uint8_t>&)> BeforeEnd;
};

std::vector<uint8_t> AssemblePng(const SPngSpec& s, const std::vector<uint8_t>& stream,
                                 const SLayoutOptions& options = {})
{
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    AppendChunk(png, "IHDR", HeaderChunk(s), options.BadChecksums);
    // With ChunkBytes 0 the whole stream goes into one IDAT; an empty stream writes no IDAT at
    // all.
    const size_t step = options.ChunkBytes ? options.ChunkBytes : std::max<size_t>(stream.size(), 1);
    // Each IDAT takes step bytes and the last takes the remainder; e.g. 100 bytes with step 7 give
    // 14 chunks of 7 and one of 2.
    for (size_t at = 0; at < stream.size(); at += step)
        AppendChunk(png,
                    "IDAT",
                    std::vector<uint8_t>(stream.begin() + std::ptrdiff_t(at),
                                         stream.begin() + std::ptrdiff_t(std::min(stream.size(), at + step))),
                    options.BadChecksums);
    // The callback gets the whole file built so far, signature included, and appends after the
    // last IDAT.
    if (options.BeforeEnd)
        options.BeforeEnd(png);
    AppendChunk(png, "IEND", {}, options.BadChecksums);
    return png;
}

// Loads bytes as a file, through the direct decoder or stb_image alone.
CZYNTexture Load(const std::vector<uint8_t>& bytes, bool direct, const std::string& name)
{
    // The file name carries the variant, so each load writes its own file.
    const std::string path = OutputPath("png_direct_" + name + ".png");
    WriteBytes(path, bytes);
    // The switch must be set before the constructor, which reads the file; afterwards it is put
    // back on for whatever loads next.
    SetPNGDirectDecodingForTesting(direct);
    CZYNTexture t(path);
    SetPNGDirectDecodingForTesting(true);
    return t;
}

// Each of the four colour types at both depths, plus a single column, a single row and a single
// pixel, where a filter has no left or no upper neighbour.
const SPngSpec kKinds[] = {
    {37, 23, 8, 0}, {37, 23, 8, 4}, {37, 23, 8, 2}, {37, 23, 8, 6},
    {37, 23, 16, 0}, {37, 23, 16, 4}, {37, 23, 16, 2}, {37, 23, 16, 6},
    {1, 9, 8, 6}, {1, 9, 16, 2}, {5, 1, 8, 2}, {1, 1, 16, 6},
};

std::string KindName(const SPngSpec& s)
{
    // Indexed by colour type; e.g. {37, 23, 16, 2} is named "Rgb16_37x23".
    static const char* kColours[] = {"Grey", "", "Rgb", "", "GreyAlpha", "", "Rgba"};
    return std::string(kColours[s.Colour]) + std::to_string(s.Depth) + "_" + std::to_string(s.Width) + "x" +
           std::to_string(s.Height);
}

class PngDirect : public ::testing::TestWithParam<SPngSpec> {};

// Every filter on every row kind, whole or split into chunks down to one byte
// (the stream header then spans two chunks), with wrong checksums (ignored, as
// stb_image ignores them) or data after the image in the stream (allowed).
TEST_P(PngDirect, GivesTheSamplesOfTheFileLikeTheFallback)
{
    const SPngSpec& s = GetParam();
    // The seed differs by width and colour type, so kinds do not share sample data.
    const std::vector<uint8_t> samples = MakeSamples(s, s.Width * 31 + s.Colour);
    const std::vector<uint8_t> expected = NativeOrder(s, samples);
    // Depth / 8 starts 8-bit kinds on Sub and 16-bit kinds on Up, shifting which filter meets
    // which row between the depths.
    std::vector<uint8_t> padded = FilterRows(s, samples, s.Depth / 8);
    const std::vector<uint8_t> stream = Deflate(padded);
    // Zeros are appended only after the stream was deflated, so "trailing_zeros" inflates to 1000
    // bytes beyond the image.
    padded.resize(padded.size() + 1000, 0);
    const std::pair<const char*, std::vector<uint8_t>> files[] = {
        {"whole", AssemblePng(s, stream)},
        {"chunks_of_1", AssemblePng(s, stream, {1, false, nullptr})},
        {"chunks_of_7", AssemblePng(s, stream, {7, true, nullptr})},
        {"trailing_zeros", AssemblePng(s, Deflate(padded))},
    };
    // The reference format comes from stb_image alone on the whole file, so the direct decoder
    // must report the same one.
    const ZYNTexLibPixelFormat format = Load(files[0].second, false, KindName(s)).GetPixelFormat();
    for (const auto& [variant, bytes] : files) {
        const std::string name = KindName(s) + "_" + variant;
        const CZYNTexture direct = Load(bytes, true, name), fallback = Load(bytes, false, name);
        EXPECT_EQ(direct.Data, expected) << variant;
        EXPECT_EQ(fallback.Data, expected) << variant;
        EXPECT_EQ(direct.GetPixelFormat(), format) << variant;
        EXPECT_EQ(direct.GetChannelType(), s.Depth == 16 ? UnsignedShortNorm : UnsignedByteNorm) << variant;
        EXPECT_EQ(direct.Header.Width, s.Width);
        EXPECT_EQ(direct.Header.Height, s.Height);
    }
}

// Tests are named after the kind, e.g. Kinds/PngDirect.Rgba8_37x23.
INSTANTIATE_TEST_SUITE_P(Kinds, PngDirect, ::testing::ValuesIn(kKinds),
                         [](const auto& info) { return KindName(info.param); });

// Large enough for inflating and unfiltering to run on two threads.
TEST(PngDirectLarge, TwoThreadsGiveTheSamplesOfTheFile)
{
    // Rows of 1031 * 4 = 4124 and 709 * 3 * 2 = 4254 bytes, over a thousand rows each, spread over
    // IDATs of 65536 bytes.
    for (const SPngSpec s : {SPngSpec{1031, 1100, 8, 6}, SPngSpec{709, 1000, 16, 2}}) {
        const std::vector<uint8_t> samples = MakeSamples(s, 7);
        const CZYNTexture t = Load(AssemblePng(s, Deflate(FilterRows(s, samples)), {65536, false, nullptr}), true,
                                   "large_" + KindName(s));
        EXPECT_TRUE(t.Data == NativeOrder(s, samples)) << KindName(s);
    }
}

// A fault found by either thread ends both: a bad filter type late in the
// image (found while unfiltering), a stream cut off half way (found while
// inflating, with the unfiltering waiting for rows), a damaged block.
TEST(PngDirectLarge, FaultsOnEitherThreadEndTheDecoding)
{
    const SPngSpec s{1031, 1100, 8, 6};
    const std::vector<uint8_t> samples = MakeSamples(s, 9);
    // One filtered row including its filter byte: 1031 * 4 + 1 = 4125 bytes.
    const size_t rowBytes = RowBytesOf(s) + 1;
    const std::function<std::vector<uint8_t>()> makers[] = {
        [&] {
            std::vector<uint8_t> rows = FilterRows(s, samples);
            // The filter byte of row 1000 of 1100, far into the image; type 7 does not exist.
            rows[1000 * rowBytes] = 7;
            return AssemblePng(s, Deflate(rows));
        },
        [&] {
            std::vector<uint8_t> stream = Deflate(FilterRows(s, samples));
            // Half the compressed stream is dropped, so inflation runs dry while rows are still
            // owed.
            CutEnd(stream, stream.size() / 2);
            return AssemblePng(s, stream);
        },
        [&] {
            std::vector<uint8_t> stream = Deflate(FilterRows(s, samples));
            // 64 bytes of 0xFF from the middle of the stream corrupt the deflate data there.
            for (size_t i = stream.size() / 2; i < stream.size() / 2 + 64; ++i)
                stream[i] = 0xFF;
            return AssemblePng(s, stream);
        },
    };
    for (size_t i = 0; i < std::size(makers); ++i) {
        const std::vector<uint8_t> bytes = makers[i]();
        const CZYNTexture direct = Load(bytes, true, "large_fault"), fallback = Load(bytes, false, "large_fault");
        EXPECT_TRUE(direct.Data.empty()) << "case " << i;
        // stb_image must reject the same file, so both come out empty.
        EXPECT_TRUE(direct.Data == fallback.Data) << "case " << i;
    }
}

// ImageMagick reads the fixtures as they are written here.
TEST(PngDirectPeer, ImageMagickReadsTheSameSamples)
{
    for (const SPngSpec s : {SPngSpec{37, 23, 8, 6}, SPngSpec{37, 23, 16, 2}, SPngSpec{37, 23, 16, 4}}) {
        const std::vector<uint8_t> samples = MakeSamples(s, 3);
        const std::vector<uint8_t> bytes = AssemblePng(s, Deflate(FilterRows(s, samples, 2)));
        const std::string path = OutputPath("png_direct_peer_" + KindName(s) + ".png");
        WriteBytes(path, bytes);
        // The channel map handed to ImageMagickDump follows the colour type.
        const char* map = s.Colour == 6 ? "rgba" : s.Colour == 2 ? "rgb" : s.Colour == 4 ? "graya" : "gray";
        EXPECT_EQ(CZYNTexture(path).Data, ImageMagickDump(path, map, s.Depth)) << KindName(s);
    }
}

// The row filters with SSE2 against the plain code, out of place and in place
// (the filtered bytes some bytes after where the row goes), with and without a
// row above.
TEST(PngUnfilter, FastCodeMatchesThePlainCode)
{
    // Pixel sizes of 1 to 8 bytes, rows of 1 to 33 pixels, every filter, with and without a row
    // above, and four offsets between input and output.
    for (const uint32_t bpp : {1u, 2u, 3u, 4u, 6u, 8u})
        for (const size_t pixels : {size_t(1), size_t(2), size_t(5), size_t(33)})
            for (uint8_t filter = 0; filter <= 4; ++filter)
                for (const bool first : {false, true})
                    for (const size_t shift : {size_t(0), size_t(1), size_t(3), size_t(17)}) {
                        const size_t n = bpp * pixels;
                        std::vector<uint8_t> prior(n), raw(n);
                        for (size_t k = 0; k < n; ++k) {
                            // Deterministic bytes that vary with position, so each filter yields
                            // distinct residues and carries.
                            prior[k] = uint8_t(k * 89 + filter * 7 + 200);
                            raw[k] = uint8_t(k * 53 + bpp * 11 + 3);
                        }
                        // A null row above stands for the first row.
                        const uint8_t* above = first ? nullptr : prior.data();
                        std::vector<uint8_t> plain(n);
                        // The last argument picks the fast code; false gives the reference result.
                        ASSERT_TRUE(UnfilterPNGRow(filter, bpp, raw.data(), above, plain.data(), n, false));
                        std::vector<uint8_t> fast(n + shift);
                        if (shift == 0) {
                            ASSERT_TRUE(UnfilterPNGRow(filter, bpp, raw.data(), above, fast.data(), n, true));
                        } else {
                            // In place: the filtered bytes sit shift bytes past the output, so
                            // each output byte overwrites input the fast code must already have
                            // read.
                            std::memcpy(fast.data() + shift, raw.data(), n);
                            ASSERT_TRUE(UnfilterPNGRow(filter, bpp, fast.data() + shift, above, fast.data(), n, true));
                        }
                        // Drops the tail that held the shifted input, leaving only the row.
                        fast.resize(n);
                        ASSERT_EQ(fast, plain) << "bpp " << bpp << " pixels " << pixels << " filter " << int(filter)
                                               << " first " << first << " shift " << shift;
                    }
    uint8_t row[4] = {};
    // Filter type 5 must be refused.
    EXPECT_FALSE(UnfilterPNGRow(5, 4, row, nullptr, row, 4));
}

// Indices past the palette's entries give opaque black, never whatever the
// decoder's stack holds, with or without a transparency chunk.
TEST(PngPalette, IndicesPastTheEntriesGiveOpaqueBlack)
{
    const SPngSpec s{8, 2, 8, 3};
    // Two rows of filter byte 0 and eight indices; only 0 and 1 are inside the palette, while 2..7
    // and 255, 200, 9, 128 are past it.
    const std::vector<uint8_t> rows = {0, 0, 1, 2, 3, 4, 5, 6, 7, 0, 255, 1, 200, 0, 2, 9, 1, 128};
    for (const bool alpha : {false, true}) {
        std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        AppendChunk(png, "IHDR", HeaderChunk(s));
        // Two palette entries, three bytes each.
        AppendChunk(png, "PLTE", {10, 20, 30, 40, 50, 60});
        if (alpha)
            AppendChunk(png, "tRNS", {99});
        AppendChunk(png, "IDAT", Deflate(rows));
        AppendChunk(png, "IEND", {});
        const CZYNTexture t = Load(png, true, alpha ? "palette_past_alpha" : "palette_past");
        // A transparency chunk turns the output into RGBA, otherwise it stays RGB.
        const uint32_t channels = alpha ? 4 : 3;
        ASSERT_EQ(t.Data.size(), size_t(s.Width) * s.Height * channels);
        for (size_t p = 0; p < size_t(s.Width) * s.Height; ++p) {
            // Rows are Width + 1 bytes with the filter byte first; e.g. p = 9 is row 1, column 1,
            // so rows[1 * 9 + 1 + 1] = rows[11] = 1.
            const uint8_t index = rows[p / s.Width * (s.Width + 1) + 1 + p % s.Width];
            const uint8_t entry[2][4] = {{10, 20, 30, uint8_t(alpha ? 99 : 255)}, {40, 50, 60, 255}};
            const uint8_t black[4] = {0, 0, 0, 255};
            const uint8_t* expected = index < 2 ? entry[index] : black;
            for (uint32_t c = 0; c < channels; ++c)
                EXPECT_EQ(t.Data[p * channels + c], expected[c]) << "pixel " << p << " channel " << c;
        }
    }
}

// Faulty and unusual files: the direct decoder accepts exactly what stb_image
// accepts, with the same samples; what it does not take is stb_image's alone.
struct SFaultCase {
    const char* Name;
    // Whether the file is expected to load, and so whether stb_image accepts it.
    bool Loads;
    std::function<std::vector<uint8_t>()> Make;
};

// Lets gtest print a case by its name instead of the raw bytes of the struct.
void PrintTo(const SFaultCase& c, std::ostream* os) { *os << c.Name; }

// 13 * 4 + 1 = 53 filtered bytes per row, nine rows.
constexpr SPngSpec kFaultSpec{13, 9, 8, 6};

std::vector<uint8_t> FaultSamples()
{
    return MakeSamples(kFaultSpec, 5);
}

// Damages the compressed stream after deflating.
std::vector<uint8_t> WithStream(const std::function<void(std::vector<uint8_t>&)>& damage,
                                const SLayoutOptions& options = {})
{
    std::vector<uint8_t> stream = Deflate(FilterRows(kFaultSpec, FaultSamples()));
    damage(stream);
    return AssemblePng(kFaultSpec, stream, options);
}

// Damages the filtered rows before deflating, so the zlib stream itself stays well formed.
std::vector<uint8_t> WithRows(const std::function<void(std::vector<uint8_t>&)>& damage)
{
    std::vector<uint8_t> rows = FilterRows(kFaultSpec, FaultSamples());
    damage(rows);
    return AssemblePng(kFaultSpec, Deflate(rows));
}

// Appends the chunk with a correct CRC after the image data and before IEND; the lambda keeps its
// own copy of the data.
std::vector<uint8_t> WithChunkBeforeEnd(const char* type, std::vector<uint8_t> data)
{
    return WithStream([](std::vector<uint8_t>&) {},
                      {0, false, [type, data](std::vector<uint8_t>& png) { AppendChunk(png, type, data); }});
}

// A 13x9 palette image whose indices 0..6 all fall inside the eight-entry palette.
std::vector<uint8_t> Palette(bool withAlpha)
{
    const SPngSpec s{13, 9, 8, 3};
    std::vector<uint8_t> indices(size_t(s.Width + 1) * s.Height);
    for (size_t i = 0; i < indices.size(); ++i)
        indices[i] = i % (s.Width + 1) == 0 ? 0 : uint8_t(i % 7);
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    AppendChunk(png, "IHDR", HeaderChunk(s));
    // 24 bytes, eight entries of three.
    AppendChunk(png, "PLTE", {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9, 90, 90, 90, 200, 100, 50, 1, 2, 3});
    if (withAlpha)
        AppendChunk(png, "tRNS", {0, 128, 255});
    AppendChunk(png, "IDAT", Deflate(indices));
    AppendChunk(png, "IEND", {});
    return png;
}

const SFaultCase kFaults[] = {
    {"StreamEndsBeforeTheLastRow", false,
     [] {
         // Cuts the last row together with its filter byte, so the stream ends cleanly one row
         // short.
         return WithRows([](std::vector<uint8_t>& r) { CutEnd(r, RowBytesOf(kFaultSpec) + 1); });
     }},
    {"StreamCutShort", false, [] { return WithStream([](std::vector<uint8_t>& s) { s.resize(s.size() / 2); }); }},
    {"FilterTypeFive", false, [] { return WithRows([](std::vector<uint8_t>& r) { r[3 * 53] = 5; }); }},
    {"NotDeflate", false,
     [] {
         return WithStream([](std::vector<uint8_t>& s) {
             s[0] = 0x77; // method 7
             // The two header bytes read as a big-endian number must be a multiple of 31; 0x7700 %
             // 31 is 22, so this byte is 9 and 0x7709 = 31 * 983 keeps the check valid.
             s[1] = uint8_t((31 - 0x7700 % 31) % 31);
         });
     }},
    {"BadStreamHeaderCheck", false, [] { return WithStream([](std::vector<uint8_t>& s) { s[1] ^= 1; }); }},
    {"PresetDictionary", false,
     [] {
         return WithStream([](std::vector<uint8_t>& s) {
             // 0x20 is the preset-dictionary flag; the low five bits are chosen so the header
             // stays a multiple of 31, leaving the dictionary as the only fault.
             s[1] = uint8_t(0x20 | (31 - (s[0] * 256 + 0x20) % 31));
         });
     }},
    {"ReservedBlockType", false, [] { return WithStream([](std::vector<uint8_t>& s) { s[2] |= 0x06; }); }},
    {"WrongStreamChecksum", true, [] { return WithStream([](std::vector<uint8_t>& s) { s.back() ^= 0xFF; }); }},
    {"NoStreamChecksum", true, [] { return WithStream([](std::vector<uint8_t>& s) { CutEnd(s, 4); }); }},
    {"UnknownCriticalChunk", false, [] { return WithChunkBeforeEnd("ZZZZ", {1, 2, 3}); }},
    {"UnknownAncillaryChunk", true, [] { return WithChunkBeforeEnd("zzZZ", {1, 2, 3}); }},
    {"EmptyDataChunkAfterTheData", true, [] { return WithChunkBeforeEnd("IDAT", {}); }},
    {"SecondHeader", false, [] { return WithChunkBeforeEnd("IHDR", HeaderChunk(kFaultSpec)); }},
    {"TransparencyAfterTheData", false, [] { return WithChunkBeforeEnd("tRNS", {0, 1, 0, 2, 0, 3}); }},
    {"NoEnd",
     false,
     [] {
         std::vector<uint8_t> b = WithStream([](std::vector<uint8_t>&) {});
         // 12 bytes are the whole empty IEND chunk: length, type and CRC.
         CutEnd(b, 12);
         return b;
     }},
    {"EndWithoutChecksum",
     false,
     [] {
         std::vector<uint8_t> b = WithStream([](std::vector<uint8_t>&) {});
         // Only the CRC of IEND is removed.
         CutEnd(b, 4);
         return b;
     }},
    {"DataChunkLongerThanTheFile",
     false,
     [] {
         std::vector<uint8_t> b = WithStream([](std::vector<uint8_t>&) {});
         // Setting the second-lowest byte of the big-endian length makes it at least 0x7F00 =
         // 32512 bytes, far more than the file holds.
         b[33 + 2] = 0x7F; // the IDAT length, after signature and IHDR
         return b;
     }},
    {"HugeImageInASmallFile", false,
     [] {
         std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
         // 16384 * 16384 RGBA pixels need 1 GiB of samples, while the stream inflates to only 4096
         // bytes.
         AppendChunk(png, "IHDR", HeaderChunk({16384, 16384, 8, 6}));
         AppendChunk(png, "IDAT", Deflate(std::vector<uint8_t>(4096)));
         AppendChunk(png, "IEND", {});
         return png;
     }},
    {"Palette", true, [] { return Palette(false); }},
    {"PaletteWithTransparency", true, [] { return Palette(true); }},
    {"PaletteTransparencyLongerThanThePalette", false,
     [] {
         std::vector<uint8_t> png = Palette(true);
         const std::vector<uint8_t> marker = {'t', 'R', 'N', 'S'};
         // The chunk starts at its length field, four bytes before the type.
         const std::ptrdiff_t start =
             std::search(png.begin(), png.end(), marker.begin(), marker.end()) - png.begin() - 4;
         // Removes length (4), type (4), the three alpha bytes and the CRC (4).
         png.erase(png.begin() + start, png.begin() + start + 4 + 4 + 3 + 4);
         std::vector<uint8_t> chunk;
         AppendChunk(chunk, "tRNS", std::vector<uint8_t>(9, 7)); // the palette has 8 entries
         png.insert(png.begin() + start, chunk.begin(), chunk.end());
         return png;
     }},
    {"TransparentColour", true,
     [] {
         const SPngSpec s{13, 9, 8, 2};
         std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
         AppendChunk(png, "IHDR", HeaderChunk(s));
         // For RGB the transparency chunk holds one colour as three 16-bit values.
         AppendChunk(png, "tRNS", {0, 10, 0, 20, 0, 30});
         AppendChunk(png, "IDAT", Deflate(FilterRows(s, MakeSamples(s, 1))));
         AppendChunk(png, "IEND", {});
         return png;
     }},
    {"Interlaced", true,
     [] {
         std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
         const SPngSpec s{2, 2, 8, 0}; // passes 1, 6 and 7 hold one, one and two samples
         AppendChunk(png, "IHDR", HeaderChunk(s, 1));
         // Each pass row is a filter byte 0 and its samples: 10 for pass 1, 20 for pass 6, and 30,
         // 40 for pass 7.
         AppendChunk(png, "IDAT", Deflate({0, 10, 0, 20, 0, 30, 40}));
         AppendChunk(png, "IEND", {});
         return png;
     }},
};

class PngDirectFaults : public ::testing::TestWithParam<SFaultCase> {};

TEST_P(PngDirectFaults, SameVerdictAndSamplesAsTheFallback)
{
    const SFaultCase& c = GetParam();
    const std::vector<uint8_t> bytes = c.Make();
    const CZYNTexture direct = Load(bytes, true, c.Name), fallback = Load(bytes, false, c.Name);
    // The verdict is checked on the direct decoder; the next line ties its samples to stb_image's,
    // empty for rejected files.
    EXPECT_EQ(!direct.Data.empty(), c.Loads);
    EXPECT_EQ(direct.Data, fallback.Data);
    EXPECT_EQ(direct.GetPixelFormat(), fallback.GetPixelFormat());
}

INSTANTIATE_TEST_SUITE_P(Cases, PngDirectFaults, ::testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
