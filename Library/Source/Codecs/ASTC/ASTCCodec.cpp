#include "Codecs/ASTC/ASTCCodec.h"

#include "TestHooks.h"
#include "ZYNTexLib/WorkerPool.h"

#include <astcenc.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace zyntexture {
namespace {

// Quality level to astcenc's quality value.
const float kQualityValues[] = {ASTCENC_PRE_FASTEST, ASTCENC_PRE_FAST, ASTCENC_PRE_MEDIUM,
                                ASTCENC_PRE_THOROUGH, ASTCENC_PRE_EXHAUSTIVE};
static_assert(sizeof(kQualityValues) / sizeof(kQualityValues[0]) == 5, "quality levels 0 to 4");

constexpr astcenc_swizzle kIdentity = {ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};

// Compression contexts never decode, so astcenc may leave out of its tables
// the block modes the configuration does not search: the blocks stay the same
// and the search walks about an eighth fewer instructions (the astcenc tool
// sets the same flag when it only compresses).
constexpr unsigned kCompressOnly = ASTCENC_FLG_SELF_DECOMPRESS_ONLY;

struct SProfile {
    astcenc_profile Profile;
    astcenc_type Type;
    uint32_t TexelBytes;
};

// The profile of a texture, from its channel type and colour space.
SProfile ProfileOf(const CZYNTextureHeader& header)
{
    if (header.GetChannelType() == SignedFloat)
        return {ASTCENC_PRF_HDR, ASTCENC_TYPE_F16, 8};
    if (header.GetColourSpace() == esRGB)
        return {ASTCENC_PRF_LDR_SRGB, ASTCENC_TYPE_U8, 4};
    return {ASTCENC_PRF_LDR, ASTCENC_TYPE_U8, 4};
}

struct SContextFree {
    void operator()(astcenc_context* context) const { astcenc_context_free(context); }
};
using ContextPtr = std::unique_ptr<astcenc_context, SContextFree>;

// astcenc 4.2 takes the tables of every context (33,983,600 bytes, whatever
// the footprint, profile or flags) without looking whether it got them, and
// fills them at once: where the address space cannot hold them it crashes.
// Taking that much first, and giving it back just before astcenc asks,
// turns the shortage into std::bad_alloc. Its other blocks need no probe:
// the small ones it takes while filling the tables come through operator
// new, which throws, and are within the margin; it checks its working memory
// (226 KiB per thread) itself.
constexpr size_t kContextTableBytes = size_t(34) << 20;

// A context for a configuration, or null when astcenc refuses it. Throws
// std::bad_alloc when the memory for it cannot be had.
ContextPtr AllocateContext(const astcenc_config& config, uint32_t threads)
{
    {
        // Stored in a volatile so that the allocation is really made.
        void* volatile probe = ::operator new(kContextTableBytes);
        ::operator delete(probe);
    }
    astcenc_context* context = nullptr;
    const astcenc_error status = astcenc_context_alloc(&config, threads, &context);
    if (status == ASTCENC_ERR_OUT_OF_MEM)
        throw std::bad_alloc();
    if (status != ASTCENC_SUCCESS)
        return nullptr;
    return ContextPtr(context);
}

// A context for the footprint of an ASTC format, or null when astcenc refuses
// the configuration.
ContextPtr MakeContext(const SProfile& profile, ZYNTexLibPixelFormat format, float quality, unsigned flags,
                       uint32_t threads)
{
    uint32_t bx = 1, by = 1, bz = 1;
    GetBlockDimensions(format, bx, by, bz);
    astcenc_config config{};
    if (astcenc_config_init(profile.Profile, bx, by, bz, quality, flags, &config) != ASTCENC_SUCCESS)
        return nullptr;
    return AllocateContext(config, threads);
}

bool IsASTCFormat(ZYNTexLibPixelFormat format)
{
    return IsCompressedFormat(format) && GetFormatFamily(uint32_t(format)) == ZYNTexLibFormatFamily::ASTC;
}

// The two textures describe the same images, the uncompressed one in the
// profile's layout, and both hold all their data.
bool ShapesMatch(const CZYNTexture& astc, const CZYNTexture& pixels, const SProfile& profile)
{
    const SZYNV3Header& a = astc.Header;
    const SZYNV3Header& p = pixels.Header;
    return IsASTCFormat(a.PixelFormat) && !IsCompressedFormat(p.PixelFormat) &&
           GetBitsPerPixel(p.PixelFormat) == profile.TexelBytes * 8 && a.Width == p.Width &&
           a.Height == p.Height && a.Depth == p.Depth && a.NumMIPMaps == p.NumMIPMaps &&
           a.NumArrayMembers == p.NumArrayMembers && a.NumFaces == p.NumFaces && astc.GetDataSize() != 0 &&
           pixels.GetDataSize() != 0 && astc.Data.size() >= astc.GetDataSize() &&
           pixels.Data.size() >= pixels.GetDataSize();
}

// What astcenc codes in one call: an image (level, array member, face) with
// all its depth slices, or one slice of it. The compressor reads only the
// first slice of an image for a 2-D footprint, and would store that slice's
// blocks for every slice of a volume: such images are compressed slice by
// slice, each slice's blocks following the previous slice's as the texture
// lays them out.
struct SCodingUnit {
    uint32_t Level, Member, Face, Slice, Slices;
};

template <typename Visit>
bool ForEachCodingUnit(const CZYNTexture& astc, Visit&& visit)
{
    uint32_t bx = 1, by = 1, bz = 1;
    GetBlockDimensions(astc.GetPixelFormat(), bx, by, bz);
    return astc.ForEachImage(EImageOrder::LevelMajor, [&](uint32_t level, uint32_t member, uint32_t face) {
        const uint32_t depth = astc.GetDepth(level);
        if (bz > 1)
            return visit(SCodingUnit{level, member, face, 0, depth});
        for (uint32_t slice = 0; slice < depth; ++slice)
            if (!visit(SCodingUnit{level, member, face, slice, 1}))
                return false;
        return true;
    });
}

// The bytes of a unit's blocks in the ASTC texture.
uint64_t UnitBlockBytes(const CZYNTextureHeader& astc, const SCodingUnit& unit)
{
    const uint64_t imageBytes = astc.GetDataSize(int32_t(unit.Level), false, false);
    return unit.Slices == astc.GetDepth(unit.Level) ? imageBytes : imageBytes / astc.GetDepth(unit.Level);
}

// astcenc's view of a unit of an uncompressed texture: its depth slices lie
// one after the other in the texture data.
struct SImageView {
    astcenc_image Image{};
    std::vector<void*> Slices;

