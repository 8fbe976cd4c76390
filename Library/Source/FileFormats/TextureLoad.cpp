#include "ZYNTexLib/Texture.h"

#include <cerrno>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <memory>

#include <sys/stat.h>

namespace zyntexture {

ZYNTexLibContainerType ClassifyFileExtension(const std::string& utf8Path)
{
    const SFileKind* kind = FindFileKind(LowerFileExtension(utf8Path));
    return kind ? kind->Reader : ZYNTexLibContainerType::Image;
}

// Paths are UTF-8 and the C library takes them as they are on this platform.
FILE* OpenFileUtf8(const std::string& utf8Path, const char* mode)
{
    return std::fopen(utf8Path.c_str(), mode);
}

namespace {

CResult ReadFromStream(CZYNTexture& texture, const std::string& path, ZYNTexLibContainerType type)
{
    std::ifstream stream(path, std::ios::in | std::ios::binary);
    if (!stream.is_open())
        return CResult::Failure(ZYNTexLibStatus::CannotOpen, std::strerror(errno));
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

CResult ReadFromFile(CZYNTexture& texture, const std::string& path, ZYNTexLibContainerType type)
{
    // Closed however the read ends: a reader that runs out of memory throws.
    const std::unique_ptr<FILE, int (*)(FILE*)> file(OpenFileUtf8(path, "rb"), std::fclose);
    if (!file)
        return CResult::Failure(ZYNTexLibStatus::CannotOpen, std::strerror(errno));
    if (type == ZYNTexLibContainerType::DDS)
        return texture.ReadDDSFile(file.get());
    if (type == ZYNTexLibContainerType::ZYN)
        return texture.ReadZYNFile(file.get());
    return texture.ReadImageFile(file.get());
}

CResult ReadByExtension(CZYNTexture& texture, const std::string& utf8Path)
{
    // Only regular files: a device such as /dev/zero never ends, and a folder
    // opens but cannot be read.
    struct stat info {};
    if (stat(utf8Path.c_str(), &info) != 0)
        return CResult::Failure(ZYNTexLibStatus::CannotOpen, std::strerror(errno));
    if (!S_ISREG(info.st_mode))
        return CResult::Failure(ZYNTexLibStatus::NotAFile);
    if (info.st_size == 0)
        return FailInvalid("empty file");
    const ZYNTexLibContainerType type = ClassifyFileExtension(utf8Path);
    switch (type) {
    case ZYNTexLibContainerType::KTX:
    case ZYNTexLibContainerType::ASTC:
    case ZYNTexLibContainerType::BASIS:
    case ZYNTexLibContainerType::EXR:
        return ReadFromStream(texture, utf8Path, type);
    default:
        return ReadFromFile(texture, utf8Path, type);
    }
}

} // namespace

CResult CZYNTexture::Load(const std::string& utf8Path)
{
    *this = CZYNTexture();
    CResult result = CResult::Success();
    try {
        result = ReadByExtension(*this, utf8Path);
    } catch (...) {
        *this = CZYNTexture();
        throw;
    }
    // A texture without images or data is no texture, whatever the reader
    // said.
    if (result.Ok() && (GetDataSize(-1, true, true) == 0 || GetNumMIPMaps() < 1 || GetNumArrayMembers() < 1 ||
                        GetNumFaces() < 1 || Data.empty()))
        result = FailInvalid("no images or texel data");
    // A reader that failed may have left a partly filled texture; a truncated
    // file must never pass for a zero-filled one.
    if (!result.Ok())
        *this = CZYNTexture();
    return result;
}

CZYNTexture::CZYNTexture(const std::string& utf8Path)
{
    // The reason is for callers that ask through Load; this one only sees
    // whether there is data.
    (void)Load(utf8Path);
}

} // namespace zyntexture
