// KTX 2.0 reader on arbitrary bytes: it must refuse or read, never crash, read
// out of bounds or allocate more than the input can justify.
#include "FileFormats/KTX2File.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::istringstream stream(std::string(reinterpret_cast<const char*>(data), size), std::ios::binary);
    zyntexture::CZYNTexture texture;
    if (zyntexture::ReadKTX2Texture(texture, stream).Ok() && texture.Data.size() != texture.GetDataSize())
        __builtin_trap();
    return 0;
}
