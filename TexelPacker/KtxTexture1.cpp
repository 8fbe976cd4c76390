/*
 * Builds uncompressed KTX 1.1 textures in memory and writes them to disk. ktxTexture1_Create
 * checks the format and shape, sizes the storage with overflow checks and allocates it zeroed;
 * ktxTexture_SetImageFromMemory copies one tightly packed image into it;
 * ktxTexture_WriteToNamedFile emits the header and every level; ktxTexture_Destroy frees it. The
 * storage holds levels in order, and within a level the images run layer by layer and, inside each
 * layer, face by face, with each row padded to 4 bytes. LevelOffset, PaddedImageBytes and
 * WriteContents all rely on this layout. The other functions cast each ktxTexture they get to
 * ktxTexture1, so it must come from ktxTexture1_Create.
 */
#include "ktx.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <ostream>

namespace {

// The OpenGL codes of one uncompressed internal format. A KTX 1.1 header
// carries the format itself as glBaseInternalFormat.
struct SGLFormatCodes {
    uint32_t internalFormat;
    uint32_t format;
    uint32_t type;
    // Bytes of one component; texelSize is the component count times this, e.g. GL_RGB16F gives 3
    // × 2 = 6.
    uint32_t typeSize;
    uint32_t texelSize;
};

constexpr uint32_t kGLRGB = 0x1907;
constexpr uint32_t kGLRGBA = 0x1908;
constexpr uint32_t kGLUnsignedByte = 0x1401;
constexpr uint32_t kGLHalfFloat = 0x140B;
constexpr uint32_t kGLFloat = 0x1406;

// ktxTexture1_Create accepts only these eight internal formats and returns
// KTX_UNSUPPORTED_TEXTURE_TYPE for any other.
constexpr SGLFormatCodes kFormats[] = {
    {0x8051, kGLRGB, kGLUnsignedByte, 1, 3},  // GL_RGB8
    {0x8058, kGLRGBA, kGLUnsignedByte, 1, 4}, // GL_RGBA8
    {0x8C41, kGLRGB, kGLUnsignedByte, 1, 3},  // GL_SRGB8
    {0x8C43, kGLRGBA, kGLUnsignedByte, 1, 4}, // GL_SRGB8_ALPHA8
    {0x881B, kGLRGB, kGLHalfFloat, 2, 6},     // GL_RGB16F
    {0x881A, kGLRGBA, kGLHalfFloat, 2, 8},    // GL_RGBA16F
    {0x8815, kGLRGB, kGLFloat, 4, 12},        // GL_RGB32F
    {0x8814, kGLRGBA, kGLFloat, 4, 16},       // GL_RGBA32F
};

constexpr uint8_t kKTX1Identifier[12] = {0xAB, 0x4B, 0x54, 0x58, 0x20, 0x31, 0x31, 0xBB, 0x0D, 0x0A, 0x1A, 0x0A};
// The 12 identifier bytes plus 13 four-byte fields make up this 64-byte header.
constexpr uint32_t kKTX1HeaderSize = 64;

const SGLFormatCodes* FindFormat(uint32_t internalFormat)
{
    for (const SGLFormatCodes& codes : kFormats)
        if (codes.internalFormat == internalFormat)
            return &codes;
    return nullptr;
}

uint32_t LevelExtent(uint32_t base, uint32_t level)
{
    // Halves the extent per level and clamps it to 1; the guard avoids shifting a 32-bit value by
    // 32 or more. Base 5 gives 5, 2, 1, then 1 for every later level.
    return std::max<uint32_t>(1u, level < 32 ? base >> level : 0u);
}

// Bytes of one texture row of the level before and after padding to 4.
uint64_t TightRowBytes(const ktxTexture1& texture, uint32_t level)
{
    return uint64_t(LevelExtent(texture.baseWidth, level)) * texture.texelSize;
}

uint64_t PaddedRowBytes(const ktxTexture1& texture, uint32_t level)
{
    // Rounds up to a multiple of 4: a 5-texel RGB8 row of 15 bytes is stored as 16.
    return (TightRowBytes(texture, level) + 3) & ~uint64_t(3);
}

uint64_t RowsPerImage(const ktxTexture1& texture, uint32_t level)
{
    // Height times depth, so a 3D level is treated as one image of depth × height rows.
    return uint64_t(LevelExtent(texture.baseHeight, level)) * LevelExtent(texture.baseDepth, level);
}

// The sizes below stay far from 2^64 once ktxTexture1_Create has accepted the
// texture, which checks them all with CheckedImageBytes.
uint64_t PaddedImageBytes(const ktxTexture1& texture, uint32_t level)
{
    return PaddedRowBytes(texture, level) * RowsPerImage(texture, level);
}

uint64_t LevelBytes(const ktxTexture1& texture, uint32_t level)
{
    return PaddedImageBytes(texture, level) * texture.numLayers * texture.numFaces;
}

uint64_t LevelOffset(const ktxTexture1& texture, uint32_t level)
{
    uint64_t offset = 0;
    // Sums the earlier levels in the order WriteContents walks the storage.
    for (uint32_t l = 0; l < level; ++l)
        offset += LevelBytes(texture, l);
    return offset;
}

// A KTX 1.1 imageSize: one face of a cube map that is no array, else the level.
uint64_t ImageSizeField(const ktxTexture1& texture, uint32_t level)
{
    return texture.isCubemap && !texture.isArray ? PaddedImageBytes(texture, level) : LevelBytes(texture, level);
}

bool CheckedMultiply(uint64_t& value, uint64_t factor)
{
    // On overflow it returns false and value holds the wrapped product, which every caller then
    // discards by failing.
    return !__builtin_mul_overflow(value, factor, &value);
}

// Sizes the storage; false when a level's imageSize does not fit its 32-bit
// field or the total does not fit in memory addresses.
bool ComputeDataSize(const ktxTexture1& texture, uint64_t& total)
{
    total = 0;
    for (uint32_t level = 0; level < texture.numLevels; ++level) {
        // Repeats the PaddedImageBytes and LevelBytes arithmetic, but checks each product for
        // overflow.
        uint64_t image = uint64_t(LevelExtent(texture.baseWidth, level)) * texture.texelSize;
        image = (image + 3) & ~uint64_t(3);
        if (!CheckedMultiply(image, LevelExtent(texture.baseHeight, level)) ||
            !CheckedMultiply(image, LevelExtent(texture.baseDepth, level)))
            return false;
        uint64_t levelBytes = image;
        if (!CheckedMultiply(levelBytes, texture.numLayers) || !CheckedMultiply(levelBytes, texture.numFaces))
            return false;
        // The imageSize field must fit 32 bits: 16384 × 16384 RGBA32F gives 262144 × 16384 = 2^32
        // bytes, one above UINT32_MAX, so Create returns KTX_FILE_OVERFLOW.
        const uint64_t field = texture.isCubemap && !texture.isArray ? image : levelBytes;
        if (field > UINT32_MAX || __builtin_add_overflow(total, levelBytes, &total))
            return false;
    }
    // Matters where size_t is 32 bits: the total is later cast to size_t for calloc.
    return total <= SIZE_MAX;
}

KTX_error_code CheckShape(const ktxTextureCreateInfo& info)
{
    if (info.baseWidth == 0 || info.baseHeight == 0 || info.baseDepth == 0 || info.numLevels == 0 ||
        info.numLayers == 0)
        return KTX_INVALID_VALUE;
    if (info.numDimensions < 1 || info.numDimensions > 3 || (info.numFaces != 1 && info.numFaces != 6))
        return KTX_INVALID_VALUE;
    if ((info.numDimensions < 2 && info.baseHeight != 1) || (info.numDimensions < 3 && info.baseDepth != 1))
        return KTX_INVALID_OPERATION;
    // A cube map must be 2D and square; with more than one layer it must also be an array, which
    // the next check enforces.
    if (info.numFaces == 6 && (info.numDimensions != 2 || info.baseWidth != info.baseHeight))
        return KTX_INVALID_OPERATION;
    if (!info.isArray && info.numLayers != 1)
        return KTX_INVALID_OPERATION;
    const uint32_t largest = std::max({info.baseWidth, info.baseHeight, info.baseDepth});
    // Limits the chain to the levels down to 1 texel: a largest extent of 256 has bit width 9,
    // allowing 256 down to 1.
    if (info.numLevels > uint32_t(std::bit_width(largest)))
        return KTX_INVALID_OPERATION;
    // With generateMipmaps only one level may be given, and the header then stores 0 levels.
    if (info.generateMipmaps && info.numLevels > 1)
        return KTX_INVALID_OPERATION;
    return KTX_SUCCESS;
}

void StoreU32(uint8_t* out, uint32_t value)
{
    // Writes little-endian regardless of the host, so the endianness field 0x04030201 lands as
    // bytes 01 02 03 04.
    for (int i = 0; i < 4; ++i)
        out[i] = uint8_t(value >> (8 * i));
}

void BuildHeader(const ktxTexture1& texture, uint8_t header[kKTX1HeaderSize])
{
    std::memcpy(header, kKTX1Identifier, sizeof(kKTX1Identifier));
    const uint32_t fields[13] = {
        0x04030201u,
        texture.glType,
        texture.glTypeSize,
        texture.glFormat,
        texture.glInternalformat,
        texture.glBaseInternalformat,
        texture.baseWidth,
        texture.numDimensions >= 2 ? texture.baseHeight : 0u,
        texture.numDimensions == 3 ? texture.baseDepth : 0u,
        texture.isArray ? texture.numLayers : 0u,
        texture.numFaces,
        texture.generateMipmaps ? 0u : texture.numLevels,
        0u, // bytesOfKeyValueData
    };
    // Field i goes at 12 + 4i; the last, at 60, ends the 64-byte header.
    for (size_t i = 0; i < std::size(fields); ++i)
        StoreU32(header + 12 + 4 * i, fields[i]);
}

// Rows are padded to 4 bytes, so every image, face and level already ends on a
// multiple of 4 and the file needs no cube or MIP padding: the storage is
// written as it lies, level by level.
bool WriteContents(const ktxTexture1& texture, std::ostream& out)
{
    uint8_t header[kKTX1HeaderSize];
    BuildHeader(texture, header);
    out.write(reinterpret_cast<const char*>(header), sizeof(header));
    const uint8_t* levelData = texture.pData;
    // Stops once the stream fails; the caller sees the failure through the returned state.
    for (uint32_t level = 0; level < texture.numLevels && out; ++level) {
        uint8_t sizeBytes[4];
        // The cast keeps all bits because ComputeDataSize rejected any field above UINT32_MAX. For
        // a non-array cube map the field covers one face, yet all six faces follow it.
        StoreU32(sizeBytes, uint32_t(ImageSizeField(texture, level)));
        const uint64_t bytes = LevelBytes(texture, level);
        out.write(reinterpret_cast<const char*>(sizeBytes), 4);
        out.write(reinterpret_cast<const char*>(levelData), std::streamsize(bytes));
        levelData += bytes;
    }
    return bool(out);
}

} // namespace

