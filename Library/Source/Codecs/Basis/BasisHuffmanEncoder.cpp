#include "Codecs/Basis/BasisHuffmanEncoder.h"

#include "Codecs/Basis/BasisHuffman.h"

#include <algorithm>
#include <queue>

namespace zyntexture::basis {
namespace {

// Canonical codes of the lengths, bit-reversed for the writer.
std::vector<uint32_t> CanonicalCodes(const std::vector<uint8_t>& lengths)
{
    uint32_t count[CBasisHuffman::kMaxCodeBits + 2] = {};
    for (const uint8_t l : lengths)
        ++count[l];
    count[0] = 0;
    uint32_t next[CBasisHuffman::kMaxCodeBits + 2] = {};
    uint32_t code = 0;
    for (uint32_t len = 1; len <= CBasisHuffman::kMaxCodeBits; ++len) {
        next[len] = code;
        code = (code + count[len]) << 1;
    }
    std::vector<uint32_t> codes(lengths.size(), 0);
    for (size_t s = 0; s < lengths.size(); ++s)
        if (lengths[s])
            codes[s] = ReverseBits(next[lengths[s]]++, lengths[s]);
    return codes;
}

// One item of the code-length stream: a symbol 0..20 and its extra bits.
struct SLengthItem {
    uint8_t Symbol;
    uint8_t Extra;
};

// The run symbols of the code-length alphabet: the run lengths each covers
// and the extra bits that carry the length minus the smallest.
struct SRunSymbol {
    uint8_t Symbol;
    uint32_t Min, Max, ExtraBits;
};
constexpr SRunSymbol kZeroRuns[2] = {{kSmallZeroRun, 3, 10, 3}, {kBigZeroRun, 11, 138, 7}};
constexpr SRunSymbol kRepeats[2] = {{kSmallRepeat, 3, 6, 2}, {kBigRepeat, 7, 134, 7}};

// `left` more lengths of value v: runs shorter than the short symbol's
// smallest are sent as literals.
void AppendRun(std::vector<SLengthItem>& items, uint8_t v, size_t left, const SRunSymbol (&runs)[2])
{
    while (left) {
        if (left < runs[0].Min) {
            items.push_back({v, 0});
            --left;
            continue;
        }
        const SRunSymbol& r = left <= runs[0].Max ? runs[0] : runs[1];
        const size_t n = std::min<size_t>(left, r.Max);
        items.push_back({r.Symbol, uint8_t(n - r.Min)});
        left -= n;
    }
}

std::vector<SLengthItem> RunCodeLengths(const std::vector<uint8_t>& lengths, size_t used)
{
    std::vector<SLengthItem> items;
    size_t i = 0;
    while (i < used) {
        const uint8_t v = lengths[i];
        size_t run = 1;
        while (i + run < used && lengths[i + run] == v)
            ++run;
        if (v == 0) {
            AppendRun(items, 0, run, kZeroRuns);
        } else {
            // A repeat needs the length sent once before it.
            items.push_back({v, 0});
            AppendRun(items, v, run - 1, kRepeats);
        }
        i += run;
    }
    return items;
}

uint32_t ExtraBits(uint32_t symbol)
{
    for (const SRunSymbol* runs : {kZeroRuns, kRepeats})
        for (uint32_t k = 0; k < 2; ++k)
            if (runs[k].Symbol == symbol)
                return runs[k].ExtraBits;
    return 0;
}

} // namespace

std::vector<uint8_t> BuildHuffmanLengths(const std::vector<uint32_t>& counts, uint32_t maxBits)
{
    std::vector<uint8_t> lengths(counts.size(), 0);
    std::vector<uint32_t> used;
    for (uint32_t s = 0; s < counts.size(); ++s)
        if (counts[s])
            used.push_back(s);
    if (used.size() < 2) {
        if (!lengths.empty())
            lengths[used.empty() ? 0 : used[0]] = 1;
        return lengths;
    }

    // Plain Huffman over the used symbols; ties go to the older node so that
    // the result depends on the counts alone.
    struct SNode {
        uint64_t Weight;
        uint32_t Id;
        bool operator>(const SNode& o) const { return Weight != o.Weight ? Weight > o.Weight : Id > o.Id; }
    };
    const uint32_t n = uint32_t(used.size());
    std::vector<uint32_t> parent(2 * n, 0);
    std::priority_queue<SNode, std::vector<SNode>, std::greater<SNode>> queue;
    for (uint32_t i = 0; i < n; ++i)
        queue.push({counts[used[i]], i});
    uint32_t next = n;
    while (queue.size() > 1) {
        const SNode a = queue.top();
        queue.pop();
        const SNode b = queue.top();
        queue.pop();
        parent[a.Id] = parent[b.Id] = next;
        queue.push({a.Weight + b.Weight, next++});
    }
    const uint32_t root = next - 1;
    std::vector<uint32_t> depth(next, 0);
    for (uint32_t node = root; node-- > 0;)
        depth[node] = depth[parent[node]] + 1;

    // Limit the lengths: fold longer codes into maxBits, then lengthen shorter
    // ones until the code is complete again (Kraft sum exactly 1).
    std::vector<uint32_t> perLength(std::max<uint32_t>(maxBits, 64) + 1, 0);
    for (uint32_t i = 0; i < n; ++i)
        ++perLength[std::min(depth[i], maxBits)];
    uint64_t kraft = 0;
    for (uint32_t len = 1; len <= maxBits; ++len)
        kraft += uint64_t(perLength[len]) << (maxBits - len);
    while (kraft > (uint64_t(1) << maxBits)) {
        --perLength[maxBits];
        for (uint32_t len = maxBits - 1; len > 0; --len)
            if (perLength[len]) {
                --perLength[len];
                perLength[len + 1] += 2;
                break;
            }
        --kraft;
    }
    // The most frequent symbols get the shortest codes.
    std::vector<uint32_t> order(used);
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return counts[a] > counts[b]; });
    size_t at = 0;
    for (uint32_t len = 1; len <= maxBits; ++len)
        for (uint32_t i = 0; i < perLength[len]; ++i)
            lengths[order[at++]] = uint8_t(len);
    return lengths;
}

void CBasisHuffmanEncoder::Build(uint32_t maxBits)
{
    m_Lengths = BuildHuffmanLengths(m_Counts, maxBits);
    m_Codes = CanonicalCodes(m_Lengths);
}

void CBasisHuffmanEncoder::WriteTable(CBasisBitWriter& writer) const
{
    size_t used = m_Lengths.size();
    while (used > 0 && m_Lengths[used - 1] == 0)
        --used;
    writer.Put(uint32_t(used), 14);
    if (used == 0)
        return;
    const std::vector<SLengthItem> items = RunCodeLengths(m_Lengths, used);
    CBasisHuffmanEncoder lengthCode(kCodeLengthSymbols);
    for (const SLengthItem& item : items)
        lengthCode.Count(item.Symbol);
    lengthCode.Build(kMaxCodeLengthBits);
    uint32_t sent = kCodeLengthSymbols;
    while (sent > 1 && lengthCode.Length(kCodeLengthOrder[sent - 1]) == 0)
        --sent;
    writer.Put(sent, 5);
    for (uint32_t i = 0; i < sent; ++i)
        writer.Put(lengthCode.Length(kCodeLengthOrder[i]), 3);
    for (const SLengthItem& item : items) {
        lengthCode.Write(writer, item.Symbol);
        writer.Put(item.Extra, ExtraBits(item.Symbol));
    }
}

} // namespace zyntexture::basis
