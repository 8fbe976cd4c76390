/*
 * Decodes ETC1S data in two stages. DecodeGlobal runs three steps: it rebuilds the endpoint
 * codebook with a 16-byte RGBA palette per endpoint, then the selector codebook, then the four
 * Huffman tables slices use. DecodeBlocks then turns one slice's bits into per-block endpoint and
 * selector indices. WriteRows expands those indices to pixels, and BlocksCRC16 hashes them as ETC1
 * blocks. Slice decoding is refused until DecodeTables has succeeded and both codebooks are
 * non-empty. DecodeSliceBlocksWithReason keeps every block, while CheckSliceBlocks keeps only a
 * sliding window that prediction needs.
 */
#include "Codecs/Basis/ETC1SDecoder.h"

#include "Codecs/Basis/BasisCRC16.h"
#include "Codecs/Basis/ETC1SFormat.h"
#include "Codecs/Basis/ETC1SGlobalSelectors.h"
#include "Codecs/Basis/ETC1SPalette.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace zyntexture::basis {
namespace {

// Blocks of a row between two looks at whether the codes ran past the
// slice's bytes, less one (a mask).
constexpr uint32_t kOverrunCheckBlocks = 1023;

} // namespace

EETC1SError CETC1SDecoder::DecodeEndpoints(const uint8_t* data, size_t size, uint32_t count)
{
    m_Endpoints.clear();
    m_Palettes.clear();
    // Both members were cleared first, so a refused or failed call leaves no endpoints, and slice
    // decoding then refuses too.
    if (count == 0)
        return EETC1SError::EndpointCodebook;
    CBasisBitReader reader(data, size);
    // Each colour delta is decoded with the table that ColourDeltaTable picks from that channel's
    // previous value, so a channel's value chooses how its next delta is coded.
    CBasisHuffman colourDelta[kColourDeltaTables], intensityDelta;
    for (CBasisHuffman& table : colourDelta)
        if (!ReadBasisHuffman(reader, table) || table.Empty())
            return EETC1SError::EndpointCodebook;
    if (!ReadBasisHuffman(reader, intensityDelta) || intensityDelta.Empty())
        return EETC1SError::EndpointCodebook;
    // In grey mode only one channel delta is coded per endpoint, and it is copied to green and
    // blue.
    const bool grey = reader.Get(1) != 0;

    m_Endpoints.resize(count);
    uint32_t previous[3] = {kInitialColour, kInitialColour, kInitialColour};
    uint32_t table = 0;
    for (SETC1SEndpoint& e : m_Endpoints) {
        // Intensity tables wrap modulo 8: table 6 plus a decoded delta of 3 gives 1.
        table = (table + intensityDelta.Decode(reader)) & 7;
        for (uint32_t c = 0; c < (grey ? 1u : 3u); ++c)
            previous[c] = (previous[c] + colourDelta[ColourDeltaTable(previous[c])].Decode(reader)) & 31;
        if (grey)
            previous[1] = previous[2] = previous[0];
        e = {uint8_t(previous[0]), uint8_t(previous[1]), uint8_t(previous[2]), uint8_t(table)};
    }

    // Four RGBA colours per endpoint, so WriteBlockRows finds selector value v at offset endpoint
    // * 16 + 4 * v.
    m_Palettes.resize(size_t(count) * 16);
    for (uint32_t i = 0; i < count; ++i) {
        int palette[4][3];
        ETC1SPalette(m_Endpoints[i], palette);
        for (uint32_t s = 0; s < 4; ++s) {
            uint8_t* colour = &m_Palettes[size_t(i) * 16 + 4 * s];
            for (uint32_t c = 0; c < 3; ++c)
                colour[c] = uint8_t(palette[s][c]);
            colour[3] = 255;
        }
    }
    return EETC1SError::None;
}

