// Feeds arbitrary bytes to the ASTC reader through a byte stream, and writes
// back whatever it accepts.
#include "ZYNTexLib/Texture.h"

#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size), std::ios::binary);
    zyntexture::CZYNTexture texture;
    if (texture.ReadASTCFile(in).Ok()) {
        std::ostringstream out(std::ios::binary);
        (void)texture.WriteASTCFile(out);
    }
    return 0;
}
