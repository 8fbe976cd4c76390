// Ordinary images through stb_image (JPEG first through libjpeg-turbo; GIF,
// PSD, Radiance HDR, TGA and OS/2 BMPs of colour indices through decoders of
// our own, each in a file of its own). The decoders are tried in a fixed
// order by their signature tests, and the first one that accepts the file
// decides the outcome. Samples keep the file's channel count and precision
// (8 or 16 bits, float for Radiance HDR and 32-bit PSD) and are never
// flipped.
#include "ZYNTexLib/Texture.h"

#include "Core/ByteOrder.h"
#include "Core/CheckedMath.h"
#include "FileFormats/BMPDecoder.h"
#include "FileFormats/DecodedSizeLimit.h"
#include "FileFormats/FileIO.h"
#include "FileFormats/GIFDecoder.h"
#include "FileFormats/HDRDecoder.h"
#include "FileFormats/ImageCodecBlocks.h"
#include "FileFormats/PNGDecoder.h"
#include "FileFormats/PSDDecoder.h"
#include "FileFormats/TGADecoder.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <string_view>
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
// texture's buffer (see SDirectTarget). stb_image checks every allocation and
// fails the decode; a failed one is noted, so that the failure is told as
// running out of memory (see ThrowIfDecoderRanOutOfMemory).
#define STBI_MALLOC(size) zyntexture::ImageMalloc(size)
#define STBI_REALLOC(p, newSize) zyntexture::ImageRealloc(p, newSize)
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
// An allocation of stb_image's failed since the read began.
thread_local bool tDecoderOutOfMemory = false;

// From malloc and realloc, as the texture's buffers are: a failure is a null
// pointer, never the new-handler's business.
void* ResizeDecoderBlock(void* p, size_t size) noexcept
{
    void* resized = ReallocateImageCodecBlock(p, size);
    if (!resized)
        tDecoderOutOfMemory = true;
    return resized;
}

void* ImageMalloc(size_t size)
{
    if (tDirect.Data && !tDirect.Taken && size == tDirect.Size) {
        tDirect.Taken = true;
        return tDirect.Data;
    }
    void* p = ResizeDecoderBlock(nullptr, size);
    if (p)
        std::memset(p, 0, size);
    return p;
}

void ImageFree(void* p)
{
    if (p != tDirect.Data)
        std::free(p);
}

