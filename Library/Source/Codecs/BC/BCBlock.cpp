#include "Codecs/BC/BCBlock.h"

#include "Core/ByteOrder.h"

#include <cmath>
#include <cstring>

namespace zyntexture {
namespace {

const uint8_t* PixelAt(const uint8_t* pixels, size_t stride, uint32_t k)
{
    return pixels + (k >> 2) * stride + (k & 3) * 4;
}

// Limits to 0..255 and truncates; NaN becomes 0.
uint32_t ToByte(float v)
{
    if (!(v > 0.0f))
        return 0;
    return v < 255.0f ? uint32_t(v) : 255u;
}

uint32_t ToRGB565(uint32_t r, uint32_t g, uint32_t b)
{
    return (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3);
}

uint32_t ToRGB565(const float rgb[3])
{
    return ToRGB565(ToByte(rgb[0]), ToByte(rgb[1]), ToByte(rgb[2]));
}

float Dot(const float a[3], const float b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

struct SColourInput {
    float Centred[16][3];
    float Mean[3];
    uint32_t RGB565[16];
    bool Transparent[16];
};

// The principal axis of the centred colours by power iteration from (1, 1, 1).
void PrincipalAxis(const float centred[16][3], float axis[3])
{
    float cov[3][3] = {};
    for (uint32_t k = 0; k < 16; ++k)
        for (uint32_t i = 0; i < 3; ++i)
            for (uint32_t j = 0; j < 3; ++j)
                cov[i][j] += centred[k][i] * centred[k][j];
    float v[3] = {1.0f, 1.0f, 1.0f};
    for (uint32_t iteration = 0; iteration < 100; ++iteration) {
        float w[3] = {Dot(cov[0], v), Dot(cov[1], v), Dot(cov[2], v)};
        float length = std::sqrt(Dot(w, w));
        if (!(length > 0.0f)) {
            // The start lies across every direction the colours vary in (a
            // gradient whose r + g + b is constant): continue from the channel
            // that varies most instead of dividing by zero.
            const uint32_t c = cov[1][1] > cov[0][0] ? (cov[2][2] > cov[1][1] ? 2 : 1) : (cov[2][2] > cov[0][0] ? 2 : 0);
            w[0] = w[1] = w[2] = 0.0f;
            w[c] = 1.0f;
            length = 1.0f;
        }
        const float next[3] = {w[0] / length, w[1] / length, w[2] / length};
        const float d[3] = {next[0] - v[0], next[1] - v[1], next[2] - v[2]};
        std::memcpy(v, next, sizeof(v));
        if (std::sqrt(Dot(d, d)) < 1e-5f)
            break;
    }
    std::memcpy(axis, v, sizeof(v));
}

// Position of centred colour x between the points p0 (0) and p1 (1).
float Along(const float x[3], const float p0[3], const float p1[3])
{
    const float d[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
    const float rel[3] = {x[0] - p0[0], x[1] - p0[1], x[2] - p0[2]};
    const float length2 = Dot(d, d);
    return length2 > 0.0f ? Dot(rel, d) / length2 : 0.0f;
}

// floor(steps * t + 0.5) as a step number, or -1 outside 0..steps.
int32_t Step(float t, uint32_t steps)
{
    const float n = std::floor(float(steps) * t + 0.5f);
    return n >= 0.0f && n <= float(steps) ? int32_t(n) : -1;
}

uint32_t FitIndices(const SColourInput& in, bool punchThrough, uint32_t& c0, uint32_t& c1)
{
    float axis[3];
    PrincipalAxis(in.Centred, axis);
    float pmax = 0.0f, pmin = 0.0f;
    for (uint32_t k = 0; k < 16; ++k) {
        const float p = Dot(in.Centred[k], axis);
        pmax = p > pmax ? p : pmax;
        pmin = p < pmin ? p : pmin;
    }
    const float pa[3] = {pmax * axis[0], pmax * axis[1], pmax * axis[2]};
    const float pb[3] = {pmin * axis[0], pmin * axis[1], pmin * axis[2]};
    const float ea[3] = {pa[0] + in.Mean[0], pa[1] + in.Mean[1], pa[2] + in.Mean[2]};
    const float eb[3] = {pb[0] + in.Mean[0], pb[1] + in.Mean[1], pb[2] + in.Mean[2]};
    const uint32_t a = ToRGB565(ea), b = ToRGB565(eb);
    // Four-colour blocks need c0 > c1, three-colour blocks c0 <= c1.
    const bool aFirst = punchThrough ? a <= b : a >= b;
    c0 = aFirst ? a : b;
    c1 = aFirst ? b : a;
    const float* p0 = aFirst ? pa : pb;
    const float* p1 = aFirst ? pb : pa;
    static const uint32_t kFourColour[4] = {0, 2, 3, 1};
    static const uint32_t kThreeColour[3] = {0, 2, 1};
    uint32_t indices = 0;
    for (uint32_t k = 0; k < 16; ++k) {
        uint32_t index = 0;
        if (punchThrough && in.Transparent[k]) {
            index = 3;
        } else if (c0 != c1) {
            const int32_t n = Step(Along(in.Centred[k], p0, p1), punchThrough ? 2 : 3);
            if (n >= 0)
                index = punchThrough ? kThreeColour[n] : kFourColour[n];
        }
        indices |= index << (2 * k);
    }
    return indices;
}

} // namespace

void EncodeColourBlock(const uint8_t* pixels, size_t stride, uint8_t* block, bool punchThrough)
{
    SColourInput in;
    float sum[3] = {0.0f, 0.0f, 0.0f};
    bool anyTransparent = false;
    for (uint32_t k = 0; k < 16; ++k) {
        const uint8_t* p = PixelAt(pixels, stride, k);
        for (uint32_t c = 0; c < 3; ++c) {
            in.Centred[k][c] = float(p[c]);
            sum[c] += float(p[c]);
        }
        in.RGB565[k] = ToRGB565(p[0], p[1], p[2]);
        in.Transparent[k] = p[3] < 128;
        anyTransparent = anyTransparent || in.Transparent[k];
    }
    punchThrough = punchThrough && anyTransparent;

    uint32_t distinct[3];
    uint32_t count = 0;
    for (uint32_t k = 0; k < 16 && count < 3; ++k) {
        bool seen = false;
        for (uint32_t i = 0; i < count; ++i)
            seen = seen || distinct[i] == in.RGB565[k];
        if (!seen)
            distinct[count++] = in.RGB565[k];
    }

    uint32_t c0 = 0, c1 = 0, indices = 0;
    if (count == 1) {
        c0 = punchThrough ? 0 : distinct[0];
        c1 = punchThrough ? distinct[0] : 0;
        if (punchThrough)
            for (uint32_t k = 0; k < 16; ++k)
                indices |= (in.Transparent[k] ? 3u : 1u) << (2 * k);
    } else if (count == 2) {
        const uint32_t small = distinct[0] < distinct[1] ? distinct[0] : distinct[1];
        const uint32_t large = distinct[0] < distinct[1] ? distinct[1] : distinct[0];
        c0 = punchThrough ? small : large;
        c1 = punchThrough ? large : small;
        for (uint32_t k = 0; k < 16; ++k) {
            const uint32_t index = punchThrough && in.Transparent[k] ? 3u : in.RGB565[k] == c1 ? 1u : 0u;
            indices |= index << (2 * k);
        }
    } else {
        for (uint32_t c = 0; c < 3; ++c)
            in.Mean[c] = sum[c] * 0.0625f;
        for (uint32_t k = 0; k < 16; ++k)
            for (uint32_t c = 0; c < 3; ++c)
                in.Centred[k][c] -= in.Mean[c];
        indices = FitIndices(in, punchThrough, c0, c1);
    }
    StoreU16(block, c0);
    StoreU16(block + 2, c1);
    StoreU32(block + 4, indices);
}

void EncodeAlphaBlock(const uint8_t* pixels, size_t stride, uint8_t* block, uint32_t channel, bool isSigned)
{
    const uint32_t offset = channel >= 1 && channel <= 3 ? channel - 1 : 3;
    int32_t values[16];
    int32_t lo = 255, hi = -128;
    for (uint32_t k = 0; k < 16; ++k) {
        const uint8_t byte = PixelAt(pixels, stride, k)[offset];
        values[k] = isSigned ? int32_t(int8_t(byte)) : int32_t(byte);
        lo = values[k] < lo ? values[k] : lo;
        hi = values[k] > hi ? values[k] : hi;
    }
    block[0] = uint8_t(hi);
    block[1] = uint8_t(lo);
    // Index of t = 0 (lo) .. 7 (hi) in an eight-value block (e0 = hi, e1 = lo).
    static const uint64_t kIndexOfStep[8] = {1, 7, 6, 5, 4, 3, 2, 0};
    uint64_t bits = 0;
    if (lo != hi)
        for (uint32_t k = 0; k < 16; ++k) {
            const float t = float((values[k] - lo) * 7) / float(hi - lo);
            uint32_t step = 0;
            while (step < 7 && t >= float(step) + 0.5f)
                ++step;
            bits |= kIndexOfStep[step] << (3 * k);
        }
    for (uint32_t i = 0; i < 6; ++i)
        block[2 + i] = uint8_t(bits >> (8 * i));
}

void EncodeExplicitAlphaBlock(const uint8_t* pixels, size_t stride, uint8_t* block)
{
    for (uint32_t y = 0; y < 4; ++y) {
        uint32_t row = 0;
        for (uint32_t x = 0; x < 4; ++x)
            row |= uint32_t(PixelAt(pixels, stride, 4 * y + x)[3] >> 4) << (4 * x);
        StoreU16(block + 2 * y, row);
    }
}

void BuildColourPalette(const uint8_t* block, bool threeColourMode, uint8_t palette[4][4])
{
    const uint32_t c[2] = {LoadU16(block), LoadU16(block + 2)};
    for (uint32_t e = 0; e < 2; ++e) {
        const uint32_t r = c[e] >> 11, g = (c[e] >> 5) & 63, b = c[e] & 31;
        palette[e][0] = uint8_t(r << 3 | r >> 2);
        palette[e][1] = uint8_t(g << 2 | g >> 4);
        palette[e][2] = uint8_t(b << 3 | b >> 2);
        palette[e][3] = 255;
    }
    const bool fourColour = !threeColourMode || c[0] > c[1];
    for (uint32_t ch = 0; ch < 3; ++ch) {
        const uint32_t a = palette[0][ch], b = palette[1][ch];
        if (fourColour) {
            palette[2][ch] = uint8_t((42 * a + 22 * b) >> 6);
            palette[3][ch] = uint8_t((22 * a + 42 * b) >> 6);
        } else {
            palette[2][ch] = uint8_t((a + b) >> 1);
            palette[3][ch] = 0;
        }
    }
    palette[2][3] = 255;
    palette[3][3] = fourColour ? 255 : 0;
}

namespace {

// Division by a positive divisor rounding down, for negative values too.
int32_t FloorDiv(int32_t n, int32_t d)
{
    return n >= 0 ? n / d : -((-n + d - 1) / d);
}

} // namespace

void BuildAlphaPalette(uint8_t e0, uint8_t e1, bool isSigned, uint8_t palette[8])
{
    const int32_t a = isSigned ? int32_t(int8_t(e0)) : int32_t(e0);
    const int32_t b = isSigned ? int32_t(int8_t(e1)) : int32_t(e1);
    palette[0] = e0;
    palette[1] = e1;
    if (a > b) {
        for (int32_t i = 1; i < 7; ++i)
            palette[1 + i] = uint8_t(FloorDiv((7 - i) * a + i * b, 7));
    } else {
        for (int32_t i = 1; i < 5; ++i)
            palette[1 + i] = uint8_t(FloorDiv((5 - i) * a + i * b, 5));
        palette[6] = isSigned ? uint8_t(0x80) : 0;
        palette[7] = isSigned ? 127 : 255;
    }
}

void DecodeExplicitAlphaBlock(const uint8_t* block, uint8_t alpha[16])
{
    for (uint32_t y = 0; y < 4; ++y) {
        const uint32_t row = LoadU16(block + 2 * y);
        for (uint32_t x = 0; x < 4; ++x)
            alpha[4 * y + x] = uint8_t(((row >> (4 * x)) & 15) * 17);
    }
}

void DecodeColourBlock(const uint8_t* block, bool threeColourMode, uint8_t pixels[64])
{
    uint8_t palette[4][4];
    BuildColourPalette(block, threeColourMode, palette);
    const uint32_t indices = LoadU32(block + 4);
    for (uint32_t k = 0; k < 16; ++k)
        std::memcpy(pixels + 4 * k, palette[(indices >> (2 * k)) & 3], 4);
}

void DecodeAlphaBlock(const uint8_t* block, bool isSigned, uint8_t pixels[64], uint32_t offset)
{
    uint8_t palette[8];
    BuildAlphaPalette(block[0], block[1], isSigned, palette);
    uint64_t bits = 0;
    for (uint32_t i = 0; i < 6; ++i)
        bits |= uint64_t(block[2 + i]) << (8 * i);
    for (uint32_t k = 0; k < 16; ++k)
        pixels[4 * k + offset] = palette[(bits >> (3 * k)) & 7];
}

} // namespace zyntexture