    SImageView(const CZYNTexture& texture, const SProfile& profile, const SCodingUnit& unit)
    {
        Image.dim_x = texture.GetWidth(unit.Level);
        Image.dim_y = texture.GetHeight(unit.Level);
        Image.dim_z = unit.Slices;
        Image.data_type = profile.Type;
        // astcenc takes non-const slice pointers but only reads them when compressing.
        uint8_t* first = const_cast<uint8_t*>(texture.GetDataPtr(unit.Level, unit.Member, unit.Face, unit.Slice));
        const size_t sliceBytes = size_t(Image.dim_x) * Image.dim_y * profile.TexelBytes;
        Slices.resize(Image.dim_z);
        for (uint32_t z = 0; z < Image.dim_z; ++z)
            Slices[z] = first + z * sliceBytes;
        Image.data = Slices.data();
    }
};

// astcenc 4.2 takes the refinement overshoot (how far above the best error a
// refinement may go before it stops) from the first compression in the
// process and keeps it for every later one: the same image would encode
// differently depending on what the process encoded first. One fixed
// compression before any other settles it, so the blocks depend only on the
// image, the footprint, the profile and the quality.
// The value is the one astcenc's medium preset gives the common 5x5 and 6x6
// footprints, so those encode exactly as the astcenc tool encodes them;
// elsewhere the result is within two hundredths of a dB of what the preset's
// own value gives. The smallest footprint builds its tables the fastest.
constexpr float kSettledOvershoot = 3.0f;

// Running out of memory leaves the state unsettled for the next call to
// settle (std::call_once would not do so on every platform).
void SettleAstcencState()
{
    static std::mutex lock;
    static bool settled = false;
    const std::lock_guard<std::mutex> hold(lock);
    if (settled)
        return;
    astcenc_config config{};
    if (astcenc_config_init(ASTCENC_PRF_LDR, 4, 4, 1, ASTCENC_PRE_FASTEST, kCompressOnly, &config) !=
        ASTCENC_SUCCESS)
        return;
    config.tune_refinement_mse_overshoot = kSettledOvershoot;
    const ContextPtr context = AllocateContext(config, 1);
    settled = true;
    if (!context)
        return;
    uint8_t texels[4 * 4 * 4];
    for (size_t i = 0; i < sizeof texels; ++i)
        texels[i] = uint8_t(i * 37);
    void* slices[1] = {texels};
    astcenc_image image{4, 4, 1, ASTCENC_TYPE_U8, slices};
    uint8_t block[16];
    astcenc_compress_image(context.get(), &image, &kIdentity, block, sizeof block, 0);
}

// Compresses one image with thread indices 0..threads-1: threads - 1 pool jobs
// and the calling thread. Every thread's result counts.
bool CompressImage(astcenc_context* context, astcenc_image& image, uint8_t* output, size_t length,
                   uint32_t threads)
{
    std::vector<astcenc_error> results(threads, ASTCENC_SUCCESS);
    CWorkerPool& pool = CWorkerPool::GetInstance();
    uint32_t submitted = 0;
    try {
        for (; submitted + 1 < threads; ++submitted) {
            const uint32_t index = submitted;
            pool.Submit([context, &image, output, length, index, &results] {
                results[index] = astcenc_compress_image(context, &image, &kIdentity, output, length, index);
            });
        }
    } catch (...) {
        // Jobs already queued still run; the image then counts as failed.
        results[threads - 1] = ASTCENC_ERR_OUT_OF_MEM;
    }
    // astcenc hands blocks to whichever thread asks, so the calling thread
    // finishes the image even when no pool job gets to run.
    astcenc_error own;
    {
        const testhooks::CJobShare share;
        own = astcenc_compress_image(context, &image, &kIdentity, output, length, threads - 1);
    }
    if (submitted > 0)
        pool.WaitForMyJobs();
    if (results[threads - 1] == ASTCENC_SUCCESS)
        results[threads - 1] = own;
    return std::all_of(results.begin(), results.end(), [](astcenc_error e) { return e == ASTCENC_SUCCESS; });
}

} // namespace

