// OpenEXR files, read through the OpenEXR library: single-part scanline and
// tiled images in every compression the library knows, with MIP levels, and
// cube-face environment maps as six faces. The header is read and bounded
// before the library allocates anything that a hostile header could inflate.
#include "ZYNTexLib/StringUtils.h"
#include "ZYNTexLib/Texture.h"

#include "Core/ByteOrder.h"
#include "Core/CheckedMath.h"
#include "Core/GuardedBytes.h"
#include "FileFormats/DecodedSizeLimit.h"
#include "FileFormats/EXRChunks.h"
#include "TestHooks.h"

#include <ImfChannelList.h>
#include <ImfEnvmap.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfIO.h>
#include <ImfInputFile.h>
#include <ImfStandardAttributes.h>
#include <ImfTiledInputFile.h>
#include <ImfVersion.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <exception>
#include <istream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace zyntexture {
namespace {

constexpr uint32_t kEXRMagic = 20000630u;
constexpr uint8_t kEXRFlagNonImage = 0x08;
constexpr uint8_t kEXRFlagMultiPart = 0x10;
// Sides beyond this are refused before the library sizes its tables by them.
constexpr int kMaxEXRSide = 1 << 20;
// The library's buffers for one chunk (its texels, and the compressor's input
// and output) are sized by the tile size or the lines per chunk, not by the
// data window: they may take as much as the image they serve, or this much
// for any image.
constexpr uint64_t kChunkBuffersAlwaysAllowed = uint64_t(64) << 20;
constexpr uint64_t kChunkBuffersPerChunk = 3;

bool g_GuardEXRFileForTesting = false;

void InitialiseOpenEXR()
{
    static std::once_flag once;
    std::call_once(once, [] {
        Imf::staticInitialize();
        Imf::Header::setMaxImageSize(kMaxEXRSide, kMaxEXRSide);
        Imf::Header::setMaxTileSize(kMaxEXRSide, kMaxEXRSide);
    });
}

// The file's bytes as an OpenEXR input stream; reads past the end throw, which
// the reader turns into a refusal.
class CEXRMemoryStream final : public Imf::IStream {
public:
    explicit CEXRMemoryStream(std::span<const unsigned char> bytes) : Imf::IStream("memory"), m_Bytes(bytes) {}

    bool isMemoryMapped() const override { return true; }
    char* readMemoryMapped(int n) override
    {
        Check(n);
        char* at = reinterpret_cast<char*>(const_cast<unsigned char*>(m_Bytes.data())) + m_Position;
        m_Position += uint64_t(n);
        return at;
    }
    bool read(char c[], int n) override
    {
        Check(n);
        std::memcpy(c, m_Bytes.data() + m_Position, size_t(n));
        m_Position += uint64_t(n);
        return m_Position < m_Bytes.size();
    }
    uint64_t tellg() override { return m_Position; }
    void seekg(uint64_t position) override { m_Position = position; }
    // Whether a read went past the end: the library rethrows in its own
    // words, so the reason is kept here.
    bool RanOut() const { return m_RanOut; }

private:
    void Check(int n)
    {
        if (n < 0 || m_Position > m_Bytes.size() || uint64_t(n) > m_Bytes.size() - m_Position) {
            m_RanOut = true;
            throw std::runtime_error("unexpected end of OpenEXR data");
        }
    }

