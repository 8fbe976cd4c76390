#include "Codecs/ZYNTC/amtc/AmtcStartPairs.h"

#include "Codecs/ZYNTC/amtc/AmtcPlatform.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zyntexture {
namespace {

struct Sample {
    float Projection;
    float Weight;
    uint16_t Pixel;
};

// Samples sorted by projection with the prefix sums of weight, weight x
// value and weight x value^2 before each one (Count + 1 entries), and the
// distinct projections (widened to double) for the searches, with a bucket
// table over them.
struct SampleSet {
    Sample* Samples;
    double* S0;
    double* S1;
    double* S2;
    uint32_t Count;
    // Distinct projections ascending, and the first sample of each (entry
    // Distinct is Count).
    const double* Values;
    const uint8_t* ValueStart;
    uint32_t Distinct;
    // Searched one sample after another instead (the plain form the bucket
    // search must equal).
    bool Plain;
    // A bucket of a projection is (projection - Origin) x Scale, truncated:
    // never lower for a higher projection. BucketFirst[b] counts the distinct
    // projections in lower buckets (Buckets + 2 entries).
    const uint8_t* BucketFirst;
    double Origin, Scale;
    uint32_t Buckets;
};

// Room for a window's distinct projections and their buckets.
constexpr uint32_t kBucketsPerValue = 2;
constexpr uint32_t kMaxBuckets = kAmtcMaxWindow * kBucketsPerValue;
static_assert(kAmtcMaxWindow < 256, "sample indices are bytes");

uint32_t BucketOf(const SampleSet& s, double projection)
{
    // Past the last bucket is the last; below Origin (or not a number, which
    // the walk never makes) the first, where the plain scan would start too.
    const double t = (projection - s.Origin) * s.Scale;
    return t >= 0 ? (t < double(s.Buckets) ? uint32_t(t) : s.Buckets) : 0;
}

void BuildBuckets(uint32_t count, const double* projections, double* values, uint8_t* valueStart,
                  uint8_t* bucketFirst, SampleSet& s)
{
    uint32_t distinct = 0;
    for (uint32_t i = 0; i < count; ++i)
        if (i == 0 || projections[i] != projections[i - 1]) {
            values[distinct] = projections[i];
            valueStart[distinct++] = uint8_t(i);
        }
    valueStart[distinct] = uint8_t(count);
    s.Values = values;
    s.ValueStart = valueStart;
    s.Distinct = distinct;
    s.Origin = values[0];
    s.Buckets = distinct * kBucketsPerValue;
    s.Scale = double(s.Buckets) / (values[distinct - 1] - values[0]);
    s.BucketFirst = bucketFirst;
    std::memset(bucketFirst, 0, s.Buckets + 2);
    for (uint32_t j = 0; j < distinct; ++j)
        ++bucketFirst[BucketOf(s, values[j]) + 1];
    for (uint32_t b = 1; b < s.Buckets + 2; ++b)
        bucketFirst[b] = uint8_t(bucketFirst[b] + bucketFirst[b - 1]);
}

double RangeError(const SampleSet& s, uint32_t i0, uint32_t i1, double level)
{
    const double w = s.S0[i1] - s.S0[i0], p = s.S1[i1] - s.S1[i0], p2 = s.S2[i1] - s.S2[i0];
    return p2 - 2 * level * p + level * level * w;
}

// The first sample whose projection is not below the cut (Count when none).
// The cut's bucket bounds the answer: distinct projections in lower buckets
// are below the cut, those in higher ones above it; a bucket holds about
// half a distinct projection on average.
uint32_t FirstNotBelow(const SampleSet& s, double cut)
{
    if (s.Plain) {
        uint32_t i = 0;
        while (i < s.Count && double(s.Samples[i].Projection) < cut)
            ++i;
        return i;
    }
    const uint32_t b = BucketOf(s, cut);
    uint32_t j = s.BucketFirst[b];
    const uint32_t end = s.BucketFirst[b + 1];
    while (j < end && s.Values[j] < cut)
        ++j;
    return s.ValueStart[j];
}

void SplitAtCuts(const SampleSet& s, const double cut[3], uint32_t split[3])
{
    for (int k = 0; k < 3; ++k)
        split[k] = FirstNotBelow(s, cut[k]);
}

// Orders the samples by projection, equal projections in window order (the
// order they come in). The plain form inserts one sample after another; the
// fast one sorts keys that order as the projections do (zero's two signs
// made one) with the sample's place below, all distinct, and falls back to
// the plain form for a projection that is not a number.
void SortSamples(Sample* samples, uint32_t count, bool fast)
{
    uint64_t keys[kAmtcMaxWindow];
    bool ordered = fast;
    for (uint32_t i = 0; i < count && ordered; ++i) {
        const float projection = samples[i].Projection + 0.0f;
        uint32_t bits;
        std::memcpy(&bits, &projection, sizeof(bits));
        bits = bits & 0x80000000u ? ~bits : bits | 0x80000000u;
        keys[i] = uint64_t(bits) << 32 | i;
        ordered = projection == projection;
    }
    if (ordered) {
        std::sort(keys, keys + count);
        Sample sorted[kAmtcMaxWindow];
        for (uint32_t i = 0; i < count; ++i)
            sorted[i] = samples[keys[i] & 0xFFFFFFFFu];
        std::memcpy(samples, sorted, sizeof(Sample) * count);
        return;
    }
    for (uint32_t i = 1; i < count; ++i) {
        const Sample sample = samples[i];
        uint32_t at = i;
        while (at > 0 && samples[at - 1].Projection > sample.Projection) {
            samples[at] = samples[at - 1];
            --at;
        }
        samples[at] = sample;
    }
}

constexpr double kUnitLevels[4] = {0, 0.375, 0.625, 1};

// The four levels of a low/high pair of projections.
void PairLevels(double e, double f, double levels[4])
{
    levels[0] = e;
    levels[1] = e + 0.375 * (f - e);
    levels[2] = e + 0.625 * (f - e);
    levels[3] = f;
    if (!(levels[2] < f))
        levels[2] = e;
}

// The samples nearest each level: the first sample of levels 1, 2 and 3.
void SplitAtLevels(const SampleSet& s, double lowest, double highest, const double levels[4], uint32_t split[3])
{
    double cuts[3];
    double lastCut = lowest;
    for (int k = 0; k < 3; ++k) {
        double cut = (levels[k] + levels[k + 1]) / 2;
        cut = cut < lowest ? lowest : cut > highest ? highest : cut;
        cut = cut < lastCut ? lastCut : cut;
        lastCut = cut;
        cuts[k] = cut;
    }
    SplitAtCuts(s, cuts, split);
}

double SplitError(const SampleSet& s, const uint32_t split[3], const double levels[4])
{
    const uint32_t bounds[5] = {0, split[0], split[1], split[2], s.Count};
#if defined(__SSE2__)
    if (!s.Plain) {
        // RangeError of groups 0 and 1, then 2 and 3, side by side: the same
        // operations lane by lane, summed in the same order.
        double groups[4];
        for (int g = 0; g < 4; g += 2) {
            const auto at = [&](const double* sums, int k) {
                return _mm_sub_pd(_mm_set_pd(sums[bounds[k + 2]], sums[bounds[k + 1]]),
                                  _mm_set_pd(sums[bounds[k + 1]], sums[bounds[k]]));
            };
            const __m128d w = at(s.S0, g), p = at(s.S1, g), p2 = at(s.S2, g);
            const __m128d level = _mm_loadu_pd(levels + g);
            const __m128d twice = _mm_mul_pd(_mm_set1_pd(2), level);
            const __m128d e = _mm_add_pd(_mm_sub_pd(p2, _mm_mul_pd(twice, p)), _mm_mul_pd(_mm_mul_pd(level, level), w));
            _mm_storeu_pd(groups + g, e);
        }
        double error = 0;
        for (int g = 0; g < 4; ++g)
            error += groups[g];
        return error;
    }
#endif
    double error = 0;
    for (int g = 0; g < 4; ++g)
        error += RangeError(s, bounds[g], bounds[g + 1], levels[g]);
    return error;
}

// The low/high pair whose levels fit a split's groups in the least-squares
// sense, inside [lowest, highest].
void RegressSplit(const SampleSet& s, double lowest, double highest, const uint32_t split[3], double& outLow,
                  double& outHigh)
{
    const uint32_t bounds[5] = {0, split[0], split[1], split[2], s.Count};
    double w = 0, wt = 0, wt2 = 0, wp = 0, wtp = 0;
    for (int g = 0; g < 4; ++g) {
        const double gw = s.S0[bounds[g + 1]] - s.S0[bounds[g]];
        const double gp = s.S1[bounds[g + 1]] - s.S1[bounds[g]];
        w += gw;
        wt += gw * kUnitLevels[g];
        wt2 += gw * kUnitLevels[g] * kUnitLevels[g];
        wp += gp;
        wtp += gp * kUnitLevels[g];
    }
    const double meanT = wt / w, meanP = wp / w;
    const double covariance = wtp / w - meanT * meanP, variance = wt2 / w - meanT * meanT;
    const double slope =
            std::fabs(covariance) >= std::fabs(variance * (highest - lowest)) ? highest - lowest : covariance / variance;
    double low = meanP - slope * meanT, high = low + slope;
    if (low > high) {
        const double t = low;
        low = high;
        high = t;
    }
    outLow = low < lowest ? lowest : low > highest ? highest : low;
    outHigh = high < lowest ? lowest : high > highest ? highest : high;
}

// What the walk of one restart needs from the steps it shares with others:
// after the start, every low/high pair a walk stands on is the regression of
// some split, and from there the next split and its error follow. Keyed by
// split; filled as walks first reach each one.
struct SplitStep {
    uint32_t Key;
    bool HasNext;
    double Low, High;  // RegressSplit of the split
    uint32_t Next[3];  // the split at the levels of (Low, High)
    uint32_t NextKey;
    double NextError;  // its error at those levels
    SplitStep* NextStep; // the entry of Next once a walk asked for it
};

struct SplitMemo {
    static constexpr uint32_t kSlots = 1024; // a power of two
    static constexpr uint32_t kCapacity = 600; // 29 restarts of at most 20 steps
    uint16_t Slots[kSlots]; // entry index + 1, 0 when free
    uint32_t Count;
    SplitStep Steps[kCapacity];

