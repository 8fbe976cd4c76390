// Scanline OpenEXR files of one flat colour at any size. The OpenEXR library
// writes one chunk of the colour (and one for a shorter last chunk); the file
// repeats it for every chunk, as the library itself would write it, so a
// picture of any size costs the time of two chunks.
#pragma once

#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfOutputFile.h>
#include <ImfStdIO.h>
#include <half.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace zyntest {

struct SFlatEXRChannel {
    const char* Name;
    float Value;
};

// Scan lines per chunk of the compressions the flat files use.
inline uint32_t EXRLinesPerChunk(Imf::Compression compression)
{
    switch (compression) {
    case Imf::ZIP_COMPRESSION: return 16;
    case Imf::DWAA_COMPRESSION: return 32;
    case Imf::DWAB_COMPRESSION: return 256;
    default: return 1;
    }
}

// The bytes of a w x h file of half channels, written by the library.
inline std::vector<uint8_t> WriteFlatEXR(uint32_t w, uint32_t h, Imf::Compression compression,
                                         const std::vector<SFlatEXRChannel>& channels)
{
    Imf::Header header{int(w), int(h)};
    header.compression() = compression;
    std::vector<std::vector<half>> rows(channels.size());
    Imf::FrameBuffer frame;
    for (size_t c = 0; c < channels.size(); ++c) {
        header.channels().insert(channels[c].Name, Imf::Channel(Imf::HALF));
        rows[c].assign(w, half(channels[c].Value));
        // Every line reads the same row.
        frame.insert(channels[c].Name, Imf::Slice(Imf::HALF, reinterpret_cast<char*>(rows[c].data()), sizeof(half), 0));
    }
    Imf::StdOSStream stream;
    {
        Imf::OutputFile file(stream, header);
        file.setFrameBuffer(frame);
        file.writePixels(int(h));
    }
    const std::string s = stream.str();
    return std::vector<uint8_t>(s.begin(), s.end());
}

// Where the offset table of a file of one chunk starts: its only entry points
// just past itself. 0 when there is none.
inline size_t OnlyChunkEntry(const std::vector<uint8_t>& b)
{
    for (size_t at = 8; at + 16 <= b.size(); ++at) {
        uint64_t offset = 0;
        std::memcpy(&offset, &b[at], 8);
        if (offset == at + 8)
            return at;
    }
    return 0;
}

// Where the value of a header attribute starts, found by its name and type;
// 0 when the header has none.
inline size_t EXRAttributeValue(const std::vector<uint8_t>& bytes, const std::string& name, const std::string& type)
{
    const std::string key = name + std::string(1, '\0') + type + std::string(1, '\0');
    const auto at = std::search(bytes.begin(), bytes.end(), key.begin(), key.end());
    return at == bytes.end() ? 0 : size_t(at - bytes.begin()) + key.size() + 4;
}

// A file with the header of headerSource, its windows made h lines high,
// whose chunks are copies of the chunk of chunkSource (of lastSource for the
// last one), each naming its first line: the sources are files of one chunk
// of `lines` lines. Empty when their chunks cannot be found.
inline std::vector<uint8_t> RepeatEXRChunk(const std::vector<uint8_t>& headerSource,
                                           const std::vector<uint8_t>& chunkSource,
                                           const std::vector<uint8_t>& lastSource, uint32_t h, uint32_t lines)
{
    const uint32_t chunks = (h + lines - 1) / lines;
    const size_t headerTable = OnlyChunkEntry(headerSource), table = OnlyChunkEntry(chunkSource),
                 lastTable = OnlyChunkEntry(lastSource);
    if (headerTable == 0 || table == 0 || lastTable == 0)
        return {};

    std::vector<uint8_t> out(headerSource.begin(), headerSource.begin() + std::ptrdiff_t(headerTable));
    const int32_t maxY = int32_t(h) - 1;
    for (const char* window : {"dataWindow", "displayWindow"}) {
        const size_t at = EXRAttributeValue(out, window, "box2i");
        if (at == 0)
            return {};
        std::memcpy(&out[at + 12], &maxY, 4);
    }
    uint64_t offset = out.size() + 8 * uint64_t(chunks);
    const size_t chunk = chunkSource.size() - table - 8, lastChunk = lastSource.size() - lastTable - 8;
    for (uint32_t i = 0; i < chunks; ++i) {
        out.insert(out.end(), reinterpret_cast<const uint8_t*>(&offset), reinterpret_cast<const uint8_t*>(&offset) + 8);
        offset += i + 1 < chunks ? chunk : lastChunk;
    }
    for (uint32_t i = 0; i < chunks; ++i) {
        const std::vector<uint8_t>& source = i + 1 < chunks ? chunkSource : lastSource;
        const size_t at = (i + 1 < chunks ? table : lastTable) + 8;
        const int32_t y = int32_t(i * lines);
        out.insert(out.end(), reinterpret_cast<const uint8_t*>(&y), reinterpret_cast<const uint8_t*>(&y) + 4);
        out.insert(out.end(), source.begin() + std::ptrdiff_t(at + 4), source.end());
    }
    return out;
}

// A w x h scanline file of the channels, each flat at its value; empty when
// the library's chunks cannot be found.
inline std::vector<uint8_t> FlatEXRFile(uint32_t w, uint32_t h, Imf::Compression compression,
                                        const std::vector<SFlatEXRChannel>& channels)
{
    const uint32_t lines = EXRLinesPerChunk(compression);
    const uint32_t lastLines = h - (h - 1) / lines * lines;
    const std::vector<uint8_t> full = WriteFlatEXR(w, std::min(h, lines), compression, channels);
    const std::vector<uint8_t> last =
        lastLines == std::min(h, lines) ? full : WriteFlatEXR(w, lastLines, compression, channels);
    return RepeatEXRChunk(full, full, last, h, lines);
}

} // namespace zyntest
