#include "FileFormats/EXRChunks.h"

#include "Core/ByteOrder.h"
#include "Core/CheckedMath.h"
#include "FileFormats/DecodedSizeLimit.h"

#include <ImfChannelList.h>
#include <ImfTileDescription.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace zyntexture {
namespace {

// Bytes before a chunk's data: its first line (scanline files) or its tile
// and level coordinates (tiled files), then the data's size.
constexpr uint64_t kScanlineChunkHead = 8;
constexpr uint64_t kTileChunkHead = 20;
// The sizes that open a DWA chunk's data.
constexpr uint64_t kDwaSizes = 11;

// The levels of a tiled file (a MIP level's sides halve, rounded as the
// file says, down to 1).
uint32_t TileLevelSide(uint64_t side, uint32_t level, Imf::LevelRoundingMode rounding)
{
    const uint64_t step = uint64_t(1) << level;
    return uint32_t(std::max<uint64_t>(1, rounding == Imf::ROUND_UP ? (side + step - 1) / step : side / step));
}

uint32_t TileLevelCount(const Imf::TileDescription& tiles, uint64_t width, uint64_t height)
{
    if (tiles.mode != Imf::MIPMAP_LEVELS)
        return 1;
    uint32_t levels = 1;
    while (TileLevelSide(std::max(width, height), levels - 1, tiles.roundingMode) > 1)
        ++levels;
    return levels;
}

// One chunk of the data window: what its head holds (its first line, or its
// tile's and level's coordinates) and the texels it stands for.
struct SEXRChunk {
    int32_t Head[4] = {0, 0, 0, 0};
    uint64_t Width = 0, Lines = 0;
    uint64_t Texels() const { return Width * Lines; }
};

// The chunks a data window needs, in the order of the offset table: one for
// every `lines` lines of a scanline file; for a tiled file one for each tile,
// level by level, row by row.
class CEXRChunkGrid {
public:
    CEXRChunkGrid(const Imf::Header& header, bool tiled) : m_Tiled(tiled)
    {
        const Imath::Box2i& window = header.dataWindow();
        m_MinY = window.min.y;
        m_Width = uint64_t(int64_t(window.max.x) - window.min.x + 1);
        m_Height = uint64_t(int64_t(window.max.y) - window.min.y + 1);
        if (!tiled) {
            m_Lines = EXRLinesPerChunk(header.compression());
            m_Count = (m_Height + m_Lines - 1) / m_Lines;
            return;
        }
        m_Tiles = header.tileDescription();
        for (uint32_t l = 0; l < TileLevelCount(m_Tiles, m_Width, m_Height); ++l) {
            m_LevelStarts.push_back(m_Count);
            m_Count += TilesAcross(l, true) * TilesAcross(l, false);
        }
    }

    uint64_t Count() const { return m_Count; }
    uint64_t HeadBytes() const { return m_Tiled ? kTileChunkHead : kScanlineChunkHead; }
    std::string WindowText() const { return "a data window of " + PixelsText(m_Width, m_Height); }

    // The chunk of table entry `index` (below Count()).
    SEXRChunk Chunk(uint64_t index) const
    {
        SEXRChunk chunk;
        if (!m_Tiled) {
            const uint64_t first = index * m_Lines;
            chunk.Head[0] = int32_t(m_MinY + int64_t(first));
            chunk.Width = m_Width;
            chunk.Lines = std::min(m_Lines, m_Height - first);
            return chunk;
        }
        const uint32_t l = uint32_t(std::upper_bound(m_LevelStarts.begin(), m_LevelStarts.end(), index) -
                                    m_LevelStarts.begin() - 1);
        const uint64_t across = TilesAcross(l, true), inLevel = index - m_LevelStarts[l];
        const uint64_t tx = inLevel % across, ty = inLevel / across;
        const uint64_t w = TileLevelSide(m_Width, l, m_Tiles.roundingMode);
        const uint64_t h = TileLevelSide(m_Height, l, m_Tiles.roundingMode);
        chunk.Head[0] = int32_t(tx);
        chunk.Head[1] = int32_t(ty);
        chunk.Head[2] = chunk.Head[3] = int32_t(l);
        chunk.Width = std::min<uint64_t>(m_Tiles.xSize, w - tx * m_Tiles.xSize);
        chunk.Lines = std::min<uint64_t>(m_Tiles.ySize, h - ty * m_Tiles.ySize);
        return chunk;
    }

