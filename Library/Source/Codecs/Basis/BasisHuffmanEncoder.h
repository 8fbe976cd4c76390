// Building and writing the canonical Huffman codes of the BasisLZ bitstreams:
// symbol counts in, length-limited code lengths out, the table serialised in
// the run-coded form that ReadBasisHuffman reads, symbols written with it.
#pragma once

#include "Codecs/Basis/BasisBitWriter.h"

#include <cstdint>
#include <vector>

namespace zyntexture::basis {

class CBasisHuffmanEncoder {
public:
    // An alphabet of symbols 0 .. symbols - 1, all counts 0.
    explicit CBasisHuffmanEncoder(uint32_t symbols = 0) : m_Counts(symbols, 0) {}

    void Count(uint32_t symbol, uint32_t times = 1) { m_Counts[symbol] += times; }
    const std::vector<uint32_t>& Counts() const { return m_Counts; }

    // Builds the code from the counts, no length above maxBits. A table in
    // which nothing was counted still gets one symbol (0), since every table
    // of the format must be non-empty; a single used symbol gets one bit.
    void Build(uint32_t maxBits);

    uint32_t Length(uint32_t symbol) const { return m_Lengths[symbol]; }
    const std::vector<uint8_t>& Lengths() const { return m_Lengths; }

    void Write(CBasisBitWriter& writer, uint32_t symbol) const { writer.Put(m_Codes[symbol], m_Lengths[symbol]); }

    // The table in serialised form: symbol count, code-length code, lengths.
    void WriteTable(CBasisBitWriter& writer) const;

private:
    std::vector<uint32_t> m_Counts;
    std::vector<uint8_t> m_Lengths;
    std::vector<uint32_t> m_Codes; // bit-reversed, ready for the LSB-first writer
};

// Code lengths (at most maxBits) for the counts: a Huffman code, lengthened
// where needed. Symbols counted 0 get length 0; when fewer than two symbols
// were counted, the used one (or symbol 0) gets length 1.
std::vector<uint8_t> BuildHuffmanLengths(const std::vector<uint32_t>& counts, uint32_t maxBits);

} // namespace zyntexture::basis