EETC1SError CETC1SDecoder::DecodeSelectors(const uint8_t* data, size_t size, uint32_t count)
{
    m_Selectors.clear();
    if (count == 0)
        return EETC1SError::SelectorCodebook;
    CBasisBitReader reader(data, size);
    // The first set flag of three chooses the coding: global palette, hybrid palette, or raw
    // entries; with none set the entries are delta coded.
    if (reader.Get(1))
        return DecodeGlobalPaletteSelectors(reader, count, false);
    if (reader.Get(1))
        return DecodeGlobalPaletteSelectors(reader, count, true);
    const bool raw = reader.Get(1) != 0;

    m_Selectors.resize(count);
    if (raw) {
        for (uint32_t& s : m_Selectors)
            s = reader.Get(8) | reader.Get(8) << 8 | reader.Get(8) << 16 | reader.Get(8) << 24;
        return EETC1SError::None;
    }
    CBasisHuffman delta;
    // A one-entry codebook has no deltas to decode, so an empty delta table is accepted only then.
    if (!ReadBasisHuffman(reader, delta) || (delta.Empty() && count > 1))
        return EETC1SError::SelectorCodebook;
    uint32_t previous = reader.Get(8) | reader.Get(8) << 8 | reader.Get(8) << 16 | reader.Get(8) << 24;
    m_Selectors[0] = previous;
    for (uint32_t i = 1; i < count; ++i) {
        uint32_t current = 0;
        for (uint32_t row = 0; row < 4; ++row) {
            // Each row byte is coded as an XOR with the same row of the previous entry: previous
            // byte 0x1B and symbol 0x03 give 0x18. A symbol above 255 cannot be a byte.
            const uint32_t x = delta.Decode(reader);
            if (x > 255)
                return EETC1SError::SelectorCodebook;
            current |= (x ^ ((previous >> (8 * row)) & 0xFF)) << (8 * row);
        }
        m_Selectors[i] = previous = current;
    }
    return EETC1SError::None;
}

EETC1SError CETC1SDecoder::DecodeGlobalPaletteSelectors(CBasisBitReader& reader, uint32_t count, bool hybrid)
{
    // With zero modifier bits no modifier table is read and every modifier is 0.
    const uint32_t indexBits = reader.Get(4), modifierBits = reader.Get(4);
    CBasisHuffman fromPalette, modifiers;
    if (hybrid && (!ReadBasisHuffman(reader, fromPalette) || fromPalette.Empty()))
        return EETC1SError::SelectorCodebook;
    if (modifierBits && (!ReadBasisHuffman(reader, modifiers) || modifiers.Empty()))
        return EETC1SError::SelectorCodebook;

    m_Selectors.resize(count);
    // In the hybrid form one symbol flags the next eight entries, bit 0 first:
    // 1 names a palette entry, 0 sends the entry's four row bytes.
    uint32_t flags = 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t& s = m_Selectors[i];
        if (hybrid && i % 8 == 0)
            flags = fromPalette.Decode(reader);
        const bool named = !hybrid || ((flags >> (i % 8)) & 1) != 0;
        if (!named) {
            s = reader.Get(8) | reader.Get(8) << 8 | reader.Get(8) << 16 | reader.Get(8) << 24;
            continue;
        }
        const uint32_t index = reader.Get(indexBits);
        const uint32_t modifier = modifierBits ? modifiers.Decode(reader) : 0;
        // The codebook is cleared on failure so that no partial codebook stays behind.
        if (!GlobalSelectorEntry(index, modifier, s)) {
            m_Selectors.clear();
            return EETC1SError::SelectorCodebook;
        }
    }
    return EETC1SError::None;
}

EETC1SError CETC1SDecoder::DecodeTables(const uint8_t* data, size_t size)
{
    // Set again only after all four tables read, so a failed call leaves slice decoding refused.
    m_HaveTables = false;
    CBasisBitReader reader(data, size);
    for (CBasisHuffman* table : {&m_EndpointPred, &m_EndpointDelta, &m_Selector, &m_SelectorHistoryRLE})
        if (!ReadBasisHuffman(reader, *table) || table->Empty())
            return EETC1SError::Tables;
    // The history size also shapes the selector alphabet: symbols below s are codebook indices, s
    // to s+h-1 are history slots, and s+h is the run code.
    m_HistorySize = reader.Get(13);
    m_HaveTables = true;
    return EETC1SError::None;
}

