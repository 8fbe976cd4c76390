#include "Codecs/ZYNTC/ZYNTCCompressor.h"

#include "Codecs/ZYNTC/amtc/AmtcImage.h"
#include "ZYNTexLib/WorkerPool.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>

namespace zyntexture {
namespace {

// Modulation values 0 to 3 map to colour B's weight in eighths. kWeightFractions holds the same
// weights divided by 8, for example 3/8 = 0.375.
const uint32_t kWeights[4] = {0, 3, 5, 8};
const float kWeightFractions[4] = {0.0f, 0.375f, 0.625f, 1.0f};

// Channel c = 0 is red, in the low byte, and c = 3 is alpha.
inline int Channel(uint32_t colour, int c)
{
    return int((colour >> (8 * c)) & 255);
}

// The largest possible sum is 4 x 255² = 260100, so a uint32_t holds it.
inline uint32_t Distance(uint32_t x, uint32_t y)
{
    uint32_t sum = 0;
    for (int c = 0; c < 4; ++c) {
        const int d = Channel(x, c) - Channel(y, c);
        sum += uint32_t(d * d);
    }
    return sum;
}

// Alpha is ignored. The weights add up to 100, so the result stays within 0 to 255; pure green
// gives 59 x 255 / 100 = 150. It only orders a block's two colours.
inline uint32_t Luma(uint32_t colour)
{
    return (30u * uint32_t(Channel(colour, 0)) + 59u * uint32_t(Channel(colour, 1)) +
            11u * uint32_t(Channel(colour, 2))) /
           100u;
}

// Clamped to 0 to 255 and truncated; anything that is not a number gives 0.
inline uint32_t ToByte(float v)
{
    // Comparisons with NaN are false, so NaN falls through to 0. Also, 254.9 gives 254 and 300
    // gives 255.
    return v > 0.0f ? (v < 255.0f ? uint32_t(v) : 255u) : 0u;
}

// A pixel mixed from two upscaled colours with a weight in eighths, as the
// decoder blends.
inline uint32_t Blend(uint32_t a, uint32_t b, uint32_t w)
{
    // For each channel this computes (a x 8 + (b − a) x w) >> 3. With w = 0 it gives a and with w
    // = 8 it gives b. With a = 0, b = 255, w = 3 it gives 765 >> 3 = 95. For w ≤ 8 the sum is
    // never negative, so the shift is a plain floor.
    uint32_t out = 0;
    for (int c = 0; c < 4; ++c)
        out |= uint32_t((Channel(a, c) * 8 + (Channel(b, c) - Channel(a, c)) * int(w)) >> 3) << (8 * c);
    return out;
}

// The pair of pixels furthest apart (squared RGBA distance). Pairs are taken
// in order of i, then j > i, and only a strictly larger distance replaces
// the best, so ties keep the earliest pair and a uniform set gives pixel 0
// twice.
void PickExtremeColours(const uint32_t* pixels, uint32_t count, uint32_t& first, uint32_t& second)
{
    // Every distance of the set is reached from both of its pixels, so the
    // first row whose largest distance is the overall largest is the first
    // pixel of the first such pair. The rows run over a fixed 64 entries
    // (the unused ones repeat pixel 0, adding no new distance) with 16-bit
    // channels, which the compiler turns into vector multiply-adds.
    int16_t ch[4][64];
    // Channel differences stay within ±255, so they fit in int16_t, and their squares summed over
    // four channels fit in int32_t.
    for (uint32_t i = 0; i < 64; ++i)
        for (int c = 0; c < 4; ++c)
            ch[c][i] = int16_t(Channel(pixels[i < count ? i : 0], c));
    int32_t rowBest[64];
    int32_t best = 0;
    for (uint32_t i = 0; i < count; ++i) {
        int32_t m = 0;
        const int16_t r = ch[0][i], g = ch[1][i], b = ch[2][i], a = ch[3][i];
        for (uint32_t j = 0; j < 64; ++j) {
            const int16_t d0 = int16_t(r - ch[0][j]), d1 = int16_t(g - ch[1][j]);
            const int16_t d2 = int16_t(b - ch[2][j]), d3 = int16_t(a - ch[3][j]);
            const int32_t d = int32_t(d0) * d0 + int32_t(d1) * d1 + int32_t(d2) * d2 + int32_t(d3) * d3;
            m = d > m ? d : m;
        }
        rowBest[i] = m;
        best = std::max(best, m);
    }
    // A best of 0 means every pixel is identical, and both indices stay 0.
    first = second = 0;
    if (best == 0)
        return;
    // Distance recomputes the squared distance exactly, so it matches the int32_t row maximum. The
    // partner search only needs to look past i.
    for (uint32_t i = 0; i < count; ++i)
        if (rowBest[i] == best)
            for (uint32_t j = i + 1; j < count; ++j)
                if (Distance(pixels[i], pixels[j]) == uint32_t(best)) {
                    first = i;
                    second = j;
                    return;
                }
}

} // namespace

// The thread count is the smallest of count, jobLimit (or the pool size when jobLimit is 0) and
// the pool size. For example, 3 rows with an 8-thread pool give 3 jobs, and 0 rows give none. Each
// job takes rows from a shared counter. Relaxed ordering is enough there, because fetch_add still
// gives each index out exactly once.
void ParallelForRows(uint32_t count, uint32_t jobLimit, const std::function<void(uint32_t)>& fn)
{
    const uint32_t poolThreads = CWorkerPool::GetInstance().GetThreadCount();
    const uint32_t threads = std::min(count, jobLimit == 0 ? poolThreads : std::min(jobLimit, poolThreads));
    std::atomic<uint32_t> next{0};
    ParallelFor(threads, threads, [&](uint32_t) {
        for (uint32_t row = next.fetch_add(1, std::memory_order_relaxed); row < count;
             row = next.fetch_add(1, std::memory_order_relaxed))
            fn(row);
    });
}

// There are width / blockWidth block columns and height / 4 block rows. m_Working takes 8 bytes
// per block, holding colours A and B with 4 channels each.
ZYNTCCompressor::ZYNTCCompressor(const uint8_t* source, uint32_t width, uint32_t height, uint32_t blockWidth,
                                 bool versionII, uint32_t jobLimit)
    : m_Width(width), m_Height(height), m_NX(width / blockWidth), m_NY(height / 4), m_BW(blockWidth),
      m_VersionII(versionII), m_Source(size_t(width) * height), m_ColourA(size_t(m_NX) * m_NY),
      m_ColourB(size_t(m_NX) * m_NY), m_UpscaledA(size_t(width) * height), m_UpscaledB(size_t(width) * height),
      m_BlockError(m_ColourA.size()), m_Working(m_ColourA.size() * 8), m_Columns(width)
{
    // One band is a block row: 4 pixel rows of width pixels of 4 bytes. Copying band by band on
    // the pool writes each band from a pool thread.
    const size_t bandBytes = size_t(width) * 4 * 4;
    ParallelForRows(m_NY, jobLimit, [&](uint32_t by) {
        std::memcpy(reinterpret_cast<uint8_t*>(m_Source.data()) + by * bandBytes, source + by * bandBytes, bandBytes);
    });
    // Shifting by half a block width, with wrap, centres the interpolation on block centres. For
    // width 16 and blockWidth 4, px 0 gives u = 14, so Left 3, Right 0, Offset 2. px 2 gives u =
    // 0, so Left 0, Right 1, Offset 0: the pixel sits on block 0's centre.
    for (uint32_t px = 0; px < width; ++px) {
        const uint32_t u = (px + width - blockWidth / 2) % width;
        m_Columns[px] = {u / blockWidth, (u / blockWidth + 1) % m_NX, u % blockWidth};
    }
    // m_Hard exists only for ZYNTC II. Its readers are reached only when m_VersionII is set.
    if (versionII)
        m_Hard.assign(m_ColourA.size(), 0);
}

// Calls the given per-block member on every block, one block row per task.
void ZYNTCCompressor::ForEachBlockRow(uint32_t jobLimit, void (ZYNTCCompressor::*step)(uint32_t, uint32_t))
{
    // Each block's step reads shared inputs and writes only that block, so
    // any split over rows gives the same bytes.
    ParallelForRows(m_NY, jobLimit, [this, step](uint32_t by) {
        for (uint32_t bx = 0; bx < m_NX; ++bx)
            (this->*step)(bx, by);
    });
}

// The wide 8 x 8 window starts 2 pixels up and left of the block and wraps. For block (0, 0) it
// reads rows H−2, H−1 and 0 to 5. Adding twice the side first keeps the unsigned sum from going
// below zero before the modulo.
void ZYNTCCompressor::InitialBlockColours(uint32_t bx, uint32_t by, bool wideNeighbourhood)
{
    uint32_t pixels[64];
    uint32_t count = 0;
    if (m_BW == 4 && wideNeighbourhood) {
        for (uint32_t y = 0; y < 8; ++y) {
            const size_t row = size_t((by * 4 + y + m_Height * 2 - 2) % m_Height) * m_Width;
            for (uint32_t x = 0; x < 8; ++x)
                pixels[count++] = m_Source[row + (bx * 4 + x + m_Width * 2 - 2) % m_Width];
        }
    } else {
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < m_BW; ++x)
                pixels[count++] = m_Source[PixelIndex(bx, by, x, y)];
    }
    uint32_t i = 0, j = 0;
    PickExtremeColours(pixels, count, i, j);
    uint32_t a = pixels[i], b = pixels[j];
    const uint32_t la = Luma(a), lb = Luma(b);
    // Colour A is the one with the lower luma, with the packed value breaking ties. This makes the
    // result independent of which pixel of the pair came first.
    if (la > lb || (la == lb && a > b))
        std::swap(a, b);
    m_ColourA[BlockIndex(bx, by)] = a;
    m_ColourB[BlockIndex(bx, by)] = b;
}

