// Ordinary images through stb_image (JPEG first through libjpeg-turbo; GIF,
// PSD, Radiance HDR and TGA through decoders of our own). The decoders are
// tried in a fixed order by their signature tests, and the first one that
// accepts the file decides the outcome. Samples keep the file's channel count
// and precision (8 or 16 bits, float for Radiance HDR and 32-bit PSD) and are
// never flipped; a Radiance file's scanlines go into rows top to bottom in
// the order its resolution line gives.
#include "ZYNTexLib/Texture.h"

#include "Core/ByteOrder.h"
#include "Core/CheckedMath.h"
#include "FileFormats/DecodedSizeLimit.h"
#include "FileFormats/FileIO.h"
#include "FileFormats/GIFDecoder.h"
#include "FileFormats/PNGDecoder.h"
#include "FileFormats/TGADecoder.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include <turbojpeg.h>

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#endif
// The library compiles its own private copy so that the decoders can be
// called one by one and run under the same sanitizers as the rest.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_FAILURE_STRINGS
// GIF has a decoder of its own (GIFDecoder.cpp).
#define STBI_NO_GIF
#define STBI_MAX_DIMENSIONS (1 << 24)
// Some decoders ignore a short read and leave part of their output unwritten;
// zeroed buffers keep uninitialised memory out of any texture. The one
// exception is the PNG decoder's image, which may go straight into the
// texture's buffer (see SDirectTarget).
#define STBI_MALLOC(size) zyntexture::ImageMalloc(size)
#define STBI_REALLOC(p, size) zyntexture::ImageRealloc(p, size)
#define STBI_FREE(p) zyntexture::ImageFree(p)