    std::span<const unsigned char> m_Bytes;
    uint64_t m_Position = 0;
    bool m_RanOut = false;
};

// The OpenEXR library's message for a damaged file, on one line and without
// the stream's name or a final full stop (the message line adds its own).
std::string LibraryReason(const std::string& what)
{
    std::string reason = what;
    std::replace(reason.begin(), reason.end(), '\n', ' ');
    for (const std::string noise : {"Error reading pixel data from image file \"memory\". ",
                                    "Cannot read image file \"memory\". ", " \"memory\""}) {
        const size_t at = reason.find(noise);
        if (at != std::string::npos)
            reason.erase(at, noise.size());
    }
    while (!reason.empty() && (reason.back() == '.' || reason.back() == ' '))
        reason.pop_back();
    // The library's messages quote names and types from the file.
    return PrintableText(reason, 200);
}

// A run of up to four channels of one layer, being built.
struct SEXRRun {
    uint64_t PixelFormat = 0;
    uint32_t ChannelTypes[4] = {0, 0, 0, 0}; // kept across runs, as positions beyond a run stay
};

// Runs that share pixel format and channel types become one texture, one
// array member per run.
struct SEXRChannelGroup {
    uint64_t PixelFormat = 0;
    uint32_t ChannelTypes[4] = {0, 0, 0, 0};
    std::vector<uint32_t> RunStarts;
};

struct SEXRChannel {
    std::string Name;
    Imf::PixelType Type;
};

enum class EMapResult { Added, RunFull, Unsupported };

char LetterForEXRChannel(char c)
{
    switch (char(std::tolower(static_cast<unsigned char>(c)))) {
    case 'a': return 'a';
    case 'b': return 'b';
    case 'g': return 'g';
    case 'r': return 'r';
    case 'm':
    case 'u': return 'r';
    case 'v': return 'g';
    case 'y': return 'l';
    case 'z': return 'd';
    default: return 'x';
    }
}

EMapResult MapEXRChannel(SEXRRun& run, char nameCharacter, Imf::PixelType pixelType)
{
    char letter = LetterForEXRChannel(nameCharacter);
    uint32_t position = 0;
    for (; position < 4 && ChannelLetterAt(run.PixelFormat, position) != 0; ++position)
        if (ChannelLetterAt(run.PixelFormat, position) == uint8_t(letter))
            letter = 'x';
    if (position == 4)
        return EMapResult::RunFull;
    uint32_t width = 0, type = 0;
    switch (pixelType) {
    case Imf::UINT: width = 32; type = UnsignedInteger; break;
    case Imf::HALF: width = 16; type = SignedFloat; break;
    case Imf::FLOAT: width = 32; type = SignedFloat; break;
    default: return EMapResult::Unsupported;
    }
    run.PixelFormat |= uint64_t(uint8_t(letter)) << (8 * position) | uint64_t(width) << (32 + 8 * position);
    run.ChannelTypes[position] = type;
    return EMapResult::Added;
}

void AddEXRChannelGroup(std::vector<SEXRChannelGroup>& groups, const SEXRRun& run, uint32_t end)
{
    auto same = [&](const SEXRChannelGroup& g) {
        return g.PixelFormat == run.PixelFormat && std::equal(g.ChannelTypes, g.ChannelTypes + 4, run.ChannelTypes);
    };
    auto group = std::find_if(groups.begin(), groups.end(), same);
    if (group == groups.end()) {
        SEXRChannelGroup fresh;
        fresh.PixelFormat = run.PixelFormat;
        std::copy(run.ChannelTypes, run.ChannelTypes + 4, fresh.ChannelTypes);
        groups.push_back(fresh);
        group = groups.end() - 1;
    }
    group->RunStarts.push_back(end - GetChannelCount(run.PixelFormat));
}

// The layer prefix of a channel name: up to and including its last '.'.
std::string LayerPrefix(const std::string& name)
{
    const std::string text = name.substr(0, 256);
    const size_t dot = text.rfind('.');
    return dot == std::string::npos ? std::string() : text.substr(0, dot + 1);
}

// Cuts the file's channels into runs and groups; false for files we refuse.
bool BuildChannelGroups(const std::vector<SEXRChannel>& channels, std::vector<SEXRChannelGroup>& groups)
{
    if (channels.empty())
        return false; // nothing to make a texture of
    SEXRRun run;
    std::string previousPrefix;
    for (uint32_t i = 0; i < uint32_t(channels.size()); ++i) {
        const std::string prefix = LayerPrefix(channels[i].Name);
        const std::string rest = channels[i].Name.substr(prefix.size());
        if (rest.compare(0, 2, "RY") == 0 || rest.compare(0, 2, "BY") == 0)
            return false; // luminance-chroma images are not decoded
        if (i > 0 && prefix != previousPrefix) {
            AddEXRChannelGroup(groups, run, i);
            run.PixelFormat = 0;
        }
        previousPrefix = prefix;
        const char first = rest.empty() ? '\0' : rest[0];
        EMapResult result = MapEXRChannel(run, first, channels[i].Type);
        if (result == EMapResult::RunFull) {
            AddEXRChannelGroup(groups, run, i);
            run.PixelFormat = 0;
            result = MapEXRChannel(run, first, channels[i].Type);
        }
        if (result != EMapResult::Added)
            return false;
    }
    AddEXRChannelGroup(groups, run, uint32_t(channels.size()));
    return true;
}

uint32_t SampleBytes(Imf::PixelType type)
{
    return type == Imf::HALF ? 2 : 4;
}

uint64_t TexelBytes(const std::vector<SEXRChannel>& channels)
{
    uint64_t bytes = 0;
    for (const SEXRChannel& c : channels)
        bytes += SampleBytes(c.Type);
    return bytes;
}

// The channels in file order (the library keeps them sorted by name, as the
// file stores them); false for subsampled channels, which are not decoded.
bool ListChannels(const Imf::Header& header, std::vector<SEXRChannel>& channels)
{
    for (Imf::ChannelList::ConstIterator c = header.channels().begin(); c != header.channels().end(); ++c) {
        if (c.channel().xSampling != 1 || c.channel().ySampling != 1)
            return false;
        channels.push_back({c.name(), c.channel().type});
    }
    return true;
}

// One decoded level: a plane of samples per channel, rows of Width texels.
// The planes grow as the file's chunks decode, so that what a header claims
// is set up only as far as the data bears it out; they are not cleared: the
// library writes every texel of the data window or throws.
struct SEXRLevel {
    uint32_t Width = 0, Height = 0;
    uint32_t Rows = 0; // rows the planes have room for
    std::vector<std::unique_ptr<uint8_t[]>> Planes;
};

// Starts a level of the data window's size, with no rows yet.
void StartLevel(const std::vector<SEXRChannel>& channels, const Imath::Box2i& window, SEXRLevel& level)
{
    level.Width = uint32_t(int64_t(window.max.x) - window.min.x + 1);
    level.Height = uint32_t(int64_t(window.max.y) - window.min.y + 1);
    level.Rows = 0;
    level.Planes.clear();
    level.Planes.resize(channels.size());
}

// Makes room for the level's first `rows` rows: room doubles, up to the
// level's height. True when the planes moved.
bool GrowLevel(const std::vector<SEXRChannel>& channels, SEXRLevel& level, uint32_t rows)
{
    if (rows <= level.Rows)
        return false;
    const uint32_t room = std::min(level.Height, std::max(rows, 2 * level.Rows));
    for (size_t c = 0; c < channels.size(); ++c) {
        const size_t rowBytes = size_t(level.Width) * SampleBytes(channels[c].Type);
        std::unique_ptr<uint8_t[]> grown(new uint8_t[rowBytes * room]);
        if (level.Rows)
            std::memcpy(grown.get(), level.Planes[c].get(), rowBytes * level.Rows);
        level.Planes[c] = std::move(grown);
    }
    level.Rows = room;
    return true;
}

// The frame buffer that receives the level's rows into its planes.
Imf::FrameBuffer LevelFrame(const std::vector<SEXRChannel>& channels, const Imath::Box2i& window,
                            const SEXRLevel& level)
{
    Imf::FrameBuffer frame;
    for (size_t c = 0; c < channels.size(); ++c) {
        const size_t bytes = SampleBytes(channels[c].Type);
        frame.insert(channels[c].Name, Imf::Slice::Make(channels[c].Type, level.Planes[c].get(), window, bytes,
                                                         bytes * level.Width));
    }
    return frame;
}

// Where the texture's faces lie in a level: six squares one below the other
// for a cube-face environment map (OpenEXR's own layout), else the whole level.
struct SFaceLayout {
    bool Cube = false;
    uint32_t FaceRows(const SEXRLevel& level) const
    {
        return Cube ? std::min(level.Width, level.Height / 6) : level.Height;
    }
};

// Copies one decoded level into level l of the texture, for every run of the
// group and every face. Texels beyond the smaller of the two sizes are left
// out (files whose levels round up are larger than the texture's levels).
void CopyEXRLevel(CZYNTexture& texture, const SEXRChannelGroup& group, const std::vector<SEXRChannel>& channels,
                  const SEXRLevel& level, const SFaceLayout& layout, uint32_t l)
{
    const uint32_t n = GetChannelCount(group.PixelFormat);
    const uint32_t texelBytes = GetBitsPerPixel(group.PixelFormat) / 8;
    const uint32_t lw = texture.GetWidth(l), lh = texture.GetHeight(l);
    const uint32_t faceRows = layout.FaceRows(level);
    const uint32_t rows = std::min(lh, faceRows), columns = std::min(lw, level.Width);
    // Each array member of the group's texture is one run of its channels.
    texture.ForEachSurface([&](uint32_t member, uint32_t face) {
        const uint32_t first = group.RunStarts[member];
        uint8_t* faceStart = texture.Data.data() + texture.GetDataOffset(l, member, face, 0);
        for (uint32_t y = 0; y < rows; ++y)
            for (uint32_t x = 0; x < columns; ++x) {
                uint8_t* dst = faceStart + (uint64_t(y) * lw + x) * texelBytes;
                const uint64_t source = (uint64_t(face) * faceRows + y) * level.Width + x;
                for (uint32_t c = first; c < first + n; ++c) {
                    const uint32_t bytes = SampleBytes(channels[c].Type);
                    std::memcpy(dst, level.Planes[c].get() + source * bytes, bytes);
                    dst += bytes;
                }
            }
    });
}

// The texels of one chunk as the library sizes its buffers: a tile, or the
// data window's width by the lines per chunk.
std::pair<uint64_t, uint64_t> ChunkSize(const Imf::Header& header, bool tiled)
{
    const Imath::Box2i& window = header.dataWindow();
    if (tiled)
        return {header.tileDescription().xSize, header.tileDescription().ySize};
    return {uint64_t(int64_t(window.max.x) - window.min.x + 1), EXRLinesPerChunk(header.compression())};
}

// Whether the library's buffers for one chunk stay within the image they
// serve (see kChunkBuffersAlwaysAllowed).
bool ChunkWithinImage(const Imf::Header& header, uint64_t texelBytes, bool tiled)
{
    const Imath::Box2i& window = header.dataWindow();
    const uint64_t width = uint64_t(int64_t(window.max.x) - window.min.x + 1);
    const uint64_t height = uint64_t(int64_t(window.max.y) - window.min.y + 1);
    const auto [chunkWidth, chunkHeight] = ChunkSize(header, tiled);
    const uint64_t chunk =
        (CheckedU64(chunkWidth) * chunkHeight * texelBytes * kChunkBuffersPerChunk).ValueOr(UINT64_MAX);
    const uint64_t image = (CheckedU64(width) * height * texelBytes * kChunkBuffersPerChunk).ValueOr(UINT64_MAX);
    return chunk <= std::max(kChunkBuffersAlwaysAllowed, image);
}

// Reads a little-endian int32 of the header at `at`, if the file holds one.
bool HeaderInt(std::span<const unsigned char> file, size_t at, int32_t& value)
{
    if (at > file.size() || file.size() - at < 4)
        return false;
    value = LoadI32(file.data() + at);
    return true;
}

// The end of the null-terminated text at `at`, or npos when it runs past the file.
size_t TextEnd(std::span<const unsigned char> file, size_t at)
{
    const auto end = std::find(file.begin() + std::ptrdiff_t(std::min(at, file.size())), file.end(), 0);
    return end == file.end() ? std::string::npos : size_t(end - file.begin());
}

// A preview image holds width x height RGBA pixels after its two sizes, and
// the library sizes its pixels by those, not by the attribute's size.
bool PreviewFits(std::span<const unsigned char> file, size_t value, int32_t size)
{
    int32_t width = 0, height = 0;
    return size >= 8 && HeaderInt(file, value, width) && HeaderInt(file, value + 4, height) &&
           uint32_t(width) <= uint32_t(size) && uint32_t(height) <= uint32_t(size) &&
           uint64_t(uint32_t(width)) * uint32_t(height) * 4 <= uint64_t(size - 8);
}

// The library reads a channel list entry by entry up to its empty name,
// whatever size the attribute gives, and the header's next attribute from
// there: the list must end exactly at its size, or the library would read
// attributes this walk never saw. Each entry is a name and 16 bytes (type,
// linear flag, three reserved bytes, two samplings).
bool ChannelListFits(std::span<const unsigned char> file, size_t value, int32_t size)
{
    constexpr size_t kEntryBytes = 16;
    const size_t end = value + size_t(size);
    size_t at = value;
    while (at < end && file[at] != 0) {
        const size_t nameEnd = TextEnd(file, at);
        if (nameEnd == std::string::npos || nameEnd >= end || end - nameEnd - 1 < kEntryBytes)
            return false;
        at = nameEnd + 1 + kEntryBytes;
    }
    return at + 1 == end;
}

// The attribute types whose value the library reads at the type's own size,
// whatever size the attribute gives, going on to the header's next attribute
// where that value ends.
struct SEXRFixedAttribute {
    const char* Type;
    uint32_t Bytes;
};

constexpr SEXRFixedAttribute kEXRFixedAttributes[] = {
    {"box2f", 16},    {"box2i", 16},   {"chromaticities", 32}, {"compression", 1}, {"deepImageState", 1},
    {"double", 8},    {"envmap", 1},   {"float", 4},           {"int", 4},         {"keycode", 28},
    {"lineOrder", 1}, {"m33d", 72},    {"m33f", 36},           {"m44d", 128},      {"m44f", 64},
    {"rational", 8},  {"tiledesc", 9}, {"timecode", 8},        {"v2d", 16},        {"v2f", 8},
    {"v2i", 8},       {"v3d", 24},     {"v3f", 12},            {"v3i", 12},
};

// The bytes of an attribute's value the library reads: the type's own size
// for the types above, the whole floats of a float vector, 4 bytes past an
// ID manifest's size (it reads an 8-byte size, then data sized as if that
// took 4 bytes; it refuses a manifest of fewer than 4), the pixels of a
// preview image (which fit its size) after its two sizes, and the
// attribute's size for the rest (text, lists of text, a channel list that
// ends at its size, types the library does not know).
uint64_t LibraryValueBytes(std::span<const unsigned char> file, const std::string& type, size_t value, int32_t size)
{
    for (const SEXRFixedAttribute& fixed : kEXRFixedAttributes)
        if (type == fixed.Type)
            return fixed.Bytes;
    if (type == "floatvector")
        return uint64_t(size) / 4 * 4;
    if (type == "idmanifest" && size >= 4)
        return uint64_t(size) + 4;
    if (type == "preview")
        return 8 + uint64_t(LoadU32(file.data() + value)) * LoadU32(file.data() + value + 4) * 4;
    return uint64_t(size);
}

// Walks the header's attributes (name, type, size, value) as the library
// reads them and checks that each value lies inside the file before the
// library allocates by its size; the reason for the first one that does not.
CResult CheckEXRAttributes(std::span<const unsigned char> file)
{
    size_t at = 8; // after the magic number and version
    for (;;) {
        const size_t nameEnd = TextEnd(file, at);
        if (nameEnd == std::string::npos)
            return FailTruncated("header");
        if (nameEnd == at)
            return CResult::Success();
        const size_t typeEnd = TextEnd(file, nameEnd + 1);
        int32_t size = 0;
        if (typeEnd == std::string::npos || !HeaderInt(file, typeEnd + 1, size))
            return FailTruncated("header");
        const std::string name(file.begin() + std::ptrdiff_t(at), file.begin() + std::ptrdiff_t(nameEnd));
        const std::string type(file.begin() + std::ptrdiff_t(nameEnd + 1), file.begin() + std::ptrdiff_t(typeEnd));
        const size_t value = typeEnd + 5;
        if (size < 0 || uint64_t(size) > file.size() - value)
            return size < 0 ? FailInvalid("attribute '" + PrintableText(name) + "' of negative size")
                            : FailTruncated("attribute '" + PrintableText(name) + "' claims " + std::to_string(size) + " bytes");
        if (type == "preview" && !PreviewFits(file, value, size))
            return FailInvalid("preview image larger than its attribute");
        if (type == "chlist" && !ChannelListFits(file, value, size))
            return FailInvalid("channel list not as long as its attribute");
        const uint64_t read = LibraryValueBytes(file, type, value, size);
        if (read > file.size() - value)
            return FailTruncated("attribute '" + PrintableText(name) + "' of type " + PrintableText(type));
        at = value + size_t(read);
    }
}

bool IsCubeMap(const Imf::Header& header)
{
    return Imf::hasEnvmap(header) && Imf::envmap(header) == Imf::ENVMAP_CUBE;
}

uint32_t FullChainLevels(uint32_t width, uint32_t height)
{
    uint32_t levels = 1;
    for (uint32_t side = std::max(width, height); side > 1; side >>= 1)
        ++levels;
    return levels;
}

// Sets the shape and allocates every group's texture: this one for the first
// group, a sub-texture for each further one. The data is zeroed unless the
// levels about to be copied cover every texel (copied: whole files of one
// scanline image; cube faces and tiled levels may be smaller than the
// texture's and leave zeros).
bool ShapeTextures(CZYNTexture& texture, const std::vector<SEXRChannelGroup>& groups, uint32_t width,
                   uint32_t height, uint32_t faces, uint32_t levels, bool copied)
{
    SZYNV3Header& h = texture.Header;
    h.Width = width;
    h.Height = height;
    h.Depth = 1;
    h.NumFaces = faces;
    h.NumMIPMaps = levels;
    h.ColourSpace = eLinearRGB;
    for (size_t g = 0; g < groups.size(); ++g) {
        CZYNTexture* target = &texture;
        if (g > 0) {
            auto sub = std::make_unique<CZYNTexture>();
            sub->Header = h;
            sub->Header.MetaDataSize = 0;
            texture.SubTextures.push_back(std::move(sub));
            target = texture.SubTextures.back().get();
        }
        target->Header.NumArrayMembers = uint32_t(groups[g].RunStarts.size());
        target->Header.PixelFormat = groups[g].PixelFormat;
        target->SetChannelTypes(groups[g].ChannelTypes);
        if (!(copied ? target->AllocateUninitialisedData() : target->AllocateData()))
            return false;
    }
    return true;
}

CZYNTexture& GroupTexture(CZYNTexture& texture, size_t g)
{
    return g == 0 ? texture : *texture.SubTextures[g - 1];
}

CResult ReadEXRBytes(CZYNTexture& texture, std::span<unsigned char> file, CEXRMemoryStream& stream)
{
    InitialiseOpenEXR();
    const CResult attributes = CheckEXRAttributes(file);
    if (!attributes.Ok())
        return attributes;
    Imf::Header header;
    int version = 0;
    SEXRChunkLayout chunkLayout;
    {
        // The header alone first: sizes are checked before the library builds
        // its offset tables and buffers from them.
        char magic[4];
        stream.read(magic, 4);
        stream.read(reinterpret_cast<char*>(&version), 4);
        header.readFrom(stream, version);
        chunkLayout.TableStart = stream.tellg();
        // The library's own check refuses these too, but in words that do
        // not say why.
        const Imath::Box2i& window = header.dataWindow();
        if (int64_t(window.max.x) - window.min.x >= int64_t(kMaxEXRSide) ||
            int64_t(window.max.y) - window.min.y >= int64_t(kMaxEXRSide))
            return FailTooLarge("data window");
        header.sanityCheck(Imf::isTiled(version));
    }
    std::vector<SEXRChannel> channels;
    std::vector<SEXRChannelGroup> groups;
    if (!ListChannels(header, channels) || !BuildChannelGroups(channels, groups))
        return FailUnsupported("channel list");
    const bool tiled = Imf::isTiled(version);
    if (tiled && header.tileDescription().mode == Imf::RIPMAP_LEVELS)
        return FailUnsupported("ripmap levels");
    chunkLayout.Tiled = tiled;
    chunkLayout.TexelBytes = TexelBytes(channels);
    if (CResult chunks = CheckEXRChunks(file, header, chunkLayout); !chunks.Ok())
        return chunks;

    const Imath::Box2i& window = header.dataWindow();
    const uint32_t fileWidth = uint32_t(int64_t(window.max.x) - window.min.x + 1);
    const uint32_t fileHeight = uint32_t(int64_t(window.max.y) - window.min.y + 1);
    SFaceLayout layout;
    layout.Cube = IsCubeMap(header);
    uint32_t width = fileWidth, height = fileHeight;
    if (layout.Cube) {
        width = height = uint32_t(Imf::CubeMap::sizeOfFace(window));
        if (width == 0)
            return FailInvalid("cube map size");
    }
    // The chunks are there, but a chunk of one colour can stand for any
    // number of texels.
    if (!WithinDecodedImageLimit(width, height))
        return FailOverDecodedImageLimit(width, height);
    if (!ChunkWithinImage(header, chunkLayout.TexelBytes, tiled)) {
        const auto [chunkWidth, chunkHeight] = ChunkSize(header, tiled);
        return FailTooLarge(std::string(tiled ? "tiles" : "chunks") + " of " + PixelsText(chunkWidth, chunkHeight) +
                            " for a data window of " + PixelsText(fileWidth, fileHeight));
    }
    if (CResult bytes = CheckEXRChunkBytes(file, header, chunkLayout); !bytes.Ok())
        return bytes;
    stream.seekg(0);
    SEXRLevel level;
    // The textures are allocated once the first level has decoded, so that a
    // damaged file fails before any large allocation is touched.
    if (!tiled) {
        Imf::InputFile input(stream);
        StartLevel(channels, window, level);
        const int64_t lines = int64_t(EXRLinesPerChunk(header.compression()));
        for (int64_t y = window.min.y; y <= window.max.y; y += lines) {
            const int64_t last = std::min<int64_t>(window.max.y, y + lines - 1);
            if (GrowLevel(channels, level, uint32_t(last - window.min.y + 1)))
                input.setFrameBuffer(LevelFrame(channels, window, level));
            // The library reads a chunk that follows the one it read last
            // from where that one ended, not from its offset: the stream is
            // put at the offset, at the chunk that was weighed.
            const uint64_t chunk = uint64_t(y - window.min.y) / uint64_t(lines);
            stream.seekg(LoadU64(file.data() + chunkLayout.TableStart + 8 * chunk));
            input.readPixels(int(y), int(last));
        }
        if (!ShapeTextures(texture, groups, width, height, layout.Cube ? 6 : 1, 1, !layout.Cube))
            return FailInvalid("no texel data");
        for (size_t g = 0; g < groups.size(); ++g)
            CopyEXRLevel(GroupTexture(texture, g), groups[g], channels, level, layout, 0);
        return CResult::Success();
    }

    Imf::TiledInputFile input(stream);
    uint32_t levels = 1;
    if (input.levelMode() == Imf::MIPMAP_LEVELS)
        levels = std::min(FullChainLevels(width, height), uint32_t(std::max(1, input.numLevels())));
    for (uint32_t l = 0; l < levels; ++l) {
        const Imath::Box2i levelWindow = input.dataWindowForLevel(int(l));
        StartLevel(channels, levelWindow, level);
        const uint32_t tileRows = input.tileYSize();
        for (int ty = 0; ty < input.numYTiles(int(l)); ++ty) {
            if (GrowLevel(channels, level, std::min(level.Height, (uint32_t(ty) + 1) * tileRows)))
                input.setFrameBuffer(LevelFrame(channels, levelWindow, level));
            input.readTiles(0, input.numXTiles(int(l)) - 1, ty, ty, int(l));
        }
        if (l == 0 && !ShapeTextures(texture, groups, width, height, layout.Cube ? 6 : 1, levels, false))
            return FailInvalid("no texel data");
        for (size_t g = 0; g < groups.size(); ++g)
            CopyEXRLevel(GroupTexture(texture, g), groups[g], channels, level, layout, l);
    }
    return CResult::Success();
}

} // namespace

