#include "Codecs/ZYNTC/amtc/AmtcImage.h"

#include "Codecs/ZYNTC/amtc/AmtcWindow.h"

#include <cstring>

namespace zyntexture {
namespace {

const int kWeights[4] = {0, 3, 5, 8};
const int kPunchWeights[4] = {0, 4, 4, 8};

// Palette entries P.A, P.B, S.A, S.B, Q.A, Q.B, R.A, R.B.
enum { PA, PB, SA, SB, QA, QB, RA, RB };
// Local palette of a hard-transition 4 bpp block with its mode flag set,
// by distance from P's centre (fy, fx) and the pixel's value.
const uint8_t kLocalPalette[4][4][4] = {
    {{PA, PB, QA, QB}, {PA, PB, QA, QB}, {PA, PB, QA, QB}, {PA, PB, QA, QB}},
    {{PA, PB, RA, RB}, {PA, PB, QA, RB}, {PA, PB, QA, QB}, {SA, PB, QA, QB}},
    {{PA, PB, RA, RB}, {PA, PB, RA, RB}, {PA, SB, RA, QB}, {SA, SB, QA, QB}},
    {{PA, PB, RA, RB}, {PA, SB, RA, RB}, {SA, SB, RA, RB}, {SA, SB, RA, QB}},
};

uint8_t Widen4(uint32_t v) { return uint8_t((v << 1) | (v >> 3)); }
uint8_t Widen3(uint32_t v) { return uint8_t((v << 2) | (v >> 1)); }

// A 2 bpp pixel's entry in a group's Modes: how its modulation is
// interpolated (its block's mode bits 0 and 20). At 4 bpp the entry is the
// block's mode flag.
constexpr int kNotInterpolated = 0;
constexpr int kFromFourNeighbours = 1;
constexpr int kFromRow = 2;    // left and right
constexpr int kFromColumn = 3; // above and below

// Most pixels of a block, and of the area a group decodes.
constexpr uint32_t kAreaPixels = 32;

// A block P with its right neighbour Q, R below P and S below Q, unpacked:
// what decoding the area between their centres needs. Values and Modes hold
// the four blocks' pixels, P at (0, 0), Q at (bw, 0), R at (0, 4), S at (bw, 4).
struct BlockGroup {
    uint32_t Colour[4];
    uint8_t Working[4][8]; // colour A then B of each block, 5-5-5-4 bits
    bool Hard;             // P's hard-transition flag (ZYNTC II)
    int Values[8][16];
    int Modes[8][16];
};

void ReadBlock(const uint8_t* blocks, uint64_t count, uint32_t index, uint32_t& modulation, uint32_t& colour)
{
    modulation = colour = 0;
    if (index >= count)
        return;
    const uint8_t* b = blocks + uint64_t(index) * 8;
    modulation = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    colour = uint32_t(b[4]) | uint32_t(b[5]) << 8 | uint32_t(b[6]) << 16 | uint32_t(b[7]) << 24;
}

void UnpackMods(uint32_t modulation, uint32_t colour, EAmtcRate rate, int values[8][16], int modes[8][16], int x0, int y0)
{
    const int flag = int(colour & 1);
    if (rate != EAmtcRate::TwoBpp) {
        for (int py = 0; py < 4; ++py)
            for (int px = 0; px < 4; ++px) {
                values[y0 + py][x0 + px] = int((modulation >> (2 * (4 * py + px))) & 3);
                modes[y0 + py][x0 + px] = flag;
            }
        return;
    }
    if (!flag) {
        for (int py = 0; py < 4; ++py)
            for (int px = 0; px < 8; ++px) {
                values[y0 + py][x0 + px] = (modulation >> (8 * py + px)) & 1 ? 3 : 0;
                modes[y0 + py][x0 + px] = kNotInterpolated;
            }
        return;
    }
    const int kind = !(modulation & 1) ? kFromFourNeighbours : (modulation >> 20) & 1 ? kFromColumn : kFromRow;
    for (int py = 0; py < 4; ++py)
        for (int px = 0; px < 8; ++px)
            modes[y0 + py][x0 + px] = kind;
    for (int k = 0; k < 16; ++k) {
        const int py = k / 4, px = (k % 4) * 2 + (py & 1);
        int v = int((modulation >> (2 * k)) & 3);
        // Bits 0 and 20 select the interpolation; their values keep one bit.
        if (k == 0)
            v = (modulation >> 1) & 1 ? 3 : 0;
        else if (k == 10 && (modulation & 1))
            v = (modulation >> 21) & 1 ? 3 : 0;
        values[y0 + py][x0 + px] = v;
    }
}

// A 2 bpp pixel's weight in eighths from its block's interpolation and the
// stored values around it (valueAt(dx, dy)): the odd pixels of an
// interpolating block average their neighbours' weights.
template <typename ValueAt>
int TwoBppWeight(int mode, int x, int y, ValueAt valueAt)
{
    if (mode == kNotInterpolated || ((x + y) & 1) == 0)
        return kWeights[valueAt(0, 0)];
    const int up = kWeights[valueAt(0, -1)], down = kWeights[valueAt(0, 1)];
    const int left = kWeights[valueAt(-1, 0)], right = kWeights[valueAt(1, 0)];
    if (mode == kFromFourNeighbours)
        return (up + down + left + right + 2) / 4;
    if (mode == kFromRow)
        return (left + right + 1) / 2;
    return (up + down + 1) / 2;
}

// Weight in eighths of group pixel (x, y), and whether it is punch-through.
int GetModWeight(int x, int y, EAmtcRate rate, bool plainWeights, const int values[8][16], const int modes[8][16],
                 bool& punch)
{
    const int mode = modes[y][x];
    punch = false;
    if (rate == EAmtcRate::TwoBpp)
        return TwoBppWeight(mode, x, y, [&](int dx, int dy) { return values[y + dy][x + dx]; });
    const int m = values[y][x];
    if (mode && !plainWeights) {
        punch = m == 2;
        return kPunchWeights[m];
    }
    return kWeights[m];
}

uint8_t Expand8(uint8_t v, int channel)
{
    return channel == 3 ? uint8_t((v << 4) | v) : uint8_t((v << 3) | (v >> 2));
}

void ExpandLocalPalette(const BlockGroup& g, uint8_t palette[8][4])
{
    // Blocks in palette order P, S, Q, R.
    const int order[4] = {0, 3, 1, 2};
    for (int b = 0; b < 4; ++b)
        for (int ab = 0; ab < 2; ++ab)
            for (int c = 0; c < 4; ++c)
                palette[b * 2 + ab][c] = Expand8(g.Working[order[b]][ab * 4 + c], c);
}

void Blend(const uint8_t a[4], const uint8_t b[4], int w, uint8_t* out)
{
    for (int c = 0; c < 4; ++c)
        out[c] = uint8_t((a[c] * 8 + (b[c] - a[c]) * w) >> 3);
}

// The group of block P at (pc, pr).
void LoadGroup(const AmtcBlockGrid& grid, uint32_t pc, uint32_t pr, BlockGroup& g)
{
    const int bw = int(AmtcBlockWidth(grid.Rate));
    const bool versionII = grid.Version == EAmtcVersion::II;
    const uint32_t qc = (pc + 1) % grid.Cols, sr = (pr + 1) % grid.Rows;
    const uint32_t columns[4] = {pc, qc, pc, qc}, rows[4] = {pr, pr, sr, sr};
    const int offsets[4][2] = {{0, 0}, {bw, 0}, {0, 4}, {bw, 4}};
    for (int i = 0; i < 4; ++i) {
        uint32_t modulation = 0;
        ReadBlock(grid.Blocks, grid.Count, GetBlockIndex(grid.Rows, grid.Cols, rows[i], columns[i], grid.Linear),
                  modulation, g.Colour[i]);
        const bool hard = UnpackBlockColours(versionII, g.Colour[i], g.Working[i]);
        if (i == 0)
            g.Hard = hard;
        UnpackMods(modulation, g.Colour[i], grid.Rate, g.Values, g.Modes, offsets[i][0], offsets[i][1]);
    }
}

// Which of P, Q, R, S area pixel (lx, ly) belongs to.
int OwnBlock(uint32_t bw, uint32_t lx, uint32_t ly)
{
    return (lx >= bw / 2 ? 1 : 0) + (ly >= 2 ? 2 : 0);
}

// The two colours each area pixel's weight blends, pixels row by row: a
// ZYNTC II hard-transition group's own block's, otherwise each colour
// upscaled from the four blocks.
void UpscaleBlockColours(const BlockGroup& g, EAmtcRate rate, uint8_t a[kAreaPixels][4], uint8_t b[kAreaPixels][4])
{
    const bool twoBpp = rate == EAmtcRate::TwoBpp;
    const uint32_t bw = AmtcBlockWidth(rate);
    for (uint32_t ly = 0; ly < 4; ++ly)
        for (uint32_t lx = 0; lx < bw; ++lx) {
            const uint32_t i = ly * bw + lx;
            if (g.Hard) {
                const uint8_t* own = g.Working[OwnBlock(bw, lx, ly)];
                for (int c = 0; c < 4; ++c) {
                    a[i][c] = Expand8(own[c], c);
                    b[i][c] = Expand8(own[4 + c], c);
                }
                continue;
            }
            for (int c = 0; c < 4; ++c) {
                a[i][c] = UpscaleChannel(g.Working[0][c], g.Working[1][c], g.Working[2][c], g.Working[3][c], lx, ly, c,
                                         twoBpp);
                b[i][c] = UpscaleChannel(g.Working[0][4 + c], g.Working[1][4 + c], g.Working[2][4 + c],
                                         g.Working[3][4 + c], lx, ly, c, twoBpp);
            }
        }
}

// Decodes the area of a group into `area`, pixels row by row.
void DecodeBlockGroup(const BlockGroup& g, bool versionII, EAmtcRate rate, uint8_t area[kAreaPixels][4])
{
    const uint32_t bw = AmtcBlockWidth(rate);
    uint8_t a[kAreaPixels][4], b[kAreaPixels][4];
    UpscaleBlockColours(g, rate, a, b);
    const bool localPalettes = g.Hard && rate != EAmtcRate::TwoBpp;
    uint8_t palette[8][4];
    if (localPalettes)
        ExpandLocalPalette(g, palette);
    for (uint32_t ly = 0; ly < 4; ++ly)
        for (uint32_t lx = 0; lx < bw; ++lx) {
            const uint32_t i = ly * bw + lx;
            const int ax = int(lx + bw / 2), ay = int(ly + 2);
            if (localPalettes && (g.Colour[OwnBlock(bw, lx, ly)] & 1) && (lx | ly) != 0) {
                std::memcpy(area[i], palette[kLocalPalette[ly][lx][g.Values[ay][ax]]], 4);
                continue;
            }
            // A hard-transition block's weights have no punch-through.
            bool punch = false;
            Blend(a[i], b[i], GetModWeight(ax, ay, rate, g.Hard, g.Values, g.Modes, punch), area[i]);
            if (punch) {
                if (versionII)
                    area[i][0] = area[i][1] = area[i][2] = 0;
                area[i][3] = 0;
            }
        }
}

} // namespace

uint32_t GetBlockIndex(uint32_t rows, uint32_t cols, uint32_t row, uint32_t column, bool linear)
{
    if (linear)
        return column + cols * row;
    const uint32_t smaller = rows < cols ? rows : cols;
    uint32_t index = 0, k = 0;
    for (; (1u << k) < smaller; ++k)
        index |= ((row >> k) & 1) << (2 * k) | ((column >> k) & 1) << (2 * k + 1);
    return index | ((rows >= cols ? row : column) >> k) << (2 * k);
}

bool UnpackBlockColours(bool versionII, uint32_t colour, uint8_t out[8])
{
    const bool opaqueA = versionII ? (colour >> 31) & 1 : (colour >> 15) & 1;
    const bool opaqueB = (colour >> 31) & 1;
    if (opaqueA) {
        out[0] = uint8_t((colour >> 10) & 31);
        out[1] = uint8_t((colour >> 5) & 31);
        out[2] = Widen4((colour >> 1) & 15);
        out[3] = 15;
    } else {
        out[0] = Widen4((colour >> 8) & 15);
        out[1] = Widen4((colour >> 4) & 15);
        out[2] = Widen3((colour >> 1) & 7);
        out[3] = uint8_t(((colour >> 12) & 7) << 1);
    }
    if (opaqueB) {
        out[4] = uint8_t((colour >> 26) & 31);
        out[5] = uint8_t((colour >> 21) & 31);
        out[6] = uint8_t((colour >> 16) & 31);
        out[7] = 15;
    } else {
        out[4] = Widen4((colour >> 24) & 15);
        out[5] = Widen4((colour >> 20) & 15);
        out[6] = Widen4((colour >> 16) & 15);
        out[7] = uint8_t((((colour >> 28) & 7) << 1) | (versionII ? 1 : 0));
    }
    return versionII && ((colour >> 15) & 1) != 0;
}

uint32_t PackBlockColours(bool versionII, uint32_t a, uint32_t b)
{
    // Channel i of c in its top `bits` bits.
    const auto field = [](uint32_t c, int i, int bits) { return ((c >> (8 * i)) & 255) >> (8 - bits); };
    const auto opaqueA = [&](uint32_t c) { return field(c, 0, 5) << 10 | field(c, 1, 5) << 5 | field(c, 2, 4) << 1; };
    const auto opaqueB = [&](uint32_t c) {
        return 1u << 31 | field(c, 0, 5) << 26 | field(c, 1, 5) << 21 | field(c, 2, 5) << 16;
    };
    const auto translucentA = [&](uint32_t c) {
        return field(c, 3, 3) << 12 | field(c, 0, 4) << 8 | field(c, 1, 4) << 4 | field(c, 2, 3) << 1;
    };
    const auto translucentB = [&](uint32_t c) {
        return field(c, 3, 3) << 28 | field(c, 0, 4) << 24 | field(c, 1, 4) << 20 | field(c, 2, 4) << 16;
    };
    const bool aOpaque = (a >> 24) == 255, bOpaque = (b >> 24) == 255;
    // ZYNTC II: one opacity flag for both colours, and bit 15 is the hard
    // transition's.
    if (versionII)
        return aOpaque && bOpaque ? opaqueA(a) | opaqueB(b) : translucentA(a) | translucentB(b);
    return (aOpaque ? opaqueA(a) | 1u << 15 : translucentA(a)) | (bOpaque ? opaqueB(b) : translucentB(b));
}

void DecompressAmtcBlocks(const AmtcBlockGrid& grid, uint8_t* out, uint32_t width, uint32_t height,
                          uint32_t wrapWidth, uint32_t wrapHeight)
{
    if (grid.Cols == 0 || grid.Rows == 0 || wrapWidth == 0 || wrapHeight == 0)
        return;
    const uint32_t bw = AmtcBlockWidth(grid.Rate);
    const bool versionII = grid.Version == EAmtcVersion::II;
    BlockGroup group;
    std::memset(&group, 0, sizeof(group));
    uint8_t area[kAreaPixels][4];
    for (uint32_t pr = 0; pr < grid.Rows; ++pr)
        for (uint32_t pc = 0; pc < grid.Cols; ++pc) {
            LoadGroup(grid, pc, pr, group);
            DecodeBlockGroup(group, versionII, grid.Rate, area);
            for (uint32_t ly = 0; ly < 4; ++ly) {
                const uint64_t y = (uint64_t(4) * pr + 2 + ly) % wrapHeight;
                if (y >= height)
                    continue;
                uint8_t* row = out + y * width * 4;
                for (uint32_t lx = 0; lx < bw; ++lx) {
                    const uint64_t x = (uint64_t(bw) * pc + bw / 2 + lx) % wrapWidth;
                    if (x < width)
                        std::memcpy(row + x * 4, area[ly * bw + lx], 4);
                }
            }
        }
}

namespace {

// The modulation pass sees eight pixel rows around one block row: two above
// it and two below (the pixels a value reaches, and the values their
// interpolation reads).
constexpr uint32_t kBandRows = 8;
constexpr int32_t kBandAbove = 2;

// One pixel of a 2 bpp decode with its modulation apart: the two colours its
// weight blends (fixed by the colour words), its stored value and how its
// block interpolates.
struct ModPixel {
    uint8_t A[4], B[4];
    uint8_t Value, Kind;
};
static_assert(alignof(ModPixel) == 1, "the band is caller's bytes");

// The band of one block row: its pixels (rows wrap as the decoder's do) and
// the source they are measured against.
struct ModBand {
    ModPixel* Pixels;
    const AmtcImage* Source;
    uint32_t Width, Height;
    int32_t Top; // the picture row of band row 0, before wrapping
    bool VersionII;

