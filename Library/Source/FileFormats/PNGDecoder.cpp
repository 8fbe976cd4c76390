#include "FileFormats/PNGDecoder.h"

#include "TestHooks.h"

#include "Core/ByteOrder.h"
#include "Core/CheckedMath.h"
#include "ZYNTexLib/WorkerPool.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <type_traits>
#include <vector>

#include <zlib.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#define ZYN_PNG_SSE2 1
#endif

namespace zyntexture {
namespace {

std::atomic<bool> gDirectDecoding{true};

// ---------------------------------------------------------------------------
// Row filters. Every routine reads raw[k] before it writes cur[k], walking
// forwards, so raw may start inside cur's row (the in-place layout, where each
// filtered row sits a few bytes after where its decoded row goes).

inline uint8_t Paeth(int a, int b, int c)
{
    // |p - a|, |p - b|, |p - c| for p = a + b - c; ties go to a, then b.
    int pa = std::abs(b - c);
    const int pb = std::abs(a - c);
    const int pc = std::abs(a + b - 2 * c);
    if (pb < pa) {
        pa = pb;
        a = b;
    }
    return uint8_t(pc < pa ? c : a);
}

// Bpp 0: the pixel size is only known at run time.
template <uint32_t Bpp>
void UnfilterPlain(uint8_t filter, uint32_t runtimeBpp, const uint8_t* raw, const uint8_t* prior, uint8_t* cur,
                   size_t n)
{
    const size_t bpp = std::min<size_t>(Bpp ? Bpp : runtimeBpp, n);
    switch (filter) {
    case 1:
        for (size_t k = 0; k < bpp; ++k)
            cur[k] = raw[k];
        for (size_t k = bpp; k < n; ++k)
            cur[k] = uint8_t(raw[k] + cur[k - bpp]);
        break;
    case 2:
        for (size_t k = 0; k < n; ++k)
            cur[k] = uint8_t(raw[k] + prior[k]);
        break;
    case 3:
        if (!prior) {
            for (size_t k = 0; k < bpp; ++k)
                cur[k] = raw[k];
            for (size_t k = bpp; k < n; ++k)
                cur[k] = uint8_t(raw[k] + (cur[k - bpp] >> 1));
            break;
        }
        for (size_t k = 0; k < bpp; ++k)
            cur[k] = uint8_t(raw[k] + (prior[k] >> 1));
        for (size_t k = bpp; k < n; ++k)
            cur[k] = uint8_t(raw[k] + ((prior[k] + cur[k - bpp]) >> 1));
        break;
    case 4:
        for (size_t k = 0; k < bpp; ++k)
            cur[k] = uint8_t(raw[k] + prior[k]);
        for (size_t k = bpp; k < n; ++k)
            cur[k] = uint8_t(raw[k] + Paeth(cur[k - bpp], prior[k], prior[k - bpp]));
        break;
    default:
        std::memmove(cur, raw, n);
        break;
    }
}

#if ZYN_PNG_SSE2
// One pixel per step in the low bytes of a register (libpng's approach): the
// left neighbour of each pixel is the result of the step before.
template <uint32_t Bpp>
__m128i LoadPixel(const uint8_t* p)
{
    uint64_t bits = 0;
    std::memcpy(&bits, p, Bpp);
    return _mm_cvtsi64_si128(int64_t(bits));
}

template <uint32_t Bpp>
void StorePixel(uint8_t* p, __m128i v)
{
    if constexpr (Bpp == 6) { // two whole stores rather than a byte copy
        const uint32_t low = uint32_t(_mm_cvtsi128_si32(v));
        const uint16_t high = uint16_t(_mm_extract_epi16(v, 2));
        std::memcpy(p, &low, 4);
        std::memcpy(p + 4, &high, 2);
    } else {
        const uint64_t bits = uint64_t(_mm_cvtsi128_si64(v));
        std::memcpy(p, &bits, Bpp);
    }
}

inline __m128i Abs16(__m128i v)
{
    return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v));
}

