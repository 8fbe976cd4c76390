// Our ETC1S encoder: 8-bit RGBA images in, BasisLZ global data (codebooks and
// tables) and one colour slice per image out, plus an alpha slice per image
// when any pixel of any image has alpha below 255. All slices share the
// codebooks. The output depends only on the images and the settings, never
// on the number of threads of the pool.
#pragma once

#include "Codecs/Basis/BasisJobPool.h"
#include "Codecs/Basis/BasisLZGlobalData.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zyntexture::basis {

struct SETC1SImage {
    const uint8_t* Pixels = nullptr; // pixel (0, 0), RGBA8
    uint32_t Width = 0, Height = 0;
    size_t Pitch = 0; // bytes per row
    // The most bytes the image's colour and alpha slices may take together
    // (0: no limit); the coding shortens the codes of its symbols to fit.
    uint64_t MaxBytes = 0;
};

struct SETC1SEncodeSettings {
    // 0 (smallest codebooks) to 4 (largest); values above 4 count as 2. The
    // codebook sizes of each level are in the table in ETC1SEncoder.cpp.
    uint32_t Quality = 2;
    // Weigh colour errors by their contribution to luminance (sRGB sources)
    // rather than equally (linear data).
    bool Perceptual = true;
};

struct SETC1SEncoded {
    // Codebook counts and sections; one image entry per input image with its
    // slice lengths (offsets and flags 0).
    SBasisLZGlobal Global;
    std::vector<std::vector<uint8_t>> Colour, Alpha; // per image; Alpha empty without alpha slices
};

// False when an image is empty or larger than the format allows, when its
// slices cannot be kept within its MaxBytes, or when any stage fails; out is
// then unspecified. Running out of memory throws std::bad_alloc.
[[nodiscard]] bool EncodeETC1S(const std::vector<SETC1SImage>& images, const SETC1SEncodeSettings& settings, CBasisJobPool& pool,
                 SETC1SEncoded& out);

// The codebook limits a quality level gives for a texture of totalBlocks
// blocks (all slices), endpoints and selectors.
void ETC1SCodebookLimits(uint32_t quality, uint64_t totalBlocks, uint32_t& endpoints, uint32_t& selectors);

} // namespace zyntexture::basis
