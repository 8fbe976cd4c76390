/*
 * Read and Skip take bytes from a block buffer that Refill loads from the file, never past size
 * bytes; Seek empties the buffer and moves the file. m_Used counts bytes already taken from the
 * file, so buffered bytes are included in it.
 */
#include "FileFormats/ByteSource.h"

#include <algorithm>
#include <cstring>

namespace zyntexture {

bool CByteSource::Seek(uint64_t at)
{
    m_Next = m_End = 0;
    // A target past the end is clamped to the end, where the next read fails.
    m_Used = std::min(at, m_Size);
    return fseeko(m_File, m_Start + off_t(m_Used), SEEK_SET) == 0;
}

bool CByteSource::Read(uint8_t* out, size_t n)
{
    while (n > 0) {
        if (m_Next == m_End && !Refill())
            return false;
        const size_t part = std::min(n, m_End - m_Next);
        std::memcpy(out, m_Buffer.data() + m_Next, part);
        m_Next += part;
        out += part;
        n -= part;
    }
    return true;
}

bool CByteSource::Skip(uint64_t n)
{
    const uint64_t buffered = m_End - m_Next;
    if (n <= buffered) {
        m_Next += size_t(n);
        return true;
    }
    if (n > Left())
        return false;
    // m_Used already includes the buffered bytes: with 10 buffered, m_Used 100 and n 30, the seek
    // goes to 120.
    return Seek(m_Used + (n - buffered));
}

bool CByteSource::Refill()
{
    const size_t want = size_t(std::min<uint64_t>(kBlock, m_Size - m_Used));
    m_Buffer.resize(kBlock);
    m_Next = 0;
    // A short fread leaves fewer bytes; zero makes Refill report the end.
    m_End = want > 0 ? std::fread(m_Buffer.data(), 1, want, m_File) : 0;
    m_Used += m_End;
    return m_End > 0;
}

} // namespace zyntexture
