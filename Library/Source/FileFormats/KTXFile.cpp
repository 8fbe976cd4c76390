// KTX 1.1 files, and the entry that tells KTX 1.1 from KTX 2.0.
#include "ZYNTexLib/Texture.h"

#include "Codecs/ASTC/ASTCBlockRange.h"
#include "Core/ByteOrder.h"
#include "Core/CheckedMath.h"
#include "FormatCodes/GLFormats.h"
#include "FileFormats/FileIO.h"
#include "FileFormats/KTX2File.h"
#include "FileFormats/KTXKeyValues.h"
#include "FileFormats/SavedColourSpace.h"

#include <algorithm>
#include <cstring>
#include <istream>
#include <ostream>

namespace zyntexture {

namespace {

constexpr uint8_t kKTX1Identifier[12] = {0xAB, 0x4B, 0x54, 0x58, 0x20, 0x31,
                                         0x31, 0xBB, 0x0D, 0x0A, 0x1A, 0x0A};
constexpr uint32_t kKTXEndianness = 0x04030201u;
constexpr uint32_t kKTX1HeaderSize = 64;

// The 64-byte header, fields in file order after the identifier.
struct SKTX1Header {
    uint32_t Endianness, GLType, GLTypeSize, GLFormat, GLInternalFormat, GLBaseInternalFormat,
        PixelWidth, PixelHeight, PixelDepth, NumberOfArrayElements, NumberOfFaces,
        NumberOfMipmapLevels, BytesOfKeyValueData;
};
constexpr size_t kKTX1HeaderFields = 13;

// Uncompressed data has padded rows in a KTX file; block data does not.
bool IsRowPaddedFormat(uint64_t pixelFormat)
{
    return !IsCompressedFormat(pixelFormat) || pixelFormat == SharedExponentR9G9B9E5;
}

// Reads from a seekable stream with every size checked against the bytes the
// stream holds, so that a declared size can be refused before it is used.
class CKTXStreamReader {
public:
    explicit CKTXStreamReader(std::istream& stream) : m_Stream(stream)
    {
        m_Stream.clear();
        m_Stream.seekg(0, std::ios::end);
        const std::streamoff end = m_Stream.tellg();
        m_Stream.seekg(0, std::ios::beg);
        m_Length = end > 0 && m_Stream.good() ? uint64_t(end) : 0;
    }

    uint64_t Remaining() const { return m_Length - m_Position; }

    bool Read(void* destination, uint64_t size)
    {
        if (size > Remaining())
            return false;
        m_Stream.read(static_cast<char*>(destination), std::streamsize(size));
        if (uint64_t(m_Stream.gcount()) != size)
            return false;
        m_Position += size;
        return true;
    }

    bool Skip(uint64_t size)
    {
        if (size == 0)
            return true;
        if (size > Remaining())
            return false;
        m_Stream.seekg(std::streamoff(size), std::ios::cur);
        m_Position += size;
        return m_Stream.good();
    }

    // Skips up to size bytes: padding at the very end of a file may be missing.
    bool SkipAtMost(uint64_t size) { return Skip(std::min(size, Remaining())); }

