#include "Codecs/ZYNTC/ZYNTCCodec.h"

#include "Codecs/ZYNTC/amtc/AmtcImage.h"
#include "ZYNTexLib/ZYNTC.h"

#include "ZYNTexLib/PixelFormat.h"
#include "ZYNTexLib/PixelFormatDescriptor.h"
#include "ZYNTexLib/StringUtils.h"
#include "ZYNTexLib/Texture.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace zyntexture {

bool FindZYNTCVariant(uint64_t format, ZYNTexLibFormatFamily family, SZYNTCVariant& variant)
{
    const SPixelFormatDescriptor* row = FindPixelFormatDescriptor(format);
    // An unknown format or one of another family gives false and leaves variant untouched.
    if (!row || row->Family != family)
        return false;
    // A ZYNTC HDR rate counts the 4 bpp luminance image beside the chroma image.
    const uint32_t imageBits = family == ZYNTexLibFormatFamily::ZYNTCHDR ? row->BitsPerPixel - 4u : row->BitsPerPixel;
    // VersionII follows descriptor version 2; an HDR row of 6 bits per pixel has a 2 bpp chroma
    // image, so TwoBpp holds.
    variant = {row->Version == 2, imageBits == 2};
    return true;
}

CResult DecodeZYNTCImage(const SCodecImage& image)
{
    SZYNTCVariant variant;
    // Only the plain family is accepted; HDR formats go through the texture entry points.
    if (!FindZYNTCVariant(image.FormatId, ZYNTexLibFormatFamily::ZYNTC, variant))
        return CodecResult(false);
    if (!variant.VersionII) {
        DecompressZYNTC(image.Input, image.Output, image.Width, image.Height, variant.TwoBpp ? 2 : 4);
        return CResult::Success();
    }
    return CodecResult(DecompressAmtcImage(image.Input, image.Output, image.Width, image.Height, EAmtcVersion::II,
                                           AmtcRate(variant.TwoBpp)));
}

CResult EncodeZYNTCImage(const SCodecImage& image)
{
    // Worded by the driver by what came out, as the other per-image codecs are.
    return CodecResult(CompressZYNTC(image.Input, image.Output, image.Width, image.Height, image.FormatId,
                                     image.Quality, image.JobCount)
                           .Ok());
}

CResult DecompressZYNTCHDRTexture(const CZYNTexture& source, CZYNTexture& result)
{
    SZYNTCVariant variant;
    // Only textures of at most one slice decode; each image reads slice 0.
    if (!FindZYNTCVariant(source.GetPixelFormat(), ZYNTexLibFormatFamily::ZYNTCHDR, variant) ||
        source.Header.Depth > 1)
        return CodecResult(false);
    const bool chroma2bpp = variant.TwoBpp;
    const bool versionII = variant.VersionII;
    std::vector<float> pixels;
    const bool ok = source.ForEachImage(EImageOrder::MemberMajor, [&](uint32_t level, uint32_t member, uint32_t face) {
        const uint8_t* in = source.GetDataPtr(level, member, face, 0);
        uint8_t* out = result.GetDataPtr(level, member, face, 0);
        const uint32_t w = source.GetWidth(level), h = source.GetHeight(level);
        if (!in || !out)
            return false;
        // The scratch buffer is reused across images, and its three floats per pixel are copied
        // whole, so each result image needs room for w*h*3 floats.
        pixels.resize(size_t(w) * h * 3);
        if (!DecompressZYNTCHDR(in, pixels.data(), w, h, chroma2bpp, versionII).Ok())
            return false;
        std::memcpy(out, pixels.data(), pixels.size() * sizeof(float));
        return true;
    });
    return CodecResult(ok);
}

CResult CompressZYNTCHDRTexture(const CZYNTexture& source, CZYNTexture& result, const STranscodeOptions& options)
{
    SZYNTCVariant variant;
    // The source needs a level and 96 bits per pixel, the three 32-bit floats copied below; the
    // target format alone picks the variant.
    if (!FindZYNTCVariant(options.PixelFormat, ZYNTexLibFormatFamily::ZYNTCHDR, variant) ||
        source.GetNumMIPMaps() == 0 || GetBitsPerPixel(source.GetPixelFormat()) != 96)
        return CodecResult(false);
    // Its blocks are two-dimensional, and a volume's other slices would be lost.
    if (source.Header.Depth > 1)
        return FailUnsupported("depth for the target's codec");
    const bool chroma2bpp = variant.TwoBpp;
    const bool versionII = variant.VersionII;
    const uint32_t quality = std::min(options.Quality, 7u);
    std::vector<float> pixels;
    const bool ok = source.ForEachImage(EImageOrder::LevelMajor, [&](uint32_t level, uint32_t member, uint32_t face) {
        const uint32_t w = source.GetWidth(level), h = source.GetHeight(level);
        const uint8_t* in = source.GetDataPtr(level, member, face, 0);
        uint8_t* out = result.GetDataPtr(level, member, face, 0);
        if (!in || !out || (!versionII && (!IsPowerOfTwo(w) || !IsPowerOfTwo(h))))
            return false;
        pixels.resize(size_t(w) * h * 3);
        // The encoder is given this copy in the reused buffer, not the source memory.
        std::memcpy(pixels.data(), in, pixels.size() * sizeof(float));
        return EncodeZYNTCHDRSurface(pixels.data(), out, w, h, quality, chroma2bpp, versionII, options.JobCount);
    });
    return CodecResult(ok);
}

} // namespace zyntexture
