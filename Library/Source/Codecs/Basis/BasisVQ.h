// Deterministic vector quantisation for the ETC1S codebooks: the cluster with
// the largest squared error is split along its principal axis (then settled
// by a few two-means steps) until there are enough clusters.
#pragma once

#include "Codecs/Basis/BasisJobPool.h"

#include <cstdint>
#include <vector>

namespace zyntexture::basis {

// Groups count vectors of dims integer coordinates (vectors[i * dims + d])
// into at most maxClusters clusters. Writes each vector's cluster number to
// assignment and returns the number of clusters; clusters are numbered in the
// order of their first member; 0 when the pool fails (memory). Large clusters
// are worked on by the pool when one is given; the result depends only on the input.
[[nodiscard]] uint32_t ClusterVectors(const int16_t* vectors, uint32_t count, uint32_t dims, uint32_t maxClusters,
                        std::vector<uint32_t>& assignment, CBasisJobPool* pool = nullptr);

} // namespace zyntexture::basis
