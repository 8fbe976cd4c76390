// Khronos data format descriptors (the DFD of a KTX 2.0 file) for the Vulkan
// formats that the KTX 2.0 writer produces.
#pragma once

#include <cstdint>
#include <vector>

namespace zyntexture {

// Colour models, channel ids and sample qualifiers of the basic descriptor block.
namespace KHRDataFormat {
constexpr uint8_t ModelRGBSDA = 1;
constexpr uint8_t ModelYUVSDA = 2;
constexpr uint8_t ModelETC1S = 163;
constexpr uint8_t ModelUASTC = 166;
constexpr uint8_t TransferLinear = 1;
constexpr uint8_t TransferSRGB = 2;
constexpr uint8_t QualifierLinear = 0x10;
constexpr uint8_t QualifierExponent = 0x20;
constexpr uint8_t QualifierSigned = 0x40;
constexpr uint8_t QualifierFloat = 0x80;
} // namespace KHRDataFormat

// The whole descriptor of vkFormat as little-endian words: word 0 is its total
// size in bytes, then one basic descriptor block. False, and words emptied, for
// a code the writer never produces.
[[nodiscard]] bool BuildDataFormatDescriptor(uint32_t vkFormat, std::vector<uint32_t>& words);

// The descriptor of Basis Universal data: UASTC (one 128-bit sample, RGBA
// when the images have alpha, else RGB, in 16-byte blocks) or
// BasisLZ-supercompressed ETC1S (an RGB sample, plus an AAA sample when the
// images have alpha slices; every bytesPlane 0, as supercompression asks),
// sRGB or linear transfer.
void BuildBasisDataFormatDescriptor(bool uastc, bool alpha, bool srgb, std::vector<uint32_t>& words);

// Bytes of one texel block (bytesPlane0) of a descriptor built above; 0 when the
// words are too short to hold it, and for supercompressed ETC1S.
uint32_t GetDescriptorBlockBytes(const std::vector<uint32_t>& words);

} // namespace zyntexture
