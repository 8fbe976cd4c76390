// Basis Universal textures (BASISU_ETC1S, BASISU_UASTC) in a CZYNTexture.
// Every image (level, array member, face, depth slice) owns a slot of the
// level's image size divided by its depth. UASTC slots hold the image's
// blocks; an ETC1S slot holds the compressed colour slice, then at once the
// alpha slice if there is one, then zeros. ETC1S textures carry the BasisLZ
// global data (codebooks and one descriptor per image, in data order) as the
// library's key-7 metadata block.
#pragma once

#include "Codecs/Basis/BasisContainer.h"
#include "Codecs/Basis/BasisLZGlobalData.h"
#include "Codecs/Basis/ETC1SDecoder.h"
#include "ZYNTexLib/Texture.h"

#include <cstdint>
#include <vector>

namespace zyntexture {

// Images of a texture: faces x array members x the depths of all levels.
// 0 when the count does not fit in 32 bits.
uint32_t CountImageSlices(const CZYNTextureHeader& header);
// The descriptor index of an image: levels first, then array member, face, slice.
uint64_t BasisImageIndex(const CZYNTextureHeader& header, uint32_t level, uint32_t member, uint32_t face,
                         uint32_t slice);
// Images of one level, whose descriptors follow BasisImageIndex(level, 0, 0, 0)
// in data order (array member, face, depth slice).
uint64_t BasisImagesOfLevel(const CZYNTextureHeader& header, uint32_t level);
// Bytes of one image's slot.
uint64_t BasisSlotSize(const CZYNTextureHeader& header, uint32_t level);

// Whether every image's descriptor names a colour slice and, with its alpha
// slice, fits the image's slot; global holds one descriptor per image.
[[nodiscard]] bool BasisLZDescriptorsFit(const CZYNTextureHeader& header, const basis::SBasisLZGlobal& global);
// The texture's key-7 block, parsed for its image count, with every image's
// slices checked to fit its slot. False when missing or malformed.
[[nodiscard]] bool GetBasisGlobalData(const CZYNTexture& texture, basis::SBasisLZGlobal& global);
// Replaces the texture's key-7 block.
void SetBasisGlobalData(CZYNTexture& texture, const basis::SBasisLZGlobal& global);

// Sets every descriptor's offsets to where its slices lie when each level's
// images are packed in data order, colour slice then alpha slice: the layout
// of a KTX 2.0 file's levels.
void PackBasisLZOffsets(const CZYNTextureHeader& header, basis::SBasisLZGlobal& global);

// Where a reader holds one image's bytes before the image's slot exists: the
// colour slice (UASTC: the whole image) and the ETC1S alpha slice, which
// follows it at once in the slot (null and 0 without one).
struct SBasisImageBytes {
    const uint8_t* RGB = nullptr;
    uint32_t RGBLength = 0;
    const uint8_t* Alpha = nullptr;
    uint32_t AlphaLength = 0;
};

// Finds the slices of a validated .basis file for a texture of the file's
// shape, one entry of images per image in descriptor order. Slices are taken
// in file order while the walk goes array member (outer), face, level, depth
// slice; each must have the level's size, and an image's slices must fit its
// slot (UASTC: fill it). ETC1S gives the texture's key-7 data in global, each
// descriptor with its offset in the level's data. True when every image was
// found and every slice was used.
[[nodiscard]] bool GatherBasisSlices(const basis::CBasisFile& file, const CZYNTextureHeader& header,
                                     basis::SBasisLZGlobal& global, std::vector<SBasisImageBytes>& images);

// The one size rule of the ETC1S readers (.basis, KTX 2.0 and ZYN files).
// A slot has room for every ETC1 block of its image, far more than the
// slices in the file (a flat picture codes thousands of blocks in a byte),
// so the file's size cannot bound it. Before any slot is allocated, every
// image's slices must decode, each to all of the image's blocks within its
// own bytes; a pass over their codes checks that, keeping one row of blocks.
// An image over the decoded-size limit is refused by that limit once its
// slices bear out more than the limit, by their own fault if they stop
// short. images holds one entry per descriptor of global, whose codebooks
// are decoded first. The refusal names the image and what failed.
CResult CheckETC1SSlices(const CZYNTextureHeader& header, const basis::SBasisLZGlobal& global,
                         const std::vector<SBasisImageBytes>& images);

// Copies every image's bytes, colour then alpha, to the start of its slot in
// texture, whose data is allocated and zeroed; images as GatherBasisSlices
// and CheckETC1SSlices take them.
void CopyImagesToSlots(const std::vector<SBasisImageBytes>& images, CZYNTexture& texture);

// Whether a UASTC image of w x h pixels (its slot's blocks) has any texel
// whose alpha is not 255; false also when a block does not decode.
[[nodiscard]] bool UASTCImageHasAlpha(const uint8_t* slot, uint32_t w, uint32_t h);
// Whether any image of a UASTC texture has alpha below 255: the fact that
// .basis headers and KTX 2.0 descriptors record for loaders choosing between
// an opaque and an alpha transcode target.
[[nodiscard]] bool UASTCTextureHasAlpha(const CZYNTexture& texture);

// Decodes a whole texture of either format into result, whose RGBA8 header is
// set and data allocated; the channel type becomes UBN. On failure the result
// says what failed and why: the global data, or which image's slice does not
// decode and the decoder's reason.
CResult DecompressBasisTexture(const CZYNTexture& source, CZYNTexture& result);

// The CRC-16 a .basis slice descriptor carries for one image's slice: over the
// bytes for UASTC, over the slice decoded to ETC1 blocks for ETC1S (decoder
// ready). False when an ETC1S slice does not decode.
[[nodiscard]]
bool BasisSliceCRC16(const basis::CETC1SDecoder* decoder, const uint8_t* slice, size_t size, uint32_t width,
                     uint32_t height, uint16_t& crc);

} // namespace zyntexture
