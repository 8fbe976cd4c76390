/*
 * Encodes one 4x4 block for the ETC1, ETC2, punch-through, EAC alpha and EAC R11/RG11 formats.
 * Block4x4::InitFromSource reads the source pixels, quantises colour and alpha to 8 bits and the
 * two channels to 11 bits, marks which pixels lie inside the image, and builds the encoding for
 * the image's format. ColourSearch and EACSearch each keep their best packed block so far. Every
 * colour candidate is scored by decoding it, and EAC candidates by the values their parameters
 * give. The encodings run these searches one iteration per PerformIteration call and report
 * GetError and IsDone. SortedBlockList orders the unfinished blocks into buckets by error, worst
 * first.
 */
#include "Codecs/ETC/ETCBlock4x4.h"

#include "Codecs/ETC/ETCBlock.h"
#include "Codecs/ETC/ETCImage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Etc {

using zyntexture::DecodeEACR11Values;
using zyntexture::DecodeETCRGBA1Block;
using zyntexture::DecodeETCRGBBlock;
using zyntexture::kEACModifiers;
using zyntexture::kETCDistances;
using zyntexture::kETCModifiers;
using zyntexture::WriteETCWords;

namespace {

// Sentinel for "no candidate yet". Errors are always compared with a strict less-than, so any real
// error replaces it.
constexpr uint64_t kNoError = ~uint64_t(0);

// NaN and out-of-range values land on the nearest end of [lo, hi].
int Quantise(float v, float lo, float hi, int scale)
{
    // A NaN fails both comparisons and takes lo, because v > lo is false.
    const float c = v > lo ? (v < hi ? v : hi) : lo;
    // std::lround rounds halves away from zero, so 0.5 * 255 = 127.5 becomes 128.
    return int(std::lround(c * float(scale)));
}

// Maps 0..255 onto 0..15 with rounding: 128 gives (1920 + 127) / 255 = 8.
int Round4(int v) { return (v * 15 + 127) / 255; }
// Maps 0..255 onto 0..31: 128 gives (3968 + 127) / 255 = 16.
int Round5(int v) { return (v * 31 + 127) / 255; }

// ---------------------------------------------------------------- colour

// The colour half of a block: ETC1 (individual and differential only), ETC2
// (adding T, H and planar) or punch-through (no individual mode; index 2
// marks transparent pixels when the opaque flag is clear).
enum class ColourKind { ETC1, ETC2, PunchThrough };

// Word holds word0 in its upper 32 bits and word1 in its lower 32, as Consider splits it.
struct SColourCandidate {
    uint64_t Word = 0;
    uint64_t Error = kNoError;
};

// Searches the colour half of a block across the modes its ColourKind allows. Each candidate is
// scored by Consider, which decodes it, so m_best always holds a word whose error is exact.
class ColourSearch {
public:
    ColourSearch(const BlockPixels& px, ColourKind kind) : m_px(px), m_kind(kind)
    {
        for (int p = 0; p < 16; ++p) {
            // Only punch-through blocks have transparent pixels, and only pixels inside the image
            // with alpha below 128 count as transparent.
            m_clear[p] = kind == ColourKind::PunchThrough && px.Inside[p] && px.Alpha[p] < 128;
            m_anyClear = m_anyClear || m_clear[p];
        }
    }

    // Iteration 0: the means of the halves, the plane fit, and T and H from
    // two clusters; 1: the base colours' neighbourhoods and T/H refinement;
    // 2: the plane's neighbourhood.
    void Iterate(int iteration)
    {
        switch (iteration) {
        case 0:
            TryHalves(0);
            // ETC1 has no planar, T or H modes, so it only ever gets the individual and
            // differential candidates.
            if (m_kind != ColourKind::ETC1) {
                TryPlanarFit();
                TryClusters(false);
            }
            break;
        case 1:
            TryHalves(1);
            if (m_kind != ColourKind::ETC1)
                TryClusters(true);
            break;
        default:
            if (m_kind != ColourKind::ETC1)
                RefinePlanar();
            break;
        }
    }

    const SColourCandidate& Best() const { return m_best; }

private:
    bool Opaque() const { return !m_anyClear; }

    // Weighted squared distance from the source colour. With the REC709 weights, a green
    // difference of 2 costs 4 * 4 = 16.
    uint64_t PixelError(int p, const int c[3]) const
    {
        uint64_t e = 0;
        for (int k = 0; k < 3; ++k) {
            const int d = c[k] - m_px.Colour[p][k];
            e += uint64_t(m_px.Weights[k]) * uint64_t(d * d);
        }
        return e;
    }

    // Exact error of a block word, measured through the decoder.
    void Consider(uint64_t word)
    {
        // Punch-through words go through the RGBA1 decoder, which gives the transparency pattern
        // that is checked below.
        uint8_t rgb[48], alpha[16];
        if (m_kind == ColourKind::PunchThrough)
            DecodeETCRGBA1Block(uint32_t(word >> 32), uint32_t(word), rgb, alpha);
        else
            DecodeETCRGBBlock(uint32_t(word >> 32), uint32_t(word), rgb);
        uint64_t error = 0;
        // Stops as soon as the running error reaches the best so far, because such a word can no
        // longer win.
        for (int p = 0; p < 16 && error < m_best.Error; ++p) {
            if (!m_px.Inside[p])
                continue;
            // A punch-through word whose transparent pixels differ from the source pattern gets
            // kNoError, which can never replace the best.
            if (m_kind == ColourKind::PunchThrough && (alpha[p] == 0) != m_clear[p]) {
                error = kNoError;
                break;
            }
            // Transparent pixels decode to black, and their colour is not scored.
            if (m_clear[p])
                continue;
            const int c[3] = {rgb[3 * p], rgb[3 * p + 1], rgb[3 * p + 2]};
            error += PixelError(p, c);
        }
        // The comparison is strict, so the earliest of equal-error words stays the best.
        if (error < m_best.Error)
            m_best = {word, error};
    }

    // ------------------------------------------------ individual, differential

    struct SHalf {
        // Sum of the pixel errors for the chosen table. A table is abandoned partway once this sum
        // reaches the best table's error.
        uint64_t Error;
        int Table;
        int Indices[16]; // by pixel, only the half's pixels meaningful
    };

    static bool InHalf(int p, int flip, int half)
    {
        // p is 4y + x. With flip 0 the halves are columns 0-1 and 2-3; with flip 1 they are rows
        // 0-1 and 2-3. For p = 6 (x 2, y 1), flip 0 gives half 1 and flip 1 gives half 0.
        return (flip ? (p / 4) / 2 : (p % 4) / 2) == half;
    }