    // The table entry of the chunk whose head is at `head`; none when the
    // head names no chunk of the window.
    std::optional<uint64_t> EntryOf(const unsigned char* head) const
    {
        if (!m_Tiled) {
            const int64_t line = int64_t(LoadI32(head)) - m_MinY;
            if (line < 0 || uint64_t(line) >= m_Height || uint64_t(line) % m_Lines != 0)
                return std::nullopt;
            return uint64_t(line) / m_Lines;
        }
        const int32_t tx = LoadI32(head), ty = LoadI32(head + 4), lx = LoadI32(head + 8), ly = LoadI32(head + 12);
        if (lx != ly || lx < 0 || uint32_t(lx) >= m_LevelStarts.size() || tx < 0 || ty < 0 ||
            uint64_t(tx) >= TilesAcross(uint32_t(lx), true) || uint64_t(ty) >= TilesAcross(uint32_t(lx), false))
            return std::nullopt;
        return m_LevelStarts[size_t(lx)] + uint64_t(ty) * TilesAcross(uint32_t(lx), true) + uint64_t(tx);
    }

    // Whether the head at `head` names `chunk`.
    bool Holds(const unsigned char* head, const SEXRChunk& chunk) const
    {
        for (uint32_t field = 0; field < (m_Tiled ? 4u : 1u); ++field)
            if (LoadI32(head + 4 * field) != chunk.Head[field])
                return false;
        return true;
    }

    // What a chunk stands for, in words: "line 32", "tile (1, 1) of level 0".
    std::string Describe(const SEXRChunk& chunk) const
    {
        if (!m_Tiled)
            return "line " + std::to_string(chunk.Head[0]);
        return "tile (" + std::to_string(chunk.Head[0]) + ", " + std::to_string(chunk.Head[1]) + ") of level " +
               std::to_string(chunk.Head[2]);
    }

private:
    uint64_t TilesAcross(uint32_t l, bool x) const
    {
        const uint64_t side = TileLevelSide(x ? m_Width : m_Height, l, m_Tiles.roundingMode);
        const uint64_t size = x ? m_Tiles.xSize : m_Tiles.ySize;
        return (side + size - 1) / size;
    }

