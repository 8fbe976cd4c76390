#include "Codecs/ZYNTC/amtc/AmtcStatistics.h"

#include "Codecs/ZYNTC/amtc/AmtcPlatform.h"
#include "Codecs/ZYNTC/amtc/AmtcSimd.h"
#include "Codecs/ZYNTC/amtc/AmtcStartPairs.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zyntexture {
namespace {

// Weighted moments of a set of colours, in double precision, with the
// channels' plain range.
struct Moments {
    double Weight;
    double Sum[4];
    double M[10]; // rr rg rb ra gg gb ga bb ba aa
    float Low[4], High[4];
    uint32_t Count;

    void Clear()
    {
        std::memset(this, 0, sizeof(*this));
        for (int c = 0; c < 4; ++c) {
            Low[c] = FLT_MAX;
            High[c] = -FLT_MAX;
        }
    }
    void AddPlain(const float c[4], double w)
    {
        Weight += w;
        ++Count;
        int k = 0;
        for (int i = 0; i < 4; ++i) {
            Sum[i] += w * c[i];
            for (int j = i; j < 4; ++j)
                M[k++] += w * c[i] * c[j];
            Low[i] = c[i] < Low[i] ? c[i] : Low[i];
            High[i] = c[i] > High[i] ? c[i] : High[i];
        }
    }
    // The same products and sums as AddPlain, two accumulators at a time.
    // A pixel of weight zero adds only zeros: the sums, which start at +0
    // and so never are -0, stay as they are; it counts and widens the
    // ranges only (the windows' border pixels).
    void Add(const float c[4], double w)
    {
#if defined(__SSE2__)
        ++Count;
        const __m128 cf = _mm_loadu_ps(c);
        // minps / maxps keep the second operand unless the first is below /
        // above it: the plain comparisons' choice.
        _mm_storeu_ps(Low, _mm_min_ps(cf, _mm_loadu_ps(Low)));
        _mm_storeu_ps(High, _mm_max_ps(cf, _mm_loadu_ps(High)));
        if (w == 0)
            return;
        Weight += w;
        const __m128d c01 = _mm_cvtps_pd(cf), c23 = _mm_cvtps_pd(_mm_movehl_ps(cf, cf));
        const __m128d wv = _mm_set1_pd(w);
        const __m128d s01 = _mm_mul_pd(wv, c01), s23 = _mm_mul_pd(wv, c23);
        _mm_storeu_pd(Sum, _mm_add_pd(_mm_loadu_pd(Sum), s01));
        _mm_storeu_pd(Sum + 2, _mm_add_pd(_mm_loadu_pd(Sum + 2), s23));
        const __m128d wc0 = _mm_unpacklo_pd(s01, s01), wc1 = _mm_unpackhi_pd(s01, s01);
        const __m128d wc12 = _mm_shuffle_pd(s01, s23, 1);
        const __m128d c12 = _mm_shuffle_pd(c01, c23, 1), c32 = _mm_shuffle_pd(c23, c23, 1);
        const __m128d c33 = _mm_unpackhi_pd(c23, c23);
        _mm_storeu_pd(M, _mm_add_pd(_mm_loadu_pd(M), _mm_mul_pd(wc0, c01)));          // rr rg
        _mm_storeu_pd(M + 2, _mm_add_pd(_mm_loadu_pd(M + 2), _mm_mul_pd(wc0, c23)));  // rb ra
        _mm_storeu_pd(M + 4, _mm_add_pd(_mm_loadu_pd(M + 4), _mm_mul_pd(wc1, c12)));  // gg gb
        _mm_storeu_pd(M + 6, _mm_add_pd(_mm_loadu_pd(M + 6), _mm_mul_pd(wc12, c32))); // ga bb
        _mm_storeu_pd(M + 8, _mm_add_pd(_mm_loadu_pd(M + 8), _mm_mul_pd(s23, c33)));  // ba aa
#else
        AddPlain(c, w);
#endif
    }
    template <bool Plain>
    void AddAs(const float c[4], double w)
    {
        if (Plain)
            AddPlain(c, w);
        else
            Add(c, w);
    }
    void Scale(double f)
    {
        for (double& s : Sum)
            s *= f;
        for (double& m : M)
            m *= f;
    }
    bool OneColour() const
    {
        for (int c = 0; c < 4; ++c)
            if (Low[c] != High[c])
                return false;
        return true;
    }
};

uint8_t RoundByte(double v)
{
    return uint8_t(v <= 0 ? 0 : v >= 255 ? 255 : std::floor(v + 0.5));
}

void Finish(const Moments& m, AmtcDistribution& d)
{
    if (m.OneColour()) {
        for (int i = 0; i < 4; ++i) {
            for (int j = 0; j < 4; ++j)
                d.Axes[i][j] = i == j ? 1.0f : 0.0f;
            d.Min[i] = d.Max[i] = m.Low[i];
        }
        d.Degenerate = 1;
    } else {
        float eigenvalues[4];
        ComputePrincipalAxes(m.M, m.Sum, d.Axes, eigenvalues);
        for (int i = 0; i < 4; ++i) {
            d.Min[i] = FLT_MAX;
            d.Max[i] = -FLT_MAX;
        }
        d.Degenerate = 0;
    }
    for (int c = 0; c < 4; ++c)
        d.Mean[c] = RoundByte(m.Sum[c]);
}

void ToFloat(const uint8_t* p, float c[4])
{
    for (int i = 0; i < 4; ++i)
        c[i] = float(p[i]);
}

// The statistics pass's shared context and one band of block rows.
struct StatsContext {
    const AmtcImage* Image;
    const AmtcParams* Params;
    const AmtcWindowTables* Tables;
    const AmtcStatsTable* Table;
    AmtcFault Fault;
};

struct StatsBand {
    StatsContext* Context;
    uint32_t First, End;
    std::atomic<uint32_t>* OwnFirst;
    std::atomic<uint32_t>* OwnLast;
    std::atomic<uint32_t>* PreviousLast;
    std::atomic<uint32_t>* NextFirst;
};

// A row's flag is set once, after its records are complete (release), and
// read by the neighbouring band (acquire).
bool SetProgress(StatsContext& ctx, std::atomic<uint32_t>* flag)
{
    if (flag->exchange(1, std::memory_order_acq_rel) != 0) {
        ctx.Fault.Raise(EAmtcFault::Internal);
        return false;
    }
    return true;
}

bool WaitProgress(StatsContext& ctx, std::atomic<uint32_t>* flag)
{
    while (flag->load(std::memory_order_acquire) != 1) {
        if (ctx.Fault.Raised())
            return false;
        YieldAmtcThread();
    }
    return true;
}

void RowPass(StatsContext& ctx, AmtcStatsWork& work, EAmtcStatsPass pass, uint32_t row)
{
    for (uint32_t column = 0; column < ctx.Params->BlocksAcross; ++column)
        ComputeBlockStats(pass, *ctx.Image, *ctx.Params, work, row, column, *ctx.Tables, *ctx.Table);
}

void RunStatsBand(void* argument)
{
    StatsBand& band = *static_cast<StatsBand*>(argument);
    StatsContext& ctx = *band.Context;
    if (ctx.Fault.Raised())
        return;
    AmtcStatsWork work;
    if (!AllocStatsWork(work, *ctx.Params)) {
        // The neighbours wait for this band's flags: the fault releases them.
        ctx.Fault.Raise(EAmtcFault::OutOfMemory);
        return;
    }
    const uint32_t s = band.First, e = band.End;
    work.First = s;
    work.Last = e - 1;
    RowPass(ctx, work, EAmtcStatsPass::Distributions, s);
    bool ok = SetProgress(ctx, band.OwnFirst);
    if (ok && e - 1 != s)
        RowPass(ctx, work, EAmtcStatsPass::Distributions, e - 1);
    ok = ok && SetProgress(ctx, band.OwnLast);
    // Inner rows: sub-pass 1 runs one row behind sub-pass 0, so the band
    // waits only at its two edge rows.
    for (uint32_t r = s + 1; ok && r + 1 < e; ++r) {
        RowPass(ctx, work, EAmtcStatsPass::Distributions, r);
        if (r - 1 != s)
            RowPass(ctx, work, EAmtcStatsPass::Starts, r - 1);
        if (r + 2 == e)
            RowPass(ctx, work, EAmtcStatsPass::Starts, r);
    }
    ok = ok && WaitProgress(ctx, band.NextFirst);
    if (ok && e - 1 != s)
        RowPass(ctx, work, EAmtcStatsPass::Starts, e - 1);
    ok = ok && WaitProgress(ctx, band.PreviousLast);
    if (ok)
        RowPass(ctx, work, EAmtcStatsPass::Starts, s);
}

// Bands first .. count - 1 as one band, whose neighbours are those of the
// outer two: the caller does the work of threads that could not start.
void MergeStatsBands(void* blocks, uint32_t first, uint32_t count, void* spare)
{
    const StatsBand* bands = static_cast<const StatsBand*>(blocks);
    StatsBand& out = *static_cast<StatsBand*>(spare);
    out = bands[first];
    out.End = bands[count - 1].End;
    out.OwnLast = bands[count - 1].OwnLast;
    out.NextFirst = bands[count - 1].NextFirst;
}

} // namespace

