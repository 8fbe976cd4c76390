// The single-pass ZYNTC II 4 bpp encoder. Every block is fitted on its own:
// one colour, two colours, or the end points of its principal axis. Opaque
// blocks carry the hard-transition flag (unless it would reach a
// punch-through neighbour), so that the decoder shows each block's own two
// colours instead of blending them with the neighbours'.
#include "Codecs/ZYNTC/ZYNTCCompressor.h"
#include "Codecs/ZYNTC/amtc/AmtcImage.h"

#include "ZYNTexLib/WorkerPool.h"

#include <cmath>
#include <utility>

namespace zyntexture {
namespace {

struct SBlockPixels {
    uint8_t P[16][4];
};

bool SameColour(const uint8_t* x, const uint8_t* y)
{
    if (x[0] != y[0] || x[1] != y[1] || x[2] != y[2])
        return false;
    const bool xEdge = x[3] == 0 || x[3] == 255, yEdge = y[3] == 0 || y[3] == 255;
    return x[3] == y[3] || (xEdge && yEdge);
}

uint32_t Pack(const uint8_t* c)
{
    return uint32_t(c[0]) | uint32_t(c[1]) << 8 | uint32_t(c[2]) << 16 | uint32_t(c[3]) << 24;
}

int Sum(const uint8_t* c)
{
    return c[0] + c[1] + c[2] + c[3];
}

int Luma(const uint8_t* c)
{
    return (30 * c[0] + 59 * c[1] + 11 * c[2]) / 100;
}

void ReadBlock(const uint8_t* source, uint32_t width, uint32_t bx, uint32_t by, SBlockPixels& block)
{
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            for (int c = 0; c < 4; ++c)
                block.P[y * 4 + x][c] = source[((size_t(by) * 4 + y) * width + bx * 4 + x) * 4 + c];
}

bool HasTransparentPixel(const uint8_t* source, uint32_t width, uint32_t bx, uint32_t by)
{
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            if (source[((size_t(by) * 4 + y) * width + bx * 4 + x) * 4 + 3] == 0)
                return true;
    return false;
}

float Dot(const float* a, const float* b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
}

void Multiply(const float c[4][4], const float* v, float* out)
{
    for (int i = 0; i < 4; ++i)
        out[i] = c[i][0] * v[0] + c[i][1] * v[1] + c[i][2] * v[2] + c[i][3] * v[3];
}

// The principal axis of the centred pixels by power iteration. The usual
// start (1, 1, 1, 1) is orthogonal to every pixel when all pixels share one
// channel sum (pure red, green or blue blocks, constant-sum ramps); the
// iteration then starts again from the channel of largest variance.
// Returns false when the pixels do not spread at all.
bool PrincipalAxis(const float c[4][4], float axis[4])
{
    float v[4] = {1, 1, 1, 1}, w[4];
    Multiply(c, v, w);
    float norm = std::sqrt(Dot(w, w));
    if (!(norm > 1e-6f)) {
        int k = 0;
        for (int i = 1; i < 4; ++i)
            if (c[i][i] > c[k][k])
                k = i;
        if (!(c[k][k] > 0))
            return false;
        for (int i = 0; i < 4; ++i)
            v[i] = i == k ? 1.0f : 0.0f;
        Multiply(c, v, w);
        norm = std::sqrt(Dot(w, w));
        if (!(norm > 1e-6f))
            return false;
    }
    for (int step = 0; step < 100; ++step) {
        for (int i = 0; i < 4; ++i)
            w[i] /= norm;
        float d[4];
        for (int i = 0; i < 4; ++i)
            d[i] = w[i] - v[i];
        if (std::sqrt(Dot(d, d)) < 0.00001f)
            break;
        for (int i = 0; i < 4; ++i)
            v[i] = w[i];
        if (step == 99)
            break;
        Multiply(c, v, w);
        norm = std::sqrt(Dot(w, w));
        if (!(norm > 1e-6f))
            return false;
    }
    for (int i = 0; i < 4; ++i)
        axis[i] = w[i];
    return true;
}

uint8_t ToByte(float v)
{
    return v > 0.0f ? (v < 255.0f ? uint8_t(v) : 255) : 0;
}

// Three or more colours: the end points of the principal axis through the
// mean, and each pixel's place along the segment between them.
void FitLine(const SBlockPixels& block, bool punchThrough, uint8_t colourA[4], uint8_t colourB[4],
             uint32_t& modulation)
{
    // A punch-through block's transparent pixels decode to 0, 0, 0, 0
    // whatever the colours: the line is fitted to the others only, so that
    // their alpha is not pulled towards 0.
    bool fitted[16];
    uint32_t count = 0;
    for (int k = 0; k < 16; ++k) {
        fitted[k] = !punchThrough || block.P[k][3] != 0;
        count += fitted[k] ? 1 : 0;
    }
    if (count == 0) {
        // Nothing visible: every pixel takes value 2. The colours still reach
        // the neighbours' pixels through the decoder's bilinear upscale, so
        // they are opaque, of the block's mean colour.
        uint32_t sum[3] = {0, 0, 0};
        for (const auto& p : block.P)
            for (int c = 0; c < 3; ++c)
                sum[c] += p[c];
        for (int c = 0; c < 3; ++c)
            colourA[c] = colourB[c] = uint8_t(sum[c] / 16);
        colourA[3] = colourB[3] = 255;
        modulation = 0xAAAAAAAAu;
        return;
    }
    float mean[4] = {0, 0, 0, 0};
    for (int k = 0; k < 16; ++k)
        for (int c = 0; c < 4; ++c)
            mean[c] += fitted[k] ? float(block.P[k][c]) : 0.0f;
    // A division, not a product with 1 / count: a channel that is the same in
    // every fitted pixel keeps its exact value (as with 0.0625 for a full block).
    for (float& m : mean)
        m /= float(count);
    float centred[16][4];
    for (int k = 0; k < 16; ++k)
        for (int c = 0; c < 4; ++c)
            centred[k][c] = float(block.P[k][c]) - mean[c];
    float moments[4][4] = {};
    for (int i = 0; i < 4; ++i)
        for (int j = i; j < 4; ++j) {
            float s = 0;
            for (int k = 0; k < 16; ++k)
                s += fitted[k] ? centred[k][i] * centred[k][j] : 0.0f;
            moments[i][j] = moments[j][i] = s;
        }
    float axis[4] = {0, 0, 0, 0};
    float low[4] = {0, 0, 0, 0}, high[4] = {0, 0, 0, 0};
    if (PrincipalAxis(moments, axis)) {
        float tMin = 0, tMax = 0;
        for (int k = 0; k < 16; ++k) {
            if (!fitted[k])
                continue;
            const float t = Dot(axis, centred[k]);
            if (t > tMax) {
                tMax = t;
                for (int c = 0; c < 4; ++c)
                    high[c] = t * axis[c];
            }
            if (t < tMin) {
                tMin = t;
                for (int c = 0; c < 4; ++c)
                    low[c] = t * axis[c];
            }
        }
    }
    for (int c = 0; c < 4; ++c) {
        colourA[c] = ToByte(mean[c] + low[c]);
        colourB[c] = ToByte(mean[c] + high[c]);
    }
    float* a = low;
    float* b = high;
    if (Luma(colourA) > Luma(colourB) || Sum(colourA) > Sum(colourB)) {
        for (int c = 0; c < 4; ++c)
            std::swap(colourA[c], colourB[c]);
        std::swap(a, b);
    }
    float dir[4];
    for (int c = 0; c < 4; ++c)
        dir[c] = b[c] - a[c];
    const float length = Dot(dir, dir);
    for (float& d : dir)
        d = length > 0 ? d / length : 0.0f;
    modulation = 0;
    for (int k = 0; k < 16; ++k) {
        float rel[4];
        for (int c = 0; c < 4; ++c)
            rel[c] = centred[k][c] - a[c];
        const float t = rel[0] * dir[0] + rel[1] * dir[1] + rel[2] * dir[2] + rel[3] * dir[3];
        uint32_t value;
        if (punchThrough) {
            if (block.P[k][3] == 0) {
                value = 2;
            } else {
                const float n = 2.0f * t + 0.5f;
                value = n < 1.0f ? 0 : n < 2.0f ? 1 : 3;
            }
        } else {
            value = t < 0.1875f ? 0 : t < 0.5f ? 1 : double(t) < 0.8175 ? 2 : 3;
        }
        modulation |= value << (2 * k);
    }
}

} // namespace

void CompressZYNTCII4bppFast(const uint8_t* source, uint8_t* destination, uint32_t width, uint32_t height,
                             uint32_t jobLimit)
{
    const uint32_t nx = width / 4, ny = height / 4;
    // Every block is encoded on its own, so any split over rows gives the same bytes.
    ParallelForRows(ny, jobLimit, [=](uint32_t by) {
        for (uint32_t bx = 0; bx < nx; ++bx) {
            SBlockPixels block;
            ReadBlock(source, width, bx, by, block);
            const uint8_t* colours[2] = {block.P[0], nullptr};
            uint32_t distinct = 1;
            for (int k = 1; k < 16 && distinct < 3; ++k) {
                bool known = false;
                for (uint32_t i = 0; i < distinct && i < 2; ++i)
                    known = known || SameColour(block.P[k], colours[i]);
                if (!known) {
                    if (distinct < 2)
                        colours[distinct] = block.P[k];
                    ++distinct;
                }
            }
            const bool punchThrough = HasTransparentPixel(source, width, bx, by);
            // A listed colour stands for its opaque and its transparent
            // pixels alike; transparent pixels take value 2 and never show
            // the colours, so the colours are the opaque ones.
            uint8_t listed[2][4];
            for (uint32_t i = 0; i < distinct && i < 2; ++i)
                for (int c = 0; c < 4; ++c)
                    listed[i][c] = c == 3 && punchThrough && colours[i][3] == 0 ? 255 : colours[i][c];
            uint8_t a[4], b[4];
            uint32_t modulation = 0;
            if (distinct == 1) {
                for (int c = 0; c < 4; ++c)
                    a[c] = b[c] = listed[0][c];
                if (punchThrough) {
                    for (int k = 0; k < 16; ++k)
                        modulation |= (block.P[k][3] == 0 ? 2u : 1u) << (2 * k);
                } else {
                    // Colour B keeps five bits of blue where colour A keeps four.
                    modulation = 0xFFFFFFFFu;
                }
            } else if (distinct == 2) {
                for (int c = 0; c < 4; ++c) {
                    a[c] = listed[0][c];
                    b[c] = listed[1][c];
                }
                // Each pixel is one of the two listed colours; matching by
                // colour, not by channel sum, keeps two colours of equal sum
                // apart.
                for (int k = 0; k < 16; ++k) {
                    uint32_t value = SameColour(block.P[k], colours[1]) ? 3 : 0;
                    if (punchThrough && block.P[k][3] == 0)
                        value = 2;
                    modulation |= value << (2 * k);
                }
            } else {
                FitLine(block, punchThrough, a, b, modulation);
            }
            uint32_t colour = PackBlockColours(true, Pack(a), Pack(b));
            if (punchThrough) {
                colour |= 1;
            } else {
                // The decoder reads the flag of the upper-left block of each
                // 2 x 2 neighbourhood and turns punch-through blocks under it
                // into local palettes: the flag goes only where the right,
                // lower and lower-right neighbours keep their transparency
                // out of it.
                const uint32_t rx = (bx + 1) % nx, ry = (by + 1) % ny;
                if (!HasTransparentPixel(source, width, rx, by) && !HasTransparentPixel(source, width, bx, ry) &&
                    !HasTransparentPixel(source, width, rx, ry))
                    colour |= 1u << 15;
            }
            uint8_t* out = destination + (size_t(by) * nx + bx) * 8;
            for (int i = 0; i < 4; ++i) {
                out[i] = uint8_t(modulation >> (8 * i));
                out[4 + i] = uint8_t(colour >> (8 * i));
            }
        }
    });
}

} // namespace zyntexture
