#include "FileFormats/KTX2File.h"

#include "Core/ByteOrder.h"
#include "Codecs/Basis/BasisCodec.h"
#include "Core/CheckedMath.h"
#include "FormatCodes/DXGIFormats.h"
#include "FormatCodes/DataFormatDescriptor.h"
#include "FileFormats/FileIO.h"
#include "FileFormats/KTXKeyValues.h"
#include "FileFormats/SavedColourSpace.h"
#include "FormatCodes/GreyChannels.h"
#include "FormatCodes/VulkanFormats.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>
#include <ostream>
#include <string>
#include <string_view>

namespace zyntexture {
namespace {

constexpr uint32_t kHeaderBytes = 80;
constexpr uint32_t kLevelEntryBytes = 24;
// Sizes are 32-bit, so no texture has more levels than this; a larger count
// could only make the reader loop over nothing.
constexpr uint32_t kMaxLevels = 32;
constexpr uint32_t kSchemeNone = 0;
constexpr uint32_t kSchemeBasisLZ = 1;
constexpr uint32_t kSchemeZstandard = 2;
constexpr uint32_t kSchemeZLIB = 3;
// Descriptor byte of the flags word, and its premultiplied-alpha bit.
constexpr size_t kDescriptorFlagsByte = 15;
constexpr uint8_t kFlagAlphaPremultiplied = 1;

struct SKTX2Header {
    uint32_t VkFormat, TypeSize, PixelWidth, PixelHeight, PixelDepth, LayerCount, FaceCount, LevelCount;
    uint32_t Scheme, DfdByteOffset, DfdByteLength, KvdByteOffset, KvdByteLength;
    uint64_t SgdByteOffset, SgdByteLength;
};

SKTX2Header ParseHeader(const uint8_t* bytes)
{
    SKTX2Header h{};
    uint32_t* fields[] = {&h.VkFormat, &h.TypeSize, &h.PixelWidth, &h.PixelHeight, &h.PixelDepth,
                          &h.LayerCount, &h.FaceCount, &h.LevelCount, &h.Scheme, &h.DfdByteOffset,
                          &h.DfdByteLength, &h.KvdByteOffset, &h.KvdByteLength};
    for (size_t i = 0; i < std::size(fields); ++i)
        *fields[i] = LoadU32(bytes + 12 + 4 * i);
    h.SgdByteOffset = LoadU64(bytes + 64);
    h.SgdByteLength = LoadU64(bytes + 72);
    return h;
}

void StoreHeader(std::vector<uint8_t>& out, const SKTX2Header& h)
{
    uint8_t bytes[kHeaderBytes];
    std::memcpy(bytes, kKTX2Identifier, sizeof(kKTX2Identifier));
    uint8_t* p = bytes + sizeof(kKTX2Identifier);
    for (const uint32_t v : {h.VkFormat, h.TypeSize, h.PixelWidth, h.PixelHeight, h.PixelDepth, h.LayerCount,
                             h.FaceCount, h.LevelCount, h.Scheme, h.DfdByteOffset, h.DfdByteLength,
                             h.KvdByteOffset, h.KvdByteLength}) {
        StoreU32(p, v);
        p += 4;
    }
    for (const uint64_t v : {h.SgdByteOffset, h.SgdByteLength}) {
        StoreU32(p, uint32_t(v));
        StoreU32(p + 4, uint32_t(v >> 32));
        p += 8;
    }
    const size_t at = out.size();
    out.resize(at + kHeaderBytes);
    std::memcpy(out.data() + at, bytes, kHeaderBytes);
}

struct SLevelEntry {
    uint64_t ByteOffset = 0, ByteLength = 0, UncompressedByteLength = 0;
};

// True when [offset, offset + length) lies inside a file of fileSize bytes.
bool RegionFits(uint64_t offset, uint64_t length, uint64_t fileSize)
{
    uint64_t end = 0;
    return (CheckedU64(offset) + length).Get(end) && end <= fileSize;
}

// Reads exactly size bytes at offset; a short read is a failure.
bool ReadAt(std::istream& stream, uint64_t offset, void* out, uint64_t size)
{
    stream.clear();
    stream.seekg(std::streamoff(offset), std::ios::beg);
    if (!stream)
        return false;
    stream.read(static_cast<char*>(out), std::streamsize(size));
    return uint64_t(stream.gcount()) == size;
}

bool StreamSize(std::istream& stream, uint64_t& size)
{
    stream.clear();
    stream.seekg(0, std::ios::end);
    const std::streamoff end = stream.tellg();
    if (!stream || end < 0)
        return false;
    size = uint64_t(end);
    return true;
}

// Header combinations that describe no texture.
bool IsValidShape(const SKTX2Header& h)
{
    if (h.PixelWidth == 0 || (h.PixelHeight == 0 && h.PixelDepth != 0))
        return false;
    if (h.LayerCount > 1 && h.PixelDepth > 1)
        return false;
    // A cube map's faces are square and two-dimensional: pixelDepth 0.
    if (h.FaceCount > 1 && (h.PixelDepth != 0 || h.PixelWidth != h.PixelHeight))
        return false;
    return true;
}

// Every region the header points at must lie inside the file. Key/value data,
// when there is any, follows the descriptor directly.
bool RegionsFit(const SKTX2Header& h, uint64_t fileSize)
{
    if (h.DfdByteLength < 4 || !RegionFits(h.DfdByteOffset, h.DfdByteLength, fileSize))
        return false;
    if (h.KvdByteLength != 0 && (h.KvdByteOffset - h.DfdByteOffset != h.DfdByteLength ||
                                 !RegionFits(h.KvdByteOffset, h.KvdByteLength, fileSize)))
        return false;
    return RegionFits(h.SgdByteOffset, h.SgdByteLength, fileSize);
}

// The orientation starts as the default, then the file's keys apply.
bool ReadKeyValues(CZYNTexture& texture, std::istream& stream, const SKTX2Header& h)
{
    texture.SetOrientation(0);
    if (h.KvdByteLength == 0)
        return true;
    std::vector<uint8_t> kvd(h.KvdByteLength);
    if (!ReadAt(stream, h.KvdByteOffset, kvd.data(), kvd.size()))
        return false;
    ApplyKTX2KeyValueData(texture, kvd.data(), kvd.size());
    return true;
}

// --- Basis Universal -------------------------------------------------------
// ETC1S comes supercompressed with BasisLZ: its codebooks in the global data,
// each level a run of compressed slices. UASTC is stored like any block
// format, vkFormat 0 and a descriptor of its own colour model saying what it is.

constexpr uint32_t kDescriptorModelByte = 12, kDescriptorTransferByte = 14, kDescriptorChannelByte = 31;
// Channel ids above RRRG (5) are not UASTC layouts the decoder knows.
constexpr uint32_t kMaxUASTCChannel = 5;

bool IsBasisUniversalFile(const SKTX2Header& h, const std::vector<uint8_t>& dfd)
{
    if (h.Scheme == kSchemeBasisLZ)
        return true;
    return h.VkFormat == 0 && dfd.size() > kDescriptorModelByte &&
           (dfd[kDescriptorModelByte] == KHRDataFormat::ModelUASTC ||
            dfd[kDescriptorModelByte] == KHRDataFormat::ModelETC1S);
}

uint32_t ColourSpaceOfDescriptor(const std::vector<uint8_t>& dfd)
{
    return dfd.size() > kDescriptorTransferByte && dfd[kDescriptorTransferByte] == KHRDataFormat::TransferSRGB ? 1 : 0;
}

// UASTC without supercompression: the format from the descriptor; the levels
// are then read as for any block format.
bool SetUASTCFormat(CZYNTexture& texture, const SKTX2Header& h, const std::vector<uint8_t>& dfd)
{
    if (h.Scheme != kSchemeNone || h.VkFormat != 0 || dfd.size() <= kDescriptorChannelByte ||
        dfd[kDescriptorModelByte] != KHRDataFormat::ModelUASTC ||
        (dfd[kDescriptorChannelByte] & 0x0F) > kMaxUASTCChannel)
        return false;
    texture.Header.PixelFormat = BASISU_UASTC;
    texture.Header.ChannelType = UnsignedByteNorm;
    texture.Header.ColourSpace = ColourSpaceOfDescriptor(dfd);
    return true;
}

// BasisLZ: every image's slices are found through its descriptor in the
// global data, relative to its level's data, in the file's bytes (levels
// may share bytes: each only has to lie inside the file).
bool FindBasisLZSlices(const CZYNTextureHeader& texture, const std::vector<uint8_t>& file,
                       const std::vector<SLevelEntry>& index, const basis::SBasisLZGlobal& global,
                       std::vector<SBasisImageBytes>& images)
{
    images.assign(global.Images.size(), SBasisImageBytes());
    for (uint32_t l = 0; l < texture.GetNumMIPMaps(); ++l) {
        const SLevelEntry& e = index[l];
        if (!RegionFits(e.ByteOffset, e.ByteLength, file.size()))
            return false;
        const uint64_t first = BasisImageIndex(texture, l, 0, 0, 0);
        for (uint64_t i = first; i < first + BasisImagesOfLevel(texture, l); ++i) {
            const basis::SBasisLZImage& d = global.Images[i];
            if (!RegionFits(d.RGBOffset, d.RGBLength, e.ByteLength) ||
                !RegionFits(d.AlphaOffset, d.AlphaLength, e.ByteLength))
                return false;
            const uint8_t* level = file.data() + e.ByteOffset;
            images[i] = {level + d.RGBOffset, d.RGBLength, level + d.AlphaOffset, d.AlphaLength};
        }
    }
    return true;
}

CResult ReadBasisLZPayload(CZYNTexture& texture, std::istream& stream, const SKTX2Header& h,
                           const std::vector<uint8_t>& dfd, const std::vector<SLevelEntry>& index, uint64_t fileSize)
{
    if (h.VkFormat != 0 || h.SgdByteLength == 0 || dfd.size() <= kDescriptorModelByte ||
        dfd[kDescriptorModelByte] != KHRDataFormat::ModelETC1S)
        return FailInvalid("BasisLZ descriptor");
    SZYNV3Header& t = texture.Header;
    t.PixelFormat = BASISU_ETC1S;
    t.ChannelType = UnsignedByteNorm;
    t.ColourSpace = ColourSpaceOfDescriptor(dfd);
    if (!ReadKeyValues(texture, stream, h))
        return FailTruncated("key/value data");
    // The header's region checks bound the global data by the file size.
    std::vector<uint8_t> sgd(size_t(h.SgdByteLength));
    basis::SBasisLZGlobal global;
    const uint32_t images = CountImageSlices(texture);
    if (images == 0)
        return FailInvalid("no images");
    if (!ReadAt(stream, h.SgdByteOffset, sgd.data(), sgd.size()))
        return FailTruncated("BasisLZ global data");
    if (!basis::ParseBasisLZGlobal(sgd.data(), sgd.size(), images, global))
        return FailInvalid("BasisLZ global data");
    if (!BasisLZDescriptorsFit(texture, global))
        return FailInvalid("BasisLZ image descriptor");
    if (texture.GetDataSize() == 0)
        return FailTooLarge("texel data size");
    // The slices are weighed before the slots they go to are allocated.
    std::vector<uint8_t> file(static_cast<size_t>(fileSize));
    std::vector<SBasisImageBytes> slices;
    if (!ReadAt(stream, 0, file.data(), file.size()) || !FindBasisLZSlices(texture, file, index, global, slices))
        return FailTruncated("BasisLZ levels");
    if (CResult checked = CheckETC1SSlices(texture, global, slices); !checked.Ok())
        return checked;
    if (!texture.AllocateData())
        return FailInvalid("no texel data");
    CopyImagesToSlots(slices, texture);
    PackBasisLZOffsets(texture, global);
    SetBasisGlobalData(texture, global);
    return CResult::Success();
}

// --- Premultiplied alpha -----------------------------------------------------

// The descriptor's flags word says whether colour is premultiplied by alpha;
// the texture keeps that in its header flags. DXT2 and DXT4 are premultiplied
// by definition.
bool IsPremultiplied(const CZYNTextureHeader& texture)
{
    const ZYNTexLibPixelFormat format = texture.GetPixelFormat();
    return (texture.Header.Flags & ZYNTexLibHeaderFlag::PreMultiplied) || format == DXT2 || format == DXT4;
}

void ApplyDescriptorFlags(CZYNTexture& texture, const std::vector<uint8_t>& dfd)
{
    if (dfd.size() > kDescriptorFlagsByte && (dfd[kDescriptorFlagsByte] & kFlagAlphaPremultiplied))
        texture.Header.Flags |= ZYNTexLibHeaderFlag::PreMultiplied;
    else
        texture.Header.Flags &= ~ZYNTexLibHeaderFlag::PreMultiplied;
}

void StoreDescriptorFlags(const CZYNTextureHeader& texture, std::vector<uint32_t>& dfd)
{
    const uint32_t word = kDescriptorFlagsByte / 4, shift = 8 * (kDescriptorFlagsByte % 4);
    if (dfd.size() > word && IsPremultiplied(texture))
        dfd[word] |= uint32_t(kFlagAlphaPremultiplied) << shift;
}

// --- Reading ------------------------------------------------------------------

bool ReadLevelIndex(std::istream& stream, uint32_t levels, uint64_t fileSize, std::vector<SLevelEntry>& index)
{
    const uint64_t bytes = uint64_t(levels) * kLevelEntryBytes;
    if (!RegionFits(kHeaderBytes, bytes, fileSize))
        return false;
    std::vector<uint8_t> raw(bytes);
    if (!ReadAt(stream, kHeaderBytes, raw.data(), bytes))
        return false;
    index.resize(levels);
    for (uint32_t i = 0; i < levels; ++i) {
        const uint8_t* e = raw.data() + uint64_t(i) * kLevelEntryBytes;
        index[i] = {LoadU64(e), LoadU64(e + 8), LoadU64(e + 16)};
    }
    return true;
}

// The pixel format from the Vulkan code; vkFormat 0 leaves it unset for a
// format key to fill in.
bool SetFormatFromVk(CZYNTexture& texture, uint32_t vkFormat)
{
    if (vkFormat == 0)
        return true;
    if (IsUnsupportedVkFormat(vkFormat))
        return false;
    ZYNTexLibPixelFormat format = 0;
    uint32_t type = 0, colourSpace = 0;
    if (!PixelFormatFromVk(format, type, colourSpace, vkFormat))
        return false;
    texture.Header.PixelFormat = format;
    texture.Header.ChannelType = type;
    texture.Header.ColourSpace = colourSpace;
    return true;
}

// Whether every level's region lies inside the file, whatever its length.
bool LevelsFitInFile(const std::vector<SLevelEntry>& index, uint64_t fileSize)
{
    for (const SLevelEntry& entry : index)
        if (!RegionFits(entry.ByteOffset, entry.ByteLength, fileSize))
            return false;
    return true;
}

// Each level must be exactly as long as the texture's level and lie inside the file.
bool LevelsFit(const CZYNTexture& texture, const std::vector<SLevelEntry>& index, uint64_t fileSize)
{
    for (uint32_t l = 0; l < index.size(); ++l) {
        const uint64_t expected = texture.GetDataSize(int32_t(l), true, true);
        if (expected == 0 || index[l].ByteLength != expected ||
            !RegionFits(index[l].ByteOffset, index[l].ByteLength, fileSize))
            return false;
    }
    return true;
}

bool ReadLevels(CZYNTexture& texture, std::istream& stream, const std::vector<SLevelEntry>& index)
{
    std::vector<uint64_t> starts(index.size(), 0);
    for (size_t l = 1; l < index.size(); ++l)
        starts[l] = starts[l - 1] + index[l - 1].ByteLength;
    // Smallest level first: that is the usual file order, so reads stay sequential.
    for (size_t l = index.size(); l-- > 0;)
        if (!ReadAt(stream, index[l].ByteOffset, texture.Data.data() + starts[l], index[l].ByteLength))
            return false;
    return true;
}

// The supercompression schemes the reader does not have, named for the
// message; empty for none and BasisLZ.
std::string UnsupportedSchemeName(uint32_t scheme)
{
    if (scheme == kSchemeZstandard)
        return "supercompression (Zstandard)";
    if (scheme == kSchemeZLIB)
        return "supercompression (zlib)";
    if (scheme > kSchemeZLIB)
        return "supercompression (scheme " + std::to_string(scheme) + ")";
    return {};
}

CResult ReadKTX2Body(CZYNTexture& texture, std::istream& stream, uint64_t fileSize)
{
    uint8_t bytes[kHeaderBytes];
    if (fileSize < kHeaderBytes || !ReadAt(stream, 0, bytes, kHeaderBytes))
        return FailTruncated("header");
    if (std::memcmp(bytes, kKTX2Identifier, sizeof(kKTX2Identifier)) != 0)
        return FailInvalid("not a KTX 2.0 file");
    const SKTX2Header h = ParseHeader(bytes);
    if (CResult faces = CheckKTXFaceCount(h.FaceCount, "KTX 2.0"); !faces.Ok())
        return faces;
    if (!IsValidShape(h))
        return FailInvalid("size, layer or face count");
    if (!UnsupportedSchemeName(h.Scheme).empty())
        return FailUnsupported(UnsupportedSchemeName(h.Scheme));
    if (!RegionsFit(h, fileSize))
        return FailTruncated("descriptor, key/value or global data");

    SZYNV3Header& t = texture.Header;
    t.Width = h.PixelWidth;
    t.Height = std::max(1u, h.PixelHeight);
    t.Depth = std::max(1u, h.PixelDepth);
    t.NumMIPMaps = std::max(1u, h.LevelCount);
    t.NumFaces = h.FaceCount;
    t.NumArrayMembers = std::max(1u, h.LayerCount);
    if (t.NumMIPMaps > kMaxLevels)
        return FailInvalid("level count");

    std::vector<SLevelEntry> index;
    std::vector<uint8_t> dfd(h.DfdByteLength);
    if (!ReadLevelIndex(stream, t.NumMIPMaps, fileSize, index))
        return FailTruncated("level index");
    if (!ReadAt(stream, h.DfdByteOffset, dfd.data(), dfd.size()))
        return FailTruncated("data format descriptor");
    if (LoadU32(dfd.data()) != h.DfdByteLength)
        return FailInvalid("data format descriptor");

    ApplyDescriptorFlags(texture, dfd);
    if (IsBasisUniversalFile(h, dfd)) {
        if (h.Scheme == kSchemeBasisLZ)
            return ReadBasisLZPayload(texture, stream, h, dfd, index, fileSize);
        if (!SetUASTCFormat(texture, h, dfd))
            return FailInvalid("UASTC descriptor");
    } else if (h.Scheme != kSchemeNone) {
        return FailInvalid("BasisLZ supercompression of a Vulkan format");
    } else if (!SetFormatFromVk(texture, h.VkFormat)) {
        return FailUnsupported("Vulkan format " + std::to_string(h.VkFormat));
    }

    if (!ReadKeyValues(texture, stream, h))
        return FailTruncated("key/value data");
    if (t.PixelFormat == NumCompressedPFs)
        return FailInvalid("no pixel format");
    if (texture.GetDataSize() == 0)
        return FailTooLarge("texel data size");
    if (!LevelsFit(texture, index, fileSize))
        return LevelsFitInFile(index, fileSize) ? FailInvalid("level length") : FailTruncated("level data");
    // Left uninitialised: the levels, each exactly its size, cover every byte.
    if (!texture.AllocateUninitialisedData())
        return FailInvalid("no texel data");
    if (!ReadLevels(texture, stream, index))
        return FailTruncated("level data");
    return CResult::Success();
}

// --- Writing ------------------------------------------------------------------

// The header of a file without supercompression; the key/value length is filled in later.
SKTX2Header MakeHeader(const CZYNTexture& texture, uint32_t vkFormat, uint32_t dfdBytes)
{
    const SZYNV3Header& t = texture.Header;
    SKTX2Header h{};
    h.VkFormat = vkFormat;
    h.TypeSize = GetVkTypeSize(vkFormat);
    h.PixelWidth = t.Width;
    h.PixelHeight = IsOneDimensionalTexture(texture) ? 0 : texture.GetHeight(0);
    h.PixelDepth = t.Depth == 1 ? 0 : t.Depth;
    h.LayerCount = t.NumArrayMembers == 1 ? 0 : t.NumArrayMembers;
    h.FaceCount = t.NumFaces;
    h.LevelCount = t.NumMIPMaps;
    h.Scheme = kSchemeNone;
    h.DfdByteOffset = kHeaderBytes + kLevelEntryBytes * t.NumMIPMaps;
    h.DfdByteLength = dfdBytes;
    h.KvdByteOffset = h.DfdByteOffset + dfdBytes;
    return h;
}

// Offsets of the levels, smallest first from firstOffset, each aligned for blockBytes.
std::vector<SLevelEntry> LayOutLevels(const CZYNTexture& texture, uint32_t blockBytes, uint64_t firstOffset)
{
    std::vector<SLevelEntry> index(texture.Header.NumMIPMaps);
    uint64_t offset = firstOffset + GetKTXPadding(blockBytes, firstOffset);
    for (size_t l = index.size(); l-- > 0;) {
        const uint64_t size = texture.GetDataSize(int32_t(l), true, true);
        index[l] = {offset, size, size};
        offset += size;
        if (l != 0)
            offset += GetKTXPadding(blockBytes, offset);
    }
    return index;
}

bool WriteLevels(const CZYNTexture& texture, std::ostream& stream, const std::vector<SLevelEntry>& index)
{
    std::vector<uint64_t> starts(index.size(), 0);
    for (size_t l = 1; l < index.size(); ++l)
        starts[l] = starts[l - 1] + index[l - 1].ByteLength;
    static constexpr char kZeros[16] = {};
    for (size_t l = index.size(); l-- > 0;) {
        stream.write(reinterpret_cast<const char*>(texture.Data.data() + starts[l]),
                     std::streamsize(index[l].ByteLength));
        if (l != 0)
            stream.write(kZeros, std::streamsize(index[l - 1].ByteOffset - index[l].ByteOffset -
                                                 index[l].ByteLength));
    }
    return bool(stream);
}

// Everything before the first padding: header, level index, descriptor and key/value data.
std::vector<uint8_t> BuildHead(const SKTX2Header& h, const std::vector<SLevelEntry>& index,
                               const std::vector<uint32_t>& dfd, const std::vector<uint8_t>& kvd)
{
    std::vector<uint8_t> head;
    StoreHeader(head, h);
    for (const SLevelEntry& e : index) {
        AppendU64(head, e.ByteOffset);
        AppendU64(head, e.ByteLength);
        AppendU64(head, e.UncompressedByteLength);
    }
    for (const uint32_t word : dfd)
        AppendU32(head, word);
    head.insert(head.end(), kvd.begin(), kvd.end());
    return head;
}

// Writes an ETC1S texture: global data, then the levels smallest first, each
// the packed slices of its images.
bool WriteBasisLZFile(const CZYNTexture& texture, std::ostream& stream)
{
    basis::SBasisLZGlobal global;
    if (!GetBasisGlobalData(texture, global))
        return false;
    PackBasisLZOffsets(texture, global);
    const std::vector<uint8_t> sgd = basis::BuildBasisLZGlobal(global);
    std::vector<uint32_t> dfd;
    BuildBasisDataFormatDescriptor(false, basis::HasAlphaSlices(global), texture.GetColourSpace() != 0, dfd);
    StoreDescriptorFlags(texture, dfd);

    SKTX2Header h = MakeHeader(texture, 0, uint32_t(dfd.size() * 4));
    h.TypeSize = 1;
    h.Scheme = kSchemeBasisLZ;
    const std::vector<uint8_t> kvd = BuildKTX2KeyValueData(texture, h.PixelHeight != 0, h.PixelDepth != 0);
    h.KvdByteLength = uint32_t(kvd.size());
    const uint64_t kvdEnd = uint64_t(h.KvdByteOffset) + kvd.size();
    h.SgdByteOffset = RoundUp(kvdEnd, 8);
    h.SgdByteLength = sgd.size();

    std::vector<SLevelEntry> index(texture.GetNumMIPMaps());
    uint64_t offset = h.SgdByteOffset + h.SgdByteLength;
    for (size_t l = index.size(); l-- > 0;) {
        uint64_t length = 0;
        const uint64_t first = BasisImageIndex(texture, uint32_t(l), 0, 0, 0);
        for (uint64_t i = first; i < first + BasisImagesOfLevel(texture, uint32_t(l)); ++i)
            length += uint64_t(global.Images[i].RGBLength) + global.Images[i].AlphaLength;
        index[l] = {offset, length, 0};
        offset += length;
    }

    std::vector<uint8_t> head = BuildHead(h, index, dfd, kvd);
    head.resize(size_t(h.SgdByteOffset), 0);
    head.insert(head.end(), sgd.begin(), sgd.end());
    stream.write(reinterpret_cast<const char*>(head.data()), std::streamsize(head.size()));
    for (size_t l = index.size(); l-- > 0;) {
        const uint32_t level = uint32_t(l);
        texture.ForEachSurface([&](uint32_t member, uint32_t face) {
            for (uint32_t slice = 0; slice < texture.GetDepth(level); ++slice) {
                const basis::SBasisLZImage& d = global.Images[BasisImageIndex(texture, level, member, face, slice)];
                stream.write(reinterpret_cast<const char*>(texture.GetDataPtr(level, member, face, slice)),
                             std::streamsize(uint64_t(d.RGBLength) + d.AlphaLength));
            }
        });
    }
    return stream.good();
}

// Vulkan names no luminance: grey is stored as red (with alpha in green), and
// the standard swizzle key tells readers to show red as grey.
const char* GreySwizzle(ZYNTexLibPixelFormat format)
{
    if (!GreyStoredAsRed(format))
        return nullptr;
    return ChannelLetterAt(format, 1) == 'a' ? "rrrg" : "rrr1";
}

// A red or red-green texture whose swizzle shows it as grey is grey.
void ApplyGreySwizzle(CZYNTexture& texture, const std::vector<SKTXKeyValue>& entries)
{
    for (const SKTXKeyValue& entry : entries) {
        if (entry.Key != "KTXswizzle")
            continue;
        const ZYNTexLibPixelFormat format = texture.GetPixelFormat();
        for (const ZYNTexLibPixelFormat grey :
             {MakePixelFormat('l', 0, 0, 0, ChannelWidthAt(format, 0), 0, 0, 0),
              MakePixelFormat('l', 'a', 0, 0, ChannelWidthAt(format, 0), ChannelWidthAt(format, 1), 0, 0)}) {
            const char* swizzle = GreySwizzle(grey);
            if (GreyStoredAsRed(grey) == format && entry.Value.size() >= 4 &&
                std::memcmp(entry.Value.data(), swizzle, 4) == 0)
                texture.Header.PixelFormat = grey;
        }
    }
}

} // namespace

uint64_t GetKTXPadding(uint32_t blockBytes, uint64_t offset)
{
    const uint64_t alignment = std::lcm(uint64_t(std::max(1u, blockBytes)), uint64_t(4));
    return (alignment - offset % alignment) % alignment;
}

std::vector<uint8_t> BuildKTX2KeyValueData(const CZYNTexture& texture, bool hasHeight, bool hasDepth)
{
    // One letter per dimension the header declares: a block-compressed texture
    // one texel high still has a height, and so a y letter.
    std::string orientation(1, texture.GetOrientation(0) == 1 ? 'l' : 'r');
    if (hasHeight)
        orientation += texture.GetOrientation(1) == 2 ? 'u' : 'd';
    if (hasDepth)
        orientation += texture.GetOrientation(2) == 4 ? 'o' : 'i';
    std::vector<uint8_t> out;
    AppendKTXKeyValue(out, "KTXorientation", orientation);
    if (const char* swizzle = GreySwizzle(texture.GetPixelFormat()))
        AppendKTXKeyValue(out, "KTXswizzle", swizzle);
    BuildKTXKeyValue(texture, 1, out, true);
    return out;
}

void ApplyKTX2KeyValueData(CZYNTexture& texture, const uint8_t* data, size_t size)
{
    // Pairs after a malformed one are dropped; the ones before still count.
    std::vector<SKTXKeyValue> entries;
    // The pairs before a malformed one still apply.
    (void)ParseKTXKeyValues(data, size, entries);
    ApplyKTXKeyValues(texture, entries, PixelFormatFromDXGI);
    ApplyGreySwizzle(texture, entries);
}

CResult ReadKTX2Texture(CZYNTexture& texture, std::istream& stream)
{
    uint64_t fileSize = 0;
    CResult result = StreamSize(stream, fileSize) ? ReadKTX2Body(texture, stream, fileSize)
                                                      : FailInvalid("unreadable stream");
    if (!result.Ok())
        texture.Data.clear();
    return result;
}

bool CZYNTexture::WriteKTX2File(std::ostream& stream) const
{
    // More levels than any 32-bit size can have would make a file the reader refuses.
    if (Data.empty() || Data.size() != GetDataSize() || Header.NumMIPMaps > kMaxLevels)
        return false;
    // Any other faces would be written as a file that every reader, ours
    // included, refuses.
    if (!HasOneFaceOrASquareCube(*this))
        return false;
    if (Header.PixelFormat == BASISU_ETC1S)
        return WriteBasisLZFile(*this, stream);

    uint32_t vkFormat = 0;
    std::vector<uint32_t> dfd;
    if (Header.PixelFormat == BASISU_UASTC)
        BuildBasisDataFormatDescriptor(true, UASTCTextureHasAlpha(*this), Header.ColourSpace != 0, dfd);
    else if (!GetVkFormat(Header.PixelFormat, Header.ChannelType, Header.ColourSpace, vkFormat) ||
             IsUnsupportedVkFormat(vkFormat) || !BuildDataFormatDescriptor(vkFormat, dfd))
        return false;
    const uint32_t blockBytes = GetDescriptorBlockBytes(dfd);
    if (blockBytes == 0)
        return false;
    StoreDescriptorFlags(*this, dfd);

    SKTX2Header h = MakeHeader(*this, vkFormat, uint32_t(dfd.size() * 4));
    if (Header.PixelFormat == BASISU_UASTC)
        h.TypeSize = 1;
    const std::vector<uint8_t> kvd = BuildKTX2KeyValueData(*this, h.PixelHeight != 0, h.PixelDepth != 0);
    h.KvdByteLength = uint32_t(kvd.size());
    const std::vector<SLevelEntry> index = LayOutLevels(*this, blockBytes, uint64_t(h.KvdByteOffset) + kvd.size());

    std::vector<uint8_t> head = BuildHead(h, index, dfd, kvd);
    head.resize(index.back().ByteOffset, 0);
    stream.write(reinterpret_cast<const char*>(head.data()), std::streamsize(head.size()));
    return WriteLevels(*this, stream, index) && stream.good();
}

bool KTX2HoldsFormat(const CZYNTextureHeader& texture)
{
    if (texture.GetPixelFormat() == BASISU_ETC1S || texture.GetPixelFormat() == BASISU_UASTC)
        return true;
    uint32_t vkFormat = 0;
    std::vector<uint32_t> dfd;
    return GetVkFormat(texture.GetPixelFormat(), texture.GetChannelType(), texture.GetColourSpace(), vkFormat) &&
           !IsUnsupportedVkFormat(vkFormat) && BuildDataFormatDescriptor(vkFormat, dfd) &&
           GetDescriptorBlockBytes(dfd) != 0;
}

uint32_t KTX2ColourSpaceAfterSave(const CZYNTextureHeader& texture)
{
    // The Basis Universal descriptors record any colour space but linear as sRGB.
    if (texture.GetPixelFormat() == BASISU_ETC1S || texture.GetPixelFormat() == BASISU_UASTC)
        return texture.GetColourSpace() == eLinearRGB ? eLinearRGB : esRGB;
    uint32_t vkFormat = 0, channelType = 0, colourSpace = 0;
    ZYNTexLibPixelFormat pixelFormat = 0;
    if (!GetVkFormat(texture.GetPixelFormat(), texture.GetChannelType(), texture.GetColourSpace(), vkFormat) ||
        !PixelFormatFromVk(pixelFormat, channelType, colourSpace, vkFormat))
        return texture.GetColourSpace();
    return colourSpace;
}

} // namespace zyntexture
