// The ZYNTC encode entry: the quality level picks the encoder, and ZYNTC II
// images that are not whole blocks are padded first.
#include "ZYNTexLib/PixelFormat.h"
#include "ZYNTexLib/StringUtils.h"
#include "ZYNTexLib/WorkerPool.h"
#include "ZYNTexLib/ZYNTC.h"

#include "Codecs/ZYNTC/ZYNTCCodec.h"
#include "Codecs/ZYNTC/ZYNTCCompressor.h"
#include "Codecs/ZYNTC/amtc/AmtcCompressor.h"
#include "Codecs/ZYNTC/amtc/AmtcImage.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace zyntexture {
namespace {

// Refinement rounds of the class compressors at quality 1.
constexpr uint32_t kFastIterations = 8;

// Block rows of a band that the final comparison decodes as a job.
constexpr uint32_t kBandRows = 8;

// Squared RGBA differences between decoded rows and the source rows they
// stand for, on the compressors' terms.
uint64_t RowError(const uint8_t* decoded, const uint8_t* source, size_t bytes, bool versionII)
{
    uint64_t error = 0;
    for (size_t p = 0; p < bytes; p += 4)
        error += DecodedPixelError(decoded + p, source + p, versionII);
    return error;
}

// Whether MeasureDecodedErrors decodes bands of block rows on their own:
// ZYNTC II (row by row) tall enough for several bands; ZYNTC I (twiddled)
// too at sides of powers of two unless the job limit is one or two threads
// (its whole decode is the quicker one for a thread per candidate).
bool DecodesInBands(uint32_t width, uint32_t height, bool versionII, bool twoBpp, uint32_t jobLimit)
{
    const uint32_t rows = height / 4, across = width / (twoBpp ? 8 : 4);
    if (rows <= 2 * kBandRows)
        return false;
    return versionII || ((jobLimit == 0 || jobLimit > 2) && IsPowerOfTwo(across) && IsPowerOfTwo(rows));
}

// The error of block rows [first, end) of a width x height image as the
// transcode decodes it. A band is decoded on its own with one block row
// more above and below (wrapping around the image): a pixel depends on the
// block rows of its own 2 x 2 neighbourhood only, so the band's inner rows
// decode as in the whole image. ZYNTC I's band is gathered from its
// twiddled blocks into rows first.
bool BandError(const uint8_t* blocks, const uint8_t* source, uint32_t width, uint32_t height, bool versionII,
               bool twoBpp, uint32_t first, uint32_t end, uint64_t& error)
{
    const uint32_t rows = height / 4;
    const EAmtcVersion version = AmtcVersion(versionII);
    std::vector<uint8_t> decoded;
    if (first == 0 && end == rows) {
        decoded.resize(size_t(width) * height * 4);
        if (versionII) {
            if (!DecompressAmtcImage(blocks, decoded.data(), width, height, version, AmtcRate(twoBpp)))
                return false;
        } else {
            DecompressZYNTC(blocks, decoded.data(), width, height, twoBpp ? 2 : 4);
        }
        error = RowError(decoded.data(), source, decoded.size(), versionII);
        return true;
    }
    const uint32_t across = width / (twoBpp ? 8 : 4);
    const size_t rowBlocksBytes = size_t(across) * 8;
    const uint32_t bandRows = end - first + 2;
    std::vector<uint8_t> band(rowBlocksBytes * bandRows);
    for (uint32_t r = 0; r < bandRows; ++r) {
        const uint32_t row = (first + rows - 1 + r) % rows;
        if (versionII) {
            std::memcpy(&band[r * rowBlocksBytes], blocks + size_t(row) * rowBlocksBytes, rowBlocksBytes);
            continue;
        }
        for (uint32_t c = 0; c < across; ++c)
            std::memcpy(&band[r * rowBlocksBytes + size_t(c) * 8],
                        blocks + size_t(GetBlockIndex(rows, across, row, c, false)) * 8, 8);
    }
    decoded.resize(size_t(width) * bandRows * 4 * 4);
    if (!DecompressAmtcRows(band.data(), decoded.data(), width, bandRows * 4, version, AmtcRate(twoBpp)))
        return false;
    const size_t rowBytes = size_t(width) * 4;
    error = RowError(decoded.data() + 4 * rowBytes, source + size_t(first) * 4 * rowBytes,
                     size_t(end - first) * 4 * rowBytes, versionII);
    return true;
}

// Replaces the blocks at `destination` with `other` when `other` decodes
// strictly closer to the source. False when memory runs out.
bool KeepCloser(const uint8_t* source, uint8_t* destination, const uint8_t* other, uint32_t width, uint32_t height,
                bool versionII, bool twoBpp, uint32_t jobLimit)
{
    const size_t bytes = size_t(width) * height / (twoBpp ? 4 : 2);
    if (std::memcmp(other, destination, bytes) == 0)
        return true;
    const uint8_t* const candidates[2] = {destination, other};
    uint64_t errors[2] = {0, 0};
    if (!MeasureDecodedErrors(candidates, 2, source, width, height, versionII, twoBpp, jobLimit, errors))
        return false;
    if (errors[1] < errors[0])
        std::memcpy(destination, other, bytes);
    return true;
}

// Quality 1: the refined class compressor, unless what quality 0 writes
// decodes closer to the source; quality 1 is never the worse of the two.
bool EncodeRefined(const uint8_t* source, uint8_t* destination, uint32_t width, uint32_t height, bool versionII,
                   bool twoBpp, uint32_t jobLimit)
{
    // ZYNTC I 4 bpp: the compressor's model is the decoder itself (every
    // pixel's weight comes from its own block, colours as unpacked), and its
    // best round is never worse than the unrefined start, which is what
    // quality 0 writes.
    if (!versionII && !twoBpp)
        return RunZYNTCClassCompressor(source, destination, width, height, false, false, kFastIterations, jobLimit);
    std::vector<uint8_t> fastest;
    fastest.resize(size_t(width) * height / (twoBpp ? 4 : 2));
    const bool fastEncoder = versionII && !twoBpp;
    if (!RunZYNTCClassCompressor(source, destination, width, height, versionII, twoBpp, kFastIterations, jobLimit,
                                 fastEncoder ? nullptr : fastest.data()))
        return false;
    if (fastEncoder)
        CompressZYNTCII4bppFast(source, fastest.data(), width, height, jobLimit);
    return KeepCloser(source, destination, fastest.data(), width, height, versionII, twoBpp, jobLimit);
}

// Qualities from 2 on: the compressor core, unless what quality 1 writes
// decodes closer to the source. The core optimises each block against its
// neighbours' current state, a local search that can settle worse than the
// refined class compressor on some pictures; a higher quality is never the
// worse of the two. The core's effort tops out at its quality 6, which
// quality 8 reaches; every quality above runs that too.
bool EncodeWithCore(const uint8_t* source, uint8_t* destination, uint32_t width, uint32_t height, bool versionII,
                    bool twoBpp, uint32_t quality, uint32_t jobLimit)
{
    const CResult core = CompressAmtcImage(source, width, height, destination, quality - 2, AmtcRate(twoBpp),
                                           AmtcVersion(versionII), jobLimit);
    // The sides were checked against the core's before: too large now means
    // its memory ran out, which the encoders say as every allocation does.
    if (core.Status() == ZYNTexLibStatus::TooLarge)
        throw std::bad_alloc();
    if (!core.Ok())
        return false;
    std::vector<uint8_t> refined;
    refined.resize(size_t(width) * height / (twoBpp ? 4 : 2));
    if (!EncodeRefined(source, refined.data(), width, height, versionII, twoBpp, jobLimit))
        return false;
    return KeepCloser(source, destination, refined.data(), width, height, versionII, twoBpp, jobLimit);
}

bool EncodeAtLevel(const uint8_t* source, uint8_t* destination, uint32_t width, uint32_t height, bool versionII,
                   bool twoBpp, uint32_t quality, uint32_t jobLimit)
{
    switch (quality) {
    case 0:
        if (versionII && !twoBpp) {
            CompressZYNTCII4bppFast(source, destination, width, height, jobLimit);
            return true;
        }
        return RunZYNTCClassCompressor(source, destination, width, height, versionII, twoBpp, 0, jobLimit);
    case 1:
        return EncodeRefined(source, destination, width, height, versionII, twoBpp, jobLimit);
    default:
        return EncodeWithCore(source, destination, width, height, versionII, twoBpp, quality, jobLimit);
    }
}

// A ZYNTC I colour word as ZYNTC II holds it. ZYNTC II has one opacity flag
// for both colours and the hard-transition flag where ZYNTC I keeps colour
// A's: an opaque pair keeps its colours, a translucent pair its fields (ZYNTC
// II widens colour B's alpha half a step higher), and a mixed pair turns its
// opaque colour translucent at the highest alpha.
uint32_t ColourWordAsII(uint32_t word)
{
    const bool opaqueA = (word >> 15 & 1) != 0, opaqueB = (word >> 31 & 1) != 0;
    if (opaqueA && opaqueB)
        return word & ~(1u << 15);
    uint32_t a = word >> 1 & 0x3FFF, b = word >> 16 & 0x7FFF;
    if (opaqueA) // red 5, green 5, blue 4 -> alpha 3, red 4, green 4, blue 3
        a = 7u << 11 | (a >> 10 & 31) >> 1 << 7 | (a >> 5 & 31) >> 1 << 3 | (a & 15) >> 1;
    if (opaqueB) // red 5, green 5, blue 5 -> alpha 3, red 4, green 4, blue 4
        b = 7u << 12 | (b >> 10 & 31) >> 1 << 8 | (b >> 5 & 31) >> 1 << 4 | (b & 31) >> 1;
    return (word & 1) | a << 1 | b << 16;
}

// ZYNTC I blocks (twiddled) of an across x rows grid as ZYNTC II blocks (row
// by row). Every ZYNTC I mode means the same in ZYNTC II.
void BlocksAsII(const uint8_t* blocksI, uint8_t* blocksII, uint32_t across, uint32_t rows)
{
    for (uint32_t r = 0; r < rows; ++r)
        for (uint32_t c = 0; c < across; ++c) {
            const uint8_t* in = blocksI + size_t(GetBlockIndex(rows, across, r, c, false)) * 8;
            uint8_t* out = blocksII + (size_t(r) * across + c) * 8;
            uint32_t colour = 0;
            for (int k = 0; k < 4; ++k)
                colour |= uint32_t(in[4 + k]) << (8 * k);
            colour = ColourWordAsII(colour);
            std::memcpy(out, in, 4);
            for (int k = 0; k < 4; ++k)
                out[4 + k] = uint8_t(colour >> (8 * k));
        }
}

// ZYNTC II can hold what ZYNTC I holds, but its own encoders do not always
// find as good blocks (at the lowest core effort they never try the modes
// only ZYNTC II has): where the picture fits ZYNTC I, its blocks at the same
// quality are a second candidate, and the one that decodes closer is kept.
bool EncodeVersionII(const uint8_t* source, uint8_t* destination, uint32_t width, uint32_t height, bool twoBpp,
                     uint32_t quality, uint32_t jobLimit)
{
    if (!EncodeAtLevel(source, destination, width, height, true, twoBpp, quality, jobLimit))
        return false;
    const uint32_t blockWidth = twoBpp ? 8 : 4;
    if (!IsPowerOfTwo(width) || !IsPowerOfTwo(height) || width < 2 * blockWidth || height < 8)
        return true;
    const size_t bytes = size_t(width) * height / (twoBpp ? 4 : 2);
    std::vector<uint8_t> versionI, asII;
    versionI.resize(bytes);
    asII.resize(bytes);
    if (!EncodeAtLevel(source, versionI.data(), width, height, false, twoBpp, quality, jobLimit))
        return false;
    BlocksAsII(versionI.data(), asII.data(), width / blockWidth, height / 4);
    return KeepCloser(source, destination, asII.data(), width, height, true, twoBpp, jobLimit);
}

// ZYNTC II 4 bpp: a transparent pixel takes, of the four modulation values,
// the one whose decode comes nearest its alpha and then nearest its colour.
// The encoders weigh only a transparent pixel's alpha, so a tie between a
// punch-through value (0, 0, 0, 0) and a colour at alpha 0 went to either;
// the colour is what a filtered or unpremultiplied read shows beside the
// edge. A 4 bpp pixel's decode depends on its own value only, so each
// pixel's choice is exact; opaque and translucent pixels keep theirs. Four
// decodes of the image, side by side: a sixth or so of a quality 1 encode's
// CPU time.
bool KeepTransparentColour(const uint8_t* source, uint8_t* blocks, uint32_t width, uint32_t height, uint32_t jobLimit)
{
    const uint32_t across = width / 4, rows = height / 4;
    const size_t bytes = size_t(across) * rows * 8;
    bool any = false;
    for (size_t p = 3; p < size_t(width) * height * 4 && !any; p += 4)
        any = source[p] == 0;
    if (!any)
        return true;
    // Calls visit(modulation byte, bit shift, source offset) for every
    // transparent pixel of the image, block by block.
    const auto forEachTransparent = [&](uint8_t* modulation, auto&& visit) {
        for (uint32_t r = 0; r < rows; ++r)
            for (uint32_t c = 0; c < across; ++c)
                for (uint32_t k = 0; k < 16; ++k) {
                    const size_t p = ((size_t(r) * 4 + k / 4) * width + size_t(c) * 4 + k % 4) * 4;
                    if (source[p + 3] == 0)
                        visit(modulation[(size_t(r) * across + c) * 8 + k / 4], 2 * (k % 4), p);
                }
    };
    const auto set = [](uint8_t& byte, uint32_t shift, uint32_t value) {
        byte = uint8_t((byte & ~(3u << shift)) | value << shift);
    };
    std::vector<uint8_t> trials[4], decoded[4];
    for (uint32_t value = 0; value < 4; ++value) {
        trials[value].assign(blocks, blocks + bytes);
        decoded[value].resize(size_t(width) * height * 4);
    }
    uint8_t ok[4] = {0, 0, 0, 0};
    ParallelForRows(4, jobLimit, [&](uint32_t value) {
        forEachTransparent(trials[value].data(), [&](uint8_t& byte, uint32_t shift, size_t) { set(byte, shift, value); });
        ok[value] = DecompressAmtcImage(trials[value].data(), decoded[value].data(), width, height, EAmtcVersion::II,
                                        EAmtcRate::FourBpp);
    });
    if (!ok[0] || !ok[1] || !ok[2] || !ok[3])
        return false;
    forEachTransparent(blocks, [&](uint8_t& byte, uint32_t shift, size_t p) {
        // Alpha first, then colour: alpha's square in the upper half.
        uint64_t errors[4];
        for (uint32_t value = 0; value < 4; ++value) {
            const uint8_t* d = &decoded[value][p];
            uint64_t colour = 0;
            for (int ch = 0; ch < 3; ++ch)
                colour += uint64_t((int(d[ch]) - source[p + ch]) * (int(d[ch]) - source[p + ch]));
            errors[value] = uint64_t(d[3]) * d[3] << 32 | colour;
        }
        uint32_t best = byte >> shift & 3;
        for (uint32_t value = 0; value < 4; ++value)
            if (errors[value] < errors[best])
                best = value;
        set(byte, shift, best);
    });
    return true;
}

} // namespace