// This runs serially on the initial colours. RunIteration never recomputes it, so the flags keep
// the initial choice.
void ZYNTCCompressor::ComputeHardTransitions()
{
    for (uint32_t by = 0; by < m_NY; ++by)
        for (uint32_t bx = 0; bx < m_NX; ++bx) {
            const size_t self = BlockIndex(bx, by);
            const size_t right = BlockIndex((bx + 1) % m_NX, by), below = BlockIndex(bx, (by + 1) % m_NY);
            const uint32_t own = Distance(m_ColourA[self], m_ColourB[self]) / 4;
            const uint32_t r = std::min(Distance(m_ColourA[self], m_ColourA[right]),
                                        Distance(m_ColourB[self], m_ColourB[right]));
            const uint32_t d = std::min(Distance(m_ColourA[self], m_ColourA[below]),
                                        Distance(m_ColourB[self], m_ColourB[below]));
            // A block is flagged when the closer colour match to its right or lower neighbour
            // (wrapping) is further than both a quarter of its own A–B distance and 4095. For
            // example, an own distance of 40000 sets the bar at 10000.
            m_Hard[self] = std::max(r, d) > std::max(own, 4095u) ? 1 : 0;
        }
}

// The order matters: SelectModulation reads m_UpscaledA/B, which UpscaleColours fills from the
// chosen colours.
void ZYNTCCompressor::Initialise(bool wideNeighbourhood, uint32_t jobLimit)
{
    ParallelForRows(m_NY, jobLimit, [this, wideNeighbourhood](uint32_t by) {
        for (uint32_t bx = 0; bx < m_NX; ++bx)
            InitialBlockColours(bx, by, wideNeighbourhood);
    });
    if (m_VersionII)
        ComputeHardTransitions();
    UpscaleColours(jobLimit);
    ForEachBlockRow(jobLimit, &ZYNTCCompressor::SelectModulation);
}

