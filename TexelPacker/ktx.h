// A small KTX 1.1 texture layer: create a texture together with its image
// storage, fill its images from memory, write it to a file and free it.
// It knows only the uncompressed formats that TexelPacker packs and writes no
// key/value data.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ZYNTexLib/SaveTransaction.h"

using ktx_uint8_t = uint8_t;
using ktx_uint32_t = uint32_t;
using ktx_size_t = size_t;
using ktx_bool_t = bool;

// Results of the calls below; KTX_SUCCESS is 0.
enum KTX_error_code {
    KTX_SUCCESS = 0,
    KTX_FILE_OPEN_FAILED,
    KTX_FILE_OVERFLOW,
    KTX_FILE_WRITE_ERROR,
    KTX_INVALID_OPERATION,
    KTX_INVALID_VALUE,
    KTX_OUT_OF_MEMORY,
    KTX_UNSUPPORTED_TEXTURE_TYPE,
};

// Whether ktxTexture1_Create allocates the image storage. Only
// KTX_TEXTURE_CREATE_ALLOC_STORAGE is supported.
enum ktxTextureCreateStorageEnum {
    KTX_TEXTURE_CREATE_NO_STORAGE = 0,
    KTX_TEXTURE_CREATE_ALLOC_STORAGE = 1,
};

// What to create. vkFormat and pDfd belong to version 2 textures and are ignored.
struct ktxTextureCreateInfo {
    ktx_uint32_t glInternalformat = 0;
    ktx_uint32_t vkFormat = 0;
    ktx_uint32_t* pDfd = nullptr;
    ktx_uint32_t baseWidth = 0;
    ktx_uint32_t baseHeight = 0;
    ktx_uint32_t baseDepth = 0;
    ktx_uint32_t numDimensions = 0;
    ktx_uint32_t numLevels = 0;
    ktx_uint32_t numLayers = 0;
    ktx_uint32_t numFaces = 0;
    ktx_bool_t isArray = false;
    // Asks the file's reader to build the MIP chain: the file then records 0
    // levels, so only one level may be given.
    ktx_bool_t generateMipmaps = false;
};

// The description and storage shared by every texture. The storage holds the
// images level by level, then layer, face, depth slice and row, each row padded
// with zeros to a multiple of 4 bytes: exactly the image data of a KTX 1.1 file.
struct ktxTexture {
    ktx_uint32_t baseWidth = 0;
    ktx_uint32_t baseHeight = 0;
    ktx_uint32_t baseDepth = 0;
    ktx_uint32_t numDimensions = 0;
    ktx_uint32_t numLevels = 0;
    ktx_uint32_t numLayers = 0;
    ktx_uint32_t numFaces = 0;
    ktx_bool_t isArray = false;
    ktx_bool_t isCubemap = false;
    ktx_bool_t generateMipmaps = false;
    ktx_uint8_t* pData = nullptr;
    ktx_size_t dataSize = 0;
};

// A version 1 texture: the OpenGL codes its file header carries.
struct ktxTexture1 : ktxTexture {
    ktx_uint32_t glFormat = 0;
    ktx_uint32_t glInternalformat = 0;
    ktx_uint32_t glBaseInternalformat = 0;
    ktx_uint32_t glType = 0;
    ktx_uint32_t glTypeSize = 0;
    ktx_uint32_t texelSize = 0; // bytes per texel
};

// Creates a texture with zero-filled storage and stores it in *newTex (the
// caller frees it with ktxTexture_Destroy). Refuses, leaving *newTex untouched:
// an internal format other than the eight uncompressed RGB/RGBA formats of
// 8-bit, half-float and float channels; zero sizes, levels or layers; face
// counts other than 1 or 6; a cube map that is not square and 2-D; more levels
// than 1 + floor(log2(largest side)); several levels with generateMipmaps;
// layers without isArray; a level too large for a KTX 1.1 file; storage mode
// other than KTX_TEXTURE_CREATE_ALLOC_STORAGE.
[[nodiscard]]
KTX_error_code ktxTexture1_Create(const ktxTextureCreateInfo* createInfo,
                                  ktxTextureCreateStorageEnum storageAllocation, ktxTexture1** newTex);

// The size in bytes of one tightly packed image of the level (rows not padded),
// the size ktxTexture_SetImageFromMemory takes; 0 for a level out of range.
ktx_size_t ktxTexture_GetTightImageSize(const ktxTexture* This, ktx_uint32_t level);

// Copies one tightly packed image (all depth slices of one face of one layer of
// one level) into the storage, row by row into the padded rows. Refuses a level,
// layer or face out of range and a size other than the tightly packed size;
// the storage is then unchanged.
[[nodiscard]]
KTX_error_code ktxTexture_SetImageFromMemory(ktxTexture* This, ktx_uint32_t level, ktx_uint32_t layer,
                                             ktx_uint32_t faceSlice, const ktx_uint8_t* src,
                                             ktx_size_t srcSize);

// Writes the texture as a KTX 1.1 file: the 64-byte header, no key/value data,
// then per level its imageSize and its images. The file is saved as one
// transaction (SaveFileTransaction): a regular file is replaced only once the
// new one is complete, a failed or interrupted write leaves the old file as it
// was and no partial one, a character device or FIFO is written directly, and
// nothing the write did not create is removed. KTX_FILE_OPEN_FAILED when the
// target cannot be opened or is no file, KTX_FILE_WRITE_ERROR when writing
// fails; error, when given, receives the cause.
[[nodiscard]] KTX_error_code ktxTexture_WriteToNamedFile(ktxTexture* This, const char* const dstname,
                                                         zyntexture::SSaveError* error = nullptr);

// Frees the texture and its storage; null is allowed.
void ktxTexture_Destroy(ktxTexture* This);

// A short English text for a result code.
const char* ktxErrorString(KTX_error_code error);
