/*
 * Encodes and decodes whole BC1 to BC5 images one row of 4 x 4 blocks at a time. A table, indexed
 * by format id, lists each format's one or two 8-byte parts in storage order. EncodeBlock and
 * DecodeBlock send each part to the block routines. CompressBC and DecompressBC check the id and
 * buffers, gather the image's description into an SImage and hand block rows to ParallelFor. Each
 * row reads and writes its own byte ranges, so the split into jobs never changes the output.
 */
#include "Codecs/BC/BCCodec.h"

#include "Codecs/BC/BCBlock.h"
#include "ZYNTexLib/PixelFormat.h"
#include "ZYNTexLib/PixelFormatDescriptor.h"
#include "ZYNTexLib/WorkerPool.h"

#include <cstring>
#include <iterator>

namespace zyntexture {
namespace {

// The 8-byte parts of a block, in storage order.
enum class EPart : uint8_t {
    // Marks an empty second slot; PartCount counts one part when Parts[1] is None.
    None,
    Colour,            // four-colour block
    PunchThroughColour, // three-colour form with transparent black allowed
    ExplicitAlpha,
    InterpolatedAlpha,
    Red,
    Green,
};

// Parts[0] is the first 8 bytes of each block and Parts[1], when present, the next 8.
struct SBCFormat {
    uint32_t Id;
    EPart Parts[2];
};

// FindFormat indexes this array by id - BC1, so its rows must follow the ids' numeric order, with
// DXT2 and DXT4 sitting between BC1 and BC3.
constexpr SBCFormat kFormats[] = {
    {BC1, {EPart::PunchThroughColour, EPart::None}},
    {DXT2, {EPart::ExplicitAlpha, EPart::Colour}},
    {BC2, {EPart::ExplicitAlpha, EPart::Colour}},
    {DXT4, {EPart::InterpolatedAlpha, EPart::Colour}},
    {BC3, {EPart::InterpolatedAlpha, EPart::Colour}},
    {BC4, {EPart::Red, EPart::None}},
    {BC5, {EPart::Red, EPart::Green}},
};
// Catches an id range that gains or loses an entry without a matching row, which would shift every
// later lookup.
static_assert(std::size(kFormats) == BC5 - BC1 + 1, "one entry per encoded BC id");

const SBCFormat* FindFormat(uint32_t id)
{
    return id >= BC1 && id <= BC5 ? &kFormats[id - BC1] : nullptr;
}

uint32_t PartCount(const SBCFormat& f)
{
    return f.Parts[1] == EPart::None ? 1 : 2;
}

// Rounds up to whole blocks in 64 bits, so a size near UINT32_MAX cannot wrap; for example, 5
// gives 2.
uint64_t BlocksAcross(uint32_t size)
{
    return (uint64_t(size) + 3) / 4;
}

// Block rows are independent, so any split gives the same bytes; small images
// stay on the calling thread.
void ForEachBlockRow(uint32_t rows, uint64_t blocks, uint64_t minBlocksToSplit, uint32_t jobs,
                     const std::function<void(uint32_t)>& fn)
{
    // A job count of 1 keeps every row on the calling thread when the image has fewer than
    // minBlocksToSplit blocks.
    ParallelFor(rows, blocks < minBlocksToSplit ? 1 : jobs, fn);
}

struct SImage {
    const SBCFormat* Format;
    const uint8_t* Input;
    uint8_t* Output;
    uint32_t Width, Height;
    bool Signed;           // the channel type is signed and the format has a signed form (BC4, BC5)
    uint32_t DecodedBytes; // bytes per pixel the decoder writes
};

// The format's row says what its decoder writes and whether a signed channel
// type gives it signed values.
SImage MakeImage(const SBCFormat* format, const uint8_t* input, uint8_t* output, uint32_t width, uint32_t height,
                 bool isSigned)
{
    // The decoded layout gives the bytes the decoder writes per pixel (4, 2 or 1). Its type
    // decides whether the signed flag has any effect, so BC1 to BC3 ignore isSigned.
    const SCodecLayout& decoded = FindPixelFormatDescriptor(format->Id)->Layouts.Decoded;
    return {format, input, output, width, height, isSigned && decoded.Type == ELayoutType::SignedByteWhenSigned,
            GetBitsPerPixel(decoded.Format) / 8};
}

// Column (or row) of the image that padding position i of a size-wide image
// takes: the last p = size4 - size positions repeat in order. Images narrower
// than the padding repeat their first column.
uint32_t SourceIndex(uint32_t i, uint32_t size)
{
    // Example: for size 5 the padded width is 8, so p = 3 and positions 5, 6 and 7 read columns 2,
    // 3 and 4. For size 2, positions 2 and 3 read 0 and 1. For size 1, p = 3 exceeds size, so
    // every padding position reads column 0.
    if (i < size)
        return i;
    const uint32_t p = uint32_t(BlocksAcross(size) * 4 - size);
    const uint32_t k = i - size;
    return size >= p ? size - p + k : 0;
}

void EncodeBlock(const SImage& image, const uint8_t* pixels, size_t stride, uint8_t* out)
{
    // out moves on 8 bytes per part, so the parts are written in the same order as Parts.
    for (uint32_t i = 0; i < PartCount(*image.Format); ++i, out += 8) {
        switch (image.Format->Parts[i]) {
        case EPart::Colour: EncodeColourBlock(pixels, stride, out, false); break;
        case EPart::PunchThroughColour: EncodeColourBlock(pixels, stride, out, true); break;
        case EPart::ExplicitAlpha: EncodeExplicitAlphaBlock(pixels, stride, out); break;
        // Channel 4 lies outside 1 to 3, which EncodeAlphaBlock reads as the alpha byte (offset
        // 3).
        case EPart::InterpolatedAlpha: EncodeAlphaBlock(pixels, stride, out, 4, false); break;
        case EPart::Red: EncodeAlphaBlock(pixels, stride, out, 1, image.Signed); break;
        case EPart::Green: EncodeAlphaBlock(pixels, stride, out, 2, image.Signed); break;
        case EPart::None: break;
        }
    }
}

void EncodeBlockRow(const SImage& image, uint32_t row)
{
    const uint32_t blockBytes = 8 * PartCount(*image.Format);
    const uint64_t across = BlocksAcross(image.Width);
    const size_t stride = size_t(image.Width) * 4;
    // Each row of blocks owns a contiguous output range of across x blockBytes bytes. Because
    // across is 64-bit, the offset is computed in 64 bits.
    uint8_t* out = image.Output + row * across * blockBytes;
    uint8_t padded[64];
    for (uint64_t bx = 0; bx < across; ++bx, out += blockBytes) {
        const uint32_t x0 = uint32_t(bx * 4), y0 = row * 4;
        // Whole blocks are read in place at the image's stride; only blocks at the right or bottom
        // edge are copied.
        if (x0 + 4 <= image.Width && y0 + 4 <= image.Height) {
            EncodeBlock(image, image.Input + y0 * stride + size_t(x0) * 4, stride, out);
            continue;
        }
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < 4; ++x) {
                // Each padded position maps its column and row on their own through SourceIndex,
                // so a corner block repeats both.
                const size_t sx = SourceIndex(x0 + x, image.Width), sy = SourceIndex(y0 + y, image.Height);
                std::memcpy(padded + 4 * (4 * y + x), image.Input + sy * stride + sx * 4, 4);
            }
        // The gathered block is packed, so its stride is 16 bytes, that is 4 pixels of 4 bytes.
        EncodeBlock(image, padded, 16, out);
    }
}

void DecodeBlock(const SImage& image, const uint8_t* block, uint8_t pixels[64])
{
    // Colour first: the alpha parts stored before it overwrite its alpha.
    for (uint32_t i = PartCount(*image.Format); i-- > 0;) {
        const uint8_t* part = block + 8 * i;
        switch (image.Format->Parts[i]) {
        case EPart::Colour: DecodeColourBlock(part, false, pixels); break;
        case EPart::PunchThroughColour: DecodeColourBlock(part, true, pixels); break;
        case EPart::ExplicitAlpha: {
            uint8_t alpha[16];
            DecodeExplicitAlphaBlock(part, alpha);
            for (uint32_t k = 0; k < 16; ++k)
                pixels[4 * k + 3] = alpha[k];
            break;
        }
        case EPart::InterpolatedAlpha: DecodeAlphaBlock(part, false, pixels, 3); break;
        case EPart::Red: DecodeAlphaBlock(part, image.Signed, pixels, 0); break;
        case EPart::Green: DecodeAlphaBlock(part, image.Signed, pixels, 1); break;
        case EPart::None: break;
        }
    }
}

void DecodeBlockRow(const SImage& image, uint32_t row)
{
    const uint32_t blockBytes = 8 * PartCount(*image.Format);
    const uint32_t bpp = image.DecodedBytes;
    const uint64_t across = BlocksAcross(image.Width);
    const size_t stride = size_t(image.Width) * bpp;
    // Blocks are read in the order the encoder writes them: row-major, with across blocks per row.
    const uint8_t* block = image.Input + row * across * blockBytes;
    const uint32_t y0 = row * 4;
    // The last block row of a height that is not a multiple of 4 writes only its leftover rows;
    // for example, a height of 6 gives 2.
    const uint32_t rows = image.Height - y0 < 4 ? image.Height - y0 : 4;
    uint8_t pixels[64] = {};
    for (uint64_t bx = 0; bx < across; ++bx, block += blockBytes) {
        DecodeBlock(image, block, pixels);
        const uint32_t x0 = uint32_t(bx * 4);
        // Same clipping for the columns of the last block in the row, so nothing is written past
        // the image's width.
        const uint32_t cols = image.Width - x0 < 4 ? image.Width - x0 : 4;
        for (uint32_t y = 0; y < rows; ++y) {
            uint8_t* dst = image.Output + (y0 + y) * stride + size_t(x0) * bpp;
            // RGBA8 output copies whole pixel rows; otherwise only the first bpp bytes of each
            // 4-byte decoded pixel are kept.
            if (bpp == 4) {
                std::memcpy(dst, pixels + 16 * y, size_t(cols) * 4);
                continue;
            }
            // BC4 and BC5 keep the first one or two bytes of each pixel.
            const uint8_t* src = pixels + 16 * y;
            for (uint32_t x = 0; x < cols; ++x) {
                dst[x * bpp] = src[4 * x];
                if (bpp == 2)
                    dst[x * bpp + 1] = src[4 * x + 1];
            }
        }
    }
}

} // namespace

