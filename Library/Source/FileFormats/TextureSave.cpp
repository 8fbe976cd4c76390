// Saving: whole textures into the container named by the extension, and one
// surface of level 0 as an ordinary image. Both write through a temporary
// file, so a failed save leaves no file behind and never harms an existing one.
#include "ZYNTexLib/Texture.h"
#include "ZYNTexLib/PixelFormatDescriptor.h"

#include "Codecs/BC/BCCodec.h"
#include "Codecs/Basis/BasisCodec.h"
#include "Codecs/ChannelValue.h"
#include "Codecs/CodecLayouts.h"
#include "Codecs/PixelEncoder.h"
#include "Codecs/PixelLayout.h"
#include "Codecs/ValueRange.h"
#include "ZYNTexLib/Transcode.h"

#include "FileFormats/FileIO.h"
#include "FileFormats/ImageWriterMemory.h"
#include "FileFormats/LegacyZYNFile.h"
#include "FileFormats/SavedColourSpace.h"
#include "FormatCodes/DXGIFormats.h"
#include "FormatCodes/GLFormats.h"
#include "FormatCodes/HDRASTCCodes.h"
#include "FormatCodes/VulkanFormats.h"
#include "ZYNTexLib/StringUtils.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <climits>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <ostream>

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#endif
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
// Its own allocations would only be asserted: these throw std::bad_alloc.
#define STBIW_MALLOC(size) zyntexture::ImageWriterAllocate(size)
#define STBIW_REALLOC(p, size) zyntexture::ImageWriterReallocate(p, size)
#define STBIW_FREE(p) zyntexture::ImageWriterFree(p)
#include <stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace zyntexture {
namespace {

// ---- Containers ----------------------------------------------------------

enum class ContainerKind { KTX1, KTX2, ASTC, DDS, CSource, BASIS, ZYN, LegacyZYN };

// How many faces a container's files describe.
enum class EFaces { One, OneOrSix, Any };

// What a container holds besides one flat image: the shape rules of its files.
struct SContainerShape {
    bool Levels;       // several MIP levels
    EFaces Faces;
    bool Members;      // several array members
    bool Volume;       // a depth above 1
    bool VolumeLevels; // a volume with several MIP levels
    bool VolumeLayers; // several array members of a volume
    bool SquareCube;   // several faces only square and one slice deep
};

struct SContainerEntry {
    const char* Extension;
    ContainerKind Kind;
    bool Text;
    const char* Name; // for messages
    SContainerShape Shape;
    // The writer has a code for the format, channel type and colour space.
    bool (*HoldsFormat)(const CZYNTextureHeader&);
    // The container's files have a code for the format with the channel type,
    // which the writer may not write; null where the writer writes every code
    // the files have.
    bool (*HasCode)(uint64_t pixelFormat, uint32_t channelType);
};

bool HoldsAnyFormat(const CZYNTextureHeader&)
{
    return true;
}

bool ASTCHoldsFormat(const CZYNTextureHeader& texture)
{
    const SPixelFormatDescriptor* row = FindPixelFormatDescriptor(texture.GetPixelFormat());
    return row && row->Family == ZYNTexLibFormatFamily::ASTC;
}

bool BASISHoldsFormat(const CZYNTextureHeader& texture)
{
    return texture.GetPixelFormat() == BASISU_ETC1S || texture.GetPixelFormat() == BASISU_UASTC;
}

constexpr SContainerShape kHoldsEveryShape = {true, EFaces::Any, true, true, true, true, false};

// Any extension not listed here (none included) is written as ZYN.
constexpr SContainerEntry kContainers[] = {
    {"ktx", ContainerKind::KTX1, false, "KTX 1.1", {true, EFaces::OneOrSix, true, true, true, false, true},
     KTX1HoldsFormat, GLCodeReadsAs},
    {"ktx2", ContainerKind::KTX2, false, "KTX 2.0", {true, EFaces::OneOrSix, true, true, true, false, true},
     KTX2HoldsFormat, VkCodeReadsAs},
    {"astc", ContainerKind::ASTC, false, "ASTC", {false, EFaces::One, false, true, false, false, false},
     ASTCHoldsFormat, nullptr},
    {"dds", ContainerKind::DDS, false, "DDS", {true, EFaces::OneOrSix, true, true, true, false, true}, DDSHoldsFormat,
     DDSCodeReadsAs},
    {"h", ContainerKind::CSource, true, "C source", kHoldsEveryShape, HoldsAnyFormat, nullptr},
    {"basis", ContainerKind::BASIS, false, "BASIS", {true, EFaces::OneOrSix, true, true, false, false, true},
     BASISHoldsFormat, nullptr},
};
constexpr SContainerEntry kZYNContainer = {"zyn", ContainerKind::ZYN, false, "ZYN", kHoldsEveryShape, HoldsAnyFormat,
                                           nullptr};
// Written by SaveLegacyFile whatever the extension.
constexpr SContainerEntry kLegacyZYNContainer = {
    "zyn", ContainerKind::LegacyZYN, false, "Legacy ZYN", {true, EFaces::OneOrSix, true, false, false, false, false},
    LegacyZYNHoldsFormat, LegacyTypeReadsAs};

// True when a writer table names the file kinds of one role, in the list's
// order, so that a writer added without its file kind does not compile.
template <typename Entry, size_t Count>
constexpr bool FollowsFileKinds(const Entry (&table)[Count], ZYNTexLibFileRole role)
{
    if (Count != CountFileExtensions(role))
        return false;
    for (size_t i = 0; i < Count; ++i)
        if (table[i].Extension != FileExtensionAt(role, i))
            return false;
    return true;
}

// The containers are the file kinds' list of them, in its order.
constexpr bool ContainersAreTheFileKinds()
{
    return FollowsFileKinds(kContainers, ZYNTexLibFileRole::Container) &&
           FileExtensionAt(ZYNTexLibFileRole::ZYN, 0) == kZYNContainer.Extension;
}
static_assert(ContainersAreTheFileKinds(), "kFileKinds lists the containers SaveFile writes, in this order");

const SContainerEntry& FindContainer(const std::string& extension)
{
    for (const SContainerEntry& entry : kContainers)
        if (extension == entry.Extension)
            return entry;
    return kZYNContainer;
}

const SContainerEntry& ContainerFor(const std::string& utf8Path, bool legacy)
{
    return legacy ? kLegacyZYNContainer : FindContainer(LowerFileExtension(utf8Path));
}

// The colour space the container's reader gives the file back.
uint32_t ColourSpaceAfterSave(const CZYNTextureHeader& texture, ContainerKind kind)
{
    switch (kind) {
    case ContainerKind::KTX1: return KTX1ColourSpaceAfterSave(texture);
    case ContainerKind::KTX2: return KTX2ColourSpaceAfterSave(texture);
    case ContainerKind::DDS: return DDSColourSpaceAfterSave(texture);
    // The header has no colour space field; files read as linear.
    case ContainerKind::ASTC: return eLinearRGB;
    // One flag: sRGB or not.
    case ContainerKind::BASIS: return texture.GetColourSpace() == eLinearRGB ? eLinearRGB : esRGB;
    case ContainerKind::LegacyZYN: return LegacyZYNColourSpaceAfterSave(texture);
    case ContainerKind::CSource:
    case ContainerKind::ZYN: return texture.GetColourSpace();
    }
    return texture.GetColourSpace();
}

// What of the texture's shape the container cannot hold, in words; empty
// when it holds all of it.
std::string MissingShape(const SContainerShape& shape, const CZYNTextureHeader& texture)
{
    const uint32_t levels = texture.GetNumMIPMaps(), faces = texture.GetNumFaces();
    const uint32_t members = texture.GetNumArrayMembers(), depth = texture.GetDepth(0);
    const auto count = [](const char* what, uint32_t n) { return std::string(what) + " (this texture has " +
                                                                 std::to_string(n) + ")"; };
    if (levels > 1 && !shape.Levels)
        return count("several MIP levels", levels);
    if ((faces > 1 && shape.Faces == EFaces::One) || (faces != 1 && faces != 6 && shape.Faces == EFaces::OneOrSix))
        return count(shape.Faces == EFaces::One ? "cube faces" : "faces other than 1 or 6", faces);
    if (members > 1 && !shape.Members)
        return count("array members", members);
    if (depth > 1 && !shape.Volume)
        return "volumes (this texture is " + std::to_string(depth) + " slices deep)";
    if (depth > 1 && levels > 1 && !shape.VolumeLevels)
        return "a volume with several MIP levels (this texture is " + std::to_string(depth) + " slices deep, with " +
               std::to_string(levels) + " levels)";
    // GL, Vulkan and Direct3D have no arrays or cube maps of 3-D textures,
    // so the files made for them describe none.
    if (depth > 1 && members > 1 && !shape.VolumeLayers)
        return "arrays of volumes (this texture has " + std::to_string(members) + " array members, each " +
               std::to_string(depth) + " slices deep)";
    if (faces > 1 && shape.SquareCube && (texture.GetWidth(0) != texture.GetHeight(0) || depth > 1))
        return DescribeCubeFacesNotSquare(texture);
    return std::string();
}

// True when the container's writer has a code for the texture's format under
// its own colour space and some channel type, or with anyColourSpace under
// some colour space too.
bool HoldsFormatUnderAnyType(const SContainerEntry& container, const CZYNTextureHeader& texture,
                             bool anyColourSpace)
{
    CZYNTextureHeader probe(texture);
    for (uint32_t colourSpace = 0; colourSpace < eNumColourSpaces; ++colourSpace) {
        if (!anyColourSpace && colourSpace != texture.GetColourSpace())
            continue;
        probe.SetColourSpace(colourSpace);
        for (uint32_t type = 0; type < NumVarTypes; ++type) {
            probe.SetChannelType(type);
            if (container.HoldsFormat(probe))
                return true;
        }
    }
    return false;
}

// True when the container's files have a code for the texture's format with
// its channel type, or with anyType with some channel type.
bool HasCodeUnderAnyType(const SContainerEntry& container, const CZYNTextureHeader& texture, bool anyType)
{
    if (!container.HasCode)
        return false;
    if (!anyType)
        return container.HasCode(texture.GetPixelFormat(), texture.GetChannelType());
    for (uint32_t type = 0; type < NumVarTypes; ++type)
        if (container.HasCode(texture.GetPixelFormat(), type))
            return true;
    return false;
}

// What of the texture a save leaves out, in words (empty when it leaves out
// nothing), and whether the container's files have a code for it that this
// writer does not write.
struct SMissing {
    std::string What;
    bool Unwritten = false;
};

// What of the texture's format the container cannot hold, or holds but its
// writer does not write. Before encoding, an enumerated format counts as held
// under any channel type, since its codec may record one of its own; not HDR
// ASTC in sRGB, whose channel type picks the HDR blocks the codec keeps.
SMissing MissingFormat(const SContainerEntry& container, const CZYNTextureHeader& texture,
                       ZYNTexLibHoldsCheck check)
{
    if (container.HoldsFormat(texture))
        return {};
    const bool enumerated = IsCompressedFormat(texture.GetPixelFormat());
    const bool srgbHDRASTC =
        IsSRGBHDRASTC(texture.GetPixelFormat(), texture.GetChannelType(), texture.GetColourSpace());
    if (check == ZYNTexLibHoldsCheck::BeforeEncoding && enumerated && !srgbHDRASTC &&
        HoldsFormatUnderAnyType(container, texture, false))
        return {};
    const std::string name = GetPixelFormatName(texture.GetPixelFormat());
    // Some codes (DDS's classic ones) describe no arrays.
    CZYNTextureHeader single(texture);
    single.SetNumArrayMembers(1);
    if (texture.GetNumArrayMembers() > 1 && container.HoldsFormat(single))
        return {"array members of " + name + " (this texture has " + std::to_string(texture.GetNumArrayMembers()) +
                ")"};
    if (!HoldsFormatUnderAnyType(container, texture, true))
        return {name, HasCodeUnderAnyType(container, texture, true)};
    if (!HoldsFormatUnderAnyType(container, texture, false))
        return {name + " in " + ColourSpaceDisplayName(texture.GetColourSpace())};
    if (srgbHDRASTC)
        return {name + " with channel type SF in sRGB (HDR ASTC has no sRGB code)"};
    const uint32_t type = texture.GetChannelType();
    return {name + " with channel type " + (type < NumVarTypes ? kVariableTypeNames[type] : "none"),
            HasCodeUnderAnyType(container, texture, false)};
}

SMissing MissingContent(const SContainerEntry& container, const CZYNTextureHeader& texture,
                        ZYNTexLibHoldsCheck check)
{
    SMissing format = MissingFormat(container, texture, check);
    return format.What.empty() ? SMissing{MissingShape(container.Shape, texture)} : format;
}

// "a, b or c".
std::string JoinNames(const std::vector<std::string>& names)
{
    std::string text;
    for (size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
    return text;
}

// The C source writer names its arrays after the file name up to its first dot.
std::string CSourceName(const std::string& path)
{
    const std::string file = GetFileName(path);
    return file.substr(0, file.find('.'));
}

bool WriteContainer(const CZYNTexture& texture, ContainerKind kind, std::ostream& stream, const std::string& path,
                    uint32_t jobs)
{
    switch (kind) {
    case ContainerKind::KTX1: return texture.WriteKTX1File(stream);
    case ContainerKind::KTX2: return texture.WriteKTX2File(stream);
    case ContainerKind::ASTC: return texture.WriteASTCFile(stream);
    case ContainerKind::DDS: return texture.WriteDDSFile(stream);
    case ContainerKind::CSource: return texture.WriteCHeaderFile(stream, CSourceName(path), jobs);
    case ContainerKind::BASIS: return texture.WriteBASISFile(stream);
    case ContainerKind::ZYN: return texture.WriteZYNFile(stream);
    // SaveLegacyFile writes its own.
    case ContainerKind::LegacyZYN: return false;
    }
    return false;
}

// ---- Surface images ------------------------------------------------------

enum class ImageKind { PNG, JPEG, BMP, TGA, HDR };

struct SImageEntry {
    const char* Extension;
    ImageKind Kind;
    uint32_t MaxSide; // the format stores sides in 16 bits, or stb_image_write counts in int
    const char* Name; // for messages
    bool Alpha;       // the file holds an alpha channel
};

// Every writer but HDR's takes 8-bit samples.
constexpr uint32_t kIntSide = 1u << 24;
constexpr SImageEntry kImageWriters[] = {
    {"png", ImageKind::PNG, kIntSide, "PNG", true},
    {"jpg", ImageKind::JPEG, 65535, "JPEG", false},
    {"jpeg", ImageKind::JPEG, 65535, "JPEG", false},
    {"bmp", ImageKind::BMP, kIntSide, "BMP", true},
    {"tga", ImageKind::TGA, 65535, "TGA", true},
    {"hdr", ImageKind::HDR, kIntSide, "Radiance HDR", false},
};

// The image writers are the file kinds' list of pictures, in its order.
constexpr bool ImageWritersAreTheFileKinds()
{
    return FollowsFileKinds(kImageWriters, ZYNTexLibFileRole::Picture);
}
static_assert(ImageWritersAreTheFileKinds(),
              "kFileKinds lists the pictures SaveSurfaceImage writes, in this order");

const SImageEntry* FindImageWriter(const std::string& extension)
{
    for (const SImageEntry& entry : kImageWriters)
        if (extension == entry.Extension)
            return &entry;
    return nullptr;
}

bool HasAlpha(ZYNTexLibPixelFormat format)
{
    if (!IsCompressedFormat(format)) {
        for (uint32_t i = 0; i < 4; ++i)
            if (ChannelLetterAt(format, i) == 'a')
                return true;
        return false;
    }
    const SPixelFormatDescriptor* row = FindPixelFormatDescriptor(format);
    return row && row->HasAlpha;
}

struct SImageTarget {
    ZYNTexLibPixelFormat Format;
    uint32_t ChannelType;
    uint32_t ColourSpace;
    bool Direct; // the texture's own bytes can be written as they are
};

// BC1 carries alpha only in blocks that use its transparent texel.
bool PreviewHasAlpha(ZYNTexLibPixelFormat format, const uint8_t* image, uint64_t imageBytes)
{
    if (format == BC1)
        return BC1UsesTransparency(image, imageBytes);
    return HasAlpha(format);
}

// The samples a writer of the kind stores for the texture; alpha: whether the
// image shows alpha, which an 8-bit file keeps beside the colours.
SImageTarget ChooseTarget(const CZYNTextureHeader& texture, ImageKind kind, bool alpha)
{
    const ZYNTexLibPixelFormat format = texture.GetPixelFormat();
    if (kind == ImageKind::HDR) {
        // Radiance HDR holds linear light: a texture in any other colour
        // space, float ones too, is linearised on the way.
        const bool direct = texture.GetChannelType() == SignedFloat && texture.GetColourSpace() == eLinearRGB &&
                            (format == PixelFormats::RGB32 || format == PixelFormats::RGBA32);
        return {PixelFormats::RGB32, SignedFloat, eLinearRGB, direct};
    }
    const bool direct = texture.GetColourSpace() == esRGB &&
                        (format == PixelFormats::RGB8 || format == PixelFormats::RGBA8);
    return {alpha ? PixelFormats::RGBA8 : PixelFormats::RGB8, UnsignedByte, esRGB, direct};
}

// The transcode to the target's samples.
STranscodeOptions TargetOptions(const SImageTarget& target)
{
    STranscodeOptions options;
    options.PixelFormat = target.Format;
    std::fill(std::begin(options.ChannelTypes), std::end(options.ChannelTypes), target.ChannelType);
    options.ColourSpace = target.ColourSpace;
    return options;
}

// What a texture's values are, as its working format holds them.
struct SValueKind {
    bool Float = false;
    bool Signed = false;
    uint32_t Bits = 0; // the most any colour or alpha channel keeps
};

SValueKind ValueKindOf(const CZYNTextureHeader& texture)
{
    ZYNTexLibPixelFormat format = texture.GetPixelFormat();
    uint32_t type = texture.GetChannelType();
    uint32_t kept = 0;
    if (IsCompressedFormat(format)) {
        STranscodeOptions working;
        EnumeratedWorkingTarget(texture, working);
        format = working.PixelFormat;
        type = working.ChannelTypes[0];
        // Packed and block formats keep fewer bits than the channels they decode to.
        if (const SPixelFormatDescriptor* row = FindPixelFormatDescriptor(texture.GetPixelFormat()))
            kept = *std::max_element(std::begin(row->Precision), std::end(row->Precision));
    }
    SValueKind kind;
    kind.Float = IsFloatVariableType(type);
    kind.Signed = IsSignedVariableType(type) && !kind.Float;
    for (uint32_t i = 0; i < 4; ++i)
        if (ChannelLetterAt(format, i) != 0 && ChannelLetterAt(format, i) != 'x')
            kind.Bits = std::max<uint32_t>(kind.Bits, ChannelWidthAt(format, i));
    if (kept != 0)
        kind.Bits = kept;
    return kind;
}

// One surface ready for an image writer: interleaved 8-bit or float samples.
struct SSurface {
    uint32_t Width = 0, Height = 0, Channels = 0;
    const uint8_t* Pixels = nullptr;
    // Pixels in a conversion's own buffer, which the writer may change in place.
    uint8_t* Scratch = nullptr;
};

// Uncompressed texels of whole bytes convert each on its own, so an image of
// them can convert a band of rows at a time: only a band of the source is
// copied. That pays where the conversion needs a second whole buffer; one
// that runs in the copy's own buffer is faster whole.
bool ConvertsRowByRow(const CZYNTextureHeader& header, const uint8_t* image, const SImageTarget& target)
{
    const ZYNTexLibPixelFormat format = header.GetPixelFormat();
    uint32_t bx = 1, by = 1, bz = 1;
    GetBlockDimensions(format, bx, by, bz);
    if (!IsPixelEncoderFormat(format) || bx != 1 || by != 1 || bz != 1 || GetBitsPerPixel(format) % 8 != 0 ||
        header.GetHeight(0) < 2)
        return false;
    CZYNTextureHeader rowHeader(header);
    rowHeader.Header.Height = 1;
    return !ConvertsInOwnBuffer(CZYNTexture(rowHeader, image), TargetOptions(target));
}

// Large enough that the transcoder still splits each band over the pool.
constexpr uint64_t kBandTexels = uint64_t(1) << 20;

CResult ConvertInBands(const CZYNTextureHeader& header, const uint8_t* image, const SImageTarget& target,
                       CZYNTexture& temporary)
{
    const uint32_t width = header.GetWidth(0), height = header.GetHeight(0);
    const uint64_t rowBytes = header.GetDataSize() / height;
    const uint32_t bandRows = uint32_t(std::clamp<uint64_t>(kBandTexels / width, 1, height));
    uint64_t convertedRowBytes = 0;
    for (uint32_t y = 0; y < height; y += bandRows) {
        CZYNTextureHeader bandHeader(header);
        bandHeader.Header.Height = std::min(bandRows, height - y);
        CZYNTexture band(bandHeader, image + y * rowBytes);
        if (CResult result = TranscodeTexture(band, TargetOptions(target)); !result.Ok())
            return result;
        if (y == 0) {
            CZYNTextureHeader whole(band);
            whole.Header.Height = height;
            temporary = CZYNTexture(whole, CZYNTexture::SUninitialised{});
            convertedRowBytes = temporary.GetDataSize() / height;
        }
        const uint64_t bandBytes = convertedRowBytes * bandHeader.Header.Height;
        if (band.GetPixelFormat() != temporary.GetPixelFormat() || band.GetWidth(0) != width ||
            band.Data.size() < bandBytes ||
            temporary.Data.size() < (uint64_t(y) * convertedRowBytes) + bandBytes)
            return FailInvalid("converted image size");
        std::memcpy(temporary.Data.data() + uint64_t(y) * convertedRowBytes, band.Data.data(), bandBytes);
    }
    return CResult::Success();
}

// Converts one image through the transcoder. The temporary owns the result.
CResult ConvertSurface(const CZYNTexture& texture, const uint8_t* image, uint64_t imageBytes, uint64_t imageIndex,
                    const SImageTarget& target, CZYNTexture& temporary)
{
    CZYNTextureHeader header(texture.GetPixelFormat(), texture.Header.Height ? texture.Header.Height : 1,
                             texture.Header.Width ? texture.Header.Width : 1, texture.GetColourSpace(),
                             texture.GetChannelType());
    // RGBM and RGBD decode through the texture's own range; without it the
    // preview would come out as if the range were 1.
    const MetaDataBlock range = texture.GetMetaDataBlock(kZYNMagic, ZYNTexLibMetaDataKey::MaxRange);
    if (range.DataSize != 0)
        header.AddMetaData(range);
    const uint64_t size = header.GetDataSize();
    if (size == 0 || size > imageBytes)
        return FailInvalid("image size");
    if (ConvertsRowByRow(header, image, target))
        return ConvertInBands(header, image, target, temporary);
    temporary = CZYNTexture(header, image);
    // ETC1S decodes with the codebooks and the image's own slice lengths.
    if (texture.GetPixelFormat() == BASISU_ETC1S) {
        basis::SBasisLZGlobal global;
        if (!GetBasisGlobalData(texture, global) || imageIndex >= global.Images.size())
            return FailInvalid("BasisLZ global data missing or not matching the texture");
        global.Images = {global.Images[imageIndex]};
        PackBasisLZOffsets(temporary, global);
        SetBasisGlobalData(temporary, global);
    }
    if (CResult result = TranscodeTexture(temporary, TargetOptions(target)); !result.Ok())
        return result;
    // Trust only what the transcoder actually produced.
    const bool whole = temporary.GetPixelFormat() == target.Format &&
                       temporary.Data.size() >= temporary.GetDataSize() &&
                       temporary.GetWidth(0) == header.GetWidth(0) && temporary.GetHeight(0) == header.GetHeight(0);
    return whole ? CResult::Success() : FailInvalid("converted image size");
}

void WriteToStream(void* context, void* data, int size)
{
    static_cast<std::ostream*>(context)->write(static_cast<const char*>(data), size);
}

// The largest value a Radiance HDR texel holds: a mantissa of 255 under the
// top exponent. From 2^127 up its writer's exponent byte would overflow.
constexpr float kLargestRGBE = 0x1.fep126f;
constexpr float kRGBEOverflow = 0x1p127f;

// Running out of memory throws std::bad_alloc; the writer's blocks are freed
// and its output is left incomplete (the save removes it).
bool EncodeSurface(ImageKind kind, const SSurface& s, std::ostream& stream)
{
    const CImageWriterMemory memory;
    const int w = int(s.Width), h = int(s.Height), c = int(s.Channels);
    switch (kind) {
    case ImageKind::PNG: return stbi_write_png_to_func(WriteToStream, &stream, w, h, c, s.Pixels, w * c) != 0;
    case ImageKind::JPEG: return stbi_write_jpg_to_func(WriteToStream, &stream, w, h, c, s.Pixels, 100) != 0;
    case ImageKind::BMP: return stbi_write_bmp_to_func(WriteToStream, &stream, w, h, c, s.Pixels) != 0;
    case ImageKind::TGA: return stbi_write_tga_to_func(WriteToStream, &stream, w, h, c, s.Pixels) != 0;
    case ImageKind::HDR: {
        // The texture's own bytes stay as they are and carry no alignment
        // promise for float loads: they are copied. A conversion's buffer is
        // changed in place, so that the copy needs no second image.
        const size_t count = size_t(s.Width) * s.Height * s.Channels;
        std::vector<float> copy;
        float* samples = reinterpret_cast<float*>(s.Scratch);
        if (!samples || reinterpret_cast<uintptr_t>(samples) % alignof(float) != 0) {
            copy.resize(count);
            std::memcpy(copy.data(), s.Pixels, count * sizeof(float));
            samples = copy.data();
        }
        // Radiance HDR holds no negative values, and its encoder would wrap
        // them (and NaN) into arbitrary bytes: they become 0. From 2^127 up
        // (infinity too) its exponent byte would overflow and blacken the
        // texel: those values become the largest it holds.
        for (size_t i = 0; i < count; ++i)
            samples[i] = samples[i] > 0.0f ? std::min(samples[i], kLargestRGBE) : 0.0f;
        return stbi_write_hdr_to_func(WriteToStream, &stream, w, h, c, samples) != 0;
    }
    }
    return false;
}

// stb_image_write counts bytes in int, including PNG's filter byte per row.
bool FitsImageWriter(const SSurface& s, const SImageEntry& writer, uint32_t sampleBytes)
{
    if (s.Width > writer.MaxSide || s.Height > writer.MaxSide || s.Channels == 0 || s.Channels > 4)
        return false;
    return (uint64_t(s.Width) * s.Channels * sampleBytes + 1) * s.Height < uint64_t(INT_MAX);
}

// Where one surface of level 0 lies in the data; false when the data does
// not hold all of it.
struct SSurfaceBytes {
    const uint8_t* Image = nullptr;
    uint64_t Bytes = 0;
};

bool LocateSurface(const CZYNTexture& texture, uint32_t member, uint32_t face, uint32_t slice, SSurfaceBytes& surface)
{
    const uint64_t offset = texture.GetDataOffset(0, member, face, slice);
    const uint64_t imageBytes = texture.GetDataSize(0, false, false) / std::max(1u, texture.GetDepth(0));
    if (imageBytes == 0 || offset > texture.Data.size() || imageBytes > texture.Data.size() - offset)
        return false;
    surface = {texture.Data.data() + offset, imageBytes};
    return true;
}

// ---- What surface images lose ---------------------------------------------

// RGBA 32-bit floats in the texture's own colour space: the values weighed.
SImageTarget WeighedFloats(const CZYNTextureHeader& texture)
{
    return {PixelFormats::RGBA32, SignedFloat, texture.GetColourSpace(), false};
}

// The texture's own channels as the surface conversion reads them (one
// channel type for all), in its colour space: an 8-bit image read back
// through them gives the values the texture would hold after it.
STranscodeOptions OwnChannels(const CZYNTextureHeader& texture)
{
    STranscodeOptions options;
    options.ColourSpace = texture.GetColourSpace();
    if (IsCompressedFormat(texture.GetPixelFormat())) {
        EnumeratedWorkingTarget(texture, options);
        return options;
    }
    options.PixelFormat = texture.GetPixelFormat();
    std::fill(std::begin(options.ChannelTypes), std::end(options.ChannelTypes), texture.GetChannelType());
    return options;
}

// The largest value of a colour space whose linear light, as the surface
// conversion computes it, lies below limit: an HDR copy holds linear light,
// and the values are weighed in the texture's own colour space.
float HighestBelowLinear(uint32_t colourSpace, float limit)
{
    const uint32_t mode = SelectTransferMode(colourSpace, eLinearRGB);
    const auto linear = [mode](uint32_t bits) {
        return BitsToFloat(TransferValue({bits, kValueFloat, 31}, mode).Value);
    };
    // The curves rise with the value, and so with the bit pattern of a
    // positive float: the largest finite pattern below the limit.
    uint32_t below = 0, above = FloatBits(std::numeric_limits<float>::max());
    if (linear(above) < limit)
        return BitsToFloat(above);
    while (above - below > 1) {
        const uint32_t middle = below + (above - below) / 2;
        (linear(middle) < limit ? below : above) = middle;
    }
    return BitsToFloat(below);
}

// What the copies of one texture lose, weighed span by span as the values
// come: each flag only goes from false to true, from any thread.
struct SCopyWeighing {
    bool EightBit = false, AlphaAtRisk = false, ValuesAtRisk = false;
    uint32_t Kept = 3; // the channels the file holds: colour, and alpha where it keeps it
    std::atomic<bool> Alpha{false}, Negative{false}, Above{false}, Rounded{false}, NaN{false}, Huge{false};
    // The kept channels of the RGBA values against what the file holds.
    SValueRule Rule;
    // The values as the file stores them (8 bits in its colour space), back
    // in the texture's own channels, back as floats.
    std::unique_ptr<CSpanConverter> ToFile, FromFile, ToFloats;

    // An 8-bit file holds 0 to 1, Radiance HDR linear light from 0 up to
    // 2^127, which the values, weighed in the texture's colour space, stand
    // for up to highestHDR. Neither holds NaN.
    void PlanRule(float highestHDR)
    {
        Rule.Channels = 4;
        const SHeldRange held = {true, 0.0f, EightBit ? 1.0f : highestHDR, false};
        for (uint32_t c = 0; c < 4; ++c)
            Rule.Ranges[c] = ValuesAtRisk && c < Kept ? held : SHeldRange{};
    }

    void Visit(const float* values, uint32_t pixels)
    {
        bool alpha = false;
        for (uint32_t p = 0; AlphaAtRisk && p < pixels; ++p)
            alpha |= values[size_t(p) * 4 + 3] != 1.0f;
        SClippedValues found;
        Rule.Weigh(values, pixels, found);
        const bool beyond = found.Above || found.Infinite;
        const auto raise = [](std::atomic<bool>& flag, bool found) {
            if (found)
                flag.store(true, std::memory_order_relaxed);
        };
        raise(Alpha, alpha);
        raise(Negative, found.Below);
        raise(Above, EightBit && beyond);
        raise(NaN, found.NaN);
        raise(Huge, !EightBit && beyond);
        if (ToFile && !Rounded.load(std::memory_order_relaxed))
            raise(Rounded, !KeepsFileSteps(values, pixels));
    }

    // True when every value between 0 and 1 of the kept channels comes back
    // unchanged from the file's 8 bits, read into the texture's own channels.
    bool KeepsFileSteps(const float* values, uint32_t pixels) const
    {
        alignas(16) uint8_t file[CSpanConverter::kSpanPixels * 4];
        alignas(16) uint8_t own[CSpanConverter::kSpanPixels * 16];
        alignas(16) float back[CSpanConverter::kSpanPixels * 4];
        ToFile->Convert(reinterpret_cast<const uint8_t*>(values), file, pixels);
        FromFile->Convert(file, own, pixels);
        ToFloats->Convert(own, reinterpret_cast<uint8_t*>(back), pixels);
        for (uint32_t i = 0; i < pixels * 4; ++i) {
            const float value = values[i];
            if (i % 4 < Kept && value >= 0.0f && value <= 1.0f && back[i] != value)
                return false;
        }
        return true;
    }
};

// The converters that follow a value into the file and back; none where one
// of the layouts cannot be converted a span at a time.
void MakeFileRoundTrip(const CZYNTextureHeader& texture, const SImageTarget& file, SCopyWeighing& weighing)
{
    const STranscodeOptions own = OwnChannels(texture);
    const SImageTarget floats = WeighedFloats(texture);
    auto toFileConverter = std::make_unique<CSpanConverter>(
        CZYNTextureHeader(floats.Format, 1, 1, floats.ColourSpace, floats.ChannelType), TargetOptions(file));
    auto fromFile = std::make_unique<CSpanConverter>(
        CZYNTextureHeader(file.Format, 1, 1, file.ColourSpace, file.ChannelType), own);
    CZYNTextureHeader ownHeader(own.PixelFormat, 1, 1, own.ColourSpace, own.ChannelTypes[0]);
    ownHeader.SetChannelTypes(own.ChannelTypes);
    auto toFloatsConverter = std::make_unique<CSpanConverter>(ownHeader, TargetOptions(floats));
    if (!toFileConverter->Ok() || !fromFile->Ok() || !toFloatsConverter->Ok() ||
        toFileConverter->DestBytes() > 4 || fromFile->DestBytes() > 16 || toFloatsConverter->DestBytes() != 16)
        return;
    weighing.ToFile = std::move(toFileConverter);
    weighing.FromFile = std::move(fromFile);
    weighing.ToFloats = std::move(toFloatsConverter);
}

// Weighs every surface of level 0 as the writer would store it, a span at a
// time. Unsigned integers of 8 bits or fewer lie within 0..1, on the 8-bit
// steps of their own colour space, so only their alpha can be lost. A value
// is rounded when it does not come back from the 8 bits the file stores in
// its colour space: a linear texture's values lose the steps the sRGB file
// does not have, those made from an 8-bit sRGB picture keep theirs.
void WeighSurfaceValues(const CZYNTexture& texture, const SImageEntry& writer, SSurfaceImageLoss& loss)
{
    const SValueKind kind = ValueKindOf(texture);
    SCopyWeighing weighing;
    weighing.EightBit = writer.Kind != ImageKind::HDR;
    loss.Float = kind.Float;
    loss.Bits = kind.Bits;
    weighing.ValuesAtRisk = kind.Float || kind.Signed || (weighing.EightBit && kind.Bits > 8);
    bool alpha = false;
    texture.ForEachSurface([&](uint32_t member, uint32_t face) {
        for (uint32_t slice = 0; slice < texture.GetDepth(0) && !alpha; ++slice) {
            SSurfaceBytes surface;
            if (LocateSurface(texture, member, face, slice, surface))
                alpha = PreviewHasAlpha(texture.GetPixelFormat(), surface.Image, surface.Bytes);
        }
        return true;
    });
    weighing.AlphaAtRisk = alpha && !writer.Alpha && !loss.Alpha;
    if (!weighing.AlphaAtRisk && !weighing.ValuesAtRisk)
        return;
    weighing.Kept = weighing.EightBit && writer.Alpha && alpha ? 4 : 3;
    weighing.PlanRule(HighestBelowLinear(texture.GetColourSpace(), kRGBEOverflow));
    if (weighing.EightBit && weighing.ValuesAtRisk)
        MakeFileRoundTrip(texture, ChooseTarget(texture, writer.Kind, alpha), weighing);
    SValueProbe probe;
    const SImageTarget floats = WeighedFloats(texture);
    probe.Floats = TargetOptions(floats);
    probe.Visit = [&weighing](const float* values, uint32_t pixels) { weighing.Visit(values, pixels); };
    if (IsPixelEncoderFormat(texture.GetPixelFormat())) {
        ProbeValues(texture, {probe}, 0, true);
    } else {
        // A compressed surface is decoded on its own first.
        texture.ForEachSurface([&](uint32_t member, uint32_t face) {
            for (uint32_t slice = 0; slice < texture.GetDepth(0); ++slice) {
                SSurfaceBytes surface;
                CZYNTexture values;
                if (LocateSurface(texture, member, face, slice, surface) &&
                    ConvertSurface(texture, surface.Image, surface.Bytes,
                                   BasisImageIndex(texture, 0, member, face, slice), floats, values)
                        .Ok())
                    ProbeValues(values, {probe}, 0);
            }
            return true;
        });
    }
    loss.Alpha |= weighing.Alpha;
    loss.Negative |= weighing.Negative;
    loss.Above |= weighing.Above;
    loss.Rounded |= weighing.Rounded;
    loss.NaN |= weighing.NaN;
    loss.Huge |= weighing.Huge;
    if (loss.Huge)
        loss.HighestHeld = kLargestRGBE;
}

// The target a save would transcode to, short of encoding blocks: a codec's
// format is weighed by the channels it decodes to.
STranscodeOptions UnencodedTarget(const STranscodeOptions& savedAs)
{
    STranscodeOptions target = savedAs;
    if (IsPixelEncoderFormat(target.PixelFormat))
        return target;
    uint32_t type = target.ChannelTypes[0];
    target.PixelFormat = GetDecompressedFormat(uint32_t(target.PixelFormat), false, type, type);
    std::fill(std::begin(target.ChannelTypes), std::end(target.ChannelTypes), type);
    return target;
}

} // namespace

std::vector<std::string> SurfaceImageExtensions()
{
    std::vector<std::string> extensions;
    for (const SImageEntry& entry : kImageWriters)
        extensions.push_back(entry.Extension);
    return extensions;
}

std::vector<std::string> ContainerExtensions()
{
    std::vector<std::string> extensions;
    for (const SContainerEntry& entry : kContainers)
        extensions.push_back(entry.Extension);
    return extensions;
}

CResult CheckContainerHolds(const CZYNTextureHeader& texture, const std::string& utf8Path, bool legacy,
                            ZYNTexLibHoldsCheck check)
{
    const SContainerEntry& container = ContainerFor(utf8Path, legacy);
    const SMissing missing = MissingContent(container, texture, check);
    if (missing.What.empty())
        return CResult::Success();
    // The containers an ordinary save could use instead, the text one aside.
    std::vector<std::string> others;
    const auto consider = [&](const SContainerEntry& other) {
        if (!other.Text && other.Kind != container.Kind && MissingContent(other, texture, check).What.empty())
            others.push_back(other.Name);
    };
    consider(kZYNContainer);
    for (const SContainerEntry& other : kContainers)
        consider(other);
    const std::string files = std::string(container.Name) + " files ";
    if (missing.Unwritten)
        return FailUnsupported(files + "can hold " + missing.What + ", but this tool does not write it to them; it "
                               "writes it to " + JoinNames(others) + " files");
    return FailUnsupported(files + "cannot hold " + missing.What + "; " + JoinNames(others) + " files can");
}

CResult SaveThroughTransaction(const std::string& utf8Path, std::ios::openmode mode,
                               const std::function<bool(std::ostream&)>& write)
{
    SSaveError error;
    if (SaveFileTransaction(utf8Path, mode, write, &error))
        return CResult::Success();
    if (error.Kind == SSaveError::EKind::None)
        return FailUnsupported();
    return CResult::Failure(ZYNTexLibStatus::CannotWrite, DescribeSaveError(error));
}

CResult CZYNTexture::SaveFile(const std::string& utf8Path, uint32_t jobs) const
{
    const SContainerEntry& container = ContainerFor(utf8Path, false);
    if (container.Kind == ContainerKind::BASIS && Data.empty())
        return FailUnsupported();
    if (CResult holds = CheckContainerHolds(*this, utf8Path, false); !holds.Ok())
        return holds;
    const std::ios::openmode mode = container.Text ? std::ios::out : std::ios::out | std::ios::binary;
    return SaveThroughTransaction(utf8Path, mode, [&](std::ostream& stream) {
        return WriteContainer(*this, container.Kind, stream, utf8Path, jobs);
    });
}

SSavedColourSpace CZYNTexture::GetSavedColourSpace(const std::string& utf8Path, bool legacy) const
{
    const SContainerEntry& container = ContainerFor(utf8Path, legacy);
    return {container.Name, ColourSpaceAfterSave(*this, container.Kind)};
}

SSurfaceImageLoss CZYNTexture::GetSurfaceImageLoss(const std::string& utf8Path, const STranscodeOptions* savedAs) const
{
    SSurfaceImageLoss loss;
    const SImageEntry* writer = FindImageWriter(LowerFileExtension(utf8Path));
    if (!writer)
        return loss;
    loss.FileType = writer->Name;
    loss.EightBits = writer->Kind != ImageKind::HDR;
    if (!savedAs) {
        WeighSurfaceValues(*this, *writer, loss);
        return loss;
    }
    CZYNTexture saved = *this;
    if (TranscodeTexture(saved, UnencodedTarget(*savedAs)).Ok())
        WeighSurfaceValues(saved, *writer, loss);
    return loss;
}

CResult CZYNTexture::SaveSurfaceImage(const std::string& utf8Path, uint32_t arrayMember, uint32_t face,
                                      uint32_t slice) const
{
    if (Data.empty() || Header.NumMIPMaps == 0 || arrayMember >= Header.NumArrayMembers ||
        face >= Header.NumFaces || slice >= GetDepth(0))
        return FailUnsupported();
    const SImageEntry* writer = FindImageWriter(LowerFileExtension(utf8Path));
    if (!writer)
        return FailUnsupported();

    // The reason is kept as words for a message line.
    const auto cannotConvert = [](const std::string& reason) { return FailUnsupported(reason); };
    // A slice of a format whose blocks span several slices is not an image of its own.
    uint32_t bx = 1, by = 1, bz = 1;
    GetBlockDimensions(Header.PixelFormat, bx, by, bz);
    if (bz > 1 && GetDepth(0) > 1)
        return cannotConvert("the blocks of pixel format " + std::to_string(Header.PixelFormat) +
                             " span several depth slices");
    SSurfaceBytes located;
    if (!LocateSurface(*this, arrayMember, face, slice, located))
        return FailUnsupported();
    const uint8_t* image = located.Image;
    const uint64_t imageBytes = located.Bytes;

    const SImageTarget target =
        ChooseTarget(*this, writer->Kind, PreviewHasAlpha(Header.PixelFormat, image, imageBytes));
    CZYNTexture temporary;
    SSurface surface;
    surface.Width = std::max(1u, Header.Width);
    surface.Height = std::max(1u, Header.Height);
    ZYNTexLibPixelFormat format = Header.PixelFormat;
    if (target.Direct) {
        surface.Pixels = image;
    } else {
        const CResult converted = ConvertSurface(*this, image, imageBytes,
                                                 BasisImageIndex(*this, 0, arrayMember, face, slice), target, temporary);
        if (!converted.Ok())
            return cannotConvert(converted.Describe());
        surface.Pixels = temporary.Data.data();
        surface.Scratch = temporary.Data.data();
        format = temporary.GetPixelFormat();
    }
    surface.Channels = GetChannelCount(format);
    const uint32_t sampleBytes = writer->Kind == ImageKind::HDR ? 4 : 1;
    const uint64_t available = target.Direct ? imageBytes : temporary.Data.size();
    if (!FitsImageWriter(surface, *writer, sampleBytes))
        return cannotConvert("image size or channel count the file type cannot hold");
    if (uint64_t(surface.Width) * surface.Height * surface.Channels * sampleBytes > available)
        return cannotConvert("converted image size");
    return SaveThroughTransaction(utf8Path, std::ios::out | std::ios::binary, [&](std::ostream& stream) {
        return EncodeSurface(writer->Kind, surface, stream);
    });
}

} // namespace zyntexture