namespace {

// Sub-pass 0's distributions kept for the window rows of AmtcStatsWork.
constexpr uint32_t kWindowRows = 4;
constexpr uint32_t kWindowDists = 3;

AmtcDistribution* WindowDists(const AmtcStatsWork& work, const AmtcParams& params, uint32_t row, uint32_t column)
{
    const uint32_t slot = row == work.First ? 0 : row == work.Last ? 1 : 2 + (row & 1);
    return work.Window + (size_t(slot) * params.BlocksAcross + column) * kWindowDists;
}

} // namespace

bool AllocStatsWork(AmtcStatsWork& work, const AmtcParams& params)
{
    const uint32_t w = WindowPixels(params);
    work.Pixels = AmtcBuffer<uint8_t>(size_t(w) * 4);
    work.Labels = AmtcBuffer<uint8_t>(w);
    work.Order = AmtcBuffer<uint8_t>(w);
    work.Window = AmtcBuffer<AmtcDistribution>(size_t(kWindowRows) * kWindowDists * params.BlocksAcross);
    work.First = work.Last = 0;
    return work.Pixels && work.Labels && work.Order && work.Window;
}

bool AllocStatsTable(const AmtcParams& params, AmtcStatsTable& table)
{
    const uint32_t rows = params.BlockRows, across = params.BlocksAcross;
    uint8_t kinds[8];
    const size_t starts = GetRepStartKinds(params, true, kinds), slots = AmtcStoredSlots(params);
    // Each row: the records, then their start entries, then their
    // distribution slots (each part a multiple of 8 bytes); rows 16-byte
    // aligned for the vector paths.
    static_assert(sizeof(AmtcBlockStats) % 8 == 0 && sizeof(AmtcRepStart) % 8 == 0, "row parts stay aligned");
    const size_t recordBytes = sizeof(AmtcBlockStats) * across, startBytes = sizeof(AmtcRepStart) * starts * across;
    const size_t rowBytes = (recordBytes + startBytes + sizeof(AmtcDistribution) * slots * across + 15) / 16 * 16;
    table.Rows = AmtcBuffer<AmtcBlockStats*>(rows);
    table.Memory = AmtcBuffer<uint8_t>(rowBytes * rows);
    if (!table.Rows || !table.Memory)
        return false;
    std::memset(table.Memory, 0, rowBytes * rows);
    for (uint32_t r = 0; r < rows; ++r) {
        uint8_t* memory = table.Memory + rowBytes * r;
        AmtcBlockStats* records = reinterpret_cast<AmtcBlockStats*>(memory);
        AmtcRepStart* entries = reinterpret_cast<AmtcRepStart*>(memory + recordBytes);
        AmtcDistribution* dists = reinterpret_cast<AmtcDistribution*>(memory + recordBytes + startBytes);
        for (uint32_t c = 0; c < across; ++c) {
            records[c].Starts = entries + c * starts;
            records[c].Dist = dists + c * slots;
        }
        table.Rows[r] = records;
    }
    return true;
}

