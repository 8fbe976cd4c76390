#include "FileFormats/TGADecoder.h"

#include "Core/ByteOrder.h"
#include "FileFormats/DecodedSizeLimit.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace zyntexture {
namespace {

constexpr uint64_t kTGAHeaderBytes = 18;

// How one pixel (or colour map entry) is stored.
enum class ETGACoding : uint8_t { Grey8, GreyAlpha16, RGB555, BGR24, BGRA32 };

struct SCodingRow {
    uint32_t Bytes;    // stored
    uint32_t Channels; // decoded, 8 bits each
};

constexpr SCodingRow kCodings[] = {{1, 1}, {2, 2}, {2, 3}, {3, 3}, {4, 4}};
static_assert(std::size(kCodings) == size_t(ETGACoding::BGRA32) + 1, "one row per coding");

constexpr const SCodingRow& Row(ETGACoding coding)
{
    return kCodings[size_t(coding)];
}

struct SHeader {
    uint32_t IdBytes = 0;
    bool Mapped = false;
    bool RunLength = false;
    uint32_t MapFirst = 0, MapLength = 0;
    ETGACoding MapCoding = ETGACoding::Grey8;
    uint32_t Width = 0, Height = 0;
    uint32_t PixelBytes = 0; // of a stored pixel: an index for mapped images
    ETGACoding Coding = ETGACoding::Grey8; // of the decoded pixels (the map's for mapped images)
    bool RightToLeft = false, TopDown = false;
};

// A stored depth as a coding; false for depths the format does not have. 16
// bits hold grey and alpha in grey images, 5-5-5 colour in the others.
bool CodingOfDepth(uint32_t bits, bool grey, ETGACoding& coding)
{
    switch (bits) {
    case 8: coding = ETGACoding::Grey8; return true;
    case 15: coding = ETGACoding::RGB555; return true;
    case 16: coding = grey ? ETGACoding::GreyAlpha16 : ETGACoding::RGB555; return true;
    case 24: coding = ETGACoding::BGR24; return true;
    case 32: coding = ETGACoding::BGRA32; return true;
    default: return false;
    }
}

// Image types 1 (colour-mapped), 2 (true colour) and 3 (grey), 8 higher when
// run-length encoded; a colour map goes only with type 1, and its indices
// are 8 or 16 bits.
CResult ParseHeader(const uint8_t* h, SHeader& header)
{
    const uint32_t mapType = h[1], imageType = h[2], depth = h[16];
    header.IdBytes = h[0];
    header.RunLength = imageType >= 8;
    const uint32_t kind = imageType & ~8u;
    header.Mapped = mapType == 1;
    header.MapFirst = LoadU16(h + 3);
    header.MapLength = LoadU16(h + 5);
    header.Width = LoadU16(h + 12);
    header.Height = LoadU16(h + 14);
    header.RightToLeft = (h[17] & 0x10) != 0;
    header.TopDown = (h[17] & 0x20) != 0;
    const bool typeFits = imageType < 16 && (header.Mapped ? kind == 1 : mapType == 0 && (kind == 2 || kind == 3));
    if (!typeFits)
        return FailInvalid("TGA image type " + std::to_string(imageType) + " with colour map type " +
                           std::to_string(mapType));
    if (header.Mapped) {
        if ((depth != 8 && depth != 16) || !CodingOfDepth(h[7], false, header.MapCoding))
            return FailInvalid("TGA colour map of " + std::to_string(h[7]) + "-bit entries and " +
                               std::to_string(depth) + "-bit indices");
        if (header.MapLength == 0)
            return FailInvalid("TGA colour map of no entries");
        header.Coding = header.MapCoding;
        header.PixelBytes = depth / 8;
    } else {
        if (!CodingOfDepth(depth, kind == 3, header.Coding))
            return FailInvalid("TGA depth of " + std::to_string(depth) + " bits");
        header.PixelBytes = Row(header.Coding).Bytes;
    }
    if (header.Width == 0 || header.Height == 0)
        return FailInvalid(PixelsText(header.Width, header.Height));
    return CResult::Success();
}

// Blue, green, red (and alpha) to red, green, blue (and alpha).
template <size_t Channels>
void SwapRedAndBlue(const uint8_t* in, uint8_t* out, size_t count)
{
    for (size_t i = 0; i < count; ++i, in += Channels, out += Channels) {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
        if constexpr (Channels == 4)
            out[3] = in[3];
    }
}

// Decodes count stored pixels into 8-bit channels.
void DecodePixels(ETGACoding coding, const uint8_t* in, uint8_t* out, size_t count)
{
    switch (coding) {
    case ETGACoding::Grey8:
        std::memcpy(out, in, count);
        break;
    case ETGACoding::GreyAlpha16:
        std::memcpy(out, in, count * 2);
        break;
    case ETGACoding::RGB555:
        for (size_t i = 0; i < count; ++i, in += 2, out += 3) {
            const uint32_t p = LoadU16(in);
            out[0] = uint8_t((p >> 10 & 31) * 255 / 31);
            out[1] = uint8_t((p >> 5 & 31) * 255 / 31);
            out[2] = uint8_t((p & 31) * 255 / 31);
        }
        break;
    case ETGACoding::BGR24:
        SwapRedAndBlue<3>(in, out, count);
        break;
    case ETGACoding::BGRA32:
        SwapRedAndBlue<4>(in, out, count);
        break;
    }
}

// The file's bytes in order, read a block at a time.
class CByteSource {
public:
    CByteSource(FILE* file, off_t start, uint64_t size) : m_File(file), m_Start(start), m_Size(size) {}