    void Clear()
    {
        std::memset(Slots, 0, sizeof(Slots));
        Count = 0;
    }
    static uint32_t Key(const uint32_t split[3]) { return split[0] | split[1] << 8 | split[2] << 16; }
    // The entry of a split, added (with its regression) when new; null when
    // the memo is full.
    SplitStep* Find(const SampleSet& s, double lowest, double highest, const uint32_t split[3])
    {
        const uint32_t key = Key(split);
        uint32_t h = (key * 2654435761u) >> 22;
        for (;; h = (h + 1) & (kSlots - 1)) {
            if (Slots[h] == 0)
                break;
            if (Steps[Slots[h] - 1].Key == key)
                return &Steps[Slots[h] - 1];
        }
        if (Count == kCapacity)
            return nullptr;
        SplitStep& step = Steps[Count];
        step.Key = key;
        step.HasNext = false;
        step.NextStep = nullptr;
        RegressSplit(s, lowest, highest, split, step.Low, step.High);
        Slots[h] = uint16_t(++Count);
        return &step;
    }
};

// Refines a low/high pair of projections so that the four ZYNTC levels
// between them fit the samples in the least-squares sense: alternately the
// samples go to their nearest level and the levels are fitted to those
// groups, keeping the best pair; it ends when the groups repeat, the pair
// stays, or the error failed to fall four times. With a memo, the steps from
// a split on are taken from it (the same numbers, worked out once per fit).
double RefineAxisEndpoints(const SampleSet& s, double lowest, double highest, double& e, double& f, SplitMemo* memo)
{
    if (s.Count < 2 || lowest == highest)
        return 0;
    if (e > f) {
        const double t = e;
        e = f;
        f = t;
    }
    double best = -1, bestE = e, bestF = f;
    // The memo entry whose regression (e, f) is, null for the start pair.
    SplitStep *at = nullptr, *bestAt = nullptr;
    uint32_t previous = 0; // the last round's split, as a memo key
    int stalls = 0;
    for (int round = 0; round < 20; ++round) {
        uint32_t split[3];
        double error;
        if (at) {
            if (!at->HasNext) {
                double levels[4];
                PairLevels(e, f, levels);
                SplitAtLevels(s, lowest, highest, levels, at->Next);
                at->NextKey = SplitMemo::Key(at->Next);
                at->NextError = SplitError(s, at->Next, levels);
                at->HasNext = true;
            }
            std::memcpy(split, at->Next, sizeof(split));
            error = at->NextError;
        } else {
            double levels[4];
            PairLevels(e, f, levels);
            SplitAtLevels(s, lowest, highest, levels, split);
            error = SplitError(s, split, levels);
        }
        const uint32_t key = at ? at->NextKey : SplitMemo::Key(split);
        if (round > 0 && key == previous)
            break;
        previous = key;
        if (best < 0 || error < best) {
            best = error;
            bestE = e;
            bestF = f;
            bestAt = at;
        } else {
            e = bestE;
            f = bestF;
            at = bestAt;
            if (++stalls > 3)
                break;
            continue;
        }
        SplitStep* step = at && at->NextStep ? at->NextStep : memo ? memo->Find(s, lowest, highest, split) : nullptr;
        if (at)
            at->NextStep = step;
        double low, high;
        if (step) {
            low = step->Low;
            high = step->High;
        } else {
            RegressSplit(s, lowest, highest, split, low, high);
        }
        if (low == e && high == f)
            break;
        e = low;
        f = high;
        at = step;
    }
    e = bestE;
    f = bestF;
    return best < 0 ? 0 : best;
}

void MeanColour(const SampleSet& s, const uint8_t* pixels, uint32_t i0, uint32_t i1, float out[4])
{
    double sum[4] = {0, 0, 0, 0}, w = 0;
    for (uint32_t i = i0; i < i1; ++i) {
        const uint8_t* p = pixels + size_t(s.Samples[i].Pixel) * 4;
        for (int c = 0; c < 4; ++c)
            sum[c] += double(s.Samples[i].Weight) * p[c];
        w += s.Samples[i].Weight;
    }
    for (int c = 0; c < 4; ++c)
        out[c] = float(w > 0 ? sum[c] / w : 0);
}

void PixelColour(const uint8_t* p, float out[4])
{
    for (int c = 0; c < 4; ++c)
        out[c] = float(p[c]);
}

void MeanPair(const AmtcDistribution& d, float low[4], float high[4])
{
    for (int c = 0; c < 4; ++c)
        low[c] = high[c] = float(d.Mean[c]);
}

float RangeSum(const AmtcDistribution& d)
{
    float sum = 0;
    for (int k = 0; k < 4; ++k)
        sum += d.Max[k] - d.Min[k];
    return sum;
}

void SetFitted(AmtcRepStart& entry, uint8_t kind, uint8_t source, bool versionII, const float low[4],
               const float high[4])
{
    entry.Kind = kind;
    entry.Count = 1;
    entry.Source = source;
    std::memset(entry.Pairs, 0, sizeof(entry.Pairs));
    std::memset(entry.Toggles, 0, sizeof(entry.Toggles));
    QuantiseColourPair(versionII, low, high, entry.Pairs[0].A, entry.Pairs[0].B);
    for (AmtcStoredPair& c : entry.Pairs)
        c.WindowError = kAmtcNoError;
}

// Window positions ClusterWindowColours uses: a disc of 37 pixels of the 9 x 9
// window, the used columns of each row.
constexpr int kDiscColumns[9][2] = {{0, -1}, {3, 5}, {2, 6}, {1, 7}, {1, 7}, {1, 7}, {2, 6}, {3, 5}, {0, -1}};

constexpr int DiscPixelCount()
{
    int n = 0;
    for (const auto& row : kDiscColumns)
        n += row[1] - row[0] + 1;
    return n;
}

} // namespace