void GatherBlockWindow(const AmtcImage& image, int32_t cx, int32_t cy, const AmtcParams& params, uint8_t* pixels)
{
    const int32_t w = int32_t(image.Width), h = int32_t(image.Height);
    const int32_t bw = params.BlockWidth, bh = params.BlockHeight;
    const int32_t x0 = cx - bw, n = 2 * bw + 1;
    for (int32_t y = cy - bh; y <= cy + bh; ++y) {
        // Windows reach at most one side beyond the image but for pictures
        // smaller than a window: no division for the usual case.
        const int32_t wrapped = y < 0 ? y + h : y >= h ? y - h : y;
        const uint8_t* row = image.Row(uint32_t(wrapped >= 0 && wrapped < h ? wrapped : ((y % h) + h) % h));
        if (x0 >= 0 && x0 + n <= w) {
            // Copies of a known size compile to a few moves; every block
            // gathers its window several times.
            if (n == 9)
                std::memcpy(pixels, row + size_t(x0) * 4, 9 * 4);
            else if (n == 17)
                std::memcpy(pixels, row + size_t(x0) * 4, 17 * 4);
            else
                std::memcpy(pixels, row + size_t(x0) * 4, size_t(n) * 4);
        } else {
            for (int32_t i = 0; i < n; ++i)
                std::memcpy(pixels + size_t(i) * 4, row + size_t((((x0 + i) % w) + w) % w) * 4, 4);
        }
        pixels += size_t(n) * 4;
    }
}

bool GetNeighbourStats(const AmtcStatsTable& table, const AmtcParams& params, uint32_t row, uint32_t column,
                       AmtcBlockStats* out[9])
{
    bool all = true;
    for (uint32_t dy = 0; dy < 3; ++dy)
        for (uint32_t dx = 0; dx < 3; ++dx) {
            AmtcBlockStats& s = BlockAt(table, params, row + params.BlockRows - 1 + dy,
                                        column + params.BlocksAcross - 1 + dx);
            out[dy * 3 + dx] = &s;
            all = all && s.Degenerate;
        }
    return all;
}

bool IsPunchCandidate(const AmtcParams& params, const uint8_t* p)
{
    if (params.Bpp != 4)
        return false;
    return params.VersionII ? (p[0] | p[1] | p[2] | p[3]) == 0 : p[3] == 0;
}