bool MeasureDecodedErrors(const uint8_t* const* candidates, uint32_t count, const uint8_t* source, uint32_t width,
                          uint32_t height, bool versionII, bool twoBpp, uint32_t jobLimit, uint64_t* errors)
{
    const uint32_t rows = height / 4;
    const uint32_t bands =
            DecodesInBands(width, height, versionII, twoBpp, jobLimit) ? (rows + kBandRows - 1) / kBandRows : 1;
    std::vector<uint64_t> bandErrors;
    std::vector<uint8_t> ok;
    bandErrors.resize(size_t(bands) * count);
    ok.resize(size_t(bands) * count);
    ParallelForRows(bands * count, jobLimit, [&](uint32_t item) {
        const uint32_t band = item % bands;
        const uint32_t first = bands == 1 ? 0 : band * kBandRows;
        const uint32_t end = bands == 1 ? rows : std::min(rows, first + kBandRows);
        ok[item] = BandError(candidates[item / bands], source, width, height, versionII, twoBpp, first, end,
                             bandErrors[item]);
    });
    for (uint32_t i = 0; i < count; ++i)
        errors[i] = 0;
    for (uint32_t item = 0; item < bands * count; ++item) {
        if (!ok[item])
            return false;
        errors[item / bands] += bandErrors[item];
    }
    return true;
}