KTX_error_code ktxTexture1_Create(const ktxTextureCreateInfo* createInfo,
                                  ktxTextureCreateStorageEnum storageAllocation, ktxTexture1** newTex)
{
    if (createInfo == nullptr || newTex == nullptr)
        return KTX_INVALID_VALUE;
    if (storageAllocation != KTX_TEXTURE_CREATE_ALLOC_STORAGE)
        return KTX_INVALID_OPERATION;
    const SGLFormatCodes* codes = FindFormat(createInfo->glInternalformat);
    if (codes == nullptr)
        return KTX_UNSUPPORTED_TEXTURE_TYPE;
    if (const KTX_error_code shape = CheckShape(*createInfo); shape != KTX_SUCCESS)
        return shape;

    // The description is filled in first so the size can be checked before anything is allocated.
    ktxTexture1 description;
    description.baseWidth = createInfo->baseWidth;
    description.baseHeight = createInfo->baseHeight;
    description.baseDepth = createInfo->baseDepth;
    description.numDimensions = createInfo->numDimensions;
    description.numLevels = createInfo->numLevels;
    description.numLayers = createInfo->numLayers;
    description.numFaces = createInfo->numFaces;
    description.isArray = createInfo->isArray;
    description.isCubemap = createInfo->numFaces == 6;
    description.generateMipmaps = createInfo->generateMipmaps;
    description.glFormat = codes->format;
    description.glInternalformat = codes->internalFormat;
    // The base internal format is stored as the plain format code, GL_RGB or GL_RGBA.
    description.glBaseInternalformat = codes->format;
    description.glType = codes->type;
    description.glTypeSize = codes->typeSize;
    description.texelSize = codes->texelSize;

    uint64_t totalSize = 0;
    if (!ComputeDataSize(description, totalSize))
        return KTX_FILE_OVERFLOW;
    auto* texture = new (std::nothrow) ktxTexture1(description);
    if (texture == nullptr)
        return KTX_OUT_OF_MEMORY;
    // Zeroed storage means images never set, and all row padding, are written as zero bytes.
    texture->pData = static_cast<ktx_uint8_t*>(std::calloc(size_t(totalSize), 1));
    if (texture->pData == nullptr) {
        // The texture was made with new, so it is released with delete.
        delete texture;
        return KTX_OUT_OF_MEMORY;
    }
    texture->dataSize = size_t(totalSize);
    *newTex = texture;
    return KTX_SUCCESS;
}

