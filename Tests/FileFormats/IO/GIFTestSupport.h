// GIF files built in the tests, byte by byte: a logical screen, colour
// tables, one frame and its LZW codes. The codes come from a plain LZW
// encoder (a clear code when the table is full, as ImageMagick writes them)
// or, for a frame of one colour, straight from the string lengths (after
// the table fills, the longest string again and again without a clear), so
// that a flat picture of billions of pixels takes a second to build.
#pragma once

#include "Core/ByteOrder.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace iotest {

using CRgb = std::array<uint8_t, 3>;

struct SGifFrame {
    SGifFrame() = default;
    SGifFrame(uint16_t x, uint16_t y, uint16_t w, uint16_t h, std::vector<uint8_t> indices = {})
        : X(x), Y(y), Width(w), Height(h), Indices(std::move(indices))
    {
    }

    uint16_t X = 0, Y = 0, Width = 0, Height = 0;
    // Width x Height indices, rows top to bottom; unused for a flat frame.
    std::vector<uint8_t> Indices;
    std::optional<uint8_t> FlatIndex;
    std::vector<CRgb> LocalTable; // empty: none
    bool Interlaced = false;
    std::optional<uint8_t> Transparent;
    uint8_t MinCodeSize = 8;
    // false: once the table is full the codes go on without a clear code.
    bool ClearWhenFull = true;
};

struct SGif {
    SGif() = default;
    SGif(uint16_t w, uint16_t h, std::vector<CRgb> globalTable, uint8_t background = 0, SGifFrame frame = {})
        : Width(w), Height(h), GlobalTable(std::move(globalTable)), Background(background), Frame(std::move(frame))
    {
    }

    uint16_t Width = 0, Height = 0;
    std::vector<CRgb> GlobalTable; // empty: none
    uint8_t Background = 0;
    // A comment block before the frame makes the file at least this long.
    size_t PadTo = 0;
    SGifFrame Frame;
};

namespace gifdetail {

constexpr uint32_t kNoCode = 0xFFFFFFFF;
constexpr uint32_t kMaxEntries = 4096; // codes of up to 12 bits

// Packs codes as a decoder reads them: it knows a code's width only from
// the entries it has added, one code behind the encoder.
class CCodePacker {
public:
    explicit CCodePacker(uint8_t minCodeSize) : m_Min(minCodeSize) { Reset(); }

    void Put(uint32_t code)
    {
        m_Bits |= uint64_t(code) << m_Count;
        m_Count += m_Size;
        while (m_Count >= 8) {
            Bytes.push_back(uint8_t(m_Bits));
            m_Bits >>= 8;
            m_Count -= 8;
        }
        const uint32_t clear = 1u << m_Min;
        if (code == clear) {
            Reset();
            return;
        }
        if (m_HasPrevious && m_Next < kMaxEntries && ++m_Next >= (1u << m_Size) && m_Size < 12)
            ++m_Size;
        m_HasPrevious = true;
    }
    void Finish()
    {
        if (m_Count > 0)
            Bytes.push_back(uint8_t(m_Bits));
        m_Bits = 0;
        m_Count = 0;
    }
    // Entries the decoder holds before the next code.
    uint32_t Next() const { return m_Next; }

    std::vector<uint8_t> Bytes;

private:
    void Reset()
    {
        m_Size = m_Min + 1u;
        m_Next = (1u << m_Min) + 2;
        m_HasPrevious = false;
    }