    // Continues at byte `at` of the image; false when the file cannot seek.
    bool Seek(uint64_t at)
    {
        m_Next = m_End = 0;
        m_Used = std::min(at, m_Size);
        return fseeko(m_File, m_Start + off_t(m_Used), SEEK_SET) == 0;
    }

    uint64_t Left() const { return m_Size - m_Used + (m_End - m_Next); }

    // False when the file ends first.
    bool Read(uint8_t* out, size_t n)
    {
        while (n > 0) {
            if (m_Next == m_End && !Refill())
                return false;
            const size_t part = std::min(n, m_End - m_Next);
            std::memcpy(out, m_Buffer.data() + m_Next, part);
            m_Next += part;
            out += part;
            n -= part;
        }
        return true;
    }

    bool Skip(uint64_t n)
    {
        const uint64_t buffered = m_End - m_Next;
        if (n <= buffered) {
            m_Next += size_t(n);
            return true;
        }
        if (n > Left())
            return false;
        return Seek(m_Used + (n - buffered));
    }

private:
    bool Refill()
    {
        const size_t want = size_t(std::min<uint64_t>(kBlock, m_Size - m_Used));
        m_Buffer.resize(kBlock);
        m_Next = 0;
        m_End = want > 0 ? std::fread(m_Buffer.data(), 1, want, m_File) : 0;
        m_Used += m_End;
        return m_End > 0;
    }

    static constexpr size_t kBlock = 64 * 1024;
    FILE* m_File;
    off_t m_Start;
    uint64_t m_Size;
    uint64_t m_Used = 0; // bytes taken from the file into the buffer
    std::vector<uint8_t> m_Buffer;
    size_t m_Next = 0, m_End = 0;
};

// Run-length packets: a count byte (1 to 128 pixels; the high bit set for
// one pixel repeated, clear for as many stored ones). A packet may run on
// into the next row, and what it holds past the last pixel is never read.
class CPacketReader {
public:
    explicit CPacketReader(uint32_t pixelBytes) : m_PixelBytes(pixelBytes) {}

    // The next count stored pixels into out; false when the file ends first.
    bool Read(CByteSource& source, uint8_t* out, size_t count)
    {
        while (count > 0) {
            if (m_Left == 0 && !Start(source))
                return false;
            const size_t n = std::min<size_t>(count, m_Left);
            if (m_Repeat) {
                for (size_t i = 0; i < n; ++i)
                    std::memcpy(out + i * m_PixelBytes, m_Value, m_PixelBytes);
            } else if (!source.Read(out, n * m_PixelBytes)) {
                return false;
            }
            out += n * m_PixelBytes;
            count -= n;
            m_Left -= uint32_t(n);
        }
        return true;
    }

    // Whether the packets hold count pixels, reading past none of them.
    bool Covers(CByteSource& source, uint64_t count)
    {
        while (count > 0) {
            if (m_Left == 0 && !Start(source))
                return false;
            const uint64_t n = std::min<uint64_t>(count, m_Left);
            if (!m_Repeat && !source.Skip(n * m_PixelBytes))
                return false;
            count -= n;
            m_Left -= uint32_t(n);
        }
        return true;
    }

private:
    bool Start(CByteSource& source)
    {
        uint8_t head;
        if (!source.Read(&head, 1))
            return false;
        m_Left = (head & 0x7Fu) + 1;
        m_Repeat = (head & 0x80) != 0;
        return !m_Repeat || source.Read(m_Value, m_PixelBytes);
    }