    bool m_Tiled;
    int64_t m_MinY = 0;
    uint64_t m_Width = 0, m_Height = 0;
    uint64_t m_Lines = 1;
    Imf::TileDescription m_Tiles;
    std::vector<uint64_t> m_LevelStarts; // the table entry of each level's first tile
    uint64_t m_Count = 0;
};

// Where a chunk's data is, and its size.
struct SEXRChunkPlace {
    uint64_t Data = 0, Size = 0;
};

// The chunk at `offset`, if its head and data lie inside the file past the
// table (which ends at tableEnd).
std::optional<SEXRChunkPlace> ChunkAt(std::span<const unsigned char> file, uint64_t tableEnd, uint64_t headBytes,
                                      uint64_t offset)
{
    if (offset < tableEnd || offset > file.size() || file.size() - offset < headBytes)
        return std::nullopt;
    const int32_t size = LoadI32(file.data() + offset + headBytes - 4);
    if (size < 0 || uint64_t(size) > file.size() - offset - headBytes)
        return std::nullopt;
    return SEXRChunkPlace{offset + headBytes, uint64_t(size)};
}

uint64_t TableEntry(std::span<const unsigned char> file, uint64_t tableStart, uint64_t index)
{
    return LoadU64(file.data() + tableStart + 8 * index);
}

// Fills the offset table as the library does where entries cannot be used
// (unfilled, negative, or pointing into the header or past the file): by
// walking the chunks from the end of the table, one after the other, up to
// the first that does not fit the file or names no chunk of the window. Each
// goes to the entry its head names (the library takes a scanline file's
// chunks to lie in the file's line order, as writers keep them). Entries the
// walk does not reach keep what the table held.
void RebuildOffsetTable(std::span<unsigned char> file, uint64_t tableStart, uint64_t tableEnd,
                        const CEXRChunkGrid& grid)
{
    uint64_t offset = tableEnd;
    while (const std::optional<SEXRChunkPlace> place = ChunkAt(file, tableEnd, grid.HeadBytes(), offset)) {
        const std::optional<uint64_t> entry = grid.EntryOf(file.data() + offset);
        if (!entry)
            break;
        StoreU64(file.data() + tableStart + 8 * *entry, offset);
        offset = place->Data + place->Size;
    }
}

// The bytes `size` bytes of run-length codes decode to, counted up to
// `needed`: a negative count n stands for -n bytes that follow, any other
// count n for the next byte n + 1 times. A code cut off by the end gives
// nothing.
uint64_t RunLengthBytes(const unsigned char* data, uint64_t size, uint64_t needed)
{
    uint64_t bytes = 0;
    for (uint64_t at = 0; at < size && bytes < needed;) {
        const int count = int8_t(data[at++]);
        const uint64_t follow = count < 0 ? uint64_t(-count) : 1;
        if (size - at < follow)
            break;
        at += follow;
        bytes += count < 0 ? uint64_t(-count) : uint64_t(count) + 1;
    }
    return bytes;
}

// The bytes a zlib stream inflates to, counted up to `needed` in `scratch`;
// none for a damaged stream, which the library refuses in its own words. A
// stream cut short gives what it inflated to before its end.
std::optional<uint64_t> InflatedBytes(const unsigned char* data, uint64_t size, uint64_t needed,
                                      std::vector<unsigned char>& scratch)
{
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return std::nullopt;
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = uInt(size); // a chunk's size is an int32
    uint64_t bytes = 0;
    int status = Z_OK;
    while (status == Z_OK && bytes < needed) {
        z.next_out = scratch.data();
        z.avail_out = uInt(scratch.size());
        status = inflate(&z, Z_NO_FLUSH);
        bytes += scratch.size() - z.avail_out;
    }
    inflateEnd(&z);
    if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR)
        return std::nullopt;
    return bytes;
}

// The fewest bytes any coding of a chunk's texels (`needed` bytes of them)
// takes where the data is shorter than the texels, for the decoders that
// hand on a buffer they have not filled when given less: a run-length code
// gives at most 128 bytes for its 2; a zlib stream (ZIP, PXR24) has a 2-byte
// header, a block of at least 2 bytes and a 4-byte checksum; PIZ data opens
// with its value range (4 bytes), the Huffman data's length (4) and the
// Huffman header (20); B44 packs each 4 x 4 block of a half channel in 3
// bytes at the least and keeps other channels as they are; DWA data opens
// with eleven 8-byte sizes.
uint64_t FewestCodedBytes(Imf::Compression compression, const Imf::ChannelList& channels, const SEXRChunk& chunk,
                          uint64_t needed)
{
    switch (compression) {
    case Imf::RLE_COMPRESSION: return (needed + 127) / 128 * 2;
    case Imf::ZIPS_COMPRESSION:
    case Imf::ZIP_COMPRESSION:
    case Imf::PXR24_COMPRESSION: return 8;
    case Imf::PIZ_COMPRESSION: return 28;
    case Imf::B44_COMPRESSION:
    case Imf::B44A_COMPRESSION: {
        uint64_t bytes = 0;
        for (Imf::ChannelList::ConstIterator c = channels.begin(); c != channels.end(); ++c)
            bytes += c.channel().type == Imf::HALF ? (chunk.Width + 3) / 4 * ((chunk.Lines + 3) / 4) * 3
                                                   : chunk.Width * chunk.Lines * 4;
        return bytes;
    }
    case Imf::DWAA_COMPRESSION:
    case Imf::DWAB_COMPRESSION: return kDwaSizes * 8;
    default: return 0;
    }
}

const char* CompressionName(Imf::Compression compression)
{
    static constexpr const char* kNames[] = {"uncompressed", "RLE", "ZIPS", "ZIP",  "PIZ",
                                             "PXR24",        "B44", "B44A", "DWAA", "DWAB"};
    return size_t(compression) < std::size(kNames) ? kNames[compression] : "OpenEXR";
}

