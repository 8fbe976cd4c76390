#include "FileFormats/GIFDecoder.h"

#include "Core/ByteOrder.h"
#include "FileFormats/DecodedSizeLimit.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zyntexture {
namespace {

// ---------------------------------------------------------------------------
// The file's blocks up to the first frame's data.

struct SCursor {
    const uint8_t* P;
    const uint8_t* End;

    size_t Left() const { return size_t(End - P); }
    // The next n bytes, or null (nothing taken) when the file ends first.
    const uint8_t* Take(size_t n)
    {
        if (Left() < n)
            return nullptr;
        const uint8_t* at = P;
        P += n;
        return at;
    }
};

using CColourTable = std::vector<std::array<uint8_t, 3>>;

struct SFrame {
    uint32_t ScreenWidth = 0, ScreenHeight = 0, BackgroundIndex = 0;
    bool HasGlobalTable = false;
    CColourTable Global, Local;
    bool HasLocalTable = false;
    std::optional<uint32_t> Transparent; // from the last graphic control block before the frame
    uint32_t X = 0, Y = 0, Width = 0, Height = 0;
    bool Interlaced = false;
    uint32_t MinCodeSize = 0;
    const uint8_t* Data = nullptr; // the first sub-block of LZW codes
    const uint8_t* End = nullptr;  // the file's end

    const CColourTable& Table() const { return HasLocalTable ? Local : Global; }
};

// A table of 2 << (flags & 7) entries, when the flag byte's bit 7 says there is one.
bool ReadColourTable(SCursor& c, uint8_t flags, bool& present, CColourTable& table)
{
    present = (flags & 0x80) != 0;
    if (!present)
        return true;
    const size_t entries = size_t(2) << (flags & 7);
    const uint8_t* bytes = c.Take(entries * 3);
    if (!bytes)
        return false;
    table.resize(entries);
    for (size_t i = 0; i < entries; ++i)
        table[i] = {bytes[3 * i], bytes[3 * i + 1], bytes[3 * i + 2]};
    return true;
}

// Skips a chain of sub-blocks up to and including its empty one.
bool SkipSubBlocks(SCursor& c)
{
    for (;;) {
        const uint8_t* length = c.Take(1);
        if (!length || !c.Take(*length))
            return false;
        if (*length == 0)
            return true;
    }
}

// The logical screen, the graphic control block that applies to the first
// frame, and that frame's descriptor. Bytes between blocks that start none
// are passed over, as ImageMagick passes over them.
CResult ReadFrame(const uint8_t* file, size_t size, SFrame& f)
{
    SCursor c{file, file + size};
    const uint8_t* screen = c.Take(13);
    if (!screen)
        return FailTruncated("header");
    f.ScreenWidth = LoadU16(screen + 6);
    f.ScreenHeight = LoadU16(screen + 8);
    f.BackgroundIndex = screen[11];
    if (!ReadColourTable(c, screen[10], f.HasGlobalTable, f.Global))
        return FailTruncated("image data");
    for (;;) {
        const uint8_t* introducer = c.Take(1);
        if (!introducer)
            return FailTruncated("image data");
        if (*introducer == 0x3B)
            return FailInvalid("GIF without an image");
        if (*introducer == 0x21) {
            const uint8_t* label = c.Take(1);
            if (!label)
                return FailTruncated("image data");
            // A graphic control block: flags, delay, transparent index.
            if (*label == 0xF9 && c.Left() >= 5 && c.P[0] >= 4)
                f.Transparent = (c.P[1] & 1) ? std::optional<uint32_t>(c.P[4]) : std::nullopt;
            if (!SkipSubBlocks(c))
                return FailTruncated("image data");
            continue;
        }
        if (*introducer != 0x2C)
            continue;
        const uint8_t* d = c.Take(9);
        if (!d)
            return FailTruncated("image data");
        f.X = LoadU16(d);
        f.Y = LoadU16(d + 2);
        f.Width = LoadU16(d + 4);
        f.Height = LoadU16(d + 6);
        f.Interlaced = (d[8] & 0x40) != 0;
        if (!ReadColourTable(c, d[8], f.HasLocalTable, f.Local))
            return FailTruncated("image data");
        const uint8_t* minCodeSize = c.Take(1);
        if (!minCodeSize)
            return FailTruncated("image data");
        f.MinCodeSize = *minCodeSize;
        f.Data = c.P;
        f.End = c.End;
        return CResult::Success();
    }
}

// ---------------------------------------------------------------------------
// LZW codes, least significant bit first, in sub-blocks of up to 255 bytes.

class CCodeReader {
public:
    CCodeReader(const uint8_t* data, const uint8_t* end) : m_P(data), m_End(end) {}

