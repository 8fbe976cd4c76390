#include "FileFormats/BMPDecoder.h"

#include "Core/ByteOrder.h"
#include "FileFormats/FileIO.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace zyntexture {
namespace {

// Where an indexed BMP keeps its pixels and the colour table they name.
struct SBMPIndexLayout {
    uint32_t Bits = 0;   // 1, 4 or 8; 0 for a BMP whose pixels are no indices
    bool Core = false;   // the 12-byte OS/2 header: 3-byte entries, no count
    uint64_t Offset = 0; // of the pixels
    // The entries a pixel may name: those the file holds between the header
    // and the pixels, as far as the header declares them (its count, 0 for
    // 2 to the bits; the OS/2 header has none).
    uint32_t Entries = 0;
    uint32_t Width = 0, Height = 0; // of an OS/2 file (rows bottom-up)
};

CResult ReadBMPIndexLayout(FILE* file, off_t start, uint64_t size, SBMPIndexLayout& b)
{
    uint8_t header[50] = {};
    if (fseeko(file, start, SEEK_SET) != 0 || !ReadExact(file, header, std::min<uint64_t>(sizeof header, size)))
        return FailTruncated("header");
    const int64_t offset = LoadI32(header + 10), headerSize = LoadI32(header + 14);
    b.Core = headerSize == 12;
    const uint32_t bits = LoadU16(header + (b.Core ? 24 : 28));
    if (bits != 1 && bits != 4 && bits != 8)
        return CResult::Success();
    b.Bits = bits;
    b.Offset = offset < 0 ? 0 : uint64_t(offset);
    const int64_t held = (offset - 14 - headerSize) / (b.Core ? 3 : 4);
    const uint32_t declared = b.Core || LoadU32(header + 46) == 0 ? 1u << bits : LoadU32(header + 46);
    b.Entries = held <= 0 ? 0 : uint32_t(std::min<int64_t>(held, declared));
    if (b.Core) {
        b.Width = LoadU16(header + 18);
        b.Height = LoadU16(header + 20);
    }
    return CResult::Success();
}

// Reads the indices from their rows as stb_image's decoder reads them: rows
// of whole bytes padded to 4, the leftmost pixel in the high bits. Each must
// name one of the entries, or the file is refused as a GIF whose index lies
// past its colour table is. With `colours` (an OS/2 file's table, 3 bytes an
// entry), each pixel takes its entry's colour in `out`, whose rows are
// stored bottom-up in the file.
CResult WalkBMPIndices(FILE* file, off_t start, uint64_t size, const SBMPIndexLayout& b, uint64_t width,
                       uint64_t height, const uint8_t* colours, uint8_t* out)
{
    const uint64_t rowBytes = (width * b.Bits + 7) / 8, stride = (rowBytes + 3) & ~3ull;
    std::vector<uint8_t> row(static_cast<size_t>(rowBytes));
    for (uint64_t y = 0; y < height; ++y) {
        // Only pixel bytes count: the last row may lack its padding.
        const uint64_t at = b.Offset + y * stride;
        if (at > size || rowBytes > size - at || fseeko(file, start + off_t(at), SEEK_SET) != 0 ||
            !ReadExact(file, row.data(), size_t(rowBytes)))
            return FailTruncated("image data");
        // Most rows hold no index past the entries: one pass over their
        // bytes for the largest, with the bits of each byte taken apart only
        // where it is too large.
        if (!out && b.Bits == 8 && *std::max_element(row.begin(), row.end()) < b.Entries)
            continue;
        uint8_t* pixels = out ? out + (height - 1 - y) * width * 3 : nullptr;
        for (uint64_t x = 0; x < width; ++x) {
            const uint32_t shift = uint32_t(8 - b.Bits - (x * b.Bits) % 8);
            const uint32_t index = uint32_t(row[size_t(x * b.Bits / 8)] >> shift) & ((1u << b.Bits) - 1);
            if (index >= b.Entries)
                return FailInvalid("colour index " + std::to_string(index) + " past the " +
                                   std::to_string(b.Entries) + " entries of the colour table");
            if (pixels)
                std::memcpy(pixels + x * 3, colours + index * 3, 3);
        }
    }
    return CResult::Success();
}

} // namespace

bool IsOS2IndexedBMP(FILE* file, off_t start, uint64_t size)
{
    SBMPIndexLayout b;
    return ReadBMPIndexLayout(file, start, size, b).Ok() && b.Core && b.Bits != 0;
}

CResult DecodeOS2BMP(FILE* file, off_t start, uint64_t size, CTextureBuffer& out, SBMPImage& image)
{
    SBMPIndexLayout b;
    if (CResult read = ReadBMPIndexLayout(file, start, size, b); !read.Ok())
        return read;
    if (!b.Core || b.Bits == 0)
        return FailInvalid("OS/2 BMP of colour indices");
    image.Width = b.Width;
    image.Height = b.Height;
    out.resize(size_t(b.Width) * b.Height * SBMPImage::Channels);
    std::array<uint8_t, 256 * 3> colours{};
    const uint64_t tableBytes = uint64_t(b.Entries) * 3;
    if (14 + 12 + tableBytes > size || fseeko(file, start + 14 + 12, SEEK_SET) != 0 ||
        !ReadExact(file, colours.data(), size_t(tableBytes)))
        return FailTruncated("image data");
    for (size_t i = 0; i < tableBytes; i += 3)
        std::swap(colours[i], colours[i + 2]); // stored blue, green, red
    return WalkBMPIndices(file, start, size, b, b.Width, b.Height, colours.data(), out.data());
}

CResult CheckBMPIndices(FILE* file, off_t start, uint64_t size, uint32_t width, uint32_t height)
{
    SBMPIndexLayout b;
    if (CResult read = ReadBMPIndexLayout(file, start, size, b); !read.Ok() || b.Bits == 0)
        return read;
    if (b.Entries >= (1u << b.Bits))
        return CResult::Success();
    return WalkBMPIndices(file, start, size, b, width, height, nullptr, nullptr);
}

// BITMAPINFOHEADER and later: the compression field after the bit count.
std::string UnsupportedBMPVariant(const std::vector<uint8_t>& head)
{
    if (head.size() < 34 || head[0] != 'B' || head[1] != 'M' || LoadU32(head.data() + 14) < 40)
        return std::string();
    switch (LoadU32(head.data() + 30)) {
    case 1: return "BMP variant RLE8";
    case 2: return "BMP variant RLE4";
    default: return std::string();
    }
}

} // namespace zyntexture
