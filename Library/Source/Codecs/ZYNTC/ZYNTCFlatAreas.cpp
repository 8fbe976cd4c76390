// Flat areas come back flat: blocks whose whole neighbourhood is one colour
// are given the one block word that decodes closest to that colour
// everywhere, whatever encoder wrote the picture. The encoders fit each
// block against its neighbours' current state and can leave a flat area
// dithered between nearby colours, or one step off, where one blend of the
// two colours lies nearer.
#include "ZYNTexLib/ZYNTC.h"

#include "Codecs/ZYNTC/ZYNTCCodec.h"
#include "Codecs/ZYNTC/amtc/AmtcCompressor.h"
#include "Codecs/ZYNTC/amtc/AmtcImage.h"
#include "Codecs/ZYNTC/amtc/AmtcRecords.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <new>
#include <vector>

namespace zyntexture {
namespace {

// One channel field of a colour: its bit count and how it widens to the
// working value the decoder blends.
struct SField {
    int Bits;
    bool Alpha;
    bool AlphaPlusOne; // ZYNTC II's translucent colour B alpha
};

int WorkingValue(const SField& f, int code)
{
    if (f.Alpha)
        return code << 1 | (f.AlphaPlusOne ? 1 : 0);
    if (f.Bits == 5)
        return code;
    return f.Bits == 4 ? (code << 1 | code >> 3) : (code << 2 | code >> 1);
}

int Widened(const SField& f, int working)
{
    return f.Alpha ? (working << 4 | working) : (working << 3 | working >> 2);
}

// The codes of colour A and colour B whose blend at weight w (eighths of B)
// lies nearest `target` on one channel.
void NearestBlend(const SField& a, const SField& b, int w, int target, int& codeA, int& codeB)
{
    int best = -1;
    for (int i = 0; i < (1 << a.Bits); ++i)
        for (int j = 0; j < (1 << b.Bits); ++j) {
            const int v = ((8 - w) * Widened(a, WorkingValue(a, i)) + w * Widened(b, WorkingValue(b, j))) >> 3;
            const int e = (v - target) * (v - target);
            if (best < 0 || e < best) {
                best = e;
                codeA = i;
                codeB = j;
            }
        }
}

// The block word whose colours, blended at one weight over every pixel,
// decode nearest `colour`: 4 bpp modulation value `value` (weights 0, 3, 5,
// 8) everywhere; 2 bpp direct mode, colour A alone (value 0) or colour B
// alone (value 3).
uint64_t BlendWord(const uint8_t colour[4], bool versionII, bool twoBpp, int value)
{
    static const int kWeights[4] = {0, 3, 5, 8};
    const int w = kWeights[value];
    const bool opaque = colour[3] == 255;
    // Red, green, blue, alpha of colour A and colour B.
    const SField opaqueA[3] = {{5, false, false}, {5, false, false}, {4, false, false}};
    const SField opaqueB[3] = {{5, false, false}, {5, false, false}, {5, false, false}};
    const SField translucentA[4] = {{4, false, false}, {4, false, false}, {3, false, false}, {3, true, false}};
    const SField translucentB[4] = {{4, false, false}, {4, false, false}, {4, false, false}, {3, true, versionII}};
    const SField* fieldsA = opaque ? opaqueA : translucentA;
    const SField* fieldsB = opaque ? opaqueB : translucentB;
    uint8_t a[4] = {0, 0, 0, 255}, b[4] = {0, 0, 0, 255};
    for (int c = 0; c < (opaque ? 3 : 4); ++c) {
        int codeA = 0, codeB = 0;
        NearestBlend(fieldsA[c], fieldsB[c], w, colour[c], codeA, codeB);
        // The packer keeps a field's top bits.
        a[c] = uint8_t(codeA << (8 - fieldsA[c].Bits));
        b[c] = uint8_t(codeB << (8 - fieldsB[c].Bits));
    }
    AmtcParams params{};
    params.Bpp = uint8_t(twoBpp ? 2 : 4);
    params.VersionII = versionII;
    const uint32_t colourWord = PackColourWord(params, PackRGBA(a), PackRGBA(b), twoBpp ? 8 : 0);
    const uint32_t modulation = twoBpp ? (value == 0 ? 0u : 0xFFFFFFFFu) : uint32_t(value) * 0x55555555u;
    return uint64_t(colourWord) << 32 | modulation;
}

// Squared error of a 2 x 2 block image of `word` against `colour`, as the
// transcode decodes it.
uint64_t UniformError(uint64_t word, const uint8_t colour[4], bool versionII, bool twoBpp)
{
    const uint32_t width = twoBpp ? 16 : 8, height = 8;
    uint8_t blocks[4 * 8];
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 8; ++k)
            blocks[i * 8 + k] = uint8_t(word >> (8 * k));
    uint8_t decoded[16 * 8 * 4];
    if (versionII)
        (void)DecompressAmtcImage(blocks, decoded, width, height, EAmtcVersion::II, AmtcRate(twoBpp));
    else
        DecompressZYNTC(blocks, decoded, width, height, twoBpp ? 2 : 4);
    uint64_t error = 0;
    for (uint32_t p = 0; p < width * height * 4; ++p) {
        const int d = int(decoded[p]) - int(colour[p % 4]);
        error += uint64_t(d * d);
    }
    return error;
}

// The word of all blends that decodes nearest `colour`.
uint64_t FlatWord(const uint8_t colour[4], bool versionII, bool twoBpp)
{
    uint64_t best = 0, bestError = UINT64_MAX;
    for (int value = 0; value < 4; value += twoBpp ? 3 : 1) {
        const uint64_t word = BlendWord(colour, versionII, twoBpp, value);
        const uint64_t error = UniformError(word, colour, versionII, twoBpp);
        if (error < bestError) {
            best = word;
            bestError = error;
        }
    }
    return best;
}

// Each block's colour when all its pixels share one, in row-major order.
struct SBlockColours {
    std::vector<uint32_t> Colour;
    std::vector<uint8_t> Uniform;
};

SBlockColours ReadBlockColours(const uint8_t* source, uint32_t width, uint32_t across, uint32_t rows,
                               uint32_t blockWidth)
{
    SBlockColours blocks;
    blocks.Colour.assign(size_t(across) * rows, 0);
    blocks.Uniform.assign(size_t(across) * rows, 0);
    for (uint32_t r = 0; r < rows; ++r)
        for (uint32_t c = 0; c < across; ++c) {
            uint32_t first = 0;
            std::memcpy(&first, source + (size_t(r) * 4 * width + size_t(c) * blockWidth) * 4, 4);
            bool uniform = true;
            for (uint32_t y = 0; y < 4 && uniform; ++y)
                for (uint32_t x = 0; x < blockWidth && uniform; ++x) {
                    uint32_t pixel = 0;
                    std::memcpy(&pixel, source + ((size_t(r) * 4 + y) * width + size_t(c) * blockWidth + x) * 4, 4);
                    uniform = pixel == first;
                }
            blocks.Colour[size_t(r) * across + c] = first;
            blocks.Uniform[size_t(r) * across + c] = uniform ? 1 : 0;
        }
    return blocks;
}

// A block whose colours and modulation reach only pixels of one colour: it
// and its eight neighbours (across the wrapping edges) are that colour.
bool IsFlatNeighbourhood(const SBlockColours& blocks, uint32_t across, uint32_t rows, uint32_t r, uint32_t c)
{
    const uint32_t colour = blocks.Colour[size_t(r) * across + c];
    for (uint32_t dr = 0; dr < 3; ++dr)
        for (uint32_t dc = 0; dc < 3; ++dc) {
            const size_t i = size_t((r + rows + dr - 1) % rows) * across + (c + across + dc - 1) % across;
            if (!blocks.Uniform[i] || blocks.Colour[i] != colour)
                return false;
        }
    return true;
}

// Squared RGBA differences of the pixels outside the replaced blocks, on the
// compressors' terms.
uint64_t ErrorOutsideFlatBlocks(const uint8_t* decoded, const uint8_t* source, uint32_t width, uint32_t height,
                                uint32_t blockWidth, bool versionII, const std::vector<uint8_t>& replaced)
{
    const uint32_t across = width / blockWidth;
    uint64_t error = 0;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            if (replaced[size_t(y / 4) * across + x / blockWidth])
                continue;
            const size_t p = (size_t(y) * width + x) * 4;
            error += DecodedPixelError(decoded + p, source + p, versionII);
        }
    return error;
}

} // namespace