// Eigenvectors by cyclic Jacobi rotations in double precision over the
// single-precision covariance, pairs (p, q) in row order, at most 32 sweeps;
// then ordered by decreasing eigenvalue (a later one moves up only when
// strictly larger) and each axis signed so that its largest component (the
// first on a tie) is positive. All fixed, so every machine gets the same axes.
void ComputePrincipalAxes(const double moments[10], const double mean[4], float axes[4][4], float eigenvalues[4])
{
    double a[4][4], v[4][4];
    int k = 0;
    for (int i = 0; i < 4; ++i)
        for (int j = i; j < 4; ++j) {
            a[i][j] = a[j][i] = double(float(moments[k++] - mean[i] * mean[j]));
        }
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            v[i][j] = i == j ? 1.0 : 0.0;
    double start = 0;
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j)
            start += std::fabs(a[i][j]);
    start = 2 * start / 12;
    const double stop = start * (1.0 / 8388608.0);
    for (int sweep = 0; sweep < 32; ++sweep) {
        double largest = 0;
        for (int p = 0; p < 4; ++p)
            for (int q = p + 1; q < 4; ++q)
                largest = std::fabs(a[p][q]) > largest ? std::fabs(a[p][q]) : largest;
        if (largest <= stop)
            break;
        for (int p = 0; p < 4; ++p)
            for (int q = p + 1; q < 4; ++q) {
                if (std::fabs(a[p][q]) <= stop)
                    continue;
                const double theta = (a[q][q] - a[p][p]) / (2 * a[p][q]);
                const double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
                const double c = 1 / std::sqrt(t * t + 1), s = t * c;
                for (int r = 0; r < 4; ++r) {
                    const double arp = a[r][p], arq = a[r][q];
                    a[r][p] = c * arp - s * arq;
                    a[r][q] = s * arp + c * arq;
                }
                for (int r = 0; r < 4; ++r) {
                    const double apr = a[p][r], aqr = a[q][r];
                    a[p][r] = c * apr - s * aqr;
                    a[q][r] = s * apr + c * aqr;
                }
                for (int r = 0; r < 4; ++r) {
                    const double vrp = v[r][p], vrq = v[r][q];
                    v[r][p] = c * vrp - s * vrq;
                    v[r][q] = s * vrp + c * vrq;
                }
            }
    }
    int order[4] = {0, 1, 2, 3};
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j)
            if (a[order[j]][order[j]] > a[order[i]][order[i]]) {
                const int t = order[i];
                order[i] = order[j];
                order[j] = t;
            }
    for (int i = 0; i < 4; ++i) {
        const int col = order[i];
        int big = 0;
        for (int c = 1; c < 4; ++c)
            if (std::fabs(v[c][col]) > std::fabs(v[big][col]))
                big = c;
        const double sign = v[big][col] < 0 ? -1.0 : 1.0;
        for (int c = 0; c < 4; ++c)
            axes[i][c] = float(sign * v[c][col]);
        eigenvalues[i] = float(a[col][col]);
    }
}

void AddPixelToRanges(AmtcDistribution& d, const float c[4])
{
    for (int k = 0; k < 4; ++k) {
        const float p = c[0] * d.Axes[k][0] + c[1] * d.Axes[k][1] + c[2] * d.Axes[k][2] + c[3] * d.Axes[k][3];
        d.Min[k] = p < d.Min[k] ? p : d.Min[k];
        d.Max[k] = p > d.Max[k] ? p : d.Max[k];
    }
}

