#include "FormatCodes/DXGIFormats.h"
#include "FormatCodes/GreyChannels.h"

#include <array>
#include <cstddef>

namespace zyntexture {

namespace {

// Channel lists are spelled in memory order of their positions. Where every
// channel is as wide as its variable type the positions are whole elements in
// memory order (bgra 8.8.8.8 UBN is the bytes B, G, R, A); otherwise they are
// bit fields of one little-endian pixel word, position 0 in the top bits
// (argb 8.8.8.8 UIN is the word A << 24 | R << 16 | G << 8 | B, the same bytes).
constexpr uint64_t CL(const char (&letters)[5], uint8_t w0, uint8_t w1 = 0, uint8_t w2 = 0, uint8_t w3 = 0)
{
    auto letter = [&](int i) { return letters[i] == '.' ? char(0) : letters[i]; };
    return MakePixelFormat(letter(0), letter(1), letter(2), letter(3), w0, w1, w2, w3);
}

constexpr uint64_t Id(uint32_t id)
{
    return id;
}

enum Direction : uint8_t { kRead = 1, kWrite = 2, kBoth = 3 };

// Which channel types a row is written from.
enum class TypeRule : uint8_t {
    Exact,              // exactly the row's type
    Any,                // any type (enumerated formats)
    Unsigned,           // any unsigned type
    Signed,             // any signed type
    UnsignedNormalised, // UBN, USN or UIN, which store the same packed fields
};

// Which colour spaces a row is written from.
enum class SpaceRule : uint8_t { Any, NotSRGB, SRGB };

constexpr uint32_t UBN = UnsignedByteNorm, SBN = SignedByteNorm, UB = UnsignedByte, SB = SignedByte,
                   USN = UnsignedShortNorm, SSN = SignedShortNorm, US = UnsignedShort, SS = SignedShort,
                   UIN = UnsignedIntegerNorm, SIN = SignedIntegerNorm, UI = UnsignedInteger,
                   SI = SignedInteger, SF = SignedFloat, UF = UnsignedFloat;
constexpr uint32_t LIN = eLinearRGB, SRGB = esRGB;

// One pairing of a format code with a (pixel format, channel type, colour
// space). Reading takes the first kRead row of a code; writing the first kWrite
// row whose format, type rule and space rule accept the texture.
struct SCodeRow {
    uint32_t Code;
    uint64_t PixelFormat;
    uint32_t ChannelType;
    uint32_t ColourSpace;
    Direction Dir;
    TypeRule Types;
    SpaceRule Spaces;
    bool PreMultiplied;
};

constexpr SCodeRow Row(uint32_t code, uint64_t format, uint32_t type, uint32_t space = LIN, Direction dir = kBoth,
                       TypeRule types = TypeRule::Exact, SpaceRule spaces = SpaceRule::Any, bool pm = false)
{
    return SCodeRow{code, format, type, space, dir, types, spaces, pm};
}

// Enumerated formats: the channel type is not consulted when writing.
constexpr SCodeRow Enum(uint32_t code, uint32_t id, uint32_t type, uint32_t space = LIN, Direction dir = kBoth,
                        bool pm = false)
{
    return SCodeRow{code, Id(id), type, space, dir, TypeRule::Any, SpaceRule::Any, pm};
}

// Classic codes. Codes below 256 are Direct3D 9 format numbers, whose names list
// channels from the most significant bit down; the channel lists below give the
// memory order, so a name such as A8R8G8B8 reads as bgra 8.8.8.8 (or, written,
// also comes from the packed word argb 8.8.8.8 UIN).
// A classic header cannot say sRGB: every code reads as linear, as the UNORM
// DXGI format it stands for, and sRGB textures are written with the DX10 header
// where a DXGI code keeps the colour space.
constexpr SCodeRow kDDSCodes[] = {
    Row(20, CL("bgr.", 8, 8, 8), UBN),
    Row(20, CL("rgb.", 8, 8, 8), UIN, LIN, kWrite),
    Row(kDDSCodeB8G8R8, CL("rgb.", 8, 8, 8), UBN),
    Row(kDDSCodeB8G8R8, CL("bgr.", 8, 8, 8), UIN, LIN, kWrite),
    Row(21, CL("bgra", 8, 8, 8, 8), UBN),
    Row(21, CL("argb", 8, 8, 8, 8), UIN, LIN, kWrite),
    Row(22, CL("bgrx", 8, 8, 8, 8), UBN, LIN, kRead),
    Row(23, CL("rgb.", 5, 6, 5), USN),
    Row(23, CL("rgb.", 5, 6, 5), UIN, LIN, kWrite),
    Row(24, CL("xrgb", 1, 5, 5, 5), USN),
    Row(24, CL("xrgb", 1, 5, 5, 5), UIN, LIN, kWrite),
    Row(25, CL("argb", 1, 5, 5, 5), USN),
    Row(25, CL("argb", 1, 5, 5, 5), UIN, LIN, kWrite),
    Row(26, CL("argb", 4, 4, 4, 4), USN),
    Row(26, CL("argb", 4, 4, 4, 4), UIN, LIN, kWrite),
    Row(27, CL("rgb.", 3, 3, 2), UBN),
    Row(27, CL("rgb.", 3, 3, 2), UIN, LIN, kWrite),
    Row(28, CL("a...", 8), UBN),
    Row(28, CL("a...", 8), UIN, LIN, kWrite),
    Row(29, CL("argb", 8, 3, 3, 2), USN),
    Row(29, CL("argb", 8, 3, 3, 2), UIN, LIN, kWrite),
    Row(30, CL("xrgb", 4, 4, 4, 4), USN, LIN, kRead),
    // Fields of 10 and 2 bits are stored alike under every unsigned
    // normalised type (UBN is what -f gives them); they read back as UIN.
    Row(31, CL("abgr", 2, 10, 10, 10), UIN, LIN, kBoth, TypeRule::UnsignedNormalised),
    Row(32, CL("rgba", 8, 8, 8, 8), UBN, LIN, kRead),
    Row(33, CL("rgbx", 8, 8, 8, 8), UBN, LIN, kRead),
    Row(34, CL("rg..", 16, 16), USN),
    Row(34, CL("gr..", 16, 16), UIN, LIN, kWrite),
    Row(35, CL("argb", 2, 10, 10, 10), UIN, LIN, kBoth, TypeRule::UnsignedNormalised),
    Row(36, CL("rgba", 16, 16, 16, 16), USN),
    Row(36, CL("abgr", 16, 16, 16, 16), UIN, LIN, kWrite),
    Row(50, CL("l...", 8), UBN),
    Row(50, CL("l...", 8), UIN, LIN, kWrite),
    Row(51, CL("la..", 8, 8), UBN),
    Row(51, CL("al..", 8, 8), UIN, LIN, kWrite),
    Row(52, CL("al..", 4, 4), UBN),
    Row(52, CL("al..", 4, 4), UIN, LIN, kWrite),
    Row(60, CL("rg..", 8, 8), SBN, LIN, kRead),
    Row(60, CL("gr..", 8, 8), SIN, LIN, kWrite),
    Row(61, CL("lgr.", 6, 5, 5), SSN, LIN, kRead),
    Row(61, CL("lgr.", 6, 5, 5), SIN, LIN, kWrite),
    Row(62, CL("rglx", 8, 8, 8, 8), SBN, LIN, kRead),
    Row(62, CL("xlgr", 8, 8, 8, 8), SIN, LIN, kWrite),
    Row(63, CL("rgba", 8, 8, 8, 8), SBN, LIN, kRead),
    Row(63, CL("abgr", 8, 8, 8, 8), SIN, LIN, kWrite),
    Row(64, CL("rg..", 16, 16), SSN, LIN, kRead),
    Row(64, CL("gr..", 16, 16), SIN, LIN, kWrite),
    Row(67, CL("abgr", 2, 10, 10, 10), SIN),
    Row(81, CL("l...", 16), USN),
    Row(81, CL("l...", 16), UIN, LIN, kWrite),
    Row(110, CL("rgba", 16, 16, 16, 16), SSN, LIN, kRead),
    Row(111, CL("r...", 16), SF),
    Row(112, CL("rg..", 16, 16), SF),
    Row(113, CL("rgba", 16, 16, 16, 16), SF),
    Row(114, CL("r...", 32), SF),
    Row(115, CL("rg..", 32, 32), SF),
    Row(116, CL("rgba", 32, 32, 32, 32), SF),
    Enum(MakeFourCC('D', 'X', 'T', '1'), BC1, UBN),
    Enum(MakeFourCC('D', 'X', 'T', '2'), DXT2, UBN, LIN, kBoth, true),
    Enum(MakeFourCC('D', 'X', 'T', '3'), BC2, UBN),
    Enum(MakeFourCC('D', 'X', 'T', '4'), DXT4, UBN, LIN, kBoth, true),
    Enum(MakeFourCC('D', 'X', 'T', '5'), BC3, UBN),
    Enum(MakeFourCC('Z', 'T', 'C', '2'), ZYNTCI_2bpp_RGBA, UBN),
    Enum(MakeFourCC('Z', 'T', 'C', '2'), ZYNTCI_2bpp_RGB, UBN, LIN, kWrite),
    Enum(MakeFourCC('Z', 'T', 'C', '4'), ZYNTCI_4bpp_RGBA, UBN),
    Enum(MakeFourCC('Z', 'T', 'C', '4'), ZYNTCI_4bpp_RGB, UBN, LIN, kWrite),
    Enum(MakeFourCC('U', 'Y', 'V', 'Y'), UYVY, UBN),
    Enum(MakeFourCC('Y', 'U', 'Y', '2'), YUY2, UBN),
    Enum(MakeFourCC('R', 'G', 'B', 'G'), RGBG8888, UBN, LIN, kRead),
    Enum(MakeFourCC('G', 'R', 'G', 'B'), GRGB8888, UBN, LIN, kRead),
    // BC4 and BC5 under the FourCCs that readers without DX10 support know;
    // the signed forms are written through their DXGI codes.
    SCodeRow{MakeFourCC('A', 'T', 'I', '1'), BC4, UBN, LIN, kBoth, TypeRule::Unsigned, SpaceRule::Any, false},
    Enum(MakeFourCC('B', 'C', '4', 'U'), BC4, UBN, LIN, kRead),
    Enum(MakeFourCC('B', 'C', '4', 'S'), BC4, SBN, LIN, kRead),
    SCodeRow{MakeFourCC('A', 'T', 'I', '2'), BC5, UBN, LIN, kBoth, TypeRule::Unsigned, SpaceRule::Any, false},
    Enum(MakeFourCC('B', 'C', '5', 'U'), BC5, UBN, LIN, kRead),
    Enum(MakeFourCC('B', 'C', '5', 'S'), BC5, SBN, LIN, kRead),
};

constexpr SCodeRow Dx(uint32_t code, uint64_t format, uint32_t type, uint32_t space = LIN,
                      SpaceRule spaces = SpaceRule::Any)
{
    return SCodeRow{code, format, type, space, kBoth, TypeRule::Exact, spaces, false};
}

constexpr SCodeRow DxEnum(uint32_t code, uint32_t id, uint32_t type, uint32_t space = LIN,
                          TypeRule types = TypeRule::Any, SpaceRule spaces = SpaceRule::Any, Direction dir = kBoth)
{
    return SCodeRow{code, Id(id), type, space, dir, types, spaces, false};
}

// DXGI codes. R10G10B10A2 keeps red in the low bits of its word, which the
// packed channel list abgr 2.10.10.10 describes (position 0 in the top bits);
// its _UNORM code is written from every unsigned normalised type, as code 31.
constexpr SCodeRow kDXGICodes[] = {
    Dx(2, CL("rgba", 32, 32, 32, 32), SF),
    Dx(3, CL("rgba", 32, 32, 32, 32), UI),
    Dx(4, CL("rgba", 32, 32, 32, 32), SI),
    Dx(6, CL("rgb.", 32, 32, 32), SF),
    Dx(7, CL("rgb.", 32, 32, 32), UI),
    Dx(8, CL("rgb.", 32, 32, 32), SI),
    Dx(10, CL("rgba", 16, 16, 16, 16), SF),
    Dx(11, CL("rgba", 16, 16, 16, 16), USN),
    Dx(12, CL("rgba", 16, 16, 16, 16), US),
    Dx(13, CL("rgba", 16, 16, 16, 16), SSN),
    Dx(14, CL("rgba", 16, 16, 16, 16), SS),
    Dx(16, CL("rg..", 32, 32), SF),
    Dx(17, CL("rg..", 32, 32), UI),
    Dx(18, CL("rg..", 32, 32), SI),
    Row(24, CL("abgr", 2, 10, 10, 10), UIN, LIN, kBoth, TypeRule::UnsignedNormalised),
    Dx(25, CL("abgr", 2, 10, 10, 10), UI),
    Dx(26, CL("bgr.", 10, 11, 11), UF),
    Dx(28, CL("rgba", 8, 8, 8, 8), UBN, LIN, SpaceRule::NotSRGB),
    Dx(29, CL("rgba", 8, 8, 8, 8), UBN, SRGB, SpaceRule::SRGB),
    Dx(30, CL("rgba", 8, 8, 8, 8), UB),
    Dx(31, CL("rgba", 8, 8, 8, 8), SBN),
    Dx(32, CL("rgba", 8, 8, 8, 8), SB),
    Dx(34, CL("rg..", 16, 16), SF),
    Dx(35, CL("rg..", 16, 16), USN),
    Dx(36, CL("rg..", 16, 16), US),
    Dx(37, CL("rg..", 16, 16), SSN),
    Dx(38, CL("rg..", 16, 16), SS),
    Dx(41, CL("r...", 32), SF),
    Dx(42, CL("r...", 32), UI),
    Dx(43, CL("r...", 32), SI),
    Dx(49, CL("rg..", 8, 8), UBN),
    Dx(50, CL("rg..", 8, 8), UB),
    Dx(51, CL("rg..", 8, 8), SBN),
    Dx(52, CL("rg..", 8, 8), SB),
    Dx(54, CL("r...", 16), SF),
    Dx(56, CL("r...", 16), USN),
    Dx(57, CL("r...", 16), US),
    Dx(58, CL("r...", 16), SSN),
    Dx(59, CL("r...", 16), SS),
    Dx(61, CL("r...", 8), UBN),
    Dx(62, CL("r...", 8), UB),
    Dx(63, CL("r...", 8), SBN),
    Dx(64, CL("r...", 8), SB),
    Dx(65, CL("a...", 8), UBN),
    DxEnum(66, BW1bpp, UBN),
    DxEnum(67, SharedExponentR9G9B9E5, SF),
    DxEnum(68, RGBG8888, UBN),
    DxEnum(69, GRGB8888, UBN),
    DxEnum(71, BC1, UBN, LIN, TypeRule::Unsigned, SpaceRule::NotSRGB),
    DxEnum(72, BC1, UBN, SRGB, TypeRule::Unsigned, SpaceRule::SRGB),
    DxEnum(74, BC2, UBN, LIN, TypeRule::Unsigned, SpaceRule::NotSRGB),
    DxEnum(75, BC2, UBN, SRGB, TypeRule::Unsigned, SpaceRule::SRGB),
    DxEnum(77, BC3, UBN, LIN, TypeRule::Unsigned, SpaceRule::NotSRGB),
    DxEnum(78, BC3, UBN, SRGB, TypeRule::Unsigned, SpaceRule::SRGB),
    DxEnum(80, BC4, UBN, LIN, TypeRule::Unsigned),
    DxEnum(81, BC4, SBN, LIN, TypeRule::Signed),
    DxEnum(83, BC5, UBN, LIN, TypeRule::Unsigned),
    DxEnum(84, BC5, SBN, LIN, TypeRule::Signed),
    Dx(85, CL("rgb.", 5, 6, 5), USN),
    Dx(86, CL("argb", 1, 5, 5, 5), USN),
    Dx(87, CL("bgra", 8, 8, 8, 8), UBN, LIN, SpaceRule::NotSRGB),
    Dx(88, CL("bgrx", 8, 8, 8, 8), UBN, LIN, SpaceRule::NotSRGB),
    Dx(91, CL("bgra", 8, 8, 8, 8), UBN, SRGB, SpaceRule::SRGB),
    Dx(93, CL("bgrx", 8, 8, 8, 8), UBN, SRGB, SpaceRule::SRGB),
    DxEnum(95, BC6, UF, LIN, TypeRule::Unsigned, SpaceRule::Any, kWrite),
    DxEnum(96, BC6, SF, LIN, TypeRule::Signed),
    DxEnum(98, BC7, UBN, LIN, TypeRule::Any, SpaceRule::NotSRGB),
    DxEnum(99, BC7, UBN, SRGB, TypeRule::Any, SpaceRule::SRGB),
    DxEnum(101, UYV10A2_444, USN, SRGB),
    DxEnum(102, UYVA16_444, USN, SRGB),
    DxEnum(103, YUV_2Plane_420, UBN, SRGB),
    DxEnum(104, YUV_2Plane_420 + 1, USN, SRGB),
    DxEnum(105, YUV_2Plane_420 + 5, USN, SRGB),
    DxEnum(107, YUY2, UBN, SRGB),
    DxEnum(108, YUYV10MSB_422, USN, SRGB),
    DxEnum(109, YUYV16_422, USN, SRGB),
    Dx(111, CL("ai..", 4, 4), UBN),
    Dx(112, CL("ia..", 4, 4), UBN),
    Dx(115, CL("argb", 4, 4, 4, 4), USN),
    DxEnum(116, YUV_2Plane_422, UBN, SRGB),
};

// Reading must be a function of the code: at most one read row per code.
template <size_t N>
constexpr bool OneReadRowPerCode(const SCodeRow (&table)[N])
{
    for (size_t i = 0; i < N; ++i)
        for (size_t j = i + 1; j < N; ++j)
            if ((table[i].Dir & kRead) && (table[j].Dir & kRead) && table[i].Code == table[j].Code)
                return false;
    return true;
}
static_assert(OneReadRowPerCode(kDDSCodes));
static_assert(OneReadRowPerCode(kDXGICodes));

bool TypeAccepted(const SCodeRow& row, uint32_t type)
{
    switch (row.Types) {
    case TypeRule::Exact:
        return type == row.ChannelType;
    case TypeRule::Any:
        return true;
    case TypeRule::Unsigned:
        return type < NumVarTypes && !IsSignedVariableType(type);
    case TypeRule::Signed:
        return type < NumVarTypes && IsSignedVariableType(type);
    case TypeRule::UnsignedNormalised:
        return type == UBN || type == USN || type == UIN;
    }
    return false;
}

bool SpaceAccepted(const SCodeRow& row, uint32_t space)
{
    switch (row.Spaces) {
    case SpaceRule::Any:
        return true;
    case SpaceRule::NotSRGB:
        return space != esRGB;
    case SpaceRule::SRGB:
        return space == esRGB;
    }
    return false;
}

template <size_t N>
const SCodeRow* FindForWriting(const SCodeRow (&table)[N], uint64_t format, uint32_t type, uint32_t space,
                               bool consultSpace)
{
    for (const SCodeRow& row : table)
        if ((row.Dir & kWrite) && row.PixelFormat == format && TypeAccepted(row, type) &&
            (!consultSpace || SpaceAccepted(row, space)))
            return &row;
    return nullptr;
}

template <size_t N>
const SCodeRow* FindForReading(const SCodeRow (&table)[N], uint32_t code)
{
    for (const SCodeRow& row : table)
        if ((row.Dir & kRead) && row.Code == code)
            return &row;
    return nullptr;
}

template <size_t N>
bool SomeCodeReadsAs(const SCodeRow (&table)[N], uint64_t format, uint32_t type)
{
    for (const SCodeRow& row : table)
        if ((row.Dir & kRead) && row.PixelFormat == format && row.ChannelType == type)
            return true;
    return false;
}

// How each classic code looks in a pixel-format block. Codes written through
// the FourCC field hold their own number there.
enum MaskMatch : uint8_t {
    kExact = 0,
    kAnyAlphaFlag = 1, // the alpha-pixels flag is not looked at when reading
    kNoAlphaMask = 2,  // the A mask is not looked at when reading
};

struct SMaskRow {
    uint32_t Code;
    uint32_t Flags;
    uint32_t BitCount;
    uint32_t Masks[4];
    uint8_t Match;
    bool Written;
};

constexpr uint32_t kRGB = DDSPixelFlag::RGB, kRGBA = DDSPixelFlag::RGB | DDSPixelFlag::AlphaPixels,
                   kLum = DDSPixelFlag::Luminance, kLumA = DDSPixelFlag::Luminance | DDSPixelFlag::AlphaPixels,
                   kBumpL = DDSPixelFlag::BumpLuminance, kDuDv = DDSPixelFlag::BumpDuDv,
                   kDuDvA = DDSPixelFlag::BumpDuDv | DDSPixelFlag::AlphaPixels, kA = DDSPixelFlag::Alpha;

constexpr SMaskRow kMaskCodes[] = {
    {20, kRGB, 24, {0xFF0000, 0xFF00, 0xFF, 0}, kAnyAlphaFlag, true},
    {kDDSCodeB8G8R8, kRGB, 24, {0xFF, 0xFF00, 0xFF0000, 0}, kAnyAlphaFlag, true},
    {21, kRGBA, 32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, kExact, true},
    {22, kRGB, 32, {0xFF0000, 0xFF00, 0xFF, 0}, kExact, false},
    {23, kRGB, 16, {0xF800, 0x7E0, 0x1F, 0}, kExact, true},
    {24, kRGB, 16, {0x7C00, 0x3E0, 0x1F, 0}, kExact, true},
    {25, kRGBA, 16, {0x7C00, 0x3E0, 0x1F, 0x8000}, kExact, true},
    {26, kRGBA, 16, {0xF00, 0xF0, 0xF, 0xF000}, kExact, true},
    {27, kRGB, 8, {0xE0, 0x1C, 0x3, 0}, kAnyAlphaFlag, true},
    {28, kA, 8, {0, 0, 0, 0xFF}, kAnyAlphaFlag, true},
    {29, kRGBA, 16, {0xE0, 0x1C, 0x3, 0xFF00}, kExact, true},
    {30, kRGB, 16, {0xF00, 0xF0, 0xF, 0}, kExact, false},
    {31, kRGBA, 32, {0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000}, kExact, true},
    {32, kRGBA, 32, {0xFF, 0xFF00, 0xFF0000, 0xFF000000}, kExact, false},
    {33, kRGB, 32, {0xFF, 0xFF00, 0xFF0000, 0}, kExact, false},
    {34, kRGB, 32, {0xFFFF, 0xFFFF0000, 0, 0}, kNoAlphaMask, true},
    {35, kRGBA, 32, {0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000}, kExact, true},
    {50, kLum, 8, {0xFF, 0, 0, 0}, kAnyAlphaFlag, true},
    {51, kLumA, 16, {0xFF, 0, 0, 0xFF00}, kExact, true},
    {52, kLumA, 8, {0xF, 0, 0, 0xF0}, kExact, true},
    {60, kDuDv, 16, {0xFF, 0xFF00, 0, 0}, kAnyAlphaFlag, true},
    {61, kBumpL, 16, {0x1F, 0x3E0, 0xFC00, 0}, kAnyAlphaFlag, true},
    {62, kBumpL, 32, {0xFF, 0xFF00, 0xFF0000, 0}, kAnyAlphaFlag, true},
    {63, kDuDv, 32, {0xFF, 0xFF00, 0xFF0000, 0xFF000000}, kAnyAlphaFlag, true},
    {64, kDuDv, 32, {0xFFFF, 0xFFFF0000, 0, 0}, kAnyAlphaFlag | kNoAlphaMask, true},
    {67, kDuDvA, 32, {0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000}, kAnyAlphaFlag, true},
    {81, kLum, 16, {0xFFFF, 0, 0, 0}, kAnyAlphaFlag, true},
};

// Every code in the mask table must be one the code table knows.
template <size_t N, size_t M>
constexpr bool EveryMaskCodeKnown(const SMaskRow (&masks)[N], const SCodeRow (&codes)[M])
{
    for (const SMaskRow& mask : masks) {
        bool known = false;
        for (const SCodeRow& code : codes)
            known = known || (code.Code == mask.Code && (code.Dir & (mask.Written ? kWrite : kRead)));
        if (!known)
            return false;
    }
    return true;
}
static_assert(EveryMaskCodeKnown(kMaskCodes, kDDSCodes));

// Codes written in the FourCC field (the rest of the classic codes are read
// only, or written with masks).
constexpr uint32_t kFourCCWritten[] = {
    36, 111, 112, 113, 114, 115, 116,
    MakeFourCC('D', 'X', 'T', '1'), MakeFourCC('D', 'X', 'T', '2'), MakeFourCC('D', 'X', 'T', '3'),
    MakeFourCC('D', 'X', 'T', '4'), MakeFourCC('D', 'X', 'T', '5'), MakeFourCC('Z', 'T', 'C', '2'),
    MakeFourCC('Z', 'T', 'C', '4'), MakeFourCC('U', 'Y', 'V', 'Y'), MakeFourCC('Y', 'U', 'Y', '2'),
    MakeFourCC('A', 'T', 'I', '1'), MakeFourCC('A', 'T', 'I', '2'),
};

// The kind of a pixel-format block: the first of these flags that is set.
constexpr uint32_t kKindOrder[] = {DDSPixelFlag::RGB, DDSPixelFlag::BumpLuminance, DDSPixelFlag::BumpDuDv,
                                   DDSPixelFlag::Luminance, DDSPixelFlag::Alpha};

uint32_t KindOf(uint32_t flags)
{
    for (uint32_t kind : kKindOrder)
        if (flags & kind)
            return kind;
    return 0;
}

bool MaskRowMatches(const SMaskRow& row, const SDDSPixelFormat& pf)
{
    if (KindOf(row.Flags) != KindOf(pf.Flags) || row.BitCount != pf.BitCount)
        return false;
    if (!(row.Match & kAnyAlphaFlag) &&
        (row.Flags & DDSPixelFlag::AlphaPixels) != (pf.Flags & DDSPixelFlag::AlphaPixels))
        return false;
    const int maskCount = (row.Match & kNoAlphaMask) ? 3 : 4;
    for (int i = 0; i < maskCount; ++i)
        if (row.Masks[i] != pf.Masks[i])
            return false;
    return true;
}

} // namespace

bool GetDDSFormatCode(uint64_t pixelFormat, uint32_t channelType, uint32_t colourSpace, uint32_t& code)
{
    const SCodeRow* row = FindForWriting(kDDSCodes, pixelFormat, channelType, colourSpace, false);
    if (!row && GreyStoredAsRed(pixelFormat))
        row = FindForWriting(kDDSCodes, GreyStoredAsRed(pixelFormat), channelType, colourSpace, false);
    code = row ? row->Code : 0;
    return row != nullptr;
}

bool PixelFormatFromDDSCode(uint64_t& pixelFormat, uint32_t& channelType, uint32_t& colourSpace,
                            bool& preMultiplied, uint32_t code)
{
    preMultiplied = false;
    const SCodeRow* row = FindForReading(kDDSCodes, code);
    if (!row)
        return false;
    pixelFormat = row->PixelFormat;
    channelType = row->ChannelType;
    colourSpace = row->ColourSpace;
    preMultiplied = row->PreMultiplied;
    return true;
}

bool GetDXGIFormat(uint64_t pixelFormat, uint32_t channelType, uint32_t colourSpace, uint32_t& dxgiCode)
{
    const SCodeRow* row = FindForWriting(kDXGICodes, pixelFormat, channelType, colourSpace, true);
    if (!row && GreyStoredAsRed(pixelFormat))
        row = FindForWriting(kDXGICodes, GreyStoredAsRed(pixelFormat), channelType, colourSpace, true);
    dxgiCode = row ? row->Code : 0;
    return row != nullptr;
}

bool PixelFormatFromDXGI(uint64_t& pixelFormat, uint32_t& channelType, uint32_t& colourSpace, uint32_t dxgiCode)
{
    const SCodeRow* row = FindForReading(kDXGICodes, dxgiCode);
    if (!row)
        return false;
    pixelFormat = row->PixelFormat;
    channelType = row->ChannelType;
    colourSpace = row->ColourSpace;
    return true;
}

bool DDSCodeReadsAs(uint64_t pixelFormat, uint32_t channelType)
{
    return SomeCodeReadsAs(kDDSCodes, pixelFormat, channelType) ||
           SomeCodeReadsAs(kDXGICodes, pixelFormat, channelType);
}

uint32_t DDSCodeFromPixelFormat(const SDDSPixelFormat& pf)
{
    if (pf.Flags & DDSPixelFlag::FourCC)
        return pf.FourCC == kDDSCodeB8G8R8 ? 0 : pf.FourCC;
    for (const SMaskRow& row : kMaskCodes)
        if (MaskRowMatches(row, pf))
            return row.Code;
    return 0;
}

bool DDSPixelFormatFromCode(uint32_t code, SDDSPixelFormat& pf)
{
    pf = SDDSPixelFormat();
    for (const SMaskRow& row : kMaskCodes) {
        if (row.Code != code)
            continue;
        if (!row.Written)
            return false;
        pf.Flags = row.Flags;
        pf.BitCount = row.BitCount;
        for (int i = 0; i < 4; ++i)
            pf.Masks[i] = row.Masks[i];
        return true;
    }
    for (uint32_t written : kFourCCWritten) {
        if (written == code) {
            pf.Flags = DDSPixelFlag::FourCC;
            pf.FourCC = code;
            return true;
        }
    }
    return false;
}

} // namespace zyntexture