// Shifting by 2 rows, half a block's height, centres the vertical interpolation. With H = 8, py 0
// gives v = 6, so pr = 1, rr = 0 (wrapped) and ly = 2.
void ZYNTCCompressor::UpscaleRows(uint32_t firstRow, uint32_t endRow)
{
    // The decoder's bilinear upscale of the 5-5-5-4 bit working colours,
    // centred on each block, wrapping at the edges.
    const bool two = m_BW == 8;
    for (uint32_t py = firstRow; py < endRow; ++py) {
        const uint32_t v = (py + m_Height - 2) % m_Height;
        const uint32_t pr = v / 4, rr = (pr + 1) % m_NY, ly = v % 4;
        const uint8_t* rowP = &m_Working[BlockIndex(0, pr) * 8];
        const uint8_t* rowR = &m_Working[BlockIndex(0, rr) * 8];
        for (uint32_t px = 0; px < m_Width; ++px) {
            const SColumn& col = m_Columns[px];
            const uint32_t lx = col.Offset;
            const uint8_t* p = rowP + size_t(col.Left) * 8;
            const uint8_t* q = rowP + size_t(col.Right) * 8;
            const uint8_t* r = rowR + size_t(col.Left) * 8;
            const uint8_t* s = rowR + size_t(col.Right) * 8;
            uint32_t colours[2] = {0, 0};
            for (int ab = 0; ab < 2; ++ab)
                for (int c = 0; c < 4; ++c) {
                    const int i = ab * 4 + c;
                    colours[ab] |= uint32_t(UpscaleChannel(p[i], q[i], r[i], s[i], lx, ly, c, two)) << (8 * c);
                }
            m_UpscaledA[size_t(py) * m_Width + px] = colours[0];
            m_UpscaledB[size_t(py) * m_Width + px] = colours[1];
        }
    }
}

