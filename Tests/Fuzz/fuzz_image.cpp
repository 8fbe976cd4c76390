// Feeds arbitrary bytes to the ordinary-image decoder through a memory-backed
// FILE; an accepted image must have exactly the data its header describes.
#include "ZYNTexLib/Texture.h"

#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The decoder accepts up to about 33000 decoded bytes per file byte (a
    // deflated 1-bit palette image): 16 KiB of input stays well inside the
    // fuzzer's memory limit, and larger inputs only reach larger allocations.
    if (size == 0 || size > 16384)
        return 0;
    FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!file)
        return 0;
    zyntexture::CZYNTexture texture;
    if (texture.ReadImageFile(file).Ok() && texture.Data.size() != texture.GetDataSize())
        __builtin_trap();
    std::fclose(file);
    return 0;
}
