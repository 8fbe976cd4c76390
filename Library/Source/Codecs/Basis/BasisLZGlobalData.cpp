/*
 * Reads and writes the BasisLZ global data block: a 20-byte header holding two 16-bit codebook
 * counts and four 32-bit byte sizes (endpoint, selector and table sections, then extended data),
 * one 20-byte descriptor per image, then the three sections back to back. ParseBasisLZGlobal
 * checks every size before copying anything. BuildBasisLZGlobal writes the same layout with the
 * extended size set to zero.
 */
#include "Codecs/Basis/BasisLZGlobalData.h"

#include "Core/ByteOrder.h"

namespace zyntexture::basis {

bool ParseBasisLZGlobal(const uint8_t* data, size_t size, uint64_t imageCount, SBasisLZGlobal& out)
{
    if (size < kBasisLZHeaderBytes)
        return false;
    const uint32_t endpointBytes = LoadU32(data + 4), selectorBytes = LoadU32(data + 8);
    const uint32_t tableBytes = LoadU32(data + 12), extendedBytes = LoadU32(data + 16);
    if (endpointBytes == 0 || selectorBytes == 0 || tableBytes == 0 || extendedBytes != 0)
        return false;
    // Every term is below 2^36, so the sum cannot overflow.
    if (imageCount > (uint64_t(1) << 32))
        return false;
    // The image count is not in the block, so the caller's count alone sets where the sections
    // start; 6 images give 120 bytes of descriptors after the 20-byte header.
    const uint64_t descriptors = imageCount * kBasisLZImageBytes;
    const uint64_t needed = kBasisLZHeaderBytes + descriptors + endpointBytes + selectorBytes + tableBytes;
    if (needed > size)
        return false;
    out.EndpointCount = LoadU16(data);
    out.SelectorCount = LoadU16(data + 2);
    // Resized only after the size check, so a failed parse never allocates descriptors.
    out.Images.resize(size_t(imageCount));
    const uint8_t* d = data + kBasisLZHeaderBytes;
    for (SBasisLZImage& image : out.Images) {
        image = {LoadU32(d), LoadU32(d + 4), LoadU32(d + 8), LoadU32(d + 12), LoadU32(d + 16)};
        d += kBasisLZImageBytes;
    }
    const uint8_t* sections = d;
    out.Endpoints.assign(sections, sections + endpointBytes);
    sections += endpointBytes;
    out.Selectors.assign(sections, sections + selectorBytes);
    sections += selectorBytes;
    out.Tables.assign(sections, sections + tableBytes);
    return true;
}

std::vector<uint8_t> BuildBasisLZGlobal(const SBasisLZGlobal& global)
{
    std::vector<uint8_t> out;
    out.reserve(kBasisLZHeaderBytes + global.Images.size() * kBasisLZImageBytes + global.Endpoints.size() +
                global.Selectors.size() + global.Tables.size());
    // Only the low 16 bits of each count are written, low byte first.
    out.push_back(uint8_t(global.EndpointCount));
    out.push_back(uint8_t(global.EndpointCount >> 8));
    out.push_back(uint8_t(global.SelectorCount));
    out.push_back(uint8_t(global.SelectorCount >> 8));
    // The fourth size is the extended data, always written as zero, since ParseBasisLZGlobal
    // refuses any other value.
    for (const size_t bytes : {global.Endpoints.size(), global.Selectors.size(), global.Tables.size(), size_t(0)})
        AppendU32(out, uint32_t(bytes));
    // Fields go out in the order ParseBasisLZGlobal reads them back: flags, RGB offset and length,
    // alpha offset and length.
    for (const SBasisLZImage& image : global.Images)
        for (const uint32_t v : {image.Flags, image.RGBOffset, image.RGBLength, image.AlphaOffset, image.AlphaLength})
            AppendU32(out, v);
    out.insert(out.end(), global.Endpoints.begin(), global.Endpoints.end());
    out.insert(out.end(), global.Selectors.begin(), global.Selectors.end());
    out.insert(out.end(), global.Tables.begin(), global.Tables.end());
    return out;
}

bool HasAlphaSlices(const SBasisLZGlobal& global)
{
    for (const SBasisLZImage& image : global.Images)
        if (image.AlphaLength != 0)
            return true;
    return false;
}

} // namespace zyntexture::basis
