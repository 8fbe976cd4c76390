// The inner kernels of the colour block search: nearest entries, sums per
// entry, the errors of single-level endpoint moves and the cluster fit's split
// scores. Each has a vector path (SSE2, which every x86-64 machine has) and a
// plain reference that is always built; both give the same bytes, which the
// tests check lane by lane. Everything but the split scores is exact integer
// arithmetic (in float lanes where that is cheaper, all values below 2^24);
// the split scores do the same float operations in the same order per lane.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zyntexture {

// Weight of c0 in the decoder's entries 2 and 3 of a four-colour block.
inline constexpr float kColourNear = 2.0f / 3.0f, kColourFar = 1.0f / 3.0f;

// Bit position and largest level of red, green and blue in RGB565.
inline constexpr uint32_t kColourShift[3] = {11, 5, 0};
inline constexpr int32_t kColourLevels[3] = {31, 63, 31};

// The 8-bit value of a level of channel ch, by bit replication.
inline int32_t ExpandColourLevel(int32_t level, uint32_t ch)
{
    return ch == 1 ? (level << 2 | level >> 4) : (level << 3 | level >> 2);
}

// The pixels a colour fit matches (every pixel that is not transparent).
// FillColourLanes sets the lanes from X and Count.
struct SColourPixels {
    float X[16][3];
    alignas(16) float Lane[3][16];    // X by channel; lanes past Count repeat pixel 0
    alignas(16) uint8_t Byte[3][16];  // X by channel as bytes; lanes past Count 0
    alignas(16) uint8_t Valid[16];    // 0xFF for the lanes below Count, else 0
    uint32_t Position[16];            // pixel number within the block
    uint32_t Count = 0;
};

void FillColourLanes(SColourPixels& px);

// All 16 pixels of a 4x4 RGBA block (rows stride bytes apart) as fit pixels,
// lanes filled: the same as setting X, Position and Count pixel by pixel and
// calling FillColourLanes.
void FillOpaqueColourPixels(const uint8_t* pixels, size_t stride, SColourPixels& px);
void FillOpaqueColourPixelsReference(const uint8_t* pixels, size_t stride, SColourPixels& px);

// Whether the kernels with an AVX2 path (AssignColourEntries,
// ColourMoveErrors and BestSplit) take it: the processor and the system support it. The
// SSE2 and AVX2 variants are callable directly for the tests (AVX2 only
// where this is true).
bool ColourKernelsUseAVX2();

// The principal axis (unit length) of the Count pixels about their mean by
// power iteration; false when they are all one colour.
bool PrincipalAxis(const SColourPixels& px, const float mean[3], float axis[3]);
bool PrincipalAxisReference(const SColourPixels& px, const float mean[3], float axis[3]);

// Every lane's position along an axis: the dot product of its colour less
// origin with the axis.
void AxisPositions(const SColourPixels& px, const float origin[3], const float axis[3], float position[16]);
void AxisPositionsReference(const SColourPixels& px, const float origin[3], const float axis[3], float position[16]);

// The nearest of the entries of endpoints c0 and c1 (four, or the first
// three) for every lane, the first on ties, into entry[0..15]; returns the
// summed squared error of the Count pixels.
uint64_t AssignColourEntries(const SColourPixels& px, uint32_t c0, uint32_t c1, bool four, uint8_t entry[16]);
uint64_t AssignColourEntriesSSE2(const SColourPixels& px, uint32_t c0, uint32_t c1, bool four, uint8_t entry[16]);
uint64_t AssignColourEntriesAVX2(const SColourPixels& px, uint32_t c0, uint32_t c1, bool four, uint8_t entry[16]);
uint64_t AssignColourEntriesReference(const SColourPixels& px, uint32_t c0, uint32_t c1, bool four, uint8_t entry[16]);

// Per palette entry: how many pixels take it and their sum per channel
// (integers, exact in float).
struct SEntrySums {
    float Count[4] = {};
    float Sum[4][3] = {};
};

// The sums for the entries of the Count pixels; entry holds 16 bytes, those
// past Count are ignored.
SEntrySums SumByEntry(const SColourPixels& px, const uint8_t entry[16]);
SEntrySums SumByEntryReference(const SColourPixels& px, const uint8_t entry[16]);

// Least-squares endpoints a (c0) and b (c1) for the pixels' entries; false
// when every pixel takes the same weight and the endpoints are not
// determined.
bool SolveEndpoints(const SEntrySums& s, bool four, float a[3], float b[3]);
bool SolveEndpointsReference(const SEntrySums& s, bool four, float a[3], float b[3]);

