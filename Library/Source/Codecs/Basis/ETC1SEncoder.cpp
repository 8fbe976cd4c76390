#include "Codecs/Basis/ETC1SEncoder.h"

#include "Codecs/Basis/BasisLZEncoder.h"
#include "Codecs/Basis/BasisVQ.h"
#include "Codecs/Basis/ETC1SPalette.h"
#include "ZYNTexLib/PixelFormatDescriptor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace zyntexture::basis {
namespace {

// Codebook sizes per quality level: a share of all blocks (colour and alpha
// slices together), at least kMinEntries (or every block, when fewer), at most
// the cap. The budgets let a block take its neighbour's endpoint, or a selector entry
// from the recent history, when that costs at most this factor of its own
// best error: far cheaper to code, a little less exact.
struct SQualityRow {
    double EndpointShare;
    uint32_t EndpointCap;
    double SelectorShare;
    uint32_t SelectorCap;
    double EndpointBudget, SelectorBudget;
};
constexpr SQualityRow kQualityRows[] = {
    {0.125, 128, 0.05, 96, 1.5, 1.5},          // 0
    {0.30, 1024, 0.08, 512, 1.5, 1.5},         // 1
    {0.55, 2432, 0.18, 2752, 1.25, 1.4},       // 2, the default
    {1.00, 8192, 0.50, 8192, 1.1, 1.1},        // 3
    {1.00, 16128, 1.00, 16128, 1.05, 1.05},    // 4
};
constexpr uint32_t kDefaultQuality = 2;
constexpr uint32_t kMinEntries = 32;

const SQualityRow& QualityRow(uint32_t quality)
{
    return kQualityRows[quality < std::size(kQualityRows) ? quality : kDefaultQuality];
}
static_assert(kQualityRows[4].EndpointCap <= kMaxETC1SCodebook && kQualityRows[4].SelectorCap <= kMaxETC1SCodebook);

constexpr uint32_t kBlockPixels = 16;
constexpr uint32_t kBlockBytes = kBlockPixels * 4;
// Blocks one pool job handles.
constexpr uint32_t kChunk = 512;
// Selector positions are clustered in sixteenths of a selector step.
constexpr int kSelectorScale = 16;
constexpr uint32_t kEndpointPasses = 2;
constexpr uint32_t kSelectorPasses = 1;

struct SWeights {
    uint32_t R, G, B;
};
// Perceptual weights follow the share of each channel in luminance.
constexpr SWeights kUniform = {1, 1, 1}, kPerceptual = {3, 6, 1};

inline uint32_t PixelError(const uint8_t* p, const int* c, const SWeights& w)
{
    const int dr = p[0] - c[0], dg = p[1] - c[1], db = p[2] - c[2];
    return w.R * uint32_t(dr * dr) + w.G * uint32_t(dg * dg) + w.B * uint32_t(db * db);
}

// The error of RGBA pixels against an endpoint, each pixel taking its best
// colour (written to selectors when given). Stops early above stopAbove.
uint64_t EndpointError(const uint8_t* px, size_t count, const SETC1SEndpoint& e, const SWeights& w,
                       uint8_t* selectors = nullptr, uint64_t stopAbove = UINT64_MAX)
{
    const int base[3] = {Expand5(e.R), Expand5(e.G), Expand5(e.B)};
    const int* m = kETC1SModifiers[e.Table];
    const int low = std::min({base[0], base[1], base[2]}), high = std::max({base[0], base[1], base[2]});
    uint64_t total = 0;
    if (low + m[0] >= 0 && high + m[3] <= 255) {
        // No colour is clamped, so with d the weighted offset of the pixel from
        // the base along grey, colour s costs |p - base|^2 - 2 m_s d + m_s^2 W.
        const int64_t weights = int64_t(w.R) + w.G + w.B;
        int64_t step[4];
        for (uint32_t s = 0; s < 4; ++s)
            step[s] = int64_t(m[s]) * m[s] * weights;
        for (size_t i = 0; i < count; ++i, px += 4) {
            const int dr = px[0] - base[0], dg = px[1] - base[1], db = px[2] - base[2];
            const int64_t q = int64_t(w.R) * dr * dr + int64_t(w.G) * dg * dg + int64_t(w.B) * db * db;
            const int64_t d2 = 2 * (int64_t(w.R) * dr + int64_t(w.G) * dg + int64_t(w.B) * db);
            int64_t best = step[0] - m[0] * d2;
            uint32_t sel = 0;
            for (uint32_t s = 1; s < 4; ++s) {
                const int64_t c = step[s] - m[s] * d2;
                if (c < best) {
                    best = c;
                    sel = s;
                }
            }
            if (selectors)
                selectors[i] = uint8_t(sel);
            total += uint64_t(q + best);
            if (total > stopAbove)
                return total;
        }
        return total;
    }
    int palette[4][3];
    ETC1SPalette(e, palette);
    for (size_t i = 0; i < count; ++i, px += 4) {
        uint32_t best = PixelError(px, palette[0], w), s = 0;
        for (uint32_t k = 1; k < 4; ++k) {
            const uint32_t err = PixelError(px, palette[k], w);
            if (err < best) {
                best = err;
                s = k;
            }
        }
        if (selectors)
            selectors[i] = uint8_t(s);
        total += best;
        if (total > stopAbove)
            return total;
    }
    return total;
}

// The 5-bit value whose expansion is nearest to v.
uint8_t Quantise5(double v)
{
    const int c = std::clamp(int(std::lround(v * 31.0 / 255.0)), 0, 31);
    int best = c;
    for (int k = std::max(0, c - 1); k <= std::min(31, c + 1); ++k)
        if (std::fabs(Expand5(uint32_t(k)) - v) < std::fabs(Expand5(uint32_t(best)) - v))
            best = k;
    return uint8_t(best);
}

// The endpoint with the least error for a set of pixels: for every intensity
// table, alternate between best selectors and the base colour they imply,
// then walk the base colour to better neighbours.
SETC1SEndpoint FitEndpoint(const uint8_t* px, size_t count, const SWeights& w, std::vector<uint8_t>& selectors,
                           uint64_t& error, uint32_t firstTable = 0, uint32_t endTable = 8)
{
    selectors.resize(count);
    int64_t sum[3] = {};
    for (size_t i = 0; i < count; ++i)
        for (uint32_t c = 0; c < 3; ++c)
            sum[c] += px[4 * i + c];
    const double n = double(count);
    SETC1SEndpoint best;
    error = UINT64_MAX;
    for (uint8_t table = uint8_t(firstTable); table < endTable; ++table) {
        SETC1SEndpoint e{Quantise5(sum[0] / n), Quantise5(sum[1] / n), Quantise5(sum[2] / n), table};
        for (uint32_t step = 0; step < 4; ++step) {
            const uint64_t err = EndpointError(px, count, e, w, selectors.data());
            if (err < error) {
                error = err;
                best = e;
            }
            int64_t offset = 0;
            for (size_t i = 0; i < count; ++i)
                offset += kETC1SModifiers[table][selectors[i]];
            const SETC1SEndpoint next{Quantise5((sum[0] - offset) / n), Quantise5((sum[1] - offset) / n),
                                      Quantise5((sum[2] - offset) / n), table};
            if (next == e)
                break;
            e = next;
        }
    }
    // One step along each channel, or along grey.
    static constexpr int kSteps[8][3] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0},
                                         {0, 0, -1}, {0, 0, 1}, {-1, -1, -1}, {1, 1, 1}};
    for (uint32_t round = 0; round < 4; ++round) {
        const SETC1SEndpoint centre = best;
        for (const auto& d : kSteps) {
            const int r = centre.R + d[0], g = centre.G + d[1], b = centre.B + d[2];
            if (r < 0 || g < 0 || b < 0 || r > 31 || g > 31 || b > 31)
                continue;
            const SETC1SEndpoint e{uint8_t(r), uint8_t(g), uint8_t(b), centre.Table};
            const uint64_t err = EndpointError(px, count, e, w, nullptr, error);
            if (err < error) {
                error = err;
                best = e;
            }
        }
        if (best == centre)
            break;
    }
    return best;
}

