// The .basis container: Basis Universal's own file of ETC1S or UASTC slices.
// Reading validates the whole file before anything is allocated and moves the
// slices into the texture's slots (Codecs/Basis/BasisCodec.h); writing lays the
// slots out again as slices, without re-encoding.
#include "ZYNTexLib/Texture.h"

#include "Codecs/Basis/BasisCRC16.h"
#include "Codecs/Basis/BasisCodec.h"
#include "FileFormats/BASISFile.h"

#include <algorithm>
#include <cstring>
#include <istream>
#include <ostream>

namespace zyntexture {
namespace {

using namespace basis;

// Every image must start at level 0, have image 0's level count and size,
// and the slices must come in the order the copy walks them: image by image,
// level by level, each colour slice followed by its alpha slice.
bool ImagesAgree(const CBasisFile& file, uint32_t& width, uint32_t& height, uint32_t& levels)
{
    const SBasisHeader& h = file.Header();
    const std::vector<SBasisSlice>& slices = file.Slices();
    levels = file.ImageLevels(0);
    const int64_t first = file.FindSlice(0, 0, false);
    if (levels == 0 || first < 0)
        return false;
    width = slices[size_t(first)].OrigWidth;
    height = slices[size_t(first)].OrigHeight;
    if (width == 0 || height == 0)
        return false;
    const uint32_t perLevel = file.HasAlphaSlices() ? 2 : 1;
    if (uint64_t(h.TotalImages) * levels * perLevel != slices.size())
        return false;
    for (size_t i = 0; i < slices.size(); ++i) {
        const SBasisSlice& s = slices[i];
        const uint64_t level = i / perLevel % levels, image = i / perLevel / levels;
        if (s.ImageIndex != image || s.Level != level)
            return false;
        if (file.IsETC1S() && bool(s.Flags & kBasisSliceAlpha) != (perLevel == 2 && (i & 1)))
            return false;
    }
    return true;
}

// The texture's shape from the file's texture type.
bool DescribeTexture(const CBasisFile& file, uint32_t width, uint32_t height, uint32_t levels,
                     CZYNTextureHeader& header)
{
    const SBasisHeader& h = file.Header();
    SZYNV3Header& t = header.Header;
    t.PixelFormat = file.IsETC1S() ? BASISU_ETC1S : BASISU_UASTC;
    t.Width = width;
    t.Height = height;
    t.Depth = 1;
    t.NumMIPMaps = levels;
    t.ColourSpace = (h.Flags & kBasisFlagSRGB) ? 1 : 0;
    t.ChannelType = UnsignedByteNorm;
    switch (EBasisTextureType(h.TextureType)) {
    case EBasisTextureType::TwoD:
    case EBasisTextureType::TwoDArray:
    case EBasisTextureType::Video:
    case EBasisTextureType::Volume:
        t.NumArrayMembers = h.TotalImages;
        t.NumFaces = 1;
        return true;
    case EBasisTextureType::CubeArray:
        t.NumArrayMembers = h.TotalImages / 6;
        t.NumFaces = 6;
        return h.TotalImages % 6 == 0 && width == height;
    }
    return false;
}

bool ReadWholeStream(std::istream& stream, std::vector<uint8_t>& bytes)
{
    if (!stream)
        return false;
    stream.seekg(0, std::ios::end);
    const std::streamoff end = stream.tellg();
    if (!stream || end < 0 || uint64_t(end) > UINT32_MAX)
        return false;
    stream.seekg(0, std::ios::beg);
    bytes.resize(size_t(end));
    stream.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    return uint64_t(stream.gcount()) == bytes.size();
}

// The file's texture type and image count for the texture's shape; false for
// shapes the file cannot describe (faces other than one or a cube map's six;
// a volume with several levels, array members or faces; cube faces with
// depth).
bool ChooseTextureType(const CZYNTextureHeader& t, EBasisTextureType& type, uint64_t& images)
{
    const uint32_t faces = t.GetNumFaces(), members = t.GetNumArrayMembers(), depth = std::max(1u, t.Header.Depth);
    // A file's images are array members or cube maps' faces in sixes: any
    // other count would read back as another shape (two faces as two array
    // members, twelve as two cube maps).
    if (faces != 1 && faces != 6)
        return false;
    // The reader takes a cube map's faces square, as every graphics API does.
    if (faces == 6) {
        type = EBasisTextureType::CubeArray;
        images = uint64_t(members) * faces;
        return depth == 1 && t.GetWidth(0) == t.GetHeight(0);
    }
    if (depth > 1) {
        type = EBasisTextureType::Volume;
        images = depth;
        return t.GetNumMIPMaps() == 1 && members == 1;
    }
    images = members;
    type = images == 1 ? EBasisTextureType::TwoD : EBasisTextureType::TwoDArray;
    return true;
}

} // namespace

CResult LoadBasisFromMemory(CZYNTexture& texture, const uint8_t* data, uint64_t size)
{
    CBasisFile file;
    if (size > UINT32_MAX)
        return FailTooLarge("file of 4 GiB or more");
    switch (const EBasisError error = file.Open(data, size_t(size))) {
    case EBasisError::None:
        break;
    case EBasisError::Truncated:
        return FailTruncated(DescribeBasisError(error));
    case EBasisError::GlobalCodebook:
        return FailUnsupported("global selector codebook");
    default:
        return FailInvalid(DescribeBasisError(error));
    }
    uint32_t width = 0, height = 0, levels = 0;
    CZYNTexture built;
    if (!ImagesAgree(file, width, height, levels) || !DescribeTexture(file, width, height, levels, built))
        return FailInvalid("image shapes disagree");
    // UASTC slots hold the file's blocks as they are; several descriptors may
    // name the same bytes, so the slots must also fit in the file.
    const uint64_t dataSize = built.GetDataSize();
    if (dataSize == 0 || (!file.IsETC1S() && dataSize > size))
        return FailTooLarge("texel data size");
    SBasisLZGlobal global;
    std::vector<SBasisImageBytes> images;
    if (!GatherBasisSlices(file, built, global, images))
        return FailInvalid("slice sizes");
    if (file.IsETC1S())
        if (CResult checked = CheckETC1SSlices(built, global, images); !checked.Ok())
            return checked;
    if (!built.AllocateData())
        return FailInvalid("no texel data");
    CopyImagesToSlots(images, built);
    if (file.IsETC1S())
        SetBasisGlobalData(built, global);
    texture = std::move(built);
    return CResult::Success();
}

CResult CZYNTexture::ReadBASISFile(std::istream& stream)
{
    std::vector<uint8_t> bytes;
    if (!ReadWholeStream(stream, bytes))
        return FailTooLarge("file of 4 GiB or more, or unreadable");
    return LoadBasisFromMemory(*this, bytes.data(), bytes.size());
}

bool CZYNTexture::WriteBASISFile(std::ostream& stream) const
{
    const bool etc1s = Header.PixelFormat == BASISU_ETC1S;
    if ((!etc1s && Header.PixelFormat != BASISU_UASTC) || Data.size() < GetDataSize() || GetDataSize() == 0)
        return false;
    SBasisLZGlobal global;
    CETC1SDecoder decoder;
    if (etc1s && (!GetBasisGlobalData(*this, global) ||
                  decoder.DecodeGlobal(global.Endpoints.data(), global.Endpoints.size(), global.EndpointCount,
                                       global.Selectors.data(), global.Selectors.size(), global.SelectorCount,
                                       global.Tables.data(), global.Tables.size()) != EETC1SError::None))
        return false;
    EBasisTextureType type;
    uint64_t totalImages = 0;
    if (!ChooseTextureType(*this, type, totalImages) || totalImages >= (1u << 24))
        return false;

    SBasisHeader h;
    h.Format = uint32_t(etc1s ? EBasisFormat::ETC1S : EBasisFormat::UASTC);
    h.TextureType = uint32_t(type);
    h.TotalImages = uint32_t(totalImages);
    if (Header.ColourSpace != 0)
        h.Flags |= kBasisFlagSRGB;
    std::vector<uint8_t> body; // everything after the header
    if (etc1s) {
        h.Flags |= kBasisFlagETC1S | (HasAlphaSlices(global) ? kBasisFlagHasAlphaSlices : 0);
        h.TotalEndpoints = global.EndpointCount;
        h.TotalSelectors = global.SelectorCount;
        h.EndpointsOffset = kBasisHeaderBytes;
        h.EndpointsSize = uint32_t(global.Endpoints.size());
        h.SelectorsOffset = h.EndpointsOffset + h.EndpointsSize;
        h.SelectorsSize = uint32_t(global.Selectors.size());
        h.TablesOffset = h.SelectorsOffset + h.SelectorsSize;
        h.TablesSize = uint32_t(global.Tables.size());
        // The 24-bit size fields must hold the sections.
        if (h.EndpointsSize >= (1u << 24) || h.SelectorsSize >= (1u << 24))
            return false;
        for (const std::vector<uint8_t>* section : {&global.Endpoints, &global.Selectors, &global.Tables})
            body.insert(body.end(), section->begin(), section->end());
    }

    std::vector<SBasisSlice> slices;
    const auto addSlice = [&](uint32_t image, uint32_t level, uint32_t flags, const uint8_t* bytes, uint32_t size,
                              uint16_t crc) {
        SBasisSlice s;
        s.ImageIndex = image;
        s.Level = level;
        s.Flags = flags;
        s.OrigWidth = GetWidth(level);
        s.OrigHeight = GetHeight(level);
        s.BlocksX = (s.OrigWidth + 3) / 4;
        s.BlocksY = (s.OrigHeight + 3) / 4;
        s.FileOffset = uint32_t(kBasisHeaderBytes + body.size());
        s.FileSize = size;
        s.CRC = crc;
        slices.push_back(s);
        body.insert(body.end(), bytes, bytes + size);
    };
    const uint32_t faces = Header.NumFaces;
    const bool sliced = ForEachImage(EImageOrder::MemberMajor, [&](uint32_t level, uint32_t member, uint32_t face) {
        const uint32_t d = GetDepth(level), w = GetWidth(level), hgt = GetHeight(level);
        if (w > 0xFFFF || hgt > 0xFFFF)
            return false;
        for (uint32_t slice = 0; slice < d; ++slice) {
            const uint8_t* slot = GetDataPtr(level, member, face, slice);
            const uint32_t image = (member * faces + face) * d + slice;
            if (!slot)
                return false;
            uint16_t crc = 0;
            if (!etc1s) {
                const uint32_t size = uint32_t(BasisSlotSize(*this, level));
                if (!BasisSliceCRC16(nullptr, slot, size, w, hgt, crc))
                    return false;
                // In UASTC the alpha bits say which images have alpha, not that slices come in pairs.
                const bool alpha = UASTCImageHasAlpha(slot, w, hgt);
                h.Flags |= alpha ? kBasisFlagHasAlphaSlices : 0;
                addSlice(image, level, alpha ? kBasisSliceAlpha : 0, slot, size, crc);
                continue;
            }
            const SBasisLZImage& d7 = global.Images[BasisImageIndex(*this, level, member, face, slice)];
            const uint32_t flags = d7.Flags & 0xFE;
            if (!BasisSliceCRC16(&decoder, slot, d7.RGBLength, w, hgt, crc))
                return false;
            addSlice(image, level, flags, slot, d7.RGBLength, crc);
            if (d7.AlphaLength) {
                if (!BasisSliceCRC16(&decoder, slot + d7.RGBLength, d7.AlphaLength, w, hgt, crc))
                    return false;
                addSlice(image, level, flags | kBasisSliceAlpha, slot + d7.RGBLength, d7.AlphaLength, crc);
            }
            if (body.size() > UINT32_MAX)
                return false;
        }
        return true;
    });
    if (!sliced)
        return false;
    // An ETC1S file with alpha slices has one for every image.
    if (etc1s && (h.Flags & kBasisFlagHasAlphaSlices) && slices.size() != 2 * CountImageSlices(*this))
        return false;
    if (slices.size() >= (1u << 24) || body.size() + uint64_t(slices.size()) * kBasisSliceBytes > UINT32_MAX - kBasisHeaderBytes)
        return false;

    h.TotalSlices = uint32_t(slices.size());
    h.SliceDescOffset = uint32_t(kBasisHeaderBytes + body.size());
    for (const SBasisSlice& s : slices) {
        uint8_t bytes[kBasisSliceBytes];
        StoreBasisSlice(s, bytes);
        body.insert(body.end(), bytes, bytes + kBasisSliceBytes);
    }
    h.DataSize = uint32_t(body.size());
    h.DataCRC = BasisCRC16(body.data(), body.size());
    uint8_t head[kBasisHeaderBytes];
    StoreBasisHeader(h, head);
    h.HeaderCRC = BasisCRC16(head + 8, kBasisHeaderBytes - 8);
    StoreBasisHeader(h, head);
    stream.write(reinterpret_cast<const char*>(head), kBasisHeaderBytes);
    stream.write(reinterpret_cast<const char*>(body.data()), std::streamsize(body.size()));
    return bool(stream);
}

} // namespace zyntexture
