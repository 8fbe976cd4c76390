// The ZYN container, version 3: the 52-byte header, the metadata blocks, then
// the texel data. Most formats store Data as it is; ETC1S stores only the
// compressed bytes of each slot, and the ZYNTC HDR formats store the base part
// of every image first and the extension parts after them.
#include "ZYNTexLib/Texture.h"

#include "Codecs/Basis/BasisCodec.h"
#include "Core/CheckedMath.h"
#include "Core/ByteOrder.h"
#include "FileFormats/FileIO.h"
#include "FileFormats/LegacyZYNFile.h"
#include "FileFormats/ZYNFile.h"

#include <algorithm>
#include <cstring>
#include <ostream>


namespace zyntexture {
namespace {

constexpr uint32_t kBlockHeadSize = 12;
constexpr uint32_t kETC1SGlobalHeaderSize = 20;
constexpr uint32_t kETC1SDescriptorSize = 20;
// The first word of the two legacy containers is their header size.
constexpr uint32_t kLegacyV2HeaderWord = 52;
constexpr uint32_t kLegacyV1HeaderWord = 44;

// The ZYNTC HDR formats and the format whose layout gives their base part.
struct SZYNTCHDRSplit {
    uint32_t Format;
    uint32_t BaseFormat;
};
constexpr SZYNTCHDRSplit kZYNTCHDRSplits[] = {
    {ZYNTCI_HDR_6bpp, ZYNTCI_4bpp_RGB},
    {ZYNTCI_HDR_8bpp, ZYNTCII_4bpp},
    {ZYNTCII_HDR_6bpp, ZYNTCII_4bpp},
    {ZYNTCII_HDR_8bpp, ZYNTCII_4bpp},
};

const SZYNTCHDRSplit* FindZYNTCHDRSplit(uint64_t format)
{
    for (const SZYNTCHDRSplit& split : kZYNTCHDRSplits)
        if (split.Format == format)
            return &split;
    return nullptr;
}

void DecodeHeader(const uint8_t* b, SZYNV3Header& h)
{
    h.Version = LoadU32(b);
    h.Flags = LoadU32(b + 4);
    h.PixelFormat = uint64_t(LoadU32(b + 8)) | uint64_t(LoadU32(b + 12)) << 32;
    h.ColourSpace = LoadU32(b + 16);
    h.ChannelType = LoadU32(b + 20);
    h.Height = LoadU32(b + 24);
    h.Width = LoadU32(b + 28);
    h.Depth = LoadU32(b + 32);
    h.NumArrayMembers = LoadU32(b + 36);
    h.NumFaces = LoadU32(b + 40);
    h.NumMIPMaps = LoadU32(b + 44);
    h.MetaDataSize = LoadU32(b + 48);
}

void EncodeHeader(const SZYNV3Header& h, uint8_t* b)
{
    StoreU32(b, h.Version);
    StoreU32(b + 4, h.Flags);
    StoreU32(b + 8, uint32_t(h.PixelFormat));
    StoreU32(b + 12, uint32_t(h.PixelFormat >> 32));
    StoreU32(b + 16, h.ColourSpace);
    StoreU32(b + 20, h.ChannelType);
    StoreU32(b + 24, h.Height);
    StoreU32(b + 28, h.Width);
    StoreU32(b + 32, h.Depth);
    StoreU32(b + 36, h.NumArrayMembers);
    StoreU32(b + 40, h.NumFaces);
    StoreU32(b + 44, h.NumMIPMaps);
    StoreU32(b + 48, h.MetaDataSize);
}

using SPiece = SZYNDataPiece;

// The bytes of one image of one level (all its depth slices).
uint64_t ImageSize(const CZYNTextureHeader& header, uint32_t level)
{
    return header.GetDataSize(int32_t(level), false, false);
}

// ETC1S: one piece per slot in data order, as long as the slot's descriptor
// says. Fails before any data is touched when the key-7 block lacks a
// descriptor or a descriptor does not fit its slot.
bool ListETC1SPieces(const CZYNTexture& texture, std::vector<SPiece>& pieces)
{
    const SZYNV3Header& h = texture.Header;
    const MetaDataBlock global = texture.GetMetaDataBlock(kZYNMagic, ZYNTexLibMetaDataKey::SupercompressionGlobalData);
    const uint64_t blockBytes = std::min<uint64_t>(global.DataSize, global.Data.size());
    if (blockBytes == 0 || blockBytes < kETC1SGlobalHeaderSize)
        return false;
    const uint64_t available = (blockBytes - kETC1SGlobalHeaderSize) / kETC1SDescriptorSize;

    CheckedU64 count(0);
    for (uint32_t level = 0; level < h.NumMIPMaps && !count.Overflowed(); ++level)
        count += CheckedU64(h.NumArrayMembers) * h.NumFaces * texture.GetDepth(level);
    uint64_t images = 0;
    if (!count.Get(images) || images > available)
        return false;

    pieces.clear();
    pieces.reserve(size_t(images));
    const uint8_t* descriptor = global.Data.data() + kETC1SGlobalHeaderSize;
    uint64_t offset = 0;
    return texture.ForEachImage(EImageOrder::LevelMajor, [&](uint32_t level, uint32_t, uint32_t) {
        const uint32_t depth = texture.GetDepth(level);
        const uint64_t slot = ImageSize(texture, level) / depth;
        for (uint32_t slice = 0; slice < depth; ++slice) {
            const uint64_t length = uint64_t(LoadU32(descriptor + 8)) + LoadU32(descriptor + 16);
            if (length > slot)
                return false;
            pieces.push_back({offset, length});
            offset += slot;
            descriptor += kETC1SDescriptorSize;
        }
        return true;
    });
}

// ZYNTC HDR: the base part of every image in data order, then the rest of
// every image. Depth above 1 has no defined split and is refused.
bool ListZYNTCHDRPieces(const CZYNTexture& texture, const SZYNTCHDRSplit& split, std::vector<SPiece>& pieces)
{
    const SZYNV3Header& h = texture.Header;
    if (h.Depth > 1)
        return false;
    CZYNTextureHeader base;
    base.Header = h;
    base.Header.PixelFormat = split.BaseFormat;
    base.Header.MetaDataSize = 0;

    std::vector<SPiece> rest;
    uint64_t offset = 0;
    const bool listed = texture.ForEachImage(EImageOrder::LevelMajor, [&](uint32_t level, uint32_t, uint32_t) {
        const uint64_t size = ImageSize(texture, level);
        const uint64_t baseSize = ImageSize(base, level);
        if (size == 0 || baseSize > size)
            return false;
        pieces.push_back({offset, baseSize});
        rest.push_back({offset + baseSize, size - baseSize});
        offset += size;
        return true;
    });
    if (!listed)
        return false;
    pieces.insert(pieces.end(), rest.begin(), rest.end());
    return true;
}

// How the texel data of this texture lies in the file, as pieces of Data in
// file order. Plain formats are one piece. False for a texture whose layout
// cannot be stored.
bool ListStoredPieces(const CZYNTexture& texture, std::vector<SPiece>& pieces)
{
    pieces.clear();
    const uint64_t format = texture.Header.PixelFormat;
    if (format == BASISU_ETC1S)
        return ListETC1SPieces(texture, pieces);
    if (const SZYNTCHDRSplit* split = FindZYNTCHDRSplit(format))
        return ListZYNTCHDRPieces(texture, *split, pieces);
    pieces.push_back({0, texture.GetDataSize()});
    return true;
}

uint64_t TotalLength(const std::vector<SPiece>& pieces)
{
    uint64_t total = 0;
    for (const SPiece& piece : pieces)
        total += piece.Length;
    return total;
}

// Reads the metadata section of D declared bytes. A block that runs past D
// means the file is corrupt: the texel data would be read from the wrong place.
CResult ReadMetaDataBlocks(CZYNTexture& texture, FILE* file, uint32_t declared)
{
    uint64_t consumed = 0;
    while (consumed < declared) {
        uint8_t head[kBlockHeadSize];
        if (!ReadExact(file, head, sizeof(head)))
            return FailTruncated("metadata");
        MetaDataBlock block;
        block.FourCC = LoadU32(head);
        block.Key = LoadU32(head + 4);
        block.DataSize = LoadU32(head + 8);
        consumed += block.FileSize();
        if (consumed > declared)
            return FailInvalid("metadata block longer than the metadata");
        if (block.DataSize > BytesLeftInFile(file))
            return FailTruncated("metadata");
        block.Data.resize(block.DataSize);
        if (!ReadExact(file, block.Data.data(), block.DataSize))
            return FailTruncated("metadata");
        texture.AddMetaData(block);
    }
    return CResult::Success();
}

// A file holds at least one byte (or one ETC1S descriptor) per level, and
// size computations walk every level: more levels are refused before any walk.
bool PlausibleShape(const SZYNV3Header& h, uint64_t fileBytes)
{
    return h.NumMIPMaps != 0 && h.NumMIPMaps <= fileBytes;
}

// ETC1S: the stored pieces, each one image's slices, are read whole and
// weighed by what they decode to before the slots, far larger than the
// pieces, are allocated and the pieces copied to them.
CResult ReadETC1SPieces(CZYNTexture& texture, FILE* file, const std::vector<SPiece>& pieces)
{
    basis::SBasisLZGlobal global;
    if (!GetBasisGlobalData(texture, global) || global.Images.size() != pieces.size())
        return FailInvalid("BasisLZ global data");
    std::vector<uint8_t> stored(size_t(TotalLength(pieces)));
    if (!ReadExact(file, stored.data(), stored.size()))
        return FailTruncated("texel data");
    std::vector<SBasisImageBytes> images(pieces.size());
    const uint8_t* at = stored.data();
    for (size_t i = 0; i < pieces.size(); ++i) {
        const basis::SBasisLZImage& d = global.Images[i];
        images[i] = {at, d.RGBLength, at + d.RGBLength, d.AlphaLength};
        at += pieces[i].Length;
    }
    if (CResult checked = CheckETC1SSlices(texture, global, images); !checked.Ok())
        return checked;
    texture.Data.clear();
    if (!texture.AllocateData())
        return FailInvalid("no texel data");
    CopyImagesToSlots(images, texture);
    return CResult::Success();
}

CResult ReadVersion3(CZYNTexture& texture, FILE* file)
{
    const uint64_t fileBytes = BytesLeftInFile(file);
    uint8_t raw[kZYNV3HeaderSize];
    if (!ReadExact(file, raw, sizeof(raw)))
        return FailTruncated("header");
    DecodeHeader(raw, texture.Header);
    const uint32_t declared = texture.Header.MetaDataSize;
    texture.Header.MetaDataSize = 0;
    texture.MetaData.clear();
    CResult metadata = ReadMetaDataBlocks(texture, file, declared);
    if (!metadata.Ok())
        return metadata;

    // Sizes are compared with the file before anything is listed or allocated.
    const uint64_t bytesLeft = BytesLeftInFile(file);
    if (!PlausibleShape(texture.Header, fileBytes))
        return FailInvalid("level count");
    const uint64_t size = texture.GetDataSize();
    const bool etc1s = texture.Header.PixelFormat == BASISU_ETC1S;
    if (size == 0)
        return IsCompressedFormat(texture.Header.PixelFormat) &&
                       GetFormatFamily(uint32_t(texture.Header.PixelFormat)) == ZYNTexLibFormatFamily::Unsized
                   ? FailUnsupported("pixel format " + std::to_string(texture.Header.PixelFormat))
                   : FailTooLarge("texel data size");
    if (!etc1s && size > bytesLeft)
        return FailTruncated("texel data");
    std::vector<SPiece> pieces;
    if (!ListStoredPieces(texture, pieces))
        return FailInvalid("ETC1S or ZYNTC HDR layout");
    if (TotalLength(pieces) > bytesLeft)
        return FailTruncated("texel data");
    if (etc1s)
        return ReadETC1SPieces(texture, file, pieces);
    // No huge-page advice for the buffer: the kernel compacts memory for such
    // faults (its default for advised ranges), which on a machine short of
    // free memory costs more than the small-page faults it saves.
    texture.Data.clear();
    // Every layout but ETC1S stores the whole buffer, its pieces cover it.
    if (!texture.AllocateUninitialisedData())
        return FailInvalid("no texel data");
    for (const SPiece& piece : pieces)
        if (!ReadExact(file, texture.Data.data() + piece.Offset, piece.Length))
            return FailTruncated("texel data");
    return CResult::Success();
}

uint64_t SumOfBlockSizes(const MetaDataMap& map)
{
    uint64_t sum = 0;
    for (const auto& owner : map)
        for (const auto& entry : owner.second)
            sum += entry.second.FileSize();
    return sum;
}

bool BlocksAreWhole(const MetaDataMap& map)
{
    for (const auto& owner : map)
        for (const auto& entry : owner.second)
            if (entry.second.Data.size() < entry.second.DataSize)
                return false;
    return true;
}

void AppendMetaDataBlocks(const MetaDataMap& map, std::vector<uint8_t>& bytes)
{
    for (const auto& owner : map) {
        for (const auto& entry : owner.second) {
            const MetaDataBlock& block = entry.second;
            uint8_t head[kBlockHeadSize];
            StoreU32(head, block.FourCC);
            StoreU32(head + 4, block.Key);
            StoreU32(head + 8, block.DataSize);
            bytes.insert(bytes.end(), head, head + sizeof(head));
            bytes.insert(bytes.end(), block.Data.begin(), block.Data.begin() + block.DataSize);
        }
    }
}

} // namespace

CResult CZYNTexture::ReadZYNFile(FILE* file)
{
    uint8_t first[4];
    if (!file || std::fseek(file, 0, SEEK_SET) != 0)
        return FailInvalid("cannot seek");
    if (!ReadExact(file, first, sizeof(first)) || std::fseek(file, 0, SEEK_SET) != 0)
        return FailTruncated("header");
    const uint32_t word = LoadU32(first);
    if (word == kZYNMagic)
        return ReadVersion3(*this, file);
    if (word == kLegacyV2HeaderWord || word == kLegacyV1HeaderWord)
        return ReadLegacyZYNFile(*this, file, word);
    return FailInvalid("not a ZYN file");
}

bool LayOutZYNFile(const CZYNTexture& texture, SZYNFileLayout& layout)
{
    if (texture.Data.empty() || texture.Data.size() != texture.GetDataSize() ||
        !ListStoredPieces(texture, layout.Pieces) || !BlocksAreWhole(texture.MetaData))
        return false;
    const uint64_t metaDataSize = SumOfBlockSizes(texture.MetaData);
    if (metaDataSize > UINT32_MAX)
        return false;
    SZYNV3Header header = texture.Header;
    header.MetaDataSize = uint32_t(metaDataSize);
    layout.Head.assign(kZYNV3HeaderSize, 0);
    EncodeHeader(header, layout.Head.data());
    layout.Head.reserve(size_t(kZYNV3HeaderSize + metaDataSize));
    AppendMetaDataBlocks(texture.MetaData, layout.Head);
    return true;
}

bool CZYNTexture::WriteZYNFile(std::ostream& stream) const
{
    // Everything is checked before the first byte goes out, so a refusal
    // writes nothing and the file on disk always reads back.
    SZYNFileLayout layout;
    if (!LayOutZYNFile(*this, layout))
        return false;
    stream.write(reinterpret_cast<const char*>(layout.Head.data()), std::streamsize(layout.Head.size()));
    for (const SPiece& piece : layout.Pieces)
        stream.write(reinterpret_cast<const char*>(Data.data() + piece.Offset), std::streamsize(piece.Length));
    return bool(stream);
}

} // namespace zyntexture
