/*
 * Encodes the ETC1S endpoint and selector codebooks and the per-slice block data into BasisLZ
 * bitstreams. One templated routine, CodeSlice, walks a slice's blocks with one of three sinks:
 * one counts symbols into shared Huffman tables, one measures a slice's bits with the built
 * tables, and one writes the bits. EncodeBasisLZ repeats counting and measuring, giving more
 * weight to slices whose group exceeds its byte limit, until every group fits or the rounds run
 * out. It then writes the tables and each slice. The codebooks are coded on their own: endpoints
 * as per-channel deltas, selectors as XOR deltas or raw words.
 */
#include "Codecs/Basis/BasisLZEncoder.h"

#include "Codecs/Basis/BasisBitWriter.h"
#include "Codecs/Basis/BasisHuffman.h"
#include "Codecs/Basis/BasisHuffmanEncoder.h"
#include "Codecs/Basis/ETC1SFormat.h"

#include <algorithm>

namespace zyntexture::basis {
namespace {

constexpr uint32_t kMaxBits = CBasisHuffman::kMaxCodeBits;
// A run of repeated group codes is sent as one symbol from this length on.
constexpr uint32_t kGroupRepeatFrom = 4;
// Rounds of weighting the symbols of slices that overflow their limit.
constexpr uint32_t kFitRounds = 8;
// Weighted counts stay below this, so that no count can overflow.
constexpr uint64_t kMaxWeightedCount = uint64_t(1) << 24;

struct SSliceTables {
    CBasisHuffmanEncoder Pred, Delta, Selector, RLE;
    // The Pred alphabet holds the group codes plus the repeat symbol. The Selector alphabet holds
    // the direct indices, then the history slots, then the run symbol at selectors + history size.
    SSliceTables(uint32_t endpoints, uint32_t selectors)
        : Pred(kGroupCodes + 1), Delta(endpoints), Selector(selectors + kSelectorHistorySize + 1), RLE(kRLESymbols)
    {
    }
};

// The first pass counts symbols, the second writes them with the tables built
// from the counts; both walk the slices through the same code.
struct SCountSink {
    SSliceTables& T;
    // Multiplier applied to every count, raised for slices whose group went over its limit.
    uint32_t Weight;
    void Pred(uint32_t s) { T.Pred.Count(s, Weight); }
    void Delta(uint32_t s) { T.Delta.Count(s, Weight); }
    void Selector(uint32_t s) { T.Selector.Count(s, Weight); }
    void RLE(uint32_t s) { T.RLE.Count(s, Weight); }
    void VLC(uint32_t, uint32_t) {}
};

// Bits a slice takes with the built tables.
struct SSizeSink {
    const SSliceTables& T;
    uint64_t Bits = 0;
    void Pred(uint32_t s) { Bits += T.Pred.Length(s); }
    void Delta(uint32_t s) { Bits += T.Delta.Length(s); }
    void Selector(uint32_t s) { Bits += T.Selector.Length(s); }
    void RLE(uint32_t s) { Bits += T.RLE.Length(s); }
    // VLC values are measured with the same bit count PutVLC would write.
    void VLC(uint32_t v, uint32_t chunk) { Bits += BasisVLCBits(v, chunk); }
};

struct SWriteSink {
    const SSliceTables& T;
    CBasisBitWriter& W;
    void Pred(uint32_t s) { T.Pred.Write(W, s); }
    void Delta(uint32_t s) { T.Delta.Write(W, s); }
    void Selector(uint32_t s) { T.Selector.Write(W, s); }
    void RLE(uint32_t s) { T.RLE.Write(W, s); }
    void VLC(uint32_t v, uint32_t chunk) { W.PutVLC(v, chunk); }
};

// The 2x2 group codes of a slice in raster group order; predictors of blocks
// outside the slice are never read and are sent as 3.
std::vector<uint8_t> GroupCodes(const SBasisLZSlice& slice)
{
    const uint32_t bx = slice.BlocksX, by = slice.BlocksY;
    const auto endpoint = [&](uint32_t x, uint32_t y) { return slice.Blocks[size_t(y) * bx + x].Endpoint; };
    // Left, above and above-left are tried in that order, and the first match wins.
    const auto predictor = [&](uint32_t x, uint32_t y) -> uint32_t {
        if (x >= bx || y >= by)
            return kPredictDelta;
        const uint32_t e = endpoint(x, y);
        if (x > 0 && endpoint(x - 1, y) == e)
            return kPredictLeft;
        if (y > 0 && endpoint(x, y - 1) == e)
            return kPredictAbove;
        if (x > 0 && y > 0 && endpoint(x - 1, y - 1) == e)
            return kPredictAboveLeft;
        return kPredictDelta;
    };
    // Each group covers 2x2 blocks and odd sizes round up, so 5x3 blocks give 3x2 groups.
    const uint32_t gx = (bx + 1) / 2, gy = (by + 1) / 2;
    std::vector<uint8_t> codes(size_t(gx) * gy);
    for (uint32_t y = 0; y < gy; ++y)
        for (uint32_t x = 0; x < gx; ++x)
            codes[size_t(y) * gx + x] =
                uint8_t(predictor(2 * x, 2 * y) | predictor(2 * x + 1, 2 * y) << 2 |
                        predictor(2 * x, 2 * y + 1) << 4 | predictor(2 * x + 1, 2 * y + 1) << 6);
    return codes;
}

template <typename Sink>
void CodeSlice(const SBasisLZSlice& slice, const std::vector<uint8_t>& codes, uint32_t endpointCount,
               uint32_t selectorCount, Sink& sink)
{
    const uint32_t bx = slice.BlocksX, by = slice.BlocksY, gx = (bx + 1) / 2;
    const uint32_t h = kSelectorHistorySize;
    const size_t total = slice.Blocks.size();
    uint32_t history[kSelectorHistorySize] = {};
    // Inserts start in the middle and wrap back to it, so the front half is only filled by the
    // swaps of history hits.
    uint32_t historyInsert = h / 2;
    uint32_t prevEndpoint = 0, prevGroupCode = 0, groupCode = 0;
    size_t groupRepeatLeft = 0, selectorRunLeft = 0;

    for (uint32_t y = 0; y < by; ++y)
        for (uint32_t x = 0; x < bx; ++x) {
            const size_t index = size_t(y) * bx + x;
            // A group's symbol is sent only at its top-left block; the other three blocks reuse
            // the stored code.
            if ((x & 1) == 0) {
                const size_t g = size_t(y / 2) * gx + x / 2;
                if ((y & 1) == 0) {
                    if (groupRepeatLeft) {
                        --groupRepeatLeft;
                    } else {
                        size_t run = 0;
                        // Repeats count groups in raster order, across group rows.
                        while (g + run < codes.size() && codes[g + run] == prevGroupCode)
                            ++run;
                        // A run of 4 or more groups becomes one repeat symbol plus a VLC; the
                        // current group is part of the run, so run - 1 groups are skipped after
                        // it, and prevGroupCode stays unchanged.
                        if (run >= kGroupRepeatFrom) {
                            sink.Pred(kRepeatGroupCode);
                            sink.VLC(uint32_t(run - kMinGroupRepeat), 4);
                            groupRepeatLeft = run - 1;
                        } else {
                            prevGroupCode = codes[g];
                            sink.Pred(prevGroupCode);
                        }
                    }
                }
                // On odd block rows, the shift selects the bottom pair of predictors.
                groupCode = codes[g] >> ((y & 1) * 4);
            }
            const SETC1SBlock& block = slice.Blocks[index];
            if (((groupCode >> ((x & 1) * 2)) & 3) == kPredictDelta)
                sink.Delta((block.Endpoint + endpointCount - prevEndpoint) % endpointCount);
            // Updated for every block, whether or not its endpoint was sent.
            prevEndpoint = block.Endpoint;

            // Blocks inside a selector run send nothing more for their selector.
            if (selectorRunLeft) {
                --selectorRunLeft;
                continue;
            }
            const uint32_t s = block.Selector;
            if (history[0] == s) {
                size_t run = 1;
                // Runs follow raster order and so continue past the end of a row.
                while (index + run < total && slice.Blocks[index + run].Selector == s)
                    ++run;
                // Shorter matches fall back to history or direct coding below.
                if (run >= kMinRun) {
                    sink.Selector(selectorCount + h);
                    const size_t extra = run - kMinRun;
                    // Small extras go out as a single RLE symbol; larger ones as the escape symbol
                    // plus a VLC.
                    if (extra < kRLEEscape) {
                        sink.RLE(uint32_t(extra));
                    } else {
                        sink.RLE(kRLEEscape);
                        sink.VLC(uint32_t(extra), 7);
                    }
                    selectorRunLeft = run - 1;
                    continue;
                }
            }
            const uint32_t* found = std::find(history, history + h, s);
            if (found != history + h) {
                const uint32_t slot = uint32_t(found - history);
                sink.Selector(selectorCount + slot);
                // A hit swaps the selector halfway toward the front, so frequent selectors reach
                // slot 0, where runs can start.
                if (slot)
                    std::swap(history[slot], history[slot / 2]);
            } else {
                // On a miss, the raw index is sent and the selector enters the history at the
                // insert position.
                sink.Selector(s);
                history[historyInsert] = s;
                if (++historyInsert == h)
                    historyInsert = h / 2;
            }
        }
}

std::vector<uint8_t> CodeEndpoints(const std::vector<SETC1SEndpoint>& endpoints)
{
    // If every endpoint is grey, only the first channel is coded, and the single bit written after
    // the tables signals this.
    const bool grey = std::all_of(endpoints.begin(), endpoints.end(),
                                  [](const SETC1SEndpoint& e) { return e.R == e.G && e.G == e.B; });
    CBasisHuffmanEncoder colour[kColourDeltaTables] = {CBasisHuffmanEncoder(kColourValues),
                                                       CBasisHuffmanEncoder(kColourValues),
                                                       CBasisHuffmanEncoder(kColourValues)};
    CBasisHuffmanEncoder intensity(kIntensityValues);
    const auto walk = [&](auto&& colourSym, auto&& intensitySym) {
        // The same walk both counts and writes, so the written symbols match the counts the tables
        // were built from.
        uint32_t previous[3] = {kInitialColour, kInitialColour, kInitialColour}, table = 0;
        for (const SETC1SEndpoint& e : endpoints) {
            // The intensity table index is sent as a delta modulo 8 from the previous endpoint's.
            intensitySym((e.Table - table) & 7);
            table = e.Table;
            const uint32_t v[3] = {e.R, e.G, e.B};
            for (uint32_t c = 0; c < (grey ? 1u : 3u); ++c) {
                // Each channel's delta is taken modulo 32 and coded with the table chosen by that
                // channel's previous value.
                colourSym(ColourDeltaTable(previous[c]), (v[c] - previous[c]) & 31);
                previous[c] = v[c];
            }
        }
    };
    walk([&](uint32_t t, uint32_t s) { colour[t].Count(s); }, [&](uint32_t s) { intensity.Count(s); });
    CBasisBitWriter w;
    for (CBasisHuffmanEncoder& table : colour) {
        table.Build(kMaxBits);
        table.WriteTable(w);
    }
    intensity.Build(kMaxBits);
    intensity.WriteTable(w);
    w.Put(grey ? 1 : 0, 1);
    walk([&](uint32_t t, uint32_t s) { colour[t].Write(w, s); }, [&](uint32_t s) { intensity.Write(w, s); });
    return w.Finish();
}

// The XOR-delta form, or the raw form when that is no larger.
std::vector<uint8_t> CodeSelectors(const std::vector<uint32_t>& selectors)
{
    CBasisBitWriter raw;
    raw.Put(0, 2); // neither the global palette nor the hybrid form
    raw.Put(1, 1);
    for (const uint32_t s : selectors)
        raw.Put(s, 32);
    // With fewer than two selectors there are no deltas, so the raw form is used.
    if (selectors.size() < 2)
        return raw.Finish();

    CBasisHuffmanEncoder delta(256);
    for (size_t i = 1; i < selectors.size(); ++i)
        for (uint32_t row = 0; row < 4; ++row)
            delta.Count(((selectors[i] ^ selectors[i - 1]) >> (8 * row)) & 0xFF);
    delta.Build(kMaxBits);
    CBasisBitWriter w;
    w.Put(0, 3);
    delta.WriteTable(w);
    // The first selector is sent whole, and every later one as deltas from it onward.
    w.Put(selectors[0], 32);
    for (size_t i = 1; i < selectors.size(); ++i)
        for (uint32_t row = 0; row < 4; ++row)
            delta.Write(w, ((selectors[i] ^ selectors[i - 1]) >> (8 * row)) & 0xFF);
    // The smaller form wins; on a tie, the raw form is kept.
    return w.BitCount() < raw.BitCount() ? w.Finish() : raw.Finish();
}

} // namespace

bool EncodeBasisLZ(const std::vector<SETC1SEndpoint>& endpoints, const std::vector<uint32_t>& selectors,
                   const std::vector<SBasisLZSlice>& slices, const std::vector<uint64_t>& groupLimits,
                   SBasisLZStreams& out)
{
    const uint32_t n = uint32_t(endpoints.size()), s = uint32_t(selectors.size());
    // Empty codebooks and codebooks above the format's maximum are rejected.
    if (n == 0 || s == 0 || n > kMaxETC1SCodebook || s > kMaxETC1SCodebook)
        return false;
    for (const SBasisLZSlice& slice : slices) {
        if (slice.BlocksX == 0 || slice.BlocksY == 0 ||
            slice.Blocks.size() != size_t(slice.BlocksX) * slice.BlocksY)
            return false;
        // Indices are checked here because CodeSlice uses them without checks, for example in the
        // modulo delta.
        for (const SETC1SBlock& b : slice.Blocks)
            if (b.Endpoint >= n || b.Selector >= s)
                return false;
    }

    // The tables come from the symbol counts of all slices. A slice group over
    // its limit (typically a one-block mip level whose few symbols are rare)
    // gets its symbols counted with more weight, which shortens their codes,
    // until every group fits.
    std::vector<uint32_t> boost(slices.size(), 0);
    // Every pass codes each slice alike: its group codes are worked out once.
    std::vector<std::vector<uint8_t>> codes;
    // Group codes do not depend on the tables, so they are computed once and reused in every
    // round.
    codes.reserve(slices.size());
    for (const SBasisLZSlice& slice : slices)
        codes.push_back(GroupCodes(slice));
    for (uint32_t round = 0;; ++round) {
        SSliceTables tables(n, s);
        for (size_t i = 0; i < slices.size(); ++i) {
            // Bounds a slice's symbols at 3 per block plus 1. The weight is min(2^(4 * boost), at
            // most 2^24, 2^24 / symbols), but at least 1; boost 2 gives 256, even for a one-block
            // slice, whose cap is 2^22.
            const uint64_t symbols = 3 * uint64_t(slices[i].Blocks.size()) + 1;
            const uint64_t weight = std::min<uint64_t>(uint64_t(1) << std::min(4 * boost[i], 24u),
                                                       std::max<uint64_t>(1, kMaxWeightedCount / symbols));
            SCountSink counter{tables, uint32_t(weight)};
            CodeSlice(slices[i], codes[i], n, s, counter);
        }
        for (CBasisHuffmanEncoder* t : {&tables.Pred, &tables.Delta, &tables.Selector, &tables.RLE})
            t->Build(kMaxBits);

        std::vector<uint64_t> used(groupLimits.size(), 0);
        for (size_t i = 0; i < slices.size(); ++i) {
            // Slices with a group index beyond groupLimits have no limit and are not measured.
            if (slices[i].Group >= groupLimits.size())
                continue;
            SSizeSink size{tables};
            CodeSlice(slices[i], codes[i], n, s, size);
            // Each slice is rounded up to whole bytes, because it is written out as its own byte
            // vector.
            used[slices[i].Group] += (size.Bits + 7) / 8;
        }
        bool fits = true;
        for (size_t i = 0; i < slices.size(); ++i)
            if (slices[i].Group < groupLimits.size() && used[slices[i].Group] > groupLimits[slices[i].Group]) {
                fits = false;
                ++boost[i];
            }
        if (!fits) {
            // Gives up after kFitRounds rounds in which some group still overflows.
            if (round + 1 == kFitRounds)
                return false;
            continue;
        }

        CBasisBitWriter w;
        for (const CBasisHuffmanEncoder* t : {&tables.Pred, &tables.Delta, &tables.Selector, &tables.RLE})
            t->WriteTable(w);
        // After the four tables comes the selector history size, in 13 bits.
        w.Put(kSelectorHistorySize, 13);
        out.Tables = w.Finish();
        out.Slices.clear();
        for (size_t i = 0; i < slices.size(); ++i) {
            SWriteSink writer{tables, w};
            CodeSlice(slices[i], codes[i], n, s, writer);
            // out.Slices keeps the slices in input order, each as its own byte vector.
            out.Slices.push_back(w.Finish());
        }
        break;
    }
    // The codebooks are coded with their own tables, independent of the slice tables.
    out.Endpoints = CodeEndpoints(endpoints);
    out.Selectors = CodeSelectors(selectors);
    return true;
}

} // namespace zyntexture::basis