bool EncodeZYNTCByQuality(const uint8_t* source, uint8_t* destination, uint32_t width, uint32_t height,
                          bool versionII, bool twoBpp, uint32_t quality, uint32_t jobLimit)
{
    const bool encoded = versionII ? EncodeVersionII(source, destination, width, height, twoBpp, quality, jobLimit)
                                   : EncodeAtLevel(source, destination, width, height, false, twoBpp, quality, jobLimit);
    if (!encoded || !KeepFlatAreasFlat(source, destination, width, height, versionII, twoBpp, jobLimit))
        return false;
    // Quality 0 is the fast encoder's own output: its speed is the point.
    return !versionII || twoBpp || quality == 0 || KeepTransparentColour(source, destination, width, height, jobLimit);
}

namespace {

// The sides of a ZYNTC image raised to whole blocks, and its encoded bytes.
struct SZYNTCPadding {
    uint64_t Width, Height, Size;
};

SZYNTCPadding PaddingOf(uint32_t width, uint32_t height, bool twoBpp)
{
    const uint64_t blockWidth = twoBpp ? 8 : 4;
    const uint64_t pw = (uint64_t(width) + blockWidth - 1) / blockWidth * blockWidth;
    const uint64_t ph = (uint64_t(height) + 3) / 4 * 4;
    return {pw, ph, pw * ph * (twoBpp ? 2 : 4) / 8};
}

bool EncoderTakes(const SZYNTCPadding& padding)
{
    return padding.Size <= UINT32_MAX && padding.Width <= kAmtcMaxSide && padding.Height <= kAmtcMaxSide;
}

} // namespace

