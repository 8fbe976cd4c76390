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

} // namespace zyntexture
