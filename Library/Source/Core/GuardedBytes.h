// A copy of some bytes that ends where a page no one may read begins: a read
// past the last byte faults at once, even from a library the sanitizers do
// not see into. For tests that check a reader keeps a library within a file.
#pragma once

#include <cstddef>
#include <span>

namespace zyntexture {

class CGuardedBytes {
public:
    // Copies `bytes` onto pages of its own; throws std::bad_alloc when they
    // cannot be mapped.
    explicit CGuardedBytes(std::span<const unsigned char> bytes);
    ~CGuardedBytes();
    CGuardedBytes(const CGuardedBytes&) = delete;
    CGuardedBytes& operator=(const CGuardedBytes&) = delete;

    std::span<unsigned char> Bytes() const { return {m_Start, m_Size}; }

private:
    void* m_Pages = nullptr;
    size_t m_PageBytes = 0;
    unsigned char* m_Start = nullptr;
    size_t m_Size = 0;
};

} // namespace zyntexture
