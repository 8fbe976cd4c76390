// The GIF decoder: the first frame, composited onto the logical screen as
// RGBA8 (sRGB), straight into the texture's buffer. Before anything of image
// size is allocated, a pass over the frame's LZW codes counts the pixels
// they produce (each code's string length, no pixel stored), and the canvas
// is weighed against that count rather than against the file's byte count.
#pragma once

#include "ZYNTexLib/Result.h"
#include "ZYNTexLib/Texture.h"

#include <cstddef>
#include <cstdint>

namespace zyntexture {

struct SGIFImage {
    uint32_t Width = 0, Height = 0; // the canvas
};

// Canvases of up to this many pixels load whatever part of them the first
// frame covers: they cost at most 64 MiB.
constexpr uint64_t kGIFCanvasFloorPixels = uint64_t(4096) * 4096;
// A larger canvas loads when the first frame covers at least this share of
// it (1 / kGIFCanvasPerFramePixel): real pictures, and the first frames of
// real animations, cover all of their canvas.
constexpr uint64_t kGIFCanvasPerFramePixel = 4;

// Decodes the GIF in file[0, size): outside the first frame the background
// colour of the global colour table (white without one), inside it the
// frame's pixels; alpha 0 for the frame's transparent index and, when the
// frame has one, outside the frame. On success out holds Width x Height
// RGBA8 pixels; on failure out is left as it was and the result names the
// cause.
[[nodiscard]] CResult DecodeGIF(const uint8_t* file, size_t size, CTextureBuffer& out, SGIFImage& image);

} // namespace zyntexture