namespace {

// Widens a distribution's ranges by colours' projections on its axes, the
// same products and sums as AddPixelToRanges with the four axes side by
// side; Store writes the ranges back.
template <bool Plain>
class RangeWidener {
public:
    explicit RangeWidener(AmtcDistribution& d) : D(d)
    {
#if defined(__SSE2__)
        if (!Plain) {
            AxesAsColumns(d.Axes, Col);
            Low = _mm_loadu_ps(d.Min);
            High = _mm_loadu_ps(d.Max);
        }
#endif
    }
    void Add(const float c[4])
    {
#if defined(__SSE2__)
        if (!Plain) {
            const __m128 p = WeightedRows4(Col, _mm_loadu_ps(c));
            Low = _mm_min_ps(p, Low);
            High = _mm_max_ps(p, High);
            return;
        }
#endif
        AddPixelToRanges(D, c);
    }
    void Store()
    {
#if defined(__SSE2__)
        if (!Plain) {
            _mm_storeu_ps(D.Min, Low);
            _mm_storeu_ps(D.Max, High);
        }
#endif
    }

private:
    AmtcDistribution& D;
#if defined(__SSE2__)
    __m128 Col[4], Low, High;
#endif
};

template <bool Plain>
bool WindowStats(const uint8_t* pixels, const AmtcParams& params, const uint8_t* coreMask, const float* weights,
                 AmtcDistribution dists[kDistCount], AmtcBlockStats& record)
{
    const uint32_t n = WindowPixels(params);
    // ZYNTC I keeps a transparent pixel's colour: it joins the distribution
    // without punch-through candidates with the window's typical alpha.
    double substitute = 0;
    if (!params.VersionII && params.Bpp == 4) {
        double sum = 0, weight = 0;
        for (uint32_t i = 0; i < n; ++i)
            if (pixels[i * 4 + 3] != 0) {
                sum += double(weights[i]) * pixels[i * 4 + 3];
                weight += weights[i];
            }
        substitute = weight > 0 ? std::round(sum / weight) : 0;
    }
    float colours[kAmtcMaxWindow][4];
    for (uint32_t i = 0; i < n; ++i)
        ToFloat(pixels + i * 4, colours[i]);
    Moments all, visible, core;
    all.Clear();
    visible.Clear();
    core.Clear();
    // Up to the first punch-through candidate the punch-free moments are
    // the whole window's: they part there (most windows have none).
    bool parted = Plain;
    uint32_t candidates = 0, coreCandidates = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const float* c = colours[i];
        const bool candidate = IsPunchCandidate(params, pixels + i * 4);
        if (candidate && !parted) {
            visible = all;
            parted = true;
        }
        all.AddAs<Plain>(c, weights[i]);
        if (candidate) {
            ++candidates;
            if (!params.VersionII) {
                float s[4] = {c[0], c[1], c[2], float(substitute)};
                visible.AddAs<Plain>(s, weights[i]);
            }
        } else if (parted) {
            visible.AddAs<Plain>(c, weights[i]);
        }
        if (coreMask[i]) {
            core.AddAs<Plain>(c, 1.0);
            coreCandidates += candidate ? 1 : 0;
        }
    }
    if (!parted)
        visible = all;
    core.Scale(1.0 / double(core.Count));
    if (visible.Weight > 0)
        visible.Scale(1.0 / visible.Weight);
    const bool copy = candidates == 0 || candidates == n || (visible.Weight <= 0 && !visible.OneColour());
    if (!copy && visible.OneColour() && coreCandidates == 0) {
        // The visible pixels are one colour: the window stands for that colour.
        for (int c = 0; c < 4; ++c) {
            all.Low[c] = visible.Low[c];
            all.High[c] = visible.High[c];
            all.Sum[c] = visible.Sum[c];
        }
    }
    AmtcDistribution* d = dists;
    Finish(all, d[kDistAll]);
    if (copy)
        d[kDistNoPunch] = d[kDistAll];
    else
        Finish(visible, d[kDistNoPunch]);
    Finish(core, d[kDistCore]);
    // Without candidates, or with nothing else, the punch-free distribution
    // is a copy that every pixel widens: it ends as the whole window's.
    const bool sameRanges = candidates == 0 || candidates == n;
    bool widened = sameRanges;
    {
        RangeWidener<Plain> wholeRanges(d[kDistAll]), visibleRanges(d[kDistNoPunch]), coreRanges(d[kDistCore]);
        for (uint32_t i = 0; i < n; ++i) {
            const float* c = colours[i];
            wholeRanges.Add(c);
            if (!sameRanges && (candidates == n || !IsPunchCandidate(params, pixels + i * 4))) {
                visibleRanges.Add(c);
                widened = true;
            }
            if (coreMask[i])
                coreRanges.Add(c);
        }
        wholeRanges.Store();
        visibleRanges.Store();
        coreRanges.Store();
    }
    if (sameRanges)
        d[kDistNoPunch] = d[kDistAll];
    if (!widened && d[kDistNoPunch].Min[0] > d[kDistNoPunch].Max[0]) {
        const float zero[4] = {0, 0, 0, 0};
        AddPixelToRanges(d[kDistNoPunch], zero);
    }
    record.Punch = coreCandidates > 0;
    record.Degenerate = d[kDistAll].Degenerate;
    std::memcpy(record.Mean, d[kDistAll].Mean, 4);
    return coreCandidates > 0;
}

void ShiftDistribution(const uint8_t blockMean[4], const double residualMean[4], AmtcDistribution& d)
{
    for (int c = 0; c < 4; ++c)
        d.Mean[c] = RoundByte(double(blockMean[c]) + residualMean[c]);
    for (int k = 0; k < 4; ++k) {
        float p = 0;
        for (int c = 0; c < 4; ++c)
            p += float(blockMean[c]) * d.Axes[k][c];
        d.Min[k] += p;
        d.Max[k] += p;
    }
}

// A pixel's difference from the smooth field, a * (1 - u) + b * u per
// channel.
template <bool Plain>
void Residual(const uint8_t* p, const float a[4], const float b[4], float u, float r[4])
{
#if defined(__SSE2__)
    if (!Plain) {
        const __m128 pf = BytesToFloats4(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                                         uint32_t(p[3]) << 24);
        const __m128 field = _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(a), _mm_set1_ps(1 - u)),
                                        _mm_mul_ps(_mm_loadu_ps(b), _mm_set1_ps(u)));
        _mm_storeu_ps(r, _mm_sub_ps(pf, field));
        return;
    }
#endif
    for (int c = 0; c < 4; ++c)
        r[c] = float(p[c]) - (a[c] * (1 - u) + b[c] * u);
}