EETC1SError CETC1SDecoder::DecodeGlobal(const uint8_t* endpoints, size_t endpointBytes, uint32_t endpointCount,
                                        const uint8_t* selectors, size_t selectorBytes, uint32_t selectorCount,
                                        const uint8_t* tables, size_t tableBytes)
{
    // Stops at the first failing step and returns its error; later steps are not run.
    EETC1SError e = DecodeEndpoints(endpoints, endpointBytes, endpointCount);
    if (e == EETC1SError::None)
        e = DecodeSelectors(selectors, selectorBytes, selectorCount);
    if (e == EETC1SError::None)
        e = DecodeTables(tables, tableBytes);
    return e;
}

const char* DescribeETC1SSliceError(EETC1SSliceError error)
{
    switch (error) {
    case EETC1SSliceError::None: return "no error";
    case EETC1SSliceError::NoCodebooks: return "no codebooks";
    case EETC1SSliceError::Empty: return "no blocks";
    case EETC1SSliceError::GroupCode: return "endpoint predictor code past its table";
    case EETC1SSliceError::OutsideImage: return "endpoint predicted from outside the image";
    case EETC1SSliceError::VideoPrediction: return "prediction from a previous video frame";
    case EETC1SSliceError::EndpointIndex: return "endpoint index past the codebook";
    case EETC1SSliceError::SelectorRun: return "selector run past the end of the slice";
    case EETC1SSliceError::SelectorHistory: return "selector history index past the history";
    case EETC1SSliceError::GroupRepeat: return "endpoint predictor repeat past the end of the slice";
    case EETC1SSliceError::CodesPastEnd: return "its codes end before its last block";
    case EETC1SSliceError::NoSuchCode: return "bits that are no code of their table";
    }
    // Reached only for a value outside the enumerators.
    return "unknown error";
}

EETC1SSliceError CETC1SDecoder::DecodeSliceBlocksWithReason(const uint8_t* data, size_t size, uint32_t blocksX,
                                                            uint32_t blocksY, bool video,
                                                            std::vector<SETC1SBlock>& blocks) const
{
    const uint64_t total = uint64_t(blocksX) * blocksY;
    // The store is the whole output and storeSize equals the block count, so back() never wraps
    // and the store index equals the raster index.
    blocks.resize(size_t(total));
    return DecodeBlocks(data, size, blocksX, blocksY, total, video, blocks, blocks.size());
}

EETC1SSliceError CETC1SDecoder::CheckSliceBlocks(const uint8_t* data, size_t size, uint32_t blocksX,
                                                 uint32_t blocksY, uint64_t count, bool video) const
{
    // The count is clamped to the slice, so a larger request checks the whole slice.
    count = std::min(count, uint64_t(blocksX) * blocksY);
    // Predictions reach back one row and one block at most. The store grows
    // as blocks decode, so that a size the codes do not bear out is never set up.
    std::vector<SETC1SBlock> recent;
    // With 10 blocks per row the window holds 11, so block above sits 10 places back and block
    // above-left 11 places back. When count is blocksX or less no second row is decoded, and the
    // smaller window is enough.
    const size_t storeSize = size_t(std::min(count, uint64_t(blocksX) + 1));
    return DecodeBlocks(data, size, blocksX, blocksY, count, video, recent, storeSize);
}