    uint8_t m_Min;
    uint32_t m_Size = 0, m_Next = 0;
    bool m_HasPrevious = false;
    uint64_t m_Bits = 0;
    uint32_t m_Count = 0;
};

// The classic encoder: the longest string in the table, then a new entry of
// it and the next index; once the table holds 4096 entries, a clear code or
// (clearWhenFull false) no more entries.
inline std::vector<uint8_t> EncodeLzw(const std::vector<uint8_t>& indices, uint8_t minCodeSize, bool clearWhenFull)
{
    const uint32_t clear = 1u << minCodeSize, entries = kMaxEntries;
    // (prefix code, index) -> code, valid only for the current generation of the table.
    std::vector<uint32_t> table(size_t(entries) * 256, 0);
    uint32_t generation = 1, next = clear + 2;
    CCodePacker packer(minCodeSize);
    packer.Put(clear);
    uint32_t string = kNoCode;
    for (uint8_t index : indices) {
        if (string == kNoCode) {
            string = index;
            continue;
        }
        const uint32_t slot = table[size_t(string) * 256 + index];
        if (slot >> 16 == generation) {
            string = slot & 0xFFFF;
            continue;
        }
        packer.Put(string);
        if (next < entries) {
            table[size_t(string) * 256 + index] = generation << 16 | next++;
        } else if (clearWhenFull) {
            packer.Put(clear);
            next = clear + 2;
            if (++generation == 0x10000) {
                std::fill(table.begin(), table.end(), 0);
                generation = 1;
            }
        }
        string = index;
    }
    if (string != kNoCode)
        packer.Put(string);
    packer.Put(clear + 1);
    packer.Finish();
    return packer.Bytes;
}

// count pixels of one index: strings of 1, 2, 3... pixels, each the new
// entry it makes, then the longest again and again, then what is left.
inline std::vector<uint8_t> EncodeFlatLzw(uint8_t index, uint64_t count, uint8_t minCodeSize)
{
    const uint32_t clear = 1u << minCodeSize, entries = kMaxEntries;
    CCodePacker packer(minCodeSize);
    packer.Put(clear);
    // Code clear + k is the string of k pixels (k >= 2) once the decoder made it.
    const auto codeOf = [&](uint64_t length) { return length == 1 ? uint32_t(index) : uint32_t(clear + length); };
    uint64_t longest = 0;
    while (count > 0) {
        // The next entry, one pixel longer, is the code one past the table.
        const uint64_t length = std::min<uint64_t>(packer.Next() < entries ? longest + 1 : longest, count);
        packer.Put(codeOf(length));
        longest = std::max(longest, length);
        count -= length;
    }
    packer.Put(clear + 1);
    packer.Finish();
    return packer.Bytes;
}

inline void AppendTable(std::vector<uint8_t>& b, const std::vector<CRgb>& table)
{
    for (const CRgb& c : table)
        b.insert(b.end(), c.begin(), c.end());
}

// The flag bits of a table, which holds 2 << bits entries.
inline uint8_t TableBits(const std::vector<CRgb>& table)
{
    uint8_t bits = 0;
    while ((size_t(2) << bits) < table.size())
        ++bits;
    return bits;
}

inline std::vector<CRgb> PaddedTable(std::vector<CRgb> table)
{
    table.resize(size_t(2) << TableBits(table), CRgb{0, 0, 0});
    return table;
}

// The frame's rows in file order: as given, or in the four interlace passes.
inline std::vector<uint8_t> RowsInFileOrder(const SGifFrame& f)
{
    if (!f.Interlaced)
        return f.Indices;
    std::vector<uint8_t> out;
    out.reserve(f.Indices.size());
    const uint32_t starts[4] = {0, 4, 2, 1}, steps[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (uint32_t y = starts[pass]; y < f.Height; y += steps[pass])
            out.insert(out.end(), f.Indices.begin() + std::ptrdiff_t(y) * f.Width,
                       f.Indices.begin() + std::ptrdiff_t(y + 1) * f.Width);
    return out;
}

} // namespace gifdetail

// The GIF file of `gif`; tables are padded with black to a power of two.
inline std::vector<uint8_t> GifBytes(const SGif& gif)
{
    using namespace gifdetail;
    const SGifFrame& f = gif.Frame;
    std::vector<uint8_t> b = {'G', 'I', 'F', '8', '9', 'a'};
    zyntexture::AppendU16(b, gif.Width);
    zyntexture::AppendU16(b, gif.Height);
    const std::vector<CRgb> global = PaddedTable(gif.GlobalTable);
    b.push_back(gif.GlobalTable.empty() ? 0 : uint8_t(0x80 | TableBits(global) << 4 | TableBits(global)));
    b.push_back(gif.Background);
    b.push_back(0);
    if (!gif.GlobalTable.empty())
        AppendTable(b, global);
    if (gif.PadTo > b.size()) {
        b.insert(b.end(), {0x21, 0xFE});
        while (b.size() + 256 + 40 <= gif.PadTo) {
            b.push_back(255);
            b.resize(b.size() + 255, 'x');
        }
        b.push_back(0);
    }
    if (f.Transparent)
        b.insert(b.end(), {0x21, 0xF9, 4, 1, 0, 0, *f.Transparent, 0});
    b.push_back(0x2C);
    for (uint32_t v : {f.X, f.Y, f.Width, f.Height})
        zyntexture::AppendU16(b, v);
    const std::vector<CRgb> local = PaddedTable(f.LocalTable);
    b.push_back(uint8_t((f.LocalTable.empty() ? 0 : 0x80 | TableBits(local)) | (f.Interlaced ? 0x40 : 0)));
    if (!f.LocalTable.empty())
        AppendTable(b, local);
    b.push_back(f.MinCodeSize);
    const std::vector<uint8_t> codes =
        f.FlatIndex ? EncodeFlatLzw(*f.FlatIndex, uint64_t(f.Width) * f.Height, f.MinCodeSize)
                    : EncodeLzw(RowsInFileOrder(f), f.MinCodeSize, f.ClearWhenFull);
    for (size_t at = 0; at < codes.size(); at += 255) {
        const size_t n = std::min<size_t>(255, codes.size() - at);
        b.push_back(uint8_t(n));
        b.insert(b.end(), codes.begin() + std::ptrdiff_t(at), codes.begin() + std::ptrdiff_t(at + n));
    }
    b.push_back(0);
    b.push_back(0x3B);
    return b;
}

// Pictures that compress as well as real drawings do. Each fills its canvas.

// One colour, #336699.
inline SGif FlatGif(uint16_t w, uint16_t h)
{
    SGif gif(w, h, {{0x33, 0x66, 0x99}, {0, 0, 0}}, 0, SGifFrame(0, 0, w, h));
    gif.Frame.FlatIndex = 0;
    gif.Frame.MinCodeSize = 2;
    return gif;
}

// Black lines on white: the diagonal from the top left and a circle about
// the middle, one pixel wide.
inline SGif LineDrawingGif(uint16_t w, uint16_t h)
{
    SGif gif(w, h, {{255, 255, 255}, {0, 0, 0}}, 0, SGifFrame(0, 0, w, h, std::vector<uint8_t>(size_t(w) * h, 0)));
    gif.Frame.MinCodeSize = 2;
    std::vector<uint8_t>& p = gif.Frame.Indices;
    const int64_t cx = w / 2, cy = h / 2, r = std::min(w, h) / 2 - std::min(w, h) / 60;
    for (int64_t y = 0; y < h; ++y) {
        uint8_t* row = p.data() + size_t(y) * w;
        row[h > 1 ? size_t(y * (w - 1) / (h - 1)) : 0] = 1;
        const int64_t dy = y - cy;
        if (dy * dy <= r * r) {
            int64_t dx = 0;
            while ((dx + 1) * (dx + 1) + dy * dy <= r * r)
                ++dx;
            row[size_t(cx - dx)] = row[size_t(cx + dx)] = 1;
        }
    }
    return gif;
}

// Four colours: a red rectangle and a blue disc on white, crossed by a black
// diagonal from the bottom left.
inline SGif FourColourGif(uint16_t w, uint16_t h)
{
    SGif gif(w, h, {{255, 255, 255}, {255, 0, 0}, {0, 0, 255}, {0, 0, 0}}, 0,
             SGifFrame(0, 0, w, h, std::vector<uint8_t>(size_t(w) * h, 0)));
    gif.Frame.MinCodeSize = 2;
    std::vector<uint8_t>& p = gif.Frame.Indices;
    const int64_t cx = w * 2 / 3, cy = h * 5 / 8, r = h / 3;
    for (int64_t y = 0; y < h; ++y) {
        uint8_t* row = p.data() + size_t(y) * w;
        if (y >= h / 40 && y < h / 2)
            std::fill(row + w / 60, row + w / 2, uint8_t(1));
        for (int64_t x = std::max<int64_t>(0, cx - r); x < std::min<int64_t>(w, cx + r); ++x)
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r)
                row[x] = 2;
        row[h > 1 ? size_t((h - 1 - y) * (w - 1) / (h - 1)) : 0] = 3;
    }
    return gif;
}

// Pixels at random on a table of 256 colours: the LZW table fills every few
// thousand pixels.
inline SGif NoiseGif(uint16_t w, uint16_t h, bool clearWhenFull)
{
    std::vector<CRgb> table(256);
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = {uint8_t(i), uint8_t(i * 3), uint8_t(255 - i)};
    SGif gif(w, h, table, 0, SGifFrame(0, 0, w, h, std::vector<uint8_t>(size_t(w) * h)));
    uint32_t state = 12345;
    for (uint8_t& index : gif.Frame.Indices) {
        state = state * 1103515245u + 12345u;
        index = uint8_t(state >> 23);
    }
    gif.Frame.ClearWhenFull = clearWhenFull;
    return gif;
}

} // namespace iotest
