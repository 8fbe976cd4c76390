#include "Codecs/PixelEncoder.h"

#include "Core/CheckedMath.h"
#include "Codecs/ChannelSteps.h"
#include "Codecs/PixelLayout.h"
#include "Codecs/SpecialFormats.h"
#include "ZYNTexLib/WorkerPool.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include <vector>

namespace zyntexture {
namespace {

constexpr uint64_t kMinTaskPixels = 16384; // smallest share of work handed to a job

float ReadMaxRange(const CZYNTextureHeader& header)
{
    const MetaDataBlock block = header.GetMetaDataBlock(kZYNMagic, ZYNTexLibMetaDataKey::MaxRange);
    if (block.DataSize != 4 || block.Data.size() != 4)
        return 1.0f;
    float v;
    std::memcpy(&v, block.Data.data(), 4);
    return v;
}

class CPixelEncoder {
public:
    CPixelEncoder(const CZYNTexture& source, const STranscodeOptions& options);
    uint32_t GetErrors() const { return m_Errors; }
    // True when the destination can take the source's own buffer: the same
    // bytes per pixel, no padding, and every pixel assembled before it is
    // stored, so that no pixel is read after it was overwritten.
    bool CanConvertInPlace() const;
    // True when every destination pixel is stored whole: special layouts
    // and wide pixels with bits no channel covers merge fields into bytes
    // already there, so their destination starts zeroed.
    bool StoresWholePixels() const;
    // True when the destination is a wider flat layout that the source's own
    // buffer, grown, can take (see ConvertWiderInPlace).
    bool CanWidenInPlace() const;
    // Converts into a new destination texture.
    void Convert(uint32_t jobs);
    // Converts the source's buffer in place and gives the texture the
    // destination's header; only when CanConvertInPlace.
    void ConvertInPlace(CZYNTexture& texture, uint32_t jobs);
    // Grows the source's buffer and converts into it; only when CanWidenInPlace.
    void ConvertWiderInPlace(CZYNTexture& texture, uint32_t jobs);
    CZYNTexture& GetDestination() { return m_Destination; }
    // Each probe that can read this source sees the values of every span the
    // conversion reads; a probe whose layout cannot be made is left out.
    void AttachProbes(const std::vector<SValueProbe>& probes);
    // Shows the source's values (of level 0 alone with levelZero) to each
    // attached probe, a band at a time, without converting it.
    void VisitProbes(uint32_t jobs, bool levelZero);
    // Converts n flat pixels of the core layouts; only for layouts without
    // special samples.
    bool ConvertsFlatSpans() const
    {
        return IsFlat() && m_SourceSpecial.Kind == ESpecialKind::None && m_DestSpecial.Kind == ESpecialKind::None;
    }
    void ConvertSpan(const uint8_t* src, uint8_t* dst, uint32_t n) const
    {
        RunKernels(src, m_SourceUnit, dst, m_DestUnit, n);
    }
    uint32_t SourceUnit() const { return m_SourceUnit; }
    uint32_t DestUnit() const { return m_DestUnit; }

private:
    struct SImage {
        const uint8_t* Source;
        uint8_t* Destination;
        uint32_t Width, Height;
        uint32_t SourceWidth, SourceHeight; // rounded up to the source's block
        uint32_t DestWidth, DestHeight;     // rounded up to the destination's block
    };
    struct STask {
        uint32_t Image;
        uint64_t Begin, End; // rows of the image
    };

