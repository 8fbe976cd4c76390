#include "Codecs/Basis/BasisVQ.h"

#include <algorithm>
#include <cmath>
#include <queue>

namespace zyntexture::basis {
namespace {

constexpr uint32_t kMaxDims = 16;
constexpr uint32_t kPowerSteps = 8;
constexpr uint32_t kTwoMeansSteps = 4;

struct SNode {
    std::vector<uint32_t> Members;
    double Error = 0;
};

// The summed squared distance of the members from their mean, and the mean.
double NodeError(const int16_t* v, uint32_t dims, const std::vector<uint32_t>& members, double* mean)
{
    int64_t sum[kMaxDims] = {};
    int64_t squares = 0;
    for (const uint32_t m : members)
        for (uint32_t d = 0; d < dims; ++d) {
            const int64_t x = v[size_t(m) * dims + d];
            sum[d] += x;
            squares += x * x;
        }
    const double n = double(members.size());
    double e = double(squares);
    for (uint32_t d = 0; d < dims; ++d) {
        mean[d] = double(sum[d]) / n;
        e -= double(sum[d]) * mean[d];
    }
    return std::max(0.0, e);
}

// Splits a node in two; false when its members cannot be separated.
bool Split(const int16_t* v, uint32_t dims, const SNode& node, SNode& a, SNode& b)
{
    double mean[kMaxDims];
    NodeError(v, dims, node.Members, mean);
    // Principal axis by power iteration on the covariance, started from the
    // coordinate of largest variance.
    double cov[kMaxDims][kMaxDims] = {};
    for (const uint32_t m : node.Members) {
        double x[kMaxDims];
        for (uint32_t d = 0; d < dims; ++d)
            x[d] = v[size_t(m) * dims + d] - mean[d];
        for (uint32_t i = 0; i < dims; ++i)
            for (uint32_t j = i; j < dims; ++j)
                cov[i][j] += x[i] * x[j];
    }
    for (uint32_t i = 0; i < dims; ++i)
        for (uint32_t j = 0; j < i; ++j)
            cov[i][j] = cov[j][i];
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

    std::vector<uint8_t> side(node.Members.size());
    for (size_t k = 0; k < node.Members.size(); ++k) {
        double p = 0;
        for (uint32_t d = 0; d < dims; ++d)
            p += (v[size_t(node.Members[k]) * dims + d] - mean[d]) * axis[d];
        side[k] = p > 0;
    }
    // Two-means steps from the split by the axis.
    for (uint32_t step = 0; step < kTwoMeansSteps; ++step) {
        double c[2][kMaxDims] = {};
        uint32_t n[2] = {};
        for (size_t k = 0; k < node.Members.size(); ++k) {
            ++n[side[k]];
            for (uint32_t d = 0; d < dims; ++d)
                c[side[k]][d] += v[size_t(node.Members[k]) * dims + d];
        }
        if (n[0] == 0 || n[1] == 0)
            return false;
        for (uint32_t s = 0; s < 2; ++s)
            for (uint32_t d = 0; d < dims; ++d)
                c[s][d] /= n[s];
        bool changed = false;
        for (size_t k = 0; k < node.Members.size(); ++k) {
            double dist[2] = {};
            for (uint32_t s = 0; s < 2; ++s)
                for (uint32_t d = 0; d < dims; ++d) {
                    const double x = v[size_t(node.Members[k]) * dims + d] - c[s][d];
                    dist[s] += x * x;
                }
            const uint8_t nearer = dist[1] < dist[0];
            changed |= nearer != side[k];
            side[k] = nearer;
        }
        if (!changed)
            break;
    }
    a.Members.clear();
    b.Members.clear();
    for (size_t k = 0; k < node.Members.size(); ++k)
        (side[k] ? b : a).Members.push_back(node.Members[k]);
    if (a.Members.empty() || b.Members.empty())
        return false;
    double scratch[kMaxDims];
    a.Error = NodeError(v, dims, a.Members, scratch);
    b.Error = NodeError(v, dims, b.Members, scratch);
    return true;
}

} // namespace

uint32_t ClusterVectors(const int16_t* vectors, uint32_t count, uint32_t dims, uint32_t maxClusters,
                        std::vector<uint32_t>& assignment)
{
    assignment.assign(count, 0);
    if (count == 0 || dims == 0 || dims > kMaxDims)
        return 0;
    std::vector<SNode> nodes(1);
    nodes[0].Members.resize(count);
    for (uint32_t i = 0; i < count; ++i)
        nodes[0].Members[i] = i;
    double scratch[kMaxDims];
    nodes[0].Error = NodeError(vectors, dims, nodes[0].Members, scratch);

    // Largest error first; equal errors by node number.
    const auto lower = [&](uint32_t x, uint32_t y) {
        return nodes[x].Error != nodes[y].Error ? nodes[x].Error < nodes[y].Error : x > y;
    };
    std::priority_queue<uint32_t, std::vector<uint32_t>, decltype(lower)> queue(lower);
    queue.push(0);
    std::vector<uint32_t> leaves;
    uint32_t clusters = 1;
    while (!queue.empty()) {
        const uint32_t at = queue.top();
        queue.pop();
        SNode a, b;
        if (clusters >= maxClusters || nodes[at].Error <= 0 || nodes[at].Members.size() < 2 ||
            !Split(vectors, dims, nodes[at], a, b)) {
            leaves.push_back(at);
            continue;
        }
        nodes[at].Members = std::vector<uint32_t>();
        nodes.push_back(std::move(a));
        nodes.push_back(std::move(b));
        queue.push(uint32_t(nodes.size() - 2));
        queue.push(uint32_t(nodes.size() - 1));
        ++clusters;
    }

    // Number the clusters by their first member.
    std::sort(leaves.begin(), leaves.end(),
              [&](uint32_t x, uint32_t y) { return nodes[x].Members[0] < nodes[y].Members[0]; });
    for (uint32_t c = 0; c < leaves.size(); ++c)
        for (const uint32_t m : nodes[leaves[c]].Members)
            assignment[m] = c;
    return uint32_t(leaves.size());
}

} // namespace zyntexture::basis