// The target stays the texture's: a reallocation of it moves into fresh
// memory. As realloc, a block keeps its bytes and its place on failure.
void* ImageRealloc(void* p, size_t size)
{
    if (!p || p != tDirect.Data)
        return ResizeDecoderBlock(p, size);
    void* moved = ImageMalloc(size);
    if (moved)
        std::memcpy(moved, p, std::min(size, tDirect.Size));
    return moved;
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
    // Weighs what the decoder made of the file once it succeeded, saying what
    // is wrong, and may finish its pixels; may be null.
    CResult (*CheckDecoded)(const SFileReader& reader, SDecoded& d) = nullptr;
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

// The indices of a BMP stb_image decoded, which it colours from a palette it
// may have filled only in part.
CResult CheckDecodedBMP(const SFileReader& reader, SDecoded& d)
{
    return CheckBMPIndices(reader.File, reader.Start, uint64_t(reader.End - reader.Start), uint32_t(d.Width),
                           uint32_t(d.Height));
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
        throw std::bad_alloc();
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
        throw std::bad_alloc();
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
    // Drops the unused alpha of an opaque image; frees rgba either way, and
    // fails only for want of memory.
    d.Pixels = stbi__convert_format(rgba, 4, channels, unsigned(d.Width), unsigned(d.Height));
    if (!d.Pixels)
        throw std::bad_alloc();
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

// One of the first lines a Radiance file starts with, read as far as the
// file agrees with one.
int HDRTest(stbi__context* s)
{
    std::string start;
    bool agrees = true, whole = false;
    while (agrees && !whole) {
        start.push_back(char(stbi__get8(s)));
        agrees = false;
        for (const std::string_view line : kHDRFirstLines) {
            agrees = agrees || line.substr(0, start.size()) == start;
            whole = whole || line == start;
        }
    }
    stbi__rewind(s);
    return whole;
}

// The readers of their own, defined below.
CResult ReadBMP(const SFileReader& reader, const SImageDecoder& decoder, uint64_t fileBytes, CZYNTexture& texture);
CResult ReadPNG(const SFileReader& reader, const SImageDecoder& decoder, uint64_t fileBytes, CZYNTexture& texture);
CResult ReadGIF(const SFileReader& reader, const SImageDecoder& decoder, uint64_t fileBytes, CZYNTexture& texture);
template <typename Image, CResult (*DecodeFile)(FILE*, off_t, uint64_t, CTextureBuffer&, Image&)>
CResult ReadWithDecoder(const SFileReader& reader, const SImageDecoder&, uint64_t fileBytes, CZYNTexture& texture);

// Tried in this order; the first whose test accepts the file decodes it.
const SImageDecoder kDecoders[] = {
    {stbi__png_test, ValidatePNG, Info16<stbi__png_info, stbi__png_is16>, Load<stbi__png_load>, 1032 * 32, false,
     DescribeRefusedPNGHeader, ReadPNG},
    {stbi__jpeg_test, ValidateJPEG, Info8<stbi__jpeg_info>, Load<stbi__jpeg_load>, 2048, true},
    {stbi__bmp_test, nullptr, InfoBMP, Load<stbi__bmp_load>, 32, false, nullptr, ReadBMP, CheckDecodedBMP},
    // GIF's LZW codes and PIC's runs can each stand for thousands of pixels:
    // both weigh their size against what their data decodes to. GIF has a
    // decoder of its own, which reads the whole file.
    {GIFTest, nullptr, nullptr, nullptr, 0, false, nullptr, ReadGIF},
    // PSD, Radiance HDR and TGA are read by decoders of their own, which
    // weigh the data themselves; only stb_image's tests are used for PSD and
    // TGA. The PSD decoder reads PSB, 32-bit floats and run-length 16-bit
    // planes and names the variants it does not read; the Radiance one reads
    // all eight scanline orders and XYZ files; stb_image's TGA decoder
    // ignores the right-to-left bit and reads a colour map's first index as
    // bytes to skip.
    {stbi__psd_test, nullptr, nullptr, nullptr, 0, false, nullptr, ReadWithDecoder<SPSDImage, DecodePSD>},
    {stbi__pic_test, ValidatePIC, Info8<stbi__pic_info>, LoadPIC, 0},
    {stbi__pnm_test, ValidatePNM, InfoPNM, LoadPNM, 1},
    {HDRTest, nullptr, nullptr, nullptr, 0, false, nullptr, ReadWithDecoder<SHDRImage, DecodeHDR>},
    {stbi__tga_test, nullptr, nullptr, nullptr, 0, false, nullptr, ReadWithDecoder<STGAImage, DecodeTGA>},
};

// The bytes each kind's files start with (PNM and Radiance HDR have more
// than one); TGA has none.
struct SImageSignature {
    int (*Test)(stbi__context*);
    const char* Bytes;
};

const SImageSignature kSignatures[] = {
    {stbi__png_test, "\x89PNG\r\n\x1a\n"}, {stbi__jpeg_test, "\xFF\xD8"},
    {stbi__bmp_test, "BM"},                  {GIFTest, "GIF8"},
    {stbi__psd_test, "8BPS"},                {stbi__pic_test, "\x53\x80\xF6\x34"},
    {stbi__pnm_test, "P5"},                  {stbi__pnm_test, "P6"},
    {HDRTest, kHDRFirstLines[0]},            {HDRTest, kHDRFirstLines[1]},
    {HDRTest, kHDRFirstLines[2]},            {HDRTest, kHDRFirstLines[3]},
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

// stb_image tells a failed allocation as any other failure: the read fails
// as the rest of the library does when memory runs out.
void ThrowIfDecoderRanOutOfMemory()
{
    if (tDecoderOutOfMemory) {
        tDecoderOutOfMemory = false;
        throw std::bad_alloc();
    }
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
        // Another kind's test must not take a file this one failed to read.
        ThrowIfDecoderRanOutOfMemory();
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

// The checks ahead of the decoder: what it would trust blindly, its header,
// and whether the file can account for the size the header declares, which d
// then holds. justifyingBytes: the size of the file as the user gave it,
// which bounds the decoded size (the reader may serve an amended copy).
CResult WeighHeader(const SFileReader& reader, const SImageDecoder& decoder, uint64_t fileBytes,
                    uint64_t justifyingBytes, SDecoded& d)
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
    return CResult::Success();
}

CResult Decode(const SFileReader& reader, const SImageDecoder& decoder, uint64_t fileBytes, uint64_t justifyingBytes,
               SDecoded& d, CTextureBuffer* direct)
{
    if (CResult header = WeighHeader(reader, decoder, fileBytes, justifyingBytes, d); !header.Ok())
        return header;
    const CDirectTargetGuard target(direct, d);
    d = SDecoded();
    stbi__context s;
    if (!reader.Begin(s) || !decoder.Load(&s, d))
        return reader.Overrun ? FailTruncated("image data") : FailInvalid("image data");
    if (reader.Overrun && !decoder.MayReadPastEnd)
        return FailTruncated("image data");
    if (d.Channels < 1 || d.Channels > 4 || d.Width <= 0 || d.Height <= 0)
        return FailInvalid("image shape");
    return decoder.CheckDecoded ? decoder.CheckDecoded(reader, d) : CResult::Success();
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
    // Freed however the copy ends, the texture's buffer out of memory included.
    const std::unique_ptr<void, void (*)(void*)> stbPixels(inData ? nullptr : decoded.Pixels, stbi_image_free);
    if (ok) {
        DescribeImage(texture, decoded);
        const uint64_t size = uint64_t(decoded.Width) * decoded.Height * decoded.Channels * decoded.SampleBytes;
        if (inPlace)
            ok = data.size() == size && size == texture.GetDataSize();
        else if ((ok = texture.AllocateUninitialisedData() && data.size() == size))
            std::memcpy(data.data(), decoded.Pixels, data.size());
    }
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

// The decoders of our own that read the file themselves, straight into a
// buffer that becomes the texture's. Image gives the size, the channel count
// and the bytes a sample.
template <typename Image, CResult (*DecodeFile)(FILE*, off_t, uint64_t, CTextureBuffer&, Image&)>
CResult ReadWithDecoder(const SFileReader& reader, const SImageDecoder&, uint64_t fileBytes, CZYNTexture& texture)
{
    CTextureBuffer pixels;
    Image image;
    if (CResult result = DecodeFile(reader.File, reader.Start, fileBytes, pixels, image); !result.Ok())
        return result;
    SDecoded d;
    d.Width = int(image.Width);
    d.Height = int(image.Height);
    d.Channels = int(image.Channels);
    d.SampleBytes = image.SampleBytes;
    DescribeImage(texture, d);
    texture.Data = std::move(pixels);
    return CResult::Success();
}

// BMP: stb_image for every file but an OS/2 one of colour indices, which the
// BMP decoder of our own reads once the header has passed the same checks.
CResult ReadBMP(const SFileReader& reader, const SImageDecoder& decoder, uint64_t fileBytes, CZYNTexture& texture)
{
    if (!IsOS2IndexedBMP(reader.File, reader.Start, fileBytes))
        return DecodeWithStb(reader, decoder, fileBytes, fileBytes, texture);
    SDecoded header;
    if (CResult weighed = WeighHeader(reader, decoder, fileBytes, fileBytes, header); !weighed.Ok())
        return weighed;
    return ReadWithDecoder<SBMPImage, DecodeOS2BMP>(reader, decoder, fileBytes, texture);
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

// Well-formed files of a kind the decoders know, in a variant they do not
// read: empty for anything else.
std::string UnsupportedVariant(FILE* file, off_t start, uint64_t fileBytes)
{
    const std::vector<uint8_t> head = BytesAt(file, start, fileBytes, 0, 64);
    std::string variant = PNMVariant(head);
    if (variant.empty())
        variant = UnsupportedBMPVariant(head);
    return variant;
}

CResult ReadImage(FILE* file, CZYNTexture& texture)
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
        if (DecodeJPEGDirect(bytes, *decoder, texture))
            return CResult::Success();
    }
    if (decoder->Read)
        return decoder->Read(reader, *decoder, fileBytes, texture);
    return DecodeWithStb(reader, *decoder, fileBytes, fileBytes, texture);
}

} // namespace

CResult CZYNTexture::ReadImageFile(FILE* file)
{
    tDecoderOutOfMemory = false;
    CResult result = ReadImage(file, *this);
    if (!result.Ok())
        ThrowIfDecoderRanOutOfMemory();
    return result;
}

} // namespace zyntexture