EETC1SSliceError CETC1SDecoder::DecodeBlocks(const uint8_t* data, size_t size, uint32_t blocksX, uint32_t blocksY,
                                             uint64_t count, bool video, std::vector<SETC1SBlock>& store,
                                             size_t storeSize) const
{
    const uint32_t n = EndpointCount(), s = SelectorCount(), h = m_HistorySize;
    if (!m_HaveTables || n == 0 || s == 0)
        return EETC1SSliceError::NoCodebooks;
    if (blocksX == 0 || blocksY == 0)
        return EETC1SSliceError::Empty;
    const uint64_t total = uint64_t(blocksX) * blocksY;

    CBasisBitReader reader(data, size);
    // History starts all zero; new indices go in from slot h/2 and wrap back to h/2, so h = 64
    // fills slots 32 to 63. The front half fills only through the swaps at the end of the block
    // loop.
    std::vector<uint32_t> history(h, 0);
    uint32_t historyInsert = h / 2;
    // A group code holds four 2-bit predictors for a 2x2 group. Its low nibble serves the even row
    // and its high nibble is kept here for the odd row below.
    std::vector<uint8_t> bottomCodes; // the first row sets one per group
    uint32_t prevEndpoint = 0, prevGroupCode = 0, groupCode = 0;
    uint64_t groupRepeatLeft = 0, selectorRunLeft = 0;
    // The block being decoded: its raster index and its place in the store,
    // which holds the last storeSize blocks once it has grown to them.
    uint64_t at = 0;
    size_t place = 0;
    // Ring index of the block distance places back from the one being decoded.
    const auto back = [&](size_t distance) {
        return place >= distance ? place - distance : place + storeSize - distance;
    };
    // Past its bytes a slice reads as zero bits, which go on decoding to
    // something; whatever then goes wrong, the cause is that the data ended.
    const auto stop = [&](EETC1SSliceError error) {
        return reader.Overran() ? EETC1SSliceError::CodesPastEnd : error;
    };

    for (uint32_t by = 0; by < blocksY; ++by) {
        for (uint32_t bx = 0; bx < blocksX; ++bx, ++at) {
            // Stopping early at count is success only when the codes read so far stayed inside the
            // data.
            if (at == count)
                return reader.Overran() ? EETC1SSliceError::CodesPastEnd : EETC1SSliceError::None;
            // Zero bits past the end can go on coding blocks: a few of them
            // at most are decoded before the refusal.
            if ((bx & kOverrunCheckBlocks) == kOverrunCheckBlocks && reader.Overran())
                return EETC1SSliceError::CodesPastEnd;
            // A new group code is needed once per 2x2 group, at its even column on an even row.
            if ((bx & 1) == 0) {
                if ((by & 1) == 0) {
                    if (groupRepeatLeft) {
                        --groupRepeatLeft;
                        groupCode = prevGroupCode;
                    } else {
                        uint32_t sym = 0;
                        if (!m_EndpointPred.DecodeCode(reader, sym))
                            return stop(EETC1SSliceError::NoSuchCode);
                        if (sym < kGroupCodes) {
                            groupCode = prevGroupCode = sym;
                        } else if (sym == kRepeatGroupCode) {
                            // The current group plus the next v + 2 groups reuse prevGroupCode,
                            // where v is the value read, so v = 0 covers three groups. Repeats
                            // carry across rows, and a repeat symbol leaves prevGroupCode
                            // unchanged.
                            groupRepeatLeft = uint64_t(reader.GetVLC(4)) + 2;
                            groupCode = prevGroupCode;
                        } else {
                            return stop(EETC1SSliceError::GroupCode);
                        }
                    }
                    // The first row appends one entry per group, ceil(blocksX / 2) in all; later
                    // even rows overwrite them.
                    if (by == 0)
                        bottomCodes.push_back(uint8_t(groupCode >> 4));
                    else
                        bottomCodes[bx / 2] = uint8_t(groupCode >> 4);
                } else {
                    groupCode = bottomCodes[bx / 2];
                }
            }
            // Example code 0xE4 gives left (0) and above (1) on the even row, and above-left (2)
            // and delta (3) on the odd row through its high nibble 0x0E.
            const uint32_t predictor = (groupCode >> ((bx & 1) * 2)) & 3;
            uint32_t endpoint = 0;
            switch (predictor) {
            case 0:
                if (bx == 0)
                    return stop(EETC1SSliceError::OutsideImage);
                endpoint = prevEndpoint;
                break;
            case 1:
                if (by == 0)
                    return stop(EETC1SSliceError::OutsideImage);
                endpoint = store[back(blocksX)].Endpoint;
                break;
            case 2:
                // In a video this copies the previous frame's block, which a
                // texture decode does not keep.
                if (video)
                    return stop(EETC1SSliceError::VideoPrediction);
                if (bx == 0 || by == 0)
                    return stop(EETC1SSliceError::OutsideImage);
                endpoint = store[back(size_t(blocksX) + 1)].Endpoint;
                break;
            default: {
                uint32_t delta = 0;
                if (!m_EndpointDelta.DecodeCode(reader, delta))
                    return stop(EETC1SSliceError::NoSuchCode);
                // The delta is added modulo n with one wrap: with n = 100, previous 90 plus 15
                // gives 5. Previous 90 plus 250 still reaches 240 after the wrap, and is refused.
                endpoint = prevEndpoint + delta;
                if (endpoint >= n)
                    endpoint -= n;
                if (endpoint >= n)
                    return stop(EETC1SSliceError::EndpointIndex);
                break;
            }
            }
            prevEndpoint = endpoint;

            // Left at s when a run continues, which maps to history slot 0, so a run repeats the
            // front history entry.
            uint32_t symbol = s;
            if (selectorRunLeft) {
                --selectorRunLeft;
            } else {
                uint32_t q = 0, t = 0;
                if (!m_Selector.DecodeCode(reader, q))
                    return stop(EETC1SSliceError::NoSuchCode);
                if (q == s + h) {
                    if (!m_SelectorHistoryRLE.DecodeCode(reader, t))
                        return stop(EETC1SSliceError::NoSuchCode);
                    // A table symbol below kRLEEscape gives the length directly, else a VLC
                    // follows; kMinRun is added in both cases. This block is the first of the run,
                    // so run - 1 blocks remain.
                    const uint64_t run = (t < kRLEEscape ? uint64_t(t) : uint64_t(reader.GetVLC(7))) + kMinRun;
                    if (run > total)
                        return stop(EETC1SSliceError::SelectorRun);
                    selectorRunLeft = run - 1;
                } else {
                    symbol = q;
                }
            }
            uint32_t selector = 0;
            // A direct codebook index is recorded at the history's insert point.
            if (symbol < s) {
                selector = symbol;
                if (h) {
                    history[historyInsert] = symbol;
                    if (++historyInsert == h)
                        historyInsert = h / 2;
                }
            } else {
                const uint32_t slot = symbol - s;
                if (slot >= h)
                    return stop(EETC1SSliceError::SelectorHistory);
                selector = history[slot];
                // A used entry swaps halfway toward the front (slot 6 with slot 3), so often-used
                // selectors drift toward slot 0, which runs repeat.
                if (slot)
                    std::swap(history[slot], history[slot / 2]);
            }
            const SETC1SBlock block = {uint16_t(endpoint), uint16_t(selector)};
            // The store grows until it reaches storeSize, then is overwritten as a ring.
            if (place == store.size())
                store.push_back(block);
            else
                store[place] = block;
            if (++place == storeSize)
                place = 0;
        }
        // Overrun is also checked after each full row, besides every 1024th block within a row.
        if (reader.Overran())
            return EETC1SSliceError::CodesPastEnd;
    }
    // Finishing with unused group repeats fails, since those repeats had no blocks left to cover.
    return groupRepeatLeft == 0 ? EETC1SSliceError::None : stop(EETC1SSliceError::GroupRepeat);
}