    // The next code of `bits` bits; false at the end of the data (its empty
    // sub-block) or of the file (then Truncated()).
    bool Next(uint32_t bits, uint32_t& code)
    {
        while (m_Count < bits) {
            if (m_BlockLeft == 0) {
                if (m_P == m_End)
                    return Cut();
                m_BlockLeft = *m_P++;
                if (m_BlockLeft == 0)
                    return false;
            }
            if (m_P == m_End)
                return Cut();
            m_Bits |= uint32_t(*m_P++) << m_Count;
            m_Count += 8;
            --m_BlockLeft;
        }
        code = m_Bits & ((1u << bits) - 1);
        m_Bits >>= bits;
        m_Count -= bits;
        return true;
    }
    bool Truncated() const { return m_Truncated; }

private:
    bool Cut()
    {
        m_Truncated = true;
        return false;
    }

    const uint8_t* m_P;
    const uint8_t* m_End;
    uint32_t m_BlockLeft = 0;
    uint32_t m_Bits = 0, m_Count = 0;
    bool m_Truncated = false;
};

// The string table. A code's string is its prefix's string and its suffix;
// the lengths alone are enough to count pixels. Indices are the codes below
// the clear code, which for a minimum code size above 8 reach past any
// colour table: they are kept whole, so that such an index is found.
struct SLZWTable {
    static constexpr uint32_t kMaxEntries = 4096; // codes of up to 12 bits
    static constexpr uint32_t kMaxIndices = 2048; // below the clear code of a minimum code size of 11
    static constexpr uint16_t kNone = 0xFFFF;
    uint16_t Prefix[kMaxEntries];
    uint16_t Length[kMaxEntries];
    uint16_t Suffix[kMaxEntries];
    uint16_t First[kMaxEntries];
};

enum class ELZWEnd { Complete, Ended, Truncated, Invalid };

// Walks the codes of a frame of `pixels` pixels, handing each code, once its
// string is in the table, to sink.Take(table, code), which returns false
// once the frame is complete. The count pass and the decoding pass both walk
// through here, so they agree on every code.
template <class Sink>
ELZWEnd WalkLZW(const SFrame& f, SLZWTable& t, Sink& sink)
{
    const uint32_t clear = 1u << f.MinCodeSize, end = clear + 1;
    constexpr uint32_t kMaxBits = 12, entries = SLZWTable::kMaxEntries;
    for (uint32_t i = 0; i < clear; ++i) {
        t.Prefix[i] = SLZWTable::kNone;
        t.Length[i] = 1;
        t.Suffix[i] = t.First[i] = uint16_t(i);
    }
    CCodeReader reader(f.Data, f.End);
    uint32_t bits = f.MinCodeSize + 1, next = clear + 2, previous = SLZWTable::kNone;
    for (;;) {
        uint32_t code = 0;
        if (!reader.Next(bits, code))
            return reader.Truncated() ? ELZWEnd::Truncated : ELZWEnd::Ended;
        if (code == clear) {
            bits = f.MinCodeSize + 1;
            next = clear + 2;
            previous = SLZWTable::kNone;
            continue;
        }
        if (code == end)
            return ELZWEnd::Ended;
        if (previous == SLZWTable::kNone) {
            if (code >= clear)
                return ELZWEnd::Invalid;
        } else {
            // A code one past the table stands for the previous string and
            // that string's first index.
            if (code > next || (code == next && next >= entries))
                return ELZWEnd::Invalid;
            if (next < entries) {
                t.Prefix[next] = uint16_t(previous);
                t.Length[next] = uint16_t(t.Length[previous] + 1);
                t.First[next] = t.First[previous];
                t.Suffix[next] = code == next ? t.First[previous] : t.First[code];
                // Wider codes once the next entry needs them (from the start
                // for a minimum code size of 1, whose first entry is 4).
                if (++next >= (1u << bits) && bits < kMaxBits)
                    ++bits;
            }
        }
        if (!sink.Take(t, code))
            return ELZWEnd::Complete;
        previous = code;
    }
}

// Counts the pixels of the codes up to the frame's size.
struct SPixelCounter {
    uint64_t Wanted;
    uint64_t Counted = 0;