    // probe: the row is one of the image's own, whose pixels the probes see.
    void ConvertRow(const SRowPointers& src, const SRowPointers& dst, uint32_t y, uint32_t width,
                    uint32_t destWidth, bool probe) const;
    // Runs the kernels of the core layouts over n pixels.
    void RunKernels(const uint8_t* src, size_t srcStride, uint8_t* dst, size_t dstStride, uint32_t n) const;
    // Converts n pixels of the row from x0 into a buffer and shows them to
    // this encoder's probe.
    void VisitSpan(const SRowPointers& src, uint32_t y, uint32_t x0, uint32_t n) const;
    // The images of every level, member, face and slice; the destination's
    // pointers only when it exists.
    void CollectImages(bool levelZero = false);
    // Shows the source's values to this encoder's probe (it is one made for a
    // probe's Floats).
    void VisitAll(uint32_t jobs, bool levelZero);
    // Converts pixels [begin, end) of a flat run from source to destination
    // buffers that do not overlap, in shares on the pool.
    void ConvertRun(const uint8_t* source, uint8_t* destination, uint64_t begin, uint64_t end,
                    uint32_t threads) const;
    uint32_t ThreadsFor(uint32_t jobs) const;
    bool IsFlat() const;
    // Converts every task on the pool; returns the tasks it ran.
    void Run(uint32_t jobs);
    void RunTask(const STask& task) const;
    SRowPointers SourceRow(const SImage& image, uint32_t y) const;
    SRowPointers DestRow(const SImage& image, uint32_t y) const;

