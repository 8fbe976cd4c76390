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

// Writes a file through `write` as one transaction. The target is resolved
// first: symbolic links are followed to the file they name. A regular file (or
// a name not yet taken) is written as a new temporary file in the real
// target's folder and renamed over it only when `write` returned true and every
// byte reached the file; on failure the temporary is removed and an existing
// file is left untouched. A character device or FIFO is written directly (no
// temporary, no rename), so /dev/null discards and a full device reports its
// error. A directory, socket or block device is refused before anything is
// written. `mode` is accepted for symmetry with the stream API; the file is
// always written as bytes. Standard-library runtime errors thrown while writing
// become false; std::bad_alloc is passed on after the temporary is removed.
// While a temporary exists, RemoveSaveTemporaries removes it, for a program
// that wires that call to its termination signals. Temporaries of the same
// target left by a process that no longer exists (killed by SIGKILL) are
// removed first. When error is given it receives the cause of a failure on
// the file's side.
[[nodiscard]]
bool SaveFileTransaction(const std::string& utf8Path, std::ios::openmode mode,
                         const std::function<bool(std::ostream&)>& write, SSaveError* error = nullptr);

// Whether a file name (without folder) is one of the transaction's temporary
// files, which are named ".<target>.<pid>-<n>.zyntmp" (or ".<pid>-<n>.zyntmp"
// when the target's name leaves no room): hidden, and recognisable by a later
// run or a clean-up script.
bool IsSaveTemporaryName(const std::string& fileName);

} // namespace zyntexture