    // Best table and indices for a half around the 8-bit base colour.
    SHalf FitHalf(const int base[3], int flip, int half) const
    {
        // With transparent pixels present, index 0 stands for a zero modifier and index 2 marks
        // transparency, so opaque pixels only choose among indices 0, 1 and 3.
        const bool clearMode = m_kind == ColourKind::PunchThrough && !Opaque();
        SHalf best{kNoError, 0, {}};
        for (int t = 0; t < 8; ++t) {
            SHalf h{0, t, {}};
            // Index order is +small, +large, -small, -large. AddShiftedMeans uses the same order.
            const int mods[4] = {clearMode ? 0 : kETCModifiers[t][0], kETCModifiers[t][1], -kETCModifiers[t][0],
                                 -kETCModifiers[t][1]};
            // The scan over pixels ends early once this table can no longer beat the best one.
            for (int p = 0; p < 16 && h.Error < best.Error; ++p) {
                if (!InHalf(p, flip, half))
                    continue;
                if (m_clear[p]) {
                    // Index 2 is the transparent marker, whatever table is chosen.
                    h.Indices[p] = 2;
                    continue;
                }
                uint64_t pixelBest = kNoError;
                for (int k = 0; k < 4; ++k) {
                    if (clearMode && k == 2)
                        continue;
                    // Channels are clamped to 0..255 so that the error matches what the decoder
                    // reproduces.
                    const int c[3] = {std::clamp(base[0] + mods[k], 0, 255), std::clamp(base[1] + mods[k], 0, 255),
                                      std::clamp(base[2] + mods[k], 0, 255)};
                    // Pixels outside the image cost nothing. They therefore keep index 0, the
                    // first one tried.
                    const uint64_t e = m_px.Inside[p] ? PixelError(p, c) : 0;
                    if (e < pixelBest) {
                        pixelBest = e;
                        h.Indices[p] = k;
                    }
                }
                h.Error += pixelBest;
            }
            if (h.Error < best.Error)
                best = h;
        }
        return best;
    }

    // Rounded mean of the half's opaque, inside pixels. A sum of 5 over 2 pixels gives (5 + 1) / 2
    // = 3, and a half with no such pixels gives 0.
    void Mean(int flip, int half, int mean[3]) const
    {
        int sum[3] = {}, n = 0;
        for (int p = 0; p < 16; ++p)
            if (InHalf(p, flip, half) && !m_clear[p] && m_px.Inside[p]) {
                for (int k = 0; k < 3; ++k)
                    sum[k] += m_px.Colour[p][k];
                ++n;
            }
        for (int k = 0; k < 3; ++k)
            mean[k] = n ? (sum[k] + n / 2) / n : 0;
    }

    static uint64_t IndexBits(const int indices[16])
    {
        uint64_t bits = 0;
        for (int p = 0; p < 16; ++p) {
            // Maps row order to column order. p = 1 (x 1, y 0) gives i = 4, and p = 4 (x 0, y 1)
            // gives i = 1.
            const int i = 4 * (p % 4) + p / 4; // pixels are numbered down the columns
            // The high index bit goes into bits 16..31 and the low bit into bits 0..15. An index
            // of 3 at i = 4 sets bits 20 and 4.
            bits |= uint64_t(indices[p] >> 1) << (16 + i) | uint64_t(indices[p] & 1) << i;
        }
        return bits;
    }

    // Clear only for punch-through blocks with transparent pixels. It sits in bit 33, where
    // non-punch-through formats keep the differential flag.
    uint64_t OpaqueBit() const { return m_kind == ColourKind::PunchThrough && !Opaque() ? 0 : 1; }

    uint64_t PackSubBlocks(bool individual, const int q1[3], const int q2[3], const SHalf& h1, const SHalf& h2,
                           int flip) const
    {
        uint64_t w = 0;
        for (int k = 0; k < 3; ++k) {
            // Red, green and blue occupy the top three bytes, at bit shifts 56, 48 and 40.
            const int shift = 56 - 8 * k;
            // Individual mode packs two 4-bit bases per byte, so q1 9 and q2 3 give 147.
            // Differential mode packs a 5-bit base over a 3-bit two's-complement delta, so q1 10
            // and q2 8 give 10 << 3 | 6 = 86.
            if (individual)
                w |= uint64_t(q1[k] << 4 | q2[k]) << shift;
            else
                w |= uint64_t(q1[k] << 3 | ((q2[k] - q1[k]) & 7)) << shift;
        }
        int indices[16];
        for (int p = 0; p < 16; ++p)
            indices[p] = InHalf(p, flip, 0) ? h1.Indices[p] : h2.Indices[p];
        // Individual mode stores 0 here. Differential mode stores 1, except for punch-through,
        // where the bit is the opaque flag.
        const uint64_t diffBit = individual ? 0 : (m_kind == ColourKind::PunchThrough ? OpaqueBit() : 1);
        // Bits 37..39 hold the table of half 0, bits 34..36 that of half 1, bit 33 the mode flag
        // and bit 32 the flip.
        return w | uint64_t(h1.Table) << 37 | uint64_t(h2.Table) << 34 | diffBit << 33 | uint64_t(flip) << 32 |
               IndexBits(indices);
    }

    // Radius 0 tries the rounded means; radius 1 their neighbourhoods.
    void TryHalves(int radius)
    {
        // Both splits are tried. Consider keeps whichever scores better.
        for (int flip = 0; flip < 2; ++flip) {
            int mean[2][3];
            Mean(flip, 0, mean[0]);
            Mean(flip, 1, mean[1]);
            // Punch-through has no individual mode, so it gets differential candidates only.
            if (m_kind == ColourKind::ETC1 || m_kind == ColourKind::ETC2)
                TryIndividual(mean, flip, radius);
            TryDifferential(mean, flip, radius);
        }
    }

    // Every base within radius of the quantised mean, with its best fit.
    struct SBaseFit {
        int Q[3];
        SHalf Fit;
    };