uint32_t GetZYNTCDataSize(uint32_t width, uint32_t height, uint32_t pixelFormat)
{
    SZYNTCVariant variant;
    if (!FindZYNTCVariant(pixelFormat, ZYNTexLibFormatFamily::ZYNTC, variant) || width == 0 || height == 0)
        return 0;
    const SZYNTCPadding padding = PaddingOf(width, height, variant.TwoBpp);
    return EncoderTakes(padding) ? uint32_t(padding.Size) : 0;
}

CResult CompressZYNTC(const uint8_t* source, uint8_t* destination, uint32_t width, uint32_t height,
                      uint32_t pixelFormat, uint32_t quality, uint32_t jobLimit)
{
    SZYNTCVariant variant;
    if (!FindZYNTCVariant(pixelFormat, ZYNTexLibFormatFamily::ZYNTC, variant))
        return FailUnsupported("pixel format " + std::to_string(pixelFormat) + " for the ZYNTC encoder");
    if (width == 0 || height == 0 || !source || !destination)
        return FailInvalid("no pixels or blocks");
    const bool versionII = variant.VersionII;
    const bool twoBpp = variant.TwoBpp;
    const uint64_t blockWidth = twoBpp ? 8 : 4;
    const SZYNTCPadding padding = PaddingOf(width, height, twoBpp);
    const uint64_t pw = padding.Width, ph = padding.Height;
    const auto size = [&] { return std::to_string(width) + " x " + std::to_string(height) + " pixels"; };
    const auto encoded = [](bool ok) { return ok ? CResult::Success() : FailInvalid("the ZYNTC encoder failed"); };
    if (!EncoderTakes(padding))
        return FailTooLarge(size() + " for the ZYNTC encoder");
    if (!versionII) {
        // ZYNTC I stores its blocks in twiddled order, which only fits
        // power-of-two sides at or above the format's minimum.
        if (pw != width || ph != height || !IsPowerOfTwo(width) || !IsPowerOfTwo(height) ||
            width < blockWidth * 2 || height < 8)
            return FailUnsupported(size() + " for ZYNTC I, which needs power-of-two sides of at least " +
                                   std::to_string(blockWidth * 2) + " x 8");
        return encoded(EncodeZYNTCByQuality(source, destination, width, height, false, twoBpp, quality, jobLimit));
    }
    if (pw == width && ph == height)
        return encoded(EncodeZYNTCByQuality(source, destination, width, height, true, twoBpp, quality, jobLimit));
    std::vector<uint8_t> padded(size_t(pw * ph * 4));
    // The padding repeats the image's last columns and rows. An image
    // smaller than what is added (the transcode tiles such levels up to a
    // whole block first) repeats itself instead.
    const auto sourceIndex = [](uint64_t v, uint64_t side, uint64_t padded) {
        return v < side ? v : padded - side <= side ? v - (padded - side) : v % side;
    };
    const size_t rowBytes = size_t(pw) * 4;
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* row = &padded[y * rowBytes];
        std::memcpy(row, source + size_t(y) * width * 4, size_t(width) * 4);
        for (uint64_t x = width; x < pw; ++x)
            std::memcpy(row + x * 4, row + sourceIndex(x, width, pw) * 4, 4);
    }
    for (uint64_t y = height; y < ph; ++y)
        std::memcpy(&padded[size_t(y) * rowBytes], &padded[size_t(sourceIndex(y, height, ph)) * rowBytes], rowBytes);
    return encoded(EncodeZYNTCByQuality(padded.data(), destination, uint32_t(pw), uint32_t(ph), true, twoBpp,
                                        quality, jobLimit));
}

} // namespace zyntexture