inline __m128i Select(__m128i mask, __m128i ifTrue, __m128i ifFalse)
{
    return _mm_or_si128(_mm_and_si128(mask, ifTrue), _mm_andnot_si128(mask, ifFalse));
}

// Calls step(k, interior) for each pixel at byte k. Interior pixels (all but
// the last of a row) may read more bytes than the pixel has (the next
// pixel's): three- and six-byte pixels load as four and eight bytes, which is
// much faster. Three-byte pixels also store four bytes: the extra byte is
// overwritten by the next pixel, and in place it only ever lands on a
// filtered byte already read.
template <uint32_t Bpp>
constexpr uint32_t kLoadBytes = Bpp == 3 ? 4 : Bpp == 6 ? 8 : Bpp;
template <uint32_t Bpp>
constexpr uint32_t kStoreBytes = Bpp == 3 ? 4 : Bpp;

template <uint32_t Bpp, typename Step>
void ForEachPixel(size_t n, Step&& step)
{
    const size_t pixels = n / Bpp;
    size_t k = 0;
    for (size_t i = 1; i < pixels; ++i, k += Bpp)
        step(k, std::true_type());
    if (pixels)
        step(k, std::false_type());
}

// Average and Paeth: predict(a, b) gets the left and upper pixels in 16-bit
// lanes and returns the prediction.
template <uint32_t Bpp, typename Predict>
void UnfilterWide(const uint8_t* raw, const uint8_t* prior, uint8_t* cur, size_t n, Predict&& predict)
{
    const __m128i zero = _mm_setzero_si128(), low = _mm_set1_epi16(0xFF);
    __m128i a = zero;
    ForEachPixel<Bpp>(n, [&](size_t k, auto interior) {
        constexpr uint32_t L = interior ? kLoadBytes<Bpp> : Bpp, S = interior ? kStoreBytes<Bpp> : Bpp;
        const __m128i b = _mm_unpacklo_epi8(LoadPixel<L>(prior + k), zero);
        const __m128i x = _mm_unpacklo_epi8(LoadPixel<L>(raw + k), zero);
        a = _mm_and_si128(_mm_add_epi16(x, predict(a, b)), low);
        StorePixel<S>(cur + k, _mm_packus_epi16(a, a));
    });
}

template <uint32_t Bpp>
void UnfilterSSE2(uint8_t filter, const uint8_t* raw, const uint8_t* prior, uint8_t* cur, size_t n)
{
    switch (filter) {
    case 1: {
        __m128i a = _mm_setzero_si128();
        ForEachPixel<Bpp>(n, [&](size_t k, auto interior) {
            constexpr uint32_t L = interior ? kLoadBytes<Bpp> : Bpp, S = interior ? kStoreBytes<Bpp> : Bpp;
            a = _mm_add_epi8(LoadPixel<L>(raw + k), a);
            StorePixel<S>(cur + k, a);
        });
        break;
    }
    case 2: {
        size_t k = 0;
        for (; k + 16 <= n; k += 16) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(raw + k));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prior + k));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(cur + k), _mm_add_epi8(x, b));
        }
        for (; k < n; ++k)
            cur[k] = uint8_t(raw[k] + prior[k]);
        break;
    }
    case 3:
        UnfilterWide<Bpp>(raw, prior, cur, n,
                          [](__m128i a, __m128i b) { return _mm_srli_epi16(_mm_add_epi16(a, b), 1); });
        break;
    case 4: {
        __m128i c = _mm_setzero_si128(); // upper left
        UnfilterWide<Bpp>(raw, prior, cur, n, [&c](__m128i a, __m128i b) {
            const __m128i pa0 = _mm_sub_epi16(b, c); // p - a
            const __m128i pb0 = _mm_sub_epi16(a, c); // p - b
            const __m128i pa = Abs16(pa0), pb = Abs16(pb0), pc = Abs16(_mm_add_epi16(pa0, pb0));
            const __m128i smallest = _mm_min_epi16(pc, _mm_min_epi16(pa, pb));
            const __m128i nearest =
                Select(_mm_cmpeq_epi16(smallest, pa), a, Select(_mm_cmpeq_epi16(smallest, pb), b, c));
            c = b;
            return nearest;
        });
        break;
    }
    default:
        std::memmove(cur, raw, n);
        break;
    }
}
#endif