    std::vector<SBaseFit> Neighbourhood(const int mean[3], int bits, int flip, int half, int radius) const
    {
        const int maxQ = (1 << bits) - 1;
        int centre[3];
        for (int k = 0; k < 3; ++k)
            centre[k] = bits == 4 ? Round4(mean[k]) : Round5(mean[k]);
        std::vector<SBaseFit> fits;
        // At radius 0 only the centre is fitted, so fits[0] is the centre. TryDifferential relies
        // on this in its fallback.
        if (radius > 0)
            AddShiftedMeans(mean, bits, flip, half, fits);
        for (int dr = -radius; dr <= radius; ++dr)
            for (int dg = -radius; dg <= radius; ++dg)
                for (int db = -radius; db <= radius; ++db) {
                    SBaseFit f{{centre[0] + dr, centre[1] + dg, centre[2] + db}, {}};
                    // Bases outside 0..2^bits - 1 are skipped rather than clamped, so the cube can
                    // hold fewer than (2r + 1)^3 bases.
                    if (std::min({f.Q[0], f.Q[1], f.Q[2]}) < 0 || std::max({f.Q[0], f.Q[1], f.Q[2]}) > maxQ)
                        continue;
                    int base[3];
                    for (int k = 0; k < 3; ++k)
                        base[k] = zyntexture::ExpandBits(f.Q[k], bits);
                    f.Fit = FitHalf(base, flip, half);
                    fits.push_back(f);
                }
        return fits;
    }

    // A half whose pixels share one modifier sits a modifier away from its
    // mean: the bases that undo each modifier of each table.
    void AddShiftedMeans(const int mean[3], int bits, int flip, int half, std::vector<SBaseFit>& fits) const
    {
        const int maxQ = (1 << bits) - 1;
        for (int t = 0; t < 8; ++t)
            for (int k = 0; k < 4; ++k) {
                // k & 1 picks the small or large modifier and k & 2 its sign, matching the index
                // order of FitHalf. This gives 8 * 4 = 32 bases.
                const int m = (k & 2 ? -1 : 1) * kETCModifiers[t][k & 1];
                SBaseFit f{};
                int base[3];
                for (int c = 0; c < 3; ++c) {
                    const int v = std::clamp(mean[c] - m, 0, 255);
                    // Clamping again keeps the rounded value within the field.
                    f.Q[c] = std::clamp(bits == 4 ? Round4(v) : Round5(v), 0, maxQ);
                    base[c] = zyntexture::ExpandBits(f.Q[c], bits);
                }
                f.Fit = FitHalf(base, flip, half);
                fits.push_back(f);
            }
    }

    void TryIndividual(const int mean[2][3], int flip, int radius)
    {
        // The two 4-bit bases of individual mode are independent, so each half just takes its own
        // best fit.
        const SBaseFit* best[2] = {};
        std::vector<SBaseFit> fits[2];
        for (int half = 0; half < 2; ++half) {
            fits[half] = Neighbourhood(mean[half], 4, flip, half, radius);
            for (const SBaseFit& f : fits[half])
                if (!best[half] || f.Fit.Error < best[half]->Fit.Error)
                    best[half] = &f;
        }
        // best[] points into fits[], which stays alive until the word has been packed.
        if (best[0] && best[1])
            Consider(PackSubBlocks(true, best[0]->Q, best[1]->Q, best[0]->Fit, best[1]->Fit, flip));
    }

    // The second base must lie within -4..3 of the first in each channel.
    void TryDifferential(const int mean[2][3], int flip, int radius)
    {
        std::vector<SBaseFit> fits[2];
        for (int half = 0; half < 2; ++half)
            fits[half] = Neighbourhood(mean[half], 5, flip, half, radius);
        const SBaseFit *a = nullptr, *b = nullptr;
        uint64_t best = kNoError;
        // Every pair of bases is tested, and the pair with the lowest summed half error among
        // those the delta field can hold is kept.
        for (const SBaseFit& f1 : fits[0])
            for (const SBaseFit& f2 : fits[1]) {
                bool fits3 = true;
                for (int k = 0; k < 3; ++k)
                    fits3 = fits3 && f2.Q[k] - f1.Q[k] >= -4 && f2.Q[k] - f1.Q[k] <= 3;
                if (fits3 && f1.Fit.Error + f2.Fit.Error < best) {
                    best = f1.Fit.Error + f2.Fit.Error;
                    a = &f1;
                    b = &f2;
                }
            }
        if (a) {
            Consider(PackSubBlocks(false, a->Q, b->Q, a->Fit, b->Fit, flip));
            return;
        }
        // Means too far apart: pull the second base toward the first.
        if (radius == 0 && !fits[0].empty()) {
            int q2[3], base[3];
            for (int k = 0; k < 3; ++k) {
                // The second base is clamped into -4..3 of the first base and its table refitted.
                // With q1 10 and a second mean that rounds to 20, q2 becomes 13.
                q2[k] = std::clamp(Round5(mean[1][k]), fits[0][0].Q[k] - 4, fits[0][0].Q[k] + 3);
                base[k] = zyntexture::ExpandBits(q2[k], 5);
            }
            const SHalf h2 = FitHalf(base, flip, 1);
            Consider(PackSubBlocks(false, fits[0][0].Q, q2, fits[0][0].Fit, h2, flip));
        }
    }

    // ------------------------------------------------------------ T and H

    // Nearest paint colour per pixel; transparent pixels take index 2, which
    // no opaque pixel may take when the block has transparent pixels.
    uint64_t AssignPaint(const int paint[4][3], int indices[16]) const
    {
        // Returns the summed error of the nearest-paint choice, so that TryT and TryH can skip
        // packing candidates that cannot beat the best.
        uint64_t total = 0;
        for (int p = 0; p < 16; ++p) {
            indices[p] = 0;
            if (m_clear[p]) {
                indices[p] = 2;
                continue;
            }
            uint64_t best = kNoError;
            for (int k = 0; k < 4; ++k) {
                // Index 2 is reserved for transparent pixels whenever the block has any.
                if (!Opaque() && k == 2)
                    continue;
                // Pixels outside the image cost nothing and stay at index 0.
                const uint64_t e = m_px.Inside[p] ? PixelError(p, paint[k]) : 0;
                if (e < best) {
                    best = e;
                    indices[p] = k;
                }
            }
            total += best;
        }
        return total;
    }

    static void Offset(const int c[3], int d, int out[3])
    {
        for (int k = 0; k < 3; ++k)
            out[k] = std::clamp(c[k] + d, 0, 255);
    }