// The endpoint with the least error when every pixel keeps its selector:
// with selectors fixed the channels are independent.
SETC1SEndpoint FitEndpointToSelectors(const uint8_t* px, const uint8_t* selectors, size_t count, const SWeights& w)
{
    const uint32_t weight[3] = {w.R, w.G, w.B};
    SETC1SEndpoint best;
    uint64_t bestError = UINT64_MAX;
    for (uint8_t table = 0; table < 8; ++table) {
        uint8_t base[3];
        uint64_t total = 0;
        for (uint32_t c = 0; c < 3; ++c) {
            int64_t sum = 0;
            for (size_t i = 0; i < count; ++i)
                sum += px[4 * i + c] - kETC1SModifiers[table][selectors[i]];
            const int q = Quantise5(double(sum) / double(count));
            uint64_t channelBest = UINT64_MAX;
            for (int k = std::max(0, q - 1); k <= std::min(31, q + 1); ++k) {
                const int b = Expand5(uint32_t(k));
                uint64_t err = 0;
                for (size_t i = 0; i < count; ++i) {
                    const int d = px[4 * i + c] - std::clamp(b + kETC1SModifiers[table][selectors[i]], 0, 255);
                    err += uint64_t(d * d);
                }
                if (err < channelBest) {
                    channelBest = err;
                    base[c] = uint8_t(k);
                }
            }
            total += channelBest * weight[c];
        }
        if (total < bestError) {
            bestError = total;
            best = {base[0], base[1], base[2], table};
        }
    }
    return best;
}

