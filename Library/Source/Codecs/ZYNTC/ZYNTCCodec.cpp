#include "Codecs/ZYNTC/ZYNTCCodec.h"

#include "Codecs/ZYNTC/amtc/amtcimage.h"
#include "ZYNTexLib/ZYNTC.h"

#include "ZYNTexLib/PixelFormat.h"
#include "ZYNTexLib/StringUtils.h"
#include "ZYNTexLib/Texture.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace zyntexture {

uint64_t DecodeZYNTCImage(const SCodecImage& image)
{
    const uint64_t bytes = uint64_t(image.Width) * image.Height * 4;
    switch (image.FormatId) {
    case ZYNTCI_2bpp_RGB:
    case ZYNTCI_2bpp_RGBA:
        DecompressZYNTC(image.Input, image.Output, image.Width, image.Height, 2);
        return bytes;
    case ZYNTCI_4bpp_RGB:
    case ZYNTCI_4bpp_RGBA:
        DecompressZYNTC(image.Input, image.Output, image.Width, image.Height, 4);
        return bytes;
    case ZYNTCII_2bpp:
    case ZYNTCII_4bpp:
        return DecompressAmtcImage(image.Input, image.Output, image.Width, image.Height, EAmtcVersion::II,
                                   AmtcRate(image.FormatId == ZYNTCII_2bpp))
                   ? bytes
                   : 0;
    default:
        return 0;
    }
}

uint64_t EncodeZYNTCImage(const SCodecImage& image)
{
    return CompressZYNTC(image.Input, image.Output, image.Width, image.Height, image.FormatId, image.Quality,
                         image.JobCount);
}

uint64_t DecompressZYNTCHDRTexture(const CZYNTexture& source, CZYNTexture& result)
{
    const uint32_t format = uint32_t(source.GetPixelFormat());
    if (format < ZYNTCI_HDR_6bpp || format > ZYNTCII_HDR_8bpp || source.Header.Depth > 1)
        return 0;
    const bool chroma2bpp = format == ZYNTCI_HDR_6bpp || format == ZYNTCII_HDR_6bpp;
    const bool versionII = format >= ZYNTCII_HDR_6bpp;
    std::vector<float> pixels;
    for (uint32_t member = 0; member < source.GetNumArrayMembers(); ++member)
        for (uint32_t face = 0; face < source.GetNumFaces(); ++face)
            for (uint32_t level = 0; level < source.GetNumMIPMaps(); ++level) {
                const uint8_t* in = source.GetDataPtr(level, member, face, 0);
                uint8_t* out = result.GetDataPtr(level, member, face, 0);
                const uint32_t w = source.GetWidth(level), h = source.GetHeight(level);
                if (!in || !out)
                    return 0;
                pixels.resize(size_t(w) * h * 3);
                if (!DecompressZYNTCHDR(in, pixels.data(), w, h, chroma2bpp, versionII))
                    return 0;
                std::memcpy(out, pixels.data(), pixels.size() * sizeof(float));
            }
    return result.GetDataSize();
}

uint64_t CompressZYNTCHDRTexture(const CZYNTexture& source, CZYNTexture& result, const STranscodeOptions& options)
{
    const uint32_t format = uint32_t(options.PixelFormat);
    if (format < ZYNTCI_HDR_6bpp || format > ZYNTCII_HDR_8bpp || source.GetNumMIPMaps() == 0 ||
        source.Header.Depth > 1 || GetBitsPerPixel(source.GetPixelFormat()) != 96)
        return 0;
    const bool chroma2bpp = format == ZYNTCI_HDR_6bpp || format == ZYNTCII_HDR_6bpp;
    const bool versionII = format >= ZYNTCII_HDR_6bpp;
    const uint32_t quality = std::min(options.Quality, 7u);
    std::vector<float> pixels;
    uint64_t total = 0;
    for (uint32_t level = 0; level < source.GetNumMIPMaps(); ++level)
        for (uint32_t member = 0; member < source.GetNumArrayMembers(); ++member)
            for (uint32_t face = 0; face < source.GetNumFaces(); ++face) {
                const uint32_t w = source.GetWidth(level), h = source.GetHeight(level);
                const uint8_t* in = source.GetDataPtr(level, member, face, 0);
                uint8_t* out = result.GetDataPtr(level, member, face, 0);
                if (!in || !out || (!versionII && (!IsPowerOfTwo(w) || !IsPowerOfTwo(h))))
                    return 0;
                try {
                    pixels.resize(size_t(w) * h * 3);
                } catch (const std::bad_alloc&) {
                    return 0;
                }
                std::memcpy(pixels.data(), in, pixels.size() * sizeof(float));
                if (!EncodeZYNTCHDRSurface(pixels.data(), out, w, h, quality, chroma2bpp, versionII,
                                           options.JobCount))
                    return 0;
                total += GetZYNTCHDRDataSize(w, h, format);
            }
    return total;
}

} // namespace zyntexture