    uint64_t PackT(const int c1[3], const int c2[3], int dist, const int indices[16]) const
    {
        const int r1 = c1[0];
        // The filler bits make the red base plus its 3-bit delta leave 0..31, which is how an ETC2
        // decoder recognises T mode. For r1 = 9 the fields are 2 and 1, which sum to 3, so bit 58
        // alone is set: 2 + (-4 + 1) = -1.
        const bool high = (r1 >> 2) + (r1 & 3) >= 4;
        uint64_t w = high ? uint64_t(7) << 61 : uint64_t(1) << 58;
        w |= uint64_t(r1 >> 2) << 59 | uint64_t(r1 & 3) << 56 | uint64_t(c1[1]) << 52 | uint64_t(c1[2]) << 48;
        w |= uint64_t(c2[0]) << 44 | uint64_t(c2[1]) << 40 | uint64_t(c2[2]) << 36;
        // The 3-bit distance is split around the opaque bit. Distance 5 puts 2 in bits 34-35 and 1
        // in bit 32.
        w |= uint64_t(dist >> 1) << 34 | OpaqueBit() << 33 | uint64_t(dist & 1) << 32;
        return w | IndexBits(indices);
    }

    uint64_t PackH(const int c1[3], const int c2[3], int dist, const int indices[16]) const
    {
        const int r1 = c1[0], g1 = c1[1], b1 = c1[2];
        // The top three green bits sit in the red delta field and are read as a signed value
        // there.
        const int g1High = g1 >> 1;
        const int redSum = r1 + (g1High >= 4 ? g1High - 8 : g1High);
        // Bit 63 adds 16 to the red base when the sum would go negative. This keeps red in range,
        // so the block is not read as T mode.
        uint64_t w = redSum < 0 ? uint64_t(1) << 63 : 0;
        w |= uint64_t(r1) << 59 | uint64_t(g1High) << 56 | uint64_t(g1 & 1) << 52 | uint64_t(b1 >> 3) << 51 |
             uint64_t(b1 & 7) << 47;
        // The green base and delta fields sum to t, and the filler bits below make the green sum
        // overflow, which is how H mode is recognised.
        const int t = ((g1 & 1) * 2 + (b1 >> 3)) + ((b1 >> 1) & 3);
        w |= t >= 4 ? uint64_t(7) << 53 : uint64_t(1) << 50;
        w |= uint64_t(c2[0]) << 43 | uint64_t(c2[1]) << 39 | uint64_t(c2[2]) << 35;
        // Only the upper two distance bits are stored. Distance 6 sets bit 34 and bit 32, and its
        // low bit 0 comes from the colour order.
        w |= uint64_t(dist >> 2) << 34 | OpaqueBit() << 33 | uint64_t((dist >> 1) & 1) << 32;
        return w | IndexBits(indices);
    }

    void TryT(const int c1[3], const int c2[3])
    {
        int e1[3], e2[3];
        for (int k = 0; k < 3; ++k) {
            // Multiplying by 17 replicates a 4-bit value into 8 bits, so 9 becomes 153.
            e1[k] = c1[k] * 17;
            e2[k] = c2[k] * 17;
        }
        for (int dist = 0; dist < 8; ++dist) {
            int paint[4][3], indices[16];
            // Paint 0 is the first colour alone, and paints 1 to 3 are the second colour plus, at
            // and minus the distance.
            std::copy(e1, e1 + 3, paint[0]);
            Offset(e2, kETCDistances[dist], paint[1]);
            std::copy(e2, e2 + 3, paint[2]);
            Offset(e2, -kETCDistances[dist], paint[3]);
            if (AssignPaint(paint, indices) < m_best.Error)
                Consider(PackT(c1, c2, dist, indices));
        }
    }

    // The lowest distance bit is the order of the two colours, so each order
    // reaches four of the eight distances.
    void TryH(const int c1[3], const int c2[3])
    {
        const int v1 = c1[0] << 8 | c1[1] << 4 | c1[2], v2 = c2[0] << 8 | c2[1] << 4 | c2[2];
        // c1 (15, 0, 0) packs to 3840 and c2 (0, 15, 15) to 255, so only odd distances are tried.
        // Swapping them reaches the even ones. When the packed values are equal, both orders give
        // only the odd distances.
        const int order = v1 >= v2 ? 1 : 0;
        for (int dist = order; dist < 8; dist += 2) {
            int e1[3], e2[3], paint[4][3], indices[16];
            for (int k = 0; k < 3; ++k) {
                e1[k] = c1[k] * 17;
                e2[k] = c2[k] * 17;
            }
            Offset(e1, kETCDistances[dist], paint[0]);
            Offset(e1, -kETCDistances[dist], paint[1]);
            Offset(e2, kETCDistances[dist], paint[2]);
            Offset(e2, -kETCDistances[dist], paint[3]);
            if (AssignPaint(paint, indices) < m_best.Error)
                Consider(PackH(c1, c2, dist, indices));
        }
    }

    void TryPair(const int a[3], const int b[3])
    {
        // T gives the two colours different roles, so both orders are tried. For H the order
        // selects the distances.
        TryT(a, b);
        TryT(b, a);
        TryH(a, b);
        TryH(b, a);
    }

