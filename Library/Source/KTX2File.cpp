#include "KTX2File.h"

#include <ostream>

namespace zyntexture {

// Not built yet: every call reports failure.
bool ReadKTX2Texture(CZYNTexture&, std::istream&)
{
    return false;
}

bool CZYNTexture::WriteKTX2File(std::ostream&) const
{
    return false;
}

} // namespace zyntexture