// The second pass must wait for the first. Each pixel row reads working colours from two block
// rows and two block columns, which other tasks write in the first pass.
void ZYNTCCompressor::UpscaleColours(uint32_t jobLimit)
{
    // What the decoder will see of each block's colours: the packed fields
    // expanded to the working bits.
    ParallelForRows(m_NY, jobLimit, [this](uint32_t by) {
        // BlockIndex(0, by + 1) is the end of row by. For the last row it equals the block count.
        for (size_t b = BlockIndex(0, by); b < BlockIndex(0, by + 1); ++b)
            UnpackBlockColours(m_VersionII, PackBlockColours(m_VersionII, m_ColourA[b], m_ColourB[b]),
                               &m_Working[b * 8]);
    });
    ParallelForRows(m_NY, jobLimit, [this](uint32_t by) { UpscaleRows(by * 4, by * 4 + 4); });
}

// The residual is measured against the upscaled model, so it includes the neighbours' colours.
// Regressing r ≈ da + (db − da) x w over the block's pixels gives the shifts da to A and db to B
// that best explain it.
void ZYNTCCompressor::OptimiseColours(uint32_t bx, uint32_t by)
{
    const size_t block = BlockIndex(bx, by);
    const uint32_t n = m_BW * 4;
    float weights[32];
    RefinementWeights(block, weights);
    float wSum = 0, w2Sum = 0, rSum[4] = {}, rwSum[4] = {};
    for (uint32_t y = 0, k = 0; y < 4; ++y)
        for (uint32_t x = 0; x < m_BW; ++x, ++k) {
            const size_t p = PixelIndex(bx, by, x, y);
            const float w = weights[k];
            for (int c = 0; c < 4; ++c) {
                const float r = float(Channel(m_Source[p], c)) - (1.0f - w) * float(Channel(m_UpscaledA[p], c)) -
                                w * float(Channel(m_UpscaledB[p], c));
                rSum[c] += r;
                rwSum[c] += r * w;
            }
            wSum += w;
            w2Sum += w * w;
        }
    const float inv = 1.0f / float(n);
    const float wMean = wSum * inv, w2Mean = w2Sum * inv;
    float rMean[4], rwMean[4];
    for (int c = 0; c < 4; ++c) {
        rMean[c] = rSum[c] * inv;
        rwMean[c] = rwSum[c] * inv;
    }
    const float residual = rMean[0] * rMean[0] + rMean[1] * rMean[1] + rMean[2] * rMean[2] + rMean[3] * rMean[3];
    // If the squared mean residual is below 128 for 8-wide blocks or 32 for 4-wide blocks, the
    // colours are left unchanged.
    if (residual < (m_BW == 8 ? 128.0f : 32.0f))
        return;
    float a[4], b[4];
    for (int c = 0; c < 4; ++c) {
        a[c] = float(Channel(m_ColourA[block], c));
        b[c] = float(Channel(m_ColourB[block], c));
    }
    const float var = w2Mean - wMean * wMean;
    // With all weights equal, the slope cannot be fitted. Both colours take their share of the
    // mean residual, and then each is pulled half of the remaining gap toward the other, scaled by
    // how little it is used. For wMean 0, a = 100, b = 200 and rMean = 10, this gives a = 110 and
    // b = 200 − 90 / 2 = 155.
    if (double(var) < 1e-10) {
        float a1[4], b1[4];
        for (int c = 0; c < 4; ++c) {
            a1[c] = std::clamp(a[c] + (1.0f - wMean) * rMean[c], 0.0f, 255.0f);
            b1[c] = std::clamp(b[c] + wMean * rMean[c], 0.0f, 255.0f);
            float d = b1[c] - a1[c];
            if (d > -1.0f && d < 1.0f)
                d = 0.0f;
            a[c] = a1[c] + d * wMean / 2.0f;
            b[c] = b1[c] - d * (1.0f - wMean) / 2.0f;
        }
    } else {
        const float invVar = 1.0f / var;
        for (int c = 0; c < 4; ++c) {
            // The slope is cov(r, w) / var(w), and the intercept is da. Each shift is clamped to
            // ±100 per channel.
            const float slope = (rwMean[c] - rMean[c] * wMean) * invVar;
            const float da = rMean[c] - slope * wMean;
            const float db = slope + da;
            a[c] += std::clamp(da, -100.0f, 100.0f);
            b[c] += std::clamp(db, -100.0f, 100.0f);
        }
    }
    uint32_t newA = 0, newB = 0;
    for (int c = 0; c < 4; ++c) {
        newA |= ToByte(a[c]) << (8 * c);
        newB |= ToByte(b[c]) << (8 * c);
    }
    m_ColourA[block] = newA;
    m_ColourB[block] = newB;
}