// Runs fn(begin, end) over [0, count) in chunks of kChunk on the pool.
template <typename F>
bool ForChunks(CBasisJobPool& pool, size_t count, F&& fn)
{
    const uint32_t chunks = uint32_t((count + kChunk - 1) / kChunk);
    return pool.For(chunks, [&](uint32_t c) {
        const size_t begin = size_t(c) * kChunk;
        fn(begin, std::min(count, begin + kChunk));
        return true;
    });
}

// Members of each cluster, in block order.
struct SMembers {
    std::vector<uint32_t> Start, List;
    size_t Count(uint32_t c) const { return Start[c + 1] - Start[c]; }
    const uint32_t* Of(uint32_t c) const { return List.data() + Start[c]; }
};

SMembers GroupMembers(const std::vector<uint32_t>& assignment, uint32_t clusters)
{
    SMembers m;
    m.Start.assign(clusters + 1, 0);
    for (const uint32_t a : assignment)
        ++m.Start[a + 1];
    for (uint32_t c = 0; c < clusters; ++c)
        m.Start[c + 1] += m.Start[c];
    m.List.resize(assignment.size());
    std::vector<uint32_t> at(m.Start.begin(), m.Start.end() - 1);
    for (uint32_t b = 0; b < assignment.size(); ++b)
        m.List[at[assignment[b]]++] = b;
    return m;
}

struct SSliceInfo {
    uint32_t Image;
    bool Alpha;
    uint32_t BlocksX, BlocksY;
    size_t First; // first block in the encoder's block list
};

class CEncoder {
public:
    CEncoder(CBasisJobPool& pool, const SWeights& w) : m_Pool(pool), m_W(w) {}

    bool Run(const std::vector<SETC1SImage>& images, uint32_t quality, SETC1SEncoded& out);

private:
    const uint8_t* Block(size_t b) const { return m_Pixels.data() + b * kBlockBytes; }
    void GatherBlocks(const std::vector<SETC1SImage>& images);
    bool FitBlocks();
    bool ClusterEndpoints(uint32_t limit);
    void GatherPixels(const SMembers& members, uint32_t cluster, std::vector<uint8_t>& px) const;
    bool RefitEndpointClusters(bool refined);
    bool ReassignEndpoints();
    bool ClusterSelectors(uint32_t limit);
    bool PickSelectors();
    bool RefineSelectorEntries();
    bool RefitEndpointsToSelectors();
    uint64_t SelectorError(size_t b, uint32_t endpoint, uint32_t selector) const;
    bool SnapEndpoints(double budget);
    bool PreferHistory(double budget);
    void BlockErrors(size_t b, uint32_t err[kBlockPixels][4]) const;
    bool Emit(SETC1SEncoded& out);

    CBasisJobPool& m_Pool;
    SWeights m_W;
    std::vector<SSliceInfo> m_Slices;
    std::vector<uint8_t> m_Pixels;     // kBlockBytes per block
    std::vector<uint32_t> m_SliceOf;   // slice of each block
    std::vector<SETC1SEndpoint> m_BlockFit;
    std::vector<SETC1SEndpoint> m_Endpoints;
    std::vector<uint32_t> m_EndpointOf; // per block
    std::vector<uint32_t> m_Selectors;  // 16 two-bit values, pixel x + 4y at bits 2(x + 4y)
    std::vector<uint32_t> m_SelectorOf; // per block
    std::vector<uint64_t> m_Limits;     // per image, bytes its slices may take
};

void CEncoder::GatherBlocks(const std::vector<SETC1SImage>& images)
{
    for (const SETC1SImage& image : images)
        m_Limits.push_back(image.MaxBytes ? image.MaxBytes : UINT64_MAX);
    bool alpha = false;
    for (const SETC1SImage& image : images)
        for (uint32_t y = 0; y < image.Height && !alpha; ++y) {
            const uint8_t* row = image.Pixels + y * image.Pitch;
            for (uint32_t x = 0; x < image.Width; ++x)
                alpha |= row[4 * x + 3] != 255;
        }
    size_t blocks = 0;
    for (uint32_t i = 0; i < images.size(); ++i)
        for (uint32_t kind = 0; kind < (alpha ? 2u : 1u); ++kind) {
            const uint32_t bx = (images[i].Width + 3) / 4, by = (images[i].Height + 3) / 4;
            m_Slices.push_back({i, kind == 1, bx, by, blocks});
            blocks += size_t(bx) * by;
        }
    m_Pixels.resize(blocks * kBlockBytes);
    m_SliceOf.resize(blocks);
    for (uint32_t s = 0; s < m_Slices.size(); ++s) {
        const SSliceInfo& slice = m_Slices[s];
        const SETC1SImage& image = images[slice.Image];
        for (uint32_t by = 0; by < slice.BlocksY; ++by)
            for (uint32_t bx = 0; bx < slice.BlocksX; ++bx) {
                const size_t b = slice.First + size_t(by) * slice.BlocksX + bx;
                m_SliceOf[b] = s;
                uint8_t* out = m_Pixels.data() + b * kBlockBytes;
                // Pixels past the edge repeat the last column and row.
                for (uint32_t y = 0; y < 4; ++y)
                    for (uint32_t x = 0; x < 4; ++x, out += 4) {
                        const uint32_t px = std::min(4 * bx + x, image.Width - 1);
                        const uint32_t py = std::min(4 * by + y, image.Height - 1);
                        const uint8_t* in = image.Pixels + py * image.Pitch + size_t(px) * 4;
                        if (slice.Alpha) {
                            out[0] = out[1] = out[2] = in[3];
                        } else {
                            std::memcpy(out, in, 3);
                        }
                        out[3] = 255;
                    }
            }
    }
}

