// The compressor core's picture, and the ZYNTC block layout: the decoder of
// both versions and the colour word's packing, shared by every encoder.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zyntexture {

// The two ZYNTC versions: ZYNTC II adds hard transitions, one opacity flag
// per block, and stores its blocks row by row (ZYNTC I twiddled).
enum class EAmtcVersion : uint8_t { I, II };

// Bits per pixel: 2 bpp blocks are 8 x 4 pixels, 4 bpp blocks 4 x 4.
enum class EAmtcRate : uint8_t { TwoBpp = 2, FourBpp = 4 };

inline EAmtcVersion AmtcVersion(bool versionII) { return versionII ? EAmtcVersion::II : EAmtcVersion::I; }
inline EAmtcRate AmtcRate(bool twoBpp) { return twoBpp ? EAmtcRate::TwoBpp : EAmtcRate::FourBpp; }
inline uint32_t AmtcBitsPerPixel(EAmtcRate rate) { return uint32_t(rate); }
inline uint32_t AmtcBlockWidth(EAmtcRate rate) { return rate == EAmtcRate::TwoBpp ? 8 : 4; }

// Largest side the core accepts.
constexpr uint32_t kAmtcMaxSide = 16384;

// The picture the core compresses: Width x Height RGBA8 pixels, rows packed,
// owned by the caller. The core only reads it.
struct AmtcImage {
    const uint8_t* Pixels;
    uint32_t Width;
    uint32_t Height;

    const uint8_t* Row(uint32_t y) const { return Pixels + size_t(y) * Width * 4; }
};

// Index of block (row, column) in an image of rows x cols blocks, stored row
// by row (linear) or twiddled.
uint32_t GetBlockIndex(uint32_t rows, uint32_t cols, uint32_t row, uint32_t column, bool linear);

// Writes colour A then colour B of a block (colour word `colour`) as 5-5-5-4
// bit working values (red, green, blue, alpha); returns the hard-transition
// flag, never set in ZYNTC I.
bool UnpackBlockColours(bool versionII, uint32_t colour, uint8_t out[8]);

// The colour word of colours A and B (RGBA8, red in the low byte), each
// channel truncated to its field; mode and hard-transition bits clear. ZYNTC
// I gives each colour its own opacity flag (bits 15, 31); ZYNTC II writes
// both opaque only when both alphas are 255 (bit 31).
uint32_t PackBlockColours(bool versionII, uint32_t a, uint32_t b);

// One channel of four blocks' working colours (P, its right neighbour Q, R
// below P and S below Q) upscaled bilinearly to the pixel (lx, ly) from P's
// centre, as 8 bits; channel 3 is alpha (4 working bits, the others 5).
inline uint8_t UpscaleChannel(uint32_t p, uint32_t q, uint32_t r, uint32_t s, uint32_t lx, uint32_t ly, int channel,
                              bool twoBpp)
{
    const uint32_t bw = twoBpp ? 8 : 4;
    const uint32_t t = (4 - ly) * ((bw - lx) * p + lx * q) + ly * ((bw - lx) * r + lx * s);
    if (channel < 3)
        return uint8_t(twoBpp ? (t >> 7) + (t >> 2) : (t >> 6) + (t >> 1));
    return uint8_t(twoBpp ? (t >> 5) + (t >> 1) : t + (t >> 4));
}

// ZYNTC blocks as the decoder reads them: Cols x Rows blocks, stored row by
// row (Linear) or twiddled; a block number at or past Count reads as zeros
// (twiddled order at sides that are not powers of two).
struct AmtcBlockGrid {
    const uint8_t* Blocks;
    uint64_t Count;
    uint32_t Cols, Rows;
    EAmtcVersion Version;
    EAmtcRate Rate;
    bool Linear;
};

// The ZYNTC decoder, both versions. Each block P (column c, row r) with its
// right, lower and lower-right neighbours (wrapping around the grid) decodes
// the block-sized area between their centres; area pixel (lx, ly) goes to
// picture pixel ((bw c + bw / 2 + lx) mod wrapWidth, (4 r + 2 + ly) mod
// wrapHeight) of `out` (width x height RGBA8, rows packed) when it lies
// inside it. Nothing else of `out` is written.
void DecompressAmtcBlocks(const AmtcBlockGrid& grid, uint8_t* out, uint32_t width, uint32_t height,
                          uint32_t wrapWidth, uint32_t wrapHeight);

// Decodes ZYNTC I (twiddled) or ZYNTC II (row by row) blocks into width x
// height RGBA8 pixels, rows packed. Sides need not be block multiples: the
// blocks must cover the sides rounded up to whole blocks. False (out
// untouched) when a rounded side exceeds kAmtcMaxSide.
[[nodiscard]]
bool DecompressAmtcImage(const uint8_t* blocks, uint8_t* out, uint32_t width, uint32_t height, EAmtcVersion version,
                         EAmtcRate rate);
// The same for blocks row by row whatever the version (ZYNTC I block rows
// laid out in rows, as a band of them is).
[[nodiscard]]
bool DecompressAmtcRows(const uint8_t* blocks, uint8_t* out, uint32_t width, uint32_t height, EAmtcVersion version,
                        EAmtcRate rate);

// 2 bpp: the modulation of block row `row` of `blocks` (width / 8 blocks
// across, height / 4 down, twiddled unless `linear`) chosen again against the
// decoded picture, field by field in the order the word stores them: each
// stored value takes the code whose decode of the pixels it reaches (its
// own and the four whose interpolation may read it) comes closest to
// `source` on the core's terms (PixelError); where only the colour of ZYNTC
// II transparent pixels tells codes apart, the nearer colour wins. It reads
// the two pixel rows above and below the block row and writes the row's
// words only, so rows two or more apart may run side by side. Needs at
// least two block rows; `band` is ModulationBandBytes(width) bytes of the
// caller's.
void RefineModulationRow2(uint8_t* blocks, const AmtcImage& source, bool versionII, bool linear, uint32_t row,
                          uint8_t* band);
size_t ModulationBandBytes(uint32_t width);

// Bytes of block data DecompressAmtcImage reads for these sides.
uint64_t GetAmtcImageBytes(uint32_t width, uint32_t height, EAmtcRate rate);

} // namespace zyntexture