    const CZYNTexture& m_Source;
    SChannelLayout m_SourceLayout, m_DestLayout;     // the two formats
    SChannelLayout m_CoreSource, m_CoreDest;         // what the channel steps read and write
    SSpecialFormat m_SourceSpecial, m_DestSpecial;
    std::vector<SChannelStep> m_Steps;
    SFusedPlan m_Fused;
    SFloatFusedPlan m_FloatFused;
    SByteFusedPlan m_ByteFused;
    std::vector<SImage> m_Images;
    CZYNTextureHeader m_DestHeader;
    CZYNTexture m_Destination;
    uint8_t* m_DestData = nullptr;
    uint32_t m_SourceUnit = 0, m_DestUnit = 0; // bytes per pixel of plain layouts
    uint32_t m_Errors = 0;
    std::vector<std::unique_ptr<CPixelEncoder>> m_Probes;
    std::function<void(const float*, uint32_t)> m_Visit; // for an encoder made for a probe
};

CPixelEncoder::CPixelEncoder(const CZYNTexture& source, const STranscodeOptions& options) : m_Source(source)
{
    uint32_t sourceTypes[4];
    InitLayout(source, m_SourceLayout, sourceTypes);
    if (!IsPixelEncoderFormat(source.GetPixelFormat()))
        m_Errors |= PixelEncoderError::Unaddressable;
    if (m_SourceLayout.BitsPerPixel % 8 != 0 || m_SourceLayout.BitsPerPixel == 0) {
        m_Errors |= PixelEncoderError::NotByteSized;
    } else {
        m_SourceLayout.MaxRange = ReadMaxRange(source);
        m_Errors |= BuildChannels(m_SourceLayout, sourceTypes);
    }

    CZYNTextureHeader header(source);
    header.Header.PixelFormat = options.PixelFormat;
    header.SetChannelTypes(options.ChannelTypes);
    header.Header.ColourSpace = options.ColourSpace;
    if (HasSample(options.PixelFormat, ESample::M) || HasSample(options.PixelFormat, ESample::D)) {
        MetaDataBlock block;
        block.FourCC = kZYNMagic;
        block.Key = ZYNTexLibMetaDataKey::MaxRange;
        block.DataSize = 4;
        block.Data.resize(4);
        const float range = std::max(1.0f, options.MaxRange); // NaN becomes 1
        std::memcpy(block.Data.data(), &range, 4);
        header.AddMetaData(block);
    }
    uint32_t destTypes[4];
    InitLayout(header, m_DestLayout, destTypes);
    if (m_DestLayout.BitsPerPixel % 8 != 0 || m_DestLayout.BitsPerPixel == 0) {
        m_Errors |= PixelEncoderError::NotByteSized;
        return;
    }
    header.Header.PixelFormat = m_DestLayout.PixelFormat;
    header.SetChannelTypes(destTypes);
    m_DestLayout.MaxRange = ReadMaxRange(header);
    m_Errors |= BuildChannels(m_DestLayout, destTypes);
    if (m_Errors)
        return;

    const uint64_t destSize = header.GetDataSize();
    if (destSize == 0 || source.GetDataSize() == 0 || source.Data.size() < source.GetDataSize()) {
        m_Errors |= PixelEncoderError::EmptyTexture;
        return;
    }
    m_DestHeader = header;

    m_SourceSpecial = DescribeSpecialFormat(m_SourceLayout);
    m_DestSpecial = DescribeSpecialFormat(m_DestLayout);
    if (m_SourceSpecial.Kind != ESpecialKind::None)
        MakeDecodedLayout(m_SourceSpecial, m_CoreSource);
    else
        m_CoreSource = m_SourceLayout;
    if (m_DestSpecial.Kind != ESpecialKind::None)
        MakeEncoderInputLayout(m_DestSpecial, m_CoreSource.ColourSpace, m_CoreDest);
    else
        m_CoreDest = m_DestLayout;
    m_SourceUnit = m_SourceLayout.BitsPerPixel / 8;
    m_DestUnit = m_DestLayout.BitsPerPixel / 8;
    const uint64_t pixels = source.GetDataSize() / std::max(1u, m_SourceUnit);
    ResolveSources(m_CoreSource, m_CoreDest, pixels, m_Steps);
    if (m_SourceSpecial.Kind == ESpecialKind::None && m_DestSpecial.Kind == ESpecialKind::None) {
        BuildFusedPlan(m_Steps, m_SourceUnit, m_DestUnit, m_Fused);
        if (!m_Fused.Enabled)
            BuildByteFusedPlan(m_Steps, m_SourceUnit, m_DestUnit, m_ByteFused);
        if (!m_Fused.Enabled && !m_ByteFused.Enabled)
            BuildFloatFusedPlan(m_Steps, m_SourceUnit, m_DestUnit, m_FloatFused);
    }
}

SRowPointers CPixelEncoder::SourceRow(const SImage& image, uint32_t y) const
{
    uint8_t* data = const_cast<uint8_t*>(image.Source); // decoders only read
    if (m_SourceSpecial.Kind != ESpecialKind::None)
        return GetSpecialRowPointers(m_SourceSpecial, data, image.SourceWidth, image.SourceHeight, y);
    SRowPointers row;
    row.Plane[0] = data + size_t(y) * image.SourceWidth * m_SourceUnit;
    return row;
}

SRowPointers CPixelEncoder::DestRow(const SImage& image, uint32_t y) const
{
    if (m_DestSpecial.Kind != ESpecialKind::None)
        return GetSpecialRowPointers(m_DestSpecial, image.Destination, image.DestWidth, image.DestHeight, y);
    SRowPointers row;
    row.Plane[0] = image.Destination + size_t(y) * image.DestWidth * m_DestUnit;
    return row;
}

// Converts one row: width source pixels into destWidth destination pixels,
// the pixels past the source's width repeating its last pixel (they only
// exist where the destination stores whole pairs, bytes or chroma blocks).
void CPixelEncoder::RunKernels(const uint8_t* src, size_t srcStride, uint8_t* dst, size_t dstStride,
                               uint32_t n) const
{
    if (m_Fused.Enabled)
        RunFused(m_Fused, src, srcStride, dst, dstStride, n);
    else if (m_ByteFused.Enabled)
        RunByteFused(m_ByteFused, src, srcStride, dst, dstStride, n);
    else if (m_FloatFused.Enabled)
        RunFloatFused(m_FloatFused, src, srcStride, dst, dstStride, n);
    else
        RunSteps(m_Steps, src, srcStride, dst, dstStride, n);
}

void CPixelEncoder::VisitSpan(const SRowPointers& src, uint32_t y, uint32_t x0, uint32_t n) const
{
    alignas(16) uint8_t decoded[kChunk * kSlotPixelBytes];
    alignas(16) float values[kChunk * 4];
    const bool decode = m_SourceSpecial.Kind != ESpecialKind::None;
    if (decode)
        DecodeSpan(m_SourceSpecial, src, y, x0, n, decoded);
    RunKernels(decode ? decoded : src.Plane[0] + size_t(x0) * m_SourceUnit, decode ? kSlotPixelBytes : m_SourceUnit,
               reinterpret_cast<uint8_t*>(values), m_DestUnit, n);
    m_Visit(values, n);
}

void CPixelEncoder::ConvertRow(const SRowPointers& src, const SRowPointers& dst, uint32_t y, uint32_t width,
                               uint32_t destWidth, bool probe) const
{
    alignas(16) uint8_t decoded[kChunk * kSlotPixelBytes];
    alignas(16) uint8_t encoded[kChunk * kSlotPixelBytes];
    const bool decode = m_SourceSpecial.Kind != ESpecialKind::None;
    const bool encode = m_DestSpecial.Kind != ESpecialKind::None;
    for (uint32_t x0 = 0; x0 < destWidth; x0 += kChunk) {
        const uint32_t n = std::min(kChunk, destWidth - x0);
        const uint32_t valid = std::min(n, width - x0);
        const uint8_t* coreSrc = decode ? decoded : src.Plane[0] + size_t(x0) * m_SourceUnit;
        const size_t srcStride = decode ? kSlotPixelBytes : m_SourceUnit;
        uint8_t* coreDst = encode ? encoded : dst.Plane[0] + size_t(x0) * m_DestUnit;
        const size_t dstStride = encode ? kSlotPixelBytes : m_DestUnit;
        // The probes read the pixels before the conversion may write over them.
        if (probe)
            for (const auto& p : m_Probes)
                p->VisitSpan(src, y, x0, valid);
        if (decode)
            DecodeSpan(m_SourceSpecial, src, y, x0, valid, decoded);
        RunKernels(coreSrc, srcStride, coreDst, dstStride, valid);
        if (encode) {
            for (uint32_t i = valid; i < n; ++i)
                std::memcpy(encoded + i * kSlotPixelBytes, encoded + (valid - 1) * kSlotPixelBytes, kSlotPixelBytes);
            EncodeSpan(m_DestSpecial, dst, y, x0, n, encoded);
        }
    }
}

void CPixelEncoder::RunTask(const STask& task) const
{
    const SImage& image = m_Images[task.Image];
    for (uint64_t y = task.Begin; y < task.End; ++y) {
        const uint32_t sy = std::min(uint32_t(y), image.Height - 1);
        ConvertRow(SourceRow(image, sy), DestRow(image, uint32_t(y)), uint32_t(y), image.Width, image.DestWidth,
                   y < image.Height);
    }
}

bool CPixelEncoder::IsFlat() const
{
    uint32_t sbx, sby, sbz, dbx, dby, dbz;
    GetBlockDimensions(m_SourceLayout.PixelFormat, sbx, sby, sbz);
    GetBlockDimensions(m_DestLayout.PixelFormat, dbx, dby, dbz);
    return sbx == 1 && sby == 1 && dbx == 1 && dby == 1 && m_SourceSpecial.Kind != ESpecialKind::YUVPlanar &&
           m_DestSpecial.Kind != ESpecialKind::YUVPlanar;
}

bool CPixelEncoder::CanConvertInPlace() const
{
    if (!IsFlat() || m_SourceSpecial.Kind != ESpecialKind::None || m_DestSpecial.Kind != ESpecialKind::None ||
        m_DestUnit > 8 || m_DestUnit > m_SourceUnit)
        return false;
    const uint64_t pixels = m_Source.GetDataSize() / m_SourceUnit;
    return m_DestHeader.GetDataSize() == pixels * m_DestUnit;
}

bool CPixelEncoder::StoresWholePixels() const
{
    if (m_DestSpecial.Kind != ESpecialKind::None)
        return false;
    if (m_DestUnit <= 8)
        return true;
    uint32_t bits = 0;
    for (const SChannelDescriptor& d : m_DestLayout.Channels)
        bits += d.Present ? d.Width : 0;
    return bits == m_DestUnit * 8;
}

bool CPixelEncoder::CanWidenInPlace() const
{
    if (!IsFlat() || m_SourceSpecial.Kind != ESpecialKind::None || !StoresWholePixels() ||
        m_DestUnit <= m_SourceUnit)
        return false;
    const uint64_t pixels = m_Source.GetDataSize() / m_SourceUnit;
    return m_Source.Data.size() == m_Source.GetDataSize() && m_DestHeader.GetDataSize() == pixels * m_DestUnit;
}

uint32_t CPixelEncoder::ThreadsFor(uint32_t jobs) const
{
    const uint32_t threads = CWorkerPool::GetInstance().GetThreadCount();
    return jobs == 0 ? threads : std::min(jobs, threads);
}

void CPixelEncoder::ConvertRun(const uint8_t* source, uint8_t* destination, uint64_t begin, uint64_t end,
                               uint32_t threads) const
{
    const uint64_t total = end - begin;
    uint64_t share = std::max<uint64_t>(kMinTaskPixels, (total + 4ull * threads - 1) / (4ull * threads));
    share = RoundUp(share, kChunk);
    const uint32_t tasks = uint32_t((total + share - 1) / share);
    ParallelFor(tasks, threads, [&](uint32_t i) {
        const uint64_t first = begin + i * share, last = std::min(end, first + share);
        SRowPointers src, dst;
        src.Plane[0] = const_cast<uint8_t*>(source) + first * m_SourceUnit;
        dst.Plane[0] = destination + first * m_DestUnit;
        const uint32_t count = uint32_t(last - first);
        ConvertRow(src, dst, 0, count, count, true);
    });
}

// The buffer grows to the destination's size (a large one without a copy)
// and is converted from the back in waves: each wave takes the last pixels
// not yet converted, as many as have their destination wholly past every
// source byte still unread, so the pixels of a wave can go in any order and
// on any thread. The last few pixels are converted from a copy.
void CPixelEncoder::ConvertWiderInPlace(CZYNTexture& texture, uint32_t jobs)
{
    const uint64_t pixels = texture.GetDataSize() / m_SourceUnit;
    const uint32_t threads = ThreadsFor(jobs);
    const auto waveStart = [&](uint64_t end) { return (end * m_SourceUnit + m_DestUnit - 1) / m_DestUnit; };
    uint64_t rest = pixels;
    while (rest > 0 && rest - waveStart(rest) >= kMinTaskPixels)
        rest = waveStart(rest);
    // Everything that can fail to allocate does so before a byte changes.
    std::vector<uint8_t> copy;
    copy.reserve(size_t(rest * m_SourceUnit));
    texture.Data.reserve(size_t(pixels * m_DestUnit));
    texture.Data.resize(size_t(pixels * m_DestUnit));
    uint8_t* data = texture.Data.data();
    for (uint64_t end = pixels; end > rest; end = waveStart(end))
        ConvertRun(data, data, waveStart(end), end, threads);
    copy.assign(data, data + rest * m_SourceUnit);
    ConvertRun(copy.data(), data, 0, rest, threads);
    static_cast<CZYNTextureHeader&>(texture) = m_DestHeader;
}

void CPixelEncoder::Convert(uint32_t jobs)
{
    // A flat conversion writes one destination pixel for every source pixel;
    // when those fill the destination exactly, each stored whole, there is
    // nothing to zero first.
    const bool coversDestination = IsFlat() && StoresWholePixels() && m_SourceUnit != 0 &&
                                   m_DestHeader.GetDataSize() == m_Source.GetDataSize() / m_SourceUnit * m_DestUnit;
    m_Destination = coversDestination ? CZYNTexture(m_DestHeader, CZYNTexture::SUninitialised{})
                                      : CZYNTexture(m_DestHeader);
    m_DestData = m_Destination.Data.data();
    Run(jobs);
}

// Pixels of the same size are converted where they lie (each kernel reads a
// pixel before it writes it). Narrower ones are converted from the front in
// waves: each wave takes the next pixels not yet converted, as many as have
// their destination wholly before every source byte of the wave, so the
// pixels of a wave can go in any order and on any thread; the first few are
// converted from a copy. The storage no longer needed is then given back.
void CPixelEncoder::ConvertInPlace(CZYNTexture& texture, uint32_t jobs)
{
    uint8_t* data = texture.Data.data();
    if (m_DestUnit == m_SourceUnit) {
        m_DestData = data;
        Run(jobs);
    } else {
        const uint64_t pixels = texture.GetDataSize() / m_SourceUnit;
        const uint32_t threads = ThreadsFor(jobs);
        uint64_t begin = std::min<uint64_t>(pixels, kMinTaskPixels);
        const std::vector<uint8_t> first(data, data + begin * m_SourceUnit);
        ConvertRun(first.data(), data, 0, begin, threads);
        while (begin < pixels) {
            const uint64_t end = std::min(pixels, begin * m_SourceUnit / m_DestUnit);
            ConvertRun(data, data, begin, end, threads);
            begin = end;
        }
    }
    static_cast<CZYNTextureHeader&>(texture) = m_DestHeader;
    texture.Data.resize(m_DestHeader.GetDataSize());
    texture.Data.shrink_to_fit();
}

void CPixelEncoder::Run(uint32_t jobs)
{
    const CZYNTexture& src = m_Source;
    const uint32_t threads = ThreadsFor(jobs);
    if (IsFlat()) {
        // No image has padding, so all levels, members and faces form one run.
        ConvertRun(src.Data.data(), m_DestData, 0, src.GetDataSize() / m_SourceUnit, threads);
        return;
    }
    CollectImages();
    uint32_t dbx, dby, dbz;
    GetBlockDimensions(m_DestLayout.PixelFormat, dbx, dby, dbz);
    std::vector<STask> tasks;
    for (uint32_t index = 0; index < m_Images.size(); ++index) {
        const SImage& image = m_Images[index];
        const uint64_t rows = std::max<uint64_t>(dby, kMinTaskPixels / image.DestWidth);
        const uint64_t band = RoundUp(rows, dby);
        for (uint64_t y = 0; y < image.DestHeight; y += band)
            tasks.push_back({index, y, std::min<uint64_t>(image.DestHeight, y + band)});
    }
    ParallelFor(uint32_t(tasks.size()), threads, [&](uint32_t i) { RunTask(tasks[i]); });
}

void CPixelEncoder::CollectImages(bool levelZero)
{
    const CZYNTexture& src = m_Source;
    const bool destination = !m_Destination.Data.empty();
    uint32_t sbx, sby, sbz, dbx, dby, dbz;
    GetBlockDimensions(m_SourceLayout.PixelFormat, sbx, sby, sbz);
    GetBlockDimensions(m_DestLayout.PixelFormat, dbx, dby, dbz);
    m_Images.clear();
    src.ForEachImage(EImageOrder::LevelMajor, [&](uint32_t level, uint32_t member, uint32_t face) {
        for (uint32_t slice = 0; slice < src.GetDepth(level) && (level == 0 || !levelZero); ++slice) {
            SImage image;
            image.Source = src.GetDataPtr(level, member, face, slice);
            image.Destination = destination ? m_Destination.GetDataPtr(level, member, face, slice) : nullptr;
            image.Width = src.GetWidth(level);
            image.Height = src.GetHeight(level);
            image.SourceWidth = uint32_t(RoundUp(image.Width, sbx));
            image.SourceHeight = uint32_t(RoundUp(image.Height, sby));
            image.DestWidth = uint32_t(RoundUp(image.Width, dbx));
            image.DestHeight = uint32_t(RoundUp(image.Height, dby));
            if (!image.Source || (destination && !image.Destination))
                continue;
            m_Images.push_back(image);
        }
    });
}

void CPixelEncoder::AttachProbes(const std::vector<SValueProbe>& probes)
{
    for (const SValueProbe& probe : probes) {
        auto encoder = std::make_unique<CPixelEncoder>(m_Source, probe.Floats);
        if (encoder->GetErrors() || encoder->m_DestSpecial.Kind != ESpecialKind::None ||
            encoder->m_DestUnit > 4 * sizeof(float) || encoder->m_SourceUnit != m_SourceUnit ||
            encoder->m_SourceSpecial.Kind != m_SourceSpecial.Kind)
            continue;
        encoder->m_Visit = probe.Visit;
        m_Probes.push_back(std::move(encoder));
    }
}

void CPixelEncoder::VisitProbes(uint32_t jobs, bool levelZero)
{
    for (const auto& probe : m_Probes)
        probe->VisitAll(jobs, levelZero);
}

void CPixelEncoder::VisitAll(uint32_t jobs, bool levelZero)
{
    const uint32_t threads = ThreadsFor(jobs);
    if (IsFlat() && m_SourceSpecial.Kind == ESpecialKind::None && !levelZero) {
        const uint64_t total = m_Source.GetDataSize() / m_SourceUnit;
        const uint64_t share = RoundUp(std::max<uint64_t>(kMinTaskPixels, (total + 4ull * threads - 1) /
                                                                              (4ull * threads)),
                                       kChunk);
        ParallelFor(uint32_t((total + share - 1) / share), threads, [&](uint32_t i) {
            const uint64_t first = i * share, last = std::min(total, first + share);
            SRowPointers src;
            src.Plane[0] = const_cast<uint8_t*>(m_Source.Data.data()) + first * m_SourceUnit;
            for (uint64_t x0 = 0; x0 < last - first; x0 += kChunk)
                VisitSpan(src, 0, uint32_t(x0), uint32_t(std::min<uint64_t>(kChunk, last - first - x0)));
        });
        return;
    }
    // Images whose pixels are not one flat run, or some of them, go by bands
    // of their own rows.
    struct SBand {
        uint32_t Image, Begin, End;
    };
    CollectImages(levelZero);
    std::vector<SBand> bands;
    for (uint32_t index = 0; index < m_Images.size(); ++index) {
        const SImage& image = m_Images[index];
        const uint32_t rows = uint32_t(std::max<uint64_t>(1, kMinTaskPixels / std::max(1u, image.Width)));
        for (uint32_t y = 0; y < image.Height; y += rows)
            bands.push_back({index, y, std::min(image.Height, y + rows)});
    }
    ParallelFor(uint32_t(bands.size()), threads, [&](uint32_t i) {
        const SImage& image = m_Images[bands[i].Image];
        for (uint32_t y = bands[i].Begin; y < bands[i].End; ++y)
            for (uint32_t x0 = 0; x0 < image.Width; x0 += kChunk)
                VisitSpan(SourceRow(image, y), y, x0, std::min(kChunk, image.Width - x0));
    });
}

} // namespace

namespace {

CResult Refusal(uint32_t errors)
{
    return FailUnsupported(PixelEncoderErrorText(errors));
}

} // namespace

std::string PixelEncoderErrorText(uint32_t errors)
{
    static const struct {
        uint32_t Bit;
        const char* Text;
    } kTexts[] = {
        {PixelEncoderError::DuplicateChannel, "channel named twice"},
        {PixelEncoderError::ZeroWidth, "named channel of width 0"},
        {PixelEncoderError::WidthWithoutChannel, "width without a channel name"},
        {PixelEncoderError::ChannelAfterGap, "channel after an empty position"},
        {PixelEncoderError::NotByteSized, "texel not a whole number of bytes"},
        {PixelEncoderError::Unaddressable, "channel the conversion cannot address"},
        {PixelEncoderError::EmptyTexture, "texture without data"},
    };
    std::string text;
    for (const auto& entry : kTexts)
        if (errors & entry.Bit)
            text += (text.empty() ? "conversion: " : ", ") + std::string(entry.Text);
    return text;
}

CResult ConvertTextureInto(const CZYNTexture& source, const STranscodeOptions& options, CZYNTexture& out,
                           const std::vector<SValueProbe>& probes)
{
    if (source.GetNumMIPMaps() == 0 || source.GetNumArrayMembers() == 0 || source.GetNumFaces() == 0 ||
        source.Data.empty())
        return Refusal(PixelEncoderError::EmptyTexture);
    CPixelEncoder encoder(source, options);
    if (encoder.GetErrors())
        return Refusal(encoder.GetErrors());
    encoder.AttachProbes(probes);
    encoder.Convert(options.JobCount);
    out = std::move(encoder.GetDestination());
    return CResult::Success();
}

CResult ConvertTexture(CZYNTexture& texture, const STranscodeOptions& options, const std::vector<SValueProbe>& probes)
{
    if (texture.GetNumMIPMaps() == 0 || texture.GetNumArrayMembers() == 0 || texture.GetNumFaces() == 0 ||
        texture.Data.empty())
        return Refusal(PixelEncoderError::EmptyTexture);
    CPixelEncoder encoder(texture, options);
    if (encoder.GetErrors())
        return Refusal(encoder.GetErrors());
    encoder.AttachProbes(probes);
    if (encoder.CanConvertInPlace()) {
        encoder.ConvertInPlace(texture, options.JobCount);
        return CResult::Success();
    }
    if (encoder.CanWidenInPlace()) {
        encoder.ConvertWiderInPlace(texture, options.JobCount);
        return CResult::Success();
    }
    encoder.Convert(options.JobCount);
    CZYNTexture& converted = encoder.GetDestination();
    converted.SubTextures = std::move(texture.SubTextures);
    texture = std::move(converted);
    return CResult::Success();
}

bool ConvertsInOwnBuffer(const CZYNTexture& texture, const STranscodeOptions& options)
{
    const CPixelEncoder encoder(texture, options);
    return !encoder.GetErrors() && (encoder.CanConvertInPlace() || encoder.CanWidenInPlace());
}

void ProbeValues(const CZYNTexture& texture, const std::vector<SValueProbe>& probes, uint32_t jobs, bool levelZero)
{
    if (probes.empty() || texture.GetNumMIPMaps() == 0 || texture.GetNumArrayMembers() == 0 ||
        texture.GetNumFaces() == 0 || texture.Data.empty())
        return;
    CPixelEncoder encoder(texture, probes[0].Floats);
    if (encoder.GetErrors())
        return;
    encoder.AttachProbes(probes);
    encoder.VisitProbes(jobs, levelZero);
}

static_assert(CSpanConverter::kSpanPixels == kChunk, "a span is what the kernels convert at once");

struct CSpanConverter::SImpl {
    CZYNTexture Sample; // one pixel: the encoder reads its layout
    std::unique_ptr<CPixelEncoder> Encoder;
};

CSpanConverter::CSpanConverter(const CZYNTextureHeader& from, const STranscodeOptions& to) : m_Impl(new SImpl)
{
    CZYNTextureHeader header(from);
    header.Header.Width = header.Header.Height = header.Header.Depth = 1;
    header.Header.NumMIPMaps = header.Header.NumArrayMembers = header.Header.NumFaces = 1;
    m_Impl->Sample = CZYNTexture(header);
    if (m_Impl->Sample.Data.empty())
        return;
    m_Impl->Encoder = std::make_unique<CPixelEncoder>(m_Impl->Sample, to);
    if (m_Impl->Encoder->GetErrors() || !m_Impl->Encoder->ConvertsFlatSpans())
        m_Impl->Encoder.reset();
}

CSpanConverter::~CSpanConverter() = default;

bool CSpanConverter::Ok() const
{
    return m_Impl->Encoder != nullptr;
}

uint32_t CSpanConverter::SourceBytes() const
{
    return m_Impl->Encoder ? m_Impl->Encoder->SourceUnit() : 0;
}

uint32_t CSpanConverter::DestBytes() const
{
    return m_Impl->Encoder ? m_Impl->Encoder->DestUnit() : 0;
}

void CSpanConverter::Convert(const uint8_t* source, uint8_t* destination, uint32_t n) const
{
    m_Impl->Encoder->ConvertSpan(source, destination, n);
}

} // namespace zyntexture