// How a DWA chunk codes each channel, by the rules in its data (or, before
// version 2, the fixed rules below): the last rule naming the channel's
// type and the name after its last '.' decides; a channel no rule names is
// kept zlib-compressed.
enum class EDwaScheme : uint8_t { Zlib, Dct, RunLength };

struct SDwaRule {
    std::string Suffix;
    EDwaScheme Scheme;
    int Type;
    bool AnyCase; // matches the channel's name lower-cased
};

bool DwaRuleMatches(const SDwaRule& rule, std::string suffix, int type)
{
    if (rule.Type != type)
        return false;
    if (rule.AnyCase)
        std::transform(suffix.begin(), suffix.end(), suffix.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
    return suffix == rule.Suffix;
}

std::vector<SDwaRule> DwaFixedRules()
{
    std::vector<SDwaRule> rules;
    for (const char* suffix : {"r", "red", "g", "grn", "green", "b", "blu", "blue", "y", "by", "ry"})
        for (int type : {int(Imf::HALF), int(Imf::FLOAT)})
            rules.push_back({suffix, EDwaScheme::Dct, type, true});
    for (int type : {int(Imf::UINT), int(Imf::HALF), int(Imf::FLOAT)})
        rules.push_back({"a", EDwaScheme::RunLength, type, true});
    return rules;
}

// Reads a DWA chunk's rules from `at` (just past their 2-byte size) as the
// library does, `ruleBytes` bytes of them, moving `at` past what was read;
// none when the library would refuse them.
std::optional<std::vector<SDwaRule>> ReadDwaRules(const unsigned char*& at, uint64_t ruleBytes)
{
    std::vector<SDwaRule> rules;
    const unsigned char* const end = at + ruleBytes;
    while (ruleBytes > 0) {
        // A name of up to 256 characters, read up to and with its NUL.
        std::string suffix;
        for (uint64_t n = std::min<uint64_t>(ruleBytes, 255) + 1; n > 0 && at < end; --n) {
            const char c = char(*at++);
            if (c == 0)
                break;
            suffix.push_back(c);
        }
        if (ruleBytes < suffix.size() + 3 || end - at < 2)
            return std::nullopt;
        const int8_t packed = int8_t(at[0]), type = int8_t(at[1]);
        at += 2;
        const int csc = (packed >> 4) - 1, scheme = (packed >> 2) & 3;
        if (csc < -1 || csc >= 3 || scheme >= 3 || type < 0 || type >= Imf::NUM_PIXELTYPES)
            return std::nullopt;
        rules.push_back({suffix, EDwaScheme(scheme), type, (packed & 1) != 0});
        ruleBytes -= suffix.size() + 3;
    }
    return rules;
}

// The bytes of texels a DWA chunk's data gives the library, counted up to
// `needed`. The library fills its output from planes that the data's sizes
// say were decoded, and reads on into what those planes held before where
// the sizes fall short of the channels the rules send to them (a channel
// whose type in the header no rule names is taken as zlib data the chunk
// does not hold). Data the library refuses itself counts as whole.
uint64_t DwaTexelBytes(const unsigned char* data, uint64_t size, const Imf::ChannelList& channels,
                       const SEXRChunk& chunk, uint64_t needed, std::vector<unsigned char>& scratch)
{
    // The sizes, in their order: zlib data inflated and as stored, AC and DC
    // data as stored, run-length data deflated, run-length coded and decoded,
    // the AC and DC value counts, how the AC values are coded.
    enum { Version, ZlibBytes, ZlibCoded, AcCoded, DcCoded, RunCoded, RunPacked, RunBytes, AcCount, DcCount,
           AcCoding };
    uint64_t sizes[kDwaSizes];
    for (uint64_t i = 0; i < kDwaSizes; ++i) {
        sizes[i] = LoadU64(data + 8 * i);
        if (i != Version && i < AcCoding && sizes[i] > uint64_t(INT64_MAX))
            return needed;
    }
    const uint64_t coded = sizes[ZlibCoded] + sizes[AcCoded] + sizes[DcCoded] + sizes[RunCoded];
    if (std::max({sizes[ZlibCoded], sizes[AcCoded], sizes[DcCoded], sizes[RunCoded]}) > size ||
        size < kDwaSizes * 8 + coded || sizes[Version] > 2)
        return needed;
    const unsigned char* at = data + kDwaSizes * 8;
    std::optional<std::vector<SDwaRule>> rules = DwaFixedRules();
    if (sizes[Version] == 2) {
        if (size - kDwaSizes * 8 - coded < 2)
            return needed;
        const uint64_t ruleBytes = LoadU16(at);
        if (ruleBytes < 2 || size < kDwaSizes * 8 + ruleBytes + coded)
            return needed;
        at += 2;
        rules = ReadDwaRules(at, ruleBytes - 2);
        if (!rules)
            return needed;
    }
    uint64_t zlibBytes = 0, runBytes = 0, dctBytes = 0, dcValues = 0;
    for (Imf::ChannelList::ConstIterator c = channels.begin(); c != channels.end(); ++c) {
        const std::string name = c.name();
        const size_t dot = name.find_last_of('.');
        const std::string suffix = dot == std::string::npos ? name : name.substr(dot + 1);
        EDwaScheme scheme = EDwaScheme::Zlib;
        for (const SDwaRule& rule : *rules)
            if (DwaRuleMatches(rule, suffix, int(c.channel().type)))
                scheme = rule.Scheme;
        const uint64_t bytes = chunk.Width * chunk.Lines * (c.channel().type == Imf::HALF ? 2 : 4);
        switch (scheme) {
        case EDwaScheme::Zlib: zlibBytes += bytes; break;
        case EDwaScheme::RunLength: runBytes += bytes; break;
        case EDwaScheme::Dct:
            dctBytes += bytes;
            dcValues += (chunk.Width + 7) / 8 * ((chunk.Lines + 7) / 8);
            break;
        }
    }
    // Zlib data said to inflate to fewer bytes than its channels take falls
    // short whatever it holds; else it is inflated to see that it does not.
    uint64_t zlibDecoded = sizes[ZlibCoded] > 0 ? std::min(sizes[ZlibBytes], zlibBytes) : 0;
    if (zlibDecoded == zlibBytes && zlibBytes > 0) {
        if (scratch.empty())
            scratch.resize(64 * 1024);
        const std::optional<uint64_t> inflated = InflatedBytes(at, sizes[ZlibCoded], zlibBytes, scratch);
        if (!inflated)
            return needed;
        zlibDecoded = std::min(*inflated, zlibBytes);
    }
    // Each block's DC value comes from the DC plane; its AC values are read
    // within the AC plane, which holds the data's AC count once decoded.
    const bool dctDecoded = sizes[DcCount] >= dcValues && (sizes[AcCount] == 0 || sizes[AcCoded] > 0);
    return zlibDecoded + std::min(sizes[RunBytes], runBytes) + (dctDecoded ? dctBytes : 0);
}

// The bytes of texels a chunk's data gives the library, counted up to
// `needed`. Data of at least that size is read as it is, whatever the
// compression; shorter data goes through the decoder. PIZ, PXR24 and B44
// decode all or refuse once given at least the fewest bytes their coding
// takes.
uint64_t ChunkTexelBytes(Imf::Compression compression, const Imf::ChannelList& channels, const SEXRChunk& chunk,
                         const unsigned char* data, uint64_t size, uint64_t needed,
                         std::vector<unsigned char>& scratch)
{
    if (size >= needed)
        return needed;
    switch (compression) {
    case Imf::NO_COMPRESSION: return size;
    case Imf::RLE_COMPRESSION: return RunLengthBytes(data, size, needed);
    case Imf::ZIPS_COMPRESSION:
    case Imf::ZIP_COMPRESSION:
        if (scratch.empty())
            scratch.resize(64 * 1024);
        return InflatedBytes(data, size, needed, scratch).value_or(needed);
    case Imf::DWAA_COMPRESSION:
    case Imf::DWAB_COMPRESSION: return DwaTexelBytes(data, size, channels, chunk, needed, scratch);
    default: return needed;
    }
}

std::string ChunkText(uint64_t index, const CEXRChunkGrid& grid)
{
    return "chunk " + std::to_string(index) + " of " + std::to_string(grid.Count()) + " for " + grid.WindowText();
}

} // namespace

