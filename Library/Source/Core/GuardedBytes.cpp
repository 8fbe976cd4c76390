/*
 * Copies a byte span into fresh anonymous pages so its last byte sits right before an inaccessible
 * page, so any read past the end faults at once; the destructor unmaps the whole mapping.
 */
#include "Core/GuardedBytes.h"

#include <cstring>
#include <new>

#include <sys/mman.h>
#include <unistd.h>

namespace zyntexture {

CGuardedBytes::CGuardedBytes(std::span<const unsigned char> bytes) : m_Size(bytes.size())
{
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    const size_t readable = (bytes.size() + page - 1) / page * page;
    m_PageBytes = readable + page;
    m_Pages = mmap(nullptr, m_PageBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m_Pages == MAP_FAILED) {
        m_Pages = nullptr;
        throw std::bad_alloc();
    }
    unsigned char* pages = static_cast<unsigned char*>(m_Pages);
    if (mprotect(pages + readable, page, PROT_NONE) != 0) {
        munmap(m_Pages, m_PageBytes);
        m_Pages = nullptr;
        throw std::bad_alloc();
    }
    // With 4096-byte pages and 10 bytes, readable is 4096 and the copy starts at offset 4086; with
    // no bytes, the start is the guard page itself.
    m_Start = pages + readable - bytes.size();
    if (!bytes.empty())
        std::memcpy(m_Start, bytes.data(), bytes.size());
}

CGuardedBytes::~CGuardedBytes()
{
    if (m_Pages)
        munmap(m_Pages, m_PageBytes);
}

} // namespace zyntexture
