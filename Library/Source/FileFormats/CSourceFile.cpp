#include "ZYNTexLib/Texture.h"
#include "ZYNTexLib/WorkerPool.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace zyntexture {
namespace {

constexpr uint64_t kBytesPerLine = 32;
// Below this the text is made on the calling thread: jobs would cost more.
constexpr uint64_t kParallelThreshold = 16384;

// Appends "0x??," per byte with a line end after every 32nd byte of the run.
void FormatHexBytes(const uint8_t* data, uint64_t count, std::string& out)
{
    out.reserve(out.size() + count / kBytesPerLine + 5 * count);
    for (uint64_t i = 0; i < count; ++i) {
        fmt::format_to(std::back_inserter(out), "{:#04x},", data[i]);
        if (i % kBytesPerLine == kBytesPerLine - 1)
            out += '\n';
    }
}

void WriteWordLine(std::ostream& stream, uint32_t value)
{
    stream << fmt::format("{:#04x}, {:#04x}, {:#04x}, {:#04x},\n", value & 0xFF, (value >> 8) & 0xFF,
                          (value >> 16) & 0xFF, value >> 24);
}

// The 52 header bytes as a ZYN file stores them.
std::vector<uint8_t> HeaderBytes(const SZYNV3Header& h)
{
    std::vector<uint8_t> bytes(kZYNV3HeaderSize);
    uint8_t* p = bytes.data();
    const auto put32 = [&p](uint32_t v) { std::memcpy(p, &v, 4); p += 4; };
    put32(h.Version);
    put32(h.Flags);
    std::memcpy(p, &h.PixelFormat, 8);
    p += 8;
    for (uint32_t v : {h.ColourSpace, h.ChannelType, h.Height, h.Width, h.Depth, h.NumArrayMembers, h.NumFaces,
                       h.NumMIPMaps, h.MetaDataSize})
        put32(v);
    return bytes;
}

// The data as text. Large data is cut into chunks for the pool; chunks are
// whole lines, so the text is the same whatever the number of threads.
void WriteDataText(std::ostream& stream, const uint8_t* data, uint64_t length)
{
    CWorkerPool& pool = CWorkerPool::GetInstance();
    const uint64_t threads = pool.GetThreadCount();
    if (threads < 2 || length <= kParallelThreshold) {
        std::string text;
        FormatHexBytes(data, length, text);
        stream << text;
        return;
    }
    const uint64_t lines = (length + kBytesPerLine - 1) / kBytesPerLine;
    const uint64_t chunk = (lines + threads - 1) / threads * kBytesPerLine;
    std::vector<std::string> texts(threads);
    uint64_t position = 0;
    for (uint64_t i = 0; i < threads; ++i) {
        const uint64_t n = std::min(length - position, chunk);
        pool.Submit([data, position, n, &text = texts[i]] { FormatHexBytes(data + position, n, text); });
        position += n;
    }
    pool.WaitForMyJobs();
    for (const std::string& text : texts)
        stream << text;
}

} // namespace

bool CZYNTexture::WriteCHeaderFile(std::ostream& stream, const std::string& name) const
{
    if (Data.empty())
        return false;
    stream << "/**********************************************************\n"
           << " * " << "ZYNTexLib v5.3.0" << "\n"
           << " **********************************************************/\n\n"
           << "static const unsigned char " << name << "[] = {\n";

    stream << "\n/* ZYNV3 Header */\n";
    const std::vector<uint8_t> header = HeaderBytes(Header);
    for (size_t i = 0; i < header.size(); ++i)
        stream << fmt::format("{:#04x},", header[i]) << ((i % 4 == 3) ? "\n" : "");

    if (Header.MetaDataSize != 0) {
        stream << "\n/* Meta Data */\n";
        for (const auto& owner : MetaData)
            for (const auto& entry : owner.second) {
                const MetaDataBlock& block = entry.second;
                WriteWordLine(stream, block.FourCC);
                WriteWordLine(stream, block.Key);
                WriteWordLine(stream, block.DataSize);
                for (uint32_t i = 0; i < block.DataSize && i < block.Data.size(); ++i)
                    stream << fmt::format("{:#04x},", block.Data[i]) << ((i % 32 == 31) ? "\n" : "");
                stream << "\n";
            }
    }

    stream << "\n/* Texture Data */\n";
    const uint64_t length = std::min<uint64_t>(GetDataSize(), Data.size());
    WriteDataText(stream, Data.data(), length);
    stream << "};\n";
    return bool(stream);
}

} // namespace zyntexture
