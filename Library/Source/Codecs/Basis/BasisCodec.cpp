#include "Codecs/Basis/BasisCodec.h"

#include "Codecs/Basis/BasisCRC16.h"
#include "Codecs/Basis/UASTCBlock.h"
#include "Core/CheckedMath.h"
#include "ZYNTexLib/WorkerPool.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

namespace zyntexture {
namespace {

using namespace basis;

// A slot bound to a file must be justified by the file: this many times its
// size, unless the whole texture is small anyway.
constexpr uint64_t kMaxExpansion = 1024;
constexpr uint64_t kAlwaysAllowed = uint64_t(16) << 20;
// Block rows one pool job writes.
constexpr uint32_t kBandRows = 16;
// Image flag of a video P-frame, whose predictor 2 refers to the previous frame.
constexpr uint32_t kImagePFrame = 2;

uint32_t Blocks(uint32_t pixels)
{
    return (pixels + 3) / 4;
}

// Calls fn(first, end) for bands of block rows on the pool.
template <typename F>
void ForBands(uint32_t blockRows, F&& fn)
{
    const uint32_t bands = (blockRows + kBandRows - 1) / kBandRows;
    ParallelFor(bands, 0, [&](uint32_t band) {
        const uint32_t first = band * kBandRows;
        fn(first, std::min(blockRows, first + kBandRows));
    });
}

// The reason the first of the image's slices that does not decode gives, in
// words naming the slice; empty when both decode (the pixels then written).
std::string DecodeETC1SImage(const CETC1SDecoder& decoder, const uint8_t* slot, const SBasisLZImage& image,
                             uint32_t w, uint32_t h, uint8_t* out)
{
    const uint32_t bx = Blocks(w), by = Blocks(h);
    const bool video = image.Flags & kImagePFrame;
    std::vector<SETC1SBlock> colour, alpha;
    EETC1SSliceError error = decoder.DecodeSliceBlocksWithReason(slot, image.RGBLength, bx, by, video, colour);
    if (error != EETC1SSliceError::None)
        return std::string("colour slice: ") + DescribeETC1SSliceError(error);
    if (image.AlphaLength &&
        (error = decoder.DecodeSliceBlocksWithReason(slot + image.RGBLength, image.AlphaLength, bx, by, video,
                                                     alpha)) != EETC1SSliceError::None)
        return std::string("alpha slice: ") + DescribeETC1SSliceError(error);
    ForBands(by, [&](uint32_t first, uint32_t end) {
        decoder.WriteRows(colour.data(), bx, w, h, first, end, EETC1SOutput::RGBA, out, size_t(w) * 4);
        if (!alpha.empty())
            decoder.WriteRows(alpha.data(), bx, w, h, first, end, EETC1SOutput::Alpha, out, size_t(w) * 4);
    });
    return std::string();
}

const char* DescribeGlobalError(EETC1SError error)
{
    switch (error) {
    case EETC1SError::EndpointCodebook: return "endpoint codebook";
    case EETC1SError::SelectorCodebook: return "selector codebook";
    default: return "Huffman tables";
    }
}

bool DecodeUASTCImage(const uint8_t* slot, uint32_t w, uint32_t h, uint8_t* out)
{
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
    return uint64_t(header.GetSummedDepth(level)) * members * faces + (member * faces + face) * d + slice;
}

uint64_t BasisImagesOfLevel(const CZYNTextureHeader& header, uint32_t level)
{
    return uint64_t(header.GetNumArrayMembers()) * header.GetNumFaces() * header.GetDepth(level);
}

uint64_t BasisSlotSize(const CZYNTextureHeader& header, uint32_t level)
{
    const uint32_t depth = std::max(1u, header.GetDepth(level));
    return header.GetDataSize(int32_t(level), false, false) / depth;
}

bool BasisAllocationJustified(uint64_t dataSize, uint64_t fileBytes)
{
    return dataSize <= kAlwaysAllowed || dataSize / kMaxExpansion <= fileBytes;
}

bool BasisLZDescriptorsFit(const CZYNTextureHeader& header, const SBasisLZGlobal& global)
{
    for (uint32_t level = 0; level < header.GetNumMIPMaps(); ++level) {
        const uint64_t slot = BasisSlotSize(header, level);
        const uint64_t first = BasisImageIndex(header, level, 0, 0, 0);
        const uint64_t count = BasisImagesOfLevel(header, level);
        for (uint64_t i = first; i < first + count; ++i)
            if (uint64_t(global.Images[i].RGBLength) + global.Images[i].AlphaLength > slot ||
                global.Images[i].RGBLength == 0)
                return false;
    }
    return true;
}

bool GetBasisGlobalData(const CZYNTexture& texture, SBasisLZGlobal& global)
{
    const MetaDataBlock block = texture.GetMetaDataBlock(kZYNMagic, ZYNTexLibMetaDataKey::SupercompressionGlobalData);
    const size_t size = std::min<size_t>(block.DataSize, block.Data.size());
    const uint32_t images = CountImageSlices(texture);
    return size != 0 && images != 0 && ParseBasisLZGlobal(block.Data.data(), size, images, global) &&
           BasisLZDescriptorsFit(texture, global);
}

void SetBasisGlobalData(CZYNTexture& texture, const SBasisLZGlobal& global)
{
    MetaDataBlock block;
    block.FourCC = kZYNMagic;
    block.Key = ZYNTexLibMetaDataKey::SupercompressionGlobalData;
    block.Data = BuildBasisLZGlobal(global);
    block.DataSize = uint32_t(block.Data.size());
    texture.AddMetaData(block);
}

void PackBasisLZOffsets(const CZYNTextureHeader& header, SBasisLZGlobal& global)
{
    for (uint32_t level = 0; level < header.GetNumMIPMaps(); ++level) {
        const uint64_t first = BasisImageIndex(header, level, 0, 0, 0);
        const uint64_t count = BasisImagesOfLevel(header, level);
        uint64_t offset = 0;
        for (uint64_t i = first; i < first + count && i < global.Images.size(); ++i) {
            SBasisLZImage& d = global.Images[i];
            d.RGBOffset = uint32_t(offset);
            d.AlphaOffset = d.AlphaLength ? uint32_t(offset + d.RGBLength) : 0;
            offset += uint64_t(d.RGBLength) + d.AlphaLength;
        }
    }
}

bool CopyBasisSlicesToTexture(const CBasisFile& file, CZYNTexture& texture, uint64_t imageCount)
{
    texture.RemoveMetaData(kZYNMagic, ZYNTexLibMetaDataKey::SupercompressionGlobalData);
    const SBasisHeader& h = file.Header();
    const std::vector<SBasisSlice>& slices = file.Slices();
    const bool etc1s = file.IsETC1S(), alpha = file.HasAlphaSlices();
    SBasisLZGlobal global;
    if (etc1s) {
        global.EndpointCount = h.TotalEndpoints;
        global.SelectorCount = h.TotalSelectors;
        global.Images.resize(CountImageSlices(texture));
    }

    size_t next = 0;
    uint64_t images = 0;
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
    const bool complete = texture.ForEachImage(EImageOrder::MemberMajor, [&](uint32_t level, uint32_t member,
                                                                              uint32_t face) {
        const uint32_t w = texture.GetWidth(level), hgt = texture.GetHeight(level);
        const uint64_t slotSize = BasisSlotSize(texture, level);
        for (uint32_t slice = 0; slice < texture.GetDepth(level); ++slice) {
            uint8_t* slot = texture.GetDataPtr(level, member, face, slice);
            const SBasisSlice* rgb = take(w, hgt, false);
            const SBasisSlice* a = rgb && alpha ? take(w, hgt, true) : nullptr;
            const uint64_t bytes = (rgb ? uint64_t(rgb->FileSize) : 0) + (a ? a->FileSize : 0);
            if (!slot || !rgb || (alpha && !a) || (etc1s ? bytes > slotSize : bytes != slotSize))
                return false;
            std::memcpy(slot, file.Data() + rgb->FileOffset, rgb->FileSize);
            if (a)
                std::memcpy(slot + rgb->FileSize, file.Data() + a->FileOffset, a->FileSize);
            if (etc1s) {
                SBasisLZImage& d = global.Images[BasisImageIndex(texture, level, member, face, slice)];
                d.Flags = rgb->Flags & ~kBasisSliceAlpha;
                d.RGBLength = rgb->FileSize;
                d.AlphaLength = a ? a->FileSize : 0;
            }
            ++images;
        }
        return true;
    });

    if (etc1s) {
        PackBasisLZOffsets(texture, global);
        const uint8_t* data = file.Data();
        global.Endpoints.assign(data + h.EndpointsOffset, data + h.EndpointsOffset + h.EndpointsSize);
        global.Selectors.assign(data + h.SelectorsOffset, data + h.SelectorsOffset + h.SelectorsSize);
        global.Tables.assign(data + h.TablesOffset, data + h.TablesOffset + h.TablesSize);
        SetBasisGlobalData(texture, global);
    }
    return complete && images == imageCount && next == slices.size();
}

bool UASTCImageHasAlpha(const uint8_t* slot, uint32_t w, uint32_t h)
{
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
    if (source.Data.size() < source.GetDataSize() || result.Data.size() < result.GetDataSize())
        return FailTruncated("texel data");
    SBasisLZGlobal global;
    CETC1SDecoder decoder;
    if (etc1s && !GetBasisGlobalData(source, global))
        return FailInvalid("BasisLZ global data missing or not matching the texture");
    if (etc1s)
        if (const EETC1SError error = decoder.DecodeGlobal(
                global.Endpoints.data(), global.Endpoints.size(), global.EndpointCount, global.Selectors.data(),
                global.Selectors.size(), global.SelectorCount, global.Tables.data(), global.Tables.size());
            error != EETC1SError::None)
            return FailInvalid(std::string("cannot decode the BasisLZ ") + DescribeGlobalError(error));
    result.SetChannelType(UnsignedByteNorm);

    CResult decoded = CResult::Success();
    source.ForEachImage(EImageOrder::LevelMajor, [&](uint32_t level, uint32_t member, uint32_t face) {
        const uint32_t w = source.GetWidth(level), h = source.GetHeight(level);
        for (uint32_t slice = 0; slice < source.GetDepth(level) && decoded.Ok(); ++slice) {
            const uint8_t* slot = source.GetDataPtr(level, member, face, slice);
            uint8_t* out = result.GetDataPtr(level, member, face, slice);
            const uint64_t image = BasisImageIndex(source, level, member, face, slice);
            if (!slot || !out) {
                decoded = FailTruncated("texel data");
            } else if (etc1s) {
                const std::string why = DecodeETC1SImage(decoder, slot, global.Images[image], w, h, out);
                if (!why.empty())
                    decoded = FailInvalid("cannot decode ETC1S image " + std::to_string(image) + ", " + why);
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