uint32_t GetRepStartKinds(const AmtcParams& params, bool option, uint8_t kinds[8])
{
    uint32_t n = 0;
    if (params.Bpp == 4) {
        const uint32_t count = params.VersionII && option ? 4 : 2;
        for (uint32_t k = 0; k < count; ++k)
            kinds[n++] = uint8_t(k);
    } else {
        const uint32_t count = params.VersionII && option ? 8 : 4;
        for (uint32_t k = 0; k < count; ++k)
            kinds[n++] = uint8_t(8 + k);
    }
    return n;
}

namespace {

void FitAxis(const AmtcParams& params, bool skipCandidates, const uint8_t* pixels, const float* weights,
             const AmtcDistribution& d, bool fast, float low[4], float high[4], double* walks)
{
    if (walks)
        std::memset(walks, 0, sizeof(double) * 3 * kAxisFitRestarts);
    const uint32_t n = WindowPixels(params);
    Sample samples[kAmtcMaxWindow];
    double s0[kAmtcMaxWindow + 1], s1[kAmtcMaxWindow + 1], s2[kAmtcMaxWindow + 1];
    uint32_t count = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const float w = std::fabs(weights[i]);
        if (w == 0 || (skipCandidates && IsPunchCandidate(params, pixels + i * 4)))
            continue;
        const uint8_t* p = pixels + i * 4;
        const float projection = float(p[0]) * d.Axes[0][0] + float(p[1]) * d.Axes[0][1] +
                                 float(p[2]) * d.Axes[0][2] + float(p[3]) * d.Axes[0][3];
        samples[count++] = {projection, w, uint16_t(i)};
    }
    SortSamples(samples, count, fast);
    if (count == 0) {
        for (int c = 0; c < 4; ++c)
            low[c] = high[c] = 0;
        return;
    }
    if (count == 1) {
        PixelColour(pixels + size_t(samples[0].Pixel) * 4, low);
        PixelColour(pixels + size_t(samples[0].Pixel) * 4, high);
        return;
    }
    double projections[kAmtcMaxWindow];
    s0[0] = s1[0] = s2[0] = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const double w = samples[i].Weight, p = samples[i].Projection;
        projections[i] = p;
        s0[i + 1] = s0[i] + w;
        s1[i + 1] = s1[i] + w * p;
        s2[i + 1] = s2[i] + w * p * p;
    }
    SampleSet set{};
    set.Samples = samples;
    set.S0 = s0;
    set.S1 = s1;
    set.S2 = s2;
    set.Count = count;
    set.Plain = !fast;
    const double lowest = samples[0].Projection, highest = samples[count - 1].Projection, total = s0[count];
    if (lowest == highest) {
        PixelColour(pixels + size_t(samples[0].Pixel) * 4, low);
        PixelColour(pixels + size_t(samples[count - 1].Pixel) * 4, high);
        return;
    }
    double values[kAmtcMaxWindow];
    uint8_t valueStart[kAmtcMaxWindow + 1], bucketFirst[kMaxBuckets + 2];
    BuildBuckets(count, projections, values, valueStart, bucketFirst, set);
    // Quantile start: the mean of the lightest and heaviest eighths.
    uint32_t prefix = 1;
    while (prefix < count - 2 && s0[prefix] < total / 8)
        ++prefix;
    uint32_t suffix = 1;
    while (suffix < count - 2 && total - s0[count - suffix] < total / 8)
        ++suffix;
    double e = s1[prefix] / s0[prefix];
    double f = (s1[count] - s1[count - suffix]) / (s0[count] - s0[count - suffix]);
    if (e > f) {
        const double t = e;
        e = f;
        f = t;
    }
    e = e < lowest ? lowest : e;
    f = f > highest ? highest : f;
    // The 29 walks below reach many of the same splits: each split's steps
    // are worked out once.
    SplitMemo memo;
    memo.Clear();
    SplitMemo* shared = fast ? &memo : nullptr;
    double bestError = RefineAxisEndpoints(set, lowest, highest, e, f, shared), bestE = e, bestF = f;
    uint32_t walked = 0;
    const auto keep = [&](double a, double b, double error) {
        if (walks) {
            walks[walked * 3] = a;
            walks[walked * 3 + 1] = b;
            walks[walked * 3 + 2] = error;
        }
        ++walked;
    };
    keep(e, f, bestError);
    double starts[8];
    for (int l = 0; l < 8; ++l) {
        const double v = ((7 - l) * lowest + l * highest) / 7;
        starts[l] = v < lowest ? lowest : v > highest ? highest : v;
    }
    for (int i = 0; i < 8; ++i)
        for (int j = i + 1; j < 8; ++j) {
            if (!(starts[i] < starts[j]))
                continue;
            double a = starts[i], b = starts[j];
            const double error = RefineAxisEndpoints(set, lowest, highest, a, b, shared);
            keep(a, b, error);
            if (error < bestError) {
                bestError = error;
                bestE = a;
                bestF = b;
            }
        }
    double cutLow = 0.8125 * bestE + 0.1875 * bestF, cutHigh = 0.1875 * bestE + 0.8125 * bestF;
    if (bestF >= cutLow)
        cutLow = cutLow < bestE ? bestE : cutLow > bestF ? bestF : cutLow;
    if (bestF >= cutHigh)
        cutHigh = cutHigh < cutLow ? cutLow : cutHigh;
    uint32_t lowEnd = 1;
    while (lowEnd < count && double(samples[lowEnd].Projection) < cutLow)
        ++lowEnd;
    uint32_t highStart = count - 1;
    while (highStart > 0 && double(samples[highStart - 1].Projection) > cutHigh)
        --highStart;
    float a[4], b[4];
    MeanColour(set, pixels, 0, lowEnd, a);
    MeanColour(set, pixels, highStart, count, b);
    const auto brightness = [](const float c[4]) { return c[0] * c[0] + c[1] * c[1] + c[2] * c[2] + 4 * c[3] * c[3]; };
    const bool swap = brightness(a) > brightness(b);
    for (int c = 0; c < 4; ++c) {
        const float lo = swap ? b[c] : a[c], hi = swap ? a[c] : b[c];
        low[c] = std::floor((lo < 0 ? 0 : lo > 255 ? 255 : lo) + 0.5f);
        high[c] = std::floor((hi < 0 ? 0 : hi > 255 ? 255 : hi) + 0.5f);
    }
}

} // namespace

