#include "Codecs/Basis/BasisVQ.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>

namespace zyntexture::basis {
namespace {

constexpr uint32_t kMaxDims = 16;
constexpr uint32_t kPowerSteps = 8;
constexpr uint32_t kTwoMeansSteps = 4;
// Members per job of the work on one cluster; clusters smaller than two
// chunks run on the calling thread. Fixed, so that nothing depends on the
// number of threads (all sums are exact integers anyway).
constexpr uint32_t kChunk = 2048;
// Smaller clusters are split this many at a time, one per job: the splits
// waiting next in line are worked out ahead, then taken in the same order as
// one at a time would, so the result is the same.
constexpr uint32_t kBatch = 64;

struct SNode {
    std::vector<uint32_t> Members;
    double Error = 0;
};

// Integer sums over a set of vectors: coordinates, squares, and (when asked)
// the products of every pair of coordinates.
struct SSums {
    uint64_t Count = 0;
    int64_t Sum[kMaxDims] = {};
    int64_t Squares = 0;
    int64_t Products[kMaxDims][kMaxDims] = {};

    void Add(const SSums& o, uint32_t dims, bool products)
    {
        Count += o.Count;
        Squares += o.Squares;
        for (uint32_t d = 0; d < dims; ++d)
            Sum[d] += o.Sum[d];
        if (products)
            for (uint32_t i = 0; i < dims; ++i)
                for (uint32_t j = i; j < dims; ++j)
                    Products[i][j] += o.Products[i][j];
    }
    // Summed squared distance from the mean.
    double Error(uint32_t dims) const
    {
        if (Count == 0)
            return 0;
        double e = double(Squares);
        for (uint32_t d = 0; d < dims; ++d)
            e -= double(Sum[d]) * double(Sum[d]) / double(Count);
        return std::max(0.0, e);
    }
};

class CClusterer {
public:
    CClusterer(const int16_t* v, uint32_t dims, CBasisJobPool* pool) : m_V(v), m_Dims(dims), m_Pool(pool) {}
    CBasisJobPool* Pool() const { return m_Pool; }
    bool Failed() const { return m_Failed; }
    bool Large(const SNode& node) const { return node.Members.size() >= 2 * size_t(kChunk); }

    // Calls fn(begin, end) over [0, count), in fixed chunks on the pool when large.
    template <typename F>
    void Chunks(size_t count, F&& fn)
    {
        const uint32_t chunks = uint32_t((count + kChunk - 1) / kChunk);
        if (!m_Pool || chunks < 2) {
            fn(size_t(0), count, 0u);
            return;
        }
        if (!m_Pool->For(chunks, [&](uint32_t c) {
                fn(size_t(c) * kChunk, std::min(count, size_t(c + 1) * kChunk), c);
                return true;
            }))
            m_Failed = true;
    }

    // Sums over members[i] for the i where side[i] == which (all when side is null).
    SSums Sums(const std::vector<uint32_t>& members, const uint8_t* side, uint8_t which, bool products)
    {
        const size_t chunks = std::max<size_t>(1, (members.size() + kChunk - 1) / kChunk);
        std::vector<SSums> partial(chunks);
        Chunks(members.size(), [&](size_t begin, size_t end, uint32_t c) {
            SSums& s = partial[c];
            for (size_t k = begin; k < end; ++k) {
                if (side && side[k] != which)
                    continue;
                const int16_t* x = m_V + size_t(members[k]) * m_Dims;
                ++s.Count;
                for (uint32_t i = 0; i < m_Dims; ++i) {
                    s.Sum[i] += x[i];
                    s.Squares += int64_t(x[i]) * x[i];
                    if (products)
                        for (uint32_t j = i; j < m_Dims; ++j)
                            s.Products[i][j] += int64_t(x[i]) * x[j];
                }
            }
        });
        SSums total;
        for (const SSums& s : partial)
            total.Add(s, m_Dims, products);
        return total;
    }

