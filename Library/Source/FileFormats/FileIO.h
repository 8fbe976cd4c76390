// Small helpers shared by the readers and writers: exact reads from C files,
// the number of bytes a file still holds, and saving through a temporary file
// so that a failed writer never leaves a partial or truncated file behind.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <ios>
#include <iosfwd>
#include <string>

namespace zyntexture {

// Reads exactly size bytes; false on a short read (size 0 always succeeds).
bool ReadExact(FILE* file, void* out, uint64_t size);

// Bytes from the current position to the end of the file; 0 when the file
// cannot be measured. The position is left where it was.
uint64_t BytesLeftInFile(FILE* file);

// Writes a file through `write` as one transaction: the stream is a new
// temporary file in the target's folder (opened with `mode`, which always
// includes output), renamed over the target only when `write` returned true
// and the stream reports no error. On failure the temporary is removed and an
// existing file at the target is left untouched. Standard-library runtime
// errors thrown while writing become false; std::bad_alloc is passed on after
// the temporary is removed.
bool SaveFileTransaction(const std::string& utf8Path, std::ios::openmode mode,
                         const std::function<bool(std::ostream&)>& write);

} // namespace zyntexture
