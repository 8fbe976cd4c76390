// Ordinary images through stb_image. The decoders are tried in a fixed order by
// their signature tests, and the first one that accepts the file decides the
// outcome. Samples keep the file's channel count and precision (8 or 16 bits,
// float for Radiance HDR) and are never flipped.
#include "ZYNTexLib/Texture.h"

#include "CheckedMath.h"
#include "FileIO.h"

#include <cstdlib>
#include <cstring>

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
#define STBI_MAX_DIMENSIONS (1 << 24)
// Some decoders ignore a short read and leave part of their output unwritten;
// zeroed buffers keep uninitialised memory out of any texture.
#define STBI_MALLOC(size) std::calloc(1, size)
#define STBI_REALLOC(p, size) std::realloc(p, size)
#define STBI_FREE(p) std::free(p)
#include <stb_image.h>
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

// Each pass over the file gets a fresh reader positioned at the image start:
// stb_image can only rewind within its first buffer.
struct SFileReader {
    FILE* File;
    off_t Start;

    bool Begin(stbi__context& s) const
    {
        if (fseeko(File, Start, SEEK_SET) != 0)
            return false;
        stbi__start_file(&s, File);
        return true;
    }
};

// Dimensions and the sample size the decoder will produce; false when the
// decoder cannot even read its header.
using InfoFn = bool (*)(const SFileReader&, SDecoded&);
using LoadFn = bool (*)(stbi__context*, SDecoded&);