void FitAxisEndpoints(const AmtcParams& params, bool skipCandidates, const uint8_t* pixels, const float* weights,
                      const AmtcDistribution& d, float low[4], float high[4], double* walks)
{
    FitAxis(params, skipCandidates, pixels, weights, d, true, low, high, walks);
}

void FitAxisEndpointsReference(const AmtcParams& params, bool skipCandidates, const uint8_t* pixels,
                               const float* weights, const AmtcDistribution& d, float low[4], float high[4],
                               double* walks)
{
    FitAxis(params, skipCandidates, pixels, weights, d, false, low, high, walks);
}

namespace {

// The disc's pixels as integers, with their alpha factor (a fully
// transparent or opaque pixel's alpha counts 900 times) and weight (the
// block's first pixel counts more: its value also anchors the neighbours'
// interpolation), worked out once for every round. The vector form holds
// four pixels a group as 16-bit pairs: red and green, blue and alpha, and
// the alpha difference's factor (the square root of the alpha factor).
constexpr int kDiscPixels = DiscPixelCount();
static_assert(kDiscPixels == 37, "the disc of the 9 x 9 window");
constexpr int kDiscGroups = (kDiscPixels + 3) / 4;

struct ClusterDisc {
    int Used[kDiscPixels];
    int Pixel[kDiscPixels][6];
    int Weighted[kDiscPixels][4]; // the channels times the weight
#if defined(__SSE2__)
    alignas(16) int16_t RedGreen[kDiscGroups][8];
    alignas(16) int16_t BlueAlpha[kDiscGroups][8];
    alignas(16) int16_t Factor[kDiscGroups][8];
#endif
};

void BuildClusterDisc(const uint8_t* pixels, ClusterDisc& disc)
{
    int n = 0;
    for (int y = 0; y < 9; ++y)
        for (int x = kDiscColumns[y][0]; x <= kDiscColumns[y][1]; ++x)
            disc.Used[n++] = y * 9 + x;
    for (int k = 0; k < kDiscPixels; ++k) {
        const uint8_t* p = pixels + disc.Used[k] * 4;
        for (int ch = 0; ch < 4; ++ch)
            disc.Pixel[k][ch] = p[ch];
        disc.Pixel[k][4] = p[3] == 0 || p[3] == 255 ? 900 : 1;
        disc.Pixel[k][5] = disc.Used[k] == 20 ? 8 : 1;
        for (int ch = 0; ch < 4; ++ch)
            disc.Weighted[k][ch] = disc.Pixel[k][5] * p[ch];
    }
#if defined(__SSE2__)
    std::memset(disc.RedGreen, 0, sizeof(disc.RedGreen));
    std::memset(disc.BlueAlpha, 0, sizeof(disc.BlueAlpha));
    std::memset(disc.Factor, 0, sizeof(disc.Factor));
    for (int k = 0; k < kDiscPixels; ++k) {
        const int* p = disc.Pixel[k];
        int16_t* rg = &disc.RedGreen[k / 4][(k % 4) * 2];
        int16_t* ba = &disc.BlueAlpha[k / 4][(k % 4) * 2];
        int16_t* factor = &disc.Factor[k / 4][(k % 4) * 2];
        rg[0] = int16_t(p[0]);
        rg[1] = int16_t(p[1]);
        ba[0] = int16_t(p[2]);
        ba[1] = int16_t(p[3]);
        factor[0] = 1;
        factor[1] = int16_t(p[4] == 900 ? 30 : 1);
    }
#endif
}

// Each disc pixel's nearest centre (the first of equal distances; centre 0
// when none is nearer than 262144) and its distance.
void AssignDiscPlain(const ClusterDisc& disc, const int centres[5][4], int centreCount, int nearest[],
                     int distances[])
{
    for (int k = 0; k < kDiscPixels; ++k) {
        const int* p = disc.Pixel[k];
        int best = 0, bestDistance = 262144;
        for (int c = 0; c < centreCount; ++c) {
            const int d0 = p[0] - centres[c][0], d1 = p[1] - centres[c][1], d2 = p[2] - centres[c][2],
                      d3 = p[3] - centres[c][3];
            const int distance = d0 * d0 + d1 * d1 + d2 * d2 + d3 * d3 * p[4];
            if (distance < bestDistance) {
                bestDistance = distance;
                best = c;
            }
        }
        nearest[k] = best;
        distances[k] = bestDistance;
    }
}

#if defined(__SSE2__)
// AssignDiscPlain four pixels at a time, the same integers: the squared
// differences summed in pairs, the alpha difference multiplied by 30 for a
// factor of 900 (at most 7650, so 16 bits hold it).
void AssignDiscSse2(const ClusterDisc& disc, const int centres[5][4], int centreCount, int nearest[],
                    int distances[])
{
    __m128i redGreen[5], blueAlpha[5], index[5];
    for (int c = 0; c < centreCount; ++c) {
        redGreen[c] = _mm_set1_epi32(centres[c][0] | centres[c][1] << 16);
        blueAlpha[c] = _mm_set1_epi32(centres[c][2] | centres[c][3] << 16);
        index[c] = _mm_set1_epi32(c);
    }
    alignas(16) int best[kDiscGroups * 4], bestDistance[kDiscGroups * 4];
    for (int g = 0; g < kDiscGroups; ++g) {
        const __m128i rg = _mm_load_si128(reinterpret_cast<const __m128i*>(disc.RedGreen[g]));
        const __m128i ba = _mm_load_si128(reinterpret_cast<const __m128i*>(disc.BlueAlpha[g]));
        const __m128i factor = _mm_load_si128(reinterpret_cast<const __m128i*>(disc.Factor[g]));
        __m128i lowest = _mm_set1_epi32(262144), which = _mm_setzero_si128();
        for (int c = 0; c < centreCount; ++c) {
            const __m128i d01 = _mm_sub_epi16(rg, redGreen[c]);
            const __m128i d23 = _mm_mullo_epi16(_mm_sub_epi16(ba, blueAlpha[c]), factor);
            const __m128i distance = _mm_add_epi32(_mm_madd_epi16(d01, d01), _mm_madd_epi16(d23, d23));
            const __m128i closer = _mm_cmplt_epi32(distance, lowest);
            lowest = _mm_or_si128(_mm_and_si128(closer, distance), _mm_andnot_si128(closer, lowest));
            which = _mm_or_si128(_mm_and_si128(closer, index[c]), _mm_andnot_si128(closer, which));
        }
        _mm_store_si128(reinterpret_cast<__m128i*>(best + g * 4), which);
        _mm_store_si128(reinterpret_cast<__m128i*>(bestDistance + g * 4), lowest);
    }
    std::memcpy(nearest, best, sizeof(int) * kDiscPixels);
    std::memcpy(distances, bestDistance, sizeof(int) * kDiscPixels);
}
#endif

// What a round's assignment gives: each cluster's weighted sums and weight,
// and the last of the pixels farthest from their centre.
struct ClusterTally {
    int Sums[5][4]; // at most 44 x 255
    int Counts[5];
    int Worst, WorstDistance;
};

void TallyDisc(const ClusterDisc& disc, const int nearest[], const int distances[], ClusterTally& t)
{
    std::memset(&t, 0, sizeof(t));
    t.Worst = disc.Used[0];
    t.WorstDistance = -1;
    for (int k = 0; k < kDiscPixels; ++k) {
        const int* p = disc.Pixel[k];
        const int best = nearest[k];
        t.Counts[best] += p[5];
        for (int ch = 0; ch < 4; ++ch)
            t.Sums[best][ch] += disc.Weighted[k][ch];
        if (distances[k] >= t.WorstDistance) {
            t.WorstDistance = distances[k];
            t.Worst = disc.Used[k];
        }
    }
}

// The rounds of the clustering. `fast` assigns with vectors and, as a round
// depends only on the centres it starts from, reuses the assignment of
// unchanged centres and goes straight to the last round once five centres
// stay where they are; the plain form works every round out.
void ClusterWindow(const AmtcDistribution& d, const uint8_t* pixels, bool fast, uint32_t& count, uint32_t clusters[5])
{
    ClusterDisc disc;
    BuildClusterDisc(pixels, disc);
    const auto project = [&](int i) {
        const uint8_t* p = pixels + i * 4;
        return float(p[0]) * d.Axes[0][0] + float(p[1]) * d.Axes[0][1] + float(p[2]) * d.Axes[0][2] +
               float(p[3]) * d.Axes[0][3];
    };
    int lowest = disc.Used[0], highest = disc.Used[0];
    float lowestProjection = project(lowest), highestProjection = lowestProjection;
    for (int k = 1; k < kDiscPixels; ++k) {
        const float projection = project(disc.Used[k]);
        if (projection < lowestProjection) {
            lowest = disc.Used[k];
            lowestProjection = projection;
        }
        if (projection > highestProjection) {
            highest = disc.Used[k];
            highestProjection = projection;
        }
    }
    int centres[5][4];
    int centreCount = 2;
    for (int c = 0; c < 4; ++c) {
        centres[0][c] = pixels[lowest * 4 + c];
        centres[1][c] = pixels[highest * 4 + c];
    }
    ClusterTally tally, updated{}; // `updated`: the sums each slot's centre was last made from
    int updatedCentres[5][4];
    int tallied[5][4]; // the centres `tally` was made from
    int talliedCount = 0;
    for (int round = 1; round <= 11; ++round) {
        if (!fast || talliedCount != centreCount ||
            std::memcmp(tallied, centres, sizeof(centres[0]) * size_t(centreCount)) != 0) {
            int nearest[kDiscPixels], distances[kDiscPixels];
#if defined(__SSE2__)
            if (fast)
                AssignDiscSse2(disc, centres, centreCount, nearest, distances);
            else
#endif
                AssignDiscPlain(disc, centres, centreCount, nearest, distances);
            TallyDisc(disc, nearest, distances, tally);
            std::memcpy(tallied, centres, sizeof(centres[0]) * size_t(centreCount));
            talliedCount = centreCount;
        }
        ClusterTally t = tally;
        const bool last = round == 11 || t.WorstDistance < 37;
        if (last) {
            // Clusters by ascending count, stable.
            for (int i = 1; i < centreCount; ++i)
                for (int j = i; j > 0 && t.Counts[j] < t.Counts[j - 1]; --j) {
                    std::swap(t.Counts[j], t.Counts[j - 1]);
                    std::swap(t.Sums[j], t.Sums[j - 1]);
                    std::swap(centres[j], centres[j - 1]);
                }
        }
        for (int c = 0; c < centreCount; ++c) {
            // A cluster's new centre depends only on its sums and weight: the
            // last ones worked out in its slot are kept.
            const bool known = fast && t.Counts[c] > 0 && t.Counts[c] == updated.Counts[c] &&
                               std::memcmp(t.Sums[c], updated.Sums[c], sizeof(t.Sums[c])) == 0;
            if (known) {
                std::memcpy(centres[c], updatedCentres[c], sizeof(centres[c]));
                continue;
            }
            if (t.Counts[c] > 0)
                for (int ch = 0; ch < 4; ++ch)
                    centres[c][ch] = int(std::floor(double(t.Sums[c][ch]) / t.Counts[c] + 0.5));
            const bool wasOpaque = centres[c][3] > 249;
            if (centres[c][3] <= 249)
                centres[c][3] = QuantiseAlpha(float(centres[c][3]), 0);
            const int bits = centres[c][3] == 255 || wasOpaque ? 5 : 4;
            for (int ch = 0; ch < 3; ++ch)
                centres[c][ch] = NearestChannel(float(centres[c][ch]), bits, true);
            updated.Counts[c] = t.Counts[c];
            std::memcpy(updated.Sums[c], t.Sums[c], sizeof(t.Sums[c]));
            std::memcpy(updatedCentres[c], centres[c], sizeof(centres[c]));
        }
        for (int c = 1; c < centreCount; ++c)
            for (int e = 0; e < c; ++e)
                if (std::memcmp(centres[c], centres[e], sizeof(centres[c])) == 0) {
                    std::memcpy(centres[c], centres[centreCount - 1], sizeof(centres[c]));
                    --centreCount;
                    --c;
                    break;
                }
        if (last)
            break;
        if ((11 - round) % 2 == 1 && centreCount < 5) {
            for (int ch = 0; ch < 4; ++ch)
                centres[centreCount][ch] = pixels[t.Worst * 4 + ch];
            ++centreCount;
        } else if (fast && centreCount == 5 && talliedCount == 5 &&
                   std::memcmp(tallied, centres, sizeof(centres)) == 0) {
            // Every round up to the last would repeat this one.
            round = 10;
        }
    }
    count = uint32_t(centreCount);
    for (int c = 0; c < centreCount; ++c) {
        const uint8_t v[4] = {uint8_t(centres[c][0]), uint8_t(centres[c][1]), uint8_t(centres[c][2]),
                              uint8_t(centres[c][3])};
        clusters[c] = PackRGBA(v);
    }
}

} // namespace