    // Two clusters of the opaque pixels by 2-means from the two pixels
    // farthest apart; refine searches each 4-bit colour channel by +-1.
    void TryClusters(bool refine)
    {
        // Only opaque pixels inside the image are clustered. With a single member, both seeds are
        // the same pixel.
        int members[16], n = 0;
        for (int p = 0; p < 16; ++p)
            if (!m_clear[p] && m_px.Inside[p])
                members[n++] = p;
        if (n == 0)
            return;
        auto dist2 = [&](int p, const int c[3]) {
            int d = 0;
            for (int k = 0; k < 3; ++k)
                d += (m_px.Colour[p][k] - c[k]) * (m_px.Colour[p][k] - c[k]);
            return d;
        };
        int centre[2][3];
        // Finding the farthest pair compares every pair of members, so a block of 16 members needs
        // 120 comparisons.
        int pa = members[0], pb = members[0], far = -1;
        for (int i = 0; i < n; ++i)
            for (int j = i + 1; j < n; ++j)
                if (dist2(members[i], m_px.Colour[members[j]]) > far) {
                    far = dist2(members[i], m_px.Colour[members[j]]);
                    pa = members[i];
                    pb = members[j];
                }
        std::copy(m_px.Colour[pa], m_px.Colour[pa] + 3, centre[0]);
        std::copy(m_px.Colour[pb], m_px.Colour[pb] + 3, centre[1]);
        for (int round = 0; round < 3; ++round) {
            int sum[2][3] = {}, count[2] = {};
            for (int i = 0; i < n; ++i) {
                const int p = members[i];
                // A pixel at equal distance from both centres joins cluster 0.
                const int c = dist2(p, centre[1]) < dist2(p, centre[0]) ? 1 : 0;
                ++count[c];
                for (int k = 0; k < 3; ++k)
                    sum[c][k] += m_px.Colour[p][k];
            }
            for (int c = 0; c < 2; ++c)
                for (int k = 0; k < 3; ++k)
                    if (count[c])
                        centre[c][k] = (sum[c][k] + count[c] / 2) / count[c];
        }
        int q[2][3];
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < 3; ++k)
                q[c][k] = Round4(centre[c][k]);
        // Without refinement only the quantised centres are tried, which costs 24 paint
        // assignments through TryPair.
        if (!refine) {
            TryPair(q[0], q[1]);
            return;
        }
        // A cluster may hold one paint colour only, a distance off the
        // colour that the block stores.
        for (int dist = 0; dist < 8; ++dist)
            for (int sa = -1; sa <= 1; ++sa)
                for (int sb = -1; sb <= 1; ++sb) {
                    if (sa == 0 && sb == 0)
                        continue;
                    int r[2][3];
                    for (int k = 0; k < 3; ++k) {
                        // Each centre may be shifted by -1, 0 or +1 times each distance. That
                        // gives 8 * 8 = 64 pairs, the unshifted pair excluded.
                        r[0][k] = Round4(std::clamp(centre[0][k] - sa * kETCDistances[dist], 0, 255));
                        r[1][k] = Round4(std::clamp(centre[1][k] - sb * kETCDistances[dist], 0, 255));
                    }
                    TryPair(r[0], r[1]);
                }
        // Also tries each 4-bit channel of each colour at plus and minus 1 that stays within
        // 0..15, at most 12 more pairs.
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < 3; ++k)
                for (int d = -1; d <= 1; d += 2) {
                    int r[2][3];
                    std::memcpy(r, q, sizeof(r));
                    r[c][k] += d;
                    if (r[c][k] >= 0 && r[c][k] <= 15)
                        TryPair(r[0], r[1]);
                }
    }

    // -------------------------------------------------------------- planar

    static uint64_t PackPlanar(const int o[3], const int h[3], const int v[3])
    {
        // The 6/7/6-bit origin is spread around filler and sign-fixing bits. The horizontal and
        // vertical colours follow in 6/7/6 bits, with h[0] split around bit 33.
        uint64_t w = uint64_t(o[0]) << 57 | uint64_t(o[1] >> 6) << 56 | uint64_t(o[1] & 63) << 49 |
                     uint64_t(o[2] >> 5) << 48 | uint64_t((o[2] >> 3) & 3) << 43 | uint64_t(o[2] & 7) << 39;
        w |= uint64_t(h[0] >> 1) << 34 | uint64_t(1) << 33 | uint64_t(h[0] & 1) << 32 | uint64_t(h[1]) << 25 |
             uint64_t(h[2]) << 19;
        w |= uint64_t(v[0]) << 13 | uint64_t(v[1]) << 6 | uint64_t(v[2]);
        auto sext3 = [](int x) { return x >= 4 ? x - 8 : x; };
        // Bit 63 adds 16 to the red base field when red plus its delta would go negative, keeping
        // red in range.
        if ((o[0] >> 2) + sext3((o[0] & 3) * 2 + (o[1] >> 6)) < 0)
            w |= uint64_t(1) << 63;
        // Bit 55 does the same for green.
        if (((o[1] >> 2) & 15) + sext3((o[1] & 3) * 2 + (o[2] >> 5)) < 0)
            w |= uint64_t(1) << 55;
        const int t = ((o[2] >> 3) & 3) + ((o[2] >> 1) & 3);
        // The blue sum is made to overflow instead, which is how planar mode is recognised. Its
        // rule is the same as the one for the T filler bits.
        w |= t >= 4 ? uint64_t(7) << 45 : uint64_t(1) << 42;
        return w;
    }

    void TryPlanarFit()
    {
        // Planar mode has no transparency, so it is only tried when the block has no transparent
        // pixels.
        if (!Opaque())
            return;
        static const int kBits[3] = {6, 7, 6};
        for (int k = 0; k < 3; ++k) {
            double sx = 0, sy = 0, mean = 0;
            for (int p = 0; p < 16; ++p) {
                const double v = m_px.Colour[p][k];
                // x and y are centred at 1.5. Over the 16 pixels the sum of (x - 1.5)^2 is 4 * 5 =
                // 20, which is why sx / 20 is the least-squares slope.
                sx += (p % 4 - 1.5) * v;
                sy += (p / 4 - 1.5) * v;
                mean += v / 16.0;
            }
            // c is the plane's value at pixel (0, 0). The horizontal colour is taken at x = 4 and
            // the vertical colour at y = 4.
            const double a = sx / 20.0, b = sy / 20.0, c = mean - 1.5 * a - 1.5 * b;
            const int maxQ = (1 << kBits[k]) - 1;
            auto q = [&](double v) { return int(std::clamp(std::lround(v * maxQ / 255.0), 0L, long(maxQ))); };
            // Rows of red 0, 85, 170, 255 give a = 85 and c = 0. The horizontal red, 340,
            // quantises to 84 and clamps to 63.
            m_plane[0][k] = q(c);
            m_plane[1][k] = q(c + 4 * a);
            m_plane[2][k] = q(c + 4 * b);
        }
        m_havePlane = true;
        Consider(PackPlanar(m_plane[0], m_plane[1], m_plane[2]));
    }

    void RefinePlanar()
    {
        if (!m_havePlane)
            return;
        static const int kMax[3] = {63, 127, 63};
        for (int which = 0; which < 3; ++which)
            for (int k = 0; k < 3; ++k)
                for (int d = -1; d <= 1; d += 2) {
                    int plane[3][3];
                    std::memcpy(plane, m_plane, sizeof(plane));
                    // Each of the nine stored components is moved by plus or minus 1 within its
                    // bit range.
                    plane[which][k] += d;
                    if (plane[which][k] < 0 || plane[which][k] > kMax[k])
                        continue;
                    const uint64_t before = m_best.Error;
                    Consider(PackPlanar(plane[0], plane[1], plane[2]));
                    // Improvements are kept greedily, so later steps start from the improved
                    // plane.
                    if (m_best.Error < before)
                        std::memcpy(m_plane, plane, sizeof(plane));
                }
    }

    // A reference: ColourEncoding passes its own copy, which must outlive this search.
    const BlockPixels& m_px;
    ColourKind m_kind;
    bool m_clear[16] = {};
    bool m_anyClear = false;
    SColourCandidate m_best;
    // Planar coefficients: origin, horizontal and vertical, each in 6/7/6-bit units.
    int m_plane[3][3] = {};
    bool m_havePlane = false;
};

