/*
 * Finds a path's lower-case extension and holds three fixed extension lists that the programs
 * compare it with. Each list is built once, on its first call, as a function-local static.
 */
#include "FileKinds.h"

#include <cctype>

namespace zyntexture {

std::string LowerFileExtension(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    const size_t dot = path.rfind('.');
    // A dot before the last slash or backslash belongs to a folder, so "a.d/file" gives empty;
    // "file." also gives empty.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return std::string();
    std::string extension = path.substr(dot + 1);
    // The cast to unsigned char keeps bytes above 127 from reaching tolower as negative values.
    for (char& c : extension)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

const std::vector<std::string>& SavedContainerExtensions()
{
    static const std::vector<std::string> extensions = {"ktx", "ktx2", "astc", "dds", "h", "basis"};
    return extensions;
}

const std::vector<std::string>& WrittenPictureExtensions()
{
    static const std::vector<std::string> extensions = {"png", "jpg", "jpeg", "bmp", "tga", "hdr"};
    return extensions;
}

const std::vector<std::string>& ReadOnlyPictureExtensions()
{
    static const std::vector<std::string> extensions = {"exr", "gif", "psd", "pic", "ppm", "pgm", "pnm"};
    return extensions;
}

} // namespace zyntexture
