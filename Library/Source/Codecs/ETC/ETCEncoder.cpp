#include "Codecs/ETC/ETCCodec.h"
#include "Codecs/ETC/ETCImage.h"
#include "ZYNTexLib/PixelFormat.h"
#include "TestHooks.h"
#include "ZYNTexLib/WorkerPool.h"

#include <cstring>
#include <mutex>
#include <string>

namespace zyntexture {
namespace {

using EtcFormat = Etc::Image::Format;

struct SEncodeFormat {
    uint32_t Id;
    EtcFormat Linear;
    EtcFormat Alternative; // sRGB for the ETC2 ids, signed for the EAC ids
    uint32_t BlockBytes;
};

constexpr SEncodeFormat kEncodeFormats[] = {
    {ETC1, EtcFormat::ETC1, EtcFormat::ETC1, 8},
    {ETC2_RGB, EtcFormat::RGB8, EtcFormat::SRGB8, 8},
    {ETC2_RGBA, EtcFormat::RGBA8, EtcFormat::SRGBA8, 16},
    {ETC2_RGB_A1, EtcFormat::RGB8A1, EtcFormat::SRGB8A1, 8},
    {EAC_R11, EtcFormat::R11, EtcFormat::SIGNED_R11, 8},
    {EAC_RG11, EtcFormat::RG11, EtcFormat::SIGNED_RG11, 16},
};

const SEncodeFormat* FindEncodeFormat(uint32_t id)
{
    for (const SEncodeFormat& f : kEncodeFormats)
        if (f.Id == id)
            return &f;
    return nullptr;
}

EtcFormat ChooseFormat(const SEncodeFormat& f, uint32_t colourSpace, bool isSigned)
{
    const bool eac = f.Id == EAC_R11 || f.Id == EAC_RG11;
    return (eac ? isSigned : colourSpace != 0) ? f.Alternative : f.Linear;
}

float EffortFromQuality(uint32_t quality)
{
    return quality == 0 ? 0.0f : quality == 2 ? 100.0f : 40.0f;
}

constexpr Etc::ErrorMetric kMetric = Etc::ErrorMetric::REC709;
constexpr uint32_t kMaxSize = 65532; // the encoder keeps its extended sizes in 16 bits

// The jobs of one image block each other at their barriers, so two images
// whose jobs interleave in the pool's queue could each hold threads the other
// needs. One image at a time owns the pool's share for its jobs.
std::mutex g_PoolShare;

} // namespace

CResult CompressETC(const float* source, uint8_t* destination, uint32_t width, uint32_t height, uint32_t quality,
                    uint32_t id, uint32_t colourSpace, bool isSigned, uint32_t jobs)
{
    const SEncodeFormat* f = FindEncodeFormat(id);
    if (!f)
        return FailUnsupported("pixel format " + std::to_string(id) + " for the ETC encoder");
    if (width > kMaxSize || height > kMaxSize)
        return FailTooLarge(std::to_string(width) + " x " + std::to_string(height) + " pixels for the ETC encoder");
    if (width == 0 || height == 0 || !source || !destination)
        return FailInvalid("no pixels or blocks");
    const EtcFormat format = ChooseFormat(*f, colourSpace, isSigned);
    const float effort = EffortFromQuality(quality);
    Etc::Image image(source, width, height);

    CWorkerPool& pool = CWorkerPool::GetInstance();
    const uint32_t threads = pool.GetThreadCount() ? pool.GetThreadCount() : 1;
    const uint32_t n = jobs != 0 && jobs < threads ? jobs : threads;
    uint32_t status = 0;
    if (n == 1) {
        const testhooks::CJobShare share;
        status = image.Encode(format, kMetric, effort, 0, 1);
    } else {
        std::lock_guard<std::mutex> share(g_PoolShare);
        // A job that runs out of memory throws from the wait, as the encode
        // on one thread throws.
        RunShareAndWait(pool, [&] {
            try {
                for (uint32_t i = 0; i + 1 < n; ++i)
                    pool.Submit([&image, format, effort, i, n] { image.Encode(format, kMetric, effort, i, n); });
            } catch (...) {
                // The jobs queued would wait at their barriers for the ones
                // that are not: they stop instead.
                image.Abandon();
                throw;
            }
            const testhooks::CJobShare own; // the calling thread's share
            status = image.Encode(format, kMetric, effort, n - 1, n);
        });
    }
    if (Etc::Image::IsError(status))
        return FailInvalid("ETC encoder status " + std::to_string(status));
    std::memcpy(destination, image.GetEncodingBits(), image.GetEncodingBitsBytes());
    return CResult::Success();
}

CResult EncodeETCImage(const SCodecImage& image)
{
    // Worded by the driver, as DecodeETCImage's failures are.
    return CodecResult(CompressETC(reinterpret_cast<const float*>(image.Input), image.Output, image.Width,
                                   image.Height, image.Quality, image.FormatId, image.ColourSpace, image.Signed,
                                   image.JobCount)
                           .Ok());
}

} // namespace zyntexture
