// Feeds arbitrary bytes to the ZYN reader through a memory-backed FILE, and
// writes back whatever it accepts.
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
    const bool ok = texture.ReadZYNFile(file).Ok();
    std::fclose(file);
    if (ok) {
        std::ostringstream out;
        (void)texture.WriteZYNFile(out);
    }
    return 0;
}