void ClusterWindowColours(const AmtcDistribution& d, const uint8_t* pixels, uint32_t& count, uint32_t clusters[5])
{
    ClusterWindow(d, pixels, true, count, clusters);
}

void ClusterWindowColoursReference(const AmtcDistribution& d, const uint8_t* pixels, uint32_t& count,
                                   uint32_t clusters[5])
{
    ClusterWindow(d, pixels, false, count, clusters);
}

namespace {

int64_t PairError(uint32_t c1, uint32_t c2, uint32_t a, uint32_t b)
{
    int64_t e = 0;
    for (int c = 0; c < 4; ++c) {
        const int d1 = Channel(c1, c) - Channel(a, c), d2 = Channel(c2, c) - Channel(b, c);
        e += d1 * d1 + d2 * d2;
    }
    return e;
}

} // namespace

void MakeClusterPairs(bool versionII, uint32_t count, const uint32_t clusters[5], uint32_t row, uint32_t column,
                      AmtcRepStart& entry)
{
    uint32_t n = 0;
    AmtcStoredPair* pairs = entry.Pairs;
    std::memset(pairs, 0, sizeof(entry.Pairs));
    std::memset(entry.Toggles, 0, sizeof(entry.Toggles));
    float f1[4], f2[4];
    if (count <= 1) {
        ToFloats(count ? clusters[0] : 0, f1);
        QuantiseColourPair(versionII, f1, f1, pairs[0].A, pairs[0].B);
        n = 1;
    } else {
        for (uint32_t sum = 1; sum <= 2 * count - 3 && n < 4; ++sum)
            for (uint32_t i = 0; i < count && n < 4; ++i) {
                const uint32_t j = sum - i;
                if (j <= i || j >= count)
                    continue;
                uint32_t a1, b1, a2, b2;
                ToFloats(clusters[i], f1);
                ToFloats(clusters[j], f2);
                QuantiseColourPair(versionII, f1, f2, a1, b1);
                QuantiseColourPair(versionII, f2, f1, a2, b2);
                const int64_t e1 = PairError(clusters[i], clusters[j], a1, b1);
                const int64_t e2 = PairError(clusters[j], clusters[i], a2, b2);
                const bool first = e1 < e2 || (e1 == e2 && ((row ^ column) & 1));
                pairs[n].A = first ? a1 : a2;
                pairs[n].B = first ? b1 : b2;
                ++n;
            }
    }
    for (uint32_t i = 0, original = n; i < original && n < 4; ++i) {
        ToFloats(pairs[i].B, f1);
        ToFloats(pairs[i].A, f2);
        QuantiseColourPair(versionII, f1, f2, pairs[n].A, pairs[n].B);
        ++n;
    }
    // Duplicates go; the later copy is the one removed.
    uint32_t kept = 0;
    for (uint32_t i = 0; i < n; ++i) {
        bool duplicate = false;
        for (uint32_t k = 0; k < kept; ++k)
            duplicate = duplicate || (pairs[k].A == pairs[i].A && pairs[k].B == pairs[i].B);
        if (!duplicate)
            pairs[kept++] = pairs[i];
    }
    for (uint32_t i = 0; i < 4; ++i)
        pairs[i].WindowError = kAmtcNoError;
    entry.Count = uint8_t(kept);
}

