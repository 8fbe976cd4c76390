/*
 * Holds a texture's pixel bytes, its metadata and its owned sub-textures, and keeps the byte
 * buffer sized to what the header describes. Each constructor and AllocateData variant sizes Data
 * from GetDataSize, and SetUnsizedFormatParameters resizes it again after the header changes.
 * Copies are deep, down through the sub-textures, while a move leaves the source's metadata, bytes
 * and sub-textures empty. GetDataPtr checks the indices and adds up whole mip levels, then array
 * members, faces and depth slices to find a surface. AddPaddingMetaData sizes a padding block so
 * that the header plus metadata ends on an alignment boundary.
 */
#include "ZYNTexLib/Texture.h"

#include "TestHooks.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

namespace zyntexture {

namespace {
// Fill byte that PatternGrown writes into newly grown bytes; zero turns the patterning off.
std::atomic<int> gTextureBufferFill{0};
} // namespace

void SetTextureBufferFillForTesting(uint8_t value)
{
    // Only the low byte of the stored value is used as the fill.
    gTextureBufferFill.store(value, std::memory_order_relaxed);
}

void CTextureBuffer::Reallocate(size_t n)
{
    if (n > max_size())
        throw std::length_error("texture buffer too large");
    // A zero size frees the block outright instead of passing 0 to realloc, whose result for size
    // 0 is implementation-defined.
    if (n == 0) {
        std::free(m_Data);
        m_Data = nullptr;
        m_Size = m_Capacity = 0;
        return;
    }
    // realloc keeps the bytes and, for the large buffers that live in their
    // own mappings, moves pages instead of copying them.
    void* moved = std::realloc(m_Data, n);
    // When realloc fails, the old block is left allocated, so m_Data, m_Size and m_Capacity still
    // describe a valid buffer.
    if (moved == nullptr)
        throw std::bad_alloc();
    m_Data = static_cast<uint8_t*>(moved);
    m_Capacity = n;
    // Shrinking cuts the size down to the new capacity, while growing keeps the old size, so the
    // added bytes lie past m_Size.
    m_Size = std::min(m_Size, n);
}

void CTextureBuffer::AllocateZeroed(size_t n)
{
    if (n > max_size())
        throw std::length_error("texture buffer too large");
    // The new zeroed block is obtained before the old one is freed, so a failed allocation leaves
    // the buffer as it was.
    void* zeroed = std::calloc(n, 1);
    if (zeroed == nullptr)
        throw std::bad_alloc();
    std::free(m_Data);
    m_Data = static_cast<uint8_t*>(zeroed);
    m_Size = m_Capacity = n;
}

void CTextureBuffer::PatternGrown(size_t from, size_t to) noexcept
{
    // Writes over [from, to) only when a fill is set and the range is not empty; the range is not
    // checked against m_Capacity.
    if (const int fill = gTextureBufferFill.load(std::memory_order_relaxed); fill != 0 && to > from)
        std::memset(m_Data + from, fill & 0xFF, to - from);
}

// A null data pointer gives a zero-filled buffer, and a header whose size is 0 (for example an
// unsized format) leaves Data empty.
CZYNTexture::CZYNTexture(const CZYNTextureHeader& header, const void* data) : CZYNTextureHeader(header)
{
    const uint64_t size = GetDataSize();
    if (size == 0)
        return;
    if (data)
        Data.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    else
        Data.assign(size, 0);
}

CZYNTexture::CZYNTexture(const CZYNTextureHeader& header, SUninitialised) : CZYNTextureHeader(header)
{
    const uint64_t size = GetDataSize();
    if (size != 0)
        Data.resize(size);
}

// Sub-textures are cloned one by one, so the copy shares no sub-texture with other.
CZYNTexture::CZYNTexture(const CZYNTexture& other) : CZYNTextureHeader(other), Data(other.Data)
{
    SubTextures.reserve(other.SubTextures.size());
    for (const auto& sub : other.SubTextures)
        SubTextures.push_back(std::make_unique<CZYNTexture>(*sub));
}

CZYNTexture& CZYNTexture::operator=(const CZYNTexture& other)
{
    if (this != &other) {
        // Builds the copy first, so if copying throws, *this is left unchanged.
        CZYNTexture copy(other);
        *this = std::move(copy);
    }
    return *this;
}

CZYNTexture::CZYNTexture(CZYNTexture&& other) noexcept
{
    *this = std::move(other);
}

CZYNTexture& CZYNTexture::operator=(CZYNTexture&& other) noexcept
{
    if (this == &other)
        return *this;
    // The header is copied, not cleared, so the source keeps its dimensions and a nonzero
    // GetDataSize while its Data is empty.
    Header = other.Header;
    MetaData = std::move(other.MetaData);
    other.MetaData.clear();
    Data = std::move(other.Data);
    other.Data.clear();
    SubTextures = std::move(other.SubTextures);
    other.SubTextures.clear();
    return *this;
}

void CZYNTexture::SetUnsizedFormatParameters(uint32_t a, uint32_t b, uint32_t c)
{
    CZYNTextureHeader::SetUnsizedFormatParameters(a, b, c);
    // A size of 0 leaves the existing bytes untouched rather than emptying them.
    const uint64_t size = GetDataSize();
    if (size != 0)
        Data.resize(size, 0);
}

uint64_t CZYNTexture::GetDataOffset(uint32_t level, uint32_t arrayMember, uint32_t face, uint32_t slice) const
{
    uint64_t offset = 0;
    for (uint32_t l = 0; l < level; ++l)
        offset += GetDataSize(int32_t(l), true, true);
    // Example: for RGBA8 at 8x8x4, one face of level 0 is 8*8*4*4 = 1024 bytes; with depth 4,
    // slice 2 adds 2 * 1024 / 4 = 512.
    offset += uint64_t(arrayMember) * GetDataSize(int32_t(level), false, true);
    const uint64_t faceSize = GetDataSize(int32_t(level), false, false);
    offset += uint64_t(face) * faceSize;
    uint32_t bx = 1, by = 1, bz = 1;
    GetBlockDimensions(Header.PixelFormat, bx, by, bz);
    // Slices are only stepped for formats with a block depth of 1; for 3D block formats the offset
    // stays at the start of the face.
    if (slice != 0 && bz == 1) {
        // The level < 32 test avoids shifting a 32-bit value by 32 or more, which is undefined.
        const uint32_t depth = std::max(1u, level < 32 ? Header.Depth >> level : 0u);
        offset += uint64_t(slice) * (faceSize / depth);
    }
    return offset;
}

const uint8_t* CZYNTexture::GetDataPtr(uint32_t level, uint32_t arrayMember, uint32_t face, uint32_t slice) const
{
    if (Data.empty() || level >= Header.NumMIPMaps || arrayMember >= Header.NumArrayMembers ||
        face >= Header.NumFaces || slice >= GetDepth(level))
        return nullptr;
    const uint64_t offset = GetDataOffset(level, arrayMember, face, slice);
    // Also returns null when Data is shorter than the header says, as it can be after a move or a
    // failed allocation.
    return offset < Data.size() ? Data.data() + offset : nullptr;
}

uint8_t* CZYNTexture::GetDataPtr(uint32_t level, uint32_t arrayMember, uint32_t face, uint32_t slice)
{
    return const_cast<uint8_t*>(std::as_const(*this).GetDataPtr(level, arrayMember, face, slice));
}

bool CZYNTexture::AllocateData()
{
    const uint64_t size = GetDataSize();
    // Returns false and leaves Data as it is when the size is 0 or more than the buffer can hold.
    if (size == 0 || size > Data.max_size())
        return false;
    Data.resize(size, 0);
    return true;
}

bool CZYNTexture::AllocateUninitialisedData()
{
    const uint64_t size = GetDataSize();
    if (size == 0 || size > Data.max_size())
        return false;
    Data.resize(size);
    return true;
}

void CZYNTexture::AddPaddingMetaData(uint32_t alignment)
{
    if (alignment <= 1)
        return;
    // Measure without any earlier padding block, which this one replaces; the
    // 12-byte head of the new block is part of what must end aligned.
    uint64_t base = Header.MetaDataSize;
    // An existing padding block is replaced, so its size is left out and repeated calls do not
    // stack padding.
    if (const MetaDataBlock* old = FindOwnBlock(ZYNTexLibMetaDataKey::Padding))
        base -= old->FileSize();
    const uint64_t end = kZYNV3HeaderSize + base + 12;
    MetaDataBlock padding;
    padding.FourCC = kZYNMagic;
    padding.Key = ZYNTexLibMetaDataKey::Padding;
    // The outer modulo gives 0 when the end is already aligned; for example, an end of 100 with
    // alignment 16 gives (16 - 4) % 16 = 12, so the block ends at 112.
    padding.DataSize = uint32_t((alignment - end % alignment) % alignment);
    padding.Data.assign(padding.DataSize, 0);
    AddMetaData(padding);
}

} // namespace zyntexture
