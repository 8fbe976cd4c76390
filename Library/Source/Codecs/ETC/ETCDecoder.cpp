/*
 * Decodes ETC1, ETC2 and EAC blocks into rows of pixels. A table gives each format id its bytes
 * per pixel and the one or two 8-byte parts of its blocks. DecompressETC walks the blocks row by
 * row, and DecodeBlock unpacks each part into a 16-pixel scratch. Only the pixels inside the image
 * are copied out, so the destination is exactly width × height × PixelBytes bytes, as
 * GetETCDecodedSize reports.
 */
#include "Codecs/ETC/ETCBlock.h"
#include "Codecs/ETC/ETCCodec.h"
#include "ZYNTexLib/PixelFormat.h"

#include <cstring>
#include <iterator>
#include <string>

namespace zyntexture {
namespace {

// What one 8-byte part of a block holds.
enum class EPart : uint8_t { None, Colour, PunchThroughColour, Alpha, Red, Green };

// Parts[1] of None means 8-byte blocks; a second part makes them 16 bytes, which is how BlockBytes
// sizes them.
struct SETCFormat {
    uint32_t Id;
    uint32_t PixelBytes; // bytes per pixel of the decoding layout
    EPart Parts[2];      // in storage order
};

constexpr SETCFormat kFormats[] = {
    {ETC1, 3, {EPart::Colour, EPart::None}},
    {ETC2_RGB, 3, {EPart::Colour, EPart::None}},
    {ETC2_RGBA, 4, {EPart::Alpha, EPart::Colour}},
    {ETC2_RGB_A1, 4, {EPart::PunchThroughColour, EPart::None}},
    {EAC_R11, 2, {EPart::Red, EPart::None}},
    {EAC_RG11, 4, {EPart::Red, EPart::Green}},
};

const SETCFormat* FindFormat(uint32_t id)
{
    for (const SETCFormat& f : kFormats)
        if (f.Id == id)
            return &f;
    return nullptr;
}

uint32_t BlockBytes(const SETCFormat& f)
{
    return f.Parts[1] == EPart::None ? 8 : 16;
}

// Decodes one block into 16 pixels of the decoding layout, row by row.
void DecodeBlock(const SETCFormat& f, const uint8_t* block, bool isSigned, uint8_t* pixels)
{
    uint8_t rgb[48], alpha[16];
    uint16_t values[16];
    uint32_t w0, w1;
    const uint32_t bpp = f.PixelBytes;
    for (uint32_t part = 0; part < 2; ++part) {
        const uint8_t* data = block + 8 * part;
        switch (f.Parts[part]) {
        case EPart::Colour:
        case EPart::PunchThroughColour:
            ReadETCWords(data, w0, w1);
            if (f.Parts[part] == EPart::Colour)
                DecodeETCRGBBlock(w0, w1, rgb);
            else
                DecodeETCRGBA1Block(w0, w1, rgb, alpha);
            // Colour parts fill bytes 0..2 of each pixel, and only the punch-through part also
            // writes byte 3. For ETC2_RGBA the alpha part comes first and writes only byte 3, so
            // neither part overwrites the other.
            for (uint32_t p = 0; p < 16; ++p) {
                std::memcpy(pixels + p * bpp, rgb + 3 * p, 3);
                if (f.Parts[part] == EPart::PunchThroughColour)
                    pixels[p * bpp + 3] = alpha[p];
            }
            break;
        case EPart::Alpha:
            DecodeEACAlphaBlock(data, alpha);
            for (uint32_t p = 0; p < 16; ++p)
                pixels[p * bpp + 3] = alpha[p];
            break;
        case EPart::Red:
        case EPart::Green: {
            DecodeEACR11Block(data, values, isSigned);
            // Each 11-bit result is stored as two bytes, low byte first: red in bytes 0..1 and
            // green in bytes 2..3. R11's 2-byte pixels use only offset 0.
            const uint32_t offset = f.Parts[part] == EPart::Red ? 0 : 2;
            for (uint32_t p = 0; p < 16; ++p) {
                pixels[p * bpp + offset] = uint8_t(values[p]);
                pixels[p * bpp + offset + 1] = uint8_t(values[p] >> 8);
            }
            break;
        }
        case EPart::None: break;
        }
    }
}

} // namespace

uint64_t GetETCDecodedSize(uint32_t width, uint32_t height, uint32_t id)
{
    const SETCFormat* f = FindFormat(id);
    // An unknown id gives a size of 0 rather than a failure.
    return f ? uint64_t(width) * height * f->PixelBytes : 0;
}

CResult DecompressETC(const uint8_t* blocks, uint8_t* destination, uint32_t width, uint32_t height, uint32_t id,
                      bool isSigned)
{
    const SETCFormat* f = FindFormat(id);
    if (!f)
        return FailUnsupported("pixel format " + std::to_string(id) + " for the ETC decoder");
    if (!blocks || !destination || width == 0 || height == 0)
        return FailInvalid("no blocks or pixels");
    // Block counts round up: a width of 10 gives 3 blocks across, and only 2 columns of the last
    // block lie inside the image.
    const uint32_t across = (width + 3) / 4, down = (height + 3) / 4;
    const uint32_t bpp = f->PixelBytes;
    // The signed flag is ignored for the colour formats.
    const bool eacSigned = isSigned && (id == EAC_R11 || id == EAC_RG11);
    uint8_t pixels[64];
    for (uint32_t by = 0; by < down; ++by)
        for (uint32_t bx = 0; bx < across; ++bx) {
            // Blocks are packed row by row with no padding, so block (bx, by) starts (by × across
            // + bx) block sizes in.
            DecodeBlock(*f, blocks + (size_t(by) * across + bx) * BlockBytes(*f), eacSigned, pixels);
            // These bounds stop at the image's edge and drop the pixels of partial blocks that lie
            // beyond it.
            for (uint32_t j = 0; j < 4 && 4 * by + j < height; ++j)
                for (uint32_t i = 0; i < 4 && 4 * bx + i < width; ++i)
                    std::memcpy(destination + ((size_t(4 * by + j) * width) + 4 * bx + i) * bpp,
                                pixels + (4 * j + i) * bpp, bpp);
        }
    return CResult::Success();
}

CResult DecodeETCImage(const SCodecImage& image)
{
    // As for the other per-image codecs, the driver words a failure by what
    // came out, so that its message does not depend on the family.
    return CodecResult(
        DecompressETC(image.Input, image.Output, image.Width, image.Height, image.FormatId, image.Signed).Ok());
}

} // namespace zyntexture