template <bool Plain>
void ResidualStats(const uint8_t* pixels, const AmtcParams& params, const float* weights, const uint8_t means[9][4],
                   AmtcDistribution dists[kDistCount])
{
    const int bw = params.BlockWidth, bh = params.BlockHeight;
    const int ww = params.WindowWidth, wh = params.WindowHeight;
    float residuals[kAmtcMaxWindow][4];
    uint8_t candidate[kAmtcMaxWindow];
    uint32_t interior = 0, interiorCandidates = 0;
    Moments all, visible;
    all.Clear();
    visible.Clear();
    // As in WindowStats, the punch-free moments part from the whole
    // window's at the first candidate.
    bool parted = Plain;
    for (int y = 0; y < wh; ++y) {
        // The smooth field: the neighbours' means spread bilinearly, rows
        // (0, 1) down to the centre row, then rows (1, 2); each column of
        // means blended down to this row once for the whole row.
        const int my = y <= bh ? 0 : 1;
        const float v = y <= bh ? float(y) / float(bh) : float(y - bh) / float(bh);
        float column[3][4];
        for (int mx = 0; mx < 3; ++mx)
            for (int c = 0; c < 4; ++c)
                column[mx][c] = float(means[my * 3 + mx][c]) * (1 - v) + float(means[(my + 1) * 3 + mx][c]) * v;
        for (int x = 0; x < ww; ++x) {
            const int mx = x <= bw ? 0 : 1;
            const float u = x <= bw ? float(x) / float(bw) : float(x - bw) / float(bw);
            const uint8_t* p = pixels + (y * ww + x) * 4;
            const bool isCandidate = IsPunchCandidate(params, p);
            float r[4];
            Residual<Plain>(p, column[mx], column[mx + 1], u, r);
            const int i = y * ww + x;
            if (isCandidate && !parted) {
                visible = all;
                parted = true;
            }
            all.AddAs<Plain>(r, weights[i]);
            if (!isCandidate && parted)
                visible.AddAs<Plain>(r, weights[i]);
            if (y > 0 && x > 0 && y < wh - 1 && x < ww - 1) {
                std::memcpy(residuals[interior], r, sizeof(r));
                candidate[interior] = isCandidate;
                interiorCandidates += isCandidate ? 1 : 0;
                ++interior;
            }
        }
    }
    // Without candidates the punch-free moments are never read.
    if (interiorCandidates == interior) {
        const uint32_t count = all.Count;
        all.Clear();
        all.Count = count;
        for (int c = 0; c < 4; ++c)
            all.Low[c] = all.High[c] = 0;
    }
    const bool own = interiorCandidates > 0 && interiorCandidates < interior && visible.Weight > 0;
    if (own)
        visible.Scale(1.0 / visible.Weight);
    AmtcDistribution* d = dists;
    Finish(all, d[kDistResidual]);
    if (own)
        Finish(visible, d[kDistResidualNoPunch]);
    else
        d[kDistResidualNoPunch] = d[kDistResidual];
    {
        RangeWidener<Plain> wholeRanges(d[kDistResidual]), visibleRanges(d[kDistResidualNoPunch]);
        for (uint32_t i = 0; i < interior; ++i) {
            wholeRanges.Add(residuals[i]);
            if (own && !candidate[i])
                visibleRanges.Add(residuals[i]);
        }
        wholeRanges.Store();
        visibleRanges.Store();
    }
    if (!own)
        d[kDistResidualNoPunch] = d[kDistResidual];
    ShiftDistribution(means[4], all.Sum, d[kDistResidual]);
    ShiftDistribution(means[4], own ? visible.Sum : all.Sum, d[kDistResidualNoPunch]);
}

} // namespace

bool ComputeWindowStats(const uint8_t* pixels, const AmtcParams& params, const uint8_t* coreMask,
                        const float* weights, AmtcDistribution dists[kDistCount], AmtcBlockStats& record)
{
    return WindowStats<false>(pixels, params, coreMask, weights, dists, record);
}

bool ComputeWindowStatsReference(const uint8_t* pixels, const AmtcParams& params, const uint8_t* coreMask,
                                 const float* weights, AmtcDistribution dists[kDistCount], AmtcBlockStats& record)
{
    return WindowStats<true>(pixels, params, coreMask, weights, dists, record);
}

void ComputeResidualStats(const uint8_t* pixels, const AmtcParams& params, const float* weights,
                          const uint8_t means[9][4], AmtcDistribution dists[kDistCount])
{
    ResidualStats<false>(pixels, params, weights, means, dists);
}

void ComputeResidualStatsReference(const uint8_t* pixels, const AmtcParams& params, const float* weights,
                                   const uint8_t means[9][4], AmtcDistribution dists[kDistCount])
{
    ResidualStats<true>(pixels, params, weights, means, dists);
}

