// Key/value data of KTX 1.1 and KTX 2.0 files, shared by both readers and
// writers. A pair is a u32 keyAndValueByteSize (little-endian), then that many
// bytes (the key, its NUL, the value), then zero bytes up to a multiple of 4.
//
// Reading is two steps: ParseKTXKeyValues splits the area that the file
// header delimits into entries (it never reads outside the area or a pair),
// and ApplyKTXKeyValues applies the keys the library understands to a header.
// Writing appends whole pairs with AppendKTXKeyValue or BuildKTXKeyValue.
#pragma once

#include "ZYNTexLib/TextureHeader.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zyntexture {

// One pair of a file: the key without its NUL and the value's bytes as stored
// (a text value keeps its terminating NUL).
struct SKTXKeyValue {
    std::string Key;
    std::vector<uint8_t> Value;
};

// Splits `size` bytes of key/value data into entries, in file order. False,
// with the entries parsed so far left in `entries`, when a pair's size runs
// past the area, a key has no NUL inside its pair, or fewer than 4 bytes are
// left over that cannot hold another pair. Only the padding after the last
// pair may be cut short. Never reads outside [data, data + size).
[[nodiscard]] bool ParseKTXKeyValues(const uint8_t* data, size_t size, std::vector<SKTXKeyValue>& entries);

// Maps a DXGI format code to the library's description (the DDS code supplies
// one); false when the code has no entry.
using KTXDXGIResolver = bool (*)(uint64_t& pixelFormat, uint32_t& channelType,
                                 uint32_t& colourSpace, uint32_t dxgiFormat);

// Applies the recognised keys to a header that a reader is filling:
// - the orientation block (key 3) is always set: right, down, in unless a
//   "KTXorientation" entry says otherwise (see ParseKTXOrientationValue);
// - "KTXcubemapIncomplete" with a non-zero flag byte sets the cube-map order
//   block (key 2) to the letters of its faces ("XxYyZz" order);
// - while the pixel format is still none (835), "KTXglFormat" (internal
//   format, format, type) and "KTXdxgiFormat__" (through `dxgi`, when given)
//   set pixel format, channel type and colour space;
// - "KTXastcDecodeMode" only tells a GPU decoder which precision it may use:
//   the blocks stay as they are, so it changes nothing here.
// The first entry of a key counts; unknown keys are ignored.
void ApplyKTXKeyValues(CZYNTextureHeader& header, const std::vector<SKTXKeyValue>& entries,
                       KTXDXGIResolver dxgi = nullptr);

// Orientation flags (1 x left, 2 y up, 4 z out) of a "KTXorientation" value.
// Reads both forms: "S=r,T=d,R=i" (KTX 1.1, any subset of the axes in any
// order) and "rdi" (KTX 2.0, by position). An axis that the value does not
// name keeps its default (right, down, in), so "S=r" of a one-row texture
// stays y down.
uint32_t ParseKTXOrientationValue(const std::string& value);

// The "KTXorientation" value of a texture: "S=r,T=d" style for KTX 1.1, "rd"
// style for KTX 2.0; the y axis only when the file declares a height (the
// texture is not IsOneDimensionalTexture), the z axis only when the depth is
// above 1.
std::string MakeKTXOrientationValue(const CZYNTextureHeader& header, bool ktx2);

// Appends one complete pair (size field, key, NUL, value bytes, padding).
void AppendKTXKeyValue(std::vector<uint8_t>& out, const std::string& key, const void* value,
                       size_t valueSize);
// The same with a text value, written with its terminating NUL.
void AppendKTXKeyValue(std::vector<uint8_t>& out, const std::string& key, const std::string& text);

// The library's own identification for the "KTXwriter" key.
extern const char* const kKTXWriterName;

// Appends one pair to out: which 0 gives "KTXorientation", which 1 with ktx2
// "KTXwriter"; any other combination appends an empty pair (size 0, no key).
void BuildKTXKeyValue(const CZYNTextureHeader& header, uint32_t which, std::vector<uint8_t>& out,
                      bool ktx2);

} // namespace zyntexture
