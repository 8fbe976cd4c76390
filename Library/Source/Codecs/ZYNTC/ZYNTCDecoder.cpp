// ZYNTC I decoder: each group of four blocks P, Q, R, S decodes the area
// between their centres, so every block's colours are upscaled bilinearly
// with wrap-around at the image edges.
#include "ZYNTexLib/ZYNTC.h"

#include <cstring>
#include <vector>

namespace zyntexture {
namespace {

const uint32_t kWeights[4] = {0, 3, 5, 8};

struct SZYNTCBlock {
    uint32_t Modulation = 0;
    uint32_t Colour = 0;
};

// Working colour: red, green, blue in 5 bits, alpha in 4 bits.
struct SWorkingColour {
    uint32_t C[4];
};

// Per-pixel modulation of the 2 x 2 blocks of a group, sized for 2 bpp.
struct SModulationGrid {
    uint32_t Values[8][16] = {};
    uint32_t Modes[8][16] = {}; // 2 bpp: 0 direct, 1 four neighbours, 2 horizontal, 3 vertical; 4 bpp: punch-through flag
};

uint32_t Widen4(uint32_t v) { return (v << 1) | (v >> 3); }

SWorkingColour ExpandColourA(uint32_t colour)
{
    if ((colour >> 15) & 1)
        return {{(colour >> 10) & 31, (colour >> 5) & 31, Widen4((colour >> 1) & 15), 15}};
    const uint32_t b = (colour >> 1) & 7;
    return {{Widen4((colour >> 8) & 15), Widen4((colour >> 4) & 15), (b << 2) | (b >> 1), ((colour >> 12) & 7) << 1}};
}

SWorkingColour ExpandColourB(uint32_t colour)
{
    if ((colour >> 31) & 1)
        return {{(colour >> 26) & 31, (colour >> 21) & 31, (colour >> 16) & 31, 15}};
    return {{Widen4((colour >> 24) & 15), Widen4((colour >> 20) & 15), Widen4((colour >> 16) & 15),
             ((colour >> 28) & 7) << 1}};
}

void ReadBlockModulation(const SZYNTCBlock& block, uint32_t ox, uint32_t oy, SModulationGrid& grid,
                         uint32_t bitsPerPixel)
{
    const uint32_t m = block.Modulation;
    const uint32_t flag = block.Colour & 1;
    if (bitsPerPixel != 2) {
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < 4; ++x) {
                grid.Values[oy + y][ox + x] = (m >> (2 * (4 * y + x))) & 3;
                grid.Modes[oy + y][ox + x] = flag;
            }
        return;
    }
    if (!flag) {
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < 8; ++x) {
                grid.Values[oy + y][ox + x] = (m >> (8 * y + x)) & 1 ? 3 : 0;
                grid.Modes[oy + y][ox + x] = 0;
            }
        return;
    }
    const uint32_t mode = !(m & 1) ? 1 : (m >> 20) & 1 ? 3 : 2;
    for (uint32_t k = 0; k < 16; ++k) {
        const uint32_t y = k / 4, x = (k % 4) * 2 + (y & 1);
        uint32_t v = (m >> (2 * k)) & 3;
        // Bits 0 and 20 carry the interpolation choice; these pixels keep one bit.
        if (k == 0)
            v = (m >> 1) & 1 ? 3 : 0;
        else if (k == 10 && (m & 1))
            v = (m >> 21) & 1 ? 3 : 0;
        grid.Values[oy + y][ox + x] = v;
    }
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 8; ++x)
            grid.Modes[oy + y][ox + x] = mode;
}

// out: BW x 4 upscaled 8-bit RGBA values of one colour over the group's area.
void UpscaleBlockColours(const SWorkingColour& p, const SWorkingColour& q, const SWorkingColour& r,
                         const SWorkingColour& s, uint8_t out[32][4], uint32_t bitsPerPixel)
{
    const uint32_t bw = bitsPerPixel == 2 ? 8 : 4;
    for (uint32_t ly = 0; ly < 4; ++ly)
        for (uint32_t lx = 0; lx < bw; ++lx)
            for (uint32_t c = 0; c < 4; ++c) {
                const uint32_t t = (4 - ly) * ((bw - lx) * p.C[c] + lx * q.C[c]) + ly * ((bw - lx) * r.C[c] + lx * s.C[c]);
                uint32_t v;
                if (bitsPerPixel == 2)
                    v = c < 3 ? (t >> 7) + (t >> 2) : (t >> 5) + (t >> 1);
                else
                    v = c < 3 ? (t >> 6) + (t >> 1) : t + (t >> 4);
                out[ly * bw + lx][c] = uint8_t(v);
            }
}

uint32_t PixelWeight(const SModulationGrid& g, uint32_t x, uint32_t y)
{
    const uint32_t mode = g.Modes[y][x];
    if (mode == 0 || ((x + y) & 1) == 0)
        return kWeights[g.Values[y][x]];
    const uint32_t up = kWeights[g.Values[y - 1][x]], down = kWeights[g.Values[y + 1][x]];
    const uint32_t left = kWeights[g.Values[y][x - 1]], right = kWeights[g.Values[y][x + 1]];
    if (mode == 1)
        return (up + down + left + right + 2) / 4;
    return mode == 2 ? (left + right + 1) / 2 : (up + down + 1) / 2;
}