struct SImageDecoder {
    int (*Test)(stbi__context*);
    InfoFn Info;
    LoadFn Load;
    // The most decoded bytes one byte of such a file can yield (entropy coding,
    // run lengths, palette expansion). Anything larger is not a real image.
    uint64_t MaxExpansion;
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

bool InfoHDR(const SFileReader& reader, SDecoded& d)
{
    stbi__context s;
    d.SampleBytes = 4;
    return reader.Begin(s) && stbi__hdr_info(&s, &d.Width, &d.Height, &d.Channels) != 0;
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

// PSD keeps 16 bits only when asked for them (and only when uncompressed).
bool LoadPSD(stbi__context* s, SDecoded& d)
{
    stbi__result_info ri{};
    ri.bits_per_channel = 8;
    return Finish(stbi__psd_load(s, &d.Width, &d.Height, &d.Channels, 0, &ri, 16), ri, d);
}

// stb_image's own PNM loader ignores a short read and hands 16-bit samples
// over in the file's big-endian order, so the samples are read here, after its
// header parser.
bool LoadPNM(stbi__context* s, SDecoded& d)
{
    const int bits = stbi__pnm_info(s, &d.Width, &d.Height, &d.Channels);
    if ((bits != 8 && bits != 16) || d.Width <= 0 || d.Height <= 0 || d.Width > STBI_MAX_DIMENSIONS ||
        d.Height > STBI_MAX_DIMENSIONS || !stbi__mad4sizes_valid(d.Channels, d.Width, d.Height, bits / 8, 0))
        return false;
    d.SampleBytes = uint32_t(bits / 8);
    const int size = d.Channels * d.Width * d.Height * (bits / 8);
    auto* samples = static_cast<stbi_uc*>(stbi__malloc(size_t(size)));
    if (!samples)
        return false;
    if (!stbi__getn(s, samples, size)) {
        STBI_FREE(samples);
        return false;
    }
    if (bits == 16) {
        for (int i = 0; i < size; i += 2) {
            const uint16_t v = uint16_t(samples[i] << 8 | samples[i + 1]);
            std::memcpy(samples + i, &v, 2);
        }
    }
    d.Pixels = samples;
    return true;
}

bool LoadHDR(stbi__context* s, SDecoded& d)
{
    stbi__result_info ri{};
    d.Pixels = stbi__hdr_load(s, &d.Width, &d.Height, &d.Channels, 0, &ri);
    d.SampleBytes = 4;
    return d.Pixels != nullptr;
}

// Tried in this order; the first whose test accepts the file decodes it.
const SImageDecoder kDecoders[] = {
    {stbi__png_test, Info16<stbi__png_info, stbi__png_is16>, Load<stbi__png_load>, 1032 * 32},
    {stbi__jpeg_test, Info8<stbi__jpeg_info>, Load<stbi__jpeg_load>, 2048},
    {stbi__bmp_test, Info8<stbi__bmp_info>, Load<stbi__bmp_load>, 32},
    {stbi__gif_test, Info8<stbi__gif_info>, Load<stbi__gif_load>, 16384},
    {stbi__psd_test, Info16<stbi__psd_info, stbi__psd_is16>, LoadPSD, 512},
    {stbi__pic_test, Info8<stbi__pic_info>, Load<stbi__pic_load>, 65536},
    {stbi__pnm_test, Info16<stbi__pnm_info, stbi__pnm_is16>, LoadPNM, 1},
    {stbi__hdr_test, InfoHDR, LoadHDR, 256},
    {stbi__tga_test, Info8<stbi__tga_info>, Load<stbi__tga_load>, 256},
};

const SImageDecoder* FindDecoder(const SFileReader& reader)
{
    for (const SImageDecoder& decoder : kDecoders) {
        stbi__context s;
        if (!reader.Begin(s))
            return nullptr;
        if (decoder.Test(&s))
            return &decoder;
    }
    return nullptr;
}

// The decoded size must be one the file's bytes can account for, so that a
// tiny file cannot make the decoder allocate gigabytes.
bool SizeJustified(const SDecoded& d, const SImageDecoder& decoder, uint64_t fileBytes)
{
    if (d.Width <= 0 || d.Height <= 0 || d.Width > STBI_MAX_DIMENSIONS || d.Height > STBI_MAX_DIMENSIONS)
        return false;
    const uint64_t channels = d.Channels > 0 && d.Channels <= 4 ? uint64_t(d.Channels) : 4;
    uint64_t decoded = 0, limit = 0;
    return (CheckedU64(uint64_t(d.Width)) * uint64_t(d.Height) * channels * d.SampleBytes).Get(decoded) &&
           (CheckedU64(fileBytes) * decoder.MaxExpansion).Get(limit) && decoded <= limit;
}

ZYNTexLibPixelFormat ImagePixelFormat(uint32_t channels, uint32_t sampleBytes)
{
    static constexpr ZYNTexLibPixelFormat k8[] = {PixelFormats::R8, PixelFormats::RG8, PixelFormats::RGB8,
                                                  PixelFormats::RGBA8};
    static constexpr ZYNTexLibPixelFormat k16[] = {PixelFormats::R16, PixelFormats::RG16, PixelFormats::RGB16,
                                                   PixelFormats::RGBA16};
    static constexpr ZYNTexLibPixelFormat k32[] = {MakePixelFormat('r', 0, 0, 0, 32, 0, 0, 0),
                                                   MakePixelFormat('r', 'g', 0, 0, 32, 32, 0, 0),
                                                   PixelFormats::RGB32, PixelFormats::RGBA32};
    const ZYNTexLibPixelFormat* table = sampleBytes == 4 ? k32 : sampleBytes == 2 ? k16 : k8;
    return table[channels - 1];
}

// Header of a decoded image: one level, member, face and slice; floats are
// linear, integers sRGB.
void DescribeImage(CZYNTexture& texture, const SDecoded& d)
{
    SZYNV3Header& h = texture.Header;
    h.Width = uint32_t(d.Width);
    h.Height = uint32_t(d.Height);
    h.Depth = h.NumArrayMembers = h.NumFaces = h.NumMIPMaps = 1;
    h.PixelFormat = ImagePixelFormat(uint32_t(d.Channels), d.SampleBytes);
    h.ChannelType = d.SampleBytes == 4 ? SignedFloat : d.SampleBytes == 2 ? UnsignedShort : UnsignedByteNorm;
    h.ColourSpace = d.SampleBytes == 4 ? eLinearRGB : esRGB;
}

bool Decode(const SFileReader& reader, const SImageDecoder& decoder, uint64_t fileBytes, SDecoded& d)
{
    if (!decoder.Info(reader, d) || !SizeJustified(d, decoder, fileBytes))
        return false;
    d = SDecoded();
    stbi__context s;
    if (!reader.Begin(s) || !decoder.Load(&s, d))
        return false;
    return d.Channels >= 1 && d.Channels <= 4 && d.Width > 0 && d.Height > 0;
}

} // namespace

bool CZYNTexture::ReadImageFile(FILE* file)
{
    if (!file)
        return false;
    const SFileReader reader{file, ftello(file)};
    const uint64_t fileBytes = BytesLeftInFile(file);
    if (reader.Start < 0 || fileBytes == 0)
        return false;
    const SImageDecoder* decoder = FindDecoder(reader);
    if (!decoder)
        return false;
    SDecoded decoded;
    bool ok = Decode(reader, *decoder, fileBytes, decoded);
    if (ok) {
        DescribeImage(*this, decoded);
        ok = AllocateData() &&
             Data.size() == uint64_t(decoded.Width) * decoded.Height * decoded.Channels * decoded.SampleBytes;
        if (ok)
            std::memcpy(Data.data(), decoded.Pixels, Data.size());
    }
    stbi_image_free(decoded.Pixels);
    return ok;
}

} // namespace zyntexture