template <uint32_t Bpp>
void Unfilter(uint8_t filter, uint32_t bpp, const uint8_t* raw, const uint8_t* prior, uint8_t* cur, size_t n, bool simd)
{
    // The first row has no row above: its Up is None and its Paeth is Sub.
    if (!prior && filter == 2)
        filter = 0;
    else if (!prior && filter == 4)
        filter = 1;
#if ZYN_PNG_SSE2
    // The first row's Average is left to the plain code.
    if constexpr (Bpp >= 3) {
        if (simd && n % Bpp == 0 && (prior || filter != 3)) {
            UnfilterSSE2<Bpp>(filter, raw, prior, cur, n);
            return;
        }
    }
#endif
    (void)simd;
    UnfilterPlain<Bpp>(filter, bpp, raw, prior, cur, n);
}

// ---------------------------------------------------------------------------
// File structure.

struct SSpan {
    const uint8_t* Data;
    size_t Size;
};

struct SLayout {
    SPNGImage Image;
    size_t RowBytes = 0;
    std::vector<SSpan> Data; // the IDAT payloads, in order
};

constexpr uint32_t ChunkType(const char (&name)[5])
{
    return uint32_t(uint8_t(name[0])) << 24 | uint32_t(uint8_t(name[1])) << 16 | uint32_t(uint8_t(name[2])) << 8 |
           uint8_t(name[3]);
}

// The header of a file this decoder takes, with the limits stb_image applies.
bool ReadHeader(const uint8_t* p, SPNGImage& image)
{
    const uint32_t width = LoadBE32(p), height = LoadBE32(p + 4);
    const uint8_t depth = p[8], colour = p[9];
    if (width == 0 || height == 0)
        return false;
    if ((depth != 8 && depth != 16) || (colour != 0 && colour != 2 && colour != 4 && colour != 6))
        return false;
    if (p[10] != 0 || p[11] != 0 || p[12] != 0) // compression, filter method, interlace
        return false;
    image.Width = width;
    image.Height = height;
    image.Channels = (colour & 2 ? 3u : 1u) + (colour & 4 ? 1u : 0u);
    image.SampleBytes = depth / 8u;
    return PNGSizeWithinLimits(width, height, image.Channels);
}

// Walks the chunks up to IEND. Every chunk, its checksum included, must lie
// inside the file; checksums themselves are not compared (stb_image does not).
bool ReadLayout(const uint8_t* f, size_t size, SLayout& layout)
{
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size < 8 || std::memcmp(f, kSignature, 8) != 0)
        return false;
    uint64_t dataBytes = 0;
    for (size_t at = 8;;) {
        if (size - at < 12)
            return false;
        const uint32_t length = LoadBE32(f + at), type = LoadBE32(f + at + 4);
        if (length > size - at - 12)
            return false;
        const uint8_t* data = f + at + 8;
        if (at == 8) {
            if (type != ChunkType("IHDR") || length != 13 || !ReadHeader(data, layout.Image))
                return false;
        } else if (type == ChunkType("IDAT")) {
            dataBytes += length;
            if (length)
                layout.Data.push_back({data, length});
        } else if (type == ChunkType("IEND")) {
            break;
        } else if (type == ChunkType("IHDR") || type == ChunkType("PLTE") || type == ChunkType("tRNS") ||
                   type == ChunkType("CgBI") || !(f[at + 4] & 0x20)) {
            return false; // stb_image's to judge, as are unknown critical chunks
        }
        at += 12 + size_t(length);
    }
    layout.RowBytes = size_t(layout.Image.Width) * layout.Image.Channels * layout.Image.SampleBytes;
    return !layout.Data.empty() && dataBytes <= uint64_t(std::numeric_limits<int32_t>::max());
}

