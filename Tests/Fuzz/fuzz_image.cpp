// Feeds arbitrary bytes to the ordinary-image decoder through a memory-backed
// FILE.
#include "ZYNTexLib/Texture.h"

#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!file)
        return 0;
    zyntexture::CZYNTexture texture;
    if (texture.ReadImageFile(file) && texture.Data.size() != texture.GetDataSize())
        __builtin_trap();
    std::fclose(file);
    return 0;
}