bool KeepFlatAreasFlat(const uint8_t* source, uint8_t* destination, uint32_t width, uint32_t height,
                       bool versionII, bool twoBpp, uint32_t jobLimit)
{
    const uint32_t blockWidth = twoBpp ? 8 : 4, across = width / blockWidth, rows = height / 4;
    const size_t bytes = size_t(across) * rows * 8;
    std::vector<uint8_t> flat, replaced;
    const SBlockColours blocks = ReadBlockColours(source, width, across, rows, blockWidth);
    std::map<uint32_t, uint64_t> words;
    for (uint32_t r = 0; r < rows; ++r)
        for (uint32_t c = 0; c < across; ++c) {
            if (!IsFlatNeighbourhood(blocks, across, rows, r, c))
                continue;
            if (flat.empty()) {
                flat.assign(destination, destination + bytes);
                replaced.assign(size_t(across) * rows, 0);
            }
            replaced[size_t(r) * across + c] = 1;
            const uint32_t colour = blocks.Colour[size_t(r) * across + c];
            auto found = words.find(colour);
            if (found == words.end()) {
                uint8_t rgba[4];
                std::memcpy(rgba, &colour, 4);
                found = words.emplace(colour, FlatWord(rgba, versionII, twoBpp)).first;
            }
            uint8_t* out = &flat[size_t(GetBlockIndex(rows, across, r, c, versionII)) * 8];
            for (int k = 0; k < 8; ++k)
                out[k] = uint8_t(found->second >> (8 * k));
        }
    if (flat.empty() || std::memcmp(flat.data(), destination, bytes) == 0)
        return true;
    // A flat area takes the flat blocks even where a dither between nearby
    // colours would score a lower error (2 bpp cannot blend one colour
    // everywhere); the rest of the picture must not get worse for it.
    uint64_t outside[2] = {0, 0};
    const uint8_t* const candidates[2] = {destination, flat.data()};
    std::vector<uint8_t> decoded(size_t(width) * height * 4);
    for (int i = 0; i < 2; ++i) {
        if (versionII) {
            if (!DecompressAmtcImage(candidates[i], decoded.data(), width, height, EAmtcVersion::II, AmtcRate(twoBpp)))
                return false;
        } else {
            DecompressZYNTC(candidates[i], decoded.data(), width, height, twoBpp ? 2 : 4);
        }
        outside[i] = ErrorOutsideFlatBlocks(decoded.data(), source, width, height, blockWidth, versionII, replaced);
    }
    if (outside[1] <= outside[0])
        std::memcpy(destination, flat.data(), bytes);
    return true;
}

} // namespace zyntexture