bool CEncoder::FitBlocks()
{
    const size_t n = m_SliceOf.size();
    m_BlockFit.resize(n);
    return ForChunks(m_Pool, n, [&](size_t begin, size_t end) {
        std::vector<uint8_t> selectors;
        uint64_t error = 0;
        for (size_t b = begin; b < end; ++b)
            m_BlockFit[b] = FitEndpoint(Block(b), kBlockPixels, m_W, selectors, error);
    });
}

bool CEncoder::ClusterEndpoints(uint32_t limit)
{
    const size_t n = m_BlockFit.size();
    // Each block's two extreme colours place it among the others.
    std::vector<int16_t> vectors(n * 6);
    for (size_t b = 0; b < n; ++b) {
        int palette[4][3];
        ETC1SPalette(m_BlockFit[b], palette);
        for (uint32_t c = 0; c < 3; ++c) {
            vectors[6 * b + c] = int16_t(palette[0][c]);
            vectors[6 * b + 3 + c] = int16_t(palette[3][c]);
        }
    }
    const uint32_t clusters = ClusterVectors(vectors.data(), uint32_t(n), 6, limit, m_EndpointOf, &m_Pool);
    if (clusters == 0)
        return false;
    m_Endpoints.assign(clusters, SETC1SEndpoint());
    return RefitEndpointClusters(false);
}

void CEncoder::GatherPixels(const SMembers& members, uint32_t c, std::vector<uint8_t>& px) const
{
    px.resize(members.Count(c) * kBlockBytes);
    for (size_t i = 0; i < members.Count(c); ++i)
        std::memcpy(&px[i * kBlockBytes], Block(members.Of(c)[i]), kBlockBytes);
}

bool CEncoder::RefitEndpointClusters(bool refined)
{
    const SMembers members = GroupMembers(m_EndpointOf, uint32_t(m_Endpoints.size()));
    return m_Pool.For(uint32_t(m_Endpoints.size()), [&](uint32_t c) {
        const size_t count = members.Count(c);
        if (count == 0)
            return true;
        std::vector<uint8_t> px, selectors;
        GatherPixels(members, c, px);
        uint64_t error = 0;
        // A refit stays near the table the cluster has.
        const uint32_t t = m_Endpoints[c].Table;
        m_Endpoints[c] = refined ? FitEndpoint(px.data(), count * kBlockPixels, m_W, selectors, error, t ? t - 1 : 0,
                                               std::min(8u, t + 2))
                                 : FitEndpoint(px.data(), count * kBlockPixels, m_W, selectors, error);
        return true;
    });
}

// Each block moves to the endpoint of a neighbouring block when that fits it
// better: fewer, larger regions of one endpoint, which the predictors code cheaply.
bool CEncoder::ReassignEndpoints()
{
    std::vector<uint32_t> next(m_EndpointOf.size());
    const bool ok = ForChunks(m_Pool, next.size(), [&](size_t begin, size_t end) {
        for (size_t b = begin; b < end; ++b) {
            const SSliceInfo& s = m_Slices[m_SliceOf[b]];
            const size_t local = b - s.First;
            const uint32_t x = uint32_t(local % s.BlocksX), y = uint32_t(local / s.BlocksX);
            uint32_t candidates[5] = {m_EndpointOf[b], 0, 0, 0, 0};
            uint32_t count = 1;
            const auto add = [&](size_t other) {
                const uint32_t c = m_EndpointOf[other];
                if (std::find(candidates, candidates + count, c) == candidates + count)
                    candidates[count++] = c;
            };
            if (x > 0)
                add(b - 1);
            if (y > 0)
                add(b - s.BlocksX);
            if (x + 1 < s.BlocksX)
                add(b + 1);
            if (y + 1 < s.BlocksY)
                add(b + s.BlocksX);
            uint32_t best = candidates[0];
            uint64_t bestError = EndpointError(Block(b), kBlockPixels, m_Endpoints[best], m_W);
            for (uint32_t k = 1; k < count; ++k) {
                const uint64_t err =
                    EndpointError(Block(b), kBlockPixels, m_Endpoints[candidates[k]], m_W, nullptr, bestError);
                if (err < bestError) {
                    bestError = err;
                    best = candidates[k];
                }
            }
            next[b] = best;
        }
    });
    m_EndpointOf.swap(next);
    return ok && RefitEndpointClusters(true);
}