    bool Take(const SLZWTable& t, uint32_t code)
    {
        Counted += t.Length[code];
        return Counted < Wanted;
    }
};

// ---------------------------------------------------------------------------
// Decoding onto the canvas.

// The frame's rows in the order the file stores them: for an interlaced
// frame every 8th row from 0, every 8th from 4, every 4th from 2, every 2nd
// from 1.
class CRowOrder {
public:
    CRowOrder(uint32_t height, bool interlaced) : m_Height(height), m_Interlaced(interlaced) {}

    uint32_t Row() const { return m_Row; }
    void Advance()
    {
        if (!m_Interlaced) {
            ++m_Row;
            return;
        }
        static constexpr uint32_t kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
        m_Row += kStep[m_Pass];
        while (m_Row >= m_Height && m_Pass < 3) {
            ++m_Pass;
            m_Row = kStart[m_Pass];
        }
    }

private:
    uint32_t m_Height;
    bool m_Interlaced;
    uint32_t m_Pass = 0, m_Row = 0;
};

// RGBA of every index a frame can hold, 0 past its colour table.
using CIndexColours = std::array<uint32_t, SLZWTable::kMaxIndices>;

// Expands codes into one row of indices at a time and writes each full row,
// through the colour table, into the part of the canvas the frame covers.
class CFrameWriter {
public:
    CFrameWriter(const SFrame& f, uint32_t canvasWidth, uint32_t canvasHeight, const CIndexColours& rgba,
                 uint32_t tableEntries, uint8_t* canvas)
        : m_F(f), m_CanvasWidth(canvasWidth), m_CanvasHeight(canvasHeight), m_Rgba(rgba),
          m_TableEntries(tableEntries), m_Canvas(canvas), m_Order(f.Height, f.Interlaced), m_Indices(f.Width)
    {
    }

    bool Take(const SLZWTable& t, uint32_t code)
    {
        uint32_t n = t.Length[code];
        uint16_t* s = m_String + n;
        for (uint32_t c = code; c != SLZWTable::kNone; c = t.Prefix[c])
            *--s = t.Suffix[c];
        while (n > 0) {
            const uint32_t part = std::min(n, m_F.Width - m_Column);
            std::copy(s, s + part, m_Indices.data() + m_Column);
            m_Column += part;
            s += part;
            n -= part;
            if (m_Column == m_F.Width && !WriteRow())
                return false;
        }
        return true;
    }

    bool Complete() const { return m_Rows == m_F.Height; }
    // An index past the entries of the frame's colour table, when one was met.
    std::optional<uint32_t> IndexPastTable() const { return m_PastTable; }

private:
    // false once the frame's last row is written.
    bool WriteRow()
    {
        m_Column = 0;
        const uint16_t* indices = m_Indices.data();
        if (m_TableEntries < (1u << m_F.MinCodeSize) && !m_PastTable) {
            const uint16_t highest = *std::max_element(indices, indices + m_F.Width);
            if (highest >= m_TableEntries)
                m_PastTable = highest;
        }
        const uint64_t y = uint64_t(m_F.Y) + m_Order.Row();
        if (y < m_CanvasHeight && m_F.X < m_CanvasWidth) {
            const uint32_t visible = std::min(m_F.Width, m_CanvasWidth - m_F.X);
            uint8_t* out = m_Canvas + (y * m_CanvasWidth + m_F.X) * 4;
            for (uint32_t i = 0; i < visible; ++i)
                std::memcpy(out + 4 * i, &m_Rgba[indices[i]], 4);
        }
        m_Order.Advance();
        return ++m_Rows < m_F.Height;
    }

    const SFrame& m_F;
    uint32_t m_CanvasWidth, m_CanvasHeight;
    const CIndexColours& m_Rgba;
    uint32_t m_TableEntries;
    uint8_t* m_Canvas;
    CRowOrder m_Order;
    std::vector<uint16_t> m_Indices;
    uint32_t m_Column = 0, m_Rows = 0;
    std::optional<uint32_t> m_PastTable;
    uint16_t m_String[SLZWTable::kMaxEntries];
};

uint32_t PackRgba(const std::array<uint8_t, 3>& rgb, uint8_t alpha)
{
    const uint8_t bytes[4] = {rgb[0], rgb[1], rgb[2], alpha};
    uint32_t packed;
    std::memcpy(&packed, bytes, 4);
    return packed;
}

void FillPixels(uint8_t* p, uint32_t count, uint32_t rgba)
{
    for (uint32_t i = 0; i < count; ++i)
        std::memcpy(p + 4 * i, &rgba, 4);
}

// Fills the canvas outside the frame's visible rectangle [x0, x1) x [y0, y1).
void FillOutsideFrame(uint8_t* canvas, uint32_t width, uint32_t height, uint32_t x0, uint32_t x1, uint32_t y0,
                      uint32_t y1, uint32_t background)
{
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* row = canvas + uint64_t(y) * width * 4;
        if (y < y0 || y >= y1 || x0 == x1) {
            FillPixels(row, width, background);
        } else {
            FillPixels(row, x0, background);
            FillPixels(row + uint64_t(x1) * 4, width - x1, background);
        }
    }
}

