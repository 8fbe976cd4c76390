// The OpenGL codes that a KTX 1.1 header carries, and the one table that maps
// them to and from the library's pixel description (pixel format, channel type,
// colour space). Both directions are driven by the same rows.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zyntexture {

// OpenGL and OpenGL ES enumerants used by the map.
namespace gl {
// Data types.
constexpr uint32_t BYTE = 0x1400, UNSIGNED_BYTE = 0x1401, SHORT = 0x1402, UNSIGNED_SHORT = 0x1403,
                   INT = 0x1404, UNSIGNED_INT = 0x1405, FLOAT = 0x1406, HALF_FLOAT = 0x140B,
                   HALF_FLOAT_OES = 0x8D61;
constexpr uint32_t UNSIGNED_BYTE_3_3_2 = 0x8032, UNSIGNED_SHORT_4_4_4_4 = 0x8033,
                   UNSIGNED_SHORT_5_5_5_1 = 0x8034, UNSIGNED_SHORT_5_6_5 = 0x8363,
                   UNSIGNED_INT_2_10_10_10_REV = 0x8368, UNSIGNED_INT_24_8 = 0x84FA,
                   UNSIGNED_INT_10F_11F_11F_REV = 0x8C3B, UNSIGNED_INT_5_9_9_9_REV = 0x8C3E,
                   FLOAT_32_UNSIGNED_INT_24_8_REV = 0x8DAD;
// Pixel formats (also the unsized internal formats).
constexpr uint32_t STENCIL_INDEX = 0x1901, DEPTH_COMPONENT = 0x1902, RED = 0x1903, ALPHA = 0x1906,
                   RGB = 0x1907, RGBA = 0x1908, LUMINANCE = 0x1909, LUMINANCE_ALPHA = 0x190A,
                   BGRA = 0x80E1, RG = 0x8227, RG_INTEGER = 0x8228, DEPTH_STENCIL = 0x84F9,
                   SRGB = 0x8C40, SRGB_ALPHA = 0x8C42, RED_INTEGER = 0x8D94, RGB_INTEGER = 0x8D98,
                   RGBA_INTEGER = 0x8D99;
// Sized internal formats.
constexpr uint32_t R3_G3_B2 = 0x2A10, ALPHA8 = 0x803C, ALPHA16 = 0x803E, LUMINANCE8 = 0x8040,
                   LUMINANCE16 = 0x8042, LUMINANCE8_ALPHA8 = 0x8045, LUMINANCE16_ALPHA16 = 0x8048,
                   RGB5 = 0x8050, RGB8 = 0x8051, RGB10 = 0x8052, RGB16 = 0x8054, RGBA4 = 0x8056,
                   RGB5_A1 = 0x8057, RGBA8 = 0x8058, RGB10_A2 = 0x8059, RGBA16 = 0x805B;
constexpr uint32_t R8 = 0x8229, R16 = 0x822A, RG8 = 0x822B, RG16 = 0x822C, R16F = 0x822D,
                   R32F = 0x822E, RG16F = 0x822F, RG32F = 0x8230, R8I = 0x8231, R8UI = 0x8232,
                   R16I = 0x8233, R16UI = 0x8234, R32I = 0x8235, R32UI = 0x8236, RG8I = 0x8237,
                   RG8UI = 0x8238, RG16I = 0x8239, RG16UI = 0x823A, RG32I = 0x823B, RG32UI = 0x823C;
constexpr uint32_t RGBA32F = 0x8814, RGB32F = 0x8815, ALPHA32F_ARB = 0x8816,
                   LUMINANCE32F_ARB = 0x8818, LUMINANCE_ALPHA32F_ARB = 0x8819, RGBA16F = 0x881A,
                   RGB16F = 0x881B, ALPHA16F_ARB = 0x881C, LUMINANCE16F_ARB = 0x881E,
                   LUMINANCE_ALPHA16F_ARB = 0x881F;
constexpr uint32_t R11F_G11F_B10F = 0x8C3A, RGB9_E5 = 0x8C3D, SRGB8 = 0x8C41, SRGB8_ALPHA8 = 0x8C43,
                   SLUMINANCE8_ALPHA8 = 0x8C45, SLUMINANCE8 = 0x8C47, RGB565 = 0x8D62, RGB10_A2UI = 0x906F;
constexpr uint32_t SR8_EXT = 0x8FBD, SRG8_EXT = 0x8FBE;
constexpr uint32_t RGBA32UI = 0x8D70, RGB32UI = 0x8D71, RGBA16UI = 0x8D76, RGB16UI = 0x8D77,
                   RGBA8UI = 0x8D7C, RGB8UI = 0x8D7D, RGBA32I = 0x8D82, RGB32I = 0x8D83,
                   RGBA16I = 0x8D88, RGB16I = 0x8D89, RGBA8I = 0x8D8E, RGB8I = 0x8D8F;
constexpr uint32_t R8_SNORM = 0x8F94, RG8_SNORM = 0x8F95, RGB8_SNORM = 0x8F96, RGBA8_SNORM = 0x8F97,
                   R16_SNORM = 0x8F98, RG16_SNORM = 0x8F99, RGB16_SNORM = 0x8F9A,
                   RGBA16_SNORM = 0x8F9B;
constexpr uint32_t ALPHA8_SNORM = 0x9014, LUMINANCE8_SNORM = 0x9015,
                   LUMINANCE8_ALPHA8_SNORM = 0x9016, ALPHA16_SNORM = 0x9018,
                   LUMINANCE16_SNORM = 0x9019, LUMINANCE16_ALPHA16_SNORM = 0x901A;
constexpr uint32_t DEPTH_COMPONENT16 = 0x81A5, DEPTH_COMPONENT24 = 0x81A6,
                   DEPTH_COMPONENT32 = 0x81A7, DEPTH24_STENCIL8 = 0x88F0,
                   DEPTH_COMPONENT32F = 0x8CAC, DEPTH32F_STENCIL8 = 0x8CAD, STENCIL_INDEX1 = 0x8D46,
                   STENCIL_INDEX4 = 0x8D47, STENCIL_INDEX8 = 0x8D48;
// Compressed internal formats.
constexpr uint32_t COMPRESSED_RGB_S3TC_DXT1 = 0x83F0, COMPRESSED_RGBA_S3TC_DXT1 = 0x83F1,
                   COMPRESSED_RGBA_S3TC_DXT3 = 0x83F2, COMPRESSED_RGBA_S3TC_DXT5 = 0x83F3,
                   COMPRESSED_SRGB_S3TC_DXT1 = 0x8C4C, COMPRESSED_SRGB_ALPHA_S3TC_DXT1 = 0x8C4D,
                   COMPRESSED_SRGB_ALPHA_S3TC_DXT3 = 0x8C4E,
                   COMPRESSED_SRGB_ALPHA_S3TC_DXT5 = 0x8C4F;
constexpr uint32_t COMPRESSED_RED_RGTC1 = 0x8DBB, COMPRESSED_SIGNED_RED_RGTC1 = 0x8DBC,
                   COMPRESSED_RG_RGTC2 = 0x8DBD, COMPRESSED_SIGNED_RG_RGTC2 = 0x8DBE,
                   ETC1_RGB8_OES = 0x8D64;
constexpr uint32_t COMPRESSED_R11_EAC = 0x9270, COMPRESSED_SIGNED_R11_EAC = 0x9271,
                   COMPRESSED_RG11_EAC = 0x9272, COMPRESSED_SIGNED_RG11_EAC = 0x9273,
                   COMPRESSED_RGB8_ETC2 = 0x9274, COMPRESSED_SRGB8_ETC2 = 0x9275,
                   COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2 = 0x9276,
                   COMPRESSED_SRGB8_PUNCHTHROUGH_ALPHA1_ETC2 = 0x9277,
                   COMPRESSED_RGBA8_ETC2_EAC = 0x9278, COMPRESSED_SRGB8_ALPHA8_ETC2_EAC = 0x9279;
// First code of each ASTC run; the footprints follow in the library's id order.
constexpr uint32_t COMPRESSED_RGBA_ASTC_4x4 = 0x93B0, COMPRESSED_RGBA_ASTC_3x3x3 = 0x93C0,
                   COMPRESSED_SRGB8_ALPHA8_ASTC_4x4 = 0x93D0,
                   COMPRESSED_SRGB8_ALPHA8_ASTC_3x3x3 = 0x93E0;
} // namespace gl

