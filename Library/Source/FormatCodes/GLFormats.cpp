/*
 * Maps the library's pixel formats, with a channel type and sRGB flag, to an OpenGL internal
 * format, base internal format, glFormat, glType and type size, and back, through one constexpr
 * table kRows. The helpers Plain, Packed, Unsized, Block and EACBlock derive each row's codes and
 * type size, and each row says which directions use it and which fields reading must compare.
 * GetGLFormat searches writable rows with FindWritableRow, falling back from sRGB to linear and
 * then to the format GreyStoredAsRed gives. PixelFormatFromGL and GLCodeReadsAs scan the readable
 * rows. Both directions take the first matching row, so row order is part of the mapping.
 */
#include "FormatCodes/GLFormats.h"
#include "FormatCodes/GreyChannels.h"
#include "FormatCodes/HDRASTCCodes.h"

#include "ZYNTexLib/PixelFormat.h"

#include <iterator>

namespace zyntexture {

namespace {

using M = EGLChannelMatch;
using D = EGLMapDirection;
using R = EGLReadMatch;

// Each character is read only while the ones before it are non-NUL, so a short string is never
// read past its terminator, and missing channels get width 0: Letters("ds", 24, 8) keeps d 24 and
// s 8 and leaves the other two empty.
constexpr uint64_t Letters(const char* s, uint8_t w0, uint8_t w1 = 0, uint8_t w2 = 0, uint8_t w3 = 0)
{
    const char c0 = s[0];
    const char c1 = c0 ? s[1] : 0;
    const char c2 = c1 ? s[2] : 0;
    const char c3 = c2 ? s[3] : 0;
    return MakePixelFormat(c0, c1, c2, c3, c0 ? w0 : 0, c1 ? w1 : 0, c2 ? w2 : 0, c3 ? w3 : 0);
}

// Every channel of the letters equally wide.
constexpr uint64_t Uniform(const char* s, uint8_t w)
{
    // Widths beyond the string's length are dropped by Letters, so Uniform("rg", 16) gives r 16
    // and g 16 only.
    return Letters(s, w, w, w, w);
}

constexpr bool IsIntegerType(uint32_t t)
{
    // True only for the six non-normalised integer types; normalised and float types are false,
    // which keeps them on the non-integer glFormat codes.
    return t == UnsignedByte || t == SignedByte || t == UnsignedShort || t == SignedShort ||
           t == UnsignedInteger || t == SignedInteger;
}

constexpr bool Same(const char* a, const char* b)
{
    // Constexpr string equality: true only when both strings hold the same characters and end at
    // the same place, so "r" and "rg" differ.
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

// glFormat of a plain layout: its letters, the integer variant for the
// non-normalised integer types.
constexpr uint32_t PlainFormat(const char* s, uint32_t channelType)
{
    const bool integer = IsIntegerType(channelType);
    // Only these exact lower-case strings have codes of their own; anything else, "rgba" included,
    // falls through to the RGBA codes at the end.
    if (Same(s, "a"))
        return gl::ALPHA;
    if (Same(s, "l"))
        return gl::LUMINANCE;
    if (Same(s, "la"))
        return gl::LUMINANCE_ALPHA;
    if (Same(s, "r"))
        return integer ? gl::RED_INTEGER : gl::RED;
    if (Same(s, "rg"))
        return integer ? gl::RG_INTEGER : gl::RG;
    if (Same(s, "rgb"))
        return integer ? gl::RGB_INTEGER : gl::RGB;
    return integer ? gl::RGBA_INTEGER : gl::RGBA;
}

constexpr uint32_t PlainType(uint32_t channelType, uint8_t width)
{
    // Normalised and non-normalised types of one width share a glType, and only glFormat tells
    // them apart. Every other channel type, the float ones, gives HALF_FLOAT at width 16 and FLOAT
    // otherwise.
    switch (channelType) {
    case UnsignedByteNorm:
    case UnsignedByte:
        return gl::UNSIGNED_BYTE;
    case SignedByteNorm:
    case SignedByte:
        return gl::BYTE;
    case UnsignedShortNorm:
    case UnsignedShort:
        return gl::UNSIGNED_SHORT;
    case SignedShortNorm:
    case SignedShort:
        return gl::SHORT;
    case UnsignedIntegerNorm:
    case UnsignedInteger:
        return gl::UNSIGNED_INT;
    case SignedIntegerNorm:
    case SignedInteger:
        return gl::INT;
    default:
        return width == 16 ? gl::HALF_FLOAT : gl::FLOAT;
    }
}

constexpr uint32_t TypeSize(uint32_t type)
{
    // Bytes of one glType element: 1 for bytes and the 3_3_2 pack, 2 for shorts, half floats and
    // 16-bit packs, 8 for FLOAT_32_UNSIGNED_INT_24_8_REV, and 4 for everything else, the 32-bit
    // packs included.
    switch (type) {
    case gl::BYTE:
    case gl::UNSIGNED_BYTE:
    case gl::UNSIGNED_BYTE_3_3_2:
        return 1;
    case gl::SHORT:
    case gl::UNSIGNED_SHORT:
    case gl::HALF_FLOAT:
    case gl::HALF_FLOAT_OES:
    case gl::UNSIGNED_SHORT_4_4_4_4:
    case gl::UNSIGNED_SHORT_5_5_5_1:
    case gl::UNSIGNED_SHORT_5_6_5:
        return 2;
    case gl::FLOAT_32_UNSIGNED_INT_24_8_REV:
        return 8;
    default:
        return 4;
    }
}

// A sized internal format of a plain layout: one element per channel.
constexpr SGLFormatRow Plain(const char* s, uint8_t width, uint32_t channelType, uint32_t internal,
                             bool srgb = false)
{
    // Plain("rg", 16, US, gl::RG16UI) gets glFormat RG_INTEGER, glType UNSIGNED_SHORT and type
    // size 2, with the pixel format rg 16,16.
    const uint32_t format = PlainFormat(s, channelType);
    const uint32_t type = PlainType(channelType, width);
    // glFormat doubles as the base internal format. The row matches the channel type exactly,
    // serves both directions and is read by its internal format alone.
    return {Uniform(s, width), channelType, M::Exact, srgb, D::Both, R::InternalFormat,
            internal,          format,      format,   type, TypeSize(type)};
}

// Any other uncompressed layout with sized codes; read as the match says.
constexpr SGLFormatRow Packed(uint64_t pixelFormat, uint32_t channelType, uint32_t internal,
                              uint32_t format, uint32_t type, D direction = D::Both,
                              R match = R::InternalFormat, bool srgb = false)
{
    // The caller's glFormat also serves as the base internal format, and match chooses which extra
    // field reading compares.
    return {pixelFormat, channelType, M::Exact, srgb, direction, match,
            internal,    format,      format,   type,  TypeSize(type)};
}

// An unsized internal format of a file: glType decides the layout.
constexpr SGLFormatRow Unsized(uint32_t internal, uint32_t type, uint64_t pixelFormat,
                               uint32_t channelType, bool srgb = false)
{
    // The unsized code serves as internal, base and glFormat at once. The row is only read, and
    // reading also compares glType, since the code alone does not fix the layout.
    return {pixelFormat, channelType, M::Exact, srgb, D::ReadOnly, R::Type,
            internal,    internal,    internal, type, TypeSize(type)};
}

// An enumerated (block or shared-exponent) format whose blocks decode to 8 bits
// a channel.
constexpr SGLFormatRow Block(uint32_t id, uint32_t base, uint32_t internal, bool srgb = false,
                             M match = M::Any, D direction = D::Both)
{
    // Block rows carry glFormat 0, glType 0 and type size 1. Writing accepts the channel types
    // that match allows (any, by default), and reading reports SignedByteNorm for a Signed match
    // and UnsignedByteNorm otherwise.
    const uint32_t reported = match == M::Signed ? SignedByteNorm : UnsignedByteNorm;
    return {id, reported, match, srgb, direction, R::InternalFormat, internal, base, 0, 0, 1};
}

// EAC blocks hold 11 bits a channel and decode to 16.
constexpr SGLFormatRow EACBlock(uint32_t id, uint32_t base, uint32_t internal, M match)
{
    // Starts from an ordinary block row and replaces only the reported channel type with the
    // 16-bit normalised one of the same signedness.
    SGLFormatRow row = Block(id, base, internal, false, match);
    row.ChannelType = match == M::Signed ? SignedShortNorm : UnsignedShortNorm;
    return row;
}

// Short names for the channel types used throughout kRows.
constexpr uint32_t UBN = UnsignedByteNorm, SBN = SignedByteNorm, UB = UnsignedByte, SB = SignedByte,
                   USN = UnsignedShortNorm, SSN = SignedShortNorm, US = UnsignedShort,
                   SS = SignedShort, UIN = UnsignedIntegerNorm, SIN = SignedIntegerNorm,
                   UI = UnsignedInteger, SI = SignedInteger, SF = SignedFloat, UF = UnsignedFloat;

// Packed words hold position 0 in their most significant bits, so
// abgr 2,10,10,10 is GL's 2_10_10_10_REV with red in the low bits.
constexpr uint64_t kABGR2101010 = Letters("abgr", 2, 10, 10, 10);
// The x channel pads the top 2 bits of the 32-bit word in the RGB10 rows.
constexpr uint64_t kXBGR2101010 = Letters("xbgr", 2, 10, 10, 10);

// Unsized rows for r, rg, rgb, rgba (or a, l, la) under one internal format.
#define ZYN_UNSIZED_NORM(internal, s)                                                            \
    Unsized(internal, gl::BYTE, Uniform(s, 8), SBN), Unsized(internal, gl::UNSIGNED_BYTE, Uniform(s, 8), UBN), \
    Unsized(internal, gl::SHORT, Uniform(s, 16), SSN),                                           \
    Unsized(internal, gl::UNSIGNED_SHORT, Uniform(s, 16), USN),                                  \
    Unsized(internal, gl::INT, Uniform(s, 32), SIN), Unsized(internal, gl::UNSIGNED_INT, Uniform(s, 32), UIN)
// FLOAT gives 32-bit channels and both half-float codes give 16-bit ones, all read as SignedFloat.
#define ZYN_UNSIZED_FLOAT(internal, s)                                                           \
    Unsized(internal, gl::FLOAT, Uniform(s, 32), SF), Unsized(internal, gl::HALF_FLOAT, Uniform(s, 16), SF), \
    Unsized(internal, gl::HALF_FLOAT_OES, Uniform(s, 16), SF)
// Non-normalised integer rows of each width, signed and unsigned, read as the plain integer
// channel types.
#define ZYN_UNSIZED_INTEGER(internal, s)                                                         \
    Unsized(internal, gl::BYTE, Uniform(s, 8), SB), Unsized(internal, gl::UNSIGNED_BYTE, Uniform(s, 8), UB), \
    Unsized(internal, gl::SHORT, Uniform(s, 16), SS), Unsized(internal, gl::UNSIGNED_SHORT, Uniform(s, 16), US), \
    Unsized(internal, gl::INT, Uniform(s, 32), SI), Unsized(internal, gl::UNSIGNED_INT, Uniform(s, 32), UI)

// Both directions take the first row that matches, so order decides the result. The read-write BC1
// RGBA rows come before the read-only RGB ones. WriteOnly rows (DXT2, DXT4, sRGB ETC1, the extra
// RGBA4 and RGB10 variants) are skipped on read, so their codes read as another row's: GL_RGBA4
// reads as UnsignedShortNorm and GL_RGB10_A2 as UnsignedIntegerNorm.
constexpr SGLFormatRow kRows[] = {
    // ZYNTC.
    Block(ZYNTCI_2bpp_RGB, gl::RGB, 0x8C01), Block(ZYNTCI_2bpp_RGB, gl::RGB, 0x8A54, true),
    Block(ZYNTCI_2bpp_RGBA, gl::RGBA, 0x8C03), Block(ZYNTCI_2bpp_RGBA, gl::RGBA, 0x8A56, true),
    Block(ZYNTCI_4bpp_RGB, gl::RGB, 0x8C00), Block(ZYNTCI_4bpp_RGB, gl::RGB, 0x8A55, true),
    Block(ZYNTCI_4bpp_RGBA, gl::RGBA, 0x8C02), Block(ZYNTCI_4bpp_RGBA, gl::RGBA, 0x8A57, true),
    Block(ZYNTCII_2bpp, gl::RGBA, 0x9137), Block(ZYNTCII_2bpp, gl::RGBA, 0x93F0, true),
    Block(ZYNTCII_4bpp, gl::RGBA, 0x9138), Block(ZYNTCII_4bpp, gl::RGBA, 0x93F1, true),
    // ETC1 has no sRGB code of its own, but its blocks are ETC2 RGB blocks:
    // sRGB ones are written with the ETC2 sRGB code, which reads back as ETC2.
    Block(ETC1, gl::RGB, gl::ETC1_RGB8_OES), Block(ETC1, gl::RGB, gl::COMPRESSED_SRGB8_ETC2, true, M::Any, D::WriteOnly),
    // BC1 to BC5. DXT2 and DXT4 share BC2's and BC3's codes and read back as those.
    // BC1 blocks may use the transparent texel, so they are labelled with alpha.
    Block(BC1, gl::RGBA, gl::COMPRESSED_RGBA_S3TC_DXT1),
    Block(BC1, gl::RGBA, gl::COMPRESSED_SRGB_ALPHA_S3TC_DXT1, true),
    Block(BC1, gl::RGB, gl::COMPRESSED_RGB_S3TC_DXT1, false, M::Any, D::ReadOnly),
    Block(BC1, gl::RGB, gl::COMPRESSED_SRGB_S3TC_DXT1, true, M::Any, D::ReadOnly),
    Block(BC2, gl::RGBA, gl::COMPRESSED_RGBA_S3TC_DXT3),
    Block(BC2, gl::RGBA, gl::COMPRESSED_SRGB_ALPHA_S3TC_DXT3, true),
    Block(DXT2, gl::RGBA, gl::COMPRESSED_RGBA_S3TC_DXT3, false, M::Any, D::WriteOnly),
    Block(DXT2, gl::RGBA, gl::COMPRESSED_SRGB_ALPHA_S3TC_DXT3, true, M::Any, D::WriteOnly),
    Block(BC3, gl::RGBA, gl::COMPRESSED_RGBA_S3TC_DXT5),
    Block(BC3, gl::RGBA, gl::COMPRESSED_SRGB_ALPHA_S3TC_DXT5, true),
    Block(DXT4, gl::RGBA, gl::COMPRESSED_RGBA_S3TC_DXT5, false, M::Any, D::WriteOnly),
    Block(DXT4, gl::RGBA, gl::COMPRESSED_SRGB_ALPHA_S3TC_DXT5, true, M::Any, D::WriteOnly),
    Block(BC4, gl::RED, gl::COMPRESSED_RED_RGTC1, false, M::Unsigned),
    Block(BC4, gl::RED, gl::COMPRESSED_SIGNED_RED_RGTC1, false, M::Signed),
    Block(BC5, gl::RG, gl::COMPRESSED_RG_RGTC2, false, M::Unsigned),
    Block(BC5, gl::RG, gl::COMPRESSED_SIGNED_RG_RGTC2, false, M::Signed),
    // ETC2 and EAC.
    Block(ETC2_RGB, gl::RGB, gl::COMPRESSED_RGB8_ETC2),
    Block(ETC2_RGB, gl::RGB, gl::COMPRESSED_SRGB8_ETC2, true),
    Block(ETC2_RGBA, gl::RGBA, gl::COMPRESSED_RGBA8_ETC2_EAC),
    Block(ETC2_RGBA, gl::RGBA, gl::COMPRESSED_SRGB8_ALPHA8_ETC2_EAC, true),
    Block(ETC2_RGB_A1, gl::RGBA, gl::COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2),
    Block(ETC2_RGB_A1, gl::RGBA, gl::COMPRESSED_SRGB8_PUNCHTHROUGH_ALPHA1_ETC2, true),
    EACBlock(EAC_R11, gl::RED, gl::COMPRESSED_R11_EAC, M::Unsigned),
    EACBlock(EAC_R11, gl::RED, gl::COMPRESSED_SIGNED_R11_EAC, M::Signed),
    EACBlock(EAC_RG11, gl::RG, gl::COMPRESSED_RG11_EAC, M::Unsigned),
    EACBlock(EAC_RG11, gl::RG, gl::COMPRESSED_SIGNED_RG11_EAC, M::Signed),
    // ASTC: the codes run in the same footprint order as the ids.
#define ZYN_ASTC(i)                                                                              \
    Block(ASTC_4x4 + i, gl::RGBA, gl::COMPRESSED_RGBA_ASTC_4x4 + i),                             \
    Block(ASTC_4x4 + i, gl::RGBA, gl::COMPRESSED_SRGB8_ALPHA8_ASTC_4x4 + i, true)
    ZYN_ASTC(0), ZYN_ASTC(1), ZYN_ASTC(2), ZYN_ASTC(3), ZYN_ASTC(4), ZYN_ASTC(5), ZYN_ASTC(6),
    ZYN_ASTC(7), ZYN_ASTC(8), ZYN_ASTC(9), ZYN_ASTC(10), ZYN_ASTC(11), ZYN_ASTC(12), ZYN_ASTC(13),
#undef ZYN_ASTC
#define ZYN_ASTC3D(i)                                                                            \
    Block(ASTC_3x3x3 + i, gl::RGBA, gl::COMPRESSED_RGBA_ASTC_3x3x3 + i),                         \
    Block(ASTC_3x3x3 + i, gl::RGBA, gl::COMPRESSED_SRGB8_ALPHA8_ASTC_3x3x3 + i, true)
    ZYN_ASTC3D(0), ZYN_ASTC3D(1), ZYN_ASTC3D(2), ZYN_ASTC3D(3), ZYN_ASTC3D(4), ZYN_ASTC3D(5),
    ZYN_ASTC3D(6), ZYN_ASTC3D(7), ZYN_ASTC3D(8), ZYN_ASTC3D(9),
#undef ZYN_ASTC3D
    // Shared exponent: uncompressed, so it carries a real glFormat and glType.
    {SharedExponentR9G9B9E5, UF, M::Any, false, D::Both, R::InternalFormat, gl::RGB9_E5, gl::RGB, gl::RGB,
     gl::UNSIGNED_INT_5_9_9_9_REV, 4},

    // Plain layouts: a, l, la.
    Plain("a", 8, UBN, gl::ALPHA8), Plain("a", 8, SBN, gl::ALPHA8_SNORM),
    Plain("a", 16, USN, gl::ALPHA16), Plain("a", 16, SSN, gl::ALPHA16_SNORM),
    Plain("a", 16, SF, gl::ALPHA16F_ARB), Plain("a", 32, SF, gl::ALPHA32F_ARB),
    Plain("l", 8, UBN, gl::LUMINANCE8), Plain("l", 8, UBN, gl::SLUMINANCE8, true),
    Plain("l", 8, SBN, gl::LUMINANCE8_SNORM),
    Plain("l", 16, USN, gl::LUMINANCE16), Plain("l", 16, SSN, gl::LUMINANCE16_SNORM),
    Plain("l", 16, SF, gl::LUMINANCE16F_ARB), Plain("l", 32, SF, gl::LUMINANCE32F_ARB),
    Plain("la", 8, UBN, gl::LUMINANCE8_ALPHA8), Plain("la", 8, UBN, gl::SLUMINANCE8_ALPHA8, true),
    Plain("la", 8, SBN, gl::LUMINANCE8_ALPHA8_SNORM),
    Plain("la", 16, USN, gl::LUMINANCE16_ALPHA16),
    Plain("la", 16, SSN, gl::LUMINANCE16_ALPHA16_SNORM),
    Plain("la", 16, SF, gl::LUMINANCE_ALPHA16F_ARB), Plain("la", 32, SF, gl::LUMINANCE_ALPHA32F_ARB),
    // Plain layouts: r, rg, rgb, rgba.
    Plain("r", 8, UBN, gl::R8), Plain("r", 8, UBN, gl::SR8_EXT, true),
    Plain("r", 8, SBN, gl::R8_SNORM), Plain("r", 8, UB, gl::R8UI),
    Plain("r", 8, SB, gl::R8I), Plain("r", 16, USN, gl::R16), Plain("r", 16, SSN, gl::R16_SNORM),
    Plain("r", 16, US, gl::R16UI), Plain("r", 16, SS, gl::R16I), Plain("r", 16, SF, gl::R16F),
    Plain("r", 32, UI, gl::R32UI), Plain("r", 32, SI, gl::R32I), Plain("r", 32, SF, gl::R32F),
    Plain("rg", 8, UBN, gl::RG8), Plain("rg", 8, UBN, gl::SRG8_EXT, true),
    Plain("rg", 8, SBN, gl::RG8_SNORM), Plain("rg", 8, UB, gl::RG8UI),
    Plain("rg", 8, SB, gl::RG8I), Plain("rg", 16, USN, gl::RG16),
    Plain("rg", 16, SSN, gl::RG16_SNORM), Plain("rg", 16, US, gl::RG16UI),
    Plain("rg", 16, SS, gl::RG16I), Plain("rg", 16, SF, gl::RG16F), Plain("rg", 32, UI, gl::RG32UI),
    Plain("rg", 32, SI, gl::RG32I), Plain("rg", 32, SF, gl::RG32F),
    Plain("rgb", 8, UBN, gl::RGB8), Plain("rgb", 8, UBN, gl::SRGB8, true),
    Plain("rgb", 8, SBN, gl::RGB8_SNORM), Plain("rgb", 8, UB, gl::RGB8UI),
    Plain("rgb", 8, SB, gl::RGB8I), Plain("rgb", 16, USN, gl::RGB16),
    Plain("rgb", 16, SSN, gl::RGB16_SNORM), Plain("rgb", 16, US, gl::RGB16UI),
    Plain("rgb", 16, SS, gl::RGB16I), Plain("rgb", 16, SF, gl::RGB16F),
    Plain("rgb", 32, UI, gl::RGB32UI), Plain("rgb", 32, SI, gl::RGB32I),
    Plain("rgb", 32, SF, gl::RGB32F),
    // BGRA order keeps the sized internal format and says the order in glFormat;
    // these rows come before the RGBA ones so that reading compares glFormat.
    Packed(Uniform("bgra", 8), UBN, gl::RGBA8, gl::BGRA, gl::UNSIGNED_BYTE, D::Both, R::Format),
    Packed(Uniform("bgra", 8), UBN, gl::SRGB8_ALPHA8, gl::BGRA, gl::UNSIGNED_BYTE, D::Both, R::Format, true),
    Plain("rgba", 8, UBN, gl::RGBA8), Plain("rgba", 8, UBN, gl::SRGB8_ALPHA8, true),
    Plain("rgba", 8, SBN, gl::RGBA8_SNORM), Plain("rgba", 8, UB, gl::RGBA8UI),
    Plain("rgba", 8, SB, gl::RGBA8I), Plain("rgba", 16, USN, gl::RGBA16),
    Plain("rgba", 16, SSN, gl::RGBA16_SNORM), Plain("rgba", 16, US, gl::RGBA16UI),
    Plain("rgba", 16, SS, gl::RGBA16I), Plain("rgba", 16, SF, gl::RGBA16F),
    Plain("rgba", 32, UI, gl::RGBA32UI), Plain("rgba", 32, SI, gl::RGBA32I),
    Plain("rgba", 32, SF, gl::RGBA32F),

    // Packed and special layouts.
    Packed(Letters("rgb", 3, 3, 2), UBN, gl::R3_G3_B2, gl::RGB, gl::UNSIGNED_BYTE_3_3_2),
    Packed(Letters("rgb", 5, 6, 5), USN, gl::RGB565, gl::RGB, gl::UNSIGNED_SHORT_5_6_5),
    Packed(Letters("rgba", 5, 5, 5, 1), USN, gl::RGB5_A1, gl::RGBA, gl::UNSIGNED_SHORT_5_5_5_1),
    Packed(Uniform("rgba", 4), USN, gl::RGBA4, gl::RGBA, gl::UNSIGNED_SHORT_4_4_4_4),
    Packed(Uniform("rgba", 4), UBN, gl::RGBA4, gl::RGBA, gl::UNSIGNED_SHORT_4_4_4_4, D::WriteOnly),
    // Every unsigned normalised type stores the same fields of 10 and 2 bits;
    // they read back as UIN.
    Packed(kABGR2101010, UIN, gl::RGB10_A2, gl::RGBA, gl::UNSIGNED_INT_2_10_10_10_REV),
    Packed(kABGR2101010, UBN, gl::RGB10_A2, gl::RGBA, gl::UNSIGNED_INT_2_10_10_10_REV, D::WriteOnly),
    Packed(kABGR2101010, USN, gl::RGB10_A2, gl::RGBA, gl::UNSIGNED_INT_2_10_10_10_REV, D::WriteOnly),
    Packed(kABGR2101010, UI, gl::RGB10_A2UI, gl::RGBA_INTEGER, gl::UNSIGNED_INT_2_10_10_10_REV),
    Packed(kXBGR2101010, UIN, gl::RGB10, gl::RGB, gl::UNSIGNED_INT_2_10_10_10_REV),
    Packed(kXBGR2101010, UBN, gl::RGB10, gl::RGB, gl::UNSIGNED_INT_2_10_10_10_REV, D::WriteOnly),
    Packed(kXBGR2101010, USN, gl::RGB10, gl::RGB, gl::UNSIGNED_INT_2_10_10_10_REV, D::WriteOnly),
    Packed(Letters("bgr", 10, 11, 11), UF, gl::R11F_G11F_B10F, gl::RGB,
           gl::UNSIGNED_INT_10F_11F_11F_REV),
    // Older files name BGRA data by the unsized GL_BGRA.
    Packed(Uniform("bgra", 8), UBN, gl::BGRA, gl::BGRA, gl::UNSIGNED_BYTE, D::ReadOnly, R::Type),
    // Depth and stencil. GL_DEPTH_COMPONENT16 tells its two layouts apart by glType.
    Packed(Letters("d", 16), USN, gl::DEPTH_COMPONENT16, gl::DEPTH_COMPONENT, gl::UNSIGNED_SHORT,
           D::Both, R::Type),
    Packed(Letters("dx", 16, 16), USN, gl::DEPTH_COMPONENT16, gl::DEPTH_COMPONENT, gl::UNSIGNED_INT,
           D::Both, R::Type),
    Packed(Letters("dx", 24, 8), UIN, gl::DEPTH_COMPONENT24, gl::DEPTH_COMPONENT, gl::UNSIGNED_INT),
    Packed(Letters("d", 32), SF, gl::DEPTH_COMPONENT32F, gl::DEPTH_COMPONENT, gl::FLOAT),
    Packed(Letters("d", 32), UIN, gl::DEPTH_COMPONENT32, gl::DEPTH_COMPONENT, gl::UNSIGNED_INT,
           D::ReadOnly),
    Packed(Letters("ds", 24, 8), UIN, gl::DEPTH24_STENCIL8, gl::DEPTH_STENCIL, gl::UNSIGNED_INT_24_8),
    // FLOAT_32_UNSIGNED_INT_24_8_REV: depth in the first word, stencil in the
    // low byte of the second, so the packed 64-bit texel reads x, s, d from the top.
    Packed(Letters("xsd", 24, 8, 32), SF, gl::DEPTH32F_STENCIL8, gl::DEPTH_STENCIL,
           gl::FLOAT_32_UNSIGNED_INT_24_8_REV),
    // Stencil values are integers, as Vulkan's S8_UINT and the depth-stencil
    // working format hold them; a normalised 8-bit stencil is written alike.
    Packed(Letters("s", 8), UB, gl::STENCIL_INDEX8, gl::STENCIL_INDEX, gl::UNSIGNED_BYTE),
    Packed(Letters("s", 8), UBN, gl::STENCIL_INDEX8, gl::STENCIL_INDEX, gl::UNSIGNED_BYTE, D::WriteOnly),
    Packed(Letters("s", 1), UB, gl::STENCIL_INDEX1, gl::STENCIL_INDEX, gl::UNSIGNED_BYTE, D::ReadOnly),
    Packed(Letters("s", 4), UB, gl::STENCIL_INDEX4, gl::STENCIL_INDEX, gl::UNSIGNED_BYTE, D::ReadOnly),

    // Unsized internal formats, found only in files.
    ZYN_UNSIZED_NORM(gl::RED, "r"), ZYN_UNSIZED_FLOAT(gl::RED, "r"),
    ZYN_UNSIZED_NORM(gl::RG, "rg"), ZYN_UNSIZED_FLOAT(gl::RG, "rg"),
    ZYN_UNSIZED_NORM(gl::RGB, "rgb"), ZYN_UNSIZED_FLOAT(gl::RGB, "rgb"),
    Unsized(gl::RGB, gl::UNSIGNED_BYTE_3_3_2, Letters("rgb", 3, 3, 2), UBN),
    Unsized(gl::RGB, gl::UNSIGNED_SHORT_5_6_5, Letters("rgb", 5, 6, 5), USN),
    Unsized(gl::RGB, gl::UNSIGNED_INT_10F_11F_11F_REV, Letters("bgr", 10, 11, 11), UF),
    ZYN_UNSIZED_NORM(gl::RGBA, "rgba"), ZYN_UNSIZED_FLOAT(gl::RGBA, "rgba"),
    Unsized(gl::RGBA, gl::UNSIGNED_SHORT_4_4_4_4, Uniform("rgba", 4), USN),
    Unsized(gl::RGBA, gl::UNSIGNED_SHORT_5_5_5_1, Letters("rgba", 5, 5, 5, 1), USN),
    Unsized(gl::RGBA, gl::UNSIGNED_INT_2_10_10_10_REV, kABGR2101010, UIN),
    ZYN_UNSIZED_NORM(gl::ALPHA, "a"), ZYN_UNSIZED_NORM(gl::LUMINANCE, "l"),
    ZYN_UNSIZED_NORM(gl::LUMINANCE_ALPHA, "la"),
    Unsized(gl::SRGB_ALPHA, gl::BYTE, Uniform("rgba", 8), SBN, true),
    Unsized(gl::SRGB_ALPHA, gl::UNSIGNED_BYTE, Uniform("rgba", 8), UBN, true),
    Unsized(gl::SRGB_ALPHA, gl::SHORT, Uniform("rgba", 16), SSN, true),
    Unsized(gl::SRGB_ALPHA, gl::UNSIGNED_SHORT, Uniform("rgba", 16), USN, true),
    Unsized(gl::SRGB_ALPHA, gl::INT, Uniform("rgba", 32), SIN, true),
    Unsized(gl::SRGB_ALPHA, gl::UNSIGNED_INT, Uniform("rgba", 32), UIN, true),
    ZYN_UNSIZED_INTEGER(gl::RED_INTEGER, "r"), ZYN_UNSIZED_INTEGER(gl::RG_INTEGER, "rg"),
    ZYN_UNSIZED_INTEGER(gl::RGB_INTEGER, "rgb"), ZYN_UNSIZED_INTEGER(gl::RGBA_INTEGER, "rgba"),
    Unsized(gl::DEPTH_COMPONENT, gl::UNSIGNED_SHORT, Letters("d", 16), USN),
    Unsized(gl::DEPTH_COMPONENT, gl::UNSIGNED_INT, Letters("d", 32), UIN),
    Unsized(gl::DEPTH_COMPONENT, gl::FLOAT, Letters("d", 32), SF),
    Unsized(gl::DEPTH_STENCIL, gl::UNSIGNED_INT_24_8, Letters("ds", 24, 8), UIN),
    Unsized(gl::DEPTH_STENCIL, gl::FLOAT_32_UNSIGNED_INT_24_8_REV, Letters("xsd", 24, 8, 32), SF),
    Unsized(gl::STENCIL_INDEX, gl::UNSIGNED_BYTE, Letters("s", 8), UB),
};

#undef ZYN_UNSIZED_NORM
#undef ZYN_UNSIZED_FLOAT
#undef ZYN_UNSIZED_INTEGER

bool ChannelTypeMatches(const SGLFormatRow& row, uint32_t channelType)
{
    // Unsigned and Signed rows split on IsSignedVariableType, so one enumerated format picks its
    // signed or unsigned code.
    switch (row.ChannelMatch) {
    case M::Exact:
        return row.ChannelType == channelType;
    case M::Any:
        return true;
    case M::Unsigned:
        return !IsSignedVariableType(channelType);
    case M::Signed:
        return IsSignedVariableType(channelType);
    }
    // Reached only for a ChannelMatch value outside the four cases, which matches nothing.
    return false;
}

const SGLFormatRow* FindWritableRow(uint64_t pixelFormat, uint32_t channelType, bool srgb)
{
    // Takes the first row that is not ReadOnly, has the exact pixel format and sRGB flag, and
    // accepts the channel type; null when no row qualifies.
    for (const SGLFormatRow& row : kRows) {
        if (row.Direction != D::ReadOnly && row.PixelFormat == pixelFormat && row.SRGB == srgb &&
            ChannelTypeMatches(row, channelType))
            return &row;
    }
    return nullptr;
}

} // namespace

const SGLFormatRow* GetGLFormatRows(size_t& count)
{
    // Hands out the static table and its row count; the pointer stays valid for the whole run.
    count = std::size(kRows);
    return kRows;
}

bool GetGLFormat(uint64_t pixelFormat, uint32_t channelType, uint32_t colourSpace,
                 uint32_t& glInternalFormat, uint32_t& glBaseInternalFormat, uint32_t& glFormat,
                 uint32_t& glType, uint32_t& glTypeSize)
{
    // Only esRGB selects sRGB rows; every other colour space looks for linear rows.
    const bool srgb = colourSpace == esRGB;
    const SGLFormatRow* row = nullptr;
    // When IsSRGBHDRASTC holds for the inputs, no row is searched, so only the grey retry below
    // can still succeed.
    if (!IsSRGBHDRASTC(pixelFormat, channelType, colourSpace)) {
        row = FindWritableRow(pixelFormat, channelType, srgb);
        // An sRGB request with no sRGB row falls back to the linear row: rgba 16 UnsignedShortNorm
        // has only RGBA16, so it is written as that.
        if (!row && srgb)
            row = FindWritableRow(pixelFormat, channelType, false);
    }
    // A nonzero result of GreyStoredAsRed is another pixel format to try. The retry keeps the
    // channel type and colour space, and its result is returned as is.
    if (!row && GreyStoredAsRed(pixelFormat))
        return GetGLFormat(GreyStoredAsRed(pixelFormat), channelType, colourSpace, glInternalFormat,
                           glBaseInternalFormat, glFormat, glType, glTypeSize);
    // On failure all five outputs are set to 0.
    glInternalFormat = row ? row->InternalFormat : 0;
    glBaseInternalFormat = row ? row->BaseInternalFormat : 0;
    glFormat = row ? row->Format : 0;
    glType = row ? row->Type : 0;
    glTypeSize = row ? row->TypeSize : 0;
    return row != nullptr;
}

bool GLCodeReadsAs(uint64_t pixelFormat, uint32_t channelType)
{
    // Compares the channel type exactly and ignores ChannelMatch and the sRGB flag, so block rows
    // count only under the type they report, e.g. BC4 under UnsignedByteNorm or SignedByteNorm and
    // EAC under the 16-bit ones.
    for (const SGLFormatRow& row : kRows)
        if (row.Direction != D::WriteOnly && row.PixelFormat == pixelFormat && row.ChannelType == channelType)
            return true;
    return false;
}

bool PixelFormatFromGL(uint64_t& pixelFormat, uint32_t& channelType, uint32_t& colourSpace,
                       uint32_t glInternalFormat, uint32_t glFormat, uint32_t glType)
{
    // Outputs are written only when a row matches. GL_RGBA8 with glFormat BGRA stops at the bgra
    // row; with glFormat RGBA it fails that row's format test, and the plain rgba row gives rgba 8
    // UnsignedByteNorm, linear.
    for (const SGLFormatRow& row : kRows) {
        // WriteOnly rows are skipped, the internal format must always match, and ReadMatch adds
        // glType or glFormat to the test: GL_DEPTH_COMPONENT16 with UNSIGNED_INT passes over the d
        // 16 row and reaches the dx 16,16 one.
        if (row.Direction == D::WriteOnly || row.InternalFormat != glInternalFormat ||
            (row.ReadMatch == R::Type && row.Type != glType) ||
            (row.ReadMatch == R::Format && row.Format != glFormat))
            continue;
        pixelFormat = row.PixelFormat;
        channelType = row.ChannelType;
        // The colour space comes from the row's flag alone, esRGB or eLinearRGB.
        colourSpace = row.SRGB ? esRGB : eLinearRGB;
        return true;
    }
    return false;
}

} // namespace zyntexture