ktx_size_t ktxTexture_GetTightImageSize(const ktxTexture* This, ktx_uint32_t level)
{
    if (This == nullptr || level >= This->numLevels)
        return 0;
    const auto& texture = static_cast<const ktxTexture1&>(*This);
    // Unpadded bytes of one face or layer image: 5 × 3 RGB8 gives 15 × 3 = 45, though it takes 16
    // × 3 = 48 in storage.
    return ktx_size_t(TightRowBytes(texture, level) * RowsPerImage(texture, level));
}

KTX_error_code ktxTexture_SetImageFromMemory(ktxTexture* This, ktx_uint32_t level, ktx_uint32_t layer,
                                             ktx_uint32_t faceSlice, const ktx_uint8_t* src,
                                             ktx_size_t srcSize)
{
    if (This == nullptr || This->pData == nullptr)
        return KTX_INVALID_VALUE;
    const auto& texture = static_cast<const ktxTexture1&>(*This);
    if (level >= texture.numLevels || layer >= texture.numLayers || faceSlice >= texture.numFaces)
        return KTX_INVALID_OPERATION;
    const uint64_t tightRow = TightRowBytes(texture, level);
    const uint64_t rows = RowsPerImage(texture, level);
    // The source must be exactly one tight image. A valid level is never 0 bytes, so a null src is
    // caught by the next check.
    if (srcSize != ktxTexture_GetTightImageSize(This, level))
        return KTX_INVALID_OPERATION;
    if (src == nullptr && srcSize != 0)
        return KTX_INVALID_VALUE;

    const uint64_t paddedRow = PaddedRowBytes(texture, level);
    // Images are ordered layer-major and then by face; for a 3D texture faceSlice can only be 0
    // and the whole depth is copied at once.
    const uint64_t imageIndex = uint64_t(layer) * texture.numFaces + faceSlice;
    uint8_t* dst = This->pData + LevelOffset(texture, level) + imageIndex * PaddedImageBytes(texture, level);
    for (uint64_t row = 0; row < rows; ++row)
        std::memcpy(dst + row * paddedRow, src + row * tightRow, size_t(tightRow));
    return KTX_SUCCESS;
}

