/*
 * Moves Basis Universal slices between a .basis file, texture slots and the BasisLZ global data,
 * checks ETC1S slices before they are accepted, and decodes ETC1S or UASTC images to RGBA bytes.
 * Every image is addressed by one index from BasisImageIndex: levels in order, then member, face
 * and depth slice. That index links SBasisImageBytes, the descriptors in SBasisLZGlobal and the
 * slots. GatherBasisSlices fills both tables from the file, and PackBasisLZOffsets then lays out
 * the offsets. The ETC1S paths must ready a CETC1SDecoder with the global codebooks and tables
 * before any slice is decoded or checked.
 */
#include "Codecs/Basis/BasisCodec.h"

#include "Codecs/Basis/BasisCRC16.h"
#include "Codecs/Basis/UASTCBlock.h"
#include "Core/CheckedMath.h"
#include "FileFormats/DecodedSizeLimit.h"
#include "ZYNTexLib/WorkerPool.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

namespace zyntexture {
namespace {

using namespace basis;

// Block rows one pool job writes.
constexpr uint32_t kBandRows = 16;
// Image flag of a video P-frame, whose predictor 2 refers to the previous frame.
constexpr uint32_t kImagePFrame = 2;

// Rounds up to whole 4x4 blocks: 5 pixels give 2 blocks, 4 give 1 and 0 give 0.
uint32_t Blocks(uint32_t pixels)
{
    return (pixels + 3) / 4;
}

// Calls fn(first, end) for bands of block rows on the pool.
template <typename F>
void ForBands(uint32_t blockRows, F&& fn)
{
    // Bands round up, so 33 block rows give 3 bands: [0,16), [16,32) and [32,33). fn may run for
    // several bands at once, so it must only write the rows it is given.
    const uint32_t bands = (blockRows + kBandRows - 1) / kBandRows;
    ParallelFor(bands, 0, [&](uint32_t band) {
        const uint32_t first = band * kBandRows;
        fn(first, std::min(blockRows, first + kBandRows));
    });
}

// Why one of an image's slices was refused, in words naming the image and
// the slice: codes that stop short of the last block are a truncation.
CResult SliceRefusal(uint64_t image, bool alpha, EETC1SSliceError error, uint32_t w, uint32_t h)
{
    // Only codes that run past the end are reported as truncation, with the image's size; every
    // other slice error makes the data invalid.
    const std::string slice = alpha ? "alpha slice: " : "colour slice: ";
    if (error == EETC1SSliceError::CodesPastEnd)
        return FailTruncated("ETC1S image " + std::to_string(image) + " (" + PixelsText(w, h) + "), " + slice +
                             DescribeETC1SSliceError(error));
    return FailInvalid("cannot decode ETC1S image " + std::to_string(image) + ", " + slice +
                       DescribeETC1SSliceError(error));
}

// Decodes one image's slices into its w x h pixels; the refusal names the
// first slice that does not decode.
CResult DecodeETC1SImage(const CETC1SDecoder& decoder, const uint8_t* slot, const SBasisLZImage& d, uint64_t image,
                         uint32_t w, uint32_t h, uint8_t* out)
{
    // The P-frame flag is passed to both slices. The alpha slice's bytes follow the colour slice's
    // in the same slot.
    const uint32_t bx = Blocks(w), by = Blocks(h);
    const bool video = d.Flags & kImagePFrame;
    std::vector<SETC1SBlock> colour, alpha;
    EETC1SSliceError error = decoder.DecodeSliceBlocksWithReason(slot, d.RGBLength, bx, by, video, colour);
    if (error != EETC1SSliceError::None)
        return SliceRefusal(image, false, error, w, h);
    if (d.AlphaLength &&
        (error = decoder.DecodeSliceBlocksWithReason(slot + d.RGBLength, d.AlphaLength, bx, by, video, alpha)) !=
            EETC1SSliceError::None)
        return SliceRefusal(image, true, error, w, h);
    // Pixels are written only after both slices have decoded, so a refusal leaves out untouched.
    // Within a band the alpha pass follows the colour pass, which writes whole RGBA pixels.
    ForBands(by, [&](uint32_t first, uint32_t end) {
        decoder.WriteRows(colour.data(), bx, w, h, first, end, EETC1SOutput::RGBA, out, size_t(w) * 4);
        if (!alpha.empty())
            decoder.WriteRows(alpha.data(), bx, w, h, first, end, EETC1SOutput::Alpha, out, size_t(w) * 4);
    });
    return CResult::Success();
}

const char* DescribeGlobalError(EETC1SError error)
{
    switch (error) {
    case EETC1SError::EndpointCodebook: return "endpoint codebook";
    case EETC1SError::SelectorCodebook: return "selector codebook";
    // The default also covers any other error value.
    default: return "Huffman tables";
    }
}

// Readies the decoder with the global data's codebooks and tables.
CResult DecodeGlobalData(const SBasisLZGlobal& global, CETC1SDecoder& decoder)
{
    const EETC1SError error = decoder.DecodeGlobal(
        global.Endpoints.data(), global.Endpoints.size(), global.EndpointCount, global.Selectors.data(),
        global.Selectors.size(), global.SelectorCount, global.Tables.data(), global.Tables.size());
    if (error == EETC1SError::None)
        return CResult::Success();
    return FailInvalid(std::string("cannot decode the BasisLZ ") + DescribeGlobalError(error));
}

// The blocks, in whole block rows from the top, whose pixels first reach
// past the decoded-size limit in an image of w x h pixels that is over it;
// 0 when its first block row alone does.
uint64_t BlocksPastLimit(uint32_t w, uint32_t h)
{
    // The result is whole block rows, one more than the limit holds. For example, with w = 100 and
    // room for 10 rows of 400 pixels, it is 11 rows of 25 blocks, which is 275 blocks.
    if (uint64_t(w) * std::min(h, 4u) > kMaxDecodedImagePixels)
        return 0;
    return (kMaxDecodedImagePixels / (uint64_t(w) * 4) + 1) * Blocks(w);
}

// Calls visit(image, level) for every image in descriptor order: levels
// first, then array member, face and depth slice.
template <typename Visit>
bool ForEachDescriptor(const CZYNTextureHeader& header, Visit&& visit)
{
    // The images of a level have consecutive indices from the one at member, face and slice 0. A
    // visit that returns false ends the walk with false.
    for (uint32_t level = 0; level < header.GetNumMIPMaps(); ++level) {
        const uint64_t first = BasisImageIndex(header, level, 0, 0, 0);
        for (uint64_t i = first; i < first + BasisImagesOfLevel(header, level); ++i)
            if (!visit(i, level))
                return false;
    }
    return true;
}

bool DecodeUASTCImage(const uint8_t* slot, uint32_t w, uint32_t h, uint8_t* out)
{
    // Bands may run at once, so any failing band clears the flag through an atomic store. The
    // other bands still run to the end.
    std::atomic<bool> ok{true};
    ForBands(Blocks(h), [&](uint32_t first, uint32_t end) {
        if (!DecodeUASTCRows(slot, Blocks(w), w, h, first, end, out, size_t(w) * 4))
            ok = false;
    });
    return ok;
}

} // namespace

uint32_t CountImageSlices(const CZYNTextureHeader& header)
{
    // The depths are summed over levels, and the product with faces and members is checked. The
    // result is 0 on overflow, on a count above 32 bits or when there are no images, and callers
    // take 0 as a refusal.
    uint64_t depths = 0;
    for (uint32_t level = 0; level < header.GetNumMIPMaps(); ++level)
        depths += header.GetDepth(level);
    uint64_t n = 0;
    if (!(CheckedU64(depths) * header.GetNumFaces() * header.GetNumArrayMembers()).Get(n) || n > UINT32_MAX)
        return 0;
    return uint32_t(n);
}

uint64_t BasisImageIndex(const CZYNTextureHeader& header, uint32_t level, uint32_t member, uint32_t face,
                         uint32_t slice)
{
    const uint64_t faces = header.GetNumFaces(), members = header.GetNumArrayMembers();
    const uint64_t d = header.GetDepth(level);
    // Within a level the images go member first, then face, then depth slice. With 2 faces and
    // depth 3, member 1, face 0, slice 2 lies 6 + 2 = 8 past the level's first index.
    return uint64_t(header.GetSummedDepth(level)) * members * faces + (member * faces + face) * d + slice;
}

uint64_t BasisImagesOfLevel(const CZYNTextureHeader& header, uint32_t level)
{
    return uint64_t(header.GetNumArrayMembers()) * header.GetNumFaces() * header.GetDepth(level);
}

uint64_t BasisSlotSize(const CZYNTextureHeader& header, uint32_t level)
{
    // max keeps a depth of 0 from dividing by zero; the level's data is shared evenly among its
    // depth slices.
    const uint32_t depth = std::max(1u, header.GetDepth(level));
    return header.GetDataSize(int32_t(level), false, false) / depth;
}

bool BasisLZDescriptorsFit(const CZYNTextureHeader& header, const SBasisLZGlobal& global)
{
    return ForEachDescriptor(header, [&](uint64_t i, uint32_t level) {
        const SBasisLZImage& d = global.Images[i];
        // Every image needs colour bytes. The lengths are added in 64 bits, so two 32-bit lengths
        // cannot wrap below the slot size.
        return d.RGBLength != 0 && uint64_t(d.RGBLength) + d.AlphaLength <= BasisSlotSize(header, level);
    });
}

bool GetBasisGlobalData(const CZYNTexture& texture, SBasisLZGlobal& global)
{
    const MetaDataBlock block = texture.GetMetaDataBlock(kZYNMagic, ZYNTexLibMetaDataKey::SupercompressionGlobalData);
    // The smaller of the declared and held sizes is used, so a DataSize larger than the bytes
    // present is not read past.
    const size_t size = std::min<size_t>(block.DataSize, block.Data.size());
    const uint32_t images = CountImageSlices(texture);
    // Parsing happens only when both counts are nonzero, and the descriptors are checked only
    // after the parse has filled global.
    return size != 0 && images != 0 && ParseBasisLZGlobal(block.Data.data(), size, images, global) &&
           BasisLZDescriptorsFit(texture, global);
}

void SetBasisGlobalData(CZYNTexture& texture, const SBasisLZGlobal& global)
{
    MetaDataBlock block;
    block.FourCC = kZYNMagic;
    block.Key = ZYNTexLibMetaDataKey::SupercompressionGlobalData;
    block.Data = BuildBasisLZGlobal(global);
    // The stored size follows the bytes BuildBasisLZGlobal produced.
    block.DataSize = uint32_t(block.Data.size());
    texture.AddMetaData(block);
}

void PackBasisLZOffsets(const CZYNTextureHeader& header, SBasisLZGlobal& global)
{
    for (uint32_t level = 0; level < header.GetNumMIPMaps(); ++level) {
        const uint64_t first = BasisImageIndex(header, level, 0, 0, 0);
        const uint64_t count = BasisImagesOfLevel(header, level);
        // Offsets restart at 0 for each level and pack every image's colour and then alpha bytes
        // back to back. For example, lengths (10,4) then (12,0) give offsets RGB 0, alpha 10, then
        // RGB 14, alpha 0.
        uint64_t offset = 0;
        for (uint64_t i = first; i < first + count && i < global.Images.size(); ++i) {
            SBasisLZImage& d = global.Images[i];
            d.RGBOffset = uint32_t(offset);
            // An image with no alpha slice gets an alpha offset of 0.
            d.AlphaOffset = d.AlphaLength ? uint32_t(offset + d.RGBLength) : 0;
            offset += uint64_t(d.RGBLength) + d.AlphaLength;
        }
    }
}

bool GatherBasisSlices(const CBasisFile& file, const CZYNTextureHeader& header, SBasisLZGlobal& global,
                       std::vector<SBasisImageBytes>& images)
{
    const SBasisHeader& h = file.Header();
    const std::vector<SBasisSlice>& slices = file.Slices();
    const bool etc1s = file.IsETC1S(), alpha = file.HasAlphaSlices();
    const uint8_t* data = file.Data();
    const uint32_t imageSlices = CountImageSlices(header);
    if (imageSlices == 0)
        return false;
    // Both outputs are reset first. Only ETC1S fills the codebook counts and descriptors.
    images.assign(imageSlices, SBasisImageBytes());
    global = SBasisLZGlobal();
    if (etc1s) {
        global.EndpointCount = h.TotalEndpoints;
        global.SelectorCount = h.TotalSelectors;
        global.Images.resize(imageSlices);
    }

    size_t next = 0;
    // The slice of the walk, when it has the expected size and kind.
    const auto take = [&](uint32_t w, uint32_t hgt, bool isAlpha) -> const SBasisSlice* {
        if (next >= slices.size())
            return nullptr;
        const SBasisSlice& s = slices[next];
        // Bit 0 marks an ETC1S alpha slice; in UASTC it only says the image has alpha.
        if (s.OrigWidth != w || s.OrigHeight != hgt || s.BlocksX != Blocks(w) || s.BlocksY != Blocks(hgt) ||
            (etc1s && bool(s.Flags & kBasisSliceAlpha) != isAlpha))
            return nullptr;
        ++next;
        return &s;
    };
    const bool complete = header.ForEachImage(EImageOrder::MemberMajor, [&](uint32_t level, uint32_t member,
                                                                             uint32_t face) {
        const uint32_t w = header.GetWidth(level), hgt = header.GetHeight(level);
        const uint64_t slotSize = BasisSlotSize(header, level);
        for (uint32_t slice = 0; slice < header.GetDepth(level); ++slice) {
            const SBasisSlice* rgb = take(w, hgt, false);
            const SBasisSlice* a = rgb && alpha ? take(w, hgt, true) : nullptr;
            const uint64_t bytes = (rgb ? uint64_t(rgb->FileSize) : 0) + (a ? a->FileSize : 0);
            // An ETC1S image may be shorter than its slot, but UASTC bytes must fill the slot
            // exactly; an alpha slice is required whenever the file has alpha slices.
            if (!rgb || (alpha && !a) || (etc1s ? bytes > slotSize : bytes != slotSize))
                return false;
            const uint64_t index = BasisImageIndex(header, level, member, face, slice);
            SBasisImageBytes& image = images[index];
            // The images point into the file's data, so the file must outlive them.
            image.RGB = data + rgb->FileOffset;
            image.RGBLength = rgb->FileSize;
            if (a) {
                image.Alpha = data + a->FileOffset;
                image.AlphaLength = a->FileSize;
            }
            if (etc1s) {
                SBasisLZImage& d = global.Images[index];
                d.Flags = rgb->Flags & ~kBasisSliceAlpha;
                d.RGBLength = image.RGBLength;
                d.AlphaLength = image.AlphaLength;
            }
        }
        return true;
    });
    // Every slice must be used, so any slices left over refuse the file.
    if (!complete || next != slices.size())
        return false;
    if (etc1s) {
        PackBasisLZOffsets(header, global);
        // The codebooks and tables are copied, so global no longer depends on the file.
        global.Endpoints.assign(data + h.EndpointsOffset, data + h.EndpointsOffset + h.EndpointsSize);
        global.Selectors.assign(data + h.SelectorsOffset, data + h.SelectorsOffset + h.SelectorsSize);
        global.Tables.assign(data + h.TablesOffset, data + h.TablesOffset + h.TablesSize);
    }
    return true;
}

CResult CheckETC1SSlices(const CZYNTextureHeader& header, const SBasisLZGlobal& global,
                         const std::vector<SBasisImageBytes>& images)
{
    // Images, descriptors and slots share one index, so their counts must agree.
    if (images.size() != global.Images.size() || images.size() != CountImageSlices(header))
        return FailInvalid("BasisLZ global data not matching the texture");
    CETC1SDecoder decoder;
    if (CResult ready = DecodeGlobalData(global, decoder); !ready.Ok())
        return ready;
    CResult checked = CResult::Success();
    ForEachDescriptor(header, [&](uint64_t i, uint32_t level) {
        const uint32_t w = header.GetWidth(level), h = header.GetHeight(level);
        const bool withinLimit = WithinDecodedImageLimit(w, h);
        // Over the limit, the codes are followed only as far as the limit, so
        // that the refusal names the slices when they stop short of it.
        const uint64_t blocks = withinLimit ? uint64_t(Blocks(w)) * Blocks(h) : BlocksPastLimit(w, h);
        const bool video = global.Images[i].Flags & kImagePFrame;
        const SBasisImageBytes& image = images[i];
        // The colour slice is checked first; an image with no alpha bytes stops after it.
        for (const bool alpha : {false, true}) {
            const uint8_t* bytes = alpha ? image.Alpha : image.RGB;
            const uint32_t length = alpha ? image.AlphaLength : image.RGBLength;
            if (alpha && length == 0)
                break;
            const EETC1SSliceError error =
                blocks == 0 ? EETC1SSliceError::None
                            : decoder.CheckSliceBlocks(bytes, length, Blocks(w), Blocks(h), blocks, video);
            if (error != EETC1SSliceError::None) {
                checked = SliceRefusal(i, alpha, error, w, h);
                return false;
            }
        }
        // An image over the limit is refused only after its slices pass, so a truncation is
        // reported before the size.
        if (!withinLimit)
            checked = FailOverDecodedImageLimit(w, h);
        return checked.Ok();
    });
    return checked;
}

void CopyImagesToSlots(const std::vector<SBasisImageBytes>& images, CZYNTexture& texture)
{
    texture.ForEachImage(EImageOrder::LevelMajor, [&](uint32_t level, uint32_t member, uint32_t face) {
        for (uint32_t slice = 0; slice < texture.GetDepth(level); ++slice) {
            const SBasisImageBytes& image = images[BasisImageIndex(texture, level, member, face, slice)];
            uint8_t* slot = texture.GetDataPtr(level, member, face, slice);
            // The slot holds the colour bytes and then the alpha bytes, the layout
            // DecodeETC1SImage reads.
            std::memcpy(slot, image.RGB, image.RGBLength);
            if (image.AlphaLength)
                std::memcpy(slot + image.RGBLength, image.Alpha, image.AlphaLength);
        }
    });
}

bool UASTCImageHasAlpha(const uint8_t* slot, uint32_t w, uint32_t h)
{
    // An image that does not decode counts as having no alpha.
    std::vector<uint8_t> rgba(size_t(w) * h * 4);
    if (!DecodeUASTCImage(slot, w, h, rgba.data()))
        return false;
    for (size_t i = 3; i < rgba.size(); i += 4)
        if (rgba[i] != 255)
            return true;
    return false;
}

bool UASTCTextureHasAlpha(const CZYNTexture& texture)
{
    // Only UASTC data that holds every level is examined.
    if (texture.GetPixelFormat() != BASISU_UASTC || texture.Data.size() < texture.GetDataSize())
        return false;
    // The walk stops at the first image with alpha.
    return !texture.ForEachImage(EImageOrder::LevelMajor, [&](uint32_t level, uint32_t member, uint32_t face) {
        for (uint32_t slice = 0; slice < texture.GetDepth(level); ++slice) {
            const uint8_t* slot = texture.GetDataPtr(level, member, face, slice);
            if (slot && UASTCImageHasAlpha(slot, texture.GetWidth(level), texture.GetHeight(level)))
                return false;
        }
        return true;
    });
}

CResult DecompressBasisTexture(const CZYNTexture& source, CZYNTexture& result)
{
    const bool etc1s = source.GetPixelFormat() == BASISU_ETC1S;
    if (!etc1s && source.GetPixelFormat() != BASISU_UASTC)
        return FailUnsupported("pixel format for the Basis Universal decoder");
    // Both buffers are checked before any image is written.
    if (source.Data.size() < source.GetDataSize() || result.Data.size() < result.GetDataSize())
        return FailTruncated("texel data");
    SBasisLZGlobal global;
    CETC1SDecoder decoder;
    if (etc1s && !GetBasisGlobalData(source, global))
        return FailInvalid("BasisLZ global data missing or not matching the texture");
    // The global data is decoded once and then shared by every image.
    if (etc1s)
        if (CResult ready = DecodeGlobalData(global, decoder); !ready.Ok())
            return ready;
    // The output is 8-bit normalised RGBA with rows of w * 4 bytes.
    result.SetChannelType(UnsignedByteNorm);

    CResult decoded = CResult::Success();
    source.ForEachImage(EImageOrder::LevelMajor, [&](uint32_t level, uint32_t member, uint32_t face) {
        const uint32_t w = source.GetWidth(level), h = source.GetHeight(level);
        // The first failure ends the slices, and the walk stops when the visitor returns false.
        for (uint32_t slice = 0; slice < source.GetDepth(level) && decoded.Ok(); ++slice) {
            const uint8_t* slot = source.GetDataPtr(level, member, face, slice);
            uint8_t* out = result.GetDataPtr(level, member, face, slice);
            const uint64_t image = BasisImageIndex(source, level, member, face, slice);
            if (!slot || !out) {
                decoded = FailTruncated("texel data");
            } else if (etc1s) {
                decoded = DecodeETC1SImage(decoder, slot, global.Images[image], image, w, h, out);
            } else if (!DecodeUASTCImage(slot, w, h, out)) {
                decoded = FailInvalid("cannot decode UASTC image " + std::to_string(image) + ": an invalid block");
            }
        }
        return decoded.Ok();
    });
    return decoded;
}

bool BasisSliceCRC16(const CETC1SDecoder* decoder, const uint8_t* slice, size_t size, uint32_t width,
                     uint32_t height, uint16_t& crc)
{
    // With no decoder the CRC covers the raw slice bytes. Otherwise it covers the decoded blocks,
    // and the slice is decoded without the P-frame flag.
    if (!decoder) {
        crc = BasisCRC16(slice, size);
        return true;
    }
    std::vector<SETC1SBlock> blocks;
    if (!decoder->DecodeSliceBlocks(slice, size, Blocks(width), Blocks(height), false, blocks))
        return false;
    crc = decoder->BlocksCRC16(blocks.data(), blocks.size());
    return true;
}

} // namespace zyntexture
