// How a texture lies in a ZYN file, for writers that need the file's bytes
// without a stream (the C source writer).
#pragma once

#include "ZYNTexLib/Texture.h"

#include <cstdint>
#include <vector>

namespace zyntexture {

// One stored piece of texel data: `Length` bytes at `Offset` in Data.
struct SZYNDataPiece {
    uint64_t Offset;
    uint64_t Length;
};

// A ZYN file: the 52 header bytes and the metadata section as written, then
// the data pieces in file order (one piece for most formats; ETC1S stores only
// the compressed bytes of each slot, ZYNTC HDR the base parts first).
struct SZYNFileLayout {
    std::vector<uint8_t> Head;
    std::vector<SZYNDataPiece> Pieces;
};

// False when the texture cannot be stored: no data or data of another size
// than the header gives, a layout whose pieces do not fit, incomplete
// metadata blocks or a metadata section beyond 4 GiB.
[[nodiscard]] bool LayOutZYNFile(const CZYNTexture& texture, SZYNFileLayout& layout);

} // namespace zyntexture