// ------------------------------------------------------------------- EAC

enum class EACKind { Alpha8, Unsigned11, Signed11 };

// One EAC channel: base, multiplier and table searched around the block's
// middle value, wider with each iteration.
class EACSearch {
public:
    // Copies the targets and inside flags, so the caller's arrays need not outlive the search.
    EACSearch(const int targets[16], const bool inside[16], EACKind kind) : m_kind(kind)
    {
        std::copy(targets, targets + 16, m_targets);
        std::copy(inside, inside + 16, m_inside);
    }

    void Iterate(int iteration)
    {
        // The first pass scans the table around the block's middle; the
        // refinement widens the scan and also maps the range onto inner
        // entries of the row.
        Search(iteration == 0 ? 1 : 4, iteration > 0);
        // Refit starts from whatever the scan found best, so it must run after Search.
        Refit();
    }
    uint64_t Error() const { return m_error; }
    void Write(uint8_t* out) const { std::memcpy(out, m_bits, 8); }

private:
    int Value(int base, int mult, int modifier) const
    {
        switch (m_kind) {
        case EACKind::Alpha8: return std::clamp(base + modifier * mult, 0, 255);
        // Base 100, multiplier 2 and modifier -8 give 800 + 4 - 128 = 676. With multiplier 0 the
        // modifier is used unscaled, giving 796.
        case EACKind::Unsigned11: return std::clamp(base * 8 + 4 + (mult ? modifier * mult * 8 : modifier), 0, 2047);
        default: return std::clamp(base * 8 + (mult ? modifier * mult * 8 : modifier), -1023, 1023);
        }
    }

    // Base that puts the middle of the table row on centre.
    int BaseFor(int centre, int mult, int rowMiddle2) const
    {
        double b = 0;
        switch (m_kind) {
        // Inverts Value for the midpoint of two table entries, rowMiddle2 being their sum. Centre
        // 128, multiplier 3 and rowMiddle2 -2 give 131.
        case EACKind::Alpha8: b = centre - rowMiddle2 * mult / 2.0; break;
        case EACKind::Unsigned11: b = (centre - 4 - (mult ? rowMiddle2 * mult * 4.0 : rowMiddle2 / 2.0)) / 8.0; break;
        default: b = (centre - (mult ? rowMiddle2 * mult * 4.0 : rowMiddle2 / 2.0)) / 8.0; break;
        }
        return int(std::lround(b));
    }

    void Search(int radius, bool inner)
    {
        // lo and hi are taken over the pixels inside the image only.
        int lo = 1 << 30, hi = -(1 << 30);
        for (int p = 0; p < 16; ++p)
            if (m_inside[p]) {
                lo = std::min(lo, m_targets[p]);
                hi = std::max(hi, m_targets[p]);
            }
        if (lo > hi)
            lo = hi = m_targets[0];
        const int centre = (lo + hi) / 2;
        const int minBase = m_kind == EACKind::Signed11 ? -127 : 0;
        const int maxBase = m_kind == EACKind::Signed11 ? 127 : 255;
        // Alpha never uses multiplier 0. For 11-bit channels, multiplier 0 means unscaled
        // modifiers.
        const int minMult = m_kind == EACKind::Alpha8 ? 1 : 0;
        const auto tryAround = [&](int table, int mult, int rowMiddle2, int r) {
            const int start = BaseFor(centre, mult, rowMiddle2);
            for (int base = std::max(minBase, start - r); base <= std::min(maxBase, start + r); ++base)
                TryParameters(base, mult, table);
        };
        for (int table = 0; table < 16; ++table) {
            const int* row = kEACModifiers[table];
            // Every table and multiplier is tried at the bases within radius of the base that
            // centres entries 3 and 7 on the block's middle.
            for (int mult = minMult; mult < 16; ++mult)
                tryAround(table, mult, row[3] + row[7], radius);
            // The block's range onto part of the row, so that the outer
            // entries overshoot: clamped at 0 or full scale they still land
            // on the end, and an outlier costs less than a stretched table.
            for (int low = 0; low < 4 && inner; ++low)
                for (int high = 4; high < 8; ++high) {
                    // Keeps only the pairs where exactly one of the two entries is entry 3 or
                    // entry 7.
                    if ((low == 3) == (high == 7))
                        continue;
                    // The multiplier that stretches the chosen entries over the range. A range of
                    // 400 over entries 25 apart at scale 8 gives 2.0, so multipliers 2 and 3 are
                    // tried.
                    const double mult = double(hi - lo) / (double(row[high] - row[low]) * Scale());
                    const int m0 = int(std::floor(mult));
                    for (int m = std::max(minMult, m0); m <= std::min(15, m0 + 1); ++m)
                        tryAround(table, m, row[low] + row[high], radius / 2);
                }
        }
    }

    // The value is offset + scale x (base + mult x modifier), before clamping.
    int Scale() const { return m_kind == EACKind::Alpha8 ? 1 : 8; }
    int Offset() const { return m_kind == EACKind::Unsigned11 ? 4 : 0; }

    // Least-squares fit of base and multiplier to the best candidate's index
    // choice, repeated while it improves: the scan above only centres each
    // table on the block's range, which misplaces it when the values crowd
    // to one end.
    void Refit()
    {
        const int minBase = m_kind == EACKind::Signed11 ? -127 : 0;
        const int maxBase = m_kind == EACKind::Signed11 ? 127 : 255;
        const int minMult = m_kind == EACKind::Alpha8 ? 1 : 0;
        // Stops after three rounds, on zero error, or when a round brings no improvement.
        for (int round = 0; round < 3 && m_error != 0; ++round) {
            const uint64_t before = m_error;
            const int table = m_table;
            double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
            for (int p = 0; p < 16; ++p) {
                if (!m_inside[p])
                    continue;
                // x is the modifier the pixel chose and y its target in base units, so the fit
                // solves y = base + mult * x.
                const double x = kEACModifiers[table][m_indices[p]];
                const double y = double(m_targets[p] - Offset()) / Scale();
                n += 1;
                sx += x;
                sy += y;
                sxx += x * x;
                sxy += x * y;
            }
            const double det = n * sxx - sx * sx;
            // A zero determinant means every pixel chose the same modifier, which leaves the
            // multiplier undetermined.
            if (n == 0 || det <= 0)
                return;
            const double mult = (n * sxy - sx * sy) / det;
            const double base = (sy - mult * sx) / n;
            // The floor and floor + 1 of each fitted value are tried, four combinations at most.
            const int m0 = int(std::floor(mult)), b0 = int(std::floor(base));
            for (int m = std::max(minMult, m0); m <= std::min(15, m0 + 1); ++m)
                for (int b = std::max(minBase, b0); b <= std::min(maxBase, b0 + 1); ++b)
                    TryParameters(b, m, table);
            if (m_error >= before)
                return;
        }
    }

