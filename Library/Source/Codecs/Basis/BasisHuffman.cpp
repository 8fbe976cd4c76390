/*
 * Builds canonical Huffman decoding tables from per-symbol code lengths and reads the serialised
 * tables of BasisLZ streams. Build counts the codes of each length and derives each length's first
 * code and its offset into a symbol list sorted by length. It also fills a 10-bit lookup table for
 * short codes. DecodeSlow handles longer codes one bit at a time, as well as the single-symbol
 * case. ReadBasisHuffman first reads a small code over the 21 code-length symbols, then uses it to
 * expand the run-coded lengths it passes to Build.
 */
#include "Codecs/Basis/BasisHuffman.h"

namespace zyntexture::basis {

uint32_t ReverseBits(uint32_t v, uint32_t n)
{
    uint32_t r = 0;
    for (uint32_t i = 0; i < n; ++i)
        r |= ((v >> i) & 1) << (n - 1 - i);
    return r;
}

bool CBasisHuffman::Build(const uint8_t* lengths, uint32_t count)
{
    *this = CBasisHuffman();
    m_SymbolCount = count;
    uint64_t kraft = 0;
    for (uint32_t s = 0; s < count; ++s) {
        if (lengths[s] > kMaxCodeBits)
            return false;
        if (lengths[s] != 0) {
            ++m_Count[lengths[s]];
            ++m_Used;
            // Kraft sum scaled by 2^16: a code of length l takes 2^(16 - l), so two length-1 codes
            // add up to exactly 2^16.
            kraft += uint64_t(1) << (kMaxCodeBits - lengths[s]);
            // Keeps the last used symbol; this is only read when m_Used ends up as 1.
            m_SingleSymbol = s;
            m_SingleBits = lengths[s];
        }
    }
    if (m_Used == 0)
        return true;
    // A lone symbol is exempt, because its single code cannot fill the code space.
    if (m_Used >= 2 && kraft != (uint64_t(1) << kMaxCodeBits))
        return false;

    uint32_t code = 0, offset = 0;
    for (uint32_t len = 1; len <= kMaxCodeBits; ++len) {
        m_First[len] = code;
        m_Offset[len] = offset;
        // Canonical order: the next length starts at (first + count) << 1. Lengths {1, 2, 2} give
        // the codes 0, 10 and 11.
        code = (code + m_Count[len]) << 1;
        offset += m_Count[len];
    }
    m_Sorted.resize(m_Used);
    uint32_t next[kMaxCodeBits + 1];
    for (uint32_t len = 1; len <= kMaxCodeBits; ++len)
        next[len] = m_Offset[len];
    for (uint32_t s = 0; s < count; ++s)
        if (lengths[s] != 0)
            m_Sorted[next[lengths[s]]++] = uint16_t(s);

    m_Fast.assign(size_t(1) << kFastBits, 0);
    if (m_Used == 1)
        return true; // decoded on the slow path, which knows the single-symbol rule
    for (uint32_t len = 1; len <= kFastBits; ++len)
        for (uint32_t i = 0; i < m_Count[len]; ++i) {
            const uint32_t symbol = m_Sorted[m_Offset[len] + i];
            // Codes are MSB-first while the reader is LSB-first, so the reversed code forms the
            // low bits of a peek. Every index with those low bits is filled in steps of 1 << len,
            // so a length-2 code fills 256 of the 1024 entries.
            const uint32_t reversed = ReverseBits(m_First[len] + i, len);
            for (uint32_t fill = reversed; fill < (1u << kFastBits); fill += 1u << len)
                m_Fast[fill] = symbol << 5 | len;
        }
    return true;
}

uint32_t CBasisHuffman::DecodeSlow(CBasisBitReader& reader) const
{
    if (m_Used == 1) {
        // The only code is all zero bits; anything else cannot come from a
        // valid writer and reads as symbol 0 without consuming input.
        if (reader.Peek(m_SingleBits) != 0)
            return 0;
        reader.Skip(m_SingleBits);
        return m_SingleSymbol;
    }
    uint32_t code = 0;
    for (uint32_t len = 1; len <= kMaxCodeBits; ++len) {
        // Builds the code MSB-first; if code is below m_First, the unsigned subtraction wraps, so
        // a single comparison checks the range.
        code = (code << 1) | reader.Get(1);
        if (code - m_First[len] < m_Count[len])
            return m_Sorted[m_Offset[len] + code - m_First[len]];
    }
    return 0; // unreachable for a complete code
}

bool ReadBasisHuffman(CBasisBitReader& reader, CBasisHuffman& table)
{
    const uint32_t symbols = reader.Get(14);
    if (symbols == 0)
        return table.Build(nullptr, 0);
    const uint32_t codeLengthCodes = reader.Get(5);
    if (codeLengthCodes < 1 || codeLengthCodes > kCodeLengthSymbols)
        return false;
    uint8_t codeLengthLengths[kCodeLengthSymbols] = {};
    for (uint32_t i = 0; i < codeLengthCodes; ++i)
        codeLengthLengths[kCodeLengthOrder[i]] = uint8_t(reader.Get(3));
    CBasisHuffman codeLengths;
    // An empty code-length code could decode nothing, so it is refused.
    if (!codeLengths.Build(codeLengthLengths, kCodeLengthSymbols) || codeLengths.Empty())
        return false;

    std::vector<uint8_t> lengths(symbols, 0);
    uint32_t at = 0;
    while (at < symbols) {
        const uint32_t code = codeLengths.Decode(reader);
        if (code <= CBasisHuffman::kMaxCodeBits) {
            lengths[at++] = uint8_t(code);
            continue;
        }
        uint32_t run = 0;
        bool repeat = false;
        switch (code) {
        // Ranges covered: small zero run 3..10, big zero run 11..138, small repeat 3..6, big
        // repeat 7..134.
        case kSmallZeroRun: run = reader.Get(3) + 3; break;
        case kBigZeroRun: run = reader.Get(7) + 11; break;
        case kSmallRepeat: run = reader.Get(2) + 3; repeat = true; break;
        case kBigRepeat: run = reader.Get(7) + 7; repeat = true; break;
        default: return false;
        }
        // A run that passes the symbol count is rejected, not truncated.
        if (run > symbols - at)
            return false;
        uint8_t value = 0;
        if (repeat) {
            // A repeat copies the previous length, which must exist and be nonzero.
            if (at == 0 || lengths[at - 1] == 0)
                return false;
            value = lengths[at - 1];
        }
        for (uint32_t i = 0; i < run; ++i)
            lengths[at++] = value;
    }
    return table.Build(lengths.data(), symbols);
}

} // namespace zyntexture::basis