uint64_t CompressBC(const uint8_t* source, uint8_t* destination, uint32_t width, uint32_t height, uint32_t id,
                    bool isSigned, uint32_t jobs)
{
    const SBCFormat* format = FindFormat(id);
    if (!format)
        return 0;
    if (!source || !destination)
        return 0;
    // A zero width or height makes blocks zero, and the early return then writes nothing.
    const uint64_t blocks = BlocksAcross(width) * BlocksAcross(height);
    const uint64_t bytes = blocks * 8 * PartCount(*format);
    if (bytes == 0)
        return 0;
    const SImage image = MakeImage(format, source, destination, width, height, isSigned);
    // Encoding is worth splitting from 256 blocks upward, a lower threshold than decoding's 4096.
    ForEachBlockRow(uint32_t(BlocksAcross(height)), blocks, 256, jobs,
                    [&image](uint32_t row) { EncodeBlockRow(image, row); });
    return bytes;
}

uint64_t DecompressBC(const uint8_t* blocks, uint8_t* destination, uint32_t width, uint32_t height, uint32_t id,
                      bool isSigned, uint32_t jobs)
{
    const SBCFormat* format = FindFormat(id);
    if (!format)
        return 0;
    if (!blocks || !destination)
        return 0;
    const SImage image = MakeImage(format, blocks, destination, width, height, isSigned);
    // The size is counted in decoded pixels, not in padded blocks: for example, 5 x 3 BC5 gives 30
    // bytes.
    const uint64_t bytes = uint64_t(width) * height * image.DecodedBytes;
    if (bytes == 0)
        return 0;
    ForEachBlockRow(uint32_t(BlocksAcross(height)), BlocksAcross(width) * BlocksAcross(height), 4096, jobs,
                    [&image](uint32_t row) { DecodeBlockRow(image, row); });
    return bytes;
}

bool BC1UsesTransparency(const uint8_t* blocks, uint64_t bytes)
{
    // A null pointer or a trailing run of fewer than 8 bytes is never read; only whole blocks are
    // tested.
    for (uint64_t at = 0; blocks && at + 8 <= bytes; at += 8)
        if (ColourBlockUsesTransparency(blocks + at))
            return true;
    return false;
}

CResult EncodeBCImage(const SCodecImage& image)
{
    // Success means that a nonzero byte count was written.
    return CodecResult(CompressBC(image.Input, image.Output, image.Width, image.Height, image.FormatId,
                                  image.Signed, image.JobCount) != 0);
}

CResult DecodeBCImage(const SCodecImage& image)
{
    return CodecResult(DecompressBC(image.Input, image.Output, image.Width, image.Height, image.FormatId,
                                    image.Signed, image.JobCount) != 0);
}

} // namespace zyntexture
