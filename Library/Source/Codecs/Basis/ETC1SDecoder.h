// ETC1S with BasisLZ: the endpoint and selector codebooks, the four Huffman
// tables the slices share, and slice decoding to 8-bit RGBA.
#pragma once

#include "Codecs/Basis/BasisBitReader.h"
#include "Codecs/Basis/BasisHuffman.h"
#include "Codecs/Basis/ETC1SPalette.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zyntexture::basis {

enum class EETC1SError {
    None,
    EndpointCodebook,
    SelectorCodebook,
    Tables,
    Slice,
};

// Why a slice does not decode.
enum class EETC1SSliceError {
    None,
    NoCodebooks,         // the shared codebooks and tables are missing
    Empty,               // a slice of no blocks
    GroupCode,           // an endpoint predictor code past the table
    OutsideImage,        // an endpoint predicted from a block outside the image
    VideoPrediction,     // a prediction from the previous frame of a video
    EndpointIndex,       // an endpoint index past the codebook
    SelectorRun,         // a selector run past the end of the slice
    SelectorHistory,     // a selector history index past the history
    GroupRepeat,         // an endpoint predictor repeat past the end of the slice
    CodesPastEnd,        // the slice's bytes end before the codes of its last block
    NoSuchCode,          // bits that are no code of their table
};

// The reason in words, for a message.
const char* DescribeETC1SSliceError(EETC1SSliceError error);

// What a slice decode writes into the 32-bit RGBA pixels.
enum class EETC1SOutput {
    RGBA,  // colour, alpha 255
    RGB,   // colour only; alpha bytes untouched
    Alpha, // the green of the decoded colour into the alpha bytes only
};

// The per-block result of the entropy decode: endpoint and selector indices.
struct SETC1SBlock {
    uint16_t Endpoint, Selector;
};

class CETC1SDecoder {
public:
    // The three shared sections, each from its own bytes. Counts of 0 fail.
    EETC1SError DecodeEndpoints(const uint8_t* data, size_t size, uint32_t count);
    EETC1SError DecodeSelectors(const uint8_t* data, size_t size, uint32_t count);
    EETC1SError DecodeTables(const uint8_t* data, size_t size);
    // Convenience for the three in a row; stops at the first failure.
    EETC1SError DecodeGlobal(const uint8_t* endpoints, size_t endpointBytes, uint32_t endpointCount,
                             const uint8_t* selectors, size_t selectorBytes, uint32_t selectorCount,
                             const uint8_t* tables, size_t tableBytes);

    // Entropy-decodes one slice of blocksX x blocksY blocks into per-block
    // indices, raster order. `video` gives predictor 2 its video meaning, which
    // needs the previous frame and is refused. False on any decode error.
    [[nodiscard]]
    bool DecodeSliceBlocks(const uint8_t* data, size_t size, uint32_t blocksX, uint32_t blocksY, bool video,
                           std::vector<SETC1SBlock>& blocks) const
    {
        return DecodeSliceBlocksWithReason(data, size, blocksX, blocksY, video, blocks) == EETC1SSliceError::None;
    }
    // The same, saying why a slice does not decode.
    [[nodiscard]]
    EETC1SSliceError DecodeSliceBlocksWithReason(const uint8_t* data, size_t size, uint32_t blocksX,
                                                 uint32_t blocksY, bool video, std::vector<SETC1SBlock>& blocks) const;
    // Decodes the first `count` blocks of a slice (raster order; all of them
    // when count is at least blocksX x blocksY) as DecodeSliceBlocks does,
    // keeping only the last row of them: what a slice's codes stand for,
    // checked in memory of one block row. Why they do not decode, or None.
    [[nodiscard]]
    EETC1SSliceError CheckSliceBlocks(const uint8_t* data, size_t size, uint32_t blocksX, uint32_t blocksY,
                                      uint64_t count, bool video) const;

    // Writes block rows [firstRow, endRow) of decoded blocks as width x height
    // pixels (pitch bytes per row, out at pixel (0, 0)), dropping pixels past the image.
    void WriteRows(const SETC1SBlock* blocks, uint32_t blocksX, uint32_t width, uint32_t height, uint32_t firstRow,
                   uint32_t endRow, EETC1SOutput output, uint8_t* out, size_t pitch) const;

    // Decodes and writes a whole slice; false on any decode error.
    [[nodiscard]]
    bool DecodeSlice(const uint8_t* data, size_t size, uint32_t width, uint32_t height, bool video,
                     EETC1SOutput output, uint8_t* out, size_t pitch) const;

    // The CRC-16 of the slice as ETC1 blocks (the value a .basis slice
    // descriptor carries for ETC1S).
    uint16_t BlocksCRC16(const SETC1SBlock* blocks, size_t count) const;

    uint32_t EndpointCount() const { return uint32_t(m_Endpoints.size()); }
    uint32_t SelectorCount() const { return uint32_t(m_Selectors.size()); }
    // The decoded selector codebook, in the layout of m_Selectors.
    const std::vector<uint32_t>& Selectors() const { return m_Selectors; }

private:
    // The decode of the first `count` blocks; block i goes to
    // store[i % storeSize], which grows to storeSize as blocks come when it
    // is smaller. storeSize must reach one row and one block back
    // (blocksX + 1) or cover every block decoded.
    EETC1SSliceError DecodeBlocks(const uint8_t* data, size_t size, uint32_t blocksX, uint32_t blocksY,
                                  uint64_t count, bool video, std::vector<SETC1SBlock>& store,
                                  size_t storeSize) const;
    EETC1SError DecodeGlobalPaletteSelectors(CBasisBitReader& reader, uint32_t count, bool hybrid);

    std::vector<SETC1SEndpoint> m_Endpoints;
    std::vector<uint8_t> m_Palettes; // four RGBA colours (alpha 255), 16 bytes per endpoint
    std::vector<uint32_t> m_Selectors; // 16 two-bit values, texel x + 4y at bits 2(x + 4y)
    CBasisHuffman m_EndpointPred, m_EndpointDelta, m_Selector, m_SelectorHistoryRLE;
    uint32_t m_HistorySize = 0;
    bool m_HaveTables = false;
};

} // namespace zyntexture::basis