    uint32_t WrapX(int32_t x) const { return uint32_t((x + int32_t(Width)) % int32_t(Width)); }
    ModPixel& At(int32_t x, int32_t y) const { return Pixels[size_t(y - Top) * Width + WrapX(x)]; }
};

// The band's colours, values and kinds, as DecompressAmtcBlocks decodes them:
// the areas of the groups of block rows row - 1 and row.
void FillModBand(const uint8_t* blocks, uint64_t count, bool versionII, bool linear, uint32_t row, ModBand& band)
{
    const uint32_t bw = 8;
    const AmtcBlockGrid grid{blocks, count, band.Width / bw, band.Height / 4, AmtcVersion(versionII),
                              EAmtcRate::TwoBpp, linear};
    BlockGroup group;
    std::memset(&group, 0, sizeof(group));
    uint8_t a[kAreaPixels][4], b[kAreaPixels][4];
    for (uint32_t half = 0; half < 2; ++half) {
        const uint32_t pr = (row + grid.Rows - 1 + half) % grid.Rows;
        for (uint32_t pc = 0; pc < grid.Cols; ++pc) {
            LoadGroup(grid, pc, pr, group);
            UpscaleBlockColours(group, EAmtcRate::TwoBpp, a, b);
            for (uint32_t ly = 0; ly < 4; ++ly)
                for (uint32_t lx = 0; lx < bw; ++lx) {
                    const uint32_t i = ly * bw + lx, x = (bw * pc + bw / 2 + lx) % band.Width;
                    ModPixel& p = band.Pixels[size_t(4 * half + ly) * band.Width + x];
                    std::memcpy(p.A, a[i], 4);
                    std::memcpy(p.B, b[i], 4);
                    p.Value = uint8_t(group.Values[ly + 2][lx + bw / 2]);
                    p.Kind = uint8_t(group.Modes[ly + 2][lx + bw / 2]);
                }
        }
    }
}

// GetModWeight at 2 bpp over the band.
int BandWeight(const ModBand& band, int32_t x, int32_t y)
{
    return TwoBppWeight(band.At(x, y).Kind, x, y, [&](int dx, int dy) { return band.At(x + dx, y + dy).Value; });
}

// The decoded pixel's error against the source on the core's terms
// (PixelError), and then the colour ZYNTC II shows nothing of: a
// transparent pixel's, which decides between choices of equal error.
struct ModError {
    int64_t Core, Hidden;
    bool operator<(const ModError& o) const { return Core < o.Core || (Core == o.Core && Hidden < o.Hidden); }
    ModError operator+(const ModError& o) const { return {Core + o.Core, Hidden + o.Hidden}; }
};

ModError BandPixelError(const ModBand& band, int32_t x, int32_t y)
{
    const ModPixel& p = band.At(x, y);
    uint8_t decoded[4];
    Blend(p.A, p.B, BandWeight(band, x, y), decoded);
    const uint32_t wy = uint32_t((y + int32_t(band.Height)) % int32_t(band.Height));
    const uint8_t* source = band.Source->Row(wy) + size_t(band.WrapX(x)) * 4;
    ModError e{PixelError(decoded, source, band.VersionII), 0};
    if (band.VersionII && source[3] == 0)
        for (int c = 0; c < 3; ++c)
            e.Hidden += (int64_t(decoded[c]) - source[c]) * (int64_t(decoded[c]) - source[c]);
    return e;
}

// The pixels a stored value at (x, y) reaches: its own and the four whose
// interpolation may read it.
ModError ReachedError(const ModBand& band, int32_t x, int32_t y)
{
    return BandPixelError(band, x, y) + BandPixelError(band, x - 1, y) + BandPixelError(band, x + 1, y) +
           BandPixelError(band, x, y - 1) + BandPixelError(band, x, y + 1);
}

// One stored modulation field of a block: its pixel, bit position and width.
struct ModField {
    int32_t X, Y;
    uint32_t Shift, Bits;
};

// The fields of a block word as UnpackMods reads them.
uint32_t BlockFields(uint32_t modulation, uint32_t colour, ModField fields[32])
{
    uint32_t count = 0;
    if (!(colour & 1)) {
        for (int32_t py = 0; py < 4; ++py)
            for (int32_t px = 0; px < 8; ++px)
                fields[count++] = {px, py, uint32_t(8 * py + px), 1};
        return count;
    }
    for (uint32_t k = 0; k < 16; ++k) {
        const int32_t py = int32_t(k / 4), px = int32_t(k % 4) * 2 + (py & 1);
        // Bits 0 and 20 select the interpolation; their values keep one bit.
        if (k == 0)
            fields[count++] = {px, py, 1, 1};
        else if (k == 10 && (modulation & 1))
            fields[count++] = {px, py, 21, 1};
        else
            fields[count++] = {px, py, 2 * k, 2};
    }
    return count;
}

} // namespace

void RefineModulationRow2(uint8_t* blocks, const AmtcImage& source, bool versionII, bool linear, uint32_t row,
                          uint8_t* band)
{
    const uint32_t cols = source.Width / 8, rows = source.Height / 4;
    const uint64_t count = uint64_t(cols) * rows;
    ModBand b{reinterpret_cast<ModPixel*>(band), &source, source.Width, source.Height, int32_t(row * 4) - kBandAbove,
              versionII};
    FillModBand(blocks, count, versionII, linear, row, b);
    for (uint32_t c = 0; c < cols; ++c) {
        const uint32_t index = GetBlockIndex(rows, cols, row, c, linear);
        uint32_t modulation = 0, colour = 0;
        ReadBlock(blocks, count, index, modulation, colour);
        ModField fields[32];
        const uint32_t fieldCount = BlockFields(modulation, colour, fields);
        for (uint32_t f = 0; f < fieldCount; ++f) {
            const int32_t x = int32_t(c * 8) + fields[f].X, y = int32_t(row * 4) + fields[f].Y;
            ModPixel& p = b.At(x, y);
            const uint32_t mask = (fields[f].Bits == 1 ? 1u : 3u) << fields[f].Shift;
            const uint32_t codes = fields[f].Bits == 1 ? 2u : 4u, now = (modulation & mask) >> fields[f].Shift;
            const auto value = [&](uint32_t code) { return uint8_t(fields[f].Bits == 1 ? (code ? 3 : 0) : code); };
            ModError best = ReachedError(b, x, y);
            uint32_t bestCode = now;
            for (uint32_t code = 0; code < codes; ++code) {
                if (code == now)
                    continue;
                p.Value = value(code);
                const ModError e = ReachedError(b, x, y);
                if (e < best) {
                    best = e;
                    bestCode = code;
                }
            }
            p.Value = value(bestCode);
            modulation = (modulation & ~mask) | bestCode << fields[f].Shift;
        }
        for (int k = 0; k < 4; ++k)
            blocks[uint64_t(index) * 8 + k] = uint8_t(modulation >> (8 * k));
    }
}

size_t ModulationBandBytes(uint32_t width)
{
    return sizeof(ModPixel) * kBandRows * width;
}

uint64_t GetAmtcImageBytes(uint32_t width, uint32_t height, EAmtcRate rate)
{
    const uint64_t bw = AmtcBlockWidth(rate);
    return (uint64_t(width) + bw - 1) / bw * ((uint64_t(height) + 3) / 4) * 8;
}

namespace {

bool DecompressInOrder(const uint8_t* blocks, uint8_t* out, uint32_t width, uint32_t height, EAmtcVersion version,
                       EAmtcRate rate, bool linear)
{
    const uint32_t bw = AmtcBlockWidth(rate);
    const uint64_t cols = (uint64_t(width) + bw - 1) / bw, rows = (uint64_t(height) + 3) / 4;
    if (cols * bw > kAmtcMaxSide || rows * 4 > kAmtcMaxSide)
        return false;
    // The sides rounded up to whole blocks, cropped to width x height.
    const AmtcBlockGrid grid{blocks, cols * rows, uint32_t(cols), uint32_t(rows), version, rate, linear};
    DecompressAmtcBlocks(grid, out, width, height, uint32_t(cols * bw), uint32_t(rows * 4));
    return true;
}

} // namespace

bool DecompressAmtcImage(const uint8_t* blocks, uint8_t* out, uint32_t width, uint32_t height, EAmtcVersion version,
                         EAmtcRate rate)
{
    // ZYNTC II stores its blocks row by row, ZYNTC I twiddled.
    return DecompressInOrder(blocks, out, width, height, version, rate, version == EAmtcVersion::II);
}

bool DecompressAmtcRows(const uint8_t* blocks, uint8_t* out, uint32_t width, uint32_t height, EAmtcVersion version,
                        EAmtcRate rate)
{
    return DecompressInOrder(blocks, out, width, height, version, rate, true);
}

} // namespace zyntexture
