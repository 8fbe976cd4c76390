// The classic DDS and DXGI code maps: the documented pairings, that one table
// answers both directions consistently, and that each code's channel list
// puts every channel where the published format definition has it.
#include "DDSCodes.h"
#include "DDSTestUtil.h"
#include "FormatCodes/DXGIFormats.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zyntexture;
using namespace ddstest;

namespace {

// One row of the writer table: the pixel format, channel type and colour space to write, then
// whether a classic DDS code and a DXGI code are expected and their values. When a has-flag is
// false, the matching value in the row is ignored and the test expects the writer's output to be
// 0.
struct SWriteCase {
    const char* name;
    uint64_t format;
    uint32_t type, space;
    bool hasClassic;
    uint32_t classic;
    bool hasDXGI;
    uint32_t dxgi;
};

class WriteCodes : public ::testing::TestWithParam<SWriteCase> {};

TEST_P(WriteCodes, PicksTheDocumentedCodes)
{
    const SWriteCase& c = GetParam();
    // The outputs start at 123 rather than 0, so a row that expects no code only passes if the
    // function itself stores 0 on failure instead of leaving its output as it was.
    uint32_t code = 123;
    EXPECT_EQ(GetDDSFormatCode(c.format, c.type, c.space, code), c.hasClassic);
    EXPECT_EQ(code, c.hasClassic ? c.classic : 0u);
    uint32_t dxgi = 123;
    EXPECT_EQ(GetDXGIFormat(c.format, c.type, c.space, dxgi), c.hasDXGI);
    EXPECT_EQ(dxgi, c.hasDXGI ? c.dxgi : 0u);
}

// FourCC of the classic BC1 code, shared by every BC1 row below.
constexpr uint32_t DXT1 = MakeFourCC('D', 'X', 'T', '1');

// Each row's name becomes the test's suffix through the lambda at the end. The rows differ in one
// input at a time: space 1 takes the sRGB DXGI code, while 0 and 3 take the linear one; channel
// order and type decide whether a classic masked code, a DXGI code, both or neither exist.
INSTANTIATE_TEST_SUITE_P(
    Table, WriteCodes,
    ::testing::Values(
        SWriteCase{"rgba8_linear", CL("rgba", 8, 8, 8, 8), UBN, 0, false, 0, true, 28},
        SWriteCase{"rgba8_srgb", CL("rgba", 8, 8, 8, 8), UBN, 1, false, 0, true, 29},
        SWriteCase{"rgba8_bt709_is_not_srgb", CL("rgba", 8, 8, 8, 8), UBN, 3, false, 0, true, 28},
        SWriteCase{"bgra8_masks", CL("bgra", 8, 8, 8, 8), UBN, 0, true, 21, true, 87},
        SWriteCase{"bgra8_srgb", CL("bgra", 8, 8, 8, 8), UBN, 1, true, 21, true, 91},
        SWriteCase{"argb8_packed_word", CL("argb", 8, 8, 8, 8), UIN, 0, true, 21, false, 0},
        SWriteCase{"argb8_bytes_have_no_code", CL("argb", 8, 8, 8, 8), UBN, 0, false, 0, false, 0},
        SWriteCase{"bgr8", CL("bgr.", 8, 8, 8), UBN, 0, true, 20, false, 0},
        SWriteCase{"rgb8_packed_word", CL("rgb.", 8, 8, 8), UIN, 0, true, 20, false, 0},
        SWriteCase{"rgb8_bytes", CL("rgb.", 8, 8, 8), UBN, 0, true, kDDSCodeB8G8R8, false, 0},
        SWriteCase{"bgrx8_srgb", CL("bgrx", 8, 8, 8, 8), UBN, 1, false, 0, true, 93},
        SWriteCase{"xrgb8_bytes", CL("xrgb", 8, 8, 8, 8), UBN, 0, false, 0, false, 0},
        SWriteCase{"rgb565", CL("rgb.", 5, 6, 5), USN, 0, true, 23, true, 85},
        SWriteCase{"r16_half", CL("r...", 16), SF, 0, true, 111, true, 54},
        SWriteCase{"r32_float", CL("r...", 32), SF, 0, true, 114, true, 41},
        SWriteCase{"rgba32_float", CL("rgba", 32, 32, 32, 32), SF, 0, true, 116, true, 2},
        SWriteCase{"a8", CL("a...", 8), UBN, 0, true, 28, true, 65},
        SWriteCase{"l8_luminance", CL("l...", 8), UBN, 0, true, 50, true, 61},
        SWriteCase{"l16_integer_as_red", CL("l...", 16), UnsignedShort, 0, false, 0, true, 57},
        SWriteCase{"la16_half_as_red_green", CL("la..", 16, 16), SF, 0, true, 112, true, 34},
        SWriteCase{"rg8_snorm_not_written_classic", CL("rg..", 8, 8), SBN, 0, false, 0, true, 51},
        SWriteCase{"gr8_sin_bump", CL("gr..", 8, 8), SIN, 0, true, 60, false, 0},
        SWriteCase{"a2b10g10r10", CL("abgr", 2, 10, 10, 10), UIN, 0, true, 31, true, 24},
        SWriteCase{"a2r10g10b10", CL("argb", 2, 10, 10, 10), UIN, 0, true, 35, false, 0},
        // Every unsigned normalised type stores the same 10- and 2-bit fields;
        // the integer types take the _UINT code, the signed ones theirs.
        SWriteCase{"a2b10g10r10_ubn", CL("abgr", 2, 10, 10, 10), UBN, 0, true, 31, true, 24},
        SWriteCase{"a2b10g10r10_usn", CL("abgr", 2, 10, 10, 10), USN, 0, true, 31, true, 24},
        SWriteCase{"a2b10g10r10_ui", CL("abgr", 2, 10, 10, 10), UnsignedInteger, 0, false, 0, true, 25},
        SWriteCase{"a2b10g10r10_us_has_no_code", CL("abgr", 2, 10, 10, 10), UnsignedShort, 0, false, 0, false, 0},
        SWriteCase{"a2b10g10r10_sin", CL("abgr", 2, 10, 10, 10), SIN, 0, true, 67, false, 0},
        SWriteCase{"a2b10g10r10_sbn_has_no_code", CL("abgr", 2, 10, 10, 10), SBN, 0, false, 0, false, 0},
        SWriteCase{"a2b10g10r10_sf_has_no_code", CL("abgr", 2, 10, 10, 10), SF, 0, false, 0, false, 0},
        SWriteCase{"a2r10g10b10_ubn", CL("argb", 2, 10, 10, 10), UBN, 0, true, 35, false, 0},
        SWriteCase{"a2r10g10b10_usn", CL("argb", 2, 10, 10, 10), USN, 0, true, 35, false, 0},
        SWriteCase{"a2r10g10b10_ub_has_no_code", CL("argb", 2, 10, 10, 10), UB, 0, false, 0, false, 0},
        SWriteCase{"a2r10g10b10_ssn_has_no_code", CL("argb", 2, 10, 10, 10), SignedShortNorm, 0, false, 0, false, 0},
        // Written from what it reads as; the fields of other types hold no floats.
        SWriteCase{"r11g11b10_unsigned_float", CL("bgr.", 10, 11, 11), UF, 0, false, 0, true, 26},
        SWriteCase{"r11g11b10_signed_float_has_no_code", CL("bgr.", 10, 11, 11), SF, 0, false, 0, false, 0},
        SWriteCase{"r11g11b10_unorm_has_no_code", CL("bgr.", 10, 11, 11), UBN, 0, false, 0, false, 0},
        SWriteCase{"r9g9b9e5_read_type", SharedExponentR9G9B9E5, SF, 0, false, 0, true, 67},
        SWriteCase{"r9g9b9e5_any_type", SharedExponentR9G9B9E5, UF, 0, false, 0, true, 67},
        SWriteCase{"bc1_any_type", BC1, SBN, 0, true, DXT1, false, 0},
        SWriteCase{"bc1_unsigned", BC1, UIN, 0, true, DXT1, true, 71},
        SWriteCase{"bc1_srgb", BC1, UBN, 1, true, DXT1, true, 72},
        SWriteCase{"bc4_unsigned", BC4, UIN, 1, true, MakeFourCC('A', 'T', 'I', '1'), true, 80},
        SWriteCase{"bc4_signed", BC4, SIN, 1, false, 0, true, 81},
        SWriteCase{"bc5_unsigned", BC5, UBN, 0, true, MakeFourCC('A', 'T', 'I', '2'), true, 83},
        SWriteCase{"bc5_signed", BC5, SBN, 0, false, 0, true, 84},
        SWriteCase{"bc6_unsigned", BC6, UF, 0, false, 0, true, 95},
        SWriteCase{"bc6_signed", BC6, SF, 0, false, 0, true, 96},
        SWriteCase{"bc7_any_type_srgb", BC7, SIN, 1, false, 0, true, 99},
        SWriteCase{"rgbg_through_dxgi", RGBG8888, UB, 0, false, 0, true, 68},
        SWriteCase{"zyntc_rgb_shares_fourcc", ZYNTCI_2bpp_RGB, UBN, 0, true, MakeFourCC('Z', 'T', 'C', '2'), false, 0},
        SWriteCase{"nothing_for_etc1", ETC1, UBN, 0, false, 0, false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// One row of the reader table: dxgi chooses PixelFormatFromDXGI or PixelFormatFromDDSCode for
// code. ok is the expected result, followed by the expected format, type and space. preMultiplied
// is compared only for classic codes.
struct SReadCase {
    const char* name;
    bool dxgi;
    uint32_t code;
    bool ok;
    uint64_t format;
    uint32_t type, space;
    bool preMultiplied;
};

class ReadCodes : public ::testing::TestWithParam<SReadCase> {};

TEST_P(ReadCodes, ReadsAsDocumented)
{
    const SReadCase& c = GetParam();
    // The outputs start at 77 so the failure branch can tell whether a failing reader wrote to
    // them. Only format is compared there.
    uint64_t format = 77;
    uint32_t type = 77, space = 77;
    // pm starts true, and its check runs before the failure branch. So every classic row, failing
    // ones included, requires the reader to store the premultiplied flag, which is false
    // everywhere except DXT2.
    bool pm = true;
    const bool ok = c.dxgi ? PixelFormatFromDXGI(format, type, space, c.code)
                           : PixelFormatFromDDSCode(format, type, space, pm, c.code);
    // ASSERT rather than EXPECT: if success and failure disagree, comparing the outputs would only
    // add noise.
    ASSERT_EQ(ok, c.ok);
    if (!c.dxgi) {
        EXPECT_EQ(pm, c.preMultiplied);
    }
    if (!ok) {
        EXPECT_EQ(format, 77u) << "outputs untouched on failure";
        return;
    }
    EXPECT_EQ(format, c.format);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(space, c.space);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReadCodes,
    ::testing::Values(
        SReadCase{"a8r8g8b8_linear_like_its_dxgi_code", false, 21, true, CL("bgra", 8, 8, 8, 8), UBN, 0, false},
        SReadCase{"x8r8g8b8", false, 22, true, CL("bgrx", 8, 8, 8, 8), UBN, 0, false},
        SReadCase{"r8g8b8", false, 20, true, CL("bgr.", 8, 8, 8), UBN, 0, false},
        SReadCase{"r5g6b5", false, 23, true, CL("rgb.", 5, 6, 5), USN, 0, false},
        SReadCase{"a8b8g8r8", false, 32, true, CL("rgba", 8, 8, 8, 8), UBN, 0, false},
        SReadCase{"dxt1_linear_like_bc1_unorm", false, DXT1, true, BC1, UBN, 0, false},
        SReadCase{"v8u8", false, 60, true, CL("rg..", 8, 8), SBN, 0, false},
        SReadCase{"dxt2_premultiplied", false, MakeFourCC('D', 'X', 'T', '2'), true, DXT2, UBN, 0, true},
        SReadCase{"dxt5", false, MakeFourCC('D', 'X', 'T', '5'), true, BC3, UBN, 0, false},
        SReadCase{"ati1", false, MakeFourCC('A', 'T', 'I', '1'), true, BC4, UBN, 0, false},
        SReadCase{"ati2", false, MakeFourCC('A', 'T', 'I', '2'), true, BC5, UBN, 0, false},
        SReadCase{"unknown_fourcc", false, MakeFourCC('A', 'B', 'C', 'D'), false, 0, 0, 0, false},
        SReadCase{"no_code", false, 0, false, 0, 0, 0, false},
        SReadCase{"dxgi_r10g10b10a2", true, 24, true, CL("abgr", 2, 10, 10, 10), UIN, 0, false},
        SReadCase{"dxgi_r11g11b10", true, 26, true, CL("bgr.", 10, 11, 11), UF, 0, false},
        SReadCase{"dxgi_bc1_srgb", true, 72, true, BC1, UBN, 1, false},
        SReadCase{"dxgi_bc6h_uf16_not_read", true, 95, false, 0, 0, 0, false},
        // Codes without an _SRGB form are linear.
        SReadCase{"dxgi_bc4_unorm_linear", true, 80, true, BC4, UBN, 0, false},
        SReadCase{"dxgi_bc5_unorm_linear", true, 83, true, BC5, UBN, 0, false},
        SReadCase{"dxgi_bc6h_sf16_linear", true, 96, true, BC6, SF, 0, false},
        SReadCase{"dxgi_unknown", true, 200, false, 0, 0, 0, false},
        SReadCase{"dxgi_zero", true, 0, false, 0, 0, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Whatever a code reads as, writing that result gives the same code back: the
// two directions come from the same rows. A classic code may give nothing
// (the DX10 header is written instead), a DXGI code never.
TEST(FormatMaps, ReadThenWriteGivesTheSameCodeOrNone)
{
    // Counts the classic codes the reader accepts. The lower bound of 50 at the end makes the test
    // fail, rather than pass with nothing checked, if the code list comes back empty or much
    // shorter.
    int readable = 0;
    for (uint32_t c : zyntest::EveryClassicDDSCode()) {
        uint64_t format = 0;
        uint32_t type = 0, space = 0, back = 0;
        bool pm = false;
        if (!PixelFormatFromDDSCode(format, type, space, pm, c))
            continue;
        ++readable;
        // BC4U and BC5U are other names of ATI1 and ATI2.
        uint32_t expected = c;
        if (c == MakeFourCC('B', 'C', '4', 'U'))
            expected = MakeFourCC('A', 'T', 'I', '1');
        if (c == MakeFourCC('B', 'C', '5', 'U'))
            expected = MakeFourCC('A', 'T', 'I', '2');
        // A format with no classic code makes GetDDSFormatCode return false, and nothing is
        // compared. Only codes that are written back must match.
        if (GetDDSFormatCode(format, type, space, back)) {
            EXPECT_EQ(back, expected) << "classic code " << c;
        }
    }
    EXPECT_GE(readable, 50);
    // Every DXGI code is written from what it reads as: a copy of a DX10
    // file keeps its code.
    for (uint32_t c = 0; c < 256; ++c) {
        uint64_t format = 0;
        uint32_t type = 0, space = 0, back = 0;
        if (PixelFormatFromDXGI(format, type, space, c)) {
            EXPECT_TRUE(GetDXGIFormat(format, type, space, back)) << "DXGI code " << c << " is read, not written";
            EXPECT_EQ(back, c) << "DXGI code " << c;
        }
    }
}

// Every code that is written with masks is recognised from those masks.
TEST(FormatMaps, WrittenMasksReadBackAsTheirCode)
{
    // Tries every code from 0 up to kDDSCodeB8G8R8. The FourCC codes above that range are not
    // covered by this loop, apart from the one RGBG check below.
    for (uint32_t c = 0; c <= kDDSCodeB8G8R8; ++c) {
        SDDSPixelFormat pf;
        // DDSPixelFormatFromCode fails for codes that are not written with masks, and those codes
        // are skipped. Every code that does give masks must be recognised again by
        // DDSCodeFromPixelFormat.
        if (!DDSPixelFormatFromCode(c, pf))
            continue;
        EXPECT_EQ(DDSCodeFromPixelFormat(pf), c) << "code " << c;
    }
    SDDSPixelFormat pf;
    // Code 22 is one the reader accepts (see the ReadCodes table) but has no mask form for
    // writing, so reading and writing are not symmetric for it.
    EXPECT_FALSE(DDSPixelFormatFromCode(22, pf)) << "X8R8G8B8 is read but written through DXGI";
    EXPECT_FALSE(DDSPixelFormatFromCode(MakeFourCC('R', 'G', 'B', 'G'), pf));
}

// ---------------------------------------------------------------------------
// Channel placement. A pixel is a little-endian bit string. The library's
// channel lists are either whole elements in memory order (every channel as
// wide as its type) or bit fields of one word with position 0 in the top bits.
// The published formats give each channel as a bit field; both must agree.

struct SField {
    // One channel of a published layout: its letter, its bit offset from bit 0 of the
    // little-endian pixel, and its width in bits.
    char letter;
    uint32_t shift, width;
};

// A placement row: the code to read, its published fields, and extra (format, type) pairs that
// must write as the same code. The written pairs are checked against the same fields.
struct SPlacementCase {
    const char* name;
    bool dxgi;
    uint32_t code;
    std::vector<SField> fields; // the published layout of the code
    // Further formats the code is written from (checked through the writer map).
    std::vector<std::pair<uint64_t, uint32_t>> writtenFrom;
};

uint32_t StorageBits(uint32_t type)
{
    // Bits of one element of the channel type. A channel exactly this wide is stored as a whole
    // element in memory order, not as a bit field of a packed word.
    return GetVariableTypeBitWidth(type);
}

// Bit offset (from bit 0 of the pixel) of every position of a channel list.
std::vector<SField> LibraryPlacement(uint64_t format, uint32_t type)
{
    // Pixel width in bits, needed to turn a position counted from the top bits into an offset from
    // bit 0.
    const uint32_t bpp = GetBitsPerPixel(format);
    std::vector<SField> out;
    // used is the sum of the widths of the positions already placed.
    uint32_t used = 0;
    for (uint32_t p = 0; p < 4; ++p) {
        const char letter = char(ChannelLetterAt(format, p));
        const uint32_t w = ChannelWidthAt(format, p);
        // The channel list ends at the first empty letter, which CL makes from '.', so at most
        // four positions are placed.
        if (!letter)
            break;
        // A 16-bit channel of a float type also counts as a whole element, so half-float channels
        // are placed in memory order like full-width ones.
        const bool natural = w == StorageBits(type) || ((type == SF || type == UF) && w == 16);
        // Whole elements sit at offset used, so rgba of 8-bit elements gives r 0, g 8, b 16, a 24.
        // Bit fields fill from the top: for rgb 5, 6, 5 in 16 bits, r is at 16-0-5=11, g at
        // 16-5-6=5 and b at 16-11-5=0, the R5G6B5 row's layout.
        out.push_back({letter, natural ? used : bpp - used - w, w});
        used += w;
    }
    return out;
}

void ExpectSamePlacement(const std::vector<SField>& published, uint64_t format, uint32_t type, const char* what)
{
    const std::vector<SField> library = LibraryPlacement(format, type);
    // Every published field must find its letter in the library list with the same offset and
    // width. Library channels the published layout does not name, such as x padding, are never
    // looked at.
    for (const SField& f : published) {
        bool found = false;
        // All library channels with the letter are compared, so a letter that appears twice must
        // match at both places.
        for (const SField& l : library) {
            if (l.letter != f.letter)
                continue;
            found = true;
            EXPECT_EQ(l.shift, f.shift) << what << " channel " << f.letter;
            EXPECT_EQ(l.width, f.width) << what << " channel " << f.letter;
        }
        EXPECT_TRUE(found) << what << " has no channel " << f.letter;
    }
}

class ChannelPlacement : public ::testing::TestWithParam<SPlacementCase> {};

TEST_P(ChannelPlacement, MatchesThePublishedBitFields)
{
    const SPlacementCase& c = GetParam();
    uint64_t format = 0;
    uint32_t type = 0, space = 0;
    bool pm = false;
    // First checks where the format read from the code puts each channel.
    ASSERT_TRUE(c.dxgi ? PixelFormatFromDXGI(format, type, space, c.code)
                       : PixelFormatFromDDSCode(format, type, space, pm, c.code));
    ExpectSamePlacement(c.fields, format, type, "read");
    for (const auto& [writeFormat, writeType] : c.writtenFrom) {
        uint32_t code = 0;
        // Each extra format is written with colour space 0. It must give back this row's code, and
        // its own channel list must also match the published fields.
        ASSERT_TRUE(c.dxgi ? GetDXGIFormat(writeFormat, writeType, 0, code)
                           : GetDDSFormatCode(writeFormat, writeType, 0, code));
        EXPECT_EQ(code, c.code);
        ExpectSamePlacement(c.fields, writeFormat, writeType, "written");
    }
}

// Bump formats name their channels U, V, W, Q / L; the library spells them r, g, b, a / l.
INSTANTIATE_TEST_SUITE_P(
    Classic, ChannelPlacement,
    ::testing::Values(
        SPlacementCase{"R8G8B8", false, 20, {{'r', 16, 8}, {'g', 8, 8}, {'b', 0, 8}}, {{CL("rgb.", 8, 8, 8), UIN}}},
        SPlacementCase{"B8G8R8_masks_only", false, kDDSCodeB8G8R8, {{'r', 0, 8}, {'g', 8, 8}, {'b', 16, 8}},
                       {{CL("bgr.", 8, 8, 8), UIN}}},
        SPlacementCase{"A8R8G8B8", false, 21, {{'a', 24, 8}, {'r', 16, 8}, {'g', 8, 8}, {'b', 0, 8}},
                       {{CL("argb", 8, 8, 8, 8), UIN}}},
        SPlacementCase{"X8R8G8B8", false, 22, {{'r', 16, 8}, {'g', 8, 8}, {'b', 0, 8}}, {}},
        SPlacementCase{"R5G6B5", false, 23, {{'r', 11, 5}, {'g', 5, 6}, {'b', 0, 5}}, {{CL("rgb.", 5, 6, 5), UIN}}},
        SPlacementCase{"X1R5G5B5", false, 24, {{'r', 10, 5}, {'g', 5, 5}, {'b', 0, 5}}, {}},
        SPlacementCase{"A1R5G5B5", false, 25, {{'a', 15, 1}, {'r', 10, 5}, {'g', 5, 5}, {'b', 0, 5}}, {}},
        SPlacementCase{"A4R4G4B4", false, 26, {{'a', 12, 4}, {'r', 8, 4}, {'g', 4, 4}, {'b', 0, 4}}, {}},
        SPlacementCase{"R3G3B2", false, 27, {{'r', 5, 3}, {'g', 2, 3}, {'b', 0, 2}}, {}},
        SPlacementCase{"A8", false, 28, {{'a', 0, 8}}, {{CL("a...", 8), UIN}}},
        SPlacementCase{"A8R3G3B2", false, 29, {{'a', 8, 8}, {'r', 5, 3}, {'g', 2, 3}, {'b', 0, 2}}, {}},
        SPlacementCase{"X4R4G4B4", false, 30, {{'r', 8, 4}, {'g', 4, 4}, {'b', 0, 4}}, {}},
        SPlacementCase{"A2B10G10R10", false, 31, {{'a', 30, 2}, {'b', 20, 10}, {'g', 10, 10}, {'r', 0, 10}}, {}},
        SPlacementCase{"A8B8G8R8", false, 32, {{'a', 24, 8}, {'b', 16, 8}, {'g', 8, 8}, {'r', 0, 8}}, {}},
        SPlacementCase{"X8B8G8R8", false, 33, {{'b', 16, 8}, {'g', 8, 8}, {'r', 0, 8}}, {}},
        SPlacementCase{"G16R16", false, 34, {{'g', 16, 16}, {'r', 0, 16}}, {{CL("gr..", 16, 16), UIN}}},
        SPlacementCase{"A2R10G10B10", false, 35, {{'a', 30, 2}, {'r', 20, 10}, {'g', 10, 10}, {'b', 0, 10}}, {}},
        SPlacementCase{"A16B16G16R16", false, 36, {{'a', 48, 16}, {'b', 32, 16}, {'g', 16, 16}, {'r', 0, 16}},
                       {{CL("abgr", 16, 16, 16, 16), UIN}}},
        SPlacementCase{"L8", false, 50, {{'l', 0, 8}}, {}},
        SPlacementCase{"A8L8", false, 51, {{'a', 8, 8}, {'l', 0, 8}}, {{CL("al..", 8, 8), UIN}}},
        SPlacementCase{"A4L4", false, 52, {{'a', 4, 4}, {'l', 0, 4}}, {}},
        SPlacementCase{"V8U8", false, 60, {{'g', 8, 8}, {'r', 0, 8}}, {{CL("gr..", 8, 8), SIN}}},
        SPlacementCase{"L6V5U5", false, 61, {{'l', 10, 6}, {'g', 5, 5}, {'r', 0, 5}}, {}},
        SPlacementCase{"X8L8V8U8", false, 62, {{'l', 16, 8}, {'g', 8, 8}, {'r', 0, 8}}, {}},
        SPlacementCase{"Q8W8V8U8", false, 63, {{'a', 24, 8}, {'b', 16, 8}, {'g', 8, 8}, {'r', 0, 8}},
                       {{CL("abgr", 8, 8, 8, 8), SIN}}},
        SPlacementCase{"V16U16", false, 64, {{'g', 16, 16}, {'r', 0, 16}}, {}},
        SPlacementCase{"A2W10V10U10", false, 67, {{'a', 30, 2}, {'b', 20, 10}, {'g', 10, 10}, {'r', 0, 10}}, {}},
        SPlacementCase{"L16", false, 81, {{'l', 0, 16}}, {}},
        SPlacementCase{"Q16W16V16U16", false, 110, {{'a', 48, 16}, {'b', 32, 16}, {'g', 16, 16}, {'r', 0, 16}}, {}},
        SPlacementCase{"G16R16F", false, 112, {{'g', 16, 16}, {'r', 0, 16}}, {}},
        SPlacementCase{"A16B16G16R16F", false, 113, {{'a', 48, 16}, {'b', 32, 16}, {'g', 16, 16}, {'r', 0, 16}}, {}},
        SPlacementCase{"G32R32F", false, 115, {{'g', 32, 32}, {'r', 0, 32}}, {}},
        SPlacementCase{"A32B32G32R32F", false, 116, {{'a', 96, 32}, {'b', 64, 32}, {'g', 32, 32}, {'r', 0, 32}}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The DXGI names list channels from bit 0 upward, so these fields are given in that order. No row
// checks extra written formats: the FormatMaps test already requires each DXGI code to write back
// from what it reads as.
INSTANTIATE_TEST_SUITE_P(
    DXGI, ChannelPlacement,
    ::testing::Values(
        SPlacementCase{"R10G10B10A2_UNORM", true, 24, {{'r', 0, 10}, {'g', 10, 10}, {'b', 20, 10}, {'a', 30, 2}}, {}},
        SPlacementCase{"R10G10B10A2_UINT", true, 25, {{'r', 0, 10}, {'g', 10, 10}, {'b', 20, 10}, {'a', 30, 2}}, {}},
        SPlacementCase{"R11G11B10_FLOAT", true, 26, {{'r', 0, 11}, {'g', 11, 11}, {'b', 22, 10}}, {}},
        SPlacementCase{"R8G8B8A8_UNORM", true, 28, {{'r', 0, 8}, {'g', 8, 8}, {'b', 16, 8}, {'a', 24, 8}}, {}},
        SPlacementCase{"R16G16_UNORM", true, 35, {{'r', 0, 16}, {'g', 16, 16}}, {}},
        SPlacementCase{"B5G6R5", true, 85, {{'b', 0, 5}, {'g', 5, 6}, {'r', 11, 5}}, {}},
        SPlacementCase{"B5G5R5A1", true, 86, {{'b', 0, 5}, {'g', 5, 5}, {'r', 10, 5}, {'a', 15, 1}}, {}},
        SPlacementCase{"B8G8R8A8", true, 87, {{'b', 0, 8}, {'g', 8, 8}, {'r', 16, 8}, {'a', 24, 8}}, {}},
        SPlacementCase{"B8G8R8X8", true, 88, {{'b', 0, 8}, {'g', 8, 8}, {'r', 16, 8}}, {}},
        SPlacementCase{"B4G4R4A4", true, 115, {{'b', 0, 4}, {'g', 4, 4}, {'r', 8, 4}, {'a', 12, 4}}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