void SetEXRFileGuardForTesting(bool on)
{
    g_GuardEXRFileForTesting = on;
}

CResult CZYNTexture::ReadEXRFile(std::istream& stream)
{
    if (!stream.good())
        return FailInvalid("unreadable stream");
    std::vector<unsigned char> file;
    const std::istream::pos_type start = stream.tellg();
    if (start != std::istream::pos_type(-1) && stream.seekg(0, std::ios::end)) {
        // A seekable stream is read in one piece.
        const std::streamoff size = stream.tellg() - start;
        stream.seekg(start);
        if (size < 0 || uint64_t(size) > SIZE_MAX)
            return FailTooLarge("file size");
        file.resize(size_t(size));
        if (!stream.read(reinterpret_cast<char*>(file.data()), std::streamsize(size)))
            return FailTruncated("file shorter than it measured");
    } else {
        stream.clear();
        file.assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
    }
    if (file.size() < 8)
        return FailTruncated("header");
    uint32_t magic = 0;
    std::memcpy(&magic, file.data(), 4);
    if (magic != kEXRMagic)
        return FailInvalid("not an OpenEXR file");
    if (file[4] != 2 || (file[5] & (kEXRFlagNonImage | kEXRFlagMultiPart)))
        return FailUnsupported("OpenEXR version, deep or multi-part data");
    std::span<unsigned char> bytes(file);
    std::optional<CGuardedBytes> guarded;
    if (g_GuardEXRFileForTesting) {
        guarded.emplace(bytes);
        bytes = guarded->Bytes();
    }
    CEXRMemoryStream memory(bytes);
    CResult result = FailInvalid();
    try {
        result = ReadEXRBytes(*this, bytes, memory);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        // The library reports damaged files by throwing, in words worth passing on.
        result = memory.RanOut() ? FailTruncated(LibraryReason(e.what())) : FailInvalid(LibraryReason(e.what()));
    }
    if (!result.Ok()) {
        Data.clear();
        SubTextures.clear();
    }
    return result;
}

} // namespace zyntexture