namespace {

// One output kind per instantiation, so that the pixel loop has no branch.
template <EETC1SOutput Output>
void WriteBlockRows(const SETC1SBlock* blocks, const uint8_t* palettes, const uint32_t* selectors, uint32_t blocksX,
                    uint32_t width, uint32_t height, uint32_t firstRow, uint32_t endRow, uint8_t* out, size_t pitch)
{
    for (uint32_t by = firstRow; by < endRow; ++by) {
        // The last block row may be partial: with height 10, block row 2 writes only 10 - 8 = 2
        // pixel rows.
        const uint32_t rows = std::min(4u, height - 4 * by);
        uint8_t* rowOut = out + size_t(4 * by) * pitch;
        for (uint32_t bx = 0; bx < blocksX; ++bx) {
            const SETC1SBlock& b = blocks[size_t(by) * blocksX + bx];
            const uint8_t* palette = palettes + size_t(b.Endpoint) * 16;
            // Eight selector bits per pixel row and two per pixel, leftmost pixel in the lowest
            // bits; the shift in the loop moves to the next row.
            uint32_t selector = selectors[b.Selector];
            const uint32_t cols = std::min(4u, width - 4 * bx);
            for (uint32_t y = 0; y < rows; ++y, selector >>= 8) {
                uint8_t* px = rowOut + size_t(y) * pitch + size_t(4 * bx) * 4;
                for (uint32_t x = 0; x < cols; ++x, px += 4) {
                    const uint8_t* colour = palette + 4 * ((selector >> (2 * x)) & 3);
                    if constexpr (Output == EETC1SOutput::RGBA)
                        std::memcpy(px, colour, 4);
                    else if constexpr (Output == EETC1SOutput::RGB)
                        std::memcpy(px, colour, 3);
                    else
                        px[3] = colour[1];
                }
            }
        }
    }
}

} // namespace