bool CEncoder::ClusterSelectors(uint32_t limit)
{
    const size_t n = m_EndpointOf.size();
    // Each pixel's place on its endpoint's luminance line, in sixteenths of a
    // selector step: blocks with similar patterns share an entry.
    std::vector<int16_t> vectors(n * kBlockPixels);
    // A step between selectors costs more in a block of a wide intensity
    // table: positions are scaled by the block's step (in 8-bit units).
    std::vector<int32_t> scale(n);
    const bool ok = ForChunks(m_Pool, n, [&](size_t begin, size_t end) {
        for (size_t b = begin; b < end; ++b) {
            int palette[4][3];
            ETC1SPalette(m_Endpoints[m_EndpointOf[b]], palette);
            int level[4];
            for (uint32_t s = 0; s < 4; ++s)
                level[s] = int(m_W.R) * palette[s][0] + int(m_W.G) * palette[s][1] + int(m_W.B) * palette[s][2];
            scale[b] = std::max(1, (level[3] - level[0]) / int(3 * (m_W.R + m_W.G + m_W.B)));
            const uint8_t* px = Block(b);
            for (uint32_t p = 0; p < kBlockPixels; ++p) {
                const int l = int(m_W.R) * px[4 * p] + int(m_W.G) * px[4 * p + 1] + int(m_W.B) * px[4 * p + 2];
                int t = 0;
                if (l >= level[3]) {
                    t = 3 * kSelectorScale;
                } else if (l > level[0]) {
                    uint32_t s = 0;
                    while (l > level[s + 1])
                        ++s;
                    const int span = level[s + 1] - level[s];
                    t = int(s) * kSelectorScale + (span > 0 ? (l - level[s]) * kSelectorScale / span : 0);
                }
                vectors[b * kBlockPixels + p] = int16_t(t * scale[b]);
            }
        }
    });
    if (!ok)
        return false;
    const uint32_t clusters = ClusterVectors(vectors.data(), uint32_t(n), kBlockPixels, limit, m_SelectorOf, &m_Pool);
    if (clusters == 0)
        return false;
    const SMembers members = GroupMembers(m_SelectorOf, clusters);
    m_Selectors.assign(clusters, 0);
    for (uint32_t c = 0; c < clusters; ++c) {
        uint32_t entry = 0;
        int64_t weight = 0;
        for (size_t i = 0; i < members.Count(c); ++i)
            weight += scale[members.Of(c)[i]];
        for (uint32_t p = 0; p < kBlockPixels; ++p) {
            int64_t sum = 0;
            for (size_t i = 0; i < members.Count(c); ++i)
                sum += vectors[size_t(members.Of(c)[i]) * kBlockPixels + p];
            const int64_t s = (sum + weight * kSelectorScale / 2) / (weight * kSelectorScale);
            entry |= uint32_t(std::clamp<int64_t>(s, 0, 3)) << (2 * p);
        }
        m_Selectors[c] = entry;
    }
    return true;
}

void CEncoder::BlockErrors(size_t b, uint32_t err[kBlockPixels][4]) const
{
    int palette[4][3];
    ETC1SPalette(m_Endpoints[m_EndpointOf[b]], palette);
    const uint8_t* px = Block(b);
    for (uint32_t p = 0; p < kBlockPixels; ++p)
        for (uint32_t s = 0; s < 4; ++s)
            err[p][s] = PixelError(px + 4 * p, palette[s], m_W);
}

// The error of every selector entry for one block with its endpoint: the
// errors of all 256 patterns of each row of four pixels are tabled, so that
// an entry costs four look-ups, one per row byte.
struct SRowCosts {
    uint32_t Rows[4][256];
    void Build(const uint32_t err[kBlockPixels][4])
    {
        for (uint32_t r = 0; r < 4; ++r) {
            const uint32_t* e = err[4 * r];
            for (uint32_t v = 0; v < 256; ++v)
                Rows[r][v] = e[v & 3] + e[4 + ((v >> 2) & 3)] + e[8 + ((v >> 4) & 3)] + e[12 + (v >> 6)];
        }
    }
    uint64_t operator()(uint32_t entry) const
    {
        return uint64_t(Rows[0][entry & 0xFF]) + Rows[1][(entry >> 8) & 0xFF] + Rows[2][(entry >> 16) & 0xFF] +
               Rows[3][entry >> 24];
    }
};

