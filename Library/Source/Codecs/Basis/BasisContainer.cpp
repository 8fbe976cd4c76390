/*
 * Reads and writes the .basis header and slice descriptors through per-record field tables, and
 * validates a whole .basis file held in memory. Each table lists a member, its byte offset and its
 * width, and ParseRecord and StoreRecord walk it, so a layout lives in one place. CBasisFile::Open
 * must succeed before its accessors mean anything. It resets its state, checks the header,
 * checksums, counts, flags, sections and every slice against the file size, and records each
 * image's level count. FindSlice then searches the parsed descriptors.
 */
#include "Codecs/Basis/BasisContainer.h"

#include "Codecs/Basis/BasisCRC16.h"
#include "Core/ByteOrder.h"

namespace zyntexture::basis {
namespace {

// A field of a record: where it lies and how wide it is. One table per record
// drives both parsing and storing.
template <typename T>
struct SField {
    // The record member the field fills; every field lands in a uint32_t whatever its width.
    uint32_t T::*Member;
    // Offset from the record's first byte, and a width of 1 to 4 bytes.
    uint8_t Offset, Bytes;
};

// Header layout: the last field starts at byte 73 and is 4 bytes wide, ending at 77, which is
// kBasisHeaderBytes.
constexpr SField<SBasisHeader> kHeaderFields[] = {
    {&SBasisHeader::Signature, 0, 2},        {&SBasisHeader::Version, 2, 2},
    {&SBasisHeader::HeaderSize, 4, 2},       {&SBasisHeader::HeaderCRC, 6, 2},
    {&SBasisHeader::DataSize, 8, 4},         {&SBasisHeader::DataCRC, 12, 2},
    {&SBasisHeader::TotalSlices, 14, 3},     {&SBasisHeader::TotalImages, 17, 3},
    {&SBasisHeader::Format, 20, 1},          {&SBasisHeader::Flags, 21, 2},
    {&SBasisHeader::TextureType, 23, 1},     {&SBasisHeader::MicrosecondsPerFrame, 24, 3},
    {&SBasisHeader::Reserved, 27, 4},        {&SBasisHeader::UserData0, 31, 4},
    {&SBasisHeader::UserData1, 35, 4},       {&SBasisHeader::TotalEndpoints, 39, 2},
    {&SBasisHeader::EndpointsOffset, 41, 4}, {&SBasisHeader::EndpointsSize, 45, 3},
    {&SBasisHeader::TotalSelectors, 48, 2},  {&SBasisHeader::SelectorsOffset, 50, 4},
    {&SBasisHeader::SelectorsSize, 54, 3},   {&SBasisHeader::TablesOffset, 57, 4},
    {&SBasisHeader::TablesSize, 61, 4},      {&SBasisHeader::SliceDescOffset, 65, 4},
    {&SBasisHeader::ExtendedOffset, 69, 4},  {&SBasisHeader::ExtendedSize, 73, 4},
};

// Slice descriptor layout: the CRC at byte 21, 2 bytes wide, ends at 23, which is
// kBasisSliceBytes.
constexpr SField<SBasisSlice> kSliceFields[] = {
    {&SBasisSlice::ImageIndex, 0, 3}, {&SBasisSlice::Level, 3, 1},       {&SBasisSlice::Flags, 4, 1},
    {&SBasisSlice::OrigWidth, 5, 2},  {&SBasisSlice::OrigHeight, 7, 2},  {&SBasisSlice::BlocksX, 9, 2},
    {&SBasisSlice::BlocksY, 11, 2},   {&SBasisSlice::FileOffset, 13, 4}, {&SBasisSlice::FileSize, 17, 4},
    {&SBasisSlice::CRC, 21, 2},
};

uint32_t LoadField(const uint8_t* p, uint32_t bytes)
{
    // Any width other than 1, 2 or 3 reads 4 bytes; the tables use only 1 to 4.
    switch (bytes) {
    case 1: return p[0];
    case 2: return LoadU16(p);
    case 3: return LoadU24(p);
    default: return LoadU32(p);
    }
}

void StoreField(uint8_t* p, uint32_t bytes, uint32_t v)
{
    switch (bytes) {
    case 1: p[0] = uint8_t(v); break;
    case 2: StoreU16(p, v); break;
    case 3: StoreU24(p, v); break;
    default: StoreU32(p, v); break;
    }
}

// Checks offset first so fileSize - offset cannot wrap. For example, offset 100, size 10 and
// fileSize 105 gives 10 <= 5, which is false.
bool Fits(uint64_t offset, uint64_t size, uint64_t fileSize)
{
    return offset <= fileSize && size <= fileSize - offset;
}

template <typename T, size_t N>
T ParseRecord(const SField<T> (&fields)[N], const uint8_t* bytes)
{
    // Starts from the struct's defaults; every member listed in the table is then overwritten.
    T record;
    for (const SField<T>& f : fields)
        record.*f.Member = LoadField(bytes + f.Offset, f.Bytes);
    return record;
}

template <typename T, size_t N>
void StoreRecord(const SField<T> (&fields)[N], const T& record, uint8_t* bytes)
{
    for (const SField<T>& f : fields)
        StoreField(bytes + f.Offset, f.Bytes, record.*f.Member);
}

} // namespace

const char* DescribeBasisError(EBasisError error)
{
    switch (error) {
    case EBasisError::None: return "no error";
    case EBasisError::Truncated: return "file shorter than its header says";
    case EBasisError::Signature: return "not a .basis file of version 0x13";
    case EBasisError::HeaderCRC: return "header checksum mismatch";
    case EBasisError::DataCRC: return "data checksum mismatch";
    case EBasisError::Counts: return "bad slice or image count";
    case EBasisError::Format: return "unknown texture format or wrong ETC1S flag";
    case EBasisError::TextureType: return "unknown texture type";
    case EBasisError::AlphaSlices: return "alpha slices out of place";
    case EBasisError::GlobalCodebook: return "needs the global selector codebook, which is not supported";
    case EBasisError::SliceRange: return "a section or slice lies outside the file";
    case EBasisError::Images: return "images or levels out of range";
    }
    // Reached for values outside the enumerators.
    return "unknown error";
}

SBasisHeader ParseBasisHeader(const uint8_t* bytes)
{
    return ParseRecord(kHeaderFields, bytes);
}

void StoreBasisHeader(const SBasisHeader& header, uint8_t* bytes)
{
    StoreRecord(kHeaderFields, header, bytes);
}

SBasisSlice ParseBasisSlice(const uint8_t* bytes)
{
    return ParseRecord(kSliceFields, bytes);
}

void StoreBasisSlice(const SBasisSlice& slice, uint8_t* bytes)
{
    StoreRecord(kSliceFields, slice, bytes);
}

EBasisError CBasisFile::Open(const uint8_t* data, size_t size)
{
    m_Data = data;
    m_Size = size;
    m_Slices.clear();
    m_Levels.clear();
    // Requires at least one byte past the header, so the reads below stay in bounds.
    if (size <= kBasisHeaderBytes)
        return EBasisError::Truncated;
    // Stored before any check, so Header() shows the parsed fields even when Open fails.
    const SBasisHeader h = m_Header = ParseBasisHeader(data);
    if (h.Signature != kBasisSignature || h.Version != kBasisVersion || h.HeaderSize != kBasisHeaderBytes)
        return EBasisError::Signature;
    // Cannot wrap: size exceeds kBasisHeaderBytes here.
    if (size - kBasisHeaderBytes < h.DataSize)
        return EBasisError::Truncated;
    // The header checksum covers bytes 8 to 76, past the HeaderCRC field at offset 6.
    if (BasisCRC16(data + 8, kBasisHeaderBytes - 8) != h.HeaderCRC)
        return EBasisError::HeaderCRC;
    if (BasisCRC16(data + kBasisHeaderBytes, h.DataSize) != h.DataCRC)
        return EBasisError::DataCRC;
    // Each image needs at least one slice, so images cannot outnumber slices.
    if (h.TotalSlices == 0 || h.TotalImages == 0 || h.TotalImages > h.TotalSlices)
        return EBasisError::Counts;
    const bool etc1s = h.Format == uint32_t(EBasisFormat::ETC1S);
    // Format and the ETC1S flag must agree: format 0 with the flag set, format 1 without it.
    if (h.Format > uint32_t(EBasisFormat::UASTC) || etc1s != bool(h.Flags & kBasisFlagETC1S))
        return EBasisError::Format;
    if (h.TextureType > uint32_t(EBasisTextureType::Volume))
        return EBasisError::TextureType;
    // With alpha slices, each image level has a colour and an alpha slice, so the count must be
    // even.
    if (etc1s && (h.Flags & kBasisFlagHasAlphaSlices) && (h.TotalSlices & 1))
        return EBasisError::AlphaSlices;
    if (etc1s && (h.Flags & kBasisFlagGlobalCodebook))
        return EBasisError::GlobalCodebook;
    // The product is taken in 64 bits: up to 2^24-1 slices times 23 bytes.
    if (!Fits(h.SliceDescOffset, uint64_t(h.TotalSlices) * kBasisSliceBytes, size))
        return EBasisError::Truncated;
    // ETC1S decoding needs the endpoint, selector and table sections, each non-empty and inside
    // the file.
    if (etc1s && (h.EndpointsSize == 0 || h.SelectorsSize == 0 || h.TablesSize == 0 ||
                  !Fits(h.EndpointsOffset, h.EndpointsSize, size) ||
                  !Fits(h.SelectorsOffset, h.SelectorsSize, size) || !Fits(h.TablesOffset, h.TablesSize, size)))
        return EBasisError::SliceRange;

    m_Slices.resize(h.TotalSlices);
    // Filled below with one more than each image's highest level; it stays 0 until a slice names
    // the image.
    m_Levels.assign(h.TotalImages, 0);
    for (uint32_t i = 0; i < h.TotalSlices; ++i) {
        SBasisSlice& s = m_Slices[i] = ParseBasisSlice(data + h.SliceDescOffset + uint64_t(i) * kBasisSliceBytes);
        // A slice must lie inside the file and hold at least one byte.
        if (!Fits(s.FileOffset, s.FileSize, size) || s.FileSize == 0)
            return EBasisError::SliceRange;
        if (s.ImageIndex >= h.TotalImages || s.Level >= kBasisMaxLevels)
            return EBasisError::Images;
        // For example, slices at levels 0 and 2 give the image 3 levels.
        if (s.Level + 1 > m_Levels[s.ImageIndex])
            m_Levels[s.ImageIndex] = s.Level + 1;
    }
    return EBasisError::None;
}

int64_t CBasisFile::FindSlice(uint32_t image, uint32_t level, bool alpha) const
{
    for (size_t i = 0; i < m_Slices.size(); ++i) {
        const SBasisSlice& s = m_Slices[i];
        // UASTC ignores the alpha flag; the first match in descriptor order is returned.
        if (s.ImageIndex == image && s.Level == level && (!IsETC1S() || bool(s.Flags & kBasisSliceAlpha) == alpha))
            return int64_t(i);
    }
    return -1;
}

} // namespace zyntexture::basis
