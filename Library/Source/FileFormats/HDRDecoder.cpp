#include "FileFormats/HDRDecoder.h"

#include "FileFormats/ByteSource.h"
#include "FileFormats/DecodedSizeLimit.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

namespace zyntexture {
namespace {

// A Radiance file is lines of text up to an empty one, a resolution line,
// then its scanlines of four-byte pixels: three mantissas and a shared
// exponent. The resolution line gives the order of the scanlines: "-Y 480
// +X 640" is 480 scanlines from the top, each of 640 pixels from the left.
// The first axis is the one the scanlines step along, so a scanline may be a
// column ("+X 640 -Y 480"); Y points up. All eight orders are read into rows
// top to bottom.
struct SHDRHeader {
    bool XYZ = false;         // FORMAT=32-bit_rle_xyze: CIE XYZ rather than RGB
    bool Columns = false;     // scanlines are columns
    bool ScanlinesForward = true, PixelsForward = true; // top to bottom, left to right
    uint32_t Scanlines = 0, ScanlineLength = 0;
    uint32_t Width() const { return Columns ? Scanlines : ScanlineLength; }
    uint32_t Height() const { return Columns ? ScanlineLength : Scanlines; }
};

// The most decoded bytes one byte of a file can yield: a run-length
// scanline spends two bytes on each of a pixel's four components for up to
// 127 pixels of three floats, about 190 bytes a byte.
constexpr uint64_t kHDRMaxExpansion = 256;
constexpr size_t kHDRLineKept = 1024;

// One line without its line ending (a line feed, or a carriage return and a
// line feed); its first 1024 bytes are kept. False when the file ends first.
bool ReadHDRLine(CByteSource& source, std::string& line)
{
    line.clear();
    bool crKept = false;
    for (;;) {
        uint8_t c = 0;
        if (!source.ReadByte(c))
            return false;
        if (c == '\n') {
            if (crKept)
                line.pop_back();
            return true;
        }
        crKept = c == '\r' && line.size() < kHDRLineKept;
        if (line.size() < kHDRLineKept)
            line.push_back(char(c));
    }
}

// "<sign><axis> <size> <sign><axis> <size>", one axis X and the other Y;
// sizes too large for the decoder saturate and are refused later.
bool ParseHDRResolution(const std::string& line, SHDRHeader& h)
{
    const char* p = line.c_str();
    char axes[2] = {};
    bool forward[2] = {};
    uint32_t sizes[2] = {};
    for (int i = 0; i < 2; ++i) {
        while (*p == ' ')
            ++p;
        if ((p[0] != '-' && p[0] != '+') || (p[1] != 'X' && p[1] != 'Y') || p[2] != ' ')
            return false;
        axes[i] = p[1];
        forward[i] = (p[1] == 'X') == (p[0] == '+');
        p += 2;
        while (*p == ' ')
            ++p;
        if (!std::isdigit(static_cast<unsigned char>(*p)))
            return false;
        uint64_t size = 0;
        for (; std::isdigit(static_cast<unsigned char>(*p)); ++p)
            size = std::min<uint64_t>(size * 10 + uint64_t(*p - '0'), UINT32_MAX);
        sizes[i] = uint32_t(size);
    }
    while (*p == ' ')
        ++p;
    if (*p != 0 || axes[0] == axes[1])
        return false;
    h.Columns = axes[0] == 'X';
    h.ScanlinesForward = forward[0];
    h.PixelsForward = forward[1];
    h.Scanlines = sizes[0];
    h.ScanlineLength = sizes[1];
    return true;
}

// The program line, the header lines up to the empty one (of which only the
// format is looked at) and the resolution line.
CResult ReadHDRHeader(CByteSource& source, SHDRHeader& h)
{
    std::string line;
    if (!ReadHDRLine(source, line))
        return FailTruncated("header");
    if (line != "#?RADIANCE" && line != "#?RGBE")
        return FailInvalid("image header");
    bool format = false;
    for (;;) {
        if (!ReadHDRLine(source, line))
            return FailTruncated("header");
        if (line.empty())
            break;
        if (line == "FORMAT=32-bit_rle_rgbe" || line == "FORMAT=32-bit_rle_xyze") {
            format = true;
            h.XYZ = line == "FORMAT=32-bit_rle_xyze";
        }
    }
    if (!format)
        return FailInvalid("image header");
    if (!ReadHDRLine(source, line))
        return FailTruncated("header");
    return ParseHDRResolution(line, h) ? CResult::Success() : FailInvalid("image header");
}

// One scanline's pixels. Scanlines of 8 to 32767 pixels may be run-length
// coded, each of the four components in turn; such a scanline starts with
// 2, 2 and its length (whose top bit is clear), which no plain pixel does.
// A packet is a byte n and n bytes as they are (n <= 128) or a byte repeated
// n - 128 times; n = 0 is never written.
CResult ReadHDRScanline(CByteSource& source, uint32_t length, uint8_t* rgbe)
{
    if (length < 8 || length > 32767)
        return source.Read(rgbe, size_t(length) * 4) ? CResult::Success() : FailTruncated("image data");
    if (!source.Read(rgbe, 4))
        return FailTruncated("image data");
    if (rgbe[0] != 2 || rgbe[1] != 2 || (rgbe[2] & 0x80))
        return source.Read(rgbe + 4, size_t(length - 1) * 4) ? CResult::Success() : FailTruncated("image data");
    if ((uint32_t(rgbe[2]) << 8 | rgbe[3]) != length)
        return FailInvalid("image data");
    for (uint32_t k = 0; k < 4; ++k) {
        for (uint32_t i = 0; i < length;) {
            uint8_t packet = 0;
            if (!source.ReadByte(packet))
                return FailTruncated("image data");
            const bool run = packet > 128;
            const uint32_t n = run ? packet - 128u : packet;
            if (n == 0 || n > length - i)
                return FailInvalid("image data");
            uint8_t value = 0;
            if (run && !source.ReadByte(value))
                return FailTruncated("image data");
            for (const uint32_t end = i + n; i < end; ++i) {
                if (!run && !source.ReadByte(value))
                    return FailTruncated("image data");
                rgbe[i * 4 + k] = value;
            }
        }
    }
    return CResult::Success();
}

// Linear RGB with the sRGB primaries and white point, from CIE XYZ
// (IEC 61966-2-1).
constexpr float kXYZToRGB[3][3] = {
    {3.2406f, -1.5372f, -0.4986f},
    {-0.9689f, 1.8758f, 0.0415f},
    {0.0557f, -0.2040f, 1.0570f},
};

void ConvertXYZToRGB(float* pixel)
{
    const float x = pixel[0], y = pixel[1], z = pixel[2];
    for (int c = 0; c < 3; ++c)
        pixel[c] = kXYZToRGB[c][0] * x + kXYZToRGB[c][1] * y + kXYZToRGB[c][2] * z;
}

// Every scanline into its place in the rows of out.
CResult ReadHDRScanlines(CByteSource& source, const SHDRHeader& h, float* out)
{
    const uint32_t width = h.Width();
    // Where each scanline starts and how far apart its pixels lie, in pixels.
    const ptrdiff_t pixelStep = h.Columns ? ptrdiff_t(width) : 1;
    const ptrdiff_t scanlineStep = h.Columns ? 1 : ptrdiff_t(width);
    const ptrdiff_t lastPixel = pixelStep * ptrdiff_t(h.ScanlineLength - 1);
    const ptrdiff_t lastScanline = scanlineStep * ptrdiff_t(h.Scanlines - 1);
    std::vector<uint8_t> rgbe(size_t(h.ScanlineLength) * 4);
    for (uint32_t line = 0; line < h.Scanlines; ++line) {
        if (CResult read = ReadHDRScanline(source, h.ScanlineLength, rgbe.data()); !read.Ok())
            return read;
        const ptrdiff_t first = (h.ScanlinesForward ? scanlineStep * ptrdiff_t(line)
                                                     : lastScanline - scanlineStep * ptrdiff_t(line)) +
                                (h.PixelsForward ? 0 : lastPixel);
        const ptrdiff_t step = h.PixelsForward ? pixelStep : -pixelStep;
        for (uint32_t i = 0; i < h.ScanlineLength; ++i) {
            const uint8_t* p = rgbe.data() + 4 * i;
            float* pixel = out + 3 * (first + step * ptrdiff_t(i));
            for (int c = 0; c < 3; ++c)
                pixel[c] = p[3] ? std::ldexp(float(p[c]), int(p[3]) - 136) : 0.0f;
        }
    }
    return CResult::Success();
}

} // namespace

CResult DecodeHDR(FILE* file, off_t start, uint64_t size, CTextureBuffer& out, SHDRImage& image)
{
    CByteSource source(file, start, size);
    SHDRHeader h;
    if (!source.Seek(0))
        return FailTruncated("header");
    if (CResult header = ReadHDRHeader(source, h); !header.Ok())
        return header;
    const uint32_t width = h.Width(), height = h.Height();
    if (CResult weighed = WeighImageSize(width, height, 3 * sizeof(float), size, kHDRMaxExpansion); !weighed.Ok())
        return weighed;
    const size_t pixels = size_t(width) * height;
    out.resize(pixels * 3 * sizeof(float));
    float* floats = reinterpret_cast<float*>(out.data());
    if (CResult read = ReadHDRScanlines(source, h, floats); !read.Ok())
        return read;
    if (h.XYZ)
        for (size_t i = 0; i < pixels; ++i)
            ConvertXYZToRGB(floats + 3 * i);
    image = {width, height};
    return CResult::Success();
}

} // namespace zyntexture
