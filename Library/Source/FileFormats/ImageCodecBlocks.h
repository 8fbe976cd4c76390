// Where the blocks of stb_image and stb_image_write come from: malloc and
// realloc, through one point at which a test can fail any of them
// (SetImageCodecAllocationFailureForTesting), as operator new's can be.
#pragma once

#include <cstddef>

namespace zyntexture {

// realloc(block, bytes), malloc for a null block: null when memory runs out,
// the block then unchanged and still the caller's.
[[nodiscard]] void* ReallocateImageCodecBlock(void* block, size_t bytes) noexcept;

} // namespace zyntexture
