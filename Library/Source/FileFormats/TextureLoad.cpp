#include "ZYNTexLib/Texture.h"

#include "FileFormats/KTX2File.h"
#include "ZYNTexLib/StringUtils.h"

#include <fstream>

#include <sys/stat.h>

namespace zyntexture {

ZYNTexLibContainerType ClassifyFileExtension(const std::string& utf8Path)
{
    const std::string ext = ToLowerCopy(GetFileExtension(utf8Path, std::string()));
    if (ext == "ktx" || ext == "ktx2")
        return ZYNTexLibContainerType::KTX;
    if (ext == "astc")
        return ZYNTexLibContainerType::ASTC;
    if (ext == "basis")
        return ZYNTexLibContainerType::BASIS;
    if (ext == "dds")
        return ZYNTexLibContainerType::DDS;
    if (ext == "zyn")
        return ZYNTexLibContainerType::ZYN;
    if (ext == "exr")
        return ZYNTexLibContainerType::EXR;
    return ZYNTexLibContainerType::Image;
}

// Paths are UTF-8 and the C library takes them as they are on this platform.
FILE* OpenFileUtf8(const std::string& utf8Path, const char* mode)
{
    return std::fopen(utf8Path.c_str(), mode);
}

namespace {

bool ReadFromStream(CZYNTexture& texture, const std::string& path, ZYNTexLibContainerType type)
{
    std::ifstream stream(path, std::ios::in | std::ios::binary);
    if (!stream.is_open())
        return false;
    switch (type) {
    case ZYNTexLibContainerType::KTX:
        return texture.ReadKTXFile(stream);
    case ZYNTexLibContainerType::ASTC:
        return texture.ReadASTCFile(stream);
    case ZYNTexLibContainerType::BASIS:
        return texture.ReadBASISFile(stream);
    default:
        return texture.ReadEXRFile(stream);
    }
}

bool ReadFromFile(CZYNTexture& texture, const std::string& path, ZYNTexLibContainerType type)
{
    FILE* file = OpenFileUtf8(path, "rb");
    if (!file)
        return false;
    bool ok = false;
    if (type == ZYNTexLibContainerType::DDS)
        ok = texture.ReadDDSFile(file);
    else if (type == ZYNTexLibContainerType::ZYN)
        ok = texture.ReadZYNFile(file);
    else
        ok = texture.ReadImageFile(file);
    std::fclose(file);
    return ok;
}

} // namespace

std::string DescribeUnreadableFile(const std::string& utf8Path)
{
    if (ClassifyFileExtension(utf8Path) != ZYNTexLibContainerType::KTX)
        return {};
    std::ifstream stream(utf8Path, std::ios::in | std::ios::binary);
    return stream.is_open() ? DescribeUnsupportedKTX2(stream) : std::string();
}

CZYNTexture::CZYNTexture(const std::string& utf8Path)
{
    // Only regular files: a device such as /dev/zero never ends, and a folder
    // opens but cannot be read.
    struct stat info {};
    if (stat(utf8Path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return;
    const ZYNTexLibContainerType type = ClassifyFileExtension(utf8Path);
    bool ok = false;
    switch (type) {
    case ZYNTexLibContainerType::KTX:
    case ZYNTexLibContainerType::ASTC:
    case ZYNTexLibContainerType::BASIS:
    case ZYNTexLibContainerType::EXR:
        ok = ReadFromStream(*this, utf8Path, type);
        break;
    default:
        ok = ReadFromFile(*this, utf8Path, type);
        break;
    }
    // A reader that failed may have left a partly filled texture; a truncated
    // file must never pass for a zero-filled one.
    if (!ok)
        *this = CZYNTexture();
}

} // namespace zyntexture
