// Endpoint orientation: a block may swap colour A and B (inverting its
// modulation) without changing its own pixels, but its neighbours see the
// swap through the bilinear upscale. A greedy merge of the block grid, most
// decisive neighbour pairs first, chooses the swaps so that neighbouring
// blocks carry similar colours in the same slot.
#include "Codecs/ZYNTC/amtc/AmtcCompressor.h"

#include "Codecs/ZYNTC/amtc/AmtcPlatform.h"
#include "Codecs/ZYNTC/amtc/AmtcStartPairs.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zyntexture {
namespace {

// Within one sweep a node goes from kFree to kRoot or kMember; after the sweep the roots made in
// it (and any node numbered between them) go back to kFree, so each cluster meets the next sweep
// as one free node.
enum : uint8_t { kFree = 0, kRoot = 1, kMember = 2 };

// Root and Flipped matter only while the node is a member. Head to Tail lists every block whose
// swap flag follows this node: at first just the block itself, later its whole cluster.
struct Node {
    uint8_t State;
    uint8_t Flipped; // relative to its root
    uint32_t Root;
    uint32_t Head, Tail; // the blocks whose swap flag follows this node (linked through Next)
};

// Equal is the cost of matching the two blocks' slots as they stand (A with A, B with B); Crossed
// is the cost if one side swaps. Both are sums of rounded distances, so merged edges add them
// exactly.
struct Edge {
    uint32_t A, B;
    uint64_t Equal, Crossed;
    float Decisiveness;
    uint32_t Order; // tie-break: edges of equal decisiveness keep this order
};

// Euclidean distance over all four channels, rounded to the nearest integer: colours that differ
// by 3 and 4 in two channels give 5.
uint64_t Distance(uint32_t x, uint32_t y)
{
    double sum = 0;
    for (int c = 0; c < 4; ++c) {
        const double d = double(Channel(x, c)) - double(Channel(y, c));
        sum += d * d;
    }
    return uint64_t(std::floor(std::sqrt(sum) + 0.5));
}

// The larger cost over the smaller, the smaller held at 1 or more so a zero cost cannot divide by
// zero. Equal 30 and Crossed 10 give 3; Equal 0 and Crossed 12 give 12; equal costs give 1.
float Decisiveness(const Edge& e)
{
    const uint64_t high = e.Equal > e.Crossed ? e.Equal : e.Crossed;
    const uint64_t low = e.Equal < e.Crossed ? e.Equal : e.Crossed;
    return float(double(high) / double(low > 1 ? low : 1));
}

// Flags is the caller's flag array; its even bytes are the blocks' swap flags.
struct Graph {
    Node* Nodes;
    uint32_t* Next;
    uint8_t* Flags;

    // x (free) joins root y through edge e (costs relative to y's orientation).
    void Join(uint32_t x, uint32_t y, const Edge& e)
    {
        Node& nx = Nodes[x];
        nx.State = kMember;
        nx.Root = y;
        // x flips when crossing its slots against y's is the cheaper choice.
        nx.Flipped = e.Crossed < e.Equal ? 1 : 0;
        // Toggling rather than setting keeps the orientation each block gained in earlier sweeps,
        // so a flipped cluster inverts its blocks as a whole.
        if (nx.Flipped)
            for (uint32_t b = nx.Head; b != UINT32_MAX; b = Next[b])
                Flags[2 * b] ^= 1;
        Node& ny = Nodes[y];
        // x's blocks are appended to y's list, so a later flip of y's cluster reaches them; x's
        // list is left empty.
        Next[ny.Tail] = nx.Head;
        ny.Tail = nx.Tail;
        nx.Head = nx.Tail = UINT32_MAX;
    }
};

} // namespace