// Every block takes the selector entry with the least error for its endpoint
// (its own entry on a tie, else the lowest index). Entries are visited in
// groups of equal first row: a group whose first row alone, plus the least
// the other rows can cost, exceeds the best so far is skipped whole.
bool CEncoder::PickSelectors()
{
    const uint32_t count = uint32_t(m_Selectors.size());
    std::vector<uint32_t> groupStart(257, 0), order(count);
    for (const uint32_t entry : m_Selectors)
        ++groupStart[(entry & 0xFF) + 1];
    for (uint32_t g = 0; g < 256; ++g)
        groupStart[g + 1] += groupStart[g];
    std::vector<uint32_t> at(groupStart.begin(), groupStart.end() - 1);
    for (uint32_t c = 0; c < count; ++c)
        order[at[m_Selectors[c] & 0xFF]++] = c;

    return ForChunks(m_Pool, m_SelectorOf.size(), [&](size_t begin, size_t end) {
        uint32_t err[kBlockPixels][4];
        SRowCosts cost;
        for (size_t b = begin; b < end; ++b) {
            BlockErrors(b, err);
            cost.Build(err);
            const uint32_t own = m_SelectorOf[b];
            uint32_t best = own;
            uint64_t bestError = cost(m_Selectors[own]);
            uint64_t rest = 0;
            for (uint32_t r = 1; r < 4; ++r)
                rest += *std::min_element(cost.Rows[r], cost.Rows[r] + 256);
            for (uint32_t g = 0; g < 256 && bestError > 0; ++g) {
                if (groupStart[g] == groupStart[g + 1] || cost.Rows[0][g] + rest > bestError)
                    continue;
                for (uint32_t k = groupStart[g]; k < groupStart[g + 1]; ++k) {
                    const uint32_t c = order[k];
                    const uint64_t e = cost(m_Selectors[c]);
                    if (e < bestError || (e == bestError && best != own && c < best)) {
                        bestError = e;
                        best = c;
                    }
                }
            }
            m_SelectorOf[b] = best;
        }
    });
}

// Each selector entry becomes, pixel by pixel, the value with the least error
// summed over the blocks that use it.
bool CEncoder::RefineSelectorEntries()
{
    const SMembers members = GroupMembers(m_SelectorOf, uint32_t(m_Selectors.size()));
    return m_Pool.For(uint32_t(m_Selectors.size()), [&](uint32_t c) {
        if (members.Count(c) == 0)
            return true;
        uint64_t total[kBlockPixels][4] = {};
        uint32_t err[kBlockPixels][4];
        for (size_t i = 0; i < members.Count(c); ++i) {
            BlockErrors(members.Of(c)[i], err);
            for (uint32_t p = 0; p < kBlockPixels; ++p)
                for (uint32_t s = 0; s < 4; ++s)
                    total[p][s] += err[p][s];
        }
        uint32_t entry = 0;
        for (uint32_t p = 0; p < kBlockPixels; ++p) {
            uint32_t best = 0;
            for (uint32_t s = 1; s < 4; ++s)
                if (total[p][s] < total[p][best])
                    best = s;
            entry |= best << (2 * p);
        }
        m_Selectors[c] = entry;
        return true;
    });
}

bool CEncoder::RefitEndpointsToSelectors()
{
    const SMembers members = GroupMembers(m_EndpointOf, uint32_t(m_Endpoints.size()));
    return m_Pool.For(uint32_t(m_Endpoints.size()), [&](uint32_t c) {
        const size_t count = members.Count(c);
        if (count == 0)
            return true;
        std::vector<uint8_t> px, selectors(count * kBlockPixels);
        GatherPixels(members, c, px);
        for (size_t i = 0; i < count; ++i) {
            const uint32_t b = members.Of(c)[i];
            for (uint32_t p = 0; p < kBlockPixels; ++p)
                selectors[i * kBlockPixels + p] = uint8_t((m_Selectors[m_SelectorOf[b]] >> (2 * p)) & 3);
        }
        const SETC1SEndpoint refit = FitEndpointToSelectors(px.data(), selectors.data(), count * kBlockPixels, m_W);
        // Keep whichever endpoint serves these blocks better with their selectors.
        const auto error = [&](const SETC1SEndpoint& e) {
            int palette[4][3];
            ETC1SPalette(e, palette);
            uint64_t total = 0;
            for (size_t i = 0; i < count * kBlockPixels; ++i)
                total += PixelError(&px[4 * i], palette[selectors[i]], m_W);
            return total;
        };
        if (error(refit) < error(m_Endpoints[c]))
            m_Endpoints[c] = refit;
        return true;
    });
}

uint64_t CEncoder::SelectorError(size_t b, uint32_t endpoint, uint32_t selector) const
{
    int palette[4][3];
    ETC1SPalette(m_Endpoints[endpoint], palette);
    const uint8_t* px = Block(b);
    const uint32_t entry = m_Selectors[selector];
    uint64_t total = 0;
    for (uint32_t p = 0; p < kBlockPixels; ++p)
        total += PixelError(px + 4 * p, palette[(entry >> (2 * p)) & 3], m_W);
    return total;
}