    uint32_t m_PixelBytes;
    uint32_t m_Left = 0;
    bool m_Repeat = false;
    uint8_t m_Value[4] = {};
};

// The colour map decoded, one entry per index from 0 to its last: the
// indices below its first entry, which it does not hold, read as opaque
// black, as ImageMagick reads them.
std::vector<uint8_t> BlackBelowTheMap(const SHeader& header, const std::vector<uint8_t>& stored)
{
    const uint32_t channels = Row(header.MapCoding).Channels;
    std::vector<uint8_t> map(size_t(header.MapFirst + header.MapLength) * channels, 0);
    if (channels == 4)
        for (uint32_t i = 0; i < header.MapFirst; ++i)
            map[size_t(i) * 4 + 3] = 255;
    DecodePixels(header.MapCoding, stored.data(), map.data() + size_t(header.MapFirst) * channels, header.MapLength);
    return map;
}

// Looks up count stored indices of IndexBytes each; fails on an index past
// the map, as ImageMagick refuses it.
template <uint32_t IndexBytes>
CResult LookUp(const SHeader& header, const std::vector<uint8_t>& map, const uint8_t* indices, uint8_t* out,
               size_t count)
{
    const uint32_t channels = Row(header.MapCoding).Channels;
    const uint32_t entries = header.MapFirst + header.MapLength;
    for (size_t i = 0; i < count; ++i, out += channels) {
        const uint32_t index = IndexBytes == 1 ? indices[i] : LoadU16(indices + 2 * i);
        if (index >= entries)
            return FailInvalid("TGA colour index " + std::to_string(index) + " past the colour map's last, " +
                               std::to_string(entries - 1));
        std::memcpy(out, map.data() + size_t(index) * channels, channels);
    }
    return CResult::Success();
}

} // namespace

CResult DecodeTGA(FILE* file, off_t start, uint64_t size, CTextureBuffer& out, STGAImage& image)
{
    CByteSource source(file, start, size);
    uint8_t h[kTGAHeaderBytes];
    if (!source.Seek(0) || !source.Read(h, sizeof(h)))
        return FailTruncated("header");
    SHeader header;
    if (CResult parsed = ParseHeader(h, header); !parsed.Ok())
        return parsed;
    if (!source.Skip(header.IdBytes))
        return FailTruncated("image identification");
    std::vector<uint8_t> map;
    if (header.Mapped) {
        std::vector<uint8_t> stored(size_t(header.MapLength) * Row(header.MapCoding).Bytes);
        if (!source.Read(stored.data(), stored.size()))
            return FailTruncated("colour map");
        map = BlackBelowTheMap(header, stored);
    }

    // The data must account for every pixel before the image is set up.
    const uint64_t dataStart = size - source.Left();
    const uint64_t pixels = uint64_t(header.Width) * header.Height;
    const bool whole = header.RunLength ? CPacketReader(header.PixelBytes).Covers(source, pixels)
                                        : source.Left() >= pixels * header.PixelBytes;
    if (!whole)
        return FailTruncated("image data");
    if (!source.Seek(dataStart))
        return FailTruncated("image data");

    const uint32_t channels = Row(header.Coding).Channels;
    const size_t rowBytes = size_t(header.Width) * channels;
    out.resize(rowBytes * header.Height);
    std::vector<uint8_t> stored(size_t(header.Width) * header.PixelBytes);
    std::vector<uint8_t> reversed(header.RightToLeft ? rowBytes : 0);
    CPacketReader packets(header.PixelBytes);
    for (uint32_t row = 0; row < header.Height; ++row) {
        const bool read = header.RunLength ? packets.Read(source, stored.data(), header.Width)
                                           : source.Read(stored.data(), stored.size());
        if (!read)
            return FailTruncated("image data");
        const uint32_t y = header.TopDown ? row : header.Height - 1 - row;
        uint8_t* target = out.data() + size_t(y) * rowBytes;
        uint8_t* decoded = header.RightToLeft ? reversed.data() : target;
        if (header.Mapped) {
            const CResult found = header.PixelBytes == 1
                                      ? LookUp<1>(header, map, stored.data(), decoded, header.Width)
                                      : LookUp<2>(header, map, stored.data(), decoded, header.Width);
            if (!found.Ok())
                return found;
        } else {
            DecodePixels(header.Coding, stored.data(), decoded, header.Width);
        }
        if (header.RightToLeft)
            for (uint32_t x = 0; x < header.Width; ++x)
                std::memcpy(target + size_t(header.Width - 1 - x) * channels, decoded + size_t(x) * channels,
                            channels);
    }
    image = {header.Width, header.Height, channels};
    return CResult::Success();
}

} // namespace zyntexture
