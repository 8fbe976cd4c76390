// DDS files: the classic 124-byte header, described by a FourCC or channel
// bit masks, and the DX10 extension header with a DXGI code.
#include "ZYNTexLib/Texture.h"

#include "Core/ByteOrder.h"
#include "Core/CheckedMath.h"
#include "FormatCodes/DXGIFormats.h"
#include "FileFormats/FileIO.h"
#include "FileFormats/SavedColourSpace.h"
#include "ZYNTexLib/PixelFormatDescriptor.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <ostream>
#include <string>

namespace zyntexture {

namespace {

constexpr uint32_t kDDSMagic = MakeFourCC('D', 'D', 'S', ' ');
constexpr uint32_t kDX10 = MakeFourCC('D', 'X', '1', '0');
constexpr uint32_t kHeaderSize = 124;
constexpr uint32_t kDX10HeaderSize = 20;
constexpr uint64_t kMinFileSize = 4 + kHeaderSize;
constexpr uint64_t kMinDX10FileSize = kMinFileSize + kDX10HeaderSize;

// Header flags, caps and the DX10 fields the library uses.
constexpr uint32_t kFlagRequired = 0x1007; // caps, height, width, pixel format
constexpr uint32_t kFlagPitch = 0x8;
constexpr uint32_t kFlagMipMapCount = 0x20000;
constexpr uint32_t kFlagLinearSize = 0x80000;
constexpr uint32_t kFlagDepth = 0x800000;
constexpr uint32_t kCapsComplex = 0x8;
constexpr uint32_t kCapsTexture = 0x1000;
constexpr uint32_t kCapsMipMap = 0x400000;
constexpr uint32_t kCaps2CubeMap = 0x200;
constexpr uint32_t kCaps2PositiveX = 0x400; // the face bits follow: +X, -X, +Y, -Y, +Z, -Z
constexpr uint32_t kCaps2CubeFaces = 0xFE00; // the cube map bit and all six face bits
constexpr uint32_t kCaps2Volume = 0x200000;
constexpr uint32_t kMiscCube = 0x4;
constexpr uint32_t kAlphaModeMask = 0x7, kAlphaModePreMultiplied = 2; // DX10 miscFlags2
constexpr uint32_t kDimension1D = 2, kDimension2D = 3, kDimension3D = 4;

// Byte offsets of the fields of the 124-byte header.
enum HeaderField : uint32_t {
    kSize = 0,
    kFlags = 4,
    kHeight = 8,
    kWidth = 12,
    kPitchOrLinearSize = 16,
    kDepth = 20,
    kMipMapCount = 24,
    kPFSize = 72,
    kPFFlags = 76,
    kPFFourCC = 80,
    kPFBitCount = 84,
    kPFMasks = 88,
    kCaps = 104,
    kCaps2 = 108,
};

using HeaderBytes = std::array<uint8_t, kHeaderSize>;
using DX10Bytes = std::array<uint8_t, kDX10HeaderSize>;

// File size by seeking to the end; the position is left at the start.
bool MeasureFile(FILE* file, uint64_t& size)
{
    if (std::fseek(file, 0, SEEK_END) != 0)
        return false;
    const long end = std::ftell(file);
    if (end < 0 || std::fseek(file, 0, SEEK_SET) != 0)
        return false;
    size = uint64_t(end);
    return true;
}

// Levels of a full MIP chain for the largest of the three sizes.
uint32_t FullChainLength(uint32_t w, uint32_t h, uint32_t d)
{
    const uint32_t largest = std::max({w, h, d, 1u});
    uint32_t levels = 1;
    while (LevelShift(largest, levels) != 0)
        ++levels;
    return levels;
}

SDDSPixelFormat PixelFormatBlock(const HeaderBytes& h)
{
    SDDSPixelFormat pf;
    pf.Flags = LoadU32(&h[kPFFlags]);
    pf.FourCC = LoadU32(&h[kPFFourCC]);
    pf.BitCount = LoadU32(&h[kPFBitCount]);
    for (int i = 0; i < 4; ++i)
        pf.Masks[i] = LoadU32(&h[kPFMasks + 4 * i]);
    return pf;
}

bool IsDX10(const SDDSPixelFormat& pf)
{
    return (pf.Flags & DDSPixelFlag::FourCC) && pf.FourCC == kDX10;
}

// Formats the codes name but the library holds no data of (BC6H, BC7).
bool HoldsData(ZYNTexLibPixelFormat format)
{
    return CZYNTextureHeader(format, 1, 1, eLinearRGB, UnsignedByteNorm).GetDataSize() != 0;
}

std::string FormatName(ZYNTexLibPixelFormat format)
{
    const SPixelFormatDescriptor* row = FindPixelFormatDescriptor(format);
    return row && row->DisplayName ? row->DisplayName : "code " + HexCode(format);
}

// A classic cube map may hold only some of its faces; a texture holds one
// face or six. Empty when the caps name all six faces, or none (a cube flag
// alone, which is read as a whole cube), and for a file that is no cube map.
std::string PartialCubeVariant(uint32_t caps2)
{
    if (!(caps2 & kCaps2CubeMap))
        return std::string();
    static const char* const kFaces[6] = {"+X", "-X", "+Y", "-Y", "+Z", "-Z"};
    std::string faces;
    uint32_t count = 0;
    for (uint32_t face = 0; face < 6; ++face) {
        if (!(caps2 & (kCaps2PositiveX << face)))
            continue;
        faces += (count++ ? ", " : "") + std::string(kFaces[face]);
    }
    if (count == 0 || count == 6)
        return std::string();
    return "DDS variant: cube map with " + std::to_string(count) + " of its 6 faces (" + faces + ")";
}

} // namespace

// Shape and format come from the headers; the data size they declare is
// compared with the bytes the file holds before anything is allocated.
CResult CZYNTexture::ReadDDSFile(FILE* file)
{
    uint64_t fileSize = 0;
    if (!file || !MeasureFile(file, fileSize))
        return FailInvalid("cannot measure the file");

    uint8_t magic[4];
    HeaderBytes h;
    if (!ReadExact(file, magic, 4))
        return FailTruncated("header");
    if (LoadU32(magic) != kDDSMagic)
        return FailInvalid("not a DDS file");
    if (fileSize < kMinFileSize || !ReadExact(file, h.data(), h.size()))
        return FailTruncated("header");
    if (LoadU32(&h[kSize]) != kHeaderSize)
        return FailInvalid("header size");

    const uint32_t flags = LoadU32(&h[kFlags]);
    Header.Width = LoadU32(&h[kWidth]);
    Header.Height = LoadU32(&h[kHeight]);
    // Writers that do not flag a volume often leave dwDepth 0.
    Header.Depth = (flags & kFlagDepth) ? std::max(1u, LoadU32(&h[kDepth])) : 1;
    // Writers that flag the count often leave it 0 for a single level.
    Header.NumMIPMaps = (flags & kFlagMipMapCount) ? std::max(1u, LoadU32(&h[kMipMapCount])) : 1;
    // The cube map bit decides: face bits without it are no cube map.
    Header.NumFaces = (LoadU32(&h[kCaps2]) & kCaps2CubeMap) ? 6 : 1;
    Header.NumArrayMembers = 1;

    const SDDSPixelFormat pf = PixelFormatBlock(h);
    uint64_t headerBytes = kMinFileSize;
    bool dx10Cube = false;
    if (IsDX10(pf)) {
        DX10Bytes dx;
        if (fileSize < kMinDX10FileSize || !ReadExact(file, dx.data(), dx.size()))
            return FailTruncated("DX10 header");
        headerBytes = kMinDX10FileSize;
        switch (LoadU32(&dx[4])) {
        case kDimension1D:
            Header.Height = 1;
            Header.Depth = 1;
            break;
        case kDimension2D:
            Header.Depth = 1;
            break;
        case kDimension3D:
            break;
        default:
            return FailInvalid("resource dimension");
        }
        dx10Cube = (LoadU32(&dx[8]) & kMiscCube) != 0;
        if (dx10Cube)
            Header.NumFaces = 6;
        Header.NumArrayMembers = std::max(1u, LoadU32(&dx[12]));
        if (!PixelFormatFromDXGI(Header.PixelFormat, Header.ChannelType, Header.ColourSpace, LoadU32(&dx[0])))
            return FailUnsupported("DXGI format " + std::to_string(LoadU32(&dx[0])));
        if ((LoadU32(&dx[16]) & kAlphaModeMask) == kAlphaModePreMultiplied)
            Header.Flags |= ZYNTexLibHeaderFlag::PreMultiplied;
    } else {
        bool preMultiplied = false;
        if (!PixelFormatFromDDSCode(Header.PixelFormat, Header.ChannelType, Header.ColourSpace, preMultiplied,
                                    DDSCodeFromPixelFormat(pf)))
            return FailUnsupported("pixel format (code " + HexCode(DDSCodeFromPixelFormat(pf)) + ")");
        Header.Flags = preMultiplied ? (Header.Flags | ZYNTexLibHeaderFlag::PreMultiplied)
                                     : (Header.Flags & ~ZYNTexLibHeaderFlag::PreMultiplied);
    }

    // A DX10 cube is always whole, whatever the classic caps say.
    if (const std::string partial = PartialCubeVariant(LoadU32(&h[kCaps2])); !partial.empty() && !dx10Cube)
        return FailUnsupported(partial);

    // A file must describe at least one texel and no more levels than a full
    // chain; the declared data must be present in the file.
    if (Header.Width == 0 || Header.Height == 0 || Header.NumMIPMaps == 0 ||
        Header.NumMIPMaps > FullChainLength(Header.Width, Header.Height, Header.Depth))
        return FailInvalid("size or level count");
    if (!HoldsData(Header.PixelFormat))
        return FailUnsupported("format " + FormatName(Header.PixelFormat));
    const uint64_t dataSize = GetDataSize(-1, true, true);
    if (dataSize == 0)
        return FailTooLarge("texel data size");
    if (dataSize > fileSize - headerBytes)
        return FailTruncated("texel data");
    if (!AllocateUninitialisedData())
        return FailInvalid("no texel data");

    const bool read = ForEachImage(EImageOrder::MemberMajor, [&](uint32_t level, uint32_t member, uint32_t face) {
        return ReadExact(file, Data.data() + GetDataOffset(level, member, face, 0),
                         GetDataSize(int32_t(level), false, false));
    });
    return read ? CResult::Success() : FailTruncated("texel data");
}

namespace {

// The pixel-format block and DX10 fields the writer chose.
struct SDDSOutputFormat {
    SDDSPixelFormat PixelFormat;
    bool DX10 = false;
    uint32_t DXGICode = 0;
};

// Classic headers read back as linear, so an sRGB texture takes the DX10
// header whenever its DXGI code reads back as sRGB.
bool NeedsDX10ForColourSpace(const CZYNTextureHeader& t)
{
    uint32_t code = 0, type = 0, space = 0;
    uint64_t format = 0;
    return t.GetColourSpace() == esRGB &&
           GetDXGIFormat(t.GetPixelFormat(), t.GetChannelType(), t.GetColourSpace(), code) &&
           PixelFormatFromDXGI(format, type, space, code) && space == esRGB;
}

bool IsPreMultiplied(const CZYNTextureHeader& t)
{
    return (t.Header.Flags & ZYNTexLibHeaderFlag::PreMultiplied) || t.GetPixelFormat() == DXT2 ||
           t.GetPixelFormat() == DXT4;
}

// Pre-multiplied BC2 and BC3 blocks are what the classic codes DXT2 and DXT4 name.
ZYNTexLibPixelFormat ClassicFormat(const CZYNTextureHeader& t)
{
    if (IsPreMultiplied(t) && t.GetPixelFormat() == BC2)
        return DXT2;
    if (IsPreMultiplied(t) && t.GetPixelFormat() == BC3)
        return DXT4;
    return t.GetPixelFormat();
}

bool ChooseOutputFormat(const CZYNTextureHeader& t, SDDSOutputFormat& out)
{
    uint32_t code = 0;
    const bool classic = t.GetNumArrayMembers() <= 1 && !NeedsDX10ForColourSpace(t) &&
                         GetDDSFormatCode(ClassicFormat(t), t.GetChannelType(), t.GetColourSpace(), code) &&
                         DDSPixelFormatFromCode(code, out.PixelFormat);
    if (classic)
        return true;
    out.DX10 = true;
    out.PixelFormat = SDDSPixelFormat();
    out.PixelFormat.Flags = DDSPixelFlag::FourCC;
    out.PixelFormat.FourCC = kDX10;
    return GetDXGIFormat(t.GetPixelFormat(), t.GetChannelType(), t.GetColourSpace(), out.DXGICode);
}

bool BuildHeader(const CZYNTextureHeader& t, const SDDSOutputFormat& format, HeaderBytes& h)
{
    const SZYNV3Header& s = t.Header;
    const bool hasLevels = s.NumMIPMaps > 0;
    const bool volume = hasLevels && std::max(1u, s.Depth) > 1;
    const bool mips = s.NumMIPMaps > 1;
    const bool cube = s.NumFaces == 6;

    uint32_t flags = kFlagRequired | (mips ? kFlagMipMapCount : 0) | (volume ? kFlagDepth : 0);
    uint32_t pitchOrLinearSize = 0;
    const uint32_t width = hasLevels ? std::max(1u, s.Width) : 0;
    if (!IsCompressedFormat(s.PixelFormat)) {
        flags |= kFlagPitch;
        pitchOrLinearSize = uint32_t((uint64_t(width) * GetBitsPerPixel(s.PixelFormat) + 7) / 8);
    } else {
        const uint64_t size = t.GetDataSize(-1, true, true);
        if (size > 0xFFFFFFFFu)
            return false;
        flags |= kFlagLinearSize;
        pitchOrLinearSize = uint32_t(size);
    }

    h.fill(0);
    StoreU32(&h[kSize], kHeaderSize);
    StoreU32(&h[kFlags], flags);
    StoreU32(&h[kHeight], hasLevels ? std::max(1u, s.Height) : 0);
    StoreU32(&h[kWidth], width);
    StoreU32(&h[kPitchOrLinearSize], pitchOrLinearSize);
    StoreU32(&h[kDepth], hasLevels ? std::max(1u, s.Depth) : 0);
    StoreU32(&h[kMipMapCount], s.NumMIPMaps);
    StoreU32(&h[kPFSize], 32);
    StoreU32(&h[kPFFlags], format.PixelFormat.Flags);
    StoreU32(&h[kPFFourCC], format.PixelFormat.FourCC);
    StoreU32(&h[kPFBitCount], format.PixelFormat.BitCount);
    for (int i = 0; i < 4; ++i)
        StoreU32(&h[kPFMasks + 4 * i], format.PixelFormat.Masks[i]);
    StoreU32(&h[kCaps], kCapsTexture | (cube ? kCapsComplex : 0) | (mips ? kCapsMipMap | kCapsComplex : 0));
    StoreU32(&h[kCaps2], (cube ? kCaps2CubeFaces : 0) | (volume ? kCaps2Volume : 0));
    return true;
}

void BuildDX10Header(const CZYNTextureHeader& t, uint32_t dxgiCode, DX10Bytes& dx)
{
    const SZYNV3Header& s = t.Header;
    uint32_t dimension = kDimension1D;
    if (s.NumMIPMaps > 0)
        dimension = std::max(1u, s.Depth) > 1      ? kDimension3D
                    : !IsOneDimensionalTexture(t) ? kDimension2D
                                                  : kDimension1D;
    dx.fill(0);
    StoreU32(&dx[0], dxgiCode);
    StoreU32(&dx[4], dimension);
    StoreU32(&dx[8], s.NumFaces == 6 ? kMiscCube : 0);
    StoreU32(&dx[12], s.NumArrayMembers);
    StoreU32(&dx[16], IsPreMultiplied(t) ? kAlphaModePreMultiplied : 0);
}

} // namespace

// Everything that can refuse is decided before the first byte is written.
bool CZYNTexture::WriteDDSFile(std::ostream& stream) const
{
    // A DDS file holds one face or a whole cube; the data must be complete.
    const uint64_t dataSize = GetDataSize(-1, true, true);
    if (Data.empty() || dataSize == 0 || Data.size() < dataSize || (Header.NumFaces != 1 && Header.NumFaces != 6))
        return false;

    SDDSOutputFormat format;
    HeaderBytes h;
    if (!ChooseOutputFormat(*this, format) || !BuildHeader(*this, format, h))
        return false;

    uint8_t magic[4];
    StoreU32(magic, kDDSMagic);
    stream.write(reinterpret_cast<const char*>(magic), 4);
    stream.write(reinterpret_cast<const char*>(h.data()), std::streamsize(h.size()));
    if (format.DX10) {
        DX10Bytes dx;
        BuildDX10Header(*this, format.DXGICode, dx);
        stream.write(reinterpret_cast<const char*>(dx.data()), std::streamsize(dx.size()));
    }
    ForEachImage(EImageOrder::MemberMajor, [&](uint32_t level, uint32_t member, uint32_t face) {
        stream.write(reinterpret_cast<const char*>(Data.data() + GetDataOffset(level, member, face, 0)),
                     std::streamsize(GetDataSize(int32_t(level), false, false)));
    });
    return bool(stream);
}

bool DDSHoldsFormat(const CZYNTextureHeader& texture)
{
    SDDSOutputFormat format;
    return ChooseOutputFormat(texture, format);
}

uint32_t DDSColourSpaceAfterSave(const CZYNTextureHeader& texture)
{
    SDDSOutputFormat format;
    uint64_t pixelFormat = 0;
    uint32_t channelType = 0, colourSpace = 0;
    bool preMultiplied = false;
    if (!ChooseOutputFormat(texture, format))
        return texture.GetColourSpace();
    const bool known = format.DX10 ? PixelFormatFromDXGI(pixelFormat, channelType, colourSpace, format.DXGICode)
                                   : PixelFormatFromDDSCode(pixelFormat, channelType, colourSpace, preMultiplied,
                                                            DDSCodeFromPixelFormat(format.PixelFormat));
    return known ? colourSpace : texture.GetColourSpace();
}

} // namespace zyntexture
