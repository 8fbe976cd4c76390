// The .basis container (header version 0x13): its 77-byte header and 23-byte
// slice descriptors, parsed and validated without trusting any field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zyntexture::basis {

constexpr uint32_t kBasisHeaderBytes = 77;
constexpr uint32_t kBasisSliceBytes = 23;
constexpr uint32_t kBasisSignature = 0x4273;
constexpr uint32_t kBasisVersion = 0x13;
constexpr uint32_t kBasisMaxLevels = 16;

// Header flags.
constexpr uint32_t kBasisFlagETC1S = 1;
constexpr uint32_t kBasisFlagYFlipped = 2;
constexpr uint32_t kBasisFlagHasAlphaSlices = 4;
constexpr uint32_t kBasisFlagGlobalCodebook = 8;
constexpr uint32_t kBasisFlagSRGB = 16;
// Slice flags.
constexpr uint32_t kBasisSliceAlpha = 1;

enum class EBasisTextureType : uint32_t { TwoD = 0, TwoDArray = 1, CubeArray = 2, Video = 3, Volume = 4 };
enum class EBasisFormat : uint32_t { ETC1S = 0, UASTC = 1 };

struct SBasisHeader {
    uint32_t Signature = kBasisSignature, Version = kBasisVersion, HeaderSize = kBasisHeaderBytes;
    uint32_t HeaderCRC = 0, DataSize = 0, DataCRC = 0;
    uint32_t TotalSlices = 0, TotalImages = 0; // 24-bit fields
    uint32_t Format = 0, Flags = 0, TextureType = 0, MicrosecondsPerFrame = 0;
    uint32_t Reserved = 0, UserData0 = 0, UserData1 = 0;
    uint32_t TotalEndpoints = 0, EndpointsOffset = 0, EndpointsSize = 0;
    uint32_t TotalSelectors = 0, SelectorsOffset = 0, SelectorsSize = 0;
    uint32_t TablesOffset = 0, TablesSize = 0;
    uint32_t SliceDescOffset = 0, ExtendedOffset = 0, ExtendedSize = 0;
};

struct SBasisSlice {
    uint32_t ImageIndex = 0, Level = 0, Flags = 0;
    uint32_t OrigWidth = 0, OrigHeight = 0, BlocksX = 0, BlocksY = 0;
    uint32_t FileOffset = 0, FileSize = 0, CRC = 0;
};

// Why a file was refused.
enum class EBasisError {
    None,
    Truncated,        // shorter than its header, data or descriptors say
    Signature,        // signature, version or header size
    HeaderCRC,
    DataCRC,
    Counts,           // no slice or image, more images than slices
    Format,           // unknown texture format, or an ETC1S flag that disagrees with it
    TextureType,
    AlphaSlices,      // alpha slices with an odd slice count or out of place
    GlobalCodebook,   // codebooks from another file (or a built-in palette): not supported
    SliceRange,       // a slice or section outside the file
    Images,           // image index out of range, more than 16 levels, missing levels
};

// A short English description of an error, for messages.
const char* DescribeBasisError(EBasisError error);

SBasisHeader ParseBasisHeader(const uint8_t* bytes);
void StoreBasisHeader(const SBasisHeader& header, uint8_t* bytes);
SBasisSlice ParseBasisSlice(const uint8_t* bytes);
void StoreBasisSlice(const SBasisSlice& slice, uint8_t* bytes);

// A validated view of a .basis file held in memory by the caller.
class CBasisFile {
public:
    // Checks the header, both checksums, the descriptors and every section
    // and slice against the file size; on success the accessors are usable.
    EBasisError Open(const uint8_t* data, size_t size);

    const SBasisHeader& Header() const { return m_Header; }
    const std::vector<SBasisSlice>& Slices() const { return m_Slices; }
    const uint8_t* Data() const { return m_Data; }
    bool IsETC1S() const { return m_Header.Format == uint32_t(EBasisFormat::ETC1S); }
    bool HasAlphaSlices() const { return IsETC1S() && (m_Header.Flags & kBasisFlagHasAlphaSlices); }
    // Levels of an image: one more than the highest level index of its slices.
    uint32_t ImageLevels(uint32_t image) const { return image < m_Levels.size() ? m_Levels[image] : 0; }
    // Index of the first slice of (image, level) of the given kind, or -1.
    int64_t FindSlice(uint32_t image, uint32_t level, bool alpha) const;

private:
    const uint8_t* m_Data = nullptr;
    size_t m_Size = 0;
    SBasisHeader m_Header;
    std::vector<SBasisSlice> m_Slices;
    std::vector<uint32_t> m_Levels;
};

} // namespace zyntexture::basis