namespace zyntexture {
namespace {

// A buffer that stb_image's next allocation of exactly its size receives
// instead of fresh memory, once: the PNG decoder then writes its image into
// the texture and no copy is needed. That decoder writes every byte of the
// image it returns; whether the result really ended up there is checked
// afterwards, since an intermediate buffer of the same size may have taken it.
struct SDirectTarget {
    uint8_t* Data = nullptr;
    size_t Size = 0;
    bool Taken = false;
};
thread_local SDirectTarget tDirect;

void* ImageMalloc(size_t size)
{
    if (tDirect.Data && !tDirect.Taken && size == tDirect.Size) {
        tDirect.Taken = true;
        return tDirect.Data;
    }
    return std::calloc(1, size);
}

// The target stays the texture's: a reallocation of it moves into fresh memory.
void* ImageRealloc(void* p, size_t size)
{
    if (!p || p != tDirect.Data)
        return std::realloc(p, size);
    void* moved = std::calloc(1, size);
    if (moved)
        std::memcpy(moved, p, std::min(size, tDirect.Size));
    return moved;
}

void ImageFree(void* p)
{
    if (!p || p != tDirect.Data)
        std::free(p);
}

} // namespace
} // namespace zyntexture
// Two checks are left out for stb_image's code, for faults of corrupt files
// that stay inside its buffers: it copies zero bytes to or from a null buffer
// for empty PNG data chunks; and its JPEG bit reader, once a bad code has
// used up more bits than it holds, shifts by 32 or more, which only garbles
// the bits of an image that is garbage already.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((no_sanitize("nonnull-attribute", "shift-exponent"))), apply_to = function)
#endif
#include <stb_image.h>
#if defined(__clang__)
#pragma clang attribute pop
#endif
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace zyntexture {
namespace {

// The decoded image as stb_image hands it over.
struct SDecoded {
    int Width = 0, Height = 0, Channels = 0;
    uint32_t SampleBytes = 1; // 1, 2, or 4 for float
    void* Pixels = nullptr;
};

// Each pass over the file gets a fresh reader positioned at the image start
// (stb_image can only rewind within its first buffer). The reader notes when a
// decoder asks for bytes past the end of the file: most decoders would go on
// with zeros and report success for a truncated file, which is then refused.
struct SFileReader {
    FILE* File;
    off_t Start;
    off_t End;
    mutable bool Overrun = false;

    bool Begin(stbi__context& s) const
    {
        static const stbi_io_callbacks callbacks = {Read, Skip, AtEnd};
        Overrun = false;
        if (fseeko(File, Start, SEEK_SET) != 0)
            return false;
        stbi__start_callbacks(&s, const_cast<stbi_io_callbacks*>(&callbacks), const_cast<SFileReader*>(this));
        return true;
    }

    static int Read(void* user, char* data, int size)
    {
        const SFileReader& r = *static_cast<const SFileReader*>(user);
        if (size <= 0)
            return 0;
        const size_t n = std::fread(data, 1, size_t(size), r.File);
        if (n == 0)
            r.Overrun = true;
        return int(n);
    }

    // Skipping past the end leaves the position at the end, whatever the
    // kind of file (memory-backed files refuse such seeks). It is no overrun
    // by itself: some BMP writers leave out the padding of the last row.
    static void Skip(void* user, int n)
    {
        const SFileReader& r = *static_cast<const SFileReader*>(user);
        const off_t here = ftello(r.File);
        if (here >= 0)
            fseeko(r.File, std::clamp<off_t>(here + n, r.Start, r.End), SEEK_SET);
    }

    static int AtEnd(void* user)
    {
        const SFileReader& r = *static_cast<const SFileReader*>(user);
        const off_t here = ftello(r.File);
        return here < 0 || here >= r.End;
    }
};

// Dimensions and the sample size the decoder will produce; false when the
// decoder cannot even read its header.
using InfoFn = bool (*)(const SFileReader&, SDecoded&);
using LoadFn = bool (*)(stbi__context*, SDecoded&);

struct SImageDecoder {
    int (*Test)(stbi__context*);
    // Checks what the decoder itself would trust blindly, saying what is
    // wrong; may be null.
    CResult (*Validate)(const SFileReader& reader, uint64_t fileBytes);
    InfoFn Info;
    LoadFn Load;
    // The most decoded bytes one byte of such a file can yield (entropy coding,
    // run lengths, palette expansion). Anything larger is not a real image.
    // 0: Validate weighs the size against what the data decodes to instead.
    uint64_t MaxExpansion;
    // JPEG decoders conventionally accept a missing end of image.
    bool MayReadPastEnd = false;
    // Why Info refused the header, when the decoder can tell (a size beyond
    // its limits); success leaves the generic reason. May be null.
    CResult (*DescribeRefusedHeader)(const SFileReader& reader) = nullptr;
    // A decoder that reads the file its own way, in place of Info and Load
    // (which it may use); null for the ones stb_image runs through Decode.
    CResult (*Read)(const SFileReader& reader, const SImageDecoder& decoder, uint64_t fileBytes,
                    CZYNTexture& texture) = nullptr;
};

template <int (*InfoRaw)(stbi__context*, int*, int*, int*)>
bool Info8(const SFileReader& reader, SDecoded& d)
{
    stbi__context s;
    d.SampleBytes = 1;
    return reader.Begin(s) && InfoRaw(&s, &d.Width, &d.Height, &d.Channels) != 0;
}

template <int (*InfoRaw)(stbi__context*, int*, int*, int*), int (*Is16)(stbi__context*)>
bool Info16(const SFileReader& reader, SDecoded& d)
{
    stbi__context s;
    if (!Info8<InfoRaw>(reader, d) || !reader.Begin(s))
        return false;
    d.SampleBytes = Is16(&s) ? 2 : 1;
    return true;
}

// A negative height is a standard variant: rows stored top-down. stb_image's
// loader reads it so, but its header query hands the signed height over as it
// stands. The most negative height has no positive counterpart and stays as
// it is, to be refused as too large.
bool InfoBMP(const SFileReader& reader, SDecoded& d)
{
    if (!Info8<stbi__bmp_info>(reader, d))
        return false;
    if (d.Height < 0 && d.Height != std::numeric_limits<int>::min())
        d.Height = -d.Height;
    return true;
}

bool Finish(void* pixels, const stbi__result_info& ri, SDecoded& d)
{
    d.Pixels = pixels;
    d.SampleBytes = ri.bits_per_channel == 16 ? 2 : 1;
    return pixels != nullptr;
}

template <void* (*LoadRaw)(stbi__context*, int*, int*, int*, int, stbi__result_info*)>
bool Load(stbi__context* s, SDecoded& d)
{
    stbi__result_info ri{};
    ri.bits_per_channel = 8;
    return Finish(LoadRaw(s, &d.Width, &d.Height, &d.Channels, 0, &ri), ri, d);
}

// ---- PSD and PSB -------------------------------------------------------------

// A PSD file, and a PSB (its large-document form, version 2), is a 26-byte
// header, three sections that each start with their length (colour mode data,
// image resources, layers and masks; the last one's length takes 8 bytes in a
// PSB), then the merged image: a compression word and each channel's plane in
// turn, big-endian samples of 8 or 16 bits or 32-bit floats. Only the merged
// image is read.
struct SPSDLayout {
    uint32_t Version = 0, Channels = 0, Height = 0, Width = 0, Depth = 0, Mode = 0;
    uint32_t Compression = 0; // 0 raw, 1 PackBits, 2 ZIP, 3 ZIP with prediction
    uint64_t PlanesAt = 0;    // the first byte after the compression word
};

constexpr uint32_t kPSDModeRGB = 3;

// The header, and with `sections` the offsets behind it; false when the file
// ends before them. Moves the file's position.
bool ReadPSDLayout(FILE* file, off_t start, uint64_t fileBytes, bool sections, SPSDLayout& l)
{
    // `at` never passes the end of the file.
    auto readAt = [&](uint64_t at, uint8_t* out, size_t n) {
        return fileBytes - at >= n && fseeko(file, start + off_t(at), SEEK_SET) == 0 && ReadExact(file, out, n);
    };
    uint8_t h[26];
    if (!readAt(0, h, sizeof(h)))
        return false;
    l.Version = LoadBE16(h + 4);
    l.Channels = LoadBE16(h + 12);
    l.Height = LoadBE32(h + 14);
    l.Width = LoadBE32(h + 18);
    l.Depth = LoadBE16(h + 22);
    l.Mode = LoadBE16(h + 24);
    if (!sections)
        return true;
    uint64_t at = sizeof(h);
    for (int section = 0; section < 3; ++section) {
        const size_t lengthBytes = section == 2 && l.Version == 2 ? 8 : 4;
        uint8_t b[8];
        if (!readAt(at, b, lengthBytes))
            return false;
        const uint64_t length = lengthBytes == 8 ? uint64_t(LoadBE32(b)) << 32 | LoadBE32(b + 4) : LoadBE32(b);
        at += lengthBytes;
        if (length > fileBytes - at)
            return false;
        at += length;
    }
    uint8_t compression[2];
    if (!readAt(at, compression, 2))
        return false;
    l.Compression = LoadBE16(compression);
    l.PlanesAt = at + 2;
    return true;
}

// The variants the decoder reads: RGB, 1 to 56 channels (the first four
// are red, green, blue and alpha), 8, 16 or 32 bits.
bool PSDDecodable(const SPSDLayout& l)
{
    return (l.Version == 1 || l.Version == 2) && l.Channels >= 1 && l.Channels <= 56 &&
           (l.Depth == 8 || l.Depth == 16 || l.Depth == 32) && l.Mode == kPSDModeRGB;
}

// Always four channels, as the file's alpha may be missing; sides as the
// header's unsigned words, refused later when they are too large for an int.
bool InfoPSD(const SFileReader& reader, SDecoded& d)
{
    SPSDLayout l;
    if (!ReadPSDLayout(reader.File, reader.Start, uint64_t(reader.End - reader.Start), false, l)) {
        reader.Overrun = true;
        return false;
    }
    d.Width = static_cast<int>(l.Width);
    d.Height = static_cast<int>(l.Height);
    d.Channels = 4;
    d.SampleBytes = l.Depth / 8;
    return PSDDecodable(l);
}

// n bytes of the file. stb_image's reading fails only where the file ends
// first, but says so only when its buffer comes back empty, not when a read
// of many bytes comes back short: the reader is told here.
bool GetBytes(stbi__context* s, uint8_t* out, size_t n)
{
    if (stbi__getn(s, out, int(n)))
        return true;
    static_cast<const SFileReader*>(s->io_user_data)->Overrun = true;
    return false;
}

// A plane of PackBits data read in pieces: a header byte n, then n + 1 bytes
// as they are (n < 128) or one byte 257 - n times (n > 128); 128 is nothing.
// A packet may run on into the next row but not past the end of its plane.
class CPackBitsPlane {
public:
    CPackBitsPlane(stbi__context* s, uint64_t planeBytes) : m_S(s), m_PlaneLeft(planeBytes) {}

    bool Read(uint8_t* out, size_t n)
    {
        while (n > 0) {
            if (m_PacketLeft == 0 && !NextPacket())
                return false;
            const size_t take = size_t(std::min<uint64_t>(n, m_PacketLeft));
            if (!m_Literal)
                std::memset(out, m_Value, take);
            else if (!GetBytes(m_S, out, take))
                return false;
            out += take;
            n -= take;
            m_PacketLeft -= take;
        }
        return true;
    }

private:
    bool NextPacket()
    {
        uint32_t n = 128;
        while (n == 128)
            n = stbi__get8(m_S);
        m_Literal = n < 128;
        m_PacketLeft = m_Literal ? n + 1 : 257 - n;
        if (m_PacketLeft > m_PlaneLeft)
            return false;
        m_PlaneLeft -= m_PacketLeft;
        if (!m_Literal)
            m_Value = stbi__get8(m_S);
        return true;
    }

    stbi__context* m_S;
    uint64_t m_PlaneLeft;
    uint64_t m_PacketLeft = 0;
    bool m_Literal = false;
    uint8_t m_Value = 0;
};

// stb_image's skip takes an int; a PSB's sections can be longer. n is at
// most the file's size.
void SkipLong(stbi__context* s, uint64_t n)
{
    constexpr uint64_t kStep = uint64_t(1) << 30;
    for (; n > kStep; n -= kStep)
        stbi__skip(s, int(kStep));
    stbi__skip(s, int(n));
}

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

// The first four planes of the merged image, raw or PackBits (a table of
// row lengths first, which the planes themselves make redundant), into RGBA.
bool LoadPSD(stbi__context* s, SDecoded& d)
{
    const SFileReader& reader = *static_cast<const SFileReader*>(s->io_user_data);
    const uint64_t fileBytes = uint64_t(reader.End - reader.Start);
    SPSDLayout l;
    if (!ReadPSDLayout(reader.File, reader.Start, fileBytes, true, l)) {
        reader.Overrun = true;
        return false;
    }
    if (!PSDDecodable(l) || l.Compression > 1 || l.Width == 0 || l.Height == 0 || l.Width > STBI_MAX_DIMENSIONS ||
        l.Height > STBI_MAX_DIMENSIONS)
        return false;
    const uint32_t sampleBytes = l.Depth / 8;
    const size_t width = l.Width, pixels = size_t(l.Width) * l.Height;
    const uint64_t rowLengths = l.Compression == 1 ? uint64_t(l.Channels) * l.Height * (l.Version == 2 ? 4 : 2) : 0;
    if (rowLengths > fileBytes - l.PlanesAt) {
        reader.Overrun = true;
        return false;
    }
    // The layout was read through the file itself: stb_image's reading starts afresh.
    if (!reader.Begin(*s))
        return false;
    SkipLong(s, l.PlanesAt + rowLengths);
    auto* out = static_cast<uint8_t*>(stbi__malloc(pixels * 4 * sampleBytes));
    if (!out)
        return false;
    std::vector<uint8_t> row(width * sampleBytes);
    bool ok = true;
    for (uint32_t c = 0; c < 4 && ok; ++c) {
        uint8_t* plane = out + c * sampleBytes;
        if (c >= l.Channels) {
            FillPSDChannel(plane, pixels, sampleBytes, c == 3);
            continue;
        }
        CPackBitsPlane packed(s, uint64_t(pixels) * sampleBytes);
        for (uint32_t y = 0; y < l.Height && ok; ++y) {
            ok = l.Compression == 1 ? packed.Read(row.data(), row.size()) : GetBytes(s, row.data(), row.size());
            if (ok)
                StorePSDRow(row.data(), width, sampleBytes, plane + y * width * 4 * sampleBytes);
        }
    }
    if (!ok) {
        STBI_FREE(out);
        return false;
    }
    if (l.Channels >= 4 && sampleBytes == 1)
        RemoveWhiteMatte(out, pixels, 255.0f);
    else if (l.Channels >= 4 && sampleBytes == 2)
        RemoveWhiteMatte(reinterpret_cast<uint16_t*>(out), pixels, 65535.0f);
    else if (l.Channels >= 4)
        RemoveWhiteMatte(reinterpret_cast<float*>(out), pixels, 1.0f);
    d.Width = int(l.Width);
    d.Height = int(l.Height);
    d.Channels = 4;
    d.SampleBytes = sampleBytes;
    d.Pixels = out;
    return true;
}

// The header of a binary PNM (P5 or P6).
struct SPNMHeader {
    int Channels = 0;
    int Width = 0, Height = 0, MaxValue = 0;
};

// The one walk over a PNM header, for the check, the size query and the
// loader alike, as netpbm reads it. White space (space, tab, line feed,
// carriage return) and comments may come before each number; a comment runs
// from '#' to the end of its line, and every byte of the header, the one that
// ends a number included, may start one. That ending byte is consumed
// whatever it is, so the samples start right after the byte (or comment) that
// follows the maximum value. Numbers beyond int, and a header that ends
// before that byte, are refused; the maximum value must be 1 to 65535. The
// file is left at the first sample.
CResult WalkPNMHeader(const SFileReader& reader, SPNMHeader& h)
{
    if (fseeko(reader.File, reader.Start, SEEK_SET) != 0)
        return FailTruncated("header");
    std::fgetc(reader.File); // 'P'
    h.Channels = std::fgetc(reader.File) == '6' ? 3 : 1;
    auto next = [&] {
        int c = std::fgetc(reader.File);
        if (c == '#')
            do
                c = std::fgetc(reader.File);
            while (c != EOF && c != '\n' && c != '\r');
        return c;
    };
    int* const numbers[] = {&h.Width, &h.Height, &h.MaxValue};
    for (int* number : numbers) {
        int c = next();
        while (c == ' ' || c == '\t' || c == '\n' || c == '\r')
            c = next();
        if (c == EOF)
            return FailTruncated("header");
        if (c < '0' || c > '9')
            return FailInvalid("PNM header number");
        int64_t value = 0;
        for (; c >= '0' && c <= '9'; c = next()) {
            value = value * 10 + (c - '0');
            if (value > INT32_MAX)
                return FailTooLarge("header number");
        }
        if (c == EOF)
            return FailTruncated("header");
        *number = int(value);
    }
    if (h.MaxValue < 1 || h.MaxValue > 65535)
        return FailInvalid("PNM maximum value " + std::to_string(h.MaxValue));
    return CResult::Success();
}

CResult ValidatePNM(const SFileReader& reader, uint64_t)
{
    SPNMHeader h;
    return WalkPNMHeader(reader, h);
}

// The header walked, and d given the size it declares; false when it is refused.
bool WalkPNMHeader(const SFileReader& reader, SPNMHeader& h, SDecoded& d)
{
    if (!WalkPNMHeader(reader, h).Ok())
        return false;
    d.Width = h.Width;
    d.Height = h.Height;
    d.Channels = h.Channels;
    d.SampleBytes = h.MaxValue > 255 ? 2 : 1;
    return true;
}

bool InfoPNM(const SFileReader& reader, SDecoded& d)
{
    SPNMHeader h;
    return WalkPNMHeader(reader, h, d);
}

// Samples run from 0 to the file's maximum value; they are scaled to the full
// range of their width (8 bits up to a maximum of 255, 16 above), rounded to
// nearest, so that 1023 of 1023 reads as white and not as 4 in 256. A sample
// above the maximum reads as full.
uint32_t ScaleToFullRange(uint32_t sample, uint32_t maxValue, uint32_t full)
{
    return maxValue == full ? sample : std::min(full, (sample * full + maxValue / 2) / maxValue);
}

// The samples are read here, from where the header walk ends: 16-bit samples
// are big-endian in the file, and every sample is scaled by the maximum value.
// The size was weighed against the file before (the same walk gave it).
bool LoadPNM(stbi__context* s, SDecoded& d)
{
    const SFileReader& reader = *static_cast<const SFileReader*>(s->io_user_data);
    SPNMHeader h;
    if (!WalkPNMHeader(reader, h, d) || d.Width <= 0 || d.Height <= 0)
        return false;
    const size_t size = size_t(d.Channels) * size_t(d.Width) * size_t(d.Height) * d.SampleBytes;
    auto* samples = static_cast<stbi_uc*>(stbi__malloc(size));
    if (!samples)
        return false;
    if (!ReadExact(reader.File, samples, size)) {
        reader.Overrun = true;
        STBI_FREE(samples);
        return false;
    }
    const uint32_t max = uint32_t(h.MaxValue);
    if (d.SampleBytes == 2) {
        for (size_t i = 0; i < size; i += 2) {
            const uint16_t v = uint16_t(ScaleToFullRange(uint32_t(samples[i] << 8 | samples[i + 1]), max, 65535));
            std::memcpy(samples + i, &v, 2);
        }
    } else if (max != 255) {
        for (size_t i = 0; i < size; ++i)
            samples[i] = stbi_uc(ScaleToFullRange(samples[i], max, 255));
    }
    d.Pixels = samples;
    return true;
}

// PIC goes through stb_image's body decoder with our own header and glue:
// its own loader converts the image even when the body failed to decode, and
// so reads through a null pointer for a file cut short.
bool LoadPIC(stbi__context* s, SDecoded& d)
{
    for (int i = 0; i < 92; ++i)
        stbi__get8(s);
    d.Width = stbi__get16be(s);
    d.Height = stbi__get16be(s);
    if (stbi__at_eof(s) || d.Width <= 0 || d.Height <= 0 || d.Width > STBI_MAX_DIMENSIONS ||
        d.Height > STBI_MAX_DIMENSIONS || !stbi__mad3sizes_valid(d.Width, d.Height, 4, 0))
        return false;
    stbi__skip(s, 8); // ratio, fields, padding
    auto* rgba = static_cast<stbi_uc*>(stbi__malloc_mad3(d.Width, d.Height, 4, 0));
    if (!rgba)
        return false;
    std::memset(rgba, 0xFF, size_t(d.Width) * size_t(d.Height) * 4);
    int channels = 0;
    if (!stbi__pic_load_core(s, d.Width, d.Height, &channels, rgba)) {
        // The decoder stops at the end of the file without reading past it.
        if (stbi__at_eof(s))
            static_cast<const SFileReader*>(s->io_user_data)->Overrun = true;
        STBI_FREE(rgba);
        return false;
    }
    d.Channels = channels;
    d.SampleBytes = 1;
    // Drops the unused alpha of an opaque image; frees rgba either way.
    d.Pixels = stbi__convert_format(rgba, 4, channels, unsigned(d.Width), unsigned(d.Height));
    return d.Pixels != nullptr;
}

// ---- Radiance HDR ------------------------------------------------------------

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

// One line without its newline; its first 1024 bytes are kept. False when
// the file ends first.
bool ReadHDRLine(stbi__context* s, std::string& line)
{
    const SFileReader& reader = *static_cast<const SFileReader*>(s->io_user_data);
    line.clear();
    for (;;) {
        const char c = char(stbi__get8(s));
        if (reader.Overrun)
            return false;
        if (c == '\n')
            return true;
        if (line.size() < 1024)
            line.push_back(c);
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

bool ReadHDRHeader(stbi__context* s, SHDRHeader& h)
{
    std::string line;
    if (!ReadHDRLine(s, line) || (line != "#?RADIANCE" && line != "#?RGBE"))
        return false;
    bool format = false;
    while (ReadHDRLine(s, line)) {
        if (line.empty())
            return format && ReadHDRLine(s, line) && ParseHDRResolution(line, h);
        if (line == "FORMAT=32-bit_rle_rgbe" || line == "FORMAT=32-bit_rle_xyze") {
            format = true;
            h.XYZ = line == "FORMAT=32-bit_rle_xyze";
        }
    }
    return false;
}

bool InfoHDR(const SFileReader& reader, SDecoded& d)
{
    stbi__context s;
    SHDRHeader h;
    if (!reader.Begin(s) || !ReadHDRHeader(&s, h))
        return false;
    d.Width = static_cast<int>(h.Width());
    d.Height = static_cast<int>(h.Height());
    d.Channels = 3;
    d.SampleBytes = 4;
    return true;
}

// One scanline's pixels. Scanlines of 8 to 32767 pixels may be run-length
// coded, each of the four components in turn; such a scanline starts with
// 2, 2 and its length (whose top bit is clear), which no plain pixel does.
// A packet is a byte n and n bytes as they are (n <= 128) or a byte repeated
// n - 128 times; n = 0 is never written.
bool ReadHDRScanline(stbi__context* s, uint32_t length, uint8_t* rgbe)
{
    if (length < 8 || length > 32767)
        return GetBytes(s, rgbe, size_t(length) * 4);
    if (!GetBytes(s, rgbe, 4))
        return false;
    if (rgbe[0] != 2 || rgbe[1] != 2 || (rgbe[2] & 0x80))
        return GetBytes(s, rgbe + 4, size_t(length - 1) * 4);
    if ((uint32_t(rgbe[2]) << 8 | rgbe[3]) != length)
        return false;
    for (uint32_t k = 0; k < 4; ++k) {
        for (uint32_t i = 0; i < length;) {
            uint32_t n = stbi__get8(s);
            const bool run = n > 128;
            n -= run ? 128 : 0;
            if (n == 0 || n > length - i)
                return false;
            const uint8_t value = run ? stbi__get8(s) : 0;
            for (const uint32_t end = i + n; i < end; ++i)
                rgbe[i * 4 + k] = run ? value : stbi__get8(s);
        }
    }
    return true;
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

bool LoadHDR(stbi__context* s, SDecoded& d)
{
    SHDRHeader h;
    if (!ReadHDRHeader(s, h))
        return false;
    const uint32_t width = h.Width(), height = h.Height();
    if (width == 0 || height == 0 || width > STBI_MAX_DIMENSIONS || height > STBI_MAX_DIMENSIONS)
        return false;
    auto* out = static_cast<float*>(stbi__malloc(size_t(width) * height * 3 * sizeof(float)));
    if (!out)
        return false;
    // Where each scanline starts and how far apart its pixels lie, in pixels.
    const ptrdiff_t pixelStep = h.Columns ? ptrdiff_t(width) : 1;
    const ptrdiff_t scanlineStep = h.Columns ? 1 : ptrdiff_t(width);
    const ptrdiff_t lastPixel = pixelStep * ptrdiff_t(h.ScanlineLength - 1);
    const ptrdiff_t lastScanline = scanlineStep * ptrdiff_t(h.Scanlines - 1);
    std::vector<uint8_t> rgbe(size_t(h.ScanlineLength) * 4);
    for (uint32_t line = 0; line < h.Scanlines; ++line) {
        if (!ReadHDRScanline(s, h.ScanlineLength, rgbe.data())) {
            STBI_FREE(out);
            return false;
        }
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
    if (h.XYZ)
        for (size_t i = 0; i < size_t(width) * height; ++i)
            ConvertXYZToRGB(out + 3 * i);
    d.Width = int(width);
    d.Height = int(height);
    d.Channels = 3;
    d.SampleBytes = 4;
    d.Pixels = out;
    return true;
}

// The decoder reads each table's 17 header bytes before it compares them with
// the segment length, so a table may reach past the segment (or the file,
// where it reads zeros).
bool HuffmanTablesFit(const std::vector<uint8_t>& f, size_t at, size_t length)
{
    for (size_t used = 0; used < length;) {
        size_t count = 0;
        for (size_t i = 1; i <= 16; ++i)
            count += at + i < f.size() ? f[at + i] : 0;
        if (count > 256)
            return false;
        used += 17 + count;
        at += 17 + count;
    }
    return true;
}

size_t SkipEntropyCodedData(const std::vector<uint8_t>& f, size_t at)
{
    while (at + 1 < f.size()) {
        if (f[at] == 0xFF && f[at + 1] != 0x00 && f[at + 1] != 0xFF && (f[at + 1] < 0xD0 || f[at + 1] > 0xD7))
            return at;
        ++at;
    }
    return f.size();
}

std::vector<uint8_t> WholeFile(const SFileReader& reader, uint64_t fileBytes)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(fileBytes));
    if (fseeko(reader.File, reader.Start, SEEK_SET) != 0 || !ReadExact(reader.File, bytes.data(), bytes.size()))
        bytes.clear();
    return bytes;
}

// JPEG: stb_image fills a 257-entry Huffman size table from a DHT segment
// without checking that its 16 counts add up to at most 256, so every DHT the
// decoder can reach is checked first. The walk follows the decoder: segments
// by their lengths, entropy-coded data up to the next marker other than a
// restart, and re-synchronisation on the next 0xFF between segments.
bool ValidateJPEGBytes(const std::vector<uint8_t>& f)
{
    size_t at = 2; // after SOI
    while (at < f.size()) {
        while (at < f.size() && f[at] != 0xFF)
            ++at;
        while (at < f.size() && f[at] == 0xFF)
            ++at;
        if (at >= f.size())
            return true;
        const uint8_t marker = f[at++];
        if (marker == 0xD9)
            return true;
        if (marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7))
            continue;
        if (at + 2 > f.size())
            return true;
        const size_t length = size_t(f[at]) << 8 | f[at + 1];
        // A length below 2 makes the decoder skip backwards, and one past the
        // end of the file makes its position depend on how the file seeks.
        if (length < 2 || at + length > f.size())
            return false;
        const size_t end = at + length;
        if (marker == 0xC4 && !HuffmanTablesFit(f, at + 2, length - 2))
            return false;
        at = marker == 0xDA ? SkipEntropyCodedData(f, end) : end;
    }
    return true;
}

CResult ValidateJPEG(const SFileReader& reader, uint64_t fileBytes)
{
    return ValidateJPEGBytes(WholeFile(reader, fileBytes)) ? CResult::Success() : FailInvalid("JPEG segments");
}

// PNG: stb_image sizes its compressed-data buffer from each IDAT chunk's
// declared length before reading it, so every IDAT must lie inside the file.
CResult ValidatePNG(const SFileReader& reader, uint64_t fileBytes)
{
    uint64_t at = 8;
    while (at + 8 <= fileBytes) {
        uint8_t head[8];
        if (fseeko(reader.File, reader.Start + off_t(at), SEEK_SET) != 0 || !ReadExact(reader.File, head, 8))
            return FailTruncated("image data");
        const uint64_t length = LoadBE32(head);
        if (std::memcmp(head + 4, "IEND", 4) == 0)
            return CResult::Success();
        if (std::memcmp(head + 4, "IDAT", 4) == 0 && length > fileBytes - at - 8)
            return FailTruncated("image data");
        at += 12 + length;
    }
    return CResult::Success();
}

// PIC: a flat picture packs a scanline into a few bytes, so no bound by the
// file's size fits. Before stb_image's body decoder sets up the image, its
// packets are walked as that decoder reads them (one run-length packet per
// channel group and scanline), counting the scanlines the data completes
// without storing a pixel; a picture the data does not complete is refused
// here, and one it completes is held to the absolute limit. A header that
// cannot be read is left to the header query, which names it. A packet of
// no channel reads no bytes and would complete any picture for nothing.
CResult ValidatePIC(const SFileReader& reader, uint64_t fileBytes)
{
    const std::vector<uint8_t> f = WholeFile(reader, fileBytes);
    constexpr size_t kPacketsAt = 104;
    if (f.size() < kPacketsAt)
        return CResult::Success();
    const uint32_t width = LoadBE16(f.data() + 92), height = LoadBE16(f.data() + 94);
    struct SPacket {
        uint8_t Type;
        uint32_t ValueBytes;
    };
    std::vector<SPacket> packets;
    size_t at = kPacketsAt;
    for (bool chained = true; chained;) {
        if (packets.size() == 10 || at + 4 > f.size() || f[at + 1] != 8)
            return CResult::Success();
        chained = f[at] != 0;
        packets.push_back({f[at + 2], uint32_t(__builtin_popcount(f[at + 3] & 0xF0u))});
        at += 4;
    }
    if (width == 0 || height == 0)
        return CResult::Success();
    for (const SPacket& packet : packets)
        if (packet.ValueBytes == 0)
            return FailInvalid("PIC packet without channels");
    // Bytes that must be there: a run's count and its values.
    const auto take = [&](uint64_t n) {
        if (n > f.size() - at)
            return false;
        at += size_t(n);
        return true;
    };
    for (uint32_t y = 0; y < height; ++y)
        for (const SPacket& packet : packets) {
            const uint32_t v = packet.ValueBytes;
            if (packet.Type == 0) {
                if (!take(uint64_t(width) * v))
                    return FailTruncated("image data");
                continue;
            }
            if (packet.Type != 1 && packet.Type != 2)
                return FailInvalid("image data");
            for (uint32_t left = width; left > 0;) {
                if (!take(1))
                    return FailTruncated("image data");
                uint32_t count = f[at - 1];
                uint64_t values = 1;
                if (packet.Type == 1) {
                    count = std::min(count, left);
                } else if (count >= 128) {
                    if (count == 128 && !take(2))
                        return FailTruncated("image data");
                    count = count == 128 ? LoadBE16(f.data() + at - 2) : count - 127;
                } else {
                    values = ++count;
                }
                if (count > left)
                    return FailInvalid("image data");
                if (!take(values * v))
                    return FailTruncated("image data");
                left -= count;
            }
        }
    if (!WithinDecodedImageLimit(width, height))
        return FailOverDecodedImageLimit(width, height);
    return CResult::Success();
}

// Why stb_image refused a PNG header, when it was for its size (a palette
// image counts four channels, as it counts them). Success when the header is
// refused for anything else.
CResult DescribeRefusedPNGHeader(const SFileReader& reader)
{
    uint8_t h[26];
    if (fseeko(reader.File, reader.Start, SEEK_SET) != 0 || !ReadExact(reader.File, h, sizeof(h)) ||
        std::memcmp(h + 12, "IHDR", 4) != 0)
        return CResult::Success();
    static constexpr uint32_t kChannels[7] = {1, 0, 3, 4, 2, 0, 4}; // by colour type; 0: none
    const uint32_t width = LoadBE32(h + 16), height = LoadBE32(h + 20);
    const uint32_t channels = h[25] < std::size(kChannels) ? kChannels[h[25]] : 0;
    if (width == 0 || height == 0 || channels == 0)
        return CResult::Success();
    return PNGSizeWithinLimits(width, height, channels) ? CResult::Success() : FailTooLarge(PixelsText(width, height));
}

// "GIF87a" or "GIF89a", read as far as the file agrees.
int GIFTest(stbi__context* s)
{
    static const char kStart[] = "GIF8";
    bool agrees = true;
    for (int i = 0; agrees && i < 4; ++i)
        agrees = stbi__get8(s) == stbi_uc(kStart[i]);
    if (agrees) {
        const stbi_uc version = stbi__get8(s);
        agrees = (version == '7' || version == '9') && stbi__get8(s) == 'a';
    }
    stbi__rewind(s);
    return agrees;
}

// The readers of their own, defined below.
CResult ReadPNG(const SFileReader& reader, const SImageDecoder& decoder, uint64_t fileBytes, CZYNTexture& texture);
CResult ReadGIF(const SFileReader& reader, const SImageDecoder& decoder, uint64_t fileBytes, CZYNTexture& texture);
CResult ReadTGA(const SFileReader& reader, const SImageDecoder& decoder, uint64_t fileBytes, CZYNTexture& texture);

// Tried in this order; the first whose test accepts the file decodes it.
const SImageDecoder kDecoders[] = {
    {stbi__png_test, ValidatePNG, Info16<stbi__png_info, stbi__png_is16>, Load<stbi__png_load>, 1032 * 32, false,
     DescribeRefusedPNGHeader, ReadPNG},
    {stbi__jpeg_test, ValidateJPEG, Info8<stbi__jpeg_info>, Load<stbi__jpeg_load>, 2048, true},
    {stbi__bmp_test, nullptr, InfoBMP, Load<stbi__bmp_load>, 32},
    // GIF's LZW codes and PIC's runs can each stand for thousands of pixels:
    // both weigh their size against what their data decodes to. GIF has a
    // decoder of its own, which reads the whole file.
    {GIFTest, nullptr, nullptr, nullptr, 0, false, nullptr, ReadGIF},
    {stbi__psd_test, nullptr, InfoPSD, LoadPSD, 512},
    {stbi__pic_test, ValidatePIC, Info8<stbi__pic_info>, LoadPIC, 0},
    {stbi__pnm_test, ValidatePNM, InfoPNM, LoadPNM, 1},
    {stbi__hdr_test, nullptr, InfoHDR, LoadHDR, 256},
    // TGA is read by a decoder of its own, which weighs the data itself;
    // only stb_image's test is used.
    {stbi__tga_test, nullptr, nullptr, nullptr, 0, false, nullptr, ReadTGA},
};

// The bytes each kind's files start with (PNM and Radiance HDR have two);
// TGA has none.
struct SImageSignature {
    int (*Test)(stbi__context*);
    const char* Bytes;
};

const SImageSignature kSignatures[] = {
    {stbi__png_test, "\x89PNG\r\n\x1a\n"}, {stbi__jpeg_test, "\xFF\xD8"},
    {stbi__bmp_test, "BM"},                  {GIFTest, "GIF8"},
    {stbi__psd_test, "8BPS"},                {stbi__pic_test, "\x53\x80\xF6\x34"},
    {stbi__pnm_test, "P5"},                  {stbi__pnm_test, "P6"},
    {stbi__hdr_test, "#?RADIANCE\n"},        {stbi__hdr_test, "#?RGBE\n"},
};

// Whether the file's first bytes agree with a signature of the decoder's kind
// as far as either goes; true for a kind without signature.
bool AgreesWithSignature(const SImageDecoder& decoder, const std::vector<uint8_t>& head)
{
    bool hasSignature = false;
    for (const SImageSignature& signature : kSignatures) {
        if (signature.Test != decoder.Test)
            continue;
        hasSignature = true;
        const size_t n = std::min(head.size(), std::strlen(signature.Bytes));
        if (std::memcmp(head.data(), signature.Bytes, n) == 0)
            return true;
    }
    return !hasSignature;
}

// The first decoder whose test accepts the file, or null. cutShort tells
// whether the file agrees with the start of some kind's header as far as it
// goes and ends inside it: that kind's test read past the end.
const SImageDecoder* FindDecoder(const SFileReader& reader, const std::vector<uint8_t>& head, bool& cutShort)
{
    cutShort = false;
    for (const SImageDecoder& decoder : kDecoders) {
        stbi__context s;
        if (!reader.Begin(s))
            return nullptr;
        if (decoder.Test(&s))
            return &decoder;
        cutShort = cutShort || (reader.Overrun && AgreesWithSignature(decoder, head));
    }
    return nullptr;
}

// The decoded size must be one the file's bytes can account for, so that a
// tiny file cannot make the decoder allocate gigabytes; or, for a decoder
// whose check counts what its data decodes to, one that count bore out.
bool SizeJustified(const SDecoded& d, const SImageDecoder& decoder, uint64_t fileBytes)
{
    if (d.Width <= 0 || d.Height <= 0 || d.Width > STBI_MAX_DIMENSIONS || d.Height > STBI_MAX_DIMENSIONS)
        return false;
    const uint64_t channels = d.Channels > 0 && d.Channels <= 4 ? uint64_t(d.Channels) : 4;
    uint64_t decoded = 0, limit = 0;
    return (CheckedU64(uint64_t(d.Width)) * uint64_t(d.Height) * channels * d.SampleBytes).Get(decoded) &&
           (decoder.MaxExpansion == 0 ||
            ((CheckedU64(fileBytes) * decoder.MaxExpansion).Get(limit) && decoded <= limit));
}

// Why the size a header declares cannot be decoded. A header cut short reads
// zeros; a decoder that stores its samples uncompressed (an expansion of 1)
// declares more than the file holds only when the file is cut short; sides
// are shown as the file holds them (unsigned), not as stb_image's ints.
CResult DescribeUnjustifiedSize(const SDecoded& d, const SImageDecoder& decoder, bool headerCut)
{
    if (headerCut)
        return FailTruncated("header");
    const std::string size = PixelsText(uint32_t(d.Width), uint32_t(d.Height));
    if (d.Width == 0 || d.Height == 0)
        return FailInvalid(size);
    if (d.Width < 0 || d.Height < 0 || d.Width > STBI_MAX_DIMENSIONS || d.Height > STBI_MAX_DIMENSIONS)
        return FailTooLarge(size);
    return decoder.MaxExpansion == 1 ? FailTruncated("image data") : FailTooLarge(size);
}

// One and two channels are grey and grey with alpha: luminance (and alpha)
// keeps that meaning for every reader downstream, where red would not.
ZYNTexLibPixelFormat ImagePixelFormat(uint32_t channels, uint32_t sampleBytes)
{
    static constexpr ZYNTexLibPixelFormat k8[] = {PixelFormats::L8, PixelFormats::LA8, PixelFormats::RGB8,
                                                  PixelFormats::RGBA8};
    static constexpr ZYNTexLibPixelFormat k16[] = {PixelFormats::L16, PixelFormats::LA16, PixelFormats::RGB16,
                                                   PixelFormats::RGBA16};
    static constexpr ZYNTexLibPixelFormat k32[] = {MakePixelFormat('l', 0, 0, 0, 32, 0, 0, 0),
                                                   MakePixelFormat('l', 'a', 0, 0, 32, 32, 0, 0),
                                                   PixelFormats::RGB32, PixelFormats::RGBA32};
    const ZYNTexLibPixelFormat* table = sampleBytes == 4 ? k32 : sampleBytes == 2 ? k16 : k8;
    return table[channels - 1];
}

// Header of a decoded image: one level, member, face and slice; floats are
// linear, integers sRGB. Integer samples of 8 and 16 bits are fractions of
// their full range (255, 65535) in every ordinary format, so both are
// normalised: a 16-bit picture is colour that a GPU filters, not integers.
void DescribeImage(CZYNTexture& texture, const SDecoded& d)
{
    SZYNV3Header& h = texture.Header;
    h.Width = uint32_t(d.Width);
    h.Height = uint32_t(d.Height);
    h.Depth = h.NumArrayMembers = h.NumFaces = h.NumMIPMaps = 1;
    h.PixelFormat = ImagePixelFormat(uint32_t(d.Channels), d.SampleBytes);
    h.ChannelType = d.SampleBytes == 4 ? SignedFloat : d.SampleBytes == 2 ? UnsignedShortNorm : UnsignedByteNorm;
    h.ColourSpace = d.SampleBytes == 4 ? eLinearRGB : esRGB;
}

// Baseline and progressive JPEG in grey, YCbCr or RGB through libjpeg-turbo,
// decoded straight into the texture: about 1.6x faster than stb_image. Its
// integer IDCT, smooth chroma upsampling and colour conversion are libjpeg's,
// so samples can differ from stb_image's by a level or two; they equal what
// other libjpeg-based tools decode. Anything it cannot decode cleanly (CMYK,
// YCCK, a warning such as a truncated or corrupt stream) is left to
// stb_image, whose outcome then decides, as for every other JPEG.
bool DecodeJPEGDirect(const std::vector<uint8_t>& file, const SImageDecoder& decoder, CZYNTexture& texture)
{
    if (file.empty() || file.size() > std::numeric_limits<unsigned long>::max())
        return false;
    tjhandle handle = tjInitDecompress();
    if (!handle)
        return false;
    const SZYNV3Header before = texture.Header;
    bool ok = false;
    int width = 0, height = 0, subsampling = 0, colourSpace = 0;
    if (tjDecompressHeader3(handle, file.data(), static_cast<unsigned long>(file.size()), &width, &height,
                            &subsampling, &colourSpace) == 0 &&
        (colourSpace == TJCS_GRAY || colourSpace == TJCS_YCbCr || colourSpace == TJCS_RGB)) {
        SDecoded d;
        d.Width = width;
        d.Height = height;
        d.Channels = colourSpace == TJCS_GRAY ? 1 : 3;
        if (SizeJustified(d, decoder, file.size())) {
            DescribeImage(texture, d);
            const int pixelFormat = colourSpace == TJCS_GRAY ? TJPF_GRAY : TJPF_RGB;
            ok = texture.AllocateUninitialisedData() &&
                 texture.Data.size() == uint64_t(width) * uint64_t(height) * uint64_t(d.Channels) &&
                 tjDecompress2(handle, file.data(), static_cast<unsigned long>(file.size()), texture.Data.data(),
                               width, 0, height, pixelFormat, TJFLAG_ACCURATEDCT | TJFLAG_STOPONWARNING) == 0;
        }
    }
    tjDestroy(handle);
    if (!ok) {
        texture.Header = before;
        texture.Data.clear();
    }
    return ok;
}

// The common PNGs through the faster decoder, straight into the texture; false
// (texture as before) when it declines, and stb_image then decides.
bool DecodePNGFast(const uint8_t* bytes, size_t fileBytes, const SImageDecoder& decoder, CZYNTexture& texture)
{
    uint64_t maxDecoded = 0;
    if (!PNGDirectDecodingEnabled() || !(CheckedU64(fileBytes) * decoder.MaxExpansion).Get(maxDecoded))
        return false;
    const SZYNV3Header before = texture.Header;
    SPNGImage image;
    if (DecodePNGDirect(bytes, fileBytes, maxDecoded, texture.Data, image)) {
        SDecoded d;
        d.Width = int(image.Width);
        d.Height = int(image.Height);
        d.Channels = int(image.Channels);
        d.SampleBytes = image.SampleBytes;
        DescribeImage(texture, d);
        if (texture.Data.size() == texture.GetDataSize())
            return true;
    }
    texture.Header = before;
    texture.Data.clear();
    return false;
}

// Offers `buffer`, sized for the image the header describes, to the decoder
// for its result until the guard goes out of scope.
class CDirectTargetGuard {
public:
    CDirectTargetGuard(CTextureBuffer* buffer, const SDecoded& d)
    {
        if (!buffer || d.Channels < 1 || d.Channels > 4)
            return;
        buffer->resize(size_t(d.Width) * size_t(d.Height) * size_t(d.Channels) * d.SampleBytes);
        tDirect = {buffer->data(), buffer->size(), false};
    }
    ~CDirectTargetGuard() { tDirect = SDirectTarget(); }
    CDirectTargetGuard(const CDirectTargetGuard&) = delete;
    CDirectTargetGuard& operator=(const CDirectTargetGuard&) = delete;
};

// justifyingBytes: the size of the file as the user gave it, which bounds the
// decoded size (the reader may serve an amended copy).
CResult Decode(const SFileReader& reader, const SImageDecoder& decoder, uint64_t fileBytes, uint64_t justifyingBytes,
               SDecoded& d, CTextureBuffer* direct)
{
    // Each check that passes over the file ahead of the decoder guards
    // against one thing: a PNG chunk past the end, a JPEG segment table that
    // does not fit, a PNM number beyond int.
    if (decoder.Validate) {
        if (CResult valid = decoder.Validate(reader, fileBytes); !valid.Ok())
            return valid;
    }
    if (!decoder.Info(reader, d)) {
        if (reader.Overrun)
            return FailTruncated("header");
        if (decoder.DescribeRefusedHeader)
            if (CResult reason = decoder.DescribeRefusedHeader(reader); !reason.Ok())
                return reason;
        return FailInvalid("image header");
    }
    if (!SizeJustified(d, decoder, justifyingBytes))
        return DescribeUnjustifiedSize(d, decoder, reader.Overrun);
    const CDirectTargetGuard target(direct, d);
    d = SDecoded();
    stbi__context s;
    if (!reader.Begin(s) || !decoder.Load(&s, d))
        return reader.Overrun ? FailTruncated("image data") : FailInvalid("image data");
    if (reader.Overrun && !decoder.MayReadPastEnd)
        return FailTruncated("image data");
    if (d.Channels >= 1 && d.Channels <= 4 && d.Width > 0 && d.Height > 0)
        return CResult::Success();
    return FailInvalid("image shape");
}

// Everything the faster decoders leave, through stb_image.
CResult DecodeWithStb(const SFileReader& reader, const SImageDecoder& decoder, uint64_t fileBytes,
                      uint64_t justifyingBytes, CZYNTexture& texture)
{
    CTextureBuffer& data = texture.Data;
    SDecoded decoded;
    CTextureBuffer* direct = decoder.Test == stbi__png_test ? &data : nullptr;
    CResult result = Decode(reader, decoder, fileBytes, justifyingBytes, decoded, direct);
    bool ok = result.Ok();
    // An image the checks after decoding refuse (such as one whose last chunk
    // is cut short) may sit in the texture's buffer too: never stb_image's to free.
    const bool inData = direct && decoded.Pixels && decoded.Pixels == data.data();
    const bool inPlace = ok && inData;
    if (ok) {
        DescribeImage(texture, decoded);
        const uint64_t size = uint64_t(decoded.Width) * decoded.Height * decoded.Channels * decoded.SampleBytes;
        if (inPlace)
            ok = data.size() == size && size == texture.GetDataSize();
        else if ((ok = texture.AllocateUninitialisedData() && data.size() == size))
            std::memcpy(data.data(), decoded.Pixels, data.size());
    }
    if (!inData)
        stbi_image_free(decoded.Pixels);
    if (!ok)
        data = CTextureBuffer();
    if (!ok && result.Ok())
        result = FailInvalid("decoded size");
    return result;
}

bool IsPalettePNG(const uint8_t* f, size_t size)
{
    return size >= 33 && std::memcmp(f + 12, "IHDR", 4) == 0 && f[25] == 3;
}

// stb_image keeps the palette in an uninitialised array and looks up whatever
// index the image data holds, so an index past the file's entries would read
// stack bytes. It is handed every palette with all 256 entries, the missing
// ones opaque black. A transparency chunk with more entries than the file's
// palette stays refused (stb_image would now count 256 entries). A chunk that
// runs past the end is passed on as it is, for stb_image to refuse.
bool PadPalettes(const uint8_t* f, size_t size, std::vector<uint8_t>& padded)
{
    constexpr uint32_t kFullPalette = 256 * 3;
    padded.assign(f, f + std::min<size_t>(size, 8));
    uint32_t entries = 0;
    size_t at = 8;
    while (at < size) {
        const size_t left = size - at;
        const uint32_t length = left >= 12 ? LoadBE32(f + at) : 0;
        if (left < 12 || length > left - 12)
            break;
        const uint8_t* type = f + at + 4;
        if (std::memcmp(type, "PLTE", 4) == 0 && length <= kFullPalette && length % 3 == 0) {
            entries = length / 3;
            AppendBE32(padded, kFullPalette);
            padded.insert(padded.end(), type, type + 4 + length);
            padded.resize(padded.size() + kFullPalette - length, 0);
            padded.insert(padded.end(), type + 4 + length, type + 8 + length);
        } else {
            if (std::memcmp(type, "tRNS", 4) == 0 && entries > 0 && length > entries)
                return false;
            padded.insert(padded.end(), f + at, f + at + 12 + length);
        }
        at += 12 + size_t(length);
        if (std::memcmp(type, "IEND", 4) == 0)
            break;
    }
    padded.insert(padded.end(), f + std::min(at, size), f + size);
    return true;
}

// PNG: the faster decoder for the files it takes, stb_image for the rest.
CResult ReadPNG(const SFileReader& reader, const SImageDecoder& decoder, uint64_t fileBytes, CZYNTexture& texture)
{
    if (fileBytes > SIZE_MAX)
        return FailTooLarge("file");
    const size_t size = size_t(fileBytes);
    const std::unique_ptr<uint8_t[]> bytes(new uint8_t[size]);
    if (fseeko(reader.File, reader.Start, SEEK_SET) != 0 || !ReadExact(reader.File, bytes.get(), size))
        return FailTruncated("image data");
    if (DecodePNGFast(bytes.get(), size, decoder, texture))
        return CResult::Success();
    // stb_image reads the bytes already in memory (palettes padded first)
    // rather than the file a second time.
    std::vector<uint8_t> padded;
    const bool palette = IsPalettePNG(bytes.get(), size);
    if (palette && !PadPalettes(bytes.get(), size, padded))
        return FailInvalid("palette transparency");
    const size_t stbBytes = palette ? padded.size() : size;
    FILE* memory = fmemopen(palette ? padded.data() : bytes.get(), stbBytes, "rb");
    if (!memory)
        return FailInvalid("image data");
    const SFileReader inMemory{memory, 0, off_t(stbBytes)};
    CResult result = DecodeWithStb(inMemory, decoder, stbBytes, fileBytes, texture);
    std::fclose(memory);
    return result;
}

// GIF: the whole file to the decoder of our own, which writes the texture's
// buffer itself.
CResult ReadGIF(const SFileReader& reader, const SImageDecoder&, uint64_t fileBytes, CZYNTexture& texture)
{
    const std::vector<uint8_t> bytes = WholeFile(reader, fileBytes);
    if (bytes.size() != fileBytes)
        return FailTruncated("image data");
    SGIFImage image;
    if (CResult result = DecodeGIF(bytes.data(), bytes.size(), texture.Data, image); !result.Ok())
        return result;
    SDecoded d;
    d.Width = int(image.Width);
    d.Height = int(image.Height);
    d.Channels = 4;
    DescribeImage(texture, d);
    return CResult::Success();
}

// TGA through our own decoder, straight into the texture: stb_image's ignores
// the right-to-left bit and reads a colour map's first index as bytes to skip.
CResult ReadTGA(const SFileReader& reader, const SImageDecoder&, uint64_t fileBytes, CZYNTexture& texture)
{
    CTextureBuffer pixels;
    STGAImage image;
    if (CResult result = DecodeTGA(reader.File, reader.Start, fileBytes, pixels, image); !result.Ok())
        return result;
    SDecoded d;
    d.Width = int(image.Width);
    d.Height = int(image.Height);
    d.Channels = int(image.Channels);
    DescribeImage(texture, d);
    texture.Data = std::move(pixels);
    return CResult::Success();
}

// ---- Variants the decoders do not read ---------------------------------------

// The bytes at `at` of the file, as many as it holds up to n.
std::vector<uint8_t> BytesAt(FILE* file, off_t start, uint64_t fileBytes, uint64_t at, size_t n)
{
    if (at >= fileBytes)
        return {};
    std::vector<uint8_t> bytes(size_t(std::min<uint64_t>(n, fileBytes - at)));
    if (fseeko(file, start + off_t(at), SEEK_SET) != 0 || !ReadExact(file, bytes.data(), bytes.size()))
        bytes.clear();
    return bytes;
}

std::string PNMVariant(const std::vector<uint8_t>& h)
{
    if (h.size() < 3 || h[0] != 'P' || !std::isspace(static_cast<unsigned char>(h[2])))
        return std::string();
    switch (h[1]) {
    case '1': return "PNM variant P1 (ASCII bitmap)";
    case '2': return "PNM variant P2 (ASCII greymap)";
    case '3': return "PNM variant P3 (ASCII pixmap)";
    case '4': return "PNM variant P4 (bitmap)";
    case '7': return "PNM variant P7 (PAM)";
    default: return std::string();
    }
}

// BITMAPINFOHEADER and later: the compression field after the bit count.
std::string BMPVariant(const std::vector<uint8_t>& h)
{
    if (h.size() < 34 || h[0] != 'B' || h[1] != 'M' || LoadU32(h.data() + 14) < 40)
        return std::string();
    switch (LoadU32(h.data() + 30)) {
    case 1: return "BMP variant RLE8";
    case 2: return "BMP variant RLE4";
    default: return std::string();
    }
}

// Only RGB colour mode is decoded, and only raw or PackBits planes.
std::string PSDVariant(FILE* file, off_t start, uint64_t fileBytes, const std::vector<uint8_t>& h)
{
    SPSDLayout l;
    if (h.size() < 4 || std::memcmp(h.data(), "8BPS", 4) != 0 || !ReadPSDLayout(file, start, fileBytes, false, l))
        return std::string();
    static const char* const kModes[] = {"bitmap", "greyscale", "indexed", "RGB", "CMYK",
                                         nullptr,  nullptr,     "multichannel", "duotone", "Lab"};
    if (l.Mode != kPSDModeRGB) {
        const char* name = l.Mode < std::size(kModes) ? kModes[l.Mode] : nullptr;
        return "PSD colour mode " + (name ? std::string(name) : std::to_string(l.Mode));
    }
    if (!ReadPSDLayout(file, start, fileBytes, true, l))
        return std::string();
    switch (l.Compression) {
    case 2: return "PSD variant ZIP compression";
    case 3: return "PSD variant ZIP compression with prediction";
    default: return std::string();
    }
}

// Well-formed files of a kind the decoders know, in a variant they do not
// read: empty for anything else.
std::string UnsupportedVariant(FILE* file, off_t start, uint64_t fileBytes)
{
    const std::vector<uint8_t> head = BytesAt(file, start, fileBytes, 0, 64);
    std::string variant = PNMVariant(head);
    if (variant.empty())
        variant = BMPVariant(head);
    if (variant.empty())
        variant = PSDVariant(file, start, fileBytes, head);
    return variant;
}

} // namespace

CResult CZYNTexture::ReadImageFile(FILE* file)
{
    if (!file)
        return FailInvalid("no file");
    const off_t start = ftello(file);
    const uint64_t fileBytes = BytesLeftInFile(file);
    if (start < 0)
        return FailInvalid("file cannot be measured");
    if (fileBytes == 0)
        return FailInvalid("empty file");
    if (const std::string variant = UnsupportedVariant(file, start, fileBytes); !variant.empty())
        return FailUnsupported(variant);
    const SFileReader reader{file, start, start + off_t(fileBytes)};
    // Content no decoder recognises is not an image, unless it ends where a
    // decoder's test still read its header.
    bool cutShort = false;
    const SImageDecoder* decoder = FindDecoder(reader, BytesAt(file, start, fileBytes, 0, 16), cutShort);
    if (!decoder && cutShort)
        return FailTruncated("header");
    if (!decoder)
        return FailInvalid("not a PNG, JPEG, BMP, GIF, PSD, PIC, PNM, Radiance HDR or TGA image");
    if (decoder->Test == stbi__jpeg_test) {
        const std::vector<uint8_t> bytes = WholeFile(reader, fileBytes);
        if (!ValidateJPEGBytes(bytes))
            return FailInvalid("JPEG segments");
        if (DecodeJPEGDirect(bytes, *decoder, *this))
            return CResult::Success();
    }
    if (decoder->Read)
        return decoder->Read(reader, *decoder, fileBytes, *this);
    return DecodeWithStb(reader, *decoder, fileBytes, fileBytes, *this);
}

} // namespace zyntexture
