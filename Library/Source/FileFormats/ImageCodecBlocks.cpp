/*
 * Routes every codec allocation through realloc, with a test hook that, once set and returning
 * true, makes the allocation fail with null instead.
 */
#include "FileFormats/ImageCodecBlocks.h"

#include "TestHooks.h"

#include <atomic>
#include <cstdlib>

namespace zyntexture {
namespace {

std::atomic<bool (*)()> gFailForTesting{nullptr};

} // namespace

void SetImageCodecAllocationFailureForTesting(bool (*fail)())
{
    gFailForTesting.store(fail, std::memory_order_relaxed);
}

void* ReallocateImageCodecBlock(void* block, size_t bytes) noexcept
{
    if (bool (*fail)() = gFailForTesting.load(std::memory_order_relaxed); fail && fail()) [[unlikely]]
        return nullptr;
    // A zero-byte request asks for one byte, so null is never a valid result for an empty block.
    return std::realloc(block, bytes ? bytes : 1);
}

} // namespace zyntexture