    bool Split(const SNode& node, SNode& a, SNode& b);

private:
    const int16_t* m_V;
    uint32_t m_Dims;
    CBasisJobPool* m_Pool;
    bool m_Failed = false;
};

// Splits a node in two along the principal axis of its members, then settles
// the halves with two-means steps; false when the members cannot be separated.
bool CClusterer::Split(const SNode& node, SNode& a, SNode& b)
{
    const uint32_t dims = m_Dims;
    const std::vector<uint32_t>& members = node.Members;
    const SSums all = Sums(members, nullptr, 0, true);
    const double n = double(all.Count);
    double mean[kMaxDims], cov[kMaxDims][kMaxDims];
    for (uint32_t d = 0; d < dims; ++d)
        mean[d] = double(all.Sum[d]) / n;
    for (uint32_t i = 0; i < dims; ++i)
        for (uint32_t j = i; j < dims; ++j)
            cov[i][j] = cov[j][i] = double(all.Products[i][j]) - double(all.Sum[i]) * double(all.Sum[j]) / n;
    // Power iteration, started from the coordinate of largest variance.
    double axis[kMaxDims] = {};
    uint32_t widest = 0;
    for (uint32_t d = 1; d < dims; ++d)
        if (cov[d][d] > cov[widest][widest])
            widest = d;
    axis[widest] = 1;
    for (uint32_t step = 0; step < kPowerSteps; ++step) {
        double next[kMaxDims] = {}, length = 0;
        for (uint32_t i = 0; i < dims; ++i) {
            for (uint32_t j = 0; j < dims; ++j)
                next[i] += cov[i][j] * axis[j];
            length += next[i] * next[i];
        }
        if (length <= 0)
            break;
        length = std::sqrt(length);
        for (uint32_t i = 0; i < dims; ++i)
            axis[i] = next[i] / length;
    }

    std::vector<uint8_t> side(members.size());
    Chunks(members.size(), [&](size_t begin, size_t end, uint32_t) {
        for (size_t k = begin; k < end; ++k) {
            const int16_t* x = m_V + size_t(members[k]) * dims;
            double p = 0;
            for (uint32_t d = 0; d < dims; ++d)
                p += (x[d] - mean[d]) * axis[d];
            side[k] = p > 0;
        }
    });
    SSums halves[2];
    for (uint32_t step = 0;; ++step) {
        for (uint8_t s = 0; s < 2; ++s)
            halves[s] = Sums(members, side.data(), s, false);
        if (halves[0].Count == 0 || halves[1].Count == 0)
            return false;
        if (step == kTwoMeansSteps)
            break;
        double c[2][kMaxDims];
        for (uint32_t s = 0; s < 2; ++s)
            for (uint32_t d = 0; d < dims; ++d)
                c[s][d] = double(halves[s].Sum[d]) / double(halves[s].Count);
        std::vector<uint8_t> changed((members.size() + kChunk - 1) / kChunk + 1, 0);
        Chunks(members.size(), [&](size_t begin, size_t end, uint32_t chunk) {
            for (size_t k = begin; k < end; ++k) {
                const int16_t* x = m_V + size_t(members[k]) * dims;
                double dist[2] = {};
                for (uint32_t s = 0; s < 2; ++s)
                    for (uint32_t d = 0; d < dims; ++d) {
                        const double e = x[d] - c[s][d];
                        dist[s] += e * e;
                    }
                const uint8_t nearer = dist[1] < dist[0];
                changed[chunk] |= nearer != side[k];
                side[k] = nearer;
            }
        });
        if (std::find(changed.begin(), changed.end(), 1) == changed.end())
            break;
    }
    a.Members.clear();
    b.Members.clear();
    a.Members.reserve(halves[0].Count);
    b.Members.reserve(halves[1].Count);
    for (size_t k = 0; k < members.size(); ++k)
        (side[k] ? b : a).Members.push_back(members[k]);
    a.Error = halves[0].Error(dims);
    b.Error = halves[1].Error(dims);
    return true;
}

} // namespace

uint32_t ClusterVectors(const int16_t* vectors, uint32_t count, uint32_t dims, uint32_t maxClusters,
                        std::vector<uint32_t>& assignment, CBasisJobPool* pool)
{
    assignment.assign(count, 0);
    if (count == 0 || dims == 0 || dims > kMaxDims)
        return 0;
    CClusterer clusterer(vectors, dims, pool), serial(vectors, dims, nullptr);
    std::vector<SNode> nodes(1);
    nodes[0].Members.resize(count);
    for (uint32_t i = 0; i < count; ++i)
        nodes[0].Members[i] = i;
    nodes[0].Error = clusterer.Sums(nodes[0].Members, nullptr, 0, false).Error(dims);

    // Largest error first; equal errors by node number.
    const auto before = [&](uint32_t x, uint32_t y) {
        return nodes[x].Error != nodes[y].Error ? nodes[x].Error > nodes[y].Error : x < y;
    };
    std::set<uint32_t, decltype(before)> queue(before);
    queue.insert(0);
    // Splits worked out ahead of their turn (null when not yet); Ok is false
    // when the node cannot be split.
    struct SSplit {
        bool Ok = false;
        SNode A, B;
    };
    std::vector<std::unique_ptr<SSplit>> splits(1);
    const auto splittable = [&](uint32_t at) { return nodes[at].Error > 0 && nodes[at].Members.size() >= 2; };
    std::vector<uint32_t> leaves;
    uint32_t clusters = 1;
    while (!queue.empty()) {
        const uint32_t at = *queue.begin();
        queue.erase(queue.begin());
        if (clusters >= maxClusters || !splittable(at)) {
            leaves.push_back(at);
            continue;
        }
        if (!splits[at]) {
            std::vector<uint32_t> batch = {at};
            if (!clusterer.Large(nodes[at]) && clusterer.Pool())
                for (auto it = queue.begin(); it != queue.end() && batch.size() < kBatch; ++it)
                    if (!splits[*it] && splittable(*it) && !clusterer.Large(nodes[*it]))
                        batch.push_back(*it);
            for (const uint32_t b : batch)
                splits[b] = std::make_unique<SSplit>();
            const auto work = [&](uint32_t i) {
                SSplit& split = *splits[batch[i]];
                split.Ok = (batch.size() == 1 ? clusterer : serial).Split(nodes[batch[i]], split.A, split.B);
                return true;
            };
            if (batch.size() == 1)
                work(0);
            else if (!clusterer.Pool()->For(uint32_t(batch.size()), work))
                return 0;
        }
        std::unique_ptr<SSplit> split = std::move(splits[at]);
        if (!split->Ok) {
            leaves.push_back(at);
            continue;
        }
        nodes[at].Members = std::vector<uint32_t>();
        nodes.push_back(std::move(split->A));
        nodes.push_back(std::move(split->B));
        splits.resize(nodes.size());
        queue.insert(uint32_t(nodes.size() - 2));
        queue.insert(uint32_t(nodes.size() - 1));
        ++clusters;
    }

    // Number the clusters by their first member.
    std::sort(leaves.begin(), leaves.end(),
              [&](uint32_t x, uint32_t y) { return nodes[x].Members[0] < nodes[y].Members[0]; });
    for (uint32_t c = 0; c < leaves.size(); ++c)
        for (const uint32_t m : nodes[leaves[c]].Members)
            assignment[m] = c;
    return clusterer.Failed() ? 0 : uint32_t(leaves.size());
}

} // namespace zyntexture::basis