namespace {

// The fill of CountFlatRegions, on a grid with a one-cell border that reads
// as taken, so a neighbour needs no bounds tests; neighbours in the order
// rows above to below, left to right. The stack keeps each pixel's grid
// cell beside it. W is the window's width (9 or 17, or 0: any). Stops
// once `limit` regions are started (the count then is the limit).
template <int W>
uint32_t FillRegions(const uint8_t* pixels, int width, int h, const bool* horizontal, const bool* vertical,
                     uint32_t limit, uint8_t* labels, uint8_t* order)
{
    const int w = W ? W : width;
    const uint8_t unassigned = 0xFF, border = 0xFE;
    const int gw = w + 2;
    uint8_t grid[(17 + 2) * (9 + 2)];
    std::memset(grid, border, sizeof(grid));
    for (int y = 0; y < h; ++y)
        std::memset(grid + (y + 1) * gw + 1, unassigned, size_t(w));
    uint8_t stack[kAmtcMaxWindow], gridStack[kAmtcMaxWindow];
    uint32_t regions = 0, ordered = 0;
    for (int seed = 0, y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x, ++seed) {
            const int gs = (y + 1) * gw + x + 1;
            if (grid[gs] != unassigned)
                continue;
            if (regions == limit)
                return regions;
            const uint8_t label = uint8_t(regions++);
            const uint8_t* sp = pixels + seed * 4;
            const int s0 = sp[0], s1 = sp[1], s2 = sp[2], s3 = sp[3];
            grid[gs] = label;
            labels[seed] = label;
            order[ordered++] = uint8_t(seed);
            int top = 0;
            stack[top] = uint8_t(seed);
            gridStack[top++] = uint8_t(gs);
            // One neighbour: joins when near the seed's colour, or, on the
            // same row (column), when its row's (column's) second difference
            // is small.
            const auto visit = [&](int p, int gp, int pixelStep, int gridStep, const bool* smooth) {
                if (grid[gp + gridStep] != unassigned)
                    return;
                const int q = p + pixelStep;
                const uint8_t* qp = pixels + q * 4;
                const int d0 = qp[0] - s0, d1 = qp[1] - s1, d2 = qp[2] - s2, d3 = qp[3] - s3;
                if (d0 * d0 + d1 * d1 + d2 * d2 + d3 * d3 < 17 || (smooth && smooth[q])) {
                    grid[gp + gridStep] = label;
                    labels[q] = label;
                    order[ordered++] = uint8_t(q);
                    stack[top] = uint8_t(q);
                    gridStack[top++] = uint8_t(gp + gridStep);
                }
            };
            while (top > 0) {
                --top;
                const int p = stack[top], gp = gridStack[top];
                visit(p, gp, -w - 1, -gw - 1, nullptr);
                visit(p, gp, -w, -gw, vertical);
                visit(p, gp, -w + 1, -gw + 1, nullptr);
                visit(p, gp, -1, -1, horizontal);
                visit(p, gp, 1, 1, horizontal);
                visit(p, gp, w - 1, gw - 1, nullptr);
                visit(p, gp, w, gw, vertical);
                visit(p, gp, w + 1, gw + 1, nullptr);
            }
        }
    return regions;
}

uint32_t FillFlatRegions(const uint8_t* pixels, int w, int h, const bool* horizontal, const bool* vertical,
                         uint32_t limit, uint8_t* labels, uint8_t* order)
{
    if (w == 9)
        return FillRegions<9>(pixels, w, h, horizontal, vertical, limit, labels, order);
    if (w == 17)
        return FillRegions<17>(pixels, w, h, horizontal, vertical, limit, labels, order);
    return FillRegions<0>(pixels, w, h, horizontal, vertical, limit, labels, order);
}

// flags[i] for i in [first, end): whether the second difference of pixels
// i - step, i, i + step (squared, summed over the channels) is below 17.
// Pixels up to end - 1 + step are read.
template <bool Plain>
void SecondDifferences(const uint8_t* pixels, int step, int first, int end, bool* flags)
{
    int i = first;
#if defined(__SSE2__)
    if (!Plain) {
        // Four pixels at a time; differences in 16 bits (within +-510),
        // squares summed in pairs by pmaddwd.
        const __m128i zero = _mm_setzero_si128(), limit = _mm_set1_epi32(17);
        const auto squares = [&](__m128i a, __m128i b, __m128i c) {
            const __m128i d = _mm_sub_epi16(_mm_add_epi16(a, c), _mm_add_epi16(b, b));
            return _mm_madd_epi16(d, d);
        };
        for (; i + 4 <= end; i += 4) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + (i - step) * 4));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + i * 4));
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + (i + step) * 4));
            const __m128 low = _mm_castsi128_ps(squares(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero),
                                                        _mm_unpacklo_epi8(c, zero)));
            const __m128 high = _mm_castsi128_ps(squares(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero),
                                                         _mm_unpackhi_epi8(c, zero)));
            const __m128i sums = _mm_add_epi32(_mm_castps_si128(_mm_shuffle_ps(low, high, 0x88)),
                                               _mm_castps_si128(_mm_shuffle_ps(low, high, 0xDD)));
            const int bits = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmplt_epi32(sums, limit)));
            for (int k = 0; k < 4; ++k)
                flags[i + k] = (bits >> k) & 1;
        }
    }
#endif
    for (; i < end; ++i) {
        int sum = 0;
        for (int k = 0; k < 4; ++k) {
            const int d = int(pixels[(i - step) * 4 + k]) + int(pixels[(i + step) * 4 + k]) - 2 * int(pixels[i * 4 + k]);
            sum += d * d;
        }
        flags[i] = sum < 17;
    }
}

