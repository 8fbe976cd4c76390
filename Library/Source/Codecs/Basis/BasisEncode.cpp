/*
 * Encodes an RGBA8 texture into a Basis Universal result that already has the same shape and
 * allocated data. CompressBasis checks the formats and shapes, clamps the quality and starts a
 * CBasisJobPool, then hands off to one of two paths. The ETC1S path collects every image in data
 * order and encodes them together so they share one set of codebooks. It then copies each image's
 * colour and optional alpha slice bytes into its slot and stores the global descriptor block. The
 * UASTC path splits every image into bands of block rows and encodes the bands in parallel,
 * straight into the result's slots.
 */
#include "Codecs/Basis/BasisEncode.h"

#include "Codecs/Basis/BasisCodec.h"
#include "Codecs/Basis/BasisJobPool.h"
#include "Codecs/Basis/ETC1SEncoder.h"
#include "Codecs/Basis/UASTCEncoder.h"
#include "ZYNTexLib/WorkerPool.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <thread>

namespace zyntexture {
namespace {

using namespace basis;

constexpr uint32_t kQualityLevels = 5;
constexpr uint32_t kDefaultQuality = 2;
constexpr uint32_t kUASTCBlockBytes = 16;
// Block rows one UASTC job encodes.
constexpr uint32_t kUASTCBandRows = 4;

// One image's coordinates (mip level, array member, face, depth slice), in the order GetDataPtr
// takes them.
struct SImageRef {
    uint32_t Level, Member, Face, Slice;
};

// Every image of the texture in data order: level, array member, face, slice.
std::vector<SImageRef> ImagesOf(const CZYNTextureHeader& header)
{
    std::vector<SImageRef> images;
    header.ForEachImage(EImageOrder::LevelMajor, [&](uint32_t level, uint32_t member, uint32_t face) {
        // ForEachImage yields level, member and face only, so depth slices are added here, using
        // each level's own depth.
        for (uint32_t slice = 0; slice < header.GetDepth(level); ++slice)
            images.push_back({level, member, face, slice});
    });
    return images;
}

uint64_t CompressETC1S(const CZYNTexture& source, CZYNTexture& result, uint32_t quality, CBasisJobPool& pool)
{
    // The refs come from result, but CompressBasis has already checked that both shapes match, so
    // the same coordinates address source pixels and result slots.
    const std::vector<SImageRef> refs = ImagesOf(result);
    std::vector<SETC1SImage> images;
    for (const SImageRef& r : refs) {
        const uint8_t* pixels = source.GetDataPtr(r.Level, r.Member, r.Face, r.Slice);
        if (!pixels)
            return 0;
        const uint32_t w = source.GetWidth(r.Level);
        // Rows are tightly packed RGBA8, so the pitch is 4 bytes per pixel; the last field is the
        // slot size of the image's level.
        images.push_back({pixels, w, source.GetHeight(r.Level), size_t(w) * 4, BasisSlotSize(result, r.Level)});
    }
    SETC1SEncodeSettings settings;
    settings.Quality = quality;
    // Any nonzero colour space selects perceptual encoding.
    settings.Perceptual = source.GetColourSpace() != 0;
    SETC1SEncoded encoded;
    // The loop below uses the same index i for refs, encoded.Colour and encoded.Alpha, so a
    // descriptor count that differs from the image count is rejected.
    if (!EncodeETC1S(images, settings, pool, encoded) || encoded.Global.Images.size() != refs.size())
        return 0;

    SBasisLZGlobal global = std::move(encoded.Global);
    for (size_t i = 0; i < refs.size(); ++i) {
        const SImageRef& r = refs[i];
        uint8_t* slot = result.GetDataPtr(r.Level, r.Member, r.Face, r.Slice);
        const std::vector<uint8_t>& colour = encoded.Colour[i];
        // An empty Alpha list means no image has an alpha slice; otherwise Alpha[i] belongs to the
        // same image as Colour[i].
        const std::vector<uint8_t>* alpha = encoded.Alpha.empty() ? nullptr : &encoded.Alpha[i];
        const uint64_t bytes = colour.size() + (alpha ? alpha->size() : 0);
        // Colour and alpha are stored back to back in one slot, so their sum must fit: a 64-byte
        // slot with 40 colour and 30 alpha bytes (70) fails.
        if (!slot || bytes > BasisSlotSize(result, r.Level))
            return 0;
        std::memcpy(slot, colour.data(), colour.size());
        if (alpha)
            std::memcpy(slot + colour.size(), alpha->data(), alpha->size());
        // Images were encoded in data order, which is also the descriptor order.
        global.Images[BasisImageIndex(result, r.Level, r.Member, r.Face, r.Slice)] = {
            0, 0, uint32_t(colour.size()), 0, uint32_t(alpha ? alpha->size() : 0)};
    }
    // Runs only after the loop, once every descriptor holds its slice lengths.
    PackBasisLZOffsets(result, global);
    SetBasisGlobalData(result, global);
    return result.GetDataSize();
}

uint64_t CompressUASTC(const CZYNTexture& source, CZYNTexture& result, uint32_t quality, CBasisJobPool& pool)
{
    const std::vector<SImageRef> refs = ImagesOf(result);
    // One job per band of block rows of every image.
    struct SBand {
        uint32_t Image, First, End;
    };
    std::vector<SBand> bands;
    for (uint32_t i = 0; i < refs.size(); ++i) {
        // Block rows round up, so height 10 gives (10 + 3) / 4 = 3 rows, which form a single band
        // [0, 3) of at most kUASTCBandRows rows.
        const uint32_t rows = (source.GetHeight(refs[i].Level) + 3) / 4;
        for (uint32_t first = 0; first < rows; first += kUASTCBandRows)
            bands.push_back({i, first, std::min(rows, first + kUASTCBandRows)});
    }
    SUASTCEncodeSettings settings;
    settings.Level = quality;
    // Each band writes only its own block rows of its image's slot, so jobs never write the same
    // output bytes.
    const bool ok = pool.For(uint32_t(bands.size()), [&](uint32_t b) {
        const SImageRef& r = refs[bands[b].Image];
        const uint8_t* pixels = source.GetDataPtr(r.Level, r.Member, r.Face, r.Slice);
        uint8_t* slot = result.GetDataPtr(r.Level, r.Member, r.Face, r.Slice);
        const uint32_t w = source.GetWidth(r.Level), h = source.GetHeight(r.Level);
        // A UASTC slot must hold exactly 16 bytes per 4x4 block; for example, 10x10 pixels gives 3
        // * 3 * 16 = 144 bytes.
        if (!pixels || !slot || uint64_t((w + 3) / 4) * ((h + 3) / 4) * kUASTCBlockBytes != BasisSlotSize(result, r.Level))
            return false;
        return EncodeUASTCRows(pixels, w, h, size_t(w) * 4, bands[b].First, bands[b].End, settings, slot);
    });
    // One failing band makes the whole call return 0.
    return ok ? result.GetDataSize() : 0;
}

} // namespace

uint64_t CompressBasis(const CZYNTexture& source, CZYNTexture& result, uint32_t quality, uint32_t jobs)
{
    const ZYNTexLibPixelFormat format = result.GetPixelFormat();
    // Only RGBA8 sources are accepted, and only the two Basis formats as targets.
    if ((format != BASISU_ETC1S && format != BASISU_UASTC) || source.GetPixelFormat() != PixelFormats::RGBA8)
        return 0;
    // Both buffers must be at least as large as their headers claim, every dimension and count
    // must match, and at least one image slice must exist.
    if (source.Data.size() < source.GetDataSize() || result.Data.size() < result.GetDataSize() ||
        source.Header.Width != result.Header.Width || source.Header.Height != result.Header.Height ||
        source.Header.Depth != result.Header.Depth || source.GetNumMIPMaps() != result.GetNumMIPMaps() ||
        source.GetNumArrayMembers() != result.GetNumArrayMembers() || source.GetNumFaces() != result.GetNumFaces() ||
        CountImageSlices(result) == 0)
        return 0;
    // An out-of-range quality falls back to the default instead of failing.
    if (quality >= kQualityLevels)
        quality = kDefaultQuality;
    // jobs 0 means one thread per available processor, and at least one.
    const uint32_t threads = jobs ? jobs : std::max(1u, GetAvailableProcessorCount());
    CBasisJobPool pool(threads);
    return format == BASISU_ETC1S ? CompressETC1S(source, result, quality, pool)
                                  : CompressUASTC(source, result, quality, pool);
}

CResult CompressBasisTexture(const CZYNTexture& source, CZYNTexture& result, const STranscodeOptions& options)
{
    // Success means the full data size was returned; every failure returns 0.
    return CodecResult(CompressBasis(source, result, options.Quality, options.JobCount) == result.GetDataSize());
}

} // namespace zyntexture