void CETC1SDecoder::WriteRows(const SETC1SBlock* blocks, uint32_t blocksX, uint32_t width, uint32_t height,
                              uint32_t firstRow, uint32_t endRow, EETC1SOutput output, uint8_t* out,
                              size_t pitch) const
{
    // Turns the runtime output kind into a template argument, so each kind gets its own
    // branch-free pixel loop.
    const auto write = [&](auto kind) {
        WriteBlockRows<decltype(kind)::value>(blocks, m_Palettes.data(), m_Selectors.data(), blocksX, width,
                                              height, firstRow, endRow, out, pitch);
    };
    switch (output) {
    case EETC1SOutput::RGBA: write(std::integral_constant<EETC1SOutput, EETC1SOutput::RGBA>()); break;
    case EETC1SOutput::RGB: write(std::integral_constant<EETC1SOutput, EETC1SOutput::RGB>()); break;
    case EETC1SOutput::Alpha: write(std::integral_constant<EETC1SOutput, EETC1SOutput::Alpha>()); break;
    }
}

bool CETC1SDecoder::DecodeSlice(const uint8_t* data, size_t size, uint32_t width, uint32_t height, bool video,
                                EETC1SOutput output, uint8_t* out, size_t pitch) const
{
    // Rounded up to whole blocks: width 10 gives 3 block columns. out must hold height rows of
    // pitch bytes, 4 bytes per pixel.
    const uint32_t blocksX = (width + 3) / 4, blocksY = (height + 3) / 4;
    std::vector<SETC1SBlock> blocks;
    if (!DecodeSliceBlocks(data, size, blocksX, blocksY, video, blocks))
        return false;
    WriteRows(blocks.data(), blocksX, width, height, 0, blocksY, output, out, pitch);
    return true;
}

// Rebuilds each block as an 8-byte ETC1 block in differential mode. Each 5-bit channel becomes the
// base colour with zero delta. Byte 3 puts the table in both codeword fields and sets the diff and
// flip bits. The CRC runs on across blocks, starting from 0.
uint16_t CETC1SDecoder::BlocksCRC16(const SETC1SBlock* blocks, size_t count) const
{
    // Selector value -> ETC1 pixel index bits (MSB plane, LSB plane).
    static constexpr uint8_t kMSB[4] = {1, 1, 0, 0}, kLSB[4] = {1, 0, 0, 1};
    uint16_t crc = 0;
    for (size_t i = 0; i < count; ++i) {
        const SETC1SEndpoint& e = m_Endpoints[blocks[i].Endpoint];
        const uint32_t selector = m_Selectors[blocks[i].Selector];
        uint32_t msb = 0, lsb = 0;
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < 4; ++x) {
                // ETC1 stores index bits column by column, so pixel (x, y) goes to bit 4x + y;
                // selector 0 at pixel (1, 0) sets bit 4 in both planes.
                const uint32_t s = (selector >> (2 * (x + 4 * y))) & 3;
                msb |= uint32_t(kMSB[s]) << (4 * x + y);
                lsb |= uint32_t(kLSB[s]) << (4 * x + y);
            }
        const uint8_t block[8] = {uint8_t(e.R << 3),
                                  uint8_t(e.G << 3),
                                  uint8_t(e.B << 3),
                                  uint8_t(e.Table << 5 | e.Table << 2 | 3),
                                  uint8_t(msb >> 8),
                                  uint8_t(msb),
                                  uint8_t(lsb >> 8),
                                  uint8_t(lsb)};
        crc = BasisCRC16(block, sizeof(block), crc);
    }
    return crc;
}

} // namespace zyntexture::basis
