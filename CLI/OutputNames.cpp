/*
 * Builds the path of every output a run writes from the first input, -o, -d and the compared file,
 * and checks -o and -d names against the library's file kinds. Each check returns an error
 * message, or an empty string when the name is acceptable. The checks share two helpers: one tests
 * whether an extension is in a list, the other joins names for messages.
 */
#include "OutputNames.h"

#include "ZYNTexLib/FileKinds.h"
#include "ZYNTexLib/StringUtils.h"
#include "ZYNTexLib/Texture.h"

#include <algorithm>
#include <vector>

namespace zyntexture {

std::string MakeBaseOutputName(const std::string& firstInput, const std::string* outputPath,
                               const std::string* diffPath)
{
    if (outputPath)
        return *outputPath;
    // The stem keeps the input's directory, but only the compared file's bare name is added:
    // "in/a.png" compared with "x/b.png" gives "in/a_DIFF_b_Out.zyn".
    std::string name = RemoveFileExtension(firstInput);
    if (diffPath)
        name += "_DIFF_" + RemoveFileExtension(GetFileName(*diffPath));
    return name + "_Out.zyn";
}

std::string MakeEntryOutputPath(const std::string& baseName, const std::string& entryName)
{
    if (entryName.empty())
        return baseName;
    // A base name without an extension gives one without: "out" -> "out_IBLDiffuse".
    const std::string extension = GetFileExtension(baseName, std::string());
    return RemoveFileExtension(baseName) + "_" + entryName + (extension.empty() ? "" : "." + extension);
}

std::string MakeSurfaceImageName(const std::string& firstInput, const std::string* decompressPath)
{
    return decompressPath ? *decompressPath : RemoveFileExtension(firstInput) + "_Out.png";
}

std::string MakeSurfaceFileName(const std::string& stem, uint32_t arrayMember, uint32_t face, uint32_t slice,
                                const std::string& extensionText)
{
    std::string name = stem;
    // A zero index adds nothing, so face 0 of member 0 at slice 0 is just stem plus extension;
    // face 2 of member 1 gives "stem-Face_2-Array_1" plus extension.
    if (face != 0)
        name += FormatString("-Face_%d", face);
    if (arrayMember != 0)
        name += FormatString("-Array_%d", arrayMember);
    if (slice != 0)
        name += FormatString("-Z_%d", slice);
    return name + extensionText;
}

namespace {

bool Contains(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// "a, b or c".
std::string ListNames(const std::vector<std::string>& names)
{
    std::string text;
    for (size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
    return text;
}

} // namespace

std::string CheckSurfaceImageName(const std::string& path)
{
    if (Contains(SurfaceImageExtensions(), LowerFileExtension(path)))
        return std::string();
    return "Error: -d writes " + ListNames(SurfaceImageExtensions()) + " images, and '" + path +
           "' has none of these extensions.\n";
}

std::string CheckOutputName(const std::string& path)
{
    // Pictures the readers take that no writer makes are refused with the
    // pictures -d writes.
    const SFileKind* kind = FindFileKind(LowerFileExtension(path));
    // Unknown extensions and non-picture kinds pass here, and only the two picture roles are
    // refused.
    if (!kind || (kind->Role != ZYNTexLibFileRole::Picture && kind->Role != ZYNTexLibFileRole::ReadOnlyPicture))
        return std::string();
    std::vector<std::string> containers = ContainerExtensions();
    // "zyn" leads the list of containers named in the message.
    containers.insert(containers.begin(), "zyn");
    return "Error: -o writes texture containers (" + ListNames(containers) + "), not pictures such as '" + path +
           "'. To save a picture, use -d with a " + ListNames(SurfaceImageExtensions()) + " name.\n";
}

std::string CheckLegacyOutputName(const std::string& path)
{
    const std::string extension = LowerFileExtension(path);
    // Only an extension from the container list is refused, so "out" and "out.xyz" pass.
    if (!Contains(ContainerExtensions(), extension))
        return std::string();
    return "Error: -legacyzyn saves the legacy ZYN container, and -o " + path + " names a ." + extension +
           " file. Give -o a .zyn name to save legacy ZYN, or leave out -legacyzyn to save " + path + ".\n";
}

bool IsZYNByDefault(const std::string& path)
{
    const std::string extension = LowerFileExtension(path);
    // "out.zyn" gives false, and so does "out.ktx" when ktx is in the container list.
    return extension != "zyn" && !Contains(ContainerExtensions(), extension);
}

} // namespace zyntexture