// A block takes the endpoint of its left, upper or upper-left neighbour (as
// already decided) when that keeps its error within the budget, so that the
// slice codes it as a prediction. Slices run in parallel, blocks of a slice
// in raster order.
bool CEncoder::SnapEndpoints(double budget)
{
    if (budget <= 1.0)
        return true;
    return m_Pool.For(uint32_t(m_Slices.size()), [&](uint32_t s) {
        const SSliceInfo& slice = m_Slices[s];
        for (uint32_t y = 0; y < slice.BlocksY; ++y)
            for (uint32_t x = 0; x < slice.BlocksX; ++x) {
                const size_t b = slice.First + size_t(y) * slice.BlocksX + x;
                const uint32_t own = m_EndpointOf[b];
                uint32_t candidates[3], count = 0;
                if (x > 0)
                    candidates[count++] = m_EndpointOf[b - 1];
                if (y > 0)
                    candidates[count++] = m_EndpointOf[b - slice.BlocksX];
                if (x > 0 && y > 0)
                    candidates[count++] = m_EndpointOf[b - slice.BlocksX - 1];
                if (std::find(candidates, candidates + count, own) != candidates + count)
                    continue;
                const uint64_t error = SelectorError(b, own, m_SelectorOf[b]);
                const uint64_t limit = uint64_t(double(error) * budget);
                uint64_t best = UINT64_MAX;
                for (uint32_t k = 0; k < count; ++k) {
                    const uint64_t e = SelectorError(b, candidates[k], m_SelectorOf[b]);
                    if (e <= limit && e < best) {
                        best = e;
                        m_EndpointOf[b] = candidates[k];
                    }
                }
            }
        return true;
    });
}

// Follows the selector history of each slice as the decoder will keep it, and
// lets a block take a recent entry (the first slot above all, which continues
// runs) when its error stays within the budget.
bool CEncoder::PreferHistory(double budget)
{
    if (budget <= 1.0)
        return true;
    // The per-pixel errors of every block first, on the pool; then each slice
    // in block order, as the decoder fills its history.
    std::vector<uint32_t> errors(m_SelectorOf.size() * kBlockPixels * 4);
    if (!ForChunks(m_Pool, m_SelectorOf.size(), [&](size_t begin, size_t end) {
            for (size_t b = begin; b < end; ++b)
                BlockErrors(b, reinterpret_cast<uint32_t(*)[4]>(&errors[b * kBlockPixels * 4]));
        }))
        return false;
    return m_Pool.For(uint32_t(m_Slices.size()), [&](uint32_t s) {
        const SSliceInfo& slice = m_Slices[s];
        const uint32_t h = kSelectorHistorySize;
        uint32_t history[kSelectorHistorySize] = {};
        uint32_t insert = h / 2;
        const size_t end = slice.First + size_t(slice.BlocksX) * slice.BlocksY;
        for (size_t b = slice.First; b < end; ++b) {
            const uint32_t* err = &errors[b * kBlockPixels * 4];
            const auto cost = [&](uint32_t selector) {
                const uint32_t entry = m_Selectors[selector];
                uint64_t total = 0;
                for (uint32_t p = 0; p < kBlockPixels; ++p)
                    total += err[4 * p + ((entry >> (2 * p)) & 3)];
                return total;
            };
            const uint64_t limit = uint64_t(double(cost(m_SelectorOf[b])) * budget);
            uint32_t choice = m_SelectorOf[b];
            if (history[0] != choice) {
                if (cost(history[0]) <= limit) {
                    choice = history[0];
                } else {
                    uint64_t best = UINT64_MAX;
                    for (uint32_t i = 1; i < h; ++i) {
                        if (history[i] == m_SelectorOf[b]) {
                            choice = history[i];
                            break;
                        }
                        const uint64_t e = cost(history[i]);
                        if (e <= limit && e < best) {
                            best = e;
                            choice = history[i];
                        }
                    }
                }
            }
            m_SelectorOf[b] = choice;
            const uint32_t* found = std::find(history, history + h, choice);
            if (found != history + h) {
                const uint32_t slot = uint32_t(found - history);
                if (slot)
                    std::swap(history[slot], history[slot / 2]);
            } else {
                history[insert] = choice;
                if (++insert == h)
                    insert = h / 2;
            }
        }
        return true;
    });
}

// Keeps the entries in use, in the order of their keys (ties by index), and
// renumbers the blocks' references.
template <typename T, typename K>
void SortCodebook(std::vector<T>& codebook, std::vector<uint32_t>& of, K&& key)
{
    std::vector<uint8_t> used(codebook.size(), 0);
    for (const uint32_t a : of)
        used[a] = 1;
    std::vector<uint32_t> order;
    for (uint32_t i = 0; i < codebook.size(); ++i)
        if (used[i])
            order.push_back(i);
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return key(codebook[a]) < key(codebook[b]); });
    std::vector<uint32_t> map(codebook.size(), 0);
    std::vector<T> kept;
    kept.reserve(order.size());
    for (const uint32_t i : order) {
        map[i] = uint32_t(kept.size());
        kept.push_back(codebook[i]);
    }
    for (uint32_t& a : of)
        a = map[a];
    codebook.swap(kept);
}