uint64_t EXRLinesPerChunk(Imf::Compression compression)
{
    switch (compression) {
    case Imf::NO_COMPRESSION:
    case Imf::RLE_COMPRESSION:
    case Imf::ZIPS_COMPRESSION: return 1;
    case Imf::ZIP_COMPRESSION:
    case Imf::PXR24_COMPRESSION: return 16;
    case Imf::PIZ_COMPRESSION:
    case Imf::B44_COMPRESSION:
    case Imf::B44A_COMPRESSION:
    case Imf::DWAA_COMPRESSION: return 32;
    default: return 256;
    }
}

CResult CheckEXRChunks(std::span<unsigned char> file, const Imf::Header& header, const SEXRChunkLayout& layout)
{
    if (layout.Tiled && (header.tileDescription().xSize == 0 || header.tileDescription().ySize == 0))
        return FailInvalid("tile size");
    const CEXRChunkGrid grid(header, layout.Tiled);
    const uint64_t tableEnd = (CheckedU64(grid.Count()) * 8 + layout.TableStart).ValueOr(UINT64_MAX);
    if (tableEnd > file.size())
        return FailTruncated("offset table of " + std::to_string(grid.Count()) + " chunks for " + grid.WindowText());
    for (uint64_t index = 0; index < grid.Count(); ++index)
        if (const uint64_t offset = TableEntry(file, layout.TableStart, index);
            offset < tableEnd || offset >= file.size()) {
            RebuildOffsetTable(file, layout.TableStart, tableEnd, grid);
            break;
        }
    for (uint64_t index = 0; index < grid.Count(); ++index) {
        const uint64_t offset = TableEntry(file, layout.TableStart, index);
        if (!ChunkAt(file, tableEnd, grid.HeadBytes(), offset))
            return FailTruncated(ChunkText(index, grid));
        const SEXRChunk chunk = grid.Chunk(index);
        if (!grid.Holds(file.data() + offset, chunk))
            return FailInvalid(ChunkText(index, grid) + " does not hold " + grid.Describe(chunk));
    }
    return CResult::Success();
}

