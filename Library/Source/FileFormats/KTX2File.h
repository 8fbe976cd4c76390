// The KTX 2.0 reader, reached through CZYNTexture::ReadKTXFile once the file's
// identifier says version 2.0, and helpers the writer shares with tests.
#pragma once

#include "ZYNTexLib/Texture.h"

#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace zyntexture {

// The 12 bytes every KTX 2.0 file starts with.
inline constexpr uint8_t kKTX2Identifier[12] = {0xAB, 0x4B, 0x54, 0x58, 0x20, 0x32, 0x30, 0xBB, 0x0D, 0x0A, 0x1A, 0x0A};

// Reads a whole KTX 2.0 file from the stream (read from its start) into a newly
// constructed texture. Each MIP level is read at the offset and length its index
// entry gives, checked against the file size before anything is allocated.
// On failure the header fields set so far stay and there is no data; the
// result says why (Zstandard and zlib supercompression are Unsupported).
CResult ReadKTX2Texture(CZYNTexture& texture, std::istream& stream);

// Zero bytes from offset up to the next multiple of lcm(blockBytes, 4), the
// alignment of every level in a file without supercompression. blockBytes >= 1.
uint64_t GetKTXPadding(uint32_t blockBytes, uint64_t offset);

// The key/value data the writer stores: "KTXorientation" (r/l, then d/u for a
// file with a height, then i/o for one with a depth) and "KTXwriter", sorted,
// each padded to 4 bytes.
std::vector<uint8_t> BuildKTX2KeyValueData(const CZYNTexture& texture, bool hasHeight, bool hasDepth);

// Applies the keys the reader knows ("KTXorientation", "KTXcubemapIncomplete";
// "KTXglFormat", "KTXdxgiFormat__" and "KTXastcDecodeMode" are recognised) from
// size bytes of key/value data. Malformed pairs end the walk; nothing is read
// outside the data or outside a pair.
void ApplyKTX2KeyValueData(CZYNTexture& texture, const uint8_t* data, size_t size);

} // namespace zyntexture