// Per channel, the levels just below or above the least-squares endpoints a
// and b whose decoded entries give the least error for the pixels' entries
// (the decoder's rounding makes plain rounding of a and b miss it): the
// first of the four choices with the least error, as RGB565 c0 and c1.
void QuantiseForEntries(const SEntrySums& s, bool four, const float a[3], const float b[3], uint32_t& c0,
                        uint32_t& c1);
void QuantiseForEntriesReference(const SEntrySums& s, bool four, const float a[3], const float b[3], uint32_t& c0,
                                 uint32_t& c1);

// The single-level moves of one endpoint: one or two of its channels a level
// down or up, in the order Perturb tries them, and the change each makes to
// the RGB565 value.
inline constexpr uint32_t kColourMoves = 18;
struct SColourMoves {
    uint8_t Case[2][kColourMoves][3]; // per endpoint and move, per channel: 0 same, 1/2 c0 -1/+1, 3/4 c1 -1/+1
    int32_t Delta[kColourMoves];
    constexpr SColourMoves() : Case{}, Delta{}
    {
        uint32_t at = 0;
        for (int32_t dr = -1; dr <= 1; ++dr)
            for (int32_t dg = -1; dg <= 1; ++dg)
                for (int32_t db = -1; db <= 1; ++db) {
                    const int32_t moved = (dr != 0) + (dg != 0) + (db != 0);
                    if (moved == 0 || moved == 3)
                        continue;
                    const int32_t d[3] = {dr, dg, db};
                    for (uint32_t e = 0; e < 2; ++e)
                        for (uint32_t ch = 0; ch < 3; ++ch)
                            Case[e][at][ch] = uint8_t(d[ch] == 0 ? 0 : 1 + 2 * e + (d[ch] > 0 ? 1 : 0));
                    Delta[at] = dr * (1 << 11) + dg * (1 << 5) + db;
                    ++at;
                }
    }
};
inline constexpr SColourMoves kColourMoveTable;

// The summed error of the Count pixels at their nearest entries after each
// move of c0 (errors[0][m]) and of c1 (errors[1][m]) of kColourMoveTable;
// UINT64_MAX where the move takes a level out of range.
void ColourMoveErrors(const SColourPixels& px, bool four, uint32_t c0, uint32_t c1,
                      uint64_t errors[2][kColourMoves]);
void ColourMoveErrorsSSE2(const SColourPixels& px, bool four, uint32_t c0, uint32_t c1,
                          uint64_t errors[2][kColourMoves]);
void ColourMoveErrorsAVX2(const SColourPixels& px, bool four, uint32_t c0, uint32_t c1,
                          uint64_t errors[2][kColourMoves]);
void ColourMoveErrorsReference(const SColourPixels& px, bool four, uint32_t c0, uint32_t c1,
                               uint64_t errors[2][kColourMoves]);

// Moves of both endpoints at once: c0 a level up or down in one channel and
// c1 a level the other way.
struct SJointMove {
    uint32_t Channel;
    int32_t C0Step; // c1 steps the other way
};

// The summed error of the Count pixels at their nearest entries after each
// of moves[0..count); UINT64_MAX where a move takes a level out
// of range.
void JointMoveErrors(const SColourPixels& px, bool four, uint32_t c0, uint32_t c1, const SJointMove* moves,
                     uint32_t count, uint64_t* errors);
void JointMoveErrorsAVX2(const SColourPixels& px, bool four, uint32_t c0, uint32_t c1, const SJointMove* moves,
                         uint32_t count, uint64_t* errors);
void JointMoveErrorsReference(const SColourPixels& px, bool four, uint32_t c0, uint32_t c1, const SJointMove* moves,
                              uint32_t count, uint64_t* errors);

// The cluster fit's choice among the splits of n pixels ordered along the
// axis into runs [0, I) on c0, [I, J) and [J, K) on the inner entries and
// [K, n) on c1 (three colours: J = K): the first highest score in (I, J, K)
// order, Score -1 when no split scores above it.
struct SSplitChoice {
    float Score = -1.0f;
    uint32_t I = 0, J = 0, K = 0;
    uint32_t Key() const { return I << 10 | J << 5 | K; }
};

// The ranges of I, J and K to search (clamped to [0, n]).
struct SSplitRange {
    int32_t Lo[3], Hi[3];
};

// prefix[p] is the sum of the first p pixels in axis order (p = 0 to n).
SSplitChoice BestSplit(const float prefix[17][3], uint32_t n, bool four, const SSplitRange& range);
SSplitChoice BestSplitSSE2(const float prefix[17][3], uint32_t n, bool four, const SSplitRange& range);
SSplitChoice BestSplitAVX2(const float prefix[17][3], uint32_t n, bool four, const SSplitRange& range);
SSplitChoice BestSplitReference(const float prefix[17][3], uint32_t n, bool four, const SSplitRange& range);

} // namespace zyntexture