// ---------------------------------------------------------------------------
// Inflating and unfiltering, one behind the other.

struct SProgress {
    std::mutex Mutex;
    std::condition_variable Changed;
    size_t Bytes = 0; // inflated bytes the unfiltering may use
    bool Finished = false;
    std::atomic<bool> Failed{false};

    void Publish(size_t bytes, bool finished)
    {
        {
            const std::lock_guard<std::mutex> lock(Mutex);
            Bytes = bytes;
            Finished = Finished || finished;
        }
        Changed.notify_one();
    }

    size_t WaitFor(size_t bytes)
    {
        std::unique_lock<std::mutex> lock(Mutex);
        Changed.wait(lock, [&] { return Bytes >= bytes || Finished; });
        return Bytes;
    }
};

// Output handed over at a time: small enough that the unfiltering follows
// closely, large enough that zlib's window copy after each call stays cheap.
constexpr size_t kInflateStep = size_t(512) << 10;
// What a stream may produce after the image before it is left to stb_image.
constexpr uint64_t kMaxTrailingBytes = uint64_t(1) << 20;

// The zlib header stb_image accepts: deflate, no preset dictionary.
bool ZlibHeaderOk(uint8_t cmf, uint8_t flg)
{
    return (uint32_t(cmf) * 256 + flg) % 31 == 0 && !(flg & 32) && (cmf & 15) == 8;
}

// Inflates the image data into out[0, outSize). The stream must end (its
// final block) after at least outSize bytes, as stb_image requires; a few more
// bytes after the image are allowed and checked, as stb_image does.
bool Inflate(const std::vector<SSpan>& spans, uint8_t* out, size_t outSize, SProgress& progress)
{
    // The two header bytes may sit in different chunks.
    uint8_t header[2];
    size_t span = 0, offset = 0;
    for (uint8_t& b : header) {
        while (span < spans.size() && offset == spans[span].Size)
            ++span, offset = 0;
        if (span == spans.size())
            return false;
        b = spans[span].Data[offset++];
    }
    if (!ZlibHeaderOk(header[0], header[1]))
        return false;

    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK)
        return false;
    std::vector<uint8_t> trailing;
    int result = Z_OK;
    while (!progress.Failed.load(std::memory_order_relaxed)) {
        if (z.avail_in == 0) {
            if (span == spans.size())
                break;
            z.next_in = const_cast<Bytef*>(spans[span].Data + offset);
            z.avail_in = uInt(spans[span].Size - offset);
            ++span, offset = 0;
        }
        const uint64_t produced = z.total_out;
        if (produced < outSize) {
            z.next_out = out + produced;
            z.avail_out = uInt(std::min<uint64_t>(kInflateStep, outSize - produced));
        } else {
            if (produced - outSize >= kMaxTrailingBytes)
                break;
            trailing.resize(64 << 10);
            z.next_out = trailing.data();
            z.avail_out = uInt(trailing.size());
        }
        result = inflate(&z, Z_NO_FLUSH);
        if (produced < outSize)
            progress.Publish(size_t(std::min<uint64_t>(z.total_out, outSize)), false);
        if (result == Z_STREAM_END)
            break;
        if (result != Z_OK && !(result == Z_BUF_ERROR && z.avail_in == 0))
            break;
    }
    const bool ok = result == Z_STREAM_END && z.total_out >= outSize;
    inflateEnd(&z);
    return ok;
}

void SwapBytes16(uint8_t* p, size_t n)
{
    for (size_t i = 0; i + 1 < n; i += 2) {
        const uint8_t t = p[i];
        p[i] = p[i + 1];
        p[i + 1] = t;
    }
}