CResult CheckEXRChunkBytes(std::span<const unsigned char> file, const Imf::Header& header,
                           const SEXRChunkLayout& layout)
{
    const CEXRChunkGrid grid(header, layout.Tiled);
    const uint64_t tableEnd = layout.TableStart + 8 * grid.Count();
    std::vector<unsigned char> scratch;
    const Imf::Compression compression = header.compression();
    for (uint64_t index = 0; index < grid.Count(); ++index) {
        const std::optional<SEXRChunkPlace> place =
            ChunkAt(file, tableEnd, grid.HeadBytes(), TableEntry(file, layout.TableStart, index));
        if (!place)
            return FailTruncated(ChunkText(index, grid));
        const SEXRChunk chunk = grid.Chunk(index);
        const uint64_t needed = (CheckedU64(chunk.Texels()) * layout.TexelBytes).ValueOr(UINT64_MAX);
        if (place->Size < needed && compression != Imf::NO_COMPRESSION) {
            const uint64_t fewest = FewestCodedBytes(compression, header.channels(), chunk, needed);
            if (place->Size < fewest) {
                const std::string held = std::to_string(place->Size) + (place->Size == 1 ? " byte" : " bytes");
                return FailTruncated(ChunkText(index, grid) + " holds " + held + ", fewer than the " +
                                     std::to_string(fewest) + " any " + CompressionName(compression) +
                                     " coding of its " + std::to_string(needed) + " bytes takes");
            }
        }
        const uint64_t bytes = ChunkTexelBytes(compression, header.channels(), chunk, file.data() + place->Data,
                                               place->Size, needed, scratch);
        if (bytes < needed)
            return FailTruncated(ChunkText(index, grid) +
                                 (compression == Imf::NO_COMPRESSION ? " holds " : " decodes to ") +
                                 std::to_string(bytes) + " of its " + std::to_string(needed) + " bytes");
    }
    return CResult::Success();
}

} // namespace zyntexture
