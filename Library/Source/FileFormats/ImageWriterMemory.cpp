#include "FileFormats/ImageWriterMemory.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace zyntexture {

// Keeps the bytes after it aligned as malloc's are.
struct alignas(std::max_align_t) CImageWriterMemory::SBlock {
    SBlock* Previous;
    SBlock* Next;
    CImageWriterMemory* Owner; // null when made outside every scope
    size_t Bytes;
};

namespace {

using SBlock = CImageWriterMemory::SBlock;

thread_local CImageWriterMemory* tInnermost = nullptr;

SBlock* HeaderOf(void* block)
{
    return static_cast<SBlock*>(block) - 1;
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
    if (bytes > std::numeric_limits<size_t>::max() - sizeof(SBlock))
        throw std::bad_alloc();
    auto* header = static_cast<SBlock*>(::operator new(sizeof(SBlock) + bytes));
    CImageWriterMemory* owner = tInnermost;
    *header = {nullptr, owner ? owner->m_Held : nullptr, owner, bytes};
    if (owner) {
        if (owner->m_Held)
            owner->m_Held->Previous = header;
        owner->m_Held = header;
    }
    return header + 1;
}

// A fresh block and a copy: the old one stays whole until the new one exists.
void* ImageWriterReallocate(void* block, size_t bytes)
{
    if (!block)
        return ImageWriterAllocate(bytes);
    void* moved = ImageWriterAllocate(bytes);
    std::memcpy(moved, block, std::min(bytes, HeaderOf(block)->Bytes));
    ImageWriterFree(block);
    return moved;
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
    else if (header->Owner)
        header->Owner->m_Held = header->Next;
    ::operator delete(header);
}

} // namespace zyntexture