float ASTCQualityValue(uint32_t quality)
{
    return quality < 5 ? kQualityValues[quality] : ASTCENC_PRE_MEDIUM;
}

uint64_t CompressASTC(const CZYNTexture& source, CZYNTexture& result, uint32_t quality, uint32_t jobs)
{
    const SProfile profile = ProfileOf(source);
    if (!ShapesMatch(result, source, profile))
        return 0;
    SettleAstcencState();
    const uint32_t poolThreads = std::max(1u, CWorkerPool::GetInstance().GetThreadCount());
    const uint32_t threads = jobs == 0 ? poolThreads : std::min(jobs, poolThreads);
    const ContextPtr context =
        MakeContext(profile, result.GetPixelFormat(), ASTCQualityValue(quality), kCompressOnly, threads);
    if (!context)
        return 0;
    uint64_t total = 0;
    const bool ok = ForEachCodingUnit(result, [&](const SCodingUnit& unit) {
        SImageView view(source, profile, unit);
        const uint64_t length = UnitBlockBytes(result, unit);
        uint8_t* output = result.GetDataPtr(unit.Level, unit.Member, unit.Face, unit.Slice);
        if (!output || !CompressImage(context.get(), view.Image, output, size_t(length), threads))
            return false;
        total += length;
        return astcenc_compress_reset(context.get()) == ASTCENC_SUCCESS;
    });
    return ok ? total : 0;
}

CResult CompressASTCTexture(const CZYNTexture& source, CZYNTexture& result, const STranscodeOptions& options)
{
    return CodecResult(CompressASTC(source, result, options.Quality, options.JobCount) == result.GetDataSize());
}

CResult DecompressASTCTexture(const CZYNTexture& source, CZYNTexture& result)
{
    return CodecResult(DecompressASTC(source, result) == result.GetDataSize());
}

uint64_t DecompressASTC(const CZYNTexture& source, CZYNTexture& result)
{
    const SProfile profile = ProfileOf(source);
    if (!ShapesMatch(source, result, profile))
        return 0;
    const ContextPtr context =
        MakeContext(profile, source.GetPixelFormat(), ASTCENC_PRE_FASTEST, ASTCENC_FLG_DECOMPRESS_ONLY, 1);
    if (!context)
        return 0;
    uint64_t total = 0;
    // The decompressor places every block of a 2-D footprint in its own slice.
    const bool ok = source.ForEachImage(EImageOrder::LevelMajor, [&](uint32_t level, uint32_t member, uint32_t face) {
        const SCodingUnit unit{level, member, face, 0, source.GetDepth(level)};
        SImageView view(result, profile, unit);
        const uint64_t length = UnitBlockBytes(source, unit);
        const uint8_t* blocks = source.GetDataPtr(unit.Level, unit.Member, unit.Face, unit.Slice);
        if (!blocks || astcenc_decompress_image(context.get(), blocks, size_t(length), &view.Image, &kIdentity, 0) !=
                           ASTCENC_SUCCESS)
            return false;
        total += uint64_t(view.Image.dim_x) * view.Image.dim_y * view.Image.dim_z * profile.TexelBytes;
        return astcenc_decompress_reset(context.get()) == ASTCENC_SUCCESS;
    });
    return ok ? total : 0;
}

} // namespace zyntexture
