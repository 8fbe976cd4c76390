/*
 * Holds one compile-time descriptor row for each pixel-format id: its names, family, block shape,
 * codec layouts, working format and, for formats the pixel encoder reads itself, its packed sample
 * layout. The static_asserts after the table prove that the rows ascend by id, cover four runs of
 * ids and nothing more, and keep the Unsized family and the codec versions where they belong.
 * BuildIndex turns the rows into an id-to-row array, through which FindPixelFormatDescriptor
 * answers with one read. LayoutChannelType and DecodedChannelType then combine a row's layout rule
 * with a caller's channel type to give the type the data actually holds.
 */
#include "ZYNTexLib/PixelFormatDescriptor.h"

#include <array>
#include <initializer_list>
#include <iterator>

namespace zyntexture {
namespace {

using F = ZYNTexLibFormatFamily;
using S = ESizeRule;
using T = ELayoutType;
using E = ESample;
using namespace PixelFormats;

// Short name for MakePixelFormat so the Unsized rows fit on one line: the four channel letters
// come first, then the bit width of each slot in the same order, and a 0 letter leaves its slot
// empty. L('r', 'g', 'b', 0, 5, 6, 5, 0) is three channels packed into 16 bits, and L('s', 'x', 0,
// 0, 8, 24, 0, 0) is an 8-bit s slot beside a 24-bit x slot.
constexpr ZYNTexLibPixelFormat L(char a, char b, char c, char d, uint8_t wa, uint8_t wb, uint8_t wc, uint8_t wd)
{
    return MakePixelFormat(a, b, c, d, wa, wb, wc, wd);
}

// A layout that leaves the channel type to the caller: LayoutChannelType returns the given type
// unchanged for Keep, so the third member, which only the Fixed case reads, is left 0. kBytes and
// the Unsized rows of plain 8-bit channels are built from it.
constexpr SCodecLayout Keep(ZYNTexLibPixelFormat format)
{
    return {format, T::Keep, 0};
}
// A layout whose channel type is set whatever the caller asks for, such as the 16-bit normalised r
// of ids 706 to 708. The type is narrowed to one byte to fit FixedType, and LayoutChannelType
// hands it back in place of the given type.
constexpr SCodecLayout Fixed(ZYNTexLibPixelFormat format, ZYNTexLibVariableType type)
{
    return {format, T::Fixed, uint8_t(type)};
}
constexpr SCodecLayout SignedByteWhenSigned(ZYNTexLibPixelFormat format)
{
    // Used by the decoder layouts of BC4 and BC5 and by ids 703 to 705 and 712 to 714;
    // LayoutChannelType turns any signed given type into SignedByteNorm and passes every other
    // type through unchanged.
    return {format, T::SignedByteWhenSigned, 0};
}
constexpr SCodecLayout ShortNormBySign(ZYNTexLibPixelFormat format)
{
    // Used by the EAC rows and by kStoredEAC: the result is always 16-bit normalised, signed or
    // unsigned after the given type's sign, whatever width was asked for.
    return {format, T::ShortNormBySign, 0};
}
// Builds the sample layout of a format the pixel encoder reads itself. Both lists are copied in
// order into fixed arrays; entries past a list's end keep their zero start, and since kRows is
// constexpr a list longer than its array stops the build instead of writing past it. In
// Packed({E::A, E::U, E::Y, E::V}, {10, 10, 10, 10}, 6, ...) each 10-bit sample carries 6 spare
// bits, so four of them fill the 64 unit bits of the VYUA10 rows.
constexpr SSampleLayout Packed(std::initializer_list<ESample> samples, std::initializer_list<uint8_t> widths,
                               uint8_t spare, bool lowAligned, ZYNTexLibVariableType type, uint8_t unitChannels,
                               uint8_t unitBits)
{
    // Fields go in declaration order: samples, widths, spare bits, low alignment, sample type,
    // unit channels, unit bits. In the table the MSB and LSB twins of a format share every
    // argument here except low alignment, which only the LSB rows set.
    SSampleLayout layout = {{}, {}, spare, lowAligned, uint8_t(type), unitChannels, unitBits};
    size_t i = 0;
    for (ESample sample : samples)
        layout.Samples[i++] = sample;
    // Restarts the index so Widths[k] is the width of Samples[k]; a widths list shorter than the
    // samples leaves the remaining widths at 0.
    i = 0;
    for (uint8_t width : widths)
        layout.Widths[i++] = width;
    return layout;
}
// Layout for one-bit pixels packed whole: a single Bits sample of width 1, NumVarTypes in the type
// slot as in the 8-bit YUV rows, and a unit of `pixels` channels in `pixels` bits. BW1bpp uses
// Bits(8), eight pixels to a byte, which matches its block of 8 by 1 and its 1 bit per pixel.
constexpr SSampleLayout Bits(uint8_t pixels)
{
    // Only the first sample and the first width are given; the remaining array entries are
    // value-initialised.
    return {{ESample::Bits}, {1}, 0, false, NumVarTypes, pixels, pixels};
}
constexpr SCodecLayout ByteNormBySign(ZYNTexLibPixelFormat format)
{
    // The working format of BC4, BC5 and BW1bpp: LayoutChannelType gives SignedByteNorm for a
    // signed given type and UnsignedByteNorm for any other, so their image operations always run
    // on normalised bytes.
    return {format, T::ByteNormBySign, 0};
}
// Decoder output and encoder input share one layout, as in most rows. Stored is not named here and
// keeps its default; only rows wrapped in StoredAs set it.
constexpr SCodecLayouts Same(SCodecLayout layout)
{
    // Both members get the same value, so changing a shared constant such as kBytes changes both
    // directions of every row built from it.
    return {layout, layout};
}
// Decoder output and encoder input differ: ETC1 decodes to unsigned normalised RGB bytes, yet its
// encoder is handed float RGBA through kFloatInput, whose sign follows the source.
constexpr SCodecLayouts Split(SCodecLayout decoded, SCodecLayout encoderInput)
{
    return {decoded, encoderInput};
}
// Takes the pair by value and sets Stored on the copy, leaving the shared layouts it was built
// from unchanged. Only the ETC and EAC rows use it, to say how the encoder's output is read back:
// kStoredETC for the ETC rows and kStoredEAC for the EAC rows.
constexpr SCodecLayouts StoredAs(SCodecLayouts layouts, SCodecLayout stored)
{
    // Only Stored is replaced; Decoded and the encoder input pass through as Split set them.
    layouts.Stored = stored;
    return layouts;
}

// Layouts shared by many rows. Formats the pixel encoder reads itself never
// use theirs; they carry the 8-bit RGBA of every id without a codec.
constexpr SCodecLayout kBytes = Keep(RGBA8);
// The ETC and EAC encoders take float RGBA; what they write is read back as
// bytes (ETC) or as 16-bit values of the source's sign (EAC).
constexpr SCodecLayout kFloatInput = {RGBA32, T::FloatBySign, 0};
// Only the type matters for stored ETC data, and Fixed makes it unsigned normalised bytes whatever
// the source type; the format member is left 0.
constexpr SCodecLayout kStoredETC = Fixed(0, UnsignedByteNorm);
// Stored EAC data is 16-bit normalised, signed for a signed source and unsigned otherwise; as with
// kStoredETC, the format member is left 0.
constexpr SCodecLayout kStoredEAC = ShortNormBySign(0);
// Every ASTC row reads and writes RGBA8 through this one layout; LayoutChannelType treats
// KeepWideForFloat like Keep and returns the given type unchanged.
constexpr SCodecLayout kASTCLayout = {RGBA8, T::KeepWideForFloat, 0};
// All four ZYNTC HDR rows use it in both directions: float RGB with the type fixed to SignedFloat,
// which matches their working format Fixed(RGB32, SignedFloat).
constexpr SCodecLayout kHDRLayout = Fixed(RGB32, SignedFloat);
// Working formats of the image operations shared by many rows.
constexpr SCodecLayout kWorkByChannels = {0, T::ByChannels, 0};
// Working format of the rows that pair s with d (ids 763 to 765 and 769 to 771). LayoutChannelType
// returns the given type for DepthStencil, and the format member is left 0.
constexpr SCodecLayout kWorkDepthStencil = {0, T::DepthStencil, 0};

// Columns: id, display name, encode name, family, channels, bits per pixel,
// block x, y, z, planes, alpha, bits kept per channel, codec layouts, default
// quality, size rule, working format of the image operations, and for the
// formats the pixel encoder reads itself their samples: Packed(samples,
// widths, spare bits, low-aligned, sample type, unit channels, unit bits),
// the largest side the encoder takes and the codec version (ZYNTC I or II).
// The Unsized ids come in threes that share every fact but their id.
constexpr SPixelFormatDescriptor kRows[] = {
    {ZYNTCI_2bpp_RGB, "ZYNTC 2bpp RGB", "ZYNTCI_2bpp_RGB", F::ZYNTC, 3, 2, 16, 8, 1, 1, false, {5, 5, 5, 0}, Same(kBytes), 4, S::PowerOfTwo, Fixed(RGB8, UnsignedByteNorm), {}, 0, 1},
    {ZYNTCI_2bpp_RGBA, "ZYNTC 2bpp RGBA", "ZYNTCI_2bpp_RGBA", F::ZYNTC, 4, 2, 16, 8, 1, 1, true, {4, 4, 4, 3}, Same(kBytes), 4, S::PowerOfTwo, kWorkByChannels, {}, 0, 1},
    {ZYNTCI_4bpp_RGB, "ZYNTC 4bpp RGB", "ZYNTCI_4bpp_RGB", F::ZYNTC, 3, 4, 8, 8, 1, 1, false, {5, 5, 5, 0}, Same(kBytes), 4, S::PowerOfTwo, Fixed(RGB8, UnsignedByteNorm), {}, 0, 1},
    {ZYNTCI_4bpp_RGBA, "ZYNTC 4bpp RGBA", "ZYNTCI_4bpp_RGBA", F::ZYNTC, 4, 4, 8, 8, 1, 1, true, {4, 4, 4, 3}, Same(kBytes), 4, S::PowerOfTwo, kWorkByChannels, {}, 0, 1},
    {ZYNTCII_2bpp, "ZYNTCII 2bpp", "ZYNTCII_2bpp", F::ZYNTC, 4, 2, 8, 4, 1, 1, true, {4, 4, 4, 3}, Same(kBytes), 4, S::WholeBlocks, kWorkByChannels, {}, 0, 2},
    {ZYNTCII_4bpp, "ZYNTCII 4bpp", "ZYNTCII_4bpp", F::ZYNTC, 4, 4, 4, 4, 1, 1, true, {4, 4, 4, 3}, Same(kBytes), 4, S::WholeBlocks, kWorkByChannels, {}, 0, 2},
    {ETC1, "ETC1", "ETC1", F::ETC, 3, 4, 4, 4, 1, 1, false, {4, 4, 4, 4}, StoredAs(Split(Fixed(RGB8, UnsignedByteNorm), kFloatInput), kStoredETC), 1, S::PowerOfTwoAdvised, Fixed(RGB8, UnsignedByteNorm)},
    {BC1, "BC1", "BC1", F::BC, 4, 4, 4, 4, 1, 1, false, {5, 6, 5, 1}, Same(kBytes), 4, S::Any, kWorkByChannels},
    {DXT2, "DXT2", "DXT2", F::BC, 4, 8, 4, 4, 1, 1, true, {5, 6, 5, 8}, Same(kBytes), 4, S::Any, kWorkByChannels},
    {BC2, "BC2", "BC2", F::BC, 4, 8, 4, 4, 1, 1, true, {5, 6, 5, 8}, Same(kBytes), 4, S::Any, kWorkByChannels},
    {DXT4, "DXT4", "DXT4", F::BC, 4, 8, 4, 4, 1, 1, true, {5, 6, 5, 8}, Same(kBytes), 4, S::Any, kWorkByChannels},
    {BC3, "BC3", "BC3", F::BC, 4, 8, 4, 4, 1, 1, true, {5, 6, 5, 8}, Same(kBytes), 4, S::Any, kWorkByChannels},
    {BC4, "BC4", "BC4", F::BC, 1, 4, 4, 4, 1, 1, false, {8, 0, 0, 0}, Split(SignedByteWhenSigned(R8), kBytes), 4, S::Any, ByteNormBySign(R8)},
    {BC5, "BC5", "BC5", F::BC, 2, 8, 4, 4, 1, 1, false, {8, 8, 0, 0}, Split(SignedByteWhenSigned(RG8), kBytes), 4, S::Any, ByteNormBySign(RG8)},
    {BC6, "BC6", nullptr, F::BC, 4, 0, 1, 1, 1, 1, false, {16, 16, 16, 0}, Same(kBytes), 4, S::Any, kWorkByChannels},
    {BC7, "BC7", nullptr, F::BC, 4, 0, 1, 1, 1, 1, false, {8, 8, 8, 0}, Same(kBytes), 4, S::Any, kWorkByChannels},
    {UYVY, "UYVY 4:2:2", "UYVY_422", F::None, 3, 16, 2, 1, 1, 1, false, {8, 8, 8, 0}, Same(kBytes), 4, S::WholeBlocks, Fixed(RGB8, UnsignedByteNorm), Packed({E::U, E::Y, E::V, E::Y1}, {8, 8, 8, 8}, 0, false, NumVarTypes, 4, 32)},
    {YUY2, "YUY2 4:2:2", "YUY2_422", F::None, 3, 16, 2, 1, 1, 1, false, {8, 8, 8, 0}, Same(kBytes), 4, S::WholeBlocks, Fixed(RGB8, UnsignedByteNorm), Packed({E::Y, E::U, E::Y1, E::V}, {8, 8, 8, 8}, 0, false, NumVarTypes, 4, 32)},
    {BW1bpp, "1bpp", "BW1bpp", F::None, 1, 1, 8, 1, 1, 1, false, {1, 1, 1, 0}, Same(kBytes), 4, S::WholeBlocks, ByteNormBySign(R8), Bits(8)},
    {SharedExponentR9G9B9E5, "Shared Exponent RGB999 E5", "SharedExponentR9G9B9E5", F::None, 3, 32, 1, 1, 1, 1, false, {14, 14, 14, 0}, Same(kBytes), 4, S::WholeBlocks, Fixed(RGB32, SignedFloat), Packed({E::E, E::B, E::G, E::R}, {5, 9, 9, 9}, 0, false, UnsignedIntegerNorm, 4, 32)},
    {RGBG8888, "RGBG8888", "RGBG8888", F::None, 3, 16, 2, 1, 1, 1, false, {8, 8, 8, 0}, Same(kBytes), 4, S::WholeBlocks, Fixed(RGB8, UnsignedByteNorm), Packed({E::R, E::G, E::B, E::G2}, {8, 8, 8, 8}, 0, false, NumVarTypes, 4, 32)},
    {GRGB8888, "GRGB8888", "GRGB8888", F::None, 3, 16, 2, 1, 1, 1, false, {8, 8, 8, 0}, Same(kBytes), 4, S::WholeBlocks, Fixed(RGB8, UnsignedByteNorm), Packed({E::G, E::R, E::G2, E::B}, {8, 8, 8, 8}, 0, false, NumVarTypes, 4, 32)},
    {ETC2_RGB, "ETC2 RGB", "ETC2_RGB", F::ETC, 3, 4, 4, 4, 1, 1, false, {4, 4, 4, 0}, StoredAs(Split(Fixed(RGB8, UnsignedByteNorm), kFloatInput), kStoredETC), 1, S::Any, Fixed(RGB8, UnsignedByteNorm)},
    {ETC2_RGBA, "ETC2 RGBA", "ETC2_RGBA", F::ETC, 4, 8, 4, 4, 1, 1, true, {4, 4, 4, 8}, StoredAs(Split(kBytes, kFloatInput), kStoredETC), 1, S::Any, kWorkByChannels}, // EAC alpha
    {ETC2_RGB_A1, "ETC2 RGB A1", "ETC2_RGB_A1", F::ETC, 4, 4, 4, 4, 1, 1, true, {5, 5, 5, 1}, StoredAs(Split(kBytes, kFloatInput), kStoredETC), 1, S::Any, kWorkByChannels},
    {EAC_R11, "EAC R11", "EAC_R11", F::EAC, 1, 4, 4, 4, 1, 1, false, {11, 0, 0, 0}, StoredAs(Split(ShortNormBySign(R16), kFloatInput), kStoredEAC), 1, S::Any, ShortNormBySign(R16)},
    {EAC_RG11, "EAC RG11", "EAC_RG11", F::EAC, 2, 8, 4, 4, 1, 1, false, {11, 11, 0, 0}, StoredAs(Split(ShortNormBySign(RG16), kFloatInput), kStoredEAC), 1, S::Any, ShortNormBySign(RG16)},
    {ASTC_4x4, "ASTC 4x4", "ASTC_4x4", F::ASTC, 4, 0, 4, 4, 1, 1, true, {0, 0, 0, 0}, Same(kASTCLayout), 2, S::Any, kWorkByChannels},
    {ASTC_5x4, "ASTC 5x4", "ASTC_5x4", F::ASTC, 4, 0, 5, 4, 1, 1, true, {0, 0, 0, 0}, Same(kASTCLayout), 2, S::Any, kWorkByChannels},
    {ASTC_5x5, "ASTC 5x5", "ASTC_5x5", F::ASTC, 4, 0, 5, 5, 1, 1, true, {0, 0, 0, 0}, Same(kASTCLayout), 2, S::Any, kWorkByChannels},
    {ASTC_6x5, "ASTC 6x5", "ASTC_6x5", F::ASTC, 4, 0, 6, 5, 1, 1, true, {0, 0, 0, 0}, Same(kASTCLayout), 2, S::Any, kWorkByChannels},
    {ASTC_6x6, "ASTC 6x6", "ASTC_6x6", F::ASTC, 4, 0, 6, 6, 1, 1, true, {0, 0, 0, 0}, Same(kASTCLayout), 2, S::Any, kWorkByChannels},
    {ASTC_8x5, "ASTC 8x5", "ASTC_8x5", F::ASTC, 4, 0, 8, 5, 1, 1, true, {0, 0, 0, 0}, Same(kASTCLayout), 2, S::Any, kWorkByChannels},
    {ASTC_8x6, "ASTC 8x6", "ASTC_8x6", F::ASTC, 4, 0, 8, 6, 1, 1, true, {0, 0, 0, 0}, Same(kASTCLayout), 2, S::Any, kWorkByChannels},
    {ASTC_8x8, "ASTC 8x8", "ASTC_8x8", F::ASTC, 4, 0, 8, 8, 1, 1, true, {0, 0, 0, 0}, Same(kASTCLayout), 2, S::Any, kWorkByChannels},
    {ASTC_10x5, "ASTC 10x5", "ASTC_10x5", F::ASTC, 4, 0, 10, 5, 1, 1, true, {0, 0, 0, 0}, Same(kASTCLayout), 2, S::Any, kWorkByChannels},
    {ASTC_10x6, "ASTC 10x6", "ASTC_10x6", F::ASTC, 4, 0, 10, 6, 1, 1, true, {0, 0, 0, 0}, Same(kASTCLayout), 2, S::Any, kWorkByChannels},
    {ASTC_10x8, "ASTC 10x8", "ASTC_10x8", F::ASTC, 4, 0, 10, 8, 1, 1, true, {0, 0, 0, 0}, Same(kASTCLayout), 2, S::Any, kWorkByChannels},
    {ASTC_10x10, "ASTC 10x10", "ASTC_10x10", F::ASTC, 4, 0, 10, 10, 1, 1, true, {0, 0, 0, 0}, Same(kASTCLayout), 2, S::Any, kWorkByChannels},
    {ASTC_12x10, "ASTC 12x10", "ASTC_12x10", F::ASTC, 4, 0, 12, 10, 1, 1, true, {0, 0, 0, 0}, Same(kASTCLayout), 2, S::Any, kWorkByChannels},
    {ASTC_12x12, "ASTC 12x12", "ASTC_12x12", F::ASTC, 4, 0, 12, 12, 1, 1, true, {0, 0, 0, 0}, Same(kASTCLayout), 2, S::Any, kWorkByChannels},
    {ASTC_3x3x3, "ASTC 3x3x3", "ASTC_3x3x3", F::ASTC, 4, 0, 3, 3, 3, 1, true, {0, 0, 0, 0}, Same(kASTCLayout), 2, S::Any, kWorkByChannels},
    {ASTC_4x3x3, "ASTC 4x3x3", "ASTC_4x3x3", F::ASTC, 4, 0, 4, 3, 3, 1, true, {0, 0, 0, 0}, Same(kASTCLayout), 2, S::Any, kWorkByChannels},
    {ASTC_4x4x3, "ASTC 4x4x3", "ASTC_4x4x3", F::ASTC, 4, 0, 4, 4, 3, 1, true, {0, 0, 0, 0}, Same(kASTCLayout), 2, S::Any, kWorkByChannels},
    {ASTC_4x4x4, "ASTC 4x4x4", "ASTC_4x4x4", F::ASTC, 4, 0, 4, 4, 4, 1, true, {0, 0, 0, 0}, Same(kASTCLayout), 2, S::Any, kWorkByChannels},
    {ASTC_5x4x4, "ASTC 5x4x4", "ASTC_5x4x4", F::ASTC, 4, 0, 5, 4, 4, 1, true, {0, 0, 0, 0}, Same(kASTCLayout), 2, S::Any, kWorkByChannels},
    {ASTC_5x5x4, "ASTC 5x5x4", "ASTC_5x5x4", F::ASTC, 4, 0, 5, 5, 4, 1, true, {0, 0, 0, 0}, Same(kASTCLayout), 2, S::Any, kWorkByChannels},
    {ASTC_5x5x5, "ASTC 5x5x5", "ASTC_5x5x5", F::ASTC, 4, 0, 5, 5, 5, 1, true, {0, 0, 0, 0}, Same(kASTCLayout), 2, S::Any, kWorkByChannels},
    {ASTC_6x5x5, "ASTC 6x5x5", "ASTC_6x5x5", F::ASTC, 4, 0, 6, 5, 5, 1, true, {0, 0, 0, 0}, Same(kASTCLayout), 2, S::Any, kWorkByChannels},
    {ASTC_6x6x5, "ASTC 6x6x5", "ASTC_6x6x5", F::ASTC, 4, 0, 6, 6, 5, 1, true, {0, 0, 0, 0}, Same(kASTCLayout), 2, S::Any, kWorkByChannels},
    {ASTC_6x6x6, "ASTC 6x6x6", "ASTC_6x6x6", F::ASTC, 4, 0, 6, 6, 6, 1, true, {0, 0, 0, 0}, Same(kASTCLayout), 2, S::Any, kWorkByChannels},
    {BASISU_ETC1S, "BASISU ETC1S", "BASISU_ETC1S", F::BASISU, 4, 4, 4, 4, 1, 1, true, {0, 0, 0, 0}, Same(kBytes), 2, S::Any, kWorkByChannels, {}, 16384},
    {BASISU_UASTC, "BASISU UASTC", "BASISU_UASTC", F::BASISU, 4, 8, 4, 4, 1, 1, true, {0, 0, 0, 0}, Same(kBytes), 2, S::Any, kWorkByChannels},
    {RGBM, "RGBM", "RGBM", F::None, 3, 32, 1, 1, 1, 1, false, {8, 8, 8, 0}, Same(kBytes), 4, S::WholeBlocks, Fixed(RGB32, SignedFloat), Packed({E::R, E::G, E::B, E::M}, {8, 8, 8, 8}, 0, false, NumVarTypes, 4, 32)},
    {RGBD, "RGBD", "RGBD", F::None, 3, 32, 1, 1, 1, 1, false, {8, 8, 8, 0}, Same(kBytes), 4, S::WholeBlocks, Fixed(RGB32, SignedFloat), Packed({E::R, E::G, E::B, E::D}, {8, 8, 8, 8}, 0, false, NumVarTypes, 4, 32)},
    {ZYNTCI_HDR_6bpp, "ZYNTCI HDR 6bpp", "ZYNTCI_HDR_6bpp", F::ZYNTCHDR, 3, 6, 16, 8, 1, 1, false, {0, 0, 0, 0}, Same(kHDRLayout), 4, S::PowerOfTwo, Fixed(RGB32, SignedFloat), {}, 0, 1},
    {ZYNTCI_HDR_8bpp, "ZYNTCI HDR 8bpp", "ZYNTCI_HDR_8bpp", F::ZYNTCHDR, 3, 8, 8, 8, 1, 1, false, {0, 0, 0, 0}, Same(kHDRLayout), 4, S::PowerOfTwo, Fixed(RGB32, SignedFloat), {}, 0, 1},
    {ZYNTCII_HDR_6bpp, "ZYNTCII HDR 6bpp", "ZYNTCII_HDR_6bpp", F::ZYNTCHDR, 3, 6, 8, 4, 1, 1, false, {0, 0, 0, 0}, Same(kHDRLayout), 4, S::WholeBlocks, Fixed(RGB32, SignedFloat), {}, 0, 2},
    {ZYNTCII_HDR_8bpp, "ZYNTCII HDR 8bpp", "ZYNTCII_HDR_8bpp", F::ZYNTCHDR, 3, 8, 4, 4, 1, 1, false, {0, 0, 0, 0}, Same(kHDRLayout), 4, S::WholeBlocks, Fixed(RGB32, SignedFloat), {}, 0, 2},
    {VYUA10MSB_444, "VYUA10[MSB] 4:4:4", "VYUA10MSB_444", F::None, 4, 64, 1, 1, 1, 1, true, {10, 10, 10, 10}, Same(kBytes), 4, S::WholeBlocks, Fixed(RGBA16, UnsignedShortNorm), Packed({E::A, E::U, E::Y, E::V}, {10, 10, 10, 10}, 6, false, UnsignedShortNorm, 4, 64)},
    {VYUA10LSB_444, "VYUA10[LSB] 4:4:4", "VYUA10LSB_444", F::None, 4, 64, 1, 1, 1, 1, true, {10, 10, 10, 10}, Same(kBytes), 4, S::WholeBlocks, Fixed(RGBA16, UnsignedShortNorm), Packed({E::A, E::U, E::Y, E::V}, {10, 10, 10, 10}, 6, true, UnsignedShortNorm, 4, 64)},
    {VYUA12MSB_444, "VYUA12[MSB] 4:4:4", "VYUA12MSB_444", F::None, 4, 64, 1, 1, 1, 1, true, {12, 12, 12, 12}, Same(kBytes), 4, S::WholeBlocks, Fixed(RGBA16, UnsignedShortNorm), Packed({E::A, E::U, E::Y, E::V}, {12, 12, 12, 12}, 4, false, UnsignedShortNorm, 4, 64)},
    {VYUA12LSB_444, "VYUA12[LSB] 4:4:4", "VYUA12LSB_444", F::None, 4, 64, 1, 1, 1, 1, true, {12, 12, 12, 12}, Same(kBytes), 4, S::WholeBlocks, Fixed(RGBA16, UnsignedShortNorm), Packed({E::A, E::U, E::Y, E::V}, {12, 12, 12, 12}, 4, true, UnsignedShortNorm, 4, 64)},
    {UYV10A2_444, "UYV10A2 4:4:4 (Y410)", "UYV10A2_444", F::None, 4, 32, 1, 1, 1, 1, true, {10, 10, 10, 2}, Same(kBytes), 4, S::WholeBlocks, Fixed(RGBA16, UnsignedShortNorm), Packed({E::A, E::V, E::Y, E::U}, {2, 10, 10, 10}, 0, false, UnsignedIntegerNorm, 4, 32)},
    {UYVA16_444, "UYVA16 4:4:4 (Y416)", "UYVA16_444", F::None, 4, 64, 1, 1, 1, 1, true, {16, 16, 16, 16}, Same(kBytes), 4, S::WholeBlocks, Fixed(RGBA16, UnsignedShortNorm), Packed({E::U, E::Y, E::V, E::A}, {16, 16, 16, 16}, 0, false, UnsignedShortNorm, 4, 64)},
    {YUYV16_422, "YUYV16 4:2:2 (Y216)", "YUYV16_422", F::None, 3, 32, 2, 1, 1, 1, false, {16, 16, 16, 0}, Same(kBytes), 4, S::WholeBlocks, Fixed(RGB16, UnsignedShortNorm), Packed({E::Y, E::U, E::Y1, E::V}, {16, 16, 16, 16}, 0, false, UnsignedShortNorm, 4, 64)},
    {UYVY16_422, "UYVY16 4:2:2", "UYVY16_422", F::None, 3, 32, 2, 1, 1, 1, false, {16, 16, 16, 0}, Same(kBytes), 4, S::WholeBlocks, Fixed(RGB16, UnsignedShortNorm), Packed({E::U, E::Y, E::V, E::Y1}, {16, 16, 16, 16}, 0, false, UnsignedShortNorm, 4, 64)},
    {YUYV10MSB_422, "YUYV10[MSB] 4:2:2 (Y210)", "YUYV10MSB_422", F::None, 3, 32, 2, 1, 1, 1, false, {10, 10, 10, 0}, Same(kBytes), 4, S::WholeBlocks, Fixed(RGB16, UnsignedShortNorm), Packed({E::V, E::Y1, E::U, E::Y}, {10, 10, 10, 10}, 6, false, UnsignedShortNorm, 4, 64)},
    {YUYV10LSB_422, "YUYV10[LSB] 4:2:2", "YUYV10LSB_422", F::None, 3, 32, 2, 1, 1, 1, false, {10, 10, 10, 0}, Same(kBytes), 4, S::WholeBlocks, Fixed(RGB16, UnsignedShortNorm), Packed({E::V, E::Y1, E::U, E::Y}, {10, 10, 10, 10}, 6, true, UnsignedShortNorm, 4, 64)},
    {UYVY10MSB_422, "UYVY10[MSB] 4:2:2", "UYVY10MSB_422", F::None, 3, 32, 2, 1, 1, 1, false, {10, 10, 10, 0}, Same(kBytes), 4, S::WholeBlocks, Fixed(RGB16, UnsignedShortNorm), Packed({E::Y1, E::V, E::Y, E::U}, {10, 10, 10, 10}, 6, false, UnsignedShortNorm, 4, 64)},
    {UYVY10LSB_422, "UYVY10[LSB] 4:2:2", "UYVY10LSB_422", F::None, 3, 32, 2, 1, 1, 1, false, {10, 10, 10, 0}, Same(kBytes), 4, S::WholeBlocks, Fixed(RGB16, UnsignedShortNorm), Packed({E::Y1, E::V, E::Y, E::U}, {10, 10, 10, 10}, 6, true, UnsignedShortNorm, 4, 64)},
    {YUYV12MSB_422, "YUYV12[MSB] 4:2:2", "YUYV12MSB_422", F::None, 3, 32, 2, 1, 1, 1, false, {12, 12, 12, 0}, Same(kBytes), 4, S::WholeBlocks, Fixed(RGB16, UnsignedShortNorm), Packed({E::V, E::Y1, E::U, E::Y}, {12, 12, 12, 12}, 4, false, UnsignedShortNorm, 4, 64)},
    {YUYV12LSB_422, "YUYV12[LSB] 4:2:2", "YUYV12LSB_422", F::None, 3, 32, 2, 1, 1, 1, false, {12, 12, 12, 0}, Same(kBytes), 4, S::WholeBlocks, Fixed(RGB16, UnsignedShortNorm), Packed({E::V, E::Y1, E::U, E::Y}, {12, 12, 12, 12}, 4, true, UnsignedShortNorm, 4, 64)},
    {UYVY12MSB_422, "UYVY12[MSB] 4:2:2", "UYVY12MSB_422", F::None, 3, 32, 2, 1, 1, 1, false, {12, 12, 12, 0}, Same(kBytes), 4, S::WholeBlocks, Fixed(RGB16, UnsignedShortNorm), Packed({E::Y1, E::V, E::Y, E::U}, {12, 12, 12, 12}, 4, false, UnsignedShortNorm, 4, 64)},
    {UYVY12LSB_422, "UYVY12[LSB] 4:2:2", "UYVY12LSB_422", F::None, 3, 32, 2, 1, 1, 1, false, {12, 12, 12, 0}, Same(kBytes), 4, S::WholeBlocks, Fixed(RGB16, UnsignedShortNorm), Packed({E::Y1, E::V, E::Y, E::U}, {12, 12, 12, 12}, 4, true, UnsignedShortNorm, 4, 64)},
    {YUV_3Plane_444, "YUV 3-Plane 4:4:4", "YUV_3P_444", F::None, 3, 24, 1, 1, 1, 3, false, {8, 8, 8, 0}, Same(kBytes), 4, S::WholeBlocks, Fixed(RGB8, UnsignedByteNorm), Packed({E::Y, E::U, E::V}, {8, 8, 8}, 0, false, NumVarTypes, 3, 24)},
    {YUV10MSB_3Plane_444, "YUV10[MSB] 3-Plane 4:4:4", "YUV10MSB_3P_444", F::None, 3, 48, 1, 1, 1, 3, false, {10, 10, 10, 0}, Same(kBytes), 4, S::WholeBlocks, Fixed(RGB16, UnsignedShortNorm), Packed({E::Y, E::U, E::V}, {10, 10, 10}, 6, false, UnsignedShortNorm, 3, 48)},
    {YUV10LSB_3Plane_444, "YUV10[LSB] 3-Plane 4:4:4", "YUV10LSB_3P_444", F::None, 3, 48, 1, 1, 1, 3, false, {10, 10, 10, 0}, Same(kBytes), 4, S::WholeBlocks, Fixed(RGB16, UnsignedShortNorm), Packed({E::Y, E::U, E::V}, {10, 10, 10}, 6, true, UnsignedShortNorm, 3, 48)},
    {YUV12MSB_3Plane_444, "YUV12[MSB] 3-Plane 4:4:4", "YUV12MSB_3P_444", F::None, 3, 48, 1, 1, 1, 3, false, {12, 12, 12, 0}, Same(kBytes), 4, S::WholeBlocks, Fixed(RGB16, UnsignedShortNorm), Packed({E::Y, E::U, E::V}, {12, 12, 12}, 4, false, UnsignedShortNorm, 3, 48)},
    {YUV12LSB_3Plane_444, "YUV12[LSB] 3-Plane 4:4:4", "YUV12LSB_3P_444", F::None, 3, 48, 1, 1, 1, 3, false, {12, 12, 12, 0}, Same(kBytes), 4, S::WholeBlocks, Fixed(RGB16, UnsignedShortNorm), Packed({E::Y, E::U, E::V}, {12, 12, 12}, 4, true, UnsignedShortNorm, 3, 48)},
    {YUV16_3Plane_444, "YUV16 3-Plane 4:4:4", "YUV16_3P_444", F::None, 3, 48, 1, 1, 1, 3, false, {16, 16, 16, 0}, Same(kBytes), 4, S::WholeBlocks, Fixed(RGB16, UnsignedShortNorm), Packed({E::Y, E::U, E::V}, {16, 16, 16}, 0, false, UnsignedShortNorm, 3, 48)},
    {YUV_3Plane_422, "YUV 3-Plane 4:2:2", "YUV_3P_422", F::None, 3, 16, 2, 1, 1, 3, false, {8, 8, 8, 0}, Same(kBytes), 4, S::WholeBlocks, Fixed(RGB8, UnsignedByteNorm), Packed({E::Y, E::U, E::V}, {8, 8, 8}, 0, false, NumVarTypes, 3, 16)},
    {YUV10MSB_3Plane_422, "YUV10[MSB] 3-Plane 4:2:2", "YUV10MSB_3P_422", F::None, 3, 32, 2, 1, 1, 3, false, {10, 10, 10, 0}, Same(kBytes), 4, S::WholeBlocks, Fixed(RGB16, UnsignedShortNorm), Packed({E::Y, E::U, E::V}, {10, 10, 10}, 6, false, UnsignedShortNorm, 3, 32)},
    {YUV10LSB_3Plane_422, "YUV10[LSB] 3-Plane 4:2:2", "YUV10LSB_3P_422", F::None, 3, 32, 2, 1, 1, 3, false, {10, 10, 10, 0}, Same(kBytes), 4, S::WholeBlocks, Fixed(RGB16, UnsignedShortNorm), Packed({E::Y, E::U, E::V}, {10, 10, 10}, 6, true, UnsignedShortNorm, 3, 32)},
    {YUV12MSB_3Plane_422, "YUV12[MSB] 3-Plane 4:2:2", "YUV12MSB_3P_422", F::None, 3, 32, 2, 1, 1, 3, false, {12, 12, 12, 0}, Same(kBytes), 4, S::WholeBlocks, Fixed(RGB16, UnsignedShortNorm), Packed({E::Y, E::U, E::V}, {12, 12, 12}, 4, false, UnsignedShortNorm, 3, 32)},
    {YUV12LSB_3Plane_422, "YUV12[LSB] 3-Plane 4:2:2", "YUV12LSB_3P_422", F::None, 3, 32, 2, 1, 1, 3, false, {12, 12, 12, 0}, Same(kBytes), 4, S::WholeBlocks, Fixed(RGB16, UnsignedShortNorm), Packed({E::Y, E::U, E::V}, {12, 12, 12}, 4, true, UnsignedShortNorm, 3, 32)},
    {YUV16_3Plane_422, "YUV16 3-Plane 4:2:2", "YUV16_3P_422", F::None, 3, 32, 2, 1, 1, 3, false, {16, 16, 16, 0}, Same(kBytes), 4, S::WholeBlocks, Fixed(RGB16, UnsignedShortNorm), Packed({E::Y, E::U, E::V}, {16, 16, 16}, 0, false, UnsignedShortNorm, 3, 32)},
    {YUV_3Plane_420, "YUV 3-Plane 4:2:0", "YUV_3P_420", F::None, 3, 12, 2, 2, 1, 3, false, {8, 8, 8, 0}, Same(kBytes), 4, S::WholeBlocks, Fixed(RGB8, UnsignedByteNorm), Packed({E::Y, E::U, E::V}, {8, 8, 8}, 0, false, NumVarTypes, 3, 16)},
    {YUV10MSB_3Plane_420, "YUV10[MSB] 3-Plane 4:2:0", "YUV10MSB_3P_420", F::None, 3, 24, 2, 2, 1, 3, false, {10, 10, 10, 0}, Same(kBytes), 4, S::WholeBlocks, Fixed(RGB16, UnsignedShortNorm), Packed({E::Y, E::U, E::V}, {10, 10, 10}, 6, false, UnsignedShortNorm, 3, 24)},
    {YUV10LSB_3Plane_420, "YUV10[LSB] 3-Plane 4:2:0", "YUV10LSB_3P_420", F::None, 3, 24, 2, 2, 1, 3, false, {10, 10, 10, 0}, Same(kBytes), 4, S::WholeBlocks, Fixed(RGB16, UnsignedShortNorm), Packed({E::Y, E::U, E::V}, {10, 10, 10}, 6, true, UnsignedShortNorm, 3, 24)},
    {YUV12MSB_3Plane_420, "YUV12[MSB] 3-Plane 4:2:0", "YUV12MSB_3P_420", F::None, 3, 24, 2, 2, 1, 3, false, {12, 12, 12, 0}, Same(kBytes), 4, S::WholeBlocks, Fixed(RGB16, UnsignedShortNorm), Packed({E::Y, E::U, E::V}, {12, 12, 12}, 4, false, UnsignedShortNorm, 3, 24)},
    {YUV12LSB_3Plane_420, "YUV12[LSB] 3-Plane 4:2:0", "YUV12LSB_3P_420", F::None, 3, 24, 2, 2, 1, 3, false, {12, 12, 12, 0}, Same(kBytes), 4, S::WholeBlocks, Fixed(RGB16, UnsignedShortNorm), Packed({E::Y, E::U, E::V}, {12, 12, 12}, 4, true, UnsignedShortNorm, 3, 24)},
    {YUV16_3Plane_420, "YUV16 3-Plane 4:2:0", "YUV16_3P_420", F::None, 3, 24, 2, 2, 1, 3, false, {16, 16, 16, 0}, Same(kBytes), 4, S::WholeBlocks, Fixed(RGB16, UnsignedShortNorm), Packed({E::Y, E::U, E::V}, {16, 16, 16}, 0, false, UnsignedShortNorm, 3, 24)},
    {YVU_3Plane_420, "YVU 3-Plane 4:2:0", "YVU_3P_420", F::None, 3, 12, 2, 2, 1, 3, false, {8, 8, 8, 0}, Same(kBytes), 4, S::WholeBlocks, Fixed(RGB8, UnsignedByteNorm), Packed({E::Y, E::V, E::U}, {8, 8, 8}, 0, false, NumVarTypes, 3, 16)},
    {YUV_2Plane_422, "YUV 2-Plane 4:2:2 (P208)", "YUV_2P_422", F::None, 3, 16, 2, 1, 1, 2, false, {8, 8, 8, 0}, Same(kBytes), 4, S::WholeBlocks, Fixed(RGB8, UnsignedByteNorm), Packed({E::Y, E::U, E::V}, {8, 8, 8}, 0, false, NumVarTypes, 3, 16)},
    {YUV10MSB_2Plane_422, "YUV10[MSB] 2-Plane 4:2:2 (P210)", "YUV10MSB_2P_422", F::None, 3, 32, 2, 1, 1, 2, false, {10, 10, 10, 0}, Same(kBytes), 4, S::WholeBlocks, Fixed(RGB16, UnsignedShortNorm), Packed({E::Y, E::U, E::V}, {10, 10, 10}, 6, false, UnsignedShortNorm, 3, 32)},
    {YUV10LSB_2Plane_422, "YUV10[LSB] 2-Plane 4:2:2", "YUV10LSB_2P_422", F::None, 3, 32, 2, 1, 1, 2, false, {10, 10, 10, 0}, Same(kBytes), 4, S::WholeBlocks, Fixed(RGB16, UnsignedShortNorm), Packed({E::Y, E::U, E::V}, {10, 10, 10}, 6, true, UnsignedShortNorm, 3, 32)},
    {YUV12MSB_2Plane_422, "YUV12[MSB] 2-Plane 4:2:2", "YUV12MSB_2P_422", F::None, 3, 32, 2, 1, 1, 2, false, {12, 12, 12, 0}, Same(kBytes), 4, S::WholeBlocks, Fixed(RGB16, UnsignedShortNorm), Packed({E::Y, E::U, E::V}, {12, 12, 12}, 4, false, UnsignedShortNorm, 3, 32)},
    {YUV12LSB_2Plane_422, "YUV12[LSB] 2-Plane 4:2:2", "YUV12LSB_2P_422", F::None, 3, 32, 2, 1, 1, 2, false, {12, 12, 12, 0}, Same(kBytes), 4, S::WholeBlocks, Fixed(RGB16, UnsignedShortNorm), Packed({E::Y, E::U, E::V}, {12, 12, 12}, 4, true, UnsignedShortNorm, 3, 32)},
    {YUV16_2Plane_422, "YUV16 2-Plane 4:2:2 (P216)", "YUV16_2P_422", F::None, 3, 32, 2, 1, 1, 2, false, {16, 16, 16, 0}, Same(kBytes), 4, S::WholeBlocks, Fixed(RGB16, UnsignedShortNorm), Packed({E::Y, E::U, E::V}, {16, 16, 16}, 0, false, UnsignedShortNorm, 3, 32)},
    {YUV_2Plane_420, "YUV 2-Plane 4:2:0 (NV12)", "YUV_2P_420", F::None, 3, 12, 2, 2, 1, 2, false, {8, 8, 8, 0}, Same(kBytes), 4, S::WholeBlocks, Fixed(RGB8, UnsignedByteNorm), Packed({E::Y, E::U, E::V}, {8, 8, 8}, 0, false, NumVarTypes, 3, 16)},
    {YUV10MSB_2Plane_420, "YUV10[MSB] 2-Plane 4:2:0 (P010)", "YUV10MSB_2P_420", F::None, 3, 24, 2, 2, 1, 2, false, {10, 10, 10, 0}, Same(kBytes), 4, S::WholeBlocks, Fixed(RGB16, UnsignedShortNorm), Packed({E::Y, E::U, E::V}, {10, 10, 10}, 6, false, UnsignedShortNorm, 3, 24)},
    {YUV10LSB_2Plane_420, "YUV10[LSB] 2-Plane 4:2:0", "YUV10LSB_2P_420", F::None, 3, 24, 2, 2, 1, 2, false, {10, 10, 10, 0}, Same(kBytes), 4, S::WholeBlocks, Fixed(RGB16, UnsignedShortNorm), Packed({E::Y, E::U, E::V}, {10, 10, 10}, 6, true, UnsignedShortNorm, 3, 24)},
    {YUV12MSB_2Plane_420, "YUV12[MSB] 2-Plane 4:2:0", "YUV12MSB_2P_420", F::None, 3, 24, 2, 2, 1, 2, false, {12, 12, 12, 0}, Same(kBytes), 4, S::WholeBlocks, Fixed(RGB16, UnsignedShortNorm), Packed({E::Y, E::U, E::V}, {12, 12, 12}, 4, false, UnsignedShortNorm, 3, 24)},
    {YUV12LSB_2Plane_420, "YUV12[LSB] 2-Plane 4:2:0", "YUV12LSB_2P_420", F::None, 3, 24, 2, 2, 1, 2, false, {12, 12, 12, 0}, Same(kBytes), 4, S::WholeBlocks, Fixed(RGB16, UnsignedShortNorm), Packed({E::Y, E::U, E::V}, {12, 12, 12}, 4, true, UnsignedShortNorm, 3, 24)},
    {YUV16_2Plane_420, "YUV16 2-Plane 4:2:0 (P016)", "YUV16_2P_420", F::None, 3, 24, 2, 2, 1, 2, false, {16, 16, 16, 0}, Same(kBytes), 4, S::WholeBlocks, Fixed(RGB16, UnsignedShortNorm), Packed({E::Y, E::U, E::V}, {16, 16, 16}, 0, false, UnsignedShortNorm, 3, 24)},
    {YUV_2Plane_444, "YUV 2-Plane 4:4:4", "YUV_2P_444", F::None, 3, 24, 1, 1, 1, 2, false, {8, 8, 8, 0}, Same(kBytes), 4, S::WholeBlocks, Fixed(RGB8, UnsignedByteNorm), Packed({E::Y, E::U, E::V}, {8, 8, 8}, 0, false, NumVarTypes, 3, 24)},
    {YVU_2Plane_444, "YVU 2-Plane 4:4:4", "YVU_2P_444", F::None, 3, 24, 1, 1, 1, 2, false, {8, 8, 8, 0}, Same(kBytes), 4, S::WholeBlocks, Fixed(RGB8, UnsignedByteNorm), Packed({E::Y, E::V, E::U}, {8, 8, 8}, 0, false, NumVarTypes, 3, 24)},
    {YUV10MSB_2Plane_444, "YUV10[MSB] 2-Plane 4:4:4", "YUV10MSB_2P_444", F::None, 3, 48, 1, 1, 1, 2, false, {10, 10, 10, 0}, Same(kBytes), 4, S::WholeBlocks, Fixed(RGB16, UnsignedShortNorm), Packed({E::Y, E::U, E::V}, {10, 10, 10}, 6, false, UnsignedShortNorm, 3, 48)},
    {YUV10LSB_2Plane_444, "YUV10[LSB] 2-Plane 4:4:4", "YUV10LSB_2P_444", F::None, 3, 48, 1, 1, 1, 2, false, {10, 10, 10, 0}, Same(kBytes), 4, S::WholeBlocks, Fixed(RGB16, UnsignedShortNorm), Packed({E::Y, E::U, E::V}, {10, 10, 10}, 6, true, UnsignedShortNorm, 3, 48)},
    {YVU10MSB_2Plane_444, "YVU10[MSB] 2-Plane 4:4:4", "YVU10MSB_2P_444", F::None, 3, 48, 1, 1, 1, 2, false, {10, 10, 10, 0}, Same(kBytes), 4, S::WholeBlocks, Fixed(RGB16, UnsignedShortNorm), Packed({E::Y, E::V, E::U}, {10, 10, 10}, 6, false, UnsignedShortNorm, 3, 48)},
    {YVU10LSB_2Plane_444, "YVU10[LSB] 2-Plane 4:4:4", "YVU10LSB_2P_444", F::None, 3, 48, 1, 1, 1, 2, false, {10, 10, 10, 0}, Same(kBytes), 4, S::WholeBlocks, Fixed(RGB16, UnsignedShortNorm), Packed({E::Y, E::V, E::U}, {10, 10, 10}, 6, true, UnsignedShortNorm, 3, 48)},
    {YVU_2Plane_422, "YVU 2-Plane 4:2:2", "YVU_2P_422", F::None, 3, 16, 2, 1, 1, 2, false, {8, 8, 8, 0}, Same(kBytes), 4, S::WholeBlocks, Fixed(RGB8, UnsignedByteNorm), Packed({E::Y, E::V, E::U}, {8, 8, 8}, 0, false, NumVarTypes, 3, 16)},
    {YVU10MSB_2Plane_422, "YVU10[MSB] 2-Plane 4:2:2", "YVU10MSB_2P_422", F::None, 3, 32, 2, 1, 1, 2, false, {10, 10, 10, 0}, Same(kBytes), 4, S::WholeBlocks, Fixed(RGB16, UnsignedShortNorm), Packed({E::Y, E::V, E::U}, {10, 10, 10}, 6, false, UnsignedShortNorm, 3, 32)},
    {YVU10LSB_2Plane_422, "YVU10[LSB] 2-Plane 4:2:2", "YVU10LSB_2P_422", F::None, 3, 32, 2, 1, 1, 2, false, {10, 10, 10, 0}, Same(kBytes), 4, S::WholeBlocks, Fixed(RGB16, UnsignedShortNorm), Packed({E::Y, E::V, E::U}, {10, 10, 10}, 6, true, UnsignedShortNorm, 3, 32)},
    {YVU_2Plane_420, "YVU 2-Plane 4:2:0 (NV21)", "YVU_2P_420", F::None, 3, 12, 2, 2, 1, 2, false, {8, 8, 8, 0}, Same(kBytes), 4, S::WholeBlocks, Fixed(RGB8, UnsignedByteNorm), Packed({E::Y, E::V, E::U}, {8, 8, 8}, 0, false, NumVarTypes, 3, 16)},
    {YVU10MSB_2Plane_420, "YVU10[MSB] 2-Plane 4:2:0", "YVU10MSB_2P_420", F::None, 3, 24, 2, 2, 1, 2, false, {10, 10, 10, 0}, Same(kBytes), 4, S::WholeBlocks, Fixed(RGB16, UnsignedShortNorm), Packed({E::Y, E::V, E::U}, {10, 10, 10}, 6, false, UnsignedShortNorm, 3, 24)},
    {YVU10LSB_2Plane_420, "YVU10[LSB] 2-Plane 4:2:0", "YVU10LSB_2P_420", F::None, 3, 24, 2, 2, 1, 2, false, {10, 10, 10, 0}, Same(kBytes), 4, S::WholeBlocks, Fixed(RGB16, UnsignedShortNorm), Packed({E::Y, E::V, E::U}, {10, 10, 10}, 6, true, UnsignedShortNorm, 3, 24)},
    {FirstUnsized, nullptr, nullptr, F::Unsized, 1, 8, 1, 1, 1, 1, true, {0, 0, 0, 0}, Same(Keep(L('a', 'x', 0, 0, 8, 24, 0, 0))), 4, S::WholeBlocks, Fixed(L('a', 0, 0, 0, 8, 0, 0, 0), UnsignedByteNorm)},
    {701, nullptr, nullptr, F::Unsized, 1, 8, 1, 1, 1, 1, true, {0, 0, 0, 0}, Same(Keep(L('a', 'x', 0, 0, 8, 24, 0, 0))), 4, S::WholeBlocks, Fixed(L('a', 0, 0, 0, 8, 0, 0, 0), UnsignedByteNorm)},
    {702, nullptr, nullptr, F::Unsized, 1, 8, 1, 1, 1, 1, true, {0, 0, 0, 0}, Same(Keep(L('a', 'x', 0, 0, 8, 24, 0, 0))), 4, S::WholeBlocks, Fixed(L('a', 0, 0, 0, 8, 0, 0, 0), UnsignedByteNorm)},
    {703, nullptr, nullptr, F::Unsized, 1, 8, 1, 1, 1, 1, false, {0, 0, 0, 0}, Same(SignedByteWhenSigned(L('r', 0, 0, 0, 8, 0, 0, 0))), 4, S::WholeBlocks, kWorkByChannels},
    {704, nullptr, nullptr, F::Unsized, 1, 8, 1, 1, 1, 1, false, {0, 0, 0, 0}, Same(SignedByteWhenSigned(L('r', 0, 0, 0, 8, 0, 0, 0))), 4, S::WholeBlocks, kWorkByChannels},
    {705, nullptr, nullptr, F::Unsized, 1, 8, 1, 1, 1, 1, false, {0, 0, 0, 0}, Same(SignedByteWhenSigned(L('r', 0, 0, 0, 8, 0, 0, 0))), 4, S::WholeBlocks, kWorkByChannels},
    {706, nullptr, nullptr, F::Unsized, 1, 16, 1, 1, 1, 1, false, {0, 0, 0, 0}, Same(Fixed(L('r', 0, 0, 0, 16, 0, 0, 0), UnsignedShortNorm)), 4, S::WholeBlocks, kWorkByChannels},
    {707, nullptr, nullptr, F::Unsized, 1, 16, 1, 1, 1, 1, false, {0, 0, 0, 0}, Same(Fixed(L('r', 0, 0, 0, 16, 0, 0, 0), UnsignedShortNorm)), 4, S::WholeBlocks, kWorkByChannels},
    {708, nullptr, nullptr, F::Unsized, 1, 16, 1, 1, 1, 1, false, {0, 0, 0, 0}, Same(Fixed(L('r', 0, 0, 0, 16, 0, 0, 0), UnsignedShortNorm)), 4, S::WholeBlocks, kWorkByChannels},
    {709, nullptr, nullptr, F::Unsized, 1, 32, 1, 1, 1, 1, false, {0, 0, 0, 0}, Same(Fixed(L('r', 0, 0, 0, 32, 0, 0, 0), UnsignedIntegerNorm)), 4, S::WholeBlocks, kWorkByChannels},
    {710, nullptr, nullptr, F::Unsized, 1, 32, 1, 1, 1, 1, false, {0, 0, 0, 0}, Same(Fixed(L('r', 0, 0, 0, 32, 0, 0, 0), UnsignedIntegerNorm)), 4, S::WholeBlocks, kWorkByChannels},
    {711, nullptr, nullptr, F::Unsized, 1, 32, 1, 1, 1, 1, false, {0, 0, 0, 0}, Same(Fixed(L('r', 0, 0, 0, 32, 0, 0, 0), UnsignedIntegerNorm)), 4, S::WholeBlocks, kWorkByChannels},
    {712, nullptr, nullptr, F::Unsized, 2, 16, 1, 1, 1, 1, false, {0, 0, 0, 0}, Same(SignedByteWhenSigned(L('r', 'g', 0, 0, 8, 8, 0, 0))), 4, S::WholeBlocks, kWorkByChannels},
    {713, nullptr, nullptr, F::Unsized, 2, 16, 1, 1, 1, 1, false, {0, 0, 0, 0}, Same(SignedByteWhenSigned(L('r', 'g', 0, 0, 8, 8, 0, 0))), 4, S::WholeBlocks, kWorkByChannels},
    {714, nullptr, nullptr, F::Unsized, 2, 16, 1, 1, 1, 1, false, {0, 0, 0, 0}, Same(SignedByteWhenSigned(L('r', 'g', 0, 0, 8, 8, 0, 0))), 4, S::WholeBlocks, kWorkByChannels},
    {715, nullptr, nullptr, F::Unsized, 2, 32, 1, 1, 1, 1, false, {0, 0, 0, 0}, Same(Fixed(L('r', 'g', 0, 0, 16, 16, 0, 0), UnsignedShortNorm)), 4, S::WholeBlocks, kWorkByChannels},
    {716, nullptr, nullptr, F::Unsized, 2, 32, 1, 1, 1, 1, false, {0, 0, 0, 0}, Same(Fixed(L('r', 'g', 0, 0, 16, 16, 0, 0), UnsignedShortNorm)), 4, S::WholeBlocks, kWorkByChannels},
    {717, nullptr, nullptr, F::Unsized, 2, 32, 1, 1, 1, 1, false, {0, 0, 0, 0}, Same(Fixed(L('r', 'g', 0, 0, 16, 16, 0, 0), UnsignedShortNorm)), 4, S::WholeBlocks, kWorkByChannels},
    {718, nullptr, nullptr, F::Unsized, 2, 64, 1, 1, 1, 1, false, {0, 0, 0, 0}, Same(Fixed(L('r', 'g', 0, 0, 32, 32, 0, 0), UnsignedIntegerNorm)), 4, S::WholeBlocks, kWorkByChannels},
    {719, nullptr, nullptr, F::Unsized, 2, 64, 1, 1, 1, 1, false, {0, 0, 0, 0}, Same(Fixed(L('r', 'g', 0, 0, 32, 32, 0, 0), UnsignedIntegerNorm)), 4, S::WholeBlocks, kWorkByChannels},
    {720, nullptr, nullptr, F::Unsized, 2, 64, 1, 1, 1, 1, false, {0, 0, 0, 0}, Same(Fixed(L('r', 'g', 0, 0, 32, 32, 0, 0), UnsignedIntegerNorm)), 4, S::WholeBlocks, kWorkByChannels},
    {721, nullptr, nullptr, F::Unsized, 3, 24, 1, 1, 1, 1, false, {0, 0, 0, 0}, Same(Keep(L('r', 'g', 'b', 0, 8, 8, 8, 0))), 4, S::WholeBlocks, kWorkByChannels},
    {722, nullptr, nullptr, F::Unsized, 3, 24, 1, 1, 1, 1, false, {0, 0, 0, 0}, Same(Keep(L('r', 'g', 'b', 0, 8, 8, 8, 0))), 4, S::WholeBlocks, kWorkByChannels},
    {723, nullptr, nullptr, F::Unsized, 3, 24, 1, 1, 1, 1, false, {0, 0, 0, 0}, Same(Keep(L('r', 'g', 'b', 0, 8, 8, 8, 0))), 4, S::WholeBlocks, kWorkByChannels},
    {724, nullptr, nullptr, F::Unsized, 3, 48, 1, 1, 1, 1, false, {0, 0, 0, 0}, Same(Fixed(L('r', 'g', 'b', 0, 16, 16, 16, 0), UnsignedShortNorm)), 4, S::WholeBlocks, kWorkByChannels},
    {725, nullptr, nullptr, F::Unsized, 3, 48, 1, 1, 1, 1, false, {0, 0, 0, 0}, Same(Fixed(L('r', 'g', 'b', 0, 16, 16, 16, 0), UnsignedShortNorm)), 4, S::WholeBlocks, kWorkByChannels},
    {726, nullptr, nullptr, F::Unsized, 3, 48, 1, 1, 1, 1, false, {0, 0, 0, 0}, Same(Fixed(L('r', 'g', 'b', 0, 16, 16, 16, 0), UnsignedShortNorm)), 4, S::WholeBlocks, kWorkByChannels},
    {727, nullptr, nullptr, F::Unsized, 3, 96, 1, 1, 1, 1, false, {0, 0, 0, 0}, Same(Fixed(L('r', 'g', 'b', 0, 32, 32, 32, 0), UnsignedIntegerNorm)), 4, S::WholeBlocks, kWorkByChannels},
    {728, nullptr, nullptr, F::Unsized, 3, 96, 1, 1, 1, 1, false, {0, 0, 0, 0}, Same(Fixed(L('r', 'g', 'b', 0, 32, 32, 32, 0), UnsignedIntegerNorm)), 4, S::WholeBlocks, kWorkByChannels},
    {729, nullptr, nullptr, F::Unsized, 3, 96, 1, 1, 1, 1, false, {0, 0, 0, 0}, Same(Fixed(L('r', 'g', 'b', 0, 32, 32, 32, 0), UnsignedIntegerNorm)), 4, S::WholeBlocks, kWorkByChannels},
    {730, nullptr, nullptr, F::Unsized, 4, 32, 1, 1, 1, 1, true, {0, 0, 0, 0}, Same(Keep(L('r', 'g', 'b', 'a', 8, 8, 8, 8))), 4, S::WholeBlocks, kWorkByChannels},
    {731, nullptr, nullptr, F::Unsized, 4, 32, 1, 1, 1, 1, true, {0, 0, 0, 0}, Same(Keep(L('r', 'g', 'b', 'a', 8, 8, 8, 8))), 4, S::WholeBlocks, kWorkByChannels},
    {732, nullptr, nullptr, F::Unsized, 4, 32, 1, 1, 1, 1, true, {0, 0, 0, 0}, Same(Keep(L('r', 'g', 'b', 'a', 8, 8, 8, 8))), 4, S::WholeBlocks, kWorkByChannels},
    {733, nullptr, nullptr, F::Unsized, 4, 64, 1, 1, 1, 1, true, {0, 0, 0, 0}, Same(Fixed(L('r', 'g', 'b', 'a', 16, 16, 16, 16), UnsignedShortNorm)), 4, S::WholeBlocks, kWorkByChannels},
    {734, nullptr, nullptr, F::Unsized, 4, 64, 1, 1, 1, 1, true, {0, 0, 0, 0}, Same(Fixed(L('r', 'g', 'b', 'a', 16, 16, 16, 16), UnsignedShortNorm)), 4, S::WholeBlocks, kWorkByChannels},
    {735, nullptr, nullptr, F::Unsized, 4, 64, 1, 1, 1, 1, true, {0, 0, 0, 0}, Same(Fixed(L('r', 'g', 'b', 'a', 16, 16, 16, 16), UnsignedShortNorm)), 4, S::WholeBlocks, kWorkByChannels},
    {736, nullptr, nullptr, F::Unsized, 4, 128, 1, 1, 1, 1, true, {0, 0, 0, 0}, Same(Fixed(L('r', 'g', 'b', 'a', 32, 32, 32, 32), UnsignedIntegerNorm)), 4, S::WholeBlocks, kWorkByChannels},
    {737, nullptr, nullptr, F::Unsized, 4, 128, 1, 1, 1, 1, true, {0, 0, 0, 0}, Same(Fixed(L('r', 'g', 'b', 'a', 32, 32, 32, 32), UnsignedIntegerNorm)), 4, S::WholeBlocks, kWorkByChannels},
    {738, nullptr, nullptr, F::Unsized, 4, 128, 1, 1, 1, 1, true, {0, 0, 0, 0}, Same(Fixed(L('r', 'g', 'b', 'a', 32, 32, 32, 32), UnsignedIntegerNorm)), 4, S::WholeBlocks, kWorkByChannels},
    {739, nullptr, nullptr, F::Unsized, 4, 16, 1, 1, 1, 1, true, {0, 0, 0, 0}, Same(Fixed(L('a', 'r', 'g', 'b', 4, 4, 4, 4), UnsignedShortNorm)), 4, S::WholeBlocks, Fixed(RGBA8, UnsignedByteNorm)},
    {740, nullptr, nullptr, F::Unsized, 4, 16, 1, 1, 1, 1, true, {0, 0, 0, 0}, Same(Fixed(L('a', 'r', 'g', 'b', 4, 4, 4, 4), UnsignedShortNorm)), 4, S::WholeBlocks, Fixed(RGBA8, UnsignedByteNorm)},
    {741, nullptr, nullptr, F::Unsized, 4, 16, 1, 1, 1, 1, true, {0, 0, 0, 0}, Same(Fixed(L('a', 'r', 'g', 'b', 4, 4, 4, 4), UnsignedShortNorm)), 4, S::WholeBlocks, Fixed(RGBA8, UnsignedByteNorm)},
    {742, nullptr, nullptr, F::Unsized, 4, 16, 1, 1, 1, 1, true, {0, 0, 0, 0}, Same(Fixed(L('a', 'r', 'g', 'b', 8, 3, 3, 2), UnsignedShortNorm)), 4, S::WholeBlocks, Fixed(RGBA8, UnsignedByteNorm)},
    {743, nullptr, nullptr, F::Unsized, 4, 16, 1, 1, 1, 1, true, {0, 0, 0, 0}, Same(Fixed(L('a', 'r', 'g', 'b', 8, 3, 3, 2), UnsignedShortNorm)), 4, S::WholeBlocks, Fixed(RGBA8, UnsignedByteNorm)},
    {744, nullptr, nullptr, F::Unsized, 4, 16, 1, 1, 1, 1, true, {0, 0, 0, 0}, Same(Fixed(L('a', 'r', 'g', 'b', 8, 3, 3, 2), UnsignedShortNorm)), 4, S::WholeBlocks, Fixed(RGBA8, UnsignedByteNorm)},
    {745, nullptr, nullptr, F::Unsized, 4, 16, 1, 1, 1, 1, true, {0, 0, 0, 0}, Same(Fixed(L('a', 'r', 'g', 'b', 1, 5, 5, 5), UnsignedShortNorm)), 4, S::WholeBlocks, Fixed(RGBA8, UnsignedByteNorm)},
    {746, nullptr, nullptr, F::Unsized, 4, 16, 1, 1, 1, 1, true, {0, 0, 0, 0}, Same(Fixed(L('a', 'r', 'g', 'b', 1, 5, 5, 5), UnsignedShortNorm)), 4, S::WholeBlocks, Fixed(RGBA8, UnsignedByteNorm)},
    {747, nullptr, nullptr, F::Unsized, 4, 16, 1, 1, 1, 1, true, {0, 0, 0, 0}, Same(Fixed(L('a', 'r', 'g', 'b', 1, 5, 5, 5), UnsignedShortNorm)), 4, S::WholeBlocks, Fixed(RGBA8, UnsignedByteNorm)},
    {748, nullptr, nullptr, F::Unsized, 4, 16, 1, 1, 1, 1, true, {0, 0, 0, 0}, Same(Fixed(L('r', 'g', 'b', 'a', 5, 5, 5, 1), UnsignedShortNorm)), 4, S::WholeBlocks, Fixed(RGBA8, UnsignedByteNorm)},
    {749, nullptr, nullptr, F::Unsized, 4, 16, 1, 1, 1, 1, true, {0, 0, 0, 0}, Same(Fixed(L('r', 'g', 'b', 'a', 5, 5, 5, 1), UnsignedShortNorm)), 4, S::WholeBlocks, Fixed(RGBA8, UnsignedByteNorm)},
    {750, nullptr, nullptr, F::Unsized, 4, 16, 1, 1, 1, 1, true, {0, 0, 0, 0}, Same(Fixed(L('r', 'g', 'b', 'a', 5, 5, 5, 1), UnsignedShortNorm)), 4, S::WholeBlocks, Fixed(RGBA8, UnsignedByteNorm)},
    {751, nullptr, nullptr, F::Unsized, 3, 16, 1, 1, 1, 1, false, {0, 0, 0, 0}, Same(Fixed(L('r', 'g', 'b', 0, 5, 6, 5, 0), UnsignedShortNorm)), 4, S::WholeBlocks, Fixed(RGB8, UnsignedByteNorm)},
    {752, nullptr, nullptr, F::Unsized, 3, 16, 1, 1, 1, 1, false, {0, 0, 0, 0}, Same(Fixed(L('r', 'g', 'b', 0, 5, 6, 5, 0), UnsignedShortNorm)), 4, S::WholeBlocks, Fixed(RGB8, UnsignedByteNorm)},
    {753, nullptr, nullptr, F::Unsized, 3, 16, 1, 1, 1, 1, false, {0, 0, 0, 0}, Same(Fixed(L('r', 'g', 'b', 0, 5, 6, 5, 0), UnsignedShortNorm)), 4, S::WholeBlocks, Fixed(RGB8, UnsignedByteNorm)},
    {754, nullptr, nullptr, F::Unsized, 4, 32, 1, 1, 1, 1, true, {0, 0, 0, 0}, Same(Fixed(L('a', 'b', 'g', 'r', 2, 10, 10, 10), UnsignedIntegerNorm)), 4, S::WholeBlocks, Fixed(RGBA16, UnsignedShortNorm)},
    {755, nullptr, nullptr, F::Unsized, 4, 32, 1, 1, 1, 1, true, {0, 0, 0, 0}, Same(Fixed(L('a', 'b', 'g', 'r', 2, 10, 10, 10), UnsignedIntegerNorm)), 4, S::WholeBlocks, Fixed(RGBA16, UnsignedShortNorm)},
    {756, nullptr, nullptr, F::Unsized, 4, 32, 1, 1, 1, 1, true, {0, 0, 0, 0}, Same(Fixed(L('a', 'b', 'g', 'r', 2, 10, 10, 10), UnsignedIntegerNorm)), 4, S::WholeBlocks, Fixed(RGBA16, UnsignedShortNorm)},
    {757, nullptr, nullptr, F::Unsized, 4, 32, 1, 1, 1, 1, true, {0, 0, 0, 0}, Same(Fixed(L('r', 'b', 'g', 'a', 10, 10, 10, 2), UnsignedIntegerNorm)), 4, S::WholeBlocks, Fixed(RGBA16, UnsignedShortNorm)},
    {758, nullptr, nullptr, F::Unsized, 4, 32, 1, 1, 1, 1, true, {0, 0, 0, 0}, Same(Fixed(L('r', 'b', 'g', 'a', 10, 10, 10, 2), UnsignedIntegerNorm)), 4, S::WholeBlocks, Fixed(RGBA16, UnsignedShortNorm)},
    {759, nullptr, nullptr, F::Unsized, 4, 32, 1, 1, 1, 1, true, {0, 0, 0, 0}, Same(Fixed(L('r', 'b', 'g', 'a', 10, 10, 10, 2), UnsignedIntegerNorm)), 4, S::WholeBlocks, Fixed(RGBA16, UnsignedShortNorm)},
    {760, nullptr, nullptr, F::Unsized, 2, 32, 1, 1, 1, 1, false, {0, 0, 0, 0}, Same(Fixed(L('x', 'd', 0, 0, 8, 24, 0, 0), UnsignedIntegerNorm)), 4, S::WholeBlocks, Fixed(L('d', 0, 0, 0, 32, 0, 0, 0), SignedFloat)},
    {761, nullptr, nullptr, F::Unsized, 2, 32, 1, 1, 1, 1, false, {0, 0, 0, 0}, Same(Fixed(L('x', 'd', 0, 0, 8, 24, 0, 0), UnsignedIntegerNorm)), 4, S::WholeBlocks, Fixed(L('d', 0, 0, 0, 32, 0, 0, 0), SignedFloat)},
    {762, nullptr, nullptr, F::Unsized, 2, 32, 1, 1, 1, 1, false, {0, 0, 0, 0}, Same(Fixed(L('x', 'd', 0, 0, 8, 24, 0, 0), UnsignedIntegerNorm)), 4, S::WholeBlocks, Fixed(L('d', 0, 0, 0, 32, 0, 0, 0), SignedFloat)},
    {763, nullptr, nullptr, F::Unsized, 2, 32, 1, 1, 1, 1, false, {0, 0, 0, 0}, Same(Fixed(L('s', 'd', 0, 0, 8, 24, 0, 0), UnsignedIntegerNorm)), 4, S::WholeBlocks, kWorkDepthStencil},
    {764, nullptr, nullptr, F::Unsized, 2, 32, 1, 1, 1, 1, false, {0, 0, 0, 0}, Same(Fixed(L('s', 'd', 0, 0, 8, 24, 0, 0), UnsignedIntegerNorm)), 4, S::WholeBlocks, kWorkDepthStencil},
    {765, nullptr, nullptr, F::Unsized, 2, 32, 1, 1, 1, 1, false, {0, 0, 0, 0}, Same(Fixed(L('s', 'd', 0, 0, 8, 24, 0, 0), UnsignedIntegerNorm)), 4, S::WholeBlocks, kWorkDepthStencil},
    {766, nullptr, nullptr, F::Unsized, 2, 32, 1, 1, 1, 1, false, {0, 0, 0, 0}, Same(Fixed(L('s', 'x', 0, 0, 8, 24, 0, 0), UnsignedIntegerNorm)), 4, S::WholeBlocks, Fixed(L('s', 0, 0, 0, 8, 0, 0, 0), UnsignedByte)},
    {767, nullptr, nullptr, F::Unsized, 2, 32, 1, 1, 1, 1, false, {0, 0, 0, 0}, Same(Fixed(L('s', 'x', 0, 0, 8, 24, 0, 0), UnsignedIntegerNorm)), 4, S::WholeBlocks, Fixed(L('s', 0, 0, 0, 8, 0, 0, 0), UnsignedByte)},
    {768, nullptr, nullptr, F::Unsized, 2, 32, 1, 1, 1, 1, false, {0, 0, 0, 0}, Same(Fixed(L('s', 'x', 0, 0, 8, 24, 0, 0), UnsignedIntegerNorm)), 4, S::WholeBlocks, Fixed(L('s', 0, 0, 0, 8, 0, 0, 0), UnsignedByte)},
    {769, nullptr, nullptr, F::Unsized, 2, 32, 1, 1, 1, 1, false, {0, 0, 0, 0}, Same(Fixed(L('d', 's', 0, 0, 24, 8, 0, 0), UnsignedIntegerNorm)), 4, S::WholeBlocks, kWorkDepthStencil},
    {770, nullptr, nullptr, F::Unsized, 2, 32, 1, 1, 1, 1, false, {0, 0, 0, 0}, Same(Fixed(L('d', 's', 0, 0, 24, 8, 0, 0), UnsignedIntegerNorm)), 4, S::WholeBlocks, kWorkDepthStencil},
    {771, nullptr, nullptr, F::Unsized, 2, 32, 1, 1, 1, 1, false, {0, 0, 0, 0}, Same(Fixed(L('d', 's', 0, 0, 24, 8, 0, 0), UnsignedIntegerNorm)), 4, S::WholeBlocks, kWorkDepthStencil},
    {772, nullptr, nullptr, F::Unsized, 3, 32, 1, 1, 1, 1, false, {0, 0, 0, 0}, Same(Fixed(SharedExponentR9G9B9E5, UnsignedFloat)), 4, S::WholeBlocks, Fixed(RGB32, SignedFloat)},
    {773, nullptr, nullptr, F::Unsized, 3, 32, 1, 1, 1, 1, false, {0, 0, 0, 0}, Same(Fixed(SharedExponentR9G9B9E5, UnsignedFloat)), 4, S::WholeBlocks, Fixed(RGB32, SignedFloat)},
    {774, nullptr, nullptr, F::Unsized, 3, 32, 1, 1, 1, 1, false, {0, 0, 0, 0}, Same(Fixed(SharedExponentR9G9B9E5, UnsignedFloat)), 4, S::WholeBlocks, Fixed(RGB32, SignedFloat)},
    {775, nullptr, nullptr, F::Unsized, 3, 32, 1, 1, 1, 1, false, {0, 0, 0, 0}, Same(Fixed(L('r', 'g', 'b', 0, 11, 11, 10, 0), UnsignedFloat)), 4, S::WholeBlocks, kWorkByChannels},
    {776, nullptr, nullptr, F::Unsized, 3, 32, 1, 1, 1, 1, false, {0, 0, 0, 0}, Same(Fixed(L('r', 'g', 'b', 0, 11, 11, 10, 0), UnsignedFloat)), 4, S::WholeBlocks, kWorkByChannels},
    {777, nullptr, nullptr, F::Unsized, 3, 32, 1, 1, 1, 1, false, {0, 0, 0, 0}, Same(Fixed(L('r', 'g', 'b', 0, 11, 11, 10, 0), UnsignedFloat)), 4, S::WholeBlocks, kWorkByChannels},
    {778, nullptr, nullptr, F::Unsized, 3, 32, 1, 1, 1, 1, false, {0, 0, 0, 0}, Same(Fixed(L('b', 'g', 'r', 0, 10, 11, 11, 0), UnsignedFloat)), 4, S::WholeBlocks, kWorkByChannels},
    {779, nullptr, nullptr, F::Unsized, 3, 32, 1, 1, 1, 1, false, {0, 0, 0, 0}, Same(Fixed(L('b', 'g', 'r', 0, 10, 11, 11, 0), UnsignedFloat)), 4, S::WholeBlocks, kWorkByChannels},
    {780, nullptr, nullptr, F::Unsized, 3, 32, 1, 1, 1, 1, false, {0, 0, 0, 0}, Same(Fixed(L('b', 'g', 'r', 0, 10, 11, 11, 0), UnsignedFloat)), 4, S::WholeBlocks, kWorkByChannels},
    {781, nullptr, nullptr, F::Unsized, 4, 32, 1, 1, 1, 1, true, {0, 0, 0, 0}, Same(Keep(L('b', 'g', 'r', 'a', 8, 8, 8, 8))), 4, S::WholeBlocks, kWorkByChannels},
    {782, nullptr, nullptr, F::Unsized, 4, 32, 1, 1, 1, 1, true, {0, 0, 0, 0}, Same(Keep(L('b', 'g', 'r', 'a', 8, 8, 8, 8))), 4, S::WholeBlocks, kWorkByChannels},
    {783, nullptr, nullptr, F::Unsized, 4, 32, 1, 1, 1, 1, true, {0, 0, 0, 0}, Same(Keep(L('b', 'g', 'r', 'a', 8, 8, 8, 8))), 4, S::WholeBlocks, kWorkByChannels},
    {784, nullptr, nullptr, F::Unsized, 3, 16, 2, 1, 1, 1, false, {0, 0, 0, 0}, Same(Keep(RGBG8888)), 4, S::WholeBlocks, kWorkByChannels},
    {785, nullptr, nullptr, F::Unsized, 3, 16, 2, 1, 1, 1, false, {0, 0, 0, 0}, Same(Keep(RGBG8888)), 4, S::WholeBlocks, kWorkByChannels},
    {786, nullptr, nullptr, F::Unsized, 3, 16, 2, 1, 1, 1, false, {0, 0, 0, 0}, Same(Keep(RGBG8888)), 4, S::WholeBlocks, kWorkByChannels},
    {787, nullptr, nullptr, F::Unsized, 3, 16, 2, 1, 1, 1, false, {0, 0, 0, 0}, Same(Keep(GRGB8888)), 4, S::WholeBlocks, kWorkByChannels},
    {788, nullptr, nullptr, F::Unsized, 3, 16, 2, 1, 1, 1, false, {0, 0, 0, 0}, Same(Keep(GRGB8888)), 4, S::WholeBlocks, kWorkByChannels},
    {789, nullptr, nullptr, F::Unsized, 3, 16, 2, 1, 1, 1, false, {0, 0, 0, 0}, Same(Keep(GRGB8888)), 4, S::WholeBlocks, kWorkByChannels},
    {790, nullptr, nullptr, F::Unsized, 3, 16, 2, 1, 1, 1, false, {0, 0, 0, 0}, Same(Keep(UYVY)), 4, S::WholeBlocks, kWorkByChannels},
    {791, nullptr, nullptr, F::Unsized, 3, 16, 2, 1, 1, 1, false, {0, 0, 0, 0}, Same(Keep(UYVY)), 4, S::WholeBlocks, kWorkByChannels},
    {792, nullptr, nullptr, F::Unsized, 3, 16, 2, 1, 1, 1, false, {0, 0, 0, 0}, Same(Keep(UYVY)), 4, S::WholeBlocks, kWorkByChannels},
    {793, nullptr, nullptr, F::Unsized, 3, 16, 2, 1, 1, 1, false, {0, 0, 0, 0}, Same(Keep(YUY2)), 4, S::WholeBlocks, kWorkByChannels},
    {794, nullptr, nullptr, F::Unsized, 3, 16, 2, 1, 1, 1, false, {0, 0, 0, 0}, Same(Keep(YUY2)), 4, S::WholeBlocks, kWorkByChannels},
    {795, nullptr, nullptr, F::Unsized, 3, 16, 2, 1, 1, 1, false, {0, 0, 0, 0}, Same(Keep(YUY2)), 4, S::WholeBlocks, kWorkByChannels},
    {796, nullptr, nullptr, F::Unsized, 3, 24, 1, 1, 1, 2, false, {0, 0, 0, 0}, Same(Keep(YUV_2Plane_444)), 4, S::WholeBlocks, kWorkByChannels},
    {797, nullptr, nullptr, F::Unsized, 3, 24, 1, 1, 1, 2, false, {0, 0, 0, 0}, Same(Keep(YUV_2Plane_444)), 4, S::WholeBlocks, kWorkByChannels},
    {798, nullptr, nullptr, F::Unsized, 3, 24, 1, 1, 1, 2, false, {0, 0, 0, 0}, Same(Keep(YUV_2Plane_444)), 4, S::WholeBlocks, kWorkByChannels},
    {799, nullptr, nullptr, F::Unsized, 3, 24, 1, 1, 1, 2, false, {0, 0, 0, 0}, Same(Keep(YVU_2Plane_444)), 4, S::WholeBlocks, kWorkByChannels},
    {800, nullptr, nullptr, F::Unsized, 3, 24, 1, 1, 1, 2, false, {0, 0, 0, 0}, Same(Keep(YVU_2Plane_444)), 4, S::WholeBlocks, kWorkByChannels},
    {801, nullptr, nullptr, F::Unsized, 3, 24, 1, 1, 1, 2, false, {0, 0, 0, 0}, Same(Keep(YVU_2Plane_444)), 4, S::WholeBlocks, kWorkByChannels},
    {802, nullptr, nullptr, F::Unsized, 3, 48, 1, 1, 1, 2, false, {0, 0, 0, 0}, Same(Keep(496)), 4, S::WholeBlocks, kWorkByChannels},
    {803, nullptr, nullptr, F::Unsized, 3, 48, 1, 1, 1, 2, false, {0, 0, 0, 0}, Same(Keep(496)), 4, S::WholeBlocks, kWorkByChannels},
    {804, nullptr, nullptr, F::Unsized, 3, 48, 1, 1, 1, 2, false, {0, 0, 0, 0}, Same(Keep(496)), 4, S::WholeBlocks, kWorkByChannels},
    {805, nullptr, nullptr, F::Unsized, 3, 16, 2, 1, 1, 2, false, {0, 0, 0, 0}, Same(Keep(YUV_2Plane_422)), 4, S::WholeBlocks, kWorkByChannels},
    {806, nullptr, nullptr, F::Unsized, 3, 16, 2, 1, 1, 2, false, {0, 0, 0, 0}, Same(Keep(YUV_2Plane_422)), 4, S::WholeBlocks, kWorkByChannels},
    {807, nullptr, nullptr, F::Unsized, 3, 16, 2, 1, 1, 2, false, {0, 0, 0, 0}, Same(Keep(YUV_2Plane_422)), 4, S::WholeBlocks, kWorkByChannels},
    {808, nullptr, nullptr, F::Unsized, 3, 16, 2, 1, 1, 2, false, {0, 0, 0, 0}, Same(Keep(YVU_2Plane_422)), 4, S::WholeBlocks, kWorkByChannels},
    {809, nullptr, nullptr, F::Unsized, 3, 16, 2, 1, 1, 2, false, {0, 0, 0, 0}, Same(Keep(YVU_2Plane_422)), 4, S::WholeBlocks, kWorkByChannels},
    {810, nullptr, nullptr, F::Unsized, 3, 16, 2, 1, 1, 2, false, {0, 0, 0, 0}, Same(Keep(YVU_2Plane_422)), 4, S::WholeBlocks, kWorkByChannels},
    {811, nullptr, nullptr, F::Unsized, 3, 32, 2, 1, 1, 2, false, {0, 0, 0, 0}, Same(Keep(499)), 4, S::WholeBlocks, kWorkByChannels},
    {812, nullptr, nullptr, F::Unsized, 3, 32, 2, 1, 1, 2, false, {0, 0, 0, 0}, Same(Keep(499)), 4, S::WholeBlocks, kWorkByChannels},
    {813, nullptr, nullptr, F::Unsized, 3, 32, 2, 1, 1, 2, false, {0, 0, 0, 0}, Same(Keep(499)), 4, S::WholeBlocks, kWorkByChannels},
    {814, nullptr, nullptr, F::Unsized, 3, 12, 2, 2, 1, 2, false, {0, 0, 0, 0}, Same(Keep(YUV_2Plane_420)), 4, S::WholeBlocks, kWorkByChannels},
    {815, nullptr, nullptr, F::Unsized, 3, 12, 2, 2, 1, 2, false, {0, 0, 0, 0}, Same(Keep(YUV_2Plane_420)), 4, S::WholeBlocks, kWorkByChannels},
    {816, nullptr, nullptr, F::Unsized, 3, 12, 2, 2, 1, 2, false, {0, 0, 0, 0}, Same(Keep(YUV_2Plane_420)), 4, S::WholeBlocks, kWorkByChannels},
    {817, nullptr, nullptr, F::Unsized, 3, 12, 2, 2, 1, 2, false, {0, 0, 0, 0}, Same(Keep(YVU_2Plane_420)), 4, S::WholeBlocks, kWorkByChannels},
    {818, nullptr, nullptr, F::Unsized, 3, 12, 2, 2, 1, 2, false, {0, 0, 0, 0}, Same(Keep(YVU_2Plane_420)), 4, S::WholeBlocks, kWorkByChannels},
    {819, nullptr, nullptr, F::Unsized, 3, 12, 2, 2, 1, 2, false, {0, 0, 0, 0}, Same(Keep(YVU_2Plane_420)), 4, S::WholeBlocks, kWorkByChannels},
    {820, nullptr, nullptr, F::Unsized, 3, 24, 2, 2, 1, 2, false, {0, 0, 0, 0}, Same(Keep(502)), 4, S::WholeBlocks, kWorkByChannels},
    {821, nullptr, nullptr, F::Unsized, 3, 24, 2, 2, 1, 2, false, {0, 0, 0, 0}, Same(Keep(502)), 4, S::WholeBlocks, kWorkByChannels},
    {822, nullptr, nullptr, F::Unsized, 3, 24, 2, 2, 1, 2, false, {0, 0, 0, 0}, Same(Keep(502)), 4, S::WholeBlocks, kWorkByChannels},
    {823, nullptr, nullptr, F::Unsized, 3, 24, 1, 1, 1, 3, false, {0, 0, 0, 0}, Same(Keep(YUV_3Plane_444)), 4, S::WholeBlocks, kWorkByChannels},
    {824, nullptr, nullptr, F::Unsized, 3, 24, 1, 1, 1, 3, false, {0, 0, 0, 0}, Same(Keep(YUV_3Plane_444)), 4, S::WholeBlocks, kWorkByChannels},
    {825, nullptr, nullptr, F::Unsized, 3, 24, 1, 1, 1, 3, false, {0, 0, 0, 0}, Same(Keep(YUV_3Plane_444)), 4, S::WholeBlocks, kWorkByChannels},
    {826, nullptr, nullptr, F::Unsized, 3, 48, 1, 1, 1, 3, false, {0, 0, 0, 0}, Same(Keep(271)), 4, S::WholeBlocks, kWorkByChannels},
    {827, nullptr, nullptr, F::Unsized, 3, 48, 1, 1, 1, 3, false, {0, 0, 0, 0}, Same(Keep(271)), 4, S::WholeBlocks, kWorkByChannels},
    {828, nullptr, nullptr, F::Unsized, 3, 48, 1, 1, 1, 3, false, {0, 0, 0, 0}, Same(Keep(271)), 4, S::WholeBlocks, kWorkByChannels},
    {829, nullptr, nullptr, F::Unsized, 3, 12, 2, 2, 1, 3, false, {0, 0, 0, 0}, Same(Keep(YUV_3Plane_420)), 4, S::WholeBlocks, kWorkByChannels},
    {830, nullptr, nullptr, F::Unsized, 3, 12, 2, 2, 1, 3, false, {0, 0, 0, 0}, Same(Keep(YUV_3Plane_420)), 4, S::WholeBlocks, kWorkByChannels},
    {831, nullptr, nullptr, F::Unsized, 3, 12, 2, 2, 1, 3, false, {0, 0, 0, 0}, Same(Keep(YUV_3Plane_420)), 4, S::WholeBlocks, kWorkByChannels},
    {832, nullptr, nullptr, F::Unsized, 3, 12, 2, 2, 1, 3, false, {0, 0, 0, 0}, Same(Keep(YVU_3Plane_420)), 4, S::WholeBlocks, kWorkByChannels},
    {833, nullptr, nullptr, F::Unsized, 3, 12, 2, 2, 1, 3, false, {0, 0, 0, 0}, Same(Keep(YVU_3Plane_420)), 4, S::WholeBlocks, kWorkByChannels},
    {LastUnsized, nullptr, nullptr, F::Unsized, 3, 12, 2, 2, 1, 3, false, {0, 0, 0, 0}, Same(Keep(YVU_3Plane_420)), 4, S::WholeBlocks, kWorkByChannels},
};

// Proves each row's id is strictly greater than the one before, which rules out duplicates as well
// as disorder. Without it a duplicate id would leave BuildIndex pointing only at the later of the
// two rows, and CoversRun's single forward walk could pass over a row that sits out of place.
constexpr bool RowsAscend()
{
    // Starts at 1 so each row is compared with the one before it.
    for (size_t i = 1; i < std::size(kRows); ++i)
        if (kRows[i].Id <= kRows[i - 1].Id)
            return false;
    return true;
}
static_assert(RowsAscend(), "one row per id, in id order");
// The last row holds LastUnsized and NumCompressedPFs is one past it; with the ascent proved
// above, every row id is then below NumCompressedPFs, which keeps each write in BuildIndex inside
// kIndex.
static_assert(kRows[std::size(kRows) - 1].Id == LastUnsized && LastUnsized + 1 == NumCompressedPFs,
              "no row at or past NumCompressedPFs");

// Steps past rows whose id is below `first`, then demands that the rows from there carry first,
// first + 1 and so on up to `last` with no gap. CoversRun(5, 7) passes only if ids 5, 6 and 7 sit
// in three consecutive rows; if 6 is missing, the row after 5 holds 7 and the check fails. The
// walk is only sound because RowsAscend holds.
constexpr bool CoversRun(uint32_t first, uint32_t last)
{
    // Rows ascend, so the first row whose id is not below `first` is the only place `first` can
    // be.
    size_t i = 0;
    while (i < std::size(kRows) && kRows[i].Id < first)
        ++i;
    // Row position and expected id advance together, so a gap or a run that goes past the end of
    // the table returns false.
    for (uint32_t id = first; id <= last; ++id, ++i)
        if (i >= std::size(kRows) || kRows[i].Id != id)
            return false;
    return true;
}
// The enumerated ids are these four runs; every one of them has a row.
static_assert(CoversRun(ZYNTCI_2bpp_RGB, UYVY12LSB_422) && CoversRun(YUV_3Plane_444, YVU_3Plane_420) &&
              CoversRun(YUV_2Plane_422, YVU10LSB_2Plane_420) && CoversRun(FirstUnsized, LastUnsized));
// Counts the rows against the lengths of the four runs. CoversRun proves each run is present but
// cannot see a row lying between runs; such a row makes this total too large and stops the build.
// The first run's length is written UYVY12LSB_422 + 1, the count of ids from 0 up to
// UYVY12LSB_422. Any id between the runs therefore has no row and looks up as kNoRow.
static_assert(std::size(kRows) == (UYVY12LSB_422 + 1) + (YVU_3Plane_420 - YUV_3Plane_444 + 1) +
                                      (YVU10LSB_2Plane_420 - YUV_2Plane_422 + 1) + (LastUnsized - FirstUnsized + 1),
              "a row outside the enumerated runs");

// Proves, row by row and in both directions, that family Unsized and an id from FirstUnsized to
// LastUnsized go together: no Unsized row outside the run, and no other family inside it.
constexpr bool UnsizedRunIsItsFamily()
{
    for (const SPixelFormatDescriptor& row : kRows)
        if ((row.Family == F::Unsized) != (row.Id >= FirstUnsized && row.Id <= LastUnsized))
            return false;
    return true;
}
static_assert(UnsizedRunIsItsFamily(), "the Unsized family is exactly FirstUnsized to LastUnsized");

constexpr bool VersionsWhereFamiliesHaveTwo()
{
    for (const SPixelFormatDescriptor& row : kRows) {
        // In the table only these two families name a codec version, 1 for the ZYNTCI rows and 2
        // for the ZYNTCII rows.
        const bool twoVersions = row.Family == F::ZYNTC || row.Family == F::ZYNTCHDR;
        // Picks the rule per row: 1 or 2 for the two-version families, exactly 0 for the rest.
        // Most rows stop before the version column, so BC1, for one, passes only because the
        // members it leaves out come out as 0.
        if (twoVersions ? row.Version != 1 && row.Version != 2 : row.Version != 0)
            return false;
    }
    return true;
}
static_assert(VersionsWhereFamiliesHaveTwo(), "every ZYNTC row names its version, no other row has one");

// Row index of every id below NumCompressedPFs; kNoRow where there is none.
constexpr uint16_t kNoRow = 0xFFFF;
// Builds the id-to-row table: one uint16_t per id below NumCompressedPFs, holding that row's
// position in kRows, so a lookup is one array read instead of a search. kNoRow (0xFFFF) marks ids
// between the runs; it cannot clash with a real position while kRows has fewer rows than that.
constexpr std::array<uint16_t, NumCompressedPFs> BuildIndex()
{
    std::array<uint16_t, NumCompressedPFs> index{};
    // Filled before the rows are placed, since the value-initialised array would read 0, the
    // position of the first row, for every id.
    index.fill(kNoRow);
    // In range by the static_asserts above, and with ids unique no slot is written twice.
    for (size_t i = 0; i < std::size(kRows); ++i)
        index[kRows[i].Id] = uint16_t(i);
    return index;
}
// constexpr makes the compiler run BuildIndex, so the table costs no start-up work and every
// caller reads the same finished array.
constexpr std::array<uint16_t, NumCompressedPFs> kIndex = BuildIndex();

} // namespace

// Maps a format to its table row: ZYNTCI_2bpp_RGB gives the first row. Anything at or past
// NumCompressedPFs, every channel list among them since those carry bits above the low 32, gets
// nullptr, and so does an id between the runs. A non-null result points into kRows and stays valid
// for the whole program.
const SPixelFormatDescriptor* FindPixelFormatDescriptor(ZYNTexLibPixelFormat format)
{
    // Checked before indexing, as kIndex holds exactly NumCompressedPFs entries.
    if (format >= NumCompressedPFs)
        return nullptr;
    const uint16_t row = kIndex[size_t(format)];
    // kNoRow marks an id between the runs; any other value is a position in kRows.
    return row == kNoRow ? nullptr : &kRows[row];
}

// Resolves a layout's type rule against the caller's channel type. Fixed returns its stored type
// whatever is given; the BySign rules keep only the given type's sign and choose a width of their
// own; SignedByteWhenSigned rewrites only signed types; every other rule returns the given type.
// With ShortNormBySign and any signed given type the answer is SignedShortNorm, even when a byte
// type was asked for.
uint32_t LayoutChannelType(const SCodecLayout& layout, uint32_t givenType)
{
    // Worked out once before the switch, although the Fixed case and the pass-through cases never
    // read it.
    const bool isSigned = IsSignedVariableType(givenType);
    switch (layout.Type) {
    case T::Fixed:
        // The stored type wins outright: ids 706 to 708 always give UnsignedShortNorm, and
        // kStoredETC always gives UnsignedByteNorm.
        return layout.FixedType;
    case T::SignedByteWhenSigned:
        // Unsigned requests pass unchanged here, unlike ByteNormBySign, which turns every request
        // into a normalised byte type.
        return isSigned ? SignedByteNorm : givenType;
    case T::ShortNormBySign:
        // The EAC rows decode and store through this rule, so a signed source comes back as
        // SignedShortNorm whatever width was asked for.
        return isSigned ? SignedShortNorm : UnsignedShortNorm;
    case T::FloatBySign:
        // Only kFloatInput uses this rule: the ETC and EAC encoders get floats, signed for a
        // signed source.
        return isSigned ? SignedFloat : UnsignedFloat;
    case T::ByteNormBySign:
        return isSigned ? SignedByteNorm : UnsignedByteNorm;
    // Listed with no change so the switch names every layout type; these, and any value outside
    // the enum, reach the return below with the given type.
    case T::Keep:
    case T::KeepWideForFloat:
    case T::DepthStencil:
    case T::ByChannels:
        break;
    }
    return givenType;
}

// Gives the channel type of the data a format decodes to when the caller asks for `givenType`.
// Channel lists and ids without a row get the given type back. A row whose working format goes by
// channels answers from its decoder layout, any other row from its working format. After the
// layout's rule, an integer type is moved into the group of four for the width of the layout's
// first slot, keeping its place within the group.
uint32_t DecodedChannelType(ZYNTexLibPixelFormat format, uint32_t givenType)
{
    // Channel lists and ids between the runs get nullptr here and so keep the caller's type.
    const SPixelFormatDescriptor* row = FindPixelFormatDescriptor(format);
    if (!row)
        return givenType;
    // A working format by channels follows the header's type; the decoder's
    // output is what the blocks hold.
    const SCodecLayout& layout = row->Working.Type == T::ByChannels ? row->Layouts.Decoded : row->Working;
    // The rule is applied first, so a Fixed layout's own type is what gets regrouped below.
    const uint32_t type = LayoutChannelType(layout, givenType);
    // Only the first slot's width is read, whatever the other slots hold.
    const uint32_t width = ChannelWidthAt(layout.Format, 0);
    // Types at or past SignedFloat, the floats and anything later, have no width group, and
    // neither does a first slot of another width, such as the 5 of an r5g6b5 layout, so the rule's
    // type is returned as it is.
    if (type >= SignedFloat || (width != 8 && width != 16 && width != 32))
        return type;
    // The integer types come in fours (normalised and plain, unsigned and
    // signed) per width: 8, 16, 32 bits.
    static_assert(UnsignedShortNorm == 4 && UnsignedIntegerNorm == 8 && SignedFloat == 12);
    // Keeps the type's place in its four and swaps the width group. For id 721, whose working
    // format goes by channels and whose decoder layout keeps 8-bit rgb, a given type of 6, third
    // in the 16-bit four, becomes 6 % 4 + UnsignedByteNorm, the third of the 8-bit four. On ids
    // 706 to 708 Fixed comes first, and 4 % 4 + UnsignedShortNorm = 4 leaves UnsignedShortNorm as
    // it was.
    return type % 4 + (width == 8 ? UnsignedByteNorm : width == 16 ? UnsignedShortNorm : UnsignedIntegerNorm);
}

// Every row in id order, for callers that walk the table rather than look up one id; the span
// views the constexpr array directly, so it stays valid for the life of the program.
std::span<const SPixelFormatDescriptor> PixelFormatDescriptors()
{
    return kRows;
}

} // namespace zyntexture