// During the refinement step, each block reads only the upscaled buffers, which stay fixed, and
// writes only its own colours. The upscale then has to be rebuilt before modulation can be chosen
// against the new colours.
void ZYNTCCompressor::RunIteration(uint32_t jobLimit)
{
    ForEachBlockRow(jobLimit, &ZYNTCCompressor::OptimiseColours);
    UpscaleColours(jobLimit);
    ForEachBlockRow(jobLimit, &ZYNTCCompressor::SelectModulation);
}

// The sum is taken in 64 bits because every block may add up to 8 x 4 pixels x 4 x 255².
uint64_t ZYNTCCompressor::ModelError() const
{
    uint64_t sum = 0;
    for (uint32_t e : m_BlockError)
        sum += e;
    return sum;
}

// Only 4-wide blocks have a punch-through mode. For them, ModulationWord's flag reports it.
bool ZYNTCCompressor::IsPunchThroughBlock(uint32_t bx, uint32_t by) const
{
    if (m_BW != 4)
        return false;
    bool flag = false;
    ModulationWord(BlockIndex(bx, by), flag);
    return flag;
}

bool ZYNTCCompressor::HardTransition(uint32_t bx, uint32_t by) const
{
    if (!m_Hard[BlockIndex(bx, by)])
        return false;
    // The decoder takes the flag of the upper-left block of each 2 x 2
    // neighbourhood, and reads a punch-through block under it as a local
    // palette (its transparent pixels would come back opaque): the flag goes
    // only where none of the four blocks is punch-through.
    const uint32_t nx = (bx + 1) % m_NX, ny = (by + 1) % m_NY;
    // The neighbours wrap at the right and bottom edges.
    return !IsPunchThroughBlock(bx, by) && !IsPunchThroughBlock(nx, by) && !IsPunchThroughBlock(bx, ny) &&
           !IsPunchThroughBlock(nx, ny);
}

// Bytes 0 to 3 hold the modulation word and bytes 4 to 7 the colour word, both low byte first. In
// the colour word, bit 0 carries the mode flag and bit 15 the hard-transition flag.
void ZYNTCCompressor::WriteOutput(uint8_t* destination, uint32_t jobLimit) const
{
    // Every block writes its own 8 bytes.
    ParallelForRows(m_NY, jobLimit, [this, destination](uint32_t by) {
        for (uint32_t bx = 0; bx < m_NX; ++bx) {
            const size_t block = BlockIndex(bx, by);
            bool modeFlag = false;
            const uint32_t modulation = ModulationWord(block, modeFlag);
            uint32_t colour = PackBlockColours(m_VersionII, m_ColourA[block], m_ColourB[block]);
            if (modeFlag)
                colour |= 1;
            if (m_VersionII && HardTransition(bx, by))
                colour |= 1u << 15;
            const uint32_t index = GetBlockIndex(m_NY, m_NX, by, bx, m_VersionII);
            uint8_t* out = destination + size_t(index) * 8;
            for (int i = 0; i < 4; ++i) {
                out[i] = uint8_t(modulation >> (8 * i));
                out[4 + i] = uint8_t(colour >> (8 * i));
            }
        }
    });
}