    bool ReadU32(uint32_t& value)
    {
        uint8_t bytes[4];
        if (!Read(bytes, 4))
            return false;
        value = LoadU32(bytes);
        return true;
    }

private:
    std::istream& m_Stream;
    uint64_t m_Length = 0;
    uint64_t m_Position = 0;
};

bool ReadKTX1Header(CKTXStreamReader& reader, SKTX1Header& header)
{
    uint8_t bytes[kKTX1HeaderSize];
    if (!reader.Read(bytes, sizeof(bytes)))
        return false;
    uint32_t fields[kKTX1HeaderFields];
    for (size_t i = 0; i < kKTX1HeaderFields; ++i)
        fields[i] = LoadU32(bytes + 12 + 4 * i);
    static_assert(sizeof(SKTX1Header) == sizeof(fields), "header fields in file order");
    std::memcpy(&header, fields, sizeof(fields));
    return header.Endianness == kKTXEndianness;
}

// More levels than the largest side has halvings is not a texture (and an
// unchecked count would make every size computation loop billions of times).
bool HasPlausibleLevelCount(const SZYNV3Header& h)
{
    const uint32_t largest = std::max({h.Width, h.Height, h.Depth});
    const uint32_t fullChain = 32u - uint32_t(__builtin_clz(largest));
    return h.NumMIPMaps >= 1 && h.NumMIPMaps <= fullChain;
}

bool SetHeaderFields(CZYNTexture& texture, const SKTX1Header& file)
{
    SZYNV3Header& h = texture.Header;
    h.Width = file.PixelWidth;
    h.Height = std::max(1u, file.PixelHeight);
    h.Depth = std::max(1u, file.PixelDepth);
    h.NumArrayMembers = std::max(1u, file.NumberOfArrayElements);
    h.NumFaces = file.NumberOfFaces;
    h.NumMIPMaps = file.NumberOfMipmapLevels;
    return h.Width != 0 && HasPlausibleLevelCount(h);
}

bool ReadKeyValueData(CZYNTexture& texture, CKTXStreamReader& reader, uint32_t byteCount)
{
    if (byteCount > reader.Remaining())
        return false;
    std::vector<uint8_t> area(byteCount);
    if (!reader.Read(area.data(), byteCount))
        return false;
    std::vector<SKTXKeyValue> entries;
    if (!ParseKTXKeyValues(area.data(), area.size(), entries))
        return false;
    ApplyKTXKeyValues(texture, entries);
    return true;
}

// The fewest bytes the image data can take: every level's imageSize field and
// its texels without any padding. Checked before anything is allocated.
bool ImageDataFits(const CZYNTexture& texture, uint64_t available)
{
    CheckedU64 needed(texture.GetDataSize());
    needed += CheckedU64(4) * texture.GetNumMIPMaps();
    uint64_t total = 0;
    return needed.Get(total) && texture.GetDataSize() != 0 && total <= available;
}

// Reads one face (all its depth slices) of a level, rows padded or not.
bool ReadFace(CKTXStreamReader& reader, uint8_t* destination, uint64_t faceBytes,
              uint64_t rowBytes, uint32_t rowPadding, uint64_t rows)
{
    if (rowPadding == 0)
        return reader.Read(destination, faceBytes);
    for (uint64_t row = 0; row < rows; ++row) {
        if (!reader.Read(destination + row * rowBytes, rowBytes) || !reader.Skip(rowPadding))
            return false;
    }
    return true;
}

bool ReadKTX1Level(CZYNTexture& texture, CKTXStreamReader& reader, uint32_t level,
                   uint32_t storedArrayElements)
{
    uint32_t imageSize = 0;
    if (!reader.ReadU32(imageSize))
        return false;
    const bool nonArrayCube = texture.GetNumFaces() == 6 && storedArrayElements == 0;
    const uint64_t format = texture.GetPixelFormat();
    const uint32_t bpp = GetBitsPerPixel(format);
    const uint64_t faceBytes = texture.GetDataSize(int32_t(level), false, false);
    const uint64_t rows = uint64_t(texture.GetHeight(level)) * texture.GetDepth(level);

    uint64_t rowBytes = 0;
    uint32_t rowPadding = 0;
    if (IsRowPaddedFormat(format) && bpp % 8 == 0) {
        rowBytes = uint64_t(bpp / 8) * texture.GetWidth(level);
        rowPadding = PaddingTo4(rowBytes);
        // Some writers leave the rows unpadded; imageSize then says so.
        const uint64_t unpadded = nonArrayCube ? faceBytes : texture.GetDataSize(int32_t(level));
        if (imageSize == unpadded)
            rowPadding = 0;
    }
    const uint64_t storedFaceBytes = rowPadding ? rows * (rowBytes + rowPadding) : faceBytes;
    const uint32_t cubePadding = nonArrayCube ? PaddingTo4(storedFaceBytes) : 0;

    uint64_t levelBytes = 0;
    const bool read = texture.ForEachSurface([&](uint32_t member, uint32_t face) {
        uint8_t* destination = texture.GetDataPtr(level, member, face, 0);
        if (!destination || !ReadFace(reader, destination, faceBytes, rowBytes, rowPadding, rows) ||
            !reader.Skip(cubePadding))
            return false;
        levelBytes += storedFaceBytes + cubePadding;
        return true;
    });
    if (!read)
        return false;
    const uint32_t mipPadding = PaddingTo4(levelBytes);
    return level + 1 == texture.GetNumMIPMaps() ? reader.SkipAtMost(mipPadding)
                                                : reader.Skip(mipPadding);
}

CResult ReadKTX1Texture(CZYNTexture& texture, CKTXStreamReader& reader)
{
    SKTX1Header file{};
    if (reader.Remaining() < kKTX1HeaderSize)
        return FailTruncated("header");
    if (!ReadKTX1Header(reader, file))
        return FailUnsupported("byte order");
    if (CResult faces = CheckKTXFaceCount(file.NumberOfFaces, "KTX 1.1"); !faces.Ok())
        return faces;
    if (!SetHeaderFields(texture, file))
        return FailInvalid("size or level count");
    // GL has no other cube map. A pixelDepth of 1 is taken as a flat face, as
    // it is taken for a 2-D texture.
    if (!HasOneFaceOrASquareCube(texture))
        return FailInvalid(DescribeCubeFacesNotSquare(texture));
    uint64_t format = 0;
    uint32_t channelType = 0, colourSpace = 0;
    if (!PixelFormatFromGL(format, channelType, colourSpace, file.GLInternalFormat, file.GLFormat,
                           file.GLType))
        return FailUnsupported("GL format (internal format " + HexCode(file.GLInternalFormat) + ", format " +
                               HexCode(file.GLFormat) + ", type " + HexCode(file.GLType) + ")");
    texture.Header.PixelFormat = format;
    texture.Header.ChannelType = channelType;
    texture.Header.ColourSpace = colourSpace;
    if (file.BytesOfKeyValueData > reader.Remaining())
        return FailTruncated("key/value data");
    if (!ReadKeyValueData(texture, reader, file.BytesOfKeyValueData))
        return FailInvalid("key/value data");
    if (texture.GetDataSize() == 0)
        return FailTooLarge("texel data size");
    if (!ImageDataFits(texture, reader.Remaining()))
        return FailTruncated("image data");
    // Left uninitialised: every face of every level is read in full (row
    // padding skipped), or the read fails.
    if (!texture.AllocateUninitialisedData())
        return FailInvalid("no texel data");
    for (uint32_t level = 0; level < texture.GetNumMIPMaps(); ++level) {
        if (!ReadKTX1Level(texture, reader, level, file.NumberOfArrayElements))
            return FailTruncated("level " + std::to_string(level));
    }
    // OpenGL has one linear code for LDR and HDR ASTC: as in .astc files,
    // blocks with HDR endpoints say the data is HDR. (sRGB codes are LDR.)
    if (texture.Header.ColourSpace == eLinearRGB && ASTCDataUsesHDR(texture)) {
        texture.Header.ChannelType = SignedFloat;
        texture.Header.ColourSpace = eLinearRGB;
    }
    return CResult::Success();
}

// What the writer puts down for one level.
struct SKTX1LevelPlan {
    uint64_t FaceBytes = 0;   // texels of one face as stored, row padding included
    uint64_t RowBytes = 0;    // 0 for block data, which is written face by face
    uint32_t RowPadding = 0;
    uint32_t CubePadding = 0;
    uint64_t ImageSize = 0;
    uint64_t LevelBytes = 0;
};

SKTX1LevelPlan PlanKTX1Level(const CZYNTexture& texture, uint32_t level, bool nonArrayCube)
{
    SKTX1LevelPlan plan;
    if (IsRowPaddedFormat(texture.GetPixelFormat())) {
        plan.RowBytes = uint64_t(texture.GetWidth(level)) * (GetBitsPerPixel(texture.GetPixelFormat()) / 8);
        plan.RowPadding = PaddingTo4(plan.RowBytes);
        plan.FaceBytes = uint64_t(texture.GetDepth(level)) * texture.GetHeight(level) *
                         (plan.RowBytes + plan.RowPadding);
    } else {
        plan.FaceBytes = texture.GetDataSize(int32_t(level), false, false);
    }
    const uint64_t faces = uint64_t(texture.GetNumArrayMembers()) * texture.GetNumFaces();
    plan.CubePadding = nonArrayCube ? PaddingTo4(plan.FaceBytes) : 0;
    plan.ImageSize = nonArrayCube ? plan.FaceBytes : plan.FaceBytes * faces;
    plan.LevelBytes = (plan.FaceBytes + plan.CubePadding) * faces;
    return plan;
}

void WriteZeros(std::ostream& stream, uint64_t count)
{
    static const char kZeros[4] = {};
    if (count != 0)
        stream.write(kZeros, std::streamsize(count));
}

void WriteFace(std::ostream& stream, const uint8_t* source, const SKTX1LevelPlan& plan,
               uint64_t rows, std::vector<char>& scratch)
{
    if (plan.RowPadding == 0) {
        stream.write(reinterpret_cast<const char*>(source), std::streamsize(plan.FaceBytes));
        return;
    }
    // Rows are gathered with their padding so that the stream sees one write.
    scratch.assign(plan.FaceBytes, 0);
    for (uint64_t row = 0; row < rows; ++row)
        std::memcpy(scratch.data() + row * (plan.RowBytes + plan.RowPadding),
                    source + row * plan.RowBytes, plan.RowBytes);
    stream.write(scratch.data(), std::streamsize(scratch.size()));
}

std::vector<uint8_t> BuildKTX1Header(const CZYNTexture& texture, const uint32_t gl[5],
                                     uint32_t keyValueBytes)
{
    std::vector<uint8_t> bytes(kKTX1HeaderSize);
    std::memcpy(bytes.data(), kKTX1Identifier, sizeof(kKTX1Identifier));
    const uint32_t height = IsOneDimensionalTexture(texture) ? 0 : texture.GetHeight(0);
    const uint32_t depth = texture.GetDepth(0) <= 1 ? 0 : texture.Header.Depth;
    const uint32_t members = texture.GetNumArrayMembers() == 1 ? 0 : texture.GetNumArrayMembers();
    // glType, glTypeSize, glFormat, glInternalFormat, glBaseInternalFormat.
    const uint32_t fields[kKTX1HeaderFields] = {kKTXEndianness, gl[3], gl[4], gl[2], gl[0], gl[1],
                                                texture.GetWidth(0), height, depth, members,
                                                texture.GetNumFaces(), texture.GetNumMIPMaps(),
                                                keyValueBytes};
    for (size_t i = 0; i < kKTX1HeaderFields; ++i)
        StoreU32(bytes.data() + 12 + 4 * i, fields[i]);
    return bytes;
}

} // namespace

CResult CZYNTexture::ReadKTXFile(std::istream& stream)
{
    uint8_t identifier[12];
    {
        CKTXStreamReader probe(stream);
        if (!probe.Read(identifier, sizeof(identifier)))
            return FailTruncated("identifier");
    }
    stream.clear();
    stream.seekg(0, std::ios::beg);
    if (std::memcmp(identifier, kKTX2Identifier, sizeof(identifier)) == 0)
        return ReadKTX2Texture(*this, stream);
    if (std::memcmp(identifier, kKTX1Identifier, sizeof(identifier)) != 0)
        return FailInvalid("not a KTX file");
    CKTXStreamReader reader(stream);
    CResult result = ReadKTX1Texture(*this, reader);
    // A refused file leaves the header fields read so far but never data
    // that could pass for texels.
    if (!result.Ok())
        Data = std::vector<uint8_t>();
    return result;
}

bool CZYNTexture::WriteKTX1File(std::ostream& stream) const
{
    const uint64_t dataSize = GetDataSize();
    uint32_t gl[5] = {};
    // Any other faces would be written as a file that every reader, ours
    // included, refuses.
    if (Data.empty() || dataSize == 0 || Data.size() < dataSize || !HasOneFaceOrASquareCube(*this) ||
        !KTX1HoldsFormat(*this) ||
        !GetGLFormat(Header.PixelFormat, Header.ChannelType, Header.ColourSpace, gl[0], gl[1],
                     gl[2], gl[3], gl[4]))
        return false;

    const bool nonArrayCube = GetNumFaces() == 6 && GetNumArrayMembers() == 1;
    std::vector<SKTX1LevelPlan> plans;
    for (uint32_t level = 0; level < GetNumMIPMaps(); ++level) {
        plans.push_back(PlanKTX1Level(*this, level, nonArrayCube));
        // imageSize is a u32: a larger level cannot be described.
        if (plans.back().ImageSize > 0xFFFFFFFFu)
            return false;
    }

    std::vector<uint8_t> keyValues;
    BuildKTXKeyValue(*this, 0, keyValues, false);
    const std::vector<uint8_t> header = BuildKTX1Header(*this, gl, uint32_t(keyValues.size()));
    stream.write(reinterpret_cast<const char*>(header.data()), std::streamsize(header.size()));
    stream.write(reinterpret_cast<const char*>(keyValues.data()), std::streamsize(keyValues.size()));

    std::vector<char> scratch;
    for (uint32_t level = 0; level < GetNumMIPMaps(); ++level) {
        const SKTX1LevelPlan& plan = plans[level];
        uint8_t imageSize[4];
        StoreU32(imageSize, uint32_t(plan.ImageSize));
        stream.write(reinterpret_cast<const char*>(imageSize), 4);
        const uint64_t rows = uint64_t(GetHeight(level)) * GetDepth(level);
        ForEachSurface([&](uint32_t member, uint32_t face) {
            WriteFace(stream, GetDataPtr(level, member, face, 0), plan, rows, scratch);
            WriteZeros(stream, plan.CubePadding);
        });
        WriteZeros(stream, PaddingTo4(plan.LevelBytes));
    }
    return stream.good();
}

bool KTX1HoldsFormat(const CZYNTextureHeader& texture)
{
    uint32_t gl[5] = {};
    const uint64_t format = texture.GetPixelFormat();
    // Rows are written in whole bytes.
    return GetGLFormat(format, texture.GetChannelType(), texture.GetColourSpace(), gl[0], gl[1], gl[2], gl[3],
                       gl[4]) &&
           !(IsRowPaddedFormat(format) && GetBitsPerPixel(format) % 8 != 0);
}

uint32_t KTX1ColourSpaceAfterSave(const CZYNTextureHeader& texture)
{
    uint32_t internal = 0, base = 0, format = 0, type = 0, typeSize = 0, channelType = 0, colourSpace = 0;
    uint64_t pixelFormat = 0;
    if (!GetGLFormat(texture.GetPixelFormat(), texture.GetChannelType(), texture.GetColourSpace(), internal, base,
                     format, type, typeSize) ||
        !PixelFormatFromGL(pixelFormat, channelType, colourSpace, internal, format, type))
        return texture.GetColourSpace();
    return colourSpace;
}

} // namespace zyntexture
