// The description of a texture: the fixed 52-byte header record, the metadata
// blocks, and the accessors through which the rest of the system reads sizes.
#pragma once

#include "ZYNTexLib/PixelFormat.h"

#include <cstdint>
#include <map>
#include <type_traits>
#include <vector>

namespace zyntexture {

// The fixed part of a texture's description. Its layout is also the first 52
// bytes of a ZYN file: little-endian, no padding, height before width.
struct SZYNV3Header {
    uint32_t Version = kZYNMagic;
    uint32_t Flags = 0;
    uint64_t PixelFormat = NumCompressedPFs;
    uint32_t ColourSpace = 0;
    uint32_t ChannelType = 0;
    uint32_t Height = 0;
    uint32_t Width = 0;
    uint32_t Depth = 0;
    uint32_t NumArrayMembers = 0;
    uint32_t NumFaces = 0;
    uint32_t NumMIPMaps = 0;
    uint32_t MetaDataSize = 0;
};
static_assert(sizeof(SZYNV3Header) == 56, "the record has 4 bytes of tail padding in memory");
constexpr uint32_t kZYNV3HeaderSize = 52;

// One metadata block: owner FourCC, key, and DataSize owned bytes.
// In a file a block takes 12 + DataSize bytes.
struct MetaDataBlock {
    uint32_t FourCC = 0;
    uint32_t Key = 0;
    uint32_t DataSize = 0;
    std::vector<uint8_t> Data;

    uint64_t FileSize() const { return 12u + uint64_t(DataSize); }
};

// FourCC -> key -> block, both ascending: the order in which files list blocks.
using MetaDataMap = std::map<uint32_t, std::map<uint32_t, MetaDataBlock>>;

// A copy of the block under (fourCC, key), or the empty block.
MetaDataBlock FindMetaDataBlock(const MetaDataMap& map, uint32_t fourCC, uint32_t key);

// The order in which CZYNTextureHeader::ForEachImage visits the images.
enum class EImageOrder : uint32_t {
    // Level outermost, then array member, then face: the order of the data.
    LevelMajor,
    // Array member outermost, then face, then level: each surface's whole MIP
    // chain in turn, the order of DDS, BASIS and legacy ZYN files.
    MemberMajor,
};

class CZYNTextureHeader {
public:
    // Magic, pixel format 835, everything else 0, no metadata.
    CZYNTextureHeader() = default;
    // The five fields as given; depth, members, faces and levels 1.
    CZYNTextureHeader(uint64_t pixelFormat, uint32_t height, uint32_t width, uint32_t colourSpace,
                      uint32_t channelType);
    CZYNTextureHeader(const CZYNTextureHeader&) = default;
    CZYNTextureHeader& operator=(const CZYNTextureHeader&) = default;
    virtual ~CZYNTextureHeader() = default;

    virtual void SetUnsizedFormatParameters(uint32_t a, uint32_t b, uint32_t c);

    uint64_t GetPixelFormat() const { return Header.PixelFormat; }
    uint32_t GetColourSpace() const { return Header.ColourSpace; }
    void SetColourSpace(uint32_t colourSpace) { Header.ColourSpace = colourSpace; }
    uint32_t GetChannelType() const { return Header.ChannelType; }
    // One type per channel of the pixel format (GetChannelCount entries).
    void GetChannelTypes(uint32_t out[]) const;
    void SetChannelType(uint32_t type);
    void SetChannelTypes(const uint32_t types[4]);

    // max(1, size >> level), or 0 when the level does not exist.
    uint32_t GetWidth(uint32_t level) const;
    uint32_t GetHeight(uint32_t level) const;
    uint32_t GetDepth(uint32_t level) const;
    uint32_t GetSummedDepth(uint32_t levels) const;

    // Bytes of texel data of one level (or all levels when level < 0), times the
    // array members and faces when asked. 0 for empty textures, formats without
    // a size, and for any size that does not fit in 64 bits.
    uint64_t GetDataSize(int32_t level = -1, bool allArrayMembers = true, bool allFaces = true) const;

    uint32_t GetNumArrayMembers() const { return Header.NumArrayMembers; }
    void SetNumArrayMembers(uint32_t n) { Header.NumArrayMembers = n; }
    uint32_t GetNumFaces() const { return Header.NumFaces; }
    void SetNumFaces(uint32_t n) { Header.NumFaces = n; }
    uint32_t GetNumMIPMaps() const { return Header.NumMIPMaps; }

    // Calls visit(level, arrayMember, face) for every image, in the order
    // named. A visit that returns bool ends the walk at the first false, and
    // the walk then returns false; otherwise it returns true. The counts are
    // read once, before the first visit.
    template <typename Visit> bool ForEachImage(EImageOrder order, Visit&& visit) const
    {
        const uint32_t levels = Header.NumMIPMaps, members = Header.NumArrayMembers, faces = Header.NumFaces;
        if (order == EImageOrder::LevelMajor) {
            for (uint32_t level = 0; level < levels; ++level)
                for (uint32_t member = 0; member < members; ++member)
                    for (uint32_t face = 0; face < faces; ++face)
                        if (!Visited(visit, level, member, face))
                            return false;
        } else {
            for (uint32_t member = 0; member < members; ++member)
                for (uint32_t face = 0; face < faces; ++face)
                    for (uint32_t level = 0; level < levels; ++level)
                        if (!Visited(visit, level, member, face))
                            return false;
        }
        return true;
    }
    // Calls visit(arrayMember, face) for every surface (one face of one array
    // member, all its levels together), array member outermost; ends as
    // ForEachImage does.
    template <typename Visit> bool ForEachSurface(Visit&& visit) const
    {
        const uint32_t members = Header.NumArrayMembers, faces = Header.NumFaces;
        for (uint32_t member = 0; member < members; ++member)
            for (uint32_t face = 0; face < faces; ++face)
                if (!Visited(visit, member, face))
                    return false;
        return true;
    }

    // Orientation byte of an axis (0 x, 1 y, 2 z); 0 without a block.
    uint32_t GetOrientation(uint32_t axis) const;
    // flags: 1 x left, 2 y up, 4 z out.
    void SetOrientation(uint32_t flags);
    void SetBorder(uint32_t x, uint32_t y, uint32_t z);

    MetaDataBlock GetMetaDataBlock(uint32_t fourCC, uint32_t key) const;
    bool HasMetaData(uint32_t fourCC, uint32_t key) const;
    // Adds a deep copy of the block, replacing one under the same FourCC and key.
    void AddMetaData(const MetaDataBlock& block);
    // Removes a block if present, keeping MetaDataSize exact. True when removed.
    bool RemoveMetaData(uint32_t fourCC, uint32_t key);

    // Plain data: the library's readers, conversions and operations set these
    // directly; everyone else goes through the accessors above.
    SZYNV3Header Header;
    MetaDataMap MetaData;

protected:
    // Calls visit; false only when it returns false.
    template <typename Visit, typename... Index> static bool Visited(Visit& visit, Index... index)
    {
        if constexpr (std::is_void_v<std::invoke_result_t<Visit&, Index...>>) {
            visit(index...);
            return true;
        } else {
            return bool(visit(index...));
        }
    }

    // The block under the library FourCC and key, or null.
    const MetaDataBlock* FindOwnBlock(uint32_t key) const;
    // Replaces the block under the library FourCC and key with a fresh one of
    // the given size, zero-filled, and returns it.
    MetaDataBlock& ReplaceOwnBlock(uint32_t key, uint32_t dataSize);
};

} // namespace zyntexture