namespace {

// 8 x 4 blocks: a direct mode (one bit per pixel) and three interpolated
// modes (16 stored values, the other pixels averaged from their neighbours).
class ZYNTC2bppCompressor final : public ZYNTCCompressor {
public:
    ZYNTC2bppCompressor(const uint8_t* source, uint32_t width, uint32_t height, bool versionII, uint32_t jobLimit)
        : ZYNTCCompressor(source, width, height, 8, versionII, jobLimit), m_Records(m_ColourA.size())
    {
    }

private:
    // Both choices are kept for every block, so picking the mode needs no recomputation and
    // ModulationWord can pack either.
    struct SRecord {
        uint8_t Direct[32] = {};       // 0 or 3
        uint8_t Interpolated[32] = {}; // 0 to 3, pixels with x + y even
        uint8_t Mode = 0;              // 0 direct, 1 four neighbours, 2 horizontal, 3 vertical
    };
    // The error is multiplied by these factors only when comparing modes. For example, mode 1 with
    // error 100 (cost 100) beats mode 0 with error 30 (cost 120). m_BlockError stores the
    // unpenalised error.
    static constexpr uint32_t kPenalties[4] = {4, 1, 4, 4};

    // The weight the decoder gives each pixel in mode m, as far as the block
    // itself decides it: output packing keeps only the high bit of the value
    // at (0, 0), and in modes 2 and 3 of the one at (4, 2).
    static void ModeWeights(const SRecord& r, uint32_t mode, uint32_t weights[32])
    {
        // Mode 0 uses all of A or all of B per pixel.
        if (mode == 0) {
            for (uint32_t k = 0; k < 32; ++k)
                weights[k] = r.Direct[k] == 3 ? 8 : 0;
            return;
        }
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = y & 1; x < 8; x += 2) {
                uint32_t v = r.Interpolated[y * 8 + x];
                // A value of 2 or 3 becomes 3, and 0 or 1 becomes 0.
                if ((x == 0 && y == 0) || (x == 4 && y == 2 && mode != 1))
                    v = v >= 2 ? 3 : 0;
                weights[y * 8 + x] = kWeights[v];
            }
        // These pixels' neighbours all have x + y even, so they read only weights the first loop
        // wrote. Edge pixels average fewer neighbours, and none is taken from outside the block.
        // Mode 2 always has a horizontal neighbour and mode 3 a vertical one, so n is never 0. For
        // example, (1, 0) in mode 1 with neighbours 8, 3 and 5 gives (16 + 1) / 3 = 5.
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = (y & 1) ^ 1; x < 8; x += 2) {
                uint32_t sum = 0, n = 0;
                if (mode != 2) { // up and down
                    if (y > 0)
                        sum += weights[(y - 1) * 8 + x], ++n;
                    if (y < 3)
                        sum += weights[(y + 1) * 8 + x], ++n;
                }
                if (mode != 3) { // left and right
                    if (x > 0)
                        sum += weights[y * 8 + x - 1], ++n;
                    if (x < 7)
                        sum += weights[y * 8 + x + 1], ++n;
                }
                weights[y * 8 + x] = (sum + n / 2) / n;
            }
    }

    void SelectModulation(uint32_t bx, uint32_t by) override
    {
        SRecord& r = m_Records[BlockIndex(bx, by)];
        uint32_t src[32], a[32], b[32];
        for (uint32_t y = 0, k = 0; y < 4; ++y)
            for (uint32_t x = 0; x < 8; ++x, ++k) {
                const size_t p = PixelIndex(bx, by, x, y);
                src[k] = m_Source[p];
                a[k] = m_UpscaledA[p];
                b[k] = m_UpscaledB[p];
                // On a tie the pixel takes B (value 3).
                r.Direct[k] = PixelError(a[k], src[k]) < PixelError(b[k], src[k]) ? 0 : 3;
                if ((x + y) & 1)
                    continue;
                // (0, 0) keeps only its high bit in every interpolated mode.
                const uint32_t step = k == 0 ? 3 : 1;
                uint32_t best = ~0u;
                // The comparison is strict, so ties keep the lowest value. Pixel (4, 2) is still
                // tried at all four values; ModeWeights rounds it afterwards.
                for (uint32_t v = 0; v < 4; v += step) {
                    const uint32_t e = PixelError(Blend(a[k], b[k], kWeights[v]), src[k]);
                    if (e < best) {
                        best = e;
                        r.Interpolated[k] = uint8_t(v);
                    }
                }
            }
        uint64_t best = ~0ull;
        // Every mode is judged on its full 32-pixel weights, and a tie keeps the earlier mode. The
        // error fits in 32 bits: 32 x 4 x 255² is under 8.4 million.
        for (uint32_t mode = 0; mode < 4; ++mode) {
            uint32_t weights[32];
            ModeWeights(r, mode, weights);
            uint32_t error = 0;
            for (uint32_t k = 0; k < 32; ++k)
                error += PixelError(Blend(a[k], b[k], weights[k]), src[k]);
            const uint64_t cost = uint64_t(kPenalties[mode]) * error;
            if (cost < best) {
                best = cost;
                r.Mode = uint8_t(mode);
                m_BlockError[BlockIndex(bx, by)] = error;
            }
        }
    }

    // Eighths become fractions from 0 to 1.
    void RefinementWeights(size_t block, float* weights) const override
    {
        uint32_t w[32];
        ModeWeights(m_Records[block], m_Records[block].Mode, w);
        for (uint32_t k = 0; k < 32; ++k)
            weights[k] = float(w[k]) / 8.0f;
    }

    uint32_t ModulationWord(size_t block, bool& modeFlag) const override
    {
        const SRecord& r = m_Records[block];
        uint32_t word = 0;
        // In mode 0, bit k is set when pixel k, in row-major order, uses B.
        if (r.Mode == 0) {
            modeFlag = false;
            for (uint32_t k = 0; k < 32; ++k)
                if (r.Direct[k] == 3)
                    word |= 1u << k;
            return word;
        }
        modeFlag = true;
        // Value k belongs to row y = k / 4, column x = 2 x (k % 4) + (y & 1). For example, k = 5
        // is (3, 1) and k = 10 is (4, 2).
        for (uint32_t k = 0; k < 16; ++k) {
            const uint32_t y = k / 4, x = (k % 4) * 2 + (y & 1);
            word |= uint32_t(r.Interpolated[y * 8 + x]) << (2 * k);
        }
        // Bit 0 is the low bit of (0, 0)'s value and bit 20 the low bit of (4, 2)'s. Bit 0 clear
        // means mode 1. Bit 0 set with bit 20 clear means mode 2, and both set means mode 3. This
        // is why ModeWeights keeps only their high bits.
        if (r.Mode == 1)
            word &= ~1u;
        else if (r.Mode == 2)
            word = (word | 1u) & ~(1u << 20);
        else
            word |= 1u | 1u << 20;
        return word;
    }

    std::vector<SRecord> m_Records;
};