// Drops unused entries, orders the rest so that neighbouring entries are
// alike (endpoints by brightness, then table; selectors by value), which
// shortens the codebooks' deltas and the endpoint deltas of the slices, and
// codes the slices.
bool CEncoder::Emit(SETC1SEncoded& out)
{
    SortCodebook(m_Endpoints, m_EndpointOf,
                 [](const SETC1SEndpoint& e) { return (uint32_t(e.R) * 3 + e.G * 6 + e.B) * 8 + e.Table; });
    SortCodebook(m_Selectors, m_SelectorOf, [](uint32_t s) { return s; });

    std::vector<SBasisLZSlice> slices(m_Slices.size());
    for (size_t s = 0; s < m_Slices.size(); ++s) {
        const SSliceInfo& info = m_Slices[s];
        slices[s].Group = info.Image;
        slices[s].BlocksX = info.BlocksX;
        slices[s].BlocksY = info.BlocksY;
        slices[s].Blocks.resize(size_t(info.BlocksX) * info.BlocksY);
        for (size_t i = 0; i < slices[s].Blocks.size(); ++i)
            slices[s].Blocks[i] = {uint16_t(m_EndpointOf[info.First + i]), uint16_t(m_SelectorOf[info.First + i])};
    }
    SBasisLZStreams streams;
    if (!EncodeBasisLZ(m_Endpoints, m_Selectors, slices, m_Limits, streams))
        return false;

    out.Global = SBasisLZGlobal();
    out.Global.EndpointCount = uint32_t(m_Endpoints.size());
    out.Global.SelectorCount = uint32_t(m_Selectors.size());
    out.Global.Endpoints = std::move(streams.Endpoints);
    out.Global.Selectors = std::move(streams.Selectors);
    out.Global.Tables = std::move(streams.Tables);
    const bool alpha = m_Slices.size() > 1 && m_Slices[1].Alpha;
    const size_t images = alpha ? m_Slices.size() / 2 : m_Slices.size();
    out.Global.Images.assign(images, SBasisLZImage());
    out.Colour.assign(images, {});
    out.Alpha.assign(alpha ? images : 0, {});
    for (size_t s = 0; s < m_Slices.size(); ++s) {
        const uint32_t image = m_Slices[s].Image;
        if (m_Slices[s].Alpha) {
            out.Global.Images[image].AlphaLength = uint32_t(streams.Slices[s].size());
            out.Alpha[image] = std::move(streams.Slices[s]);
        } else {
            out.Global.Images[image].RGBLength = uint32_t(streams.Slices[s].size());
            out.Colour[image] = std::move(streams.Slices[s]);
        }
    }
    return true;
}

bool CEncoder::Run(const std::vector<SETC1SImage>& images, uint32_t quality, SETC1SEncoded& out)
{
    GatherBlocks(images);
    uint32_t endpointLimit = 0, selectorLimit = 0;
    ETC1SCodebookLimits(quality, m_SliceOf.size(), endpointLimit, selectorLimit);
    if (!FitBlocks() || !ClusterEndpoints(endpointLimit))
        return false;
    for (uint32_t pass = 0; pass < kEndpointPasses; ++pass)
        if (!ReassignEndpoints())
            return false;
    if (!ClusterSelectors(selectorLimit))
        return false;
    for (uint32_t pass = 0; pass < kSelectorPasses; ++pass)
        if (!PickSelectors() || !RefineSelectorEntries() || !RefitEndpointsToSelectors())
            return false;
    const SQualityRow& row = QualityRow(quality);
    if (!SnapEndpoints(row.EndpointBudget) || !PickSelectors() || !PreferHistory(row.SelectorBudget))
        return false;
    return Emit(out);
}

} // namespace

void ETC1SCodebookLimits(uint32_t quality, uint64_t totalBlocks, uint32_t& endpoints, uint32_t& selectors)
{
    const SQualityRow& row = QualityRow(quality);
    const auto limit = [&](double share, uint32_t cap) {
        const uint64_t floor = std::min<uint64_t>(totalBlocks, kMinEntries);
        const uint64_t wanted = std::max<uint64_t>(floor, uint64_t(std::ceil(double(totalBlocks) * share)));
        return uint32_t(std::max<uint64_t>(1, std::min<uint64_t>(wanted, cap)));
    };
    endpoints = limit(row.EndpointShare, row.EndpointCap);
    selectors = limit(row.SelectorShare, row.SelectorCap);
}

bool EncodeETC1S(const std::vector<SETC1SImage>& images, const SETC1SEncodeSettings& settings, CBasisJobPool& pool,
                 SETC1SEncoded& out)
{
    if (images.empty())
        return false;
    // The largest side of an image the format's tools accept.
    const uint32_t maxSide = FindPixelFormatDescriptor(BASISU_ETC1S)->MaxSide;
    for (const SETC1SImage& image : images)
        if (!image.Pixels || image.Width == 0 || image.Height == 0 || image.Width > maxSide ||
            image.Height > maxSide || image.Pitch < size_t(image.Width) * 4)
            return false;
    CEncoder encoder(pool, settings.Perceptual ? kPerceptual : kUniform);
    return encoder.Run(images, settings.Quality, out);
}

} // namespace zyntexture::basis
