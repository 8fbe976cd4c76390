// Small helpers shared by the readers and writers: exact reads from C files,
// the number of bytes a file still holds, and (from SaveTransaction.h) saving
// through a temporary file so that a failed writer never leaves a partial or
// truncated file behind.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ios>
#include <iosfwd>
#include <string>

#include "ZYNTexLib/SaveTransaction.h"
#include "ZYNTexLib/Texture.h"

namespace zyntexture {

// Reads exactly size bytes; false on a short read (size 0 always succeeds).
[[nodiscard]] bool ReadExact(FILE* file, void* out, uint64_t size);

// "0x" and the value in upper-case hexadecimal, for messages naming a code
// from a file.
std::string HexCode(uint64_t value);

// Bytes from the current position to the end of the file; 0 when the file
// cannot be measured. The position is left where it was.
uint64_t BytesLeftInFile(FILE* file);

// Whether a file may describe the texture as one-dimensional (KTX pixelHeight
// 0, a DDS TEXTURE1D): only a flat texture without faces whose one row holds
// uncompressed texels. GL, Vulkan and Direct3D have no 1-D block-compressed
// textures, cube faces are square, and a volume one texel high still has
// that height.
bool IsOneDimensionalTexture(const CZYNTextureHeader& texture);

// Whether a KTX file may hold the texture's faces: one, or the six of a cube
// map, square and one slice deep. GL and Vulkan know no other cube map, and
// no reader knows what another count of faces would mean.
bool HasOneFaceOrASquareCube(const CZYNTextureHeader& texture);

// "cube faces that are not square and flat (these are 8 x 4)", or "8 x 8 x 2"
// for faces with depth: the words for a cube map that a file cannot hold,
// when it is written and when it is read.
std::string DescribeCubeFacesNotSquare(const CZYNTextureHeader& texture);

// Refuses a face count other than 1 or 6 read from a KTX file, naming the
// count and the version ("KTX 1.1", "KTX 2.0") in the reason.
CResult CheckKTXFaceCount(uint32_t faceCount, const char* version);

} // namespace zyntexture
