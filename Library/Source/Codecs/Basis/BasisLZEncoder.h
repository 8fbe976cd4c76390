// The BasisLZ coding of ETC1S data: given the endpoint and selector codebooks
// and every slice's per-block indices, writes the endpoint codebook, the
// selector codebook, the shared Huffman tables and the slice bitstreams that
// CETC1SDecoder reads back to the same indices.
#pragma once

#include "Codecs/Basis/ETC1SDecoder.h"
#include "Codecs/Basis/ETC1SPalette.h"

#include <cstdint>
#include <vector>

namespace zyntexture::basis {

// Codebooks of either kind hold at most this many entries, so that every
// alphabet of the tables fits the format's 14-bit symbol counts.
constexpr uint32_t kMaxETC1SCodebook = 16128;
// Entries of the selector history buffer the slices use.
constexpr uint32_t kSelectorHistorySize = 64;

struct SBasisLZSlice {
    uint32_t BlocksX = 0, BlocksY = 0;
    std::vector<SETC1SBlock> Blocks; // raster order
    // Slices of one group share a byte limit (an image's colour and alpha
    // slices share its slot); a group without a limit is unbounded.
    uint32_t Group = UINT32_MAX;
};

struct SBasisLZStreams {
    std::vector<uint8_t> Endpoints, Selectors, Tables;
    std::vector<std::vector<uint8_t>> Slices; // one per input slice, same order
};

// Codes everything. Endpoints predict from the block to the left, above or
// above-left when it has the same index, else send the index as a delta from
// the previous block's; selectors come from the history buffer when it holds
// them, with runs of its first entry as run lengths. Every slice group keeps
// within its limit in groupLimits (bytes, indexed by group). False when a
// codebook is empty or too large, a block refers past one, or a group cannot
// be brought within its limit.
[[nodiscard]] bool EncodeBasisLZ(const std::vector<SETC1SEndpoint>& endpoints,
                                 const std::vector<uint32_t>& selectors, const std::vector<SBasisLZSlice>& slices,
                                 const std::vector<uint64_t>& groupLimits, SBasisLZStreams& out);

} // namespace zyntexture::basis
