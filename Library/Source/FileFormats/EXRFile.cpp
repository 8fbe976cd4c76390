#include "ZYNTexLib/Texture.h"

#include "Core/CheckedMath.h"

#include <tinyexr.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <istream>
#include <iterator>
#include <string>
#include <vector>

namespace zyntexture {
namespace {

constexpr uint32_t kEXRMagic = 20000630u;
constexpr uint8_t kEXRFlagNonImage = 0x08;
constexpr uint8_t kEXRFlagMultiPart = 0x10;

// Owns what tinyexr hands out and frees it on every way out.
struct SEXRLoadState {
    EXRHeader Header;
    EXRImage Image;
    bool ImageLoaded = false;
    const char* Error = nullptr;

    SEXRLoadState()
    {
        InitEXRHeader(&Header);
        InitEXRImage(&Image);
    }
    ~SEXRLoadState()
    {
        if (Error)
            FreeEXRErrorMessage(Error);
        // The header was initialised, so freeing it is safe even after a failed
        // parse, which can leave partial allocations behind; a failed image
        // load cleans up after itself.
        if (ImageLoaded)
            FreeEXRImage(&Image);
        FreeEXRHeader(&Header);
    }
    SEXRLoadState(const SEXRLoadState&) = delete;
    SEXRLoadState& operator=(const SEXRLoadState&) = delete;
};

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

EMapResult MapEXRChannel(SEXRRun& run, char nameCharacter, int pixelType)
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
    case TINYEXR_PIXELTYPE_UINT: width = 32; type = UnsignedInteger; break;
    case TINYEXR_PIXELTYPE_HALF: width = 16; type = SignedFloat; break;
    case TINYEXR_PIXELTYPE_FLOAT: width = 32; type = SignedFloat; break;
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
std::string LayerPrefix(const char* name)
{
    const std::string text(name, strnlen(name, 256));
    const size_t dot = text.rfind('.');
    return dot == std::string::npos ? std::string() : text.substr(0, dot + 1);
}

// Cuts the file's channels into runs and groups; false for files we refuse.
bool BuildChannelGroups(const EXRHeader& header, std::vector<SEXRChannelGroup>& groups)
{
    SEXRRun run;
    std::string previousPrefix;
    const uint32_t channels = uint32_t(std::max(0, header.num_channels));
    for (uint32_t i = 0; i < channels; ++i) {
        const char* name = header.channels[i].name;
        const std::string prefix = LayerPrefix(name);
        const char* rest = name + prefix.size();
        if (std::strncmp(rest, "RY", 2) == 0 || std::strncmp(rest, "BY", 2) == 0)
            return false; // luminance-chroma images are not decoded
        if (i > 0 && prefix != previousPrefix) {
            AddEXRChannelGroup(groups, run, i);
            run.PixelFormat = 0;
        }
        previousPrefix = prefix;
        EMapResult result = MapEXRChannel(run, rest[0], header.pixel_types[i]);
        if (result == EMapResult::RunFull) {
            AddEXRChannelGroup(groups, run, i);
            run.PixelFormat = 0;
            result = MapEXRChannel(run, rest[0], header.pixel_types[i]);
        }
        if (result != EMapResult::Added)
            return false;
    }
    if (channels == 0)
        return false; // nothing to make a texture of
    AddEXRChannelGroup(groups, run, channels);
    return true;
}

uint32_t SampleBytes(int pixelType)
{
    return pixelType == TINYEXR_PIXELTYPE_HALF ? 2 : 4;
}

// Copies the samples of channels [first, first + n) of one source texel into
// the destination texel.
void CopyTexel(uint8_t* dst, unsigned char* const* sources, const int* pixelTypes, uint32_t first, uint32_t n,
               uint64_t index)
{
    for (uint32_t c = first; c < first + n; ++c) {
        const uint32_t bytes = SampleBytes(pixelTypes[c]);
        std::memcpy(dst, sources[c] + index * bytes, bytes);
        dst += bytes;
    }
}

bool CopyEXRChannelGroup(CZYNTexture& texture, const SEXRChannelGroup& group, const EXRHeader& header,
                         const EXRImage& image)
{
    texture.Header.NumArrayMembers = uint32_t(group.RunStarts.size());
    texture.Header.PixelFormat = group.PixelFormat;
    texture.SetChannelTypes(group.ChannelTypes);
    if (!texture.AllocateData())
        return false;
    const uint32_t n = GetChannelCount(group.PixelFormat);
    const uint32_t texelBytes = GetBitsPerPixel(group.PixelFormat) / 8;
    const uint32_t width = texture.Header.Width, height = texture.Header.Height;

    if (image.tiles == nullptr) {
        // Scanlines: faces lie one below the other, or side by side when the
        // image is wider than high; each face is Width x Height.
        const uint32_t fileWidth = uint32_t(image.width);
        const bool sideBySide = uint32_t(image.width) > uint32_t(image.height) && texture.Header.NumFaces > 1;
        uint8_t* out = texture.Data.data();
        for (uint32_t run : group.RunStarts)
            for (uint32_t face = 0; face < texture.Header.NumFaces; ++face)
                for (uint32_t y = 0; y < height; ++y)
                    for (uint32_t x = 0; x < width; ++x) {
                        const uint64_t sx = sideBySide ? uint64_t(face) * width + x : x;
                        const uint64_t sy = sideBySide ? y : uint64_t(face) * height + y;
                        CopyTexel(out, image.images, header.pixel_types, run, n, sy * fileWidth + sx);
                        out += texelBytes;
                    }
        return true;
    }

    // Tiles: placed by tile position within each level; texels outside the
    // texture's level (files whose levels round up) are left out.
    const EXRImage* level = &image;
    for (uint32_t l = 0; l < texture.Header.NumMIPMaps && level; ++l, level = level->next_level) {
        const uint32_t lw = texture.GetWidth(l), lh = texture.GetHeight(l);
        const uint64_t memberSize = texture.GetDataSize(int32_t(l), false, true);
        uint8_t* levelStart = texture.Data.data() + texture.GetDataOffset(l, 0, 0, 0);
        for (int t = 0; t < level->num_tiles; ++t) {
            const EXRTile& tile = level->tiles[t];
            const uint64_t x0 = uint64_t(std::max(0, tile.offset_x)) * uint32_t(header.tile_size_x);
            const uint64_t y0 = uint64_t(std::max(0, tile.offset_y)) * uint32_t(header.tile_size_y);
            const uint32_t tw = uint32_t(std::clamp(tile.width, 0, header.tile_size_x));
            const uint32_t th = uint32_t(std::clamp(tile.height, 0, header.tile_size_y));
            for (size_t k = 0; k < group.RunStarts.size(); ++k)
                for (uint32_t row = 0; row < th && y0 + row < lh; ++row)
                    for (uint32_t col = 0; col < tw && x0 + col < lw; ++col) {
                        uint8_t* dst = levelStart + k * memberSize + ((y0 + row) * lw + x0 + col) * texelBytes;
                        CopyTexel(dst, tile.images, header.pixel_types, group.RunStarts[k], n,
                                  uint64_t(row) * uint32_t(header.tile_size_x) + col);
                    }
        }
    }
    return true;
}

void ApplyEnvironmentMapShape(const EXRHeader& header, SZYNV3Header& h)
{
    for (int i = 0; i < header.num_custom_attributes; ++i) {
        if (std::strncmp(header.custom_attributes[i].name, "envmap", 6) != 0)
            continue;
        if (h.Height < h.Width) {
            h.NumFaces = h.Width % h.Height == 0 ? h.Width / h.Height : 1;
            if (h.NumFaces > 1)
                h.Width = h.Height;
        } else {
            h.NumFaces = h.Height % h.Width == 0 ? h.Height / h.Width : 1;
            if (h.NumFaces > 1)
                h.Height = h.Width;
        }
    }
}

} // namespace

bool CZYNTexture::ReadEXRFile(std::istream& stream)
{
    if (!stream.good())
        return false;
    const std::vector<unsigned char> file{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
    if (file.size() < 8)
        return false;
    uint32_t magic = 0;
    std::memcpy(&magic, file.data(), 4);
    if (magic != kEXRMagic || file[4] != 2 || (file[5] & (kEXRFlagNonImage | kEXRFlagMultiPart)))
        return false;

    SEXRLoadState state;
    EXRVersion version;
    if (ParseEXRVersionFromMemory(&version, file.data(), file.size()) != TINYEXR_SUCCESS)
        return false;
    if (ParseEXRHeaderFromMemory(&state.Header, &version, file.data(), file.size(), &state.Error) != TINYEXR_SUCCESS)
        return false;
    if (state.Header.tiled && state.Header.tile_level_mode == TINYEXR_TILE_RIPMAP_LEVELS)
        return false;
    std::vector<SEXRChannelGroup> groups;
    if (!BuildChannelGroups(state.Header, groups))
        return false;
    if (LoadEXRImageFromMemory(&state.Image, &state.Header, file.data(), file.size(), &state.Error) !=
        TINYEXR_SUCCESS)
        return false;
    state.ImageLoaded = true;
    if (state.Image.width <= 0 || state.Image.height <= 0)
        return false;

    Header.Width = uint32_t(state.Image.width);
    Header.Height = uint32_t(state.Image.height);
    Header.Depth = 1;
    Header.NumFaces = 1;
    Header.ColourSpace = eLinearRGB;
    ApplyEnvironmentMapShape(state.Header, Header);
    uint32_t levels = 1;
    if (state.Header.tiled && state.Header.tile_level_mode == TINYEXR_TILE_MIPMAP_LEVELS)
        for (uint32_t side = std::max(Header.Width, Header.Height); side > 1; side >>= 1)
            ++levels;
    Header.NumMIPMaps = levels;

    for (size_t g = 0; g < groups.size(); ++g) {
        CZYNTexture* target = this;
        if (g > 0) {
            auto sub = std::make_unique<CZYNTexture>();
            sub->Header = Header;
            sub->Header.MetaDataSize = 0;
            SubTextures.push_back(std::move(sub));
            target = SubTextures.back().get();
        }
        if (!CopyEXRChannelGroup(*target, groups[g], state.Header, state.Image))
            return false;
    }
    return true;
}

} // namespace zyntexture