KTX_error_code ktxTexture_WriteToNamedFile(ktxTexture* This, const char* const dstname, zyntexture::SSaveError* error)
{
    if (This == nullptr || This->pData == nullptr || dstname == nullptr)
        return KTX_INVALID_VALUE;
    zyntexture::SSaveError cause;
    // Whether it succeeds or fails, the cause is copied out to the caller after the call.
    const bool saved = zyntexture::SaveFileTransaction(
        dstname, std::ios::out | std::ios::binary,
        [This](std::ostream& out) { return WriteContents(static_cast<const ktxTexture1&>(*This), out); }, &cause);
    if (error != nullptr)
        *error = cause;
    if (saved)
        return KTX_SUCCESS;
    // Only a CannotWrite cause maps to KTX_FILE_WRITE_ERROR; every other failure kind is reported
    // as KTX_FILE_OPEN_FAILED.
    return cause.Kind == zyntexture::SSaveError::EKind::CannotWrite ? KTX_FILE_WRITE_ERROR : KTX_FILE_OPEN_FAILED;
}

void ktxTexture_Destroy(ktxTexture* This)
{
    if (This == nullptr)
        return;
    // The storage came from calloc and the texture from new, so each is released with its own
    // counterpart; a null texture is ignored.
    std::free(This->pData);
    delete static_cast<ktxTexture1*>(This);
}

const char* ktxErrorString(KTX_error_code error)
{
    switch (error) {
    case KTX_SUCCESS:
        return "Operation succeeded.";
    case KTX_FILE_OPEN_FAILED:
        return "The target file could not be opened.";
    case KTX_FILE_OVERFLOW:
        return "The texture is too large for a KTX 1.1 file.";
    case KTX_FILE_WRITE_ERROR:
        return "An error occurred while writing to the file.";
    case KTX_INVALID_OPERATION:
        return "The operation is not allowed in the current state.";
    case KTX_INVALID_VALUE:
        return "A parameter value was not valid.";
    case KTX_OUT_OF_MEMORY:
        return "Not enough memory to complete the operation.";
    case KTX_UNSUPPORTED_TEXTURE_TYPE:
        return "The texture format is not supported.";
    }
    // Reached for any code the switch does not list.
    return "Unrecognized error code.";
}