std::string CoverText(uint64_t w, uint64_t h, uint64_t canvasWidth, uint64_t canvasHeight)
{
    return "the first frame covers " + std::to_string(w) + " x " + std::to_string(h) + " of the " +
           std::to_string(canvasWidth) + " x " + std::to_string(canvasHeight) + " canvas";
}

} // namespace

CResult DecodeGIF(const uint8_t* file, size_t size, CTextureBuffer& out, SGIFImage& image)
{
    SFrame f;
    if (CResult read = ReadFrame(file, size, f); !read.Ok())
        return read;
    if (f.Width == 0 || f.Height == 0)
        return FailInvalid("first frame of " + PixelsText(f.Width, f.Height));
    if (!f.HasLocalTable && !f.HasGlobalTable)
        return FailUnsupported("GIF variant without a colour table");
    if (f.MinCodeSize < 1 || f.MinCodeSize > 11)
        return FailInvalid("LZW minimum code size " + std::to_string(f.MinCodeSize));

    const auto table = std::make_unique<SLZWTable>();
    SPixelCounter counter{uint64_t(f.Width) * f.Height};
    switch (WalkLZW(f, *table, counter)) {
    case ELZWEnd::Complete: break;
    case ELZWEnd::Invalid: return FailInvalid("image data");
    default: return FailTruncated("image data");
    }

    // A side of 0 takes the frame's, as ImageMagick reads such a screen.
    const uint32_t width = f.ScreenWidth ? f.ScreenWidth : f.Width;
    const uint32_t height = f.ScreenHeight ? f.ScreenHeight : f.Height;
    // The part of the canvas the frame covers: [x0, x1) x [y0, y1).
    const uint32_t x0 = std::min(f.X, width), x1 = std::min(f.X + f.Width, width);
    const uint32_t y0 = std::min(f.Y, height), y1 = std::min(f.Y + f.Height, height);
    const uint64_t canvas = uint64_t(width) * height;
    const uint64_t covered = uint64_t(x1 - x0) * (y1 - y0);
    if (canvas > kGIFCanvasFloorPixels && canvas > kGIFCanvasPerFramePixel * covered)
        return FailTooLarge(CoverText(x1 - x0, y1 - y0, width, height));
    if (!WithinDecodedImageLimit(width, height))
        return FailOverDecodedImageLimit(width, height);

    const CColourTable& colours = f.Table();
    const uint32_t entries = uint32_t(colours.size());
    const bool transparent = f.Transparent && *f.Transparent < entries;
    CIndexColours rgba = {};
    for (uint32_t i = 0; i < entries && i < 256; ++i)
        rgba[i] = PackRgba(colours[i], transparent && i == *f.Transparent ? 0 : 255);
    // The background index points into the global table (its last entry
    // when past it); without one the background is white, as in ImageMagick.
    const std::array<uint8_t, 3> white = {255, 255, 255};
    const std::array<uint8_t, 3>& background =
        f.HasGlobalTable ? f.Global[std::min<size_t>(f.BackgroundIndex, f.Global.size() - 1)] : white;

    CTextureBuffer pixels(size_t(canvas) * 4);
    FillOutsideFrame(pixels.data(), width, height, x0, x1, y0, y1, PackRgba(background, transparent ? 0 : 255));
    const auto writer = std::make_unique<CFrameWriter>(f, width, height, rgba, entries, pixels.data());
    const ELZWEnd decoded = WalkLZW(f, *table, *writer);
    if (decoded != ELZWEnd::Complete || !writer->Complete())
        return FailInvalid("image data");
    if (const std::optional<uint32_t> index = writer->IndexPastTable())
        return FailInvalid("colour index " + std::to_string(*index) + " past the " + std::to_string(entries) +
                           " entries of the colour table");
    out = std::move(pixels);
    image.Width = width;
    image.Height = height;
    return CResult::Success();
}

} // namespace zyntexture
