// ASTC files: a 16-byte header (magic, block footprint, 24-bit image sizes)
// followed by the blocks of one image.
#include "ZYNTexLib/PixelFormatDescriptor.h"
#include "ZYNTexLib/Texture.h"

#include "Codecs/ASTC/ASTCBlockRange.h"
#include "Core/ByteOrder.h"

#include <algorithm>
#include <array>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace zyntexture {

namespace {

constexpr uint32_t kASTCMagic = 0x5CA1AB13u;
constexpr size_t kASTCHeaderSize = 16;
constexpr uint32_t kMaxASTCSize = 1u << 24; // sizes are stored in 24 bits

// The ASTC row with footprint x by y by z; null when no pixel format has it.
const SPixelFormatDescriptor* FindFootprint(uint8_t x, uint8_t y, uint8_t z)
{
    for (const SPixelFormatDescriptor& row : PixelFormatDescriptors())
        if (row.Family == ZYNTexLibFormatFamily::ASTC && row.BlockX == x && row.BlockY == y && row.BlockZ == z)
            return &row;
    return nullptr;
}

const SPixelFormatDescriptor* FindFootprint(uint64_t pixelFormat)
{
    const SPixelFormatDescriptor* row = FindPixelFormatDescriptor(pixelFormat);
    return row && row->Family == ZYNTexLibFormatFamily::ASTC ? row : nullptr;
}

// Bytes left in a seekable stream, or false when it cannot tell.
bool RemainingBytes(std::istream& stream, uint64_t& remaining)
{
    const std::streampos here = stream.tellg();
    if (here == std::streampos(-1) || !stream.seekg(0, std::ios::end))
        return false;
    const std::streampos end = stream.tellg();
    stream.seekg(here);
    if (end == std::streampos(-1) || !stream || end < here)
        return false;
    remaining = uint64_t(end - here);
    return true;
}

// Reads exactly `size` bytes into `data`, growing it only as bytes arrive, so
// a stream that cannot report its length still never makes a huge allocation.
bool ReadGrowing(std::istream& stream, CTextureBuffer& data, uint64_t size)
{
    constexpr uint64_t kChunk = 1u << 20;
    data.clear();
    while (data.size() < size) {
        const size_t start = data.size();
        const size_t step = size_t(std::min<uint64_t>(kChunk, size - start));
        data.resize(start + step);
        stream.read(reinterpret_cast<char*>(data.data() + start), std::streamsize(step));
        if (uint64_t(stream.gcount()) != step)
            return false;
    }
    return true;
}

} // namespace

CResult CZYNTexture::ReadASTCFile(std::istream& stream)
{
    std::array<uint8_t, kASTCHeaderSize> h{};
    stream.read(reinterpret_cast<char*>(h.data()), std::streamsize(h.size()));
    if (stream.gcount() != std::streamsize(h.size()))
        return FailTruncated("header");
    const uint32_t magic = uint32_t(h[0]) | uint32_t(h[1]) << 8 | uint32_t(h[2]) << 16 | uint32_t(h[3]) << 24;
    if (magic != kASTCMagic)
        return FailInvalid("not an ASTC file");
    const SPixelFormatDescriptor* footprint = FindFootprint(h[4], h[5], h[6]);
    if (!footprint)
        return FailUnsupported("block footprint " + std::to_string(h[4]) + "x" + std::to_string(h[5]) + "x" +
                               std::to_string(h[6]));

    Header.PixelFormat = footprint->Id;
    Header.Width = LoadU24(&h[7]);
    Header.Height = LoadU24(&h[10]);
    Header.Depth = LoadU24(&h[13]);
    Header.NumMIPMaps = 1;
    Header.NumArrayMembers = 1;
    Header.NumFaces = 1;
    if (Header.Width == 0 || Header.Height == 0 || Header.Depth == 0)
        return FailInvalid("size 0");

    // The blocks must all be there; the size is checked against the stream
    // before allocating whenever the stream can tell its length.
    const uint64_t dataSize = GetDataSize(-1, true, true);
    uint64_t remaining = 0;
    const bool lengthKnown = RemainingBytes(stream, remaining);
    if (dataSize == 0)
        return FailTooLarge("texel data size");
    if (lengthKnown && remaining < dataSize)
        return FailTruncated("blocks");
    if (!lengthKnown) {
        if (!ReadGrowing(stream, Data, dataSize))
            return FailTruncated("blocks");
    } else {
        if (!AllocateUninitialisedData())
            return FailInvalid("no texel data");
        stream.read(reinterpret_cast<char*>(Data.data()), std::streamsize(dataSize));
        if (uint64_t(stream.gcount()) != dataSize)
            return FailTruncated("blocks");
    }
    // The header has no profile: blocks with HDR endpoints say the data is HDR.
    if (ASTCDataUsesHDR(*this)) {
        Header.ChannelType = SignedFloat;
        Header.ColourSpace = eLinearRGB;
    }
    return CResult::Success();
}

bool CZYNTexture::WriteASTCFile(std::ostream& stream) const
{
    // Only level 0 of the first array member and face fits in the file, and its
    // sizes must fit in 24 bits.
    const SPixelFormatDescriptor* footprint = FindFootprint(Header.PixelFormat);
    const uint64_t size = GetDataSize(0, false, false);
    if (Data.empty() || !footprint || size == 0 || Data.size() < size || Header.Width >= kMaxASTCSize ||
        Header.Height >= kMaxASTCSize || Header.Depth >= kMaxASTCSize)
        return false;

    std::array<uint8_t, kASTCHeaderSize> h{};
    h[0] = uint8_t(kASTCMagic);
    h[1] = uint8_t(kASTCMagic >> 8);
    h[2] = uint8_t(kASTCMagic >> 16);
    h[3] = uint8_t(kASTCMagic >> 24);
    h[4] = footprint->BlockX;
    h[5] = footprint->BlockY;
    h[6] = footprint->BlockZ;
    // A size of 0 is stored as the 1 that the data was sized with.
    StoreU24(&h[7], std::max(1u, Header.Width));
    StoreU24(&h[10], std::max(1u, Header.Height));
    StoreU24(&h[13], std::max(1u, Header.Depth));
    stream.write(reinterpret_cast<const char*>(h.data()), std::streamsize(h.size()));
    stream.write(reinterpret_cast<const char*>(Data.data()), std::streamsize(size));
    return bool(stream);
}

} // namespace zyntexture