// Which channel types a row accepts when writing.
enum class EGLChannelMatch : uint8_t {
    Exact,    // exactly the row's ChannelType
    Any,      // every channel type (enumerated formats)
    Unsigned, // every type for which IsSignedVariableType is false
    Signed,   // every type for which IsSignedVariableType is true
};

// Which directions a row serves. Where several rows share a code, the first
// readable one decides what a file reads as.
enum class EGLMapDirection : uint8_t { Both, WriteOnly, ReadOnly };

// What reading compares besides glInternalFormat.
enum class EGLReadMatch : uint8_t {
    InternalFormat, // nothing else (sized and compressed internal formats)
    Type,           // glType too (unsized internal formats)
    Format,         // glFormat too (a sized format whose rows differ in channel order)
};

// One row of the map.
struct SGLFormatRow {
    uint64_t PixelFormat;
    uint32_t ChannelType; // reported when reading; matched as ChannelMatch says when writing
    EGLChannelMatch ChannelMatch;
    bool SRGB;            // colour space 1 when reading; chosen for colour space 1 when writing
    EGLMapDirection Direction;
    EGLReadMatch ReadMatch;
    uint32_t InternalFormat;
    uint32_t BaseInternalFormat;
    uint32_t Format;
    uint32_t Type;
    uint32_t TypeSize;
};

// The whole map, in lookup order; count receives the number of rows.
const SGLFormatRow* GetGLFormatRows(size_t& count);

// The codes for writing a texture of this description. Only colour space 1
// selects an sRGB code; a format without an sRGB code takes its linear one.
// False, with every output 0, when the description has no codes (HDR ASTC in
// sRGB among them).
[[nodiscard]]
bool GetGLFormat(uint64_t pixelFormat, uint32_t channelType, uint32_t colourSpace,
                 uint32_t& glInternalFormat, uint32_t& glBaseInternalFormat, uint32_t& glFormat,
                 uint32_t& glType, uint32_t& glTypeSize);

// True when some code reads as the pixel format with the channel type, in any
// colour space: a KTX 1.1 file can hold it, whether or not GetGLFormat writes it.
[[nodiscard]] bool GLCodeReadsAs(uint64_t pixelFormat, uint32_t channelType);

// The description of a file's codes. glType is looked at only for the unsized
// internal formats, glFormat only to tell BGRA from RGBA order. False, outputs
// untouched, for codes without an entry.
[[nodiscard]]
bool PixelFormatFromGL(uint64_t& pixelFormat, uint32_t& channelType, uint32_t& colourSpace,
                       uint32_t glInternalFormat, uint32_t glFormat, uint32_t glType);

} // namespace zyntexture