// 4 x 4 blocks: a standard mode and a punch-through mode whose value 2 makes
// the pixel transparent.
class ZYNTC4bppCompressor final : public ZYNTCCompressor {
public:
    ZYNTC4bppCompressor(const uint8_t* source, uint32_t width, uint32_t height, bool versionII, uint32_t jobLimit)
        : ZYNTCCompressor(source, width, height, 4, versionII, jobLimit), m_Records(m_ColourA.size())
    {
    }

private:
    struct SRecord {
        uint8_t Standard[16] = {};
        uint8_t Punch[16] = {};
        uint8_t Mode = 0; // 0 standard, 1 punch-through
    };

    // A punch-through pixel: ZYNTC I keeps the colour and clears alpha,
    // ZYNTC II clears all four channels.
    uint32_t PunchPixel(uint32_t a, uint32_t b) const
    {
        return m_VersionII ? 0 : Blend(a, b, 4) & 0x00FFFFFFu;
    }

    void SelectModulation(uint32_t bx, uint32_t by) override
    {
        SRecord& r = m_Records[BlockIndex(bx, by)];
        uint32_t errors[2] = {0, 0};
        for (uint32_t y = 0, k = 0; y < 4; ++y)
            for (uint32_t x = 0; x < 4; ++x, ++k) {
                const size_t p = PixelIndex(bx, by, x, y);
                const uint32_t s = m_Source[p], a = m_UpscaledA[p], b = m_UpscaledB[p];
                // Errors at the weights 0, 3, 4, 5 and 8 eighths; the two
                // modes share them.
                uint32_t e[9] = {};
                // The array is indexed by the weight itself, so only entries 0, 3, 4, 5 and 8 are
                // filled. IgnoresColour limits the sum to alpha.
                for (int c = IgnoresColour(s) ? 3 : 0; c < 4; ++c) {
                    const int ca = Channel(a, c), cb = Channel(b, c), cs = Channel(s, c);
                    for (int w : {0, 3, 4, 5, 8}) {
                        const int d = ((ca * 8 + (cb - ca) * w) >> 3) - cs;
                        e[w] += uint32_t(d * d);
                    }
                }
                const uint32_t standard[4] = {e[0], e[3], e[5], e[8]};
                // Punch-through value 1 is the midpoint and value 2 is the transparent pixel.
                const uint32_t punch[4] = {e[0], e[4], PixelError(PunchPixel(a, b), s), e[8]};
                r.Standard[k] = FirstSmallest(standard);
                r.Punch[k] = FirstSmallest(punch);
                errors[0] += standard[r.Standard[k]];
                errors[1] += punch[r.Punch[k]];
            }
        // Punch-through is chosen only when it is strictly better.
        r.Mode = errors[1] < errors[0] ? 1 : 0; // both penalties are 1
        m_BlockError[BlockIndex(bx, by)] = errors[r.Mode];
    }

