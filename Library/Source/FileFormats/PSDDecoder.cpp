#include "FileFormats/PSDDecoder.h"

#include "Core/ByteOrder.h"
#include "FileFormats/ByteSource.h"
#include "FileFormats/DecodedSizeLimit.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <type_traits>
#include <vector>

namespace zyntexture {
namespace {

// A PSD file, and a PSB (version 2), is a 26-byte header, three sections
// that each start with their length (colour mode data, image resources,
// layers and masks; the last one's length takes 8 bytes in a PSB), then the
// merged image: a compression word and each channel's plane in turn,
// big-endian samples of 8 or 16 bits or 32-bit floats. Only the merged image
// is read.
constexpr size_t kPSDHeaderBytes = 26;
constexpr uint32_t kPSDModeRGB = 3;
// The most decoded bytes one byte of a file can yield: a PackBits run gives
// 128 bytes for two, and a file of one channel decodes to four.
constexpr uint64_t kPSDMaxExpansion = 512;

struct SPSDLayout {
    uint32_t Version = 0, Channels = 0, Height = 0, Width = 0, Depth = 0, Mode = 0;
    uint32_t Compression = 0; // 0 raw, 1 PackBits, 2 ZIP, 3 ZIP with prediction
};

SPSDLayout ParsePSDHeader(const uint8_t* h)
{
    SPSDLayout l;
    l.Version = LoadBE16(h + 4);
    l.Channels = LoadBE16(h + 12);
    l.Height = LoadBE32(h + 14);
    l.Width = LoadBE32(h + 18);
    l.Depth = LoadBE16(h + 22);
    l.Mode = LoadBE16(h + 24);
    return l;
}

// Passes over the three sections behind the header and reads the compression
// word, leaving the source at the first plane; false when the file ends first.
bool ReadPSDSections(CByteSource& source, SPSDLayout& l)
{
    for (int section = 0; section < 3; ++section) {
        const size_t lengthBytes = section == 2 && l.Version == 2 ? 8 : 4;
        uint8_t b[8];
        if (!source.Read(b, lengthBytes))
            return false;
        const uint64_t length = lengthBytes == 8 ? uint64_t(LoadBE32(b)) << 32 | LoadBE32(b + 4) : LoadBE32(b);
        if (!source.Skip(length))
            return false;
    }
    uint8_t compression[2];
    if (!source.Read(compression, 2))
        return false;
    l.Compression = LoadBE16(compression);
    return true;
}

std::string PSDModeText(uint32_t mode)
{
    static const char* const kModes[] = {"bitmap", "greyscale", "indexed", "RGB", "CMYK",
                                         nullptr,  nullptr,     "multichannel", "duotone", "Lab"};
    const char* name = mode < std::size(kModes) ? kModes[mode] : nullptr;
    return "PSD colour mode " + (name ? std::string(name) : std::to_string(mode));
}

// The variants the decoder reads: RGB, 1 to 56 channels (the first four
// are red, green, blue and alpha), 8, 16 or 32 bits.
bool PSDDecodable(const SPSDLayout& l)
{
    return (l.Version == 1 || l.Version == 2) && l.Channels >= 1 && l.Channels <= 56 &&
           (l.Depth == 8 || l.Depth == 16 || l.Depth == 32) && l.Mode == kPSDModeRGB;
}

// A plane of PackBits data read in pieces: a header byte n, then n + 1 bytes
// as they are (n < 128) or one byte 257 - n times (n > 128); 128 is nothing.
// A packet may run on into the next row but not past the end of its plane.
class CPackBitsPlane {
public:
    CPackBitsPlane(CByteSource& source, uint64_t planeBytes) : m_Source(source), m_PlaneLeft(planeBytes) {}

    CResult Read(uint8_t* out, size_t n)
    {
        while (n > 0) {
            if (m_PacketLeft == 0)
                if (CResult next = NextPacket(); !next.Ok())
                    return next;
            const size_t take = size_t(std::min<uint64_t>(n, m_PacketLeft));
            if (!m_Literal)
                std::memset(out, m_Value, take);
            else if (!m_Source.Read(out, take))
                return FailTruncated("image data");
            out += take;
            n -= take;
            m_PacketLeft -= take;
        }
        return CResult::Success();
    }

private:
    CResult NextPacket()
    {
        uint8_t n = 128;
        while (n == 128)
            if (!m_Source.ReadByte(n))
                return FailTruncated("image data");
        m_Literal = n < 128;
        m_PacketLeft = m_Literal ? n + 1u : 257u - n;
        if (m_PacketLeft > m_PlaneLeft)
            return FailInvalid("image data");
        m_PlaneLeft -= m_PacketLeft;
        if (!m_Literal && !m_Source.ReadByte(m_Value))
            return FailTruncated("image data");
        return CResult::Success();
    }

