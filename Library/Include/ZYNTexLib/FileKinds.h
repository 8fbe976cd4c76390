// The kinds of file told apart by a name's extension: the reader a name
// selects and what a save writes under it. This is the one list of them: the
// library's loading goes by it, its container and picture writers are checked
// against it when they compile, and the programs refuse an output name by it.
// It needs nothing else of the library, so TexelPacker, which does not link
// the library, reads it too.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zyntexture {

// Which reader a path's extension selects (case does not matter).
enum class ZYNTexLibContainerType : uint32_t { KTX = 0, ASTC = 1, BASIS = 2, DDS = 3, ZYN = 4, EXR = 5, Image = 6 };

// What a save makes of a name with the extension.
enum class ZYNTexLibFileRole : uint32_t {
    ZYN,             // SaveFile writes ZYN, as for any extension not listed
    Container,       // SaveFile writes another texture container
    Picture,         // SaveSurfaceImage writes the picture, and loading reads it
    ReadOnlyPicture, // loading reads the picture, and no writer makes one
};

struct SFileKind {
    std::string_view Extension; // lower case, without the dot
    ZYNTexLibContainerType Reader;
    ZYNTexLibFileRole Role;
};

// The containers and the pictures each in their writer's table order. The
// image reader tells the pictures apart by their first bytes; C source is
// written only, so the image reader refuses it.
inline constexpr SFileKind kFileKinds[] = {
    {"zyn", ZYNTexLibContainerType::ZYN, ZYNTexLibFileRole::ZYN},
    {"ktx", ZYNTexLibContainerType::KTX, ZYNTexLibFileRole::Container},
    {"ktx2", ZYNTexLibContainerType::KTX, ZYNTexLibFileRole::Container},
    {"astc", ZYNTexLibContainerType::ASTC, ZYNTexLibFileRole::Container},
    {"dds", ZYNTexLibContainerType::DDS, ZYNTexLibFileRole::Container},
    {"h", ZYNTexLibContainerType::Image, ZYNTexLibFileRole::Container},
    {"basis", ZYNTexLibContainerType::BASIS, ZYNTexLibFileRole::Container},
    {"png", ZYNTexLibContainerType::Image, ZYNTexLibFileRole::Picture},
    {"jpg", ZYNTexLibContainerType::Image, ZYNTexLibFileRole::Picture},
    {"jpeg", ZYNTexLibContainerType::Image, ZYNTexLibFileRole::Picture},
    {"bmp", ZYNTexLibContainerType::Image, ZYNTexLibFileRole::Picture},
    {"tga", ZYNTexLibContainerType::Image, ZYNTexLibFileRole::Picture},
    {"hdr", ZYNTexLibContainerType::Image, ZYNTexLibFileRole::Picture},
    {"exr", ZYNTexLibContainerType::EXR, ZYNTexLibFileRole::ReadOnlyPicture},
    {"gif", ZYNTexLibContainerType::Image, ZYNTexLibFileRole::ReadOnlyPicture},
    {"psd", ZYNTexLibContainerType::Image, ZYNTexLibFileRole::ReadOnlyPicture},
    {"psb", ZYNTexLibContainerType::Image, ZYNTexLibFileRole::ReadOnlyPicture},
    {"pic", ZYNTexLibContainerType::Image, ZYNTexLibFileRole::ReadOnlyPicture},
    {"ppm", ZYNTexLibContainerType::Image, ZYNTexLibFileRole::ReadOnlyPicture},
    {"pgm", ZYNTexLibContainerType::Image, ZYNTexLibFileRole::ReadOnlyPicture},
    {"pnm", ZYNTexLibContainerType::Image, ZYNTexLibFileRole::ReadOnlyPicture},
};

// The extension of a path's file name, lower case and without the dot; empty
// for a name without one or ending in a dot (a dot in a folder name does not
// count).
inline std::string LowerFileExtension(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return std::string();
    std::string extension = path.substr(dot + 1);
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return extension;
}

// The row of a lower-case extension, or null for one no row names.
inline const SFileKind* FindFileKind(std::string_view extension)
{
    for (const SFileKind& kind : kFileKinds)
        if (kind.Extension == extension)
            return &kind;
    return nullptr;
}

// The extensions of one role, in table order.
inline std::vector<std::string> FileExtensions(ZYNTexLibFileRole role)
{
    std::vector<std::string> extensions;
    for (const SFileKind& kind : kFileKinds)
        if (kind.Role == role)
            extensions.emplace_back(kind.Extension);
    return extensions;
}

// The extensions of one role in table order, one by one, for compile-time
// checks of a writer's table against this list.
constexpr std::string_view FileExtensionAt(ZYNTexLibFileRole role, size_t index)
{
    for (const SFileKind& kind : kFileKinds)
        if (kind.Role == role && index-- == 0)
            return kind.Extension;
    return std::string_view();
}

constexpr size_t CountFileExtensions(ZYNTexLibFileRole role)
{
    size_t count = 0;
    for (const SFileKind& kind : kFileKinds)
        count += kind.Role == role ? 1 : 0;
    return count;
}

} // namespace zyntexture
