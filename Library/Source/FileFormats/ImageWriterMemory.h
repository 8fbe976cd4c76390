// Memory for stb_image_write, which allocates through C macros and, when a
// buffer cannot grow, only asserts and goes on writing into it. Its blocks
// come from malloc and realloc through functions that throw std::bad_alloc
// where those return null, so running out of memory leaves the writer before
// a byte lands past a buffer; each block is held by the scope of the encode
// that made it, which frees what the writer still held when the exception
// left it.
#pragma once

#include <cstddef>

namespace zyntexture {

// Holds the blocks allocated on this thread while it lives and frees those
// still held when it ends. Scopes nest: a block belongs to the innermost one.
class CImageWriterMemory {
public:
    CImageWriterMemory() noexcept;
    ~CImageWriterMemory();
    CImageWriterMemory(const CImageWriterMemory&) = delete;
    CImageWriterMemory& operator=(const CImageWriterMemory&) = delete;

    // Sits just before each block's bytes, which it keeps aligned as
    // malloc's are: the links of the ring of blocks its scope holds, both
    // null for a block made outside every scope.
    struct alignas(std::max_align_t) SBlock {
        SBlock* Previous;
        SBlock* Next;
    };

private:
    friend void* ImageWriterAllocate(size_t bytes);

    SBlock m_Held; // the ring's anchor: the newest block after it
    CImageWriterMemory* m_Outer;
};

// malloc, realloc and free for the writer. Allocate and Reallocate throw
// std::bad_alloc when memory runs out; the block given to Reallocate then
// stays valid and held. A block made with no scope on the thread is freed by
// Free alone.
void* ImageWriterAllocate(size_t bytes);
void* ImageWriterReallocate(void* block, size_t bytes);
void ImageWriterFree(void* block) noexcept;

} // namespace zyntexture