// Row y's filtered bytes start at y * (rowBytes + 1), its decoded bytes go to
// y * rowBytes: each decoded row lands at or before its filtered bytes and
// after the row above, which the next row still reads. 16-bit samples turn to
// native order one row behind, once the row below no longer needs them.
bool UnfilterRows(uint8_t* buffer, const SLayout& layout, SProgress& progress)
{
    const size_t n = layout.RowBytes;
    const uint32_t bpp = layout.Image.Channels * layout.Image.SampleBytes;
    const bool swap = layout.Image.SampleBytes == 2;
    size_t available = 0;
    for (size_t y = 0; y < layout.Image.Height; ++y) {
        const size_t needed = (y + 1) * (n + 1);
        if (available < needed && (available = progress.WaitFor(needed)) < needed)
            return false;
        if (progress.Failed.load(std::memory_order_relaxed))
            return false;
        const uint8_t* raw = buffer + y * (n + 1);
        uint8_t* cur = buffer + y * n;
        if (!UnfilterPNGRow(raw[0], bpp, raw + 1, y ? cur - n : nullptr, cur, n)) {
            progress.Failed = true;
            return false;
        }
        if (swap && y)
            SwapBytes16(cur - n, n);
    }
    if (swap)
        SwapBytes16(buffer + (layout.Image.Height - 1) * n, n);
    return true;
}

// Below this many filtered bytes a second thread costs more than it saves.
constexpr size_t kThreadedBytes = size_t(4) << 20;

} // namespace

bool PNGSizeWithinLimits(uint32_t width, uint32_t height, uint32_t channels)
{
    constexpr uint32_t kMaxDimension = 1u << 24;
    return width <= kMaxDimension && height <= kMaxDimension && (1u << 30) / width / channels >= height;
}

bool UnfilterPNGRow(uint8_t filter, uint32_t bpp, const uint8_t* raw, const uint8_t* prior, uint8_t* cur,
                    size_t rowBytes, bool simd)
{
    if (filter > 4 || bpp == 0 || bpp > 8)
        return false;
    switch (bpp) {
    case 1: Unfilter<1>(filter, bpp, raw, prior, cur, rowBytes, simd); break;
    case 2: Unfilter<2>(filter, bpp, raw, prior, cur, rowBytes, simd); break;
    case 3: Unfilter<3>(filter, bpp, raw, prior, cur, rowBytes, simd); break;
    case 4: Unfilter<4>(filter, bpp, raw, prior, cur, rowBytes, simd); break;
    case 6: Unfilter<6>(filter, bpp, raw, prior, cur, rowBytes, simd); break;
    case 8: Unfilter<8>(filter, bpp, raw, prior, cur, rowBytes, simd); break;
    default: Unfilter<0>(filter, bpp, raw, prior, cur, rowBytes, false); break;
    }
    return true;
}

bool DecodePNGDirect(const uint8_t* file, size_t size, uint64_t maxDecodedBytes, CTextureBuffer& out,
                     SPNGImage& image)
{
    SLayout layout;
    if (!ReadLayout(file, size, layout))
        return false;
    uint64_t decoded = 0, filtered = 0;
    if (!(CheckedU64(layout.RowBytes) * layout.Image.Height).Get(decoded) || decoded > maxDecodedBytes ||
        !(CheckedU64(layout.RowBytes + 1) * layout.Image.Height).Get(filtered) || filtered > out.max_size())
        return false;
    // No huge-page advice here: the kernel compacts memory for such faults
    // (its default for advised ranges), which on a machine short of free
    // memory costs more than the small-page faults it saves.
    out.resize(size_t(filtered));

    SProgress progress;
    bool inflated = false, unfiltered = false;
    ParallelFor(2, filtered < kThreadedBytes ? 1 : 2, [&](uint32_t part) {
        if (part == 0) {
            inflated = Inflate(layout.Data, out.data(), out.size(), progress);
            if (!inflated)
                progress.Failed = true;
            progress.Publish(inflated ? out.size() : 0, true);
        } else {
            unfiltered = UnfilterRows(out.data(), layout, progress);
        }
    });
    if (!inflated || !unfiltered)
        return false;
    out.resize(size_t(decoded));
    image = layout.Image;
    return true;
}

void SetPNGDirectDecodingForTesting(bool enabled)
{
    gDirectDecoding = enabled;
}

bool PNGDirectDecodingEnabled()
{
    return gDirectDecoding;
}

} // namespace zyntexture
