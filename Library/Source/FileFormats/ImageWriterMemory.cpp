#include "FileFormats/ImageWriterMemory.h"

#include "FileFormats/ImageCodecBlocks.h"

#include <cstddef>
#include <cstdlib>
#include <limits>
#include <new>

namespace zyntexture {

// Keeps the bytes after it aligned as malloc's are.
struct alignas(std::max_align_t) CImageWriterMemory::SBlock {
    SBlock* Previous;
    SBlock* Next;
    SBlock** First; // the holding scope's list; null when made outside every scope
};

namespace {

using SBlock = CImageWriterMemory::SBlock;

thread_local CImageWriterMemory* tInnermost = nullptr;

SBlock* HeaderOf(void* block)
{
    return static_cast<SBlock*>(block) - 1;
}

// The header's block at `header`, grown or moved: throws std::bad_alloc when
// it cannot be, `header` then still whole.
SBlock* ResizeWriterBlock(SBlock* header, size_t bytes)
{
    if (bytes > std::numeric_limits<size_t>::max() - sizeof(SBlock))
        throw std::bad_alloc();
    void* resized = ReallocateImageCodecBlock(header, sizeof(SBlock) + bytes);
    if (!resized)
        throw std::bad_alloc();
    return static_cast<SBlock*>(resized);
}

// Makes the block's neighbours (or its scope, for the first) point at where
// it now lives.
void Relink(SBlock* header) noexcept
{
    if (header->Next)
        header->Next->Previous = header;
    if (header->Previous)
        header->Previous->Next = header;
    else if (header->First)
        *header->First = header;
}

} // namespace

CImageWriterMemory::CImageWriterMemory() noexcept : m_Outer(tInnermost)
{
    tInnermost = this;
}

CImageWriterMemory::~CImageWriterMemory()
{
    while (m_Held)
        ImageWriterFree(m_Held + 1);
    tInnermost = m_Outer;
}

void* ImageWriterAllocate(size_t bytes)
{
    SBlock* header = ResizeWriterBlock(nullptr, bytes);
    CImageWriterMemory* owner = tInnermost;
    *header = {nullptr, owner ? owner->m_Held : nullptr, owner ? &owner->m_Held : nullptr};
    Relink(header);
    return header + 1;
}

// realloc grows a block in place where it can, and moves the pages of a large
// one rather than copying them; on failure the block stays where it was, and
// so do its links.
void* ImageWriterReallocate(void* block, size_t bytes)
{
    if (!block)
        return ImageWriterAllocate(bytes);
    SBlock* header = ResizeWriterBlock(HeaderOf(block), bytes);
    Relink(header);
    return header + 1;
}

void ImageWriterFree(void* block) noexcept
{
    if (!block)
        return;
    SBlock* header = HeaderOf(block);
    if (header->Next)
        header->Next->Previous = header->Previous;
    if (header->Previous)
        header->Previous->Next = header->Next;
    else if (header->First)
        *header->First = header->Next;
    std::free(header);
}

} // namespace zyntexture
