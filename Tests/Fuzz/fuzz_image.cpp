// Feeds arbitrary bytes to the ordinary-image decoder through a memory-backed
// FILE; an accepted image must have exactly the data its header describes.
#include "ZYNTexLib/Texture.h"

#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A file byte can stand for up to about 115000 bytes of memory (a PIC
    // scanline of 65535 flat pixels in 4 bytes, decoded at 4 bytes a pixel
    // and copied at 3): 8 KiB of input stays well inside the fuzzer's memory
    // limit, and larger inputs only reach larger allocations.
    if (size == 0 || size > 8192)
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
