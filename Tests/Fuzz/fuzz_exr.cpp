// Feeds arbitrary bytes to the OpenEXR reader; an accepted file must give
// textures with exactly the data their headers describe. The file's bytes end
// at an unreadable page, so that a read past them inside the OpenEXR library,
// which the sanitizers do not see, faults too.
#include "ZYNTexLib/Texture.h"

#include "TestHooks.h"

#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::istringstream stream(std::string(reinterpret_cast<const char*>(data), size));
    zyntexture::CZYNTexture texture;
    zyntexture::SetEXRFileGuardForTesting(true);
    if (!texture.ReadEXRFile(stream).Ok())
        return 0;
    if (texture.Data.size() != texture.GetDataSize())
        __builtin_trap();
    for (const auto& sub : texture.SubTextures)
        if (sub->Data.size() != sub->GetDataSize())
            __builtin_trap();
    return 0;
}
