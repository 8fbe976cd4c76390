// libFuzzer target for the KTX reader (KTX 1.1 and the KTX 2.0 branch): any
// byte sequence must give a clean true or false, never a crash, a huge
// allocation or a read outside the input. What reads is written back.
#include "ZYNTexLib/Texture.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size), std::ios::binary);
    zyntexture::CZYNTexture texture;
    if (texture.ReadKTXFile(in).Ok()) {
        std::ostringstream out(std::ios::binary);
        (void)texture.WriteKTX1File(out);
    }
    return 0;
}