void SetUpStandardRepStarts(AmtcBlockStats& record, const AmtcDistribution dists[kDistCount], uint32_t row,
                            uint32_t column, const AmtcParams& params, AmtcStatsWork& work, const float* weightsA)
{
    uint8_t kinds[8];
    const uint32_t count = GetRepStartKinds(params, true, kinds);
    const bool II = params.VersionII;
    const AmtcDistribution* d = dists;
    // The record keeps only the distributions its entries name (the slots of
    // AmtcStoredSlots): the first mode's source, the punch-free window, the
    // core, the whole window.
    const uint32_t slots = AmtcStoredSlots(params);
    const uint8_t noPunchSlot = 1, coreSlot = slots > 2 ? 2 : 1, allSlot = slots > 3 ? 3 : 0;
    record.ClusterCount = 0;
    // A fit depends only on the principal axis and on which pixels take
    // part: modes whose distributions are copies of one another (a window
    // without punch-through candidates) share one fit.
    struct Fit {
        float Axis[4];
        bool Skip;
        float Low[4], High[4];
    } fits[8];
    uint32_t fitCount = 0;
    int candidates = -1; // whether a weighted pixel is a punch-through candidate, once asked
    for (uint32_t i = 0; i < count; ++i) {
        AmtcRepStart& entry = record.Starts[i];
        const uint8_t kind = kinds[i];
        // The mean pair when the distribution `whole` is one colour, else the
        // axis fit of `fitted`; the entry names the slot holding `stored`.
        const auto fitStart = [&](uint8_t whole, bool punchAware, uint8_t fitted, uint8_t stored, uint8_t slot) {
            float low[4], high[4];
            if (d[whole].Degenerate) {
                MeanPair(d[whole], low, high);
            } else {
                if (punchAware && candidates < 0) {
                    candidates = 0;
                    for (uint32_t k = 0; k < WindowPixels(params) && !candidates; ++k)
                        candidates = weightsA[k] != 0 && IsPunchCandidate(params, work.Pixels + k * 4) ? 1 : 0;
                }
                const bool skip = punchAware && candidates > 0;
                const Fit* same = nullptr;
                for (uint32_t k = 0; k < fitCount && !same; ++k)
                    if (fits[k].Skip == skip && std::memcmp(fits[k].Axis, d[fitted].Axes[0], sizeof(fits[k].Axis)) == 0)
                        same = &fits[k];
                if (same) {
                    std::memcpy(low, same->Low, sizeof(low));
                    std::memcpy(high, same->High, sizeof(high));
                } else {
                    FitAxisEndpoints(params, skip, work.Pixels, weightsA, d[fitted], low, high);
                    Fit& f = fits[fitCount++];
                    std::memcpy(f.Axis, d[fitted].Axes[0], sizeof(f.Axis));
                    f.Skip = skip;
                    std::memcpy(f.Low, low, sizeof(low));
                    std::memcpy(f.High, high, sizeof(high));
                }
            }
            SetFitted(entry, kind, slot, II, low, high);
            record.Dist[slot] = d[stored];
        };
        switch (kind) {
        case 0:
        case 4:
        case 8: {
            const uint8_t source = RangeSum(d[kDistAll]) > RangeSum(d[kDistResidual]) ? kDistResidual : kDistAll;
            fitStart(kDistAll, false, source, source, 0);
            break;
        }
        case 1:
        case 5:
            fitStart(kDistNoPunch, II, kDistResidualNoPunch, kDistNoPunch, noPunchSlot);
            break;
        case 2:
        case 6:
        case 12:
            fitStart(kDistCore, false, kDistCore, kDistCore, coreSlot);
            break;
        case 3:
        case 7: {
            uint32_t clusters = 0;
            ClusterWindowColours(d[kDistAll], work.Pixels, clusters, record.Clusters);
            record.ClusterCount = uint8_t(clusters);
            entry.Kind = kind;
            entry.Source = allSlot;
            record.Dist[allSlot] = d[kDistAll];
            MakeClusterPairs(II, clusters, record.Clusters, row, column, entry);
            break;
        }
        case 9:
        case 10:
        case 11:
            entry = record.Starts[0];
            entry.Kind = kind;
            break;
        default: // 13 to 15
            entry = record.Starts[i - 1];
            entry.Kind = kind;
            break;
        }
    }
    // Slot 0's mean is the whole window's whatever the first mode's source:
    // a degenerate block stands for that colour.
    std::memcpy(record.Dist[0].Mean, d[kDistAll].Mean, 4);
    // The degenerate copy was set with the distributions (sub-pass 0), where
    // the neighbouring bands may read it.
    record.StartCount = uint8_t(count);
    record.Mode = params.Bpp == 4 ? (record.Punch && II ? 1 : 0) : 9;
}

} // namespace zyntexture
