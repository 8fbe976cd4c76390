// Canonical Huffman codes of the BasisLZ bitstreams and the serialised form
// in which the codebooks, tables and slices carry them.
#pragma once

#include "Codecs/Basis/BasisBitReader.h"

#include <cstdint>
#include <vector>

namespace zyntexture::basis {

// The serialised form of a table: its code lengths are themselves coded with
// a code over 21 symbols, lengths 0..16 and four run symbols, whose own
// 3-bit lengths are sent in this order.
constexpr uint32_t kCodeLengthSymbols = 21;
constexpr uint8_t kCodeLengthOrder[kCodeLengthSymbols] = {17, 18, 19, 20, 0, 8, 7, 9, 6, 10, 5,
                                                          11, 4,  12, 3,  13, 2, 14, 1, 15, 16};
constexpr uint32_t kSmallZeroRun = 17, kBigZeroRun = 18, kSmallRepeat = 19, kBigRepeat = 20;
constexpr uint32_t kMaxCodeLengthBits = 7;

// The low n bits of v in reverse order.
uint32_t ReverseBits(uint32_t v, uint32_t n);

class CBasisHuffman {
public:
    static constexpr uint32_t kMaxCodeBits = 16;
    static constexpr uint32_t kMaxSymbols = 16383;

    // Builds the code from one length per symbol (0 = unused, at most
    // kMaxCodeBits). False when two or more symbols are used and their code is
    // incomplete or over-subscribed. No used symbol gives an empty code.
    [[nodiscard]] bool Build(const uint8_t* lengths, uint32_t count);
    bool Empty() const { return m_Used == 0; }
    // Symbols 0 .. SymbolCount() - 1 exist (some may be unused).
    uint32_t SymbolCount() const { return m_SymbolCount; }

    // The next symbol; the code must not be empty.
    uint32_t Decode(CBasisBitReader& reader) const
    {
        const uint32_t entry = m_Fast[reader.Peek(kFastBits)];
        if (entry != 0) {
            reader.Skip(entry & 31);
            return entry >> 5;
        }
        return DecodeSlow(reader);
    }
    // The same, but false, reading nothing, for bits that are no code of the
    // table: the only ones are those a single-symbol code meets instead of
    // its zero bits, which Decode takes as symbol 0 without reading them.
    [[nodiscard]] bool DecodeCode(CBasisBitReader& reader, uint32_t& symbol) const
    {
        const uint32_t entry = m_Fast[reader.Peek(kFastBits)];
        if (entry != 0) {
            reader.Skip(entry & 31);
            symbol = entry >> 5;
            return true;
        }
        if (m_Used == 1 && reader.Peek(m_SingleBits) != 0)
            return false;
        symbol = DecodeSlow(reader);
        return true;
    }

private:
    static constexpr uint32_t kFastBits = 10;
    uint32_t DecodeSlow(CBasisBitReader& reader) const;

    // Peeked bits -> symbol << 5 | code length, 0 for codes longer than kFastBits.
    std::vector<uint32_t> m_Fast;
    std::vector<uint16_t> m_Sorted; // used symbols by code length, then symbol
    uint32_t m_First[kMaxCodeBits + 1] = {};
    uint32_t m_Count[kMaxCodeBits + 1] = {};
    uint32_t m_Offset[kMaxCodeBits + 1] = {};
    uint32_t m_Used = 0;
    uint32_t m_SymbolCount = 0;
    uint32_t m_SingleSymbol = 0, m_SingleBits = 0;
};

// Reads one serialised table (symbol count, code-length code, run-coded
// lengths). True for a well-formed table, which may be empty (symbol count 0);
// false for a malformed one.
[[nodiscard]] bool ReadBasisHuffman(CBasisBitReader& reader, CBasisHuffman& table);

} // namespace zyntexture::basis
