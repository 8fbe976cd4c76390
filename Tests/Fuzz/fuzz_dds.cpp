// Feeds arbitrary bytes to the DDS reader through a C file handle, and writes
// back whatever it accepts.
#include "ZYNTexLib/Texture.h"

#include <cstdint>
#include <cstdio>
#include <sstream>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!file)
        return 0;
    zyntexture::CZYNTexture texture;
    const bool ok = texture.ReadDDSFile(file).Ok();
    std::fclose(file);
    if (ok) {
        std::ostringstream out(std::ios::binary);
        (void)texture.WriteDDSFile(out);
    }
    return 0;
}