// flags holds 2 bytes per block: byte 2i is block i's swap flag, byte 2i + 1 says whether its
// alternative pair lines up crossed with its current pair. False when working memory runs out; the
// odd bytes are set then and the even ones stay 0.
bool OrientBlockGraph(uint32_t across, uint32_t rows, const uint32_t (*current)[2], const uint32_t (*alternative)[2],
                      uint8_t* flags)
{
    const uint32_t n = across * rows;
    std::memset(flags, 0, size_t(n) * 2);
    if (n <= 1)
        return true;
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t a = current[i][0], b = current[i][1], a2 = alternative[i][0], b2 = alternative[i][1];
        // The alternative counts as crossed when matching its B with the current A and its A with
        // the current B is nearer than matching slot with slot.
        flags[2 * i + 1] = Distance(b, a2) + Distance(a, b2) < Distance(b, b2) + Distance(a, a2) ? 1 : 0;
    }
    // Each block adds at most one horizontal and one vertical edge: the grid wraps in both
    // directions, so every block has both.
    const size_t maxEdges = size_t(n) * 2;
    const AmtcBuffer<Node> nodes(n);
    const AmtcBuffer<uint32_t> next(n);
    const AmtcBuffer<Edge> edges(maxEdges), kept(maxEdges);
    const bool ok = nodes && next && edges && kept;
    if (ok) {
        size_t count = 0;
        const auto add = [&](uint32_t a, uint32_t b) {
            Edge& e = edges[count];
            e.A = a;
            e.B = b;
            e.Equal = Distance(current[a][0], current[b][0]) + Distance(current[a][1], current[b][1]);
            e.Crossed = Distance(current[a][0], current[b][1]) + Distance(current[a][1], current[b][0]);
            e.Decisiveness = Decisiveness(e);
            e.Order = uint32_t(count);
            ++count;
        };
        for (uint32_t r = 0; r < rows; ++r) {
            if (across > 1) {
                for (uint32_t c = 0; c + 1 < across; ++c)
                    add(r * across + c, r * across + c + 1);
                // The wrap-around edge joins each row's last block to its first.
                add(r * across, r * across + across - 1);
            }
            // Row 0 takes its vertical edges from the wrap to the last row.
            if (r > 0)
                for (uint32_t c = 0; c < across; ++c)
                    add((r - 1) * across + c, r * across + c);
            else if (rows > 1)
                for (uint32_t c = 0; c < across; ++c)
                    add(c, (rows - 1) * across + c);
        }
        for (uint32_t i = 0; i < n; ++i) {
            // Every block starts free, as a list of its own.
            nodes[i] = {kFree, 0, i, i, i};
            next[i] = UINT32_MAX;
        }
        Graph g{nodes.Get(), next.Get(), flags};
        // The first edge of each sweep finds both ends free, so each sweep merges at least two
        // clusters; the loop ends when no remaining edge links two different clusters.
        while (count > 0) {
            // Order makes the result the same on every run, since std::sort is not stable.
            std::sort(edges.Get(), edges.Get() + count, [](const Edge& x, const Edge& y) {
                return x.Decisiveness != y.Decisiveness ? x.Decisiveness > y.Decisiveness : x.Order < y.Order;
            });
            size_t keptCount = 0;
            // lowRoot and highRoot bound the roots made in this sweep, so the reset below touches
            // only that range.
            uint32_t lowRoot = UINT32_MAX, highRoot = 0;
            const auto makeRoot = [&](uint32_t x) {
                nodes[x].State = kRoot;
                lowRoot = x < lowRoot ? x : lowRoot;
                highRoot = x > highRoot ? x : highRoot;
            };
            // Greedy pass: an edge with a free end pulls that node into the cluster at the other
            // end, oriented by the edge's cheaper choice.
            for (size_t k = 0; k < count; ++k) {
                Edge e = edges[k];
                Node &a = nodes[e.A], &b = nodes[e.B];
                if (a.State == kFree && b.State == kFree) {
                    makeRoot(e.A);
                    g.Join(e.B, e.A, e);
                } else if (a.State == kRoot && b.State == kFree) {
                    g.Join(e.B, e.A, e);
                } else if (a.State == kFree && b.State == kRoot) {
                    g.Join(e.A, e.B, e);
                } else if (a.State == kMember && b.State == kFree) {
                    // The edge's costs are relative to a's own orientation; swapping them when a
                    // is flipped states them relative to a's root, which b joins.
                    if (a.Flipped)
                        std::swap(e.Equal, e.Crossed);
                    g.Join(e.B, a.Root, e);
                } else if (a.State == kFree && b.State == kMember) {
                    if (b.Flipped)
                        std::swap(e.Equal, e.Crossed);
                    g.Join(e.A, b.Root, e);
                } else {
                    // Both ends already belong to clusters: the edge is carried to the next sweep
                    // as an edge between their roots.
                    const uint32_t ra = a.State == kRoot ? e.A : a.Root, rb = b.State == kRoot ? e.B : b.Root;
                    // Both ends sit in one cluster, so their relation is already fixed.
                    if (ra == rb)
                        continue;
                    const bool fa = a.State == kMember && a.Flipped, fb = b.State == kMember && b.Flipped;
                    // When exactly one end is flipped against its root, the roots relate the
                    // opposite way to the ends; two flips cancel.
                    if (fa != fb)
                        std::swap(e.Equal, e.Crossed);
                    // The smaller root goes first, so every edge between the same two clusters
                    // sorts next to the others.
                    e.A = ra < rb ? ra : rb;
                    e.B = ra < rb ? rb : ra;
                    kept[keptCount++] = e;
                }
            }
            // Edges between the same two clusters become one, costs added.
            std::sort(kept.Get(), kept.Get() + keptCount, [](const Edge& x, const Edge& y) {
                return x.A != y.A ? x.A < y.A : x.B != y.B ? x.B < y.B : x.Order < y.Order;
            });
            count = 0;
            // Edges between the same two clusters merge into one by adding their costs.
            for (size_t k = 0; k < keptCount; ++k) {
                if (count > 0 && edges[count - 1].A == kept[k].A && edges[count - 1].B == kept[k].B) {
                    edges[count - 1].Equal += kept[k].Equal;
                    edges[count - 1].Crossed += kept[k].Crossed;
                    continue;
                }
                edges[count] = kept[k];
                // Renumbering keeps ties in the next sweep in (A, B) order.
                edges[count].Order = uint32_t(count);
                ++count;
            }
            // Decisiveness comes from the summed costs: Equal 10 / Crossed 2 and Equal 5 / Crossed
            // 20 merge into 15 and 22, only about 1.47.
            for (size_t k = 0; k < count; ++k)
                edges[k].Decisiveness = Decisiveness(edges[k]);
            // The clusters of this sweep act as single nodes in the next one.
            for (uint32_t i = lowRoot; i <= highRoot && lowRoot != UINT32_MAX; ++i) {
                nodes[i].State = kFree;
                nodes[i].Flipped = 0;
            }
        }
    }
    return ok;
}

