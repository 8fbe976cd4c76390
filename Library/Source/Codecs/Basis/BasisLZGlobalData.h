// The BasisLZ global data: the block that carries an ETC1S texture's shared
// codebooks and one descriptor per image. A KTX 2.0 file stores it as its
// supercompression global data; a texture keeps it as its key-7 metadata.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zyntexture::basis {

constexpr uint32_t kBasisLZHeaderBytes = 20;
constexpr uint32_t kBasisLZImageBytes = 20;

struct SBasisLZImage {
    uint32_t Flags = 0;
    uint32_t RGBOffset = 0, RGBLength = 0;     // offsets count from the start of the image's level data
    uint32_t AlphaOffset = 0, AlphaLength = 0; // both 0 without an alpha slice
};

struct SBasisLZGlobal {
    uint32_t EndpointCount = 0, SelectorCount = 0;
    std::vector<SBasisLZImage> Images;
    std::vector<uint8_t> Endpoints, Selectors, Tables;
};

// Parses a block of imageCount descriptors; the sections follow the last of
// them, and bytes after the sections are ignored. False when the
// block is shorter than its header, descriptors and three sections, when a
// section is empty or when it declares extended data.
[[nodiscard]] bool ParseBasisLZGlobal(const uint8_t* data, size_t size, uint64_t imageCount, SBasisLZGlobal& out);

// The block's bytes: header, descriptors, endpoint, selector and table sections.
std::vector<uint8_t> BuildBasisLZGlobal(const SBasisLZGlobal& global);

// True when any image has an alpha slice.
bool HasAlphaSlices(const SBasisLZGlobal& global);

} // namespace zyntexture::basis