    CByteSource& m_Source;
    uint64_t m_PlaneLeft;
    uint64_t m_PacketLeft = 0;
    bool m_Literal = false;
    uint8_t m_Value = 0;
};

// One row of one channel's big-endian samples into every fourth sample of
// the image, in the machine's byte order.
void StorePSDRow(const uint8_t* row, size_t width, uint32_t sampleBytes, uint8_t* out)
{
    for (size_t x = 0; x < width; ++x, row += sampleBytes, out += 4 * sampleBytes) {
        if (sampleBytes == 1) {
            *out = *row;
        } else if (sampleBytes == 2) {
            const uint16_t v = uint16_t(LoadBE16(row));
            std::memcpy(out, &v, 2);
        } else {
            const uint32_t v = LoadBE32(row);
            std::memcpy(out, &v, 4);
        }
    }
}

// A channel the file does not have: colours 0, alpha opaque.
void FillPSDChannel(uint8_t* out, size_t pixels, uint32_t sampleBytes, bool alpha)
{
    const float one = 1.0f;
    uint8_t value[4] = {};
    if (alpha && sampleBytes == 4)
        std::memcpy(value, &one, 4);
    else if (alpha)
        std::memset(value, 0xFF, sampleBytes);
    for (size_t i = 0; i < pixels; ++i, out += 4 * sampleBytes)
        std::memcpy(out, value, sampleBytes);
}

// The merged image of a picture with transparency is blended against white;
// that is undone, as other readers do. A colour darker than such a blend
// allows (the file was not blended so) stays 0 instead of going negative,
// and an integer one stays within its range where rounding at an alpha near
// 0 would take it past the top.
template <typename T>
void RemoveWhiteMatte(T* pixels, size_t count, float full)
{
    for (size_t i = 0; i < count; ++i, pixels += 4) {
        const float a = pixels[3] / full;
        if (!(a > 0 && a < 1))
            continue;
        const float ra = 1.0f / a;
        const float inverse = full * (1 - ra);
        for (int c = 0; c < 3; ++c) {
            float v = pixels[c] * ra + inverse;
            if constexpr (std::is_integral_v<T>)
                v = std::min(v, full);
            pixels[c] = v > 0 ? T(v) : T(0);
        }
    }
}

void RemoveWhiteMatte(uint8_t* out, size_t pixels, uint32_t sampleBytes)
{
    if (sampleBytes == 1)
        RemoveWhiteMatte(out, pixels, 255.0f);
    else if (sampleBytes == 2)
        RemoveWhiteMatte(reinterpret_cast<uint16_t*>(out), pixels, 65535.0f);
    else
        RemoveWhiteMatte(reinterpret_cast<float*>(out), pixels, 1.0f);
}

// The first four planes of the merged image, raw or PackBits (a table of
// row lengths first, which the planes themselves make redundant), from the
// source at the first plane into RGBA.
CResult ReadPSDPlanes(CByteSource& source, const SPSDLayout& l, uint8_t* out)
{
    const uint32_t sampleBytes = l.Depth / 8;
    const size_t width = l.Width, pixels = size_t(l.Width) * l.Height;
    std::vector<uint8_t> row(width * sampleBytes);
    for (uint32_t c = 0; c < 4; ++c) {
        uint8_t* plane = out + c * sampleBytes;
        if (c >= l.Channels) {
            FillPSDChannel(plane, pixels, sampleBytes, c == 3);
            continue;
        }
        CPackBitsPlane packed(source, uint64_t(pixels) * sampleBytes);
        for (uint32_t y = 0; y < l.Height; ++y) {
            if (l.Compression == 1) {
                if (CResult read = packed.Read(row.data(), row.size()); !read.Ok())
                    return read;
            } else if (!source.Read(row.data(), row.size())) {
                return FailTruncated("image data");
            }
            StorePSDRow(row.data(), width, sampleBytes, plane + y * width * 4 * sampleBytes);
        }
    }
    if (l.Channels >= 4)
        RemoveWhiteMatte(out, pixels, sampleBytes);
    return CResult::Success();
}

} // namespace

CResult DecodePSD(FILE* file, off_t start, uint64_t size, CTextureBuffer& out, SPSDImage& image)
{
    CByteSource source(file, start, size);
    uint8_t h[kPSDHeaderBytes];
    if (!source.Seek(0) || !source.Read(h, sizeof(h)))
        return FailTruncated("header");
    SPSDLayout l = ParsePSDHeader(h);
    if (l.Mode != kPSDModeRGB)
        return FailUnsupported(PSDModeText(l.Mode));
    const bool sections = ReadPSDSections(source, l);
    if (sections && l.Compression == 2)
        return FailUnsupported("PSD variant ZIP compression");
    if (sections && l.Compression == 3)
        return FailUnsupported("PSD variant ZIP compression with prediction");
    if (!PSDDecodable(l))
        return FailInvalid("image header");
    const uint32_t sampleBytes = l.Depth / 8;
    if (CResult weighed = WeighImageSize(l.Width, l.Height, 4 * sampleBytes, size, kPSDMaxExpansion); !weighed.Ok())
        return weighed;
    if (!sections)
        return FailTruncated("image data");
    if (l.Compression > 1)
        return FailInvalid("image data");
    const uint64_t rowLengths = l.Compression == 1 ? uint64_t(l.Channels) * l.Height * (l.Version == 2 ? 4 : 2) : 0;
    if (!source.Skip(rowLengths))
        return FailTruncated("image data");
    out.resize(size_t(l.Width) * l.Height * 4 * sampleBytes);
    if (CResult read = ReadPSDPlanes(source, l, out.data()); !read.Ok())
        return read;
    image = {l.Width, l.Height, sampleBytes};
    return CResult::Success();
}

} // namespace zyntexture
