#include "OutputNames.h"

#include "ZYNTexLib/StringUtils.h"

namespace zyntexture {

std::string MakeBaseOutputName(const std::string& firstInput, const std::string* outputPath, bool legacy,
                               const std::string* diffPath)
{
    if (outputPath)
        return legacy ? RemoveFileExtension(*outputPath) + ".zyn" : *outputPath;
    std::string name = RemoveFileExtension(firstInput);
    if (diffPath)
        name += "_DIFF_" + RemoveFileExtension(GetFileName(*diffPath));
    return name + "_Out.zyn";
}

std::string MakeEntryOutputPath(const std::string& baseName, const std::string& entryName)
{
    if (entryName.empty())
        return baseName;
    return RemoveFileExtension(baseName) + "_" + entryName + "." + GetFileExtension(baseName, std::string());
}

std::string MakeSurfaceImageName(const std::string& firstInput, const std::string* decompressPath)
{
    return decompressPath ? *decompressPath : RemoveFileExtension(firstInput) + "_Out.png";
}

std::string MakeSurfaceFileName(const std::string& stem, uint32_t arrayMember, uint32_t face, uint32_t slice,
                                const std::string& extensionText)
{
    std::string name = stem;
    if (face != 0)
        name += FormatString("-Face_%d", face);
    if (arrayMember != 0)
        name += FormatString("-Array_%d", arrayMember);
    if (slice != 0)
        name += FormatString("-Z_%d", slice);
    return name + extensionText;
}

} // namespace zyntexture