template <bool Plain>
uint32_t FlatRegions(const uint8_t* pixels, const AmtcParams& params, uint32_t limit, uint8_t* labels,
                     uint8_t* order)
{
    const int w = params.WindowWidth, h = params.WindowHeight, n = w * h;
    bool horizontal[kAmtcMaxWindow], vertical[kAmtcMaxWindow];
    // Along the rows the whole window at once; each row's first and last
    // pixel (whose neighbours would be on other rows) take their neighbour's.
    SecondDifferences<Plain>(pixels, 1, 1, n - 1, horizontal);
    for (int y = 0; y < h; ++y) {
        horizontal[y * w] = horizontal[y * w + 1];
        horizontal[y * w + w - 1] = horizontal[y * w + w - 2];
    }
    SecondDifferences<Plain>(pixels, w, w, n - w, vertical);
    for (int x = 0; x < w; ++x) {
        vertical[x] = vertical[w + x];
        vertical[(h - 1) * w + x] = vertical[(h - 2) * w + x];
    }
    return FillFlatRegions(pixels, w, h, horizontal, vertical, limit, labels, order);
}

} // namespace

uint32_t CountFlatRegions(const uint8_t* pixels, const AmtcParams& params, uint8_t* labels, uint8_t* order)
{
    return FlatRegions<false>(pixels, params, kAmtcMaxWindow, labels, order);
}

bool IsFlatWindow(const uint8_t* pixels, const AmtcParams& params, uint8_t* labels, uint8_t* order)
{
    // The count only grows: the fill may stop at the first region too many.
    const uint32_t limit = WindowPixels(params) / 4;
    return FlatRegions<false>(pixels, params, limit, labels, order) < limit;
}

uint32_t CountFlatRegionsReference(const uint8_t* pixels, const AmtcParams& params, uint8_t* labels, uint8_t* order)
{
    return FlatRegions<true>(pixels, params, kAmtcMaxWindow, labels, order);
}

void ComputeBlockStats(EAmtcStatsPass pass, const AmtcImage& image, const AmtcParams& params, AmtcStatsWork& work,
                       uint32_t row, uint32_t column, const AmtcWindowTables& tables, const AmtcStatsTable& table)
{
    AmtcBlockStats& record = BlockAt(table, params, row, column);
    AmtcDistribution* kept = WindowDists(work, params, row, column);
    GatherBlockWindow(image, WindowCentreX(params, column), WindowCentreY(params, row), params, work.Pixels);
    AmtcDistribution dists[kDistCount];
    if (pass == EAmtcStatsPass::Distributions) {
        ComputeWindowStats(work.Pixels, params, tables.CoreMask, tables.Weights, dists, record);
        std::memcpy(static_cast<void*>(kept), dists, sizeof(AmtcDistribution) * kWindowDists);
        record.LastChange = record.LastEval = AmtcPhase{0};
        return;
    }
    std::memcpy(static_cast<void*>(dists), kept, sizeof(AmtcDistribution) * kWindowDists);
    AmtcBlockStats* neighbours[9];
    GetNeighbourStats(table, params, row, column, neighbours);
    uint8_t means[9][4];
    for (int i = 0; i < 9; ++i)
        std::memcpy(means[i], neighbours[i]->Mean, 4);
    ComputeResidualStats(work.Pixels, params, tables.Weights, means, dists);
    // Only 4 bpp shares a modulation over flat regions.
    record.Flat = params.Bpp == 4 && IsFlatWindow(work.Pixels, params, work.Labels, work.Order);
    SetUpStandardRepStarts(record, dists, row, column, params, work, tables.Weights);
}

EAmtcFault GenerateStatsSet(const AmtcImage& image, const AmtcParams& params, const AmtcWindowTables& tables,
                            const AmtcStatsTable& table, uint32_t jobs)
{
    const uint32_t rows = params.BlockRows;
    // One thread: one band of every row, its edge rows its own neighbours.
    const uint32_t n = jobs == 1 ? 1 : GetAmtcThreadCount(rows, jobs);
    StatsContext ctx{&image, &params, &tables, &table, {}};
    std::atomic<uint32_t> firstFlags[kAmtcMaxThreads], lastFlags[kAmtcMaxThreads];
    StatsBand bands[kAmtcMaxThreads];
    for (uint32_t k = 0; k < n; ++k) {
        firstFlags[k].store(0);
        lastFlags[k].store(0);
    }
    for (uint32_t k = 0; k < n; ++k) {
        bands[k].Context = &ctx;
        bands[k].First = uint32_t(uint64_t(k) * rows / n);
        bands[k].End = uint32_t(uint64_t(k + 1) * rows / n);
        bands[k].OwnFirst = &firstFlags[k];
        bands[k].OwnLast = &lastFlags[k];
        bands[k].PreviousLast = &lastFlags[(k + n - 1) % n];
        bands[k].NextFirst = &firstFlags[(k + 1) % n];
    }
    StatsBand spare;
    RunAmtcThreads(RunStatsBand, MergeStatsBands, n, bands, sizeof(StatsBand), &spare);
    return ctx.Fault.Get();
}

} // namespace zyntexture
