// The bytes of an image file in order, read a block at a time, for the
// decoders that read the file themselves (TGA, PSD, Radiance HDR): every
// read says whether the file held the bytes asked for, so that a decoder
// tells a file cut short from one that is malformed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include <sys/types.h>

namespace zyntexture {

class CByteSource {
public:
    // The size bytes of file from position start.
    CByteSource(FILE* file, off_t start, uint64_t size) : m_File(file), m_Start(start), m_Size(size) {}

    // Continues at byte `at` of the image; false when the file cannot seek.
    bool Seek(uint64_t at);

    // The bytes not yet read.
    uint64_t Left() const { return m_Size - m_Used + (m_End - m_Next); }

    // False when the file ends first.
    bool Read(uint8_t* out, size_t n);

    bool ReadByte(uint8_t& out)
    {
        if (m_Next == m_End && !Refill())
            return false;
        out = m_Buffer[m_Next++];
        return true;
    }

    // Passes over n bytes; false (nothing passed) when the file holds fewer.
    bool Skip(uint64_t n);

private:
    bool Refill();

    static constexpr size_t kBlock = 64 * 1024;
    FILE* m_File;
    off_t m_Start;
    uint64_t m_Size;
    uint64_t m_Used = 0; // bytes taken from the file into the buffer
    std::vector<uint8_t> m_Buffer;
    size_t m_Next = 0, m_End = 0;
};

} // namespace zyntexture