namespace {

// A degenerate pair is rebuilt from colour A alone; any other pair is put back through the
// format's quantisation from its current channels.
void Requantise(bool single, const AmtcParams& params, bool punch, AmtcStoredPair& pair)
{
    if (single) {
        SingleColourPair(pair.A, punch, params.VersionII, 0, pair.A, pair.B);
        return;
    }
    float a[4], b[4];
    for (int c = 0; c < 4; ++c) {
        a[c] = float(Channel(pair.A, c));
        b[c] = float(Channel(pair.B, c));
    }
    QuantiseColourPair(params.VersionII, a, b, pair.A, pair.B);
}

// A pair whose colour A is transparent, or translucent beside an opaque
// colour B, stays as it is: in ZYNTC II colour B cannot hold alpha 0 and the
// pair shares one opacity bit; in ZYNTC I the same rule kept alpha ramps 2.7
// dB better than swapping them (the fits order a pair by alpha already).
void Swap(AmtcStoredPair& pair)
{
    if (Channel(pair.A, 3) == 0 || (Channel(pair.A, 3) < 255 && Channel(pair.B, 3) == 255))
        return;
    std::swap(pair.A, pair.B);
}

} // namespace

// False when memory runs out, before any pair in the table is changed.
bool OrientEndpoints(const AmtcParams& params, const AmtcStatsTable& table)
{
    const uint32_t across = params.BlocksAcross, rows = params.BlockRows, n = across * rows;
    const AmtcBuffer<uint32_t[2]> current(n), alternative(n);
    const AmtcBuffer<uint8_t> flags(size_t(n) * 2);
    bool ok = current && alternative && flags;
    // The alternative is whichever of the first two starts is not current.
    const auto alternativeOf = [](AmtcBlockStats& s) -> AmtcRepStart* {
        AmtcRepStart* cur = CurrentStart(s);
        return cur == &s.Starts[0] ? &s.Starts[1] : &s.Starts[0];
    };
    if (ok) {
        for (uint32_t r = 0; r < rows; ++r)
            for (uint32_t c = 0; c < across; ++c) {
                AmtcBlockStats& s = table.Rows[r][c];
                const AmtcRepStart* cur = CurrentStart(s);
                const AmtcRepStart* alt = alternativeOf(s);
                current[r * across + c][0] = cur->Pairs[0].A;
                current[r * across + c][1] = cur->Pairs[0].B;
                alternative[r * across + c][0] = alt->Pairs[0].A;
                alternative[r * across + c][1] = alt->Pairs[0].B;
            }
        ok = OrientBlockGraph(across, rows, current.Get(), alternative.Get(), flags.Get());
    }
    if (ok) {
        uint8_t kinds[8];
        const uint32_t count = GetRepStartKinds(params, true, kinds);
        for (uint32_t r = 0; r < rows; ++r)
            for (uint32_t c = 0; c < across; ++c) {
                AmtcBlockStats& s = table.Rows[r][c];
                const uint8_t* f = flags.Get() + 2 * (r * across + c);
                // The alternative is swapped only when its crossing differs from the current
                // pair's swap, so afterwards its A lines up with the current A. With both flags 1
                // it is already crossed and stays as it is.
                if (f[0])
                    Swap(CurrentStart(s)->Pairs[0]);
                if (f[0] != f[1])
                    Swap(alternativeOf(s)->Pairs[0]);
                // After the swaps, every pair of the first `count` starts (and no more than the
                // block holds) is requantised; Kind 3 is excluded from the single-colour rebuild.
                for (uint32_t k = 0; k < count && k < s.StartCount; ++k) {
                    AmtcRepStart& entry = s.Starts[k];
                    for (uint32_t i = 0; i < entry.Count; ++i)
                        Requantise(s.Degenerate && entry.Kind != 3, params, entry.Kind == 1, entry.Pairs[i]);
                }
            }
    }
    return ok;
}

} // namespace zyntexture
