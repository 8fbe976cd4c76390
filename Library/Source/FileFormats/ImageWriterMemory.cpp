#include "FileFormats/ImageWriterMemory.h"

#include "FileFormats/ImageCodecBlocks.h"

#include <cstdlib>
#include <limits>
#include <new>

namespace zyntexture {
namespace {

using SBlock = CImageWriterMemory::SBlock;

thread_local CImageWriterMemory* tInnermost = nullptr;

SBlock* HeaderOf(void* block)
{
    return static_cast<SBlock*>(block) - 1;
}

// The block whose header is at `header` (null for a new one), grown or
// moved: throws std::bad_alloc when it cannot be, `header` then still whole.
SBlock* ResizeWriterBlock(SBlock* header, size_t bytes)
{
    if (bytes > std::numeric_limits<size_t>::max() - sizeof(SBlock))
        throw std::bad_alloc();
    void* resized = ReallocateImageCodecBlock(header, sizeof(SBlock) + bytes);
    if (!resized)
        throw std::bad_alloc();
    return static_cast<SBlock*>(resized);
}

// Makes the block's neighbours in its ring point at where it now lives.
void Relink(SBlock* header) noexcept
{
    if (header->Next) {
        header->Next->Previous = header;
        header->Previous->Next = header;
    }
}

} // namespace

CImageWriterMemory::CImageWriterMemory() noexcept : m_Held{&m_Held, &m_Held}, m_Outer(tInnermost)
{
    tInnermost = this;
}

CImageWriterMemory::~CImageWriterMemory()
{
    while (m_Held.Next != &m_Held)
        ImageWriterFree(m_Held.Next + 1);
    tInnermost = m_Outer;
}

void* ImageWriterAllocate(size_t bytes)
{
    SBlock* header = ResizeWriterBlock(nullptr, bytes);
    if (CImageWriterMemory* owner = tInnermost)
        *header = {&owner->m_Held, owner->m_Held.Next};
    else
        *header = {nullptr, nullptr};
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
    if (header->Next) {
        header->Previous->Next = header->Next;
        header->Next->Previous = header->Previous;
    }
    std::free(header);
}

} // namespace zyntexture