    void TryParameters(int base, int mult, int table)
    {
        int values[8];
        for (int i = 0; i < 8; ++i)
            values[i] = Value(base, mult, kEACModifiers[table][i]);
        uint64_t error = 0;
        int indices[16] = {};
        // The scan ends early once the error reaches the best so far. Pixels outside the image
        // keep index 0.
        for (int p = 0; p < 16 && error < m_error; ++p) {
            if (!m_inside[p])
                continue;
            uint64_t best = kNoError;
            for (int i = 0; i < 8; ++i) {
                const int64_t d = values[i] - m_targets[p];
                if (uint64_t(d * d) < best) {
                    best = uint64_t(d * d);
                    indices[p] = i;
                }
            }
            error += best;
        }
        // Equal errors keep the earlier parameters.
        if (error >= m_error)
            return;
        m_error = error;
        m_table = table;
        std::copy(indices, indices + 16, m_indices);
        // Casting to uint8_t stores a signed base in two's complement. The multiplier sits in bits
        // 52..55 and the table in bits 48..51.
        uint64_t w = uint64_t(uint8_t(base)) << 56 | uint64_t(mult) << 52 | uint64_t(table) << 48;
        for (int p = 0; p < 16; ++p) {
            const int i = 4 * (p % 4) + p / 4;
            // 3-bit indices are stored in column order from the top. Pixel 0 takes bits 45..47,
            // pixel 1 (i = 4) bits 33..35, and i = 15 bits 0..2.
            w |= uint64_t(indices[p]) << (45 - 3 * i);
        }
        for (int b = 0; b < 8; ++b)
            m_bits[b] = uint8_t(w >> (56 - 8 * b));
    }

    int m_targets[16];
    bool m_inside[16];
    EACKind m_kind;
    // Stays kNoError until a candidate is tried, so an unused alpha search never reports zero
    // error.
    uint64_t m_error = kNoError;
    int m_table = 0;
    int m_indices[16] = {};
    uint8_t m_bits[8] = {};
};

// ------------------------------------------------------------ encodings

constexpr int kColourIterations = 3;
constexpr int kEACIterations = 2;

// Drives a colour search and, for RGBA8, an EAC alpha search together, one iteration of each per
// call.
class ColourEncoding : public Block4x4Encoding {
public:
    // m_colour holds a reference to m_px, so m_px must stay declared before m_colour.
    ColourEncoding(const BlockPixels& px, ColourKind kind, bool withAlpha, EACKind alphaKind)
        : m_px(px), m_colour(m_px, kind), m_withAlpha(withAlpha), m_alpha(px.Alpha, px.Inside, alphaKind)
    {
    }
    void PerformIteration(float) override
    {
        // Colour runs iterations 0 to 2 and alpha iterations 0 and 1. Each stops early once its
        // error is zero.
        if (m_iteration < kColourIterations && m_colour.Best().Error != 0)
            m_colour.Iterate(m_iteration);
        if (m_withAlpha && m_iteration < kEACIterations && m_alpha.Error() != 0)
            m_alpha.Iterate(m_iteration);
        ++m_iteration;
    }
    void SetEncodingBits(uint8_t* out) const override
    {
        // The 8-byte alpha block comes first, then the 8 colour bytes.
        if (m_withAlpha) {
            m_alpha.Write(out);
            out += 8;
        }
        const uint64_t w = m_colour.Best().Word;
        WriteETCWords(uint32_t(w >> 32), uint32_t(w), out);
    }
    uint64_t GetError() const override
    {
        // Alpha error counts four times the colour error.
        return m_colour.Best().Error + (m_withAlpha ? 4 * m_alpha.Error() : 0);
    }
    bool IsDone() const override
    {
        const bool colourDone = m_iteration >= kColourIterations || m_colour.Best().Error == 0;
        const bool alphaDone = !m_withAlpha || m_iteration >= kEACIterations || m_alpha.Error() == 0;
        // At least one iteration must run before the block is done, even at zero error.
        return m_iteration > 0 && colourDone && alphaDone;
    }

private:
    BlockPixels m_px;
    ColourSearch m_colour;
    bool m_withAlpha;
    EACSearch m_alpha;
    int m_iteration = 0;
};

class ChannelEncoding : public Block4x4Encoding {
public:
    // channels must be 1 or 2, since only two searches fit. Channel c is written at out + 8c.
    ChannelEncoding(const BlockPixels& px, uint32_t channels, EACKind kind) : m_channels(channels)
    {
        for (uint32_t c = 0; c < channels; ++c)
            m_search[c].reset(new EACSearch(px.Channel[c], px.Inside, kind));
    }
    void PerformIteration(float) override
    {
        for (uint32_t c = 0; c < m_channels; ++c)
            if (m_iteration < kEACIterations && m_search[c]->Error() != 0)
                m_search[c]->Iterate(m_iteration);
        ++m_iteration;
    }
    void SetEncodingBits(uint8_t* out) const override
    {
        for (uint32_t c = 0; c < m_channels; ++c)
            m_search[c]->Write(out + 8 * c);
    }
    uint64_t GetError() const override
    {
        uint64_t e = 0;
        for (uint32_t c = 0; c < m_channels; ++c)
            e += m_search[c]->Error();
        return e;
    }
    // Done after two iterations, or after the first if every channel already has zero error.
    bool IsDone() const override { return m_iteration >= kEACIterations || (m_iteration > 0 && GetError() == 0); }

private:
    uint32_t m_channels;
    std::unique_ptr<EACSearch> m_search[2];
    int m_iteration = 0;
};

// Any format not listed encodes as RGB8. The sRGB formats share their linear counterparts'
// encoders.
BlockFormat ToBlockFormat(Image::Format f)
{
    switch (f) {
    case Image::Format::ETC1: return BlockFormat::ETC1;
    case Image::Format::RGBA8:
    case Image::Format::SRGBA8: return BlockFormat::RGBA8;
    case Image::Format::RGB8A1:
    case Image::Format::SRGB8A1: return BlockFormat::RGB8A1;
    case Image::Format::R11: return BlockFormat::R11;
    case Image::Format::SIGNED_R11: return BlockFormat::SIGNED_R11;
    case Image::Format::RG11: return BlockFormat::RG11;
    case Image::Format::SIGNED_RG11: return BlockFormat::SIGNED_RG11;
    default: return BlockFormat::RGB8;
    }
}