    // A tie keeps the lowest value.
    static uint8_t FirstSmallest(const uint32_t e[4])
    {
        uint8_t best = 0;
        for (uint8_t v = 1; v < 4; ++v)
            if (e[v] < e[best])
                best = v;
        return best;
    }

    // Each pixel takes the value chosen under the block's mode, read through kWeightFractions.
    void RefinementWeights(size_t block, float* weights) const override
    {
        const SRecord& r = m_Records[block];
        for (uint32_t k = 0; k < 16; ++k)
            weights[k] = kWeightFractions[r.Mode ? r.Punch[k] : r.Standard[k]];
    }

    // Pixel k's value sits in bits 2k and 2k + 1. The flag marks punch-through.
    uint32_t ModulationWord(size_t block, bool& modeFlag) const override
    {
        const SRecord& r = m_Records[block];
        modeFlag = r.Mode == 1;
        uint32_t word = 0;
        for (uint32_t k = 0; k < 16; ++k)
            word |= uint32_t(modeFlag ? r.Punch[k] : r.Standard[k]) << (2 * k);
        return word;
    }

    std::vector<SRecord> m_Records;
};

} // namespace

// The block size is 8 bytes per 32 pixels at 2 bpp and per 16 pixels at 4 bpp, hence /4 and /2.
// For example, 64 x 64 at 4 bpp gives 2048 bytes.
bool RunZYNTCClassCompressor(const uint8_t* source, uint8_t* destination, uint32_t width, uint32_t height,
                             bool versionII, bool twoBpp, uint32_t iterations, uint32_t jobLimit,
                             uint8_t* initialOutput)
{
    std::unique_ptr<ZYNTCCompressor> compressor;
    if (twoBpp)
        compressor = std::make_unique<ZYNTC2bppCompressor>(source, width, height, versionII, jobLimit);
    else
        compressor = std::make_unique<ZYNTC4bppCompressor>(source, width, height, versionII, jobLimit);
    compressor->Initialise(true, jobLimit);
    compressor->WriteOutput(destination, jobLimit);
    if (initialOutput)
        std::memcpy(initialOutput, destination, size_t(width) * height / (twoBpp ? 4 : 2));
    // A refinement round can make the picture worse (each block fits its
    // own pixels, the upscale spreads it over its neighbours'): the
    // output is the best round, judged on the compressor's model.
    uint64_t best = compressor->ModelError();
    // The compressor goes on from its latest state even after a worse round. The destination is
    // rewritten only on a strict improvement, so it always holds the best round. The function
    // always returns true, and a failed allocation throws.
    for (uint32_t i = 0; i < iterations; ++i) {
        compressor->RunIteration(jobLimit);
        const uint64_t error = compressor->ModelError();
        if (error < best) {
            best = error;
            compressor->WriteOutput(destination, jobLimit);
        }
    }
    return true;
}

} // namespace zyntexture