// Decodes the BW x 4 pixels between the centres of P, Q, R and S.
void DecodeBlockGroup(const SZYNTCBlock& p, const SZYNTCBlock& q, const SZYNTCBlock& r, const SZYNTCBlock& s,
                      uint8_t* output, uint32_t bitsPerPixel)
{
    const uint32_t bw = bitsPerPixel == 2 ? 8 : 4;
    SModulationGrid grid;
    ReadBlockModulation(p, 0, 0, grid, bitsPerPixel);
    ReadBlockModulation(q, bw, 0, grid, bitsPerPixel);
    ReadBlockModulation(r, 0, 4, grid, bitsPerPixel);
    ReadBlockModulation(s, bw, 4, grid, bitsPerPixel);
    uint8_t a[32][4], b[32][4];
    UpscaleBlockColours(ExpandColourA(p.Colour), ExpandColourA(q.Colour), ExpandColourA(r.Colour),
                        ExpandColourA(s.Colour), a, bitsPerPixel);
    UpscaleBlockColours(ExpandColourB(p.Colour), ExpandColourB(q.Colour), ExpandColourB(r.Colour),
                        ExpandColourB(s.Colour), b, bitsPerPixel);
    static const uint32_t kPunchWeights[4] = {0, 4, 4, 8};
    for (uint32_t ly = 0; ly < 4; ++ly)
        for (uint32_t lx = 0; lx < bw; ++lx) {
            const uint32_t gx = lx + bw / 2, gy = ly + 2, i = ly * bw + lx;
            bool punch = false;
            uint32_t w;
            if (bitsPerPixel == 2) {
                w = PixelWeight(grid, gx, gy);
            } else {
                const uint32_t v = grid.Values[gy][gx];
                punch = grid.Modes[gy][gx] && v == 2;
                w = grid.Modes[gy][gx] ? kPunchWeights[v] : kWeights[v];
            }
            uint8_t* px = output + size_t(i) * 4;
            for (uint32_t c = 0; c < 4; ++c)
                px[c] = uint8_t(((8 - w) * a[i][c] + w * b[i][c]) / 8);
            if (punch)
                px[3] = 0;
        }
}

// Twiddled block number: row bits in the even positions, column bits in the
// odd ones, the longer side's remaining bits above them.
uint64_t TwiddledIndex(uint32_t bx, uint32_t by, uint32_t nx, uint32_t ny)
{
    const uint32_t m = nx < ny ? nx : ny;
    uint64_t t = 0;
    uint32_t k = 0;
    for (; (1u << k) < m; ++k)
        t |= uint64_t((by >> k) & 1) << (2 * k) | uint64_t((bx >> k) & 1) << (2 * k + 1);
    return t | uint64_t((ny < nx ? bx : by) >> k) << (2 * k);
}

SZYNTCBlock FetchBlock(const uint8_t* source, uint32_t bx, uint32_t by, uint32_t nx, uint32_t ny)
{
    SZYNTCBlock block;
    const uint64_t index = TwiddledIndex(bx, by, nx, ny);
    if (index >= uint64_t(nx) * ny)
        return block;
    const uint8_t* b = source + index * 8;
    block.Modulation = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    block.Colour = uint32_t(b[4]) | uint32_t(b[5]) << 8 | uint32_t(b[6]) << 16 | uint32_t(b[7]) << 24;
    return block;
}

} // namespace

uint32_t DecompressZYNTC(const uint8_t* source, uint8_t* destination, uint32_t width, uint32_t height,
                         uint32_t bitsPerPixel)
{
    const uint32_t bw = bitsPerPixel == 2 ? 8 : 4;
    const uint32_t bytes = uint32_t(uint64_t(width) * height / (bitsPerPixel == 2 ? 4 : 2));
    const uint32_t nx = width / bw, ny = height / 4;
    if (nx == 0 || ny == 0)
        return bytes;
    std::vector<uint8_t> area(size_t(bw) * 4 * 4);
    for (uint32_t i = 0; i < ny; ++i)
        for (uint32_t j = 0; j < nx; ++j) {
            const uint32_t pc = (j + nx - 1) % nx, pr = (i + ny - 1) % ny;
            const uint32_t qc = j % nx, sr = i % ny;
            DecodeBlockGroup(FetchBlock(source, pc, pr, nx, ny), FetchBlock(source, qc, pr, nx, ny),
                             FetchBlock(source, pc, sr, nx, ny), FetchBlock(source, qc, sr, nx, ny), area.data(),
                             bitsPerPixel);
            for (uint32_t ly = 0; ly < 4; ++ly)
                for (uint32_t lx = 0; lx < bw; ++lx) {
                    const uint64_t x = (uint64_t(bw) * pc + bw / 2 + lx) % width;
                    const uint64_t y = (uint64_t(4) * pr + 2 + ly) % height;
                    std::memcpy(destination + (y * width + x) * 4, &area[(ly * bw + lx) * 4], 4);
                }
        }
    return bytes;
}

} // namespace zyntexture