// Weights of R, G, B in the colour error; the luma-leaning metric favours
// green and plays blue down.
void SetWeights(ErrorMetric metric, int weights[3])
{
    // REC709 weighs R, G and B as 3, 4 and 2. Any other metric weighs them equally.
    const bool luma = metric == ErrorMetric::REC709;
    weights[0] = luma ? 3 : 1;
    weights[1] = luma ? 4 : 1;
    weights[2] = luma ? 2 : 1;
}

// Sorts each pixel as opaque, transparent or translucent by alpha. A NaN alpha counts as
// translucent.
void AddStatistics(Image::PixelStatistics& s, const float* rgba)
{
    const float a = rgba[3];
    if (a >= 1.0f)
        ++s.OpaquePixels;
    else if (a <= 0.0f)
        ++s.TransparentPixels;
    else
        ++s.TranslucentPixels;
    // Values[0] counts nonzero blue and Values[1] nonzero green.
    s.Values[0] += rgba[2] != 0.0f ? 1.0f : 0.0f;
    s.Values[1] += rgba[1] != 0.0f ? 1.0f : 0.0f;
    for (int c = 0; c < 4; ++c)
        s.Values[2 + c] += !(rgba[c] >= 0.0f && rgba[c] <= 1.0f) ? 1.0f : 0.0f;
}

std::unique_ptr<Block4x4Encoding> MakeEncoding(const BlockPixels& px, BlockFormat format)
{
    switch (format) {
    case BlockFormat::ETC1: return std::make_unique<ColourEncoding>(px, ColourKind::ETC1, false, EACKind::Alpha8);
    case BlockFormat::RGB8: return std::make_unique<ColourEncoding>(px, ColourKind::ETC2, false, EACKind::Alpha8);
    case BlockFormat::RGBA8: return std::make_unique<ColourEncoding>(px, ColourKind::ETC2, true, EACKind::Alpha8);
    case BlockFormat::RGB8A1:
        // Punch-through carries its transparency in the colour block, so it has no EAC alpha.
        return std::make_unique<ColourEncoding>(px, ColourKind::PunchThrough, false, EACKind::Alpha8);
    case BlockFormat::R11: return std::make_unique<ChannelEncoding>(px, 1, EACKind::Unsigned11);
    case BlockFormat::SIGNED_R11: return std::make_unique<ChannelEncoding>(px, 1, EACKind::Signed11);
    case BlockFormat::RG11: return std::make_unique<ChannelEncoding>(px, 2, EACKind::Unsigned11);
    case BlockFormat::SIGNED_RG11: return std::make_unique<ChannelEncoding>(px, 2, EACKind::Signed11);
    }
    // Reached only for a BlockFormat that has no case above.
    return nullptr;
}

} // namespace

void Block4x4::InitFromSource(Image* image, uint32_t x, uint32_t y, uint8_t* encodingBits, ErrorMetric metric)
{
    m_encodingBits = encodingBits;
    const BlockFormat format = ToBlockFormat(image->GetFormat());
    const bool isSigned = format == BlockFormat::SIGNED_R11 || format == BlockFormat::SIGNED_RG11;
    BlockPixels px{};
    SetWeights(metric, px.Weights);
    for (uint32_t j = 0; j < 4; ++j)
        for (uint32_t i = 0; i < 4; ++i) {
            const int p = int(4 * j + i);
            // Every one of the 16 positions is read. Inside marks those within the source size,
            // and the searches skip the rest.
            const float* rgba = image->GetSourcePixel(x + i, y + j);
            px.Inside[p] = x + i < image->GetSourceWidth() && y + j < image->GetSourceHeight();
            for (int c = 0; c < 3; ++c)
                px.Colour[p][c] = Quantise(rgba[c], 0.0f, 1.0f, 255);
            px.Alpha[p] = Quantise(rgba[3], 0.0f, 1.0f, 255);
            for (int c = 0; c < 2; ++c)
                px.Channel[c][p] = isSigned ? Quantise(rgba[c], -1.0f, 1.0f, 1023) : Quantise(rgba[c], 0.0f, 1.0f, 2047);
            // Statistics are added for all 16 pixels read, including positions outside the image.
            AddStatistics(image->GetStatistics(), rgba);
        }
    m_encoding = MakeEncoding(px, format);
}

// One link per block: no more than maxBlocks blocks may be added.
SortedBlockList::SortedBlockList(uint32_t maxBlocks, uint32_t buckets) : m_links(maxBlocks), m_buckets(buckets)
{
    m_blocks.reserve(maxBlocks);
}

void SortedBlockList::AddBlock(Block4x4* block)
{
    // The block's position here is also the index of its link in m_links.
    m_blocks.push_back(block);
}

void SortedBlockList::Sort()
{
    // The largest error among unfinished blocks sets the bucket scale.
    uint64_t worst = 0;
    for (Block4x4* b : m_blocks)
        if (!b->IsDone())
            worst = std::max(worst, b->GetError());
    for (std::vector<Link*>& bucket : m_buckets)
        bucket.clear();
    m_sortedCount = 0;
    const uint64_t bucketCount = m_buckets.size();
    for (size_t i = 0; i < m_blocks.size(); ++i) {
        Block4x4* b = m_blocks[i];
        if (b->IsDone())
            continue;
        const uint64_t e = b->GetError();
        // With 8 buckets and a worst error of 1000, an error of 300 gives slot 2 and 1000 gives 8,
        // clamped to 7. If the worst error is 0, every block goes into slot 0.
        const uint64_t slot = worst ? std::min<uint64_t>(bucketCount - 1, e * bucketCount / worst) : 0;
        // Next is reset, so the last link appended ends the list.
        m_links[i] = {b, nullptr};
        m_buckets[size_t(slot)].push_back(&m_links[i]);
        ++m_sortedCount;
    }
    m_head = nullptr;
    Link** tail = &m_head;
    // Buckets are walked from highest to lowest, so the list runs from worst error to best. Blocks
    // in the same bucket keep their order of addition.
    for (size_t s = m_buckets.size(); s-- > 0;)
        for (Link* link : m_buckets[s]) {
            *tail = link;
            tail = &link->Next;
        }
}

} // namespace Etc
