#include "TexelVariant.h"

namespace zyntexture {

bool PassesImageOperationPrecheck(const CZYNTextureHeader& header)
{
    const uint64_t format = header.GetPixelFormat();
    if (IsCompressedFormat(format))
        return false;
    const uint32_t width = GetVariableTypeBitWidth(header.GetChannelType());
    for (uint32_t i = 0; i < 4; ++i)
        if (ChannelLetterAt(format, i) != 0 && ChannelWidthAt(format, i) != width)
            return false;
    return true;
}

} // namespace zyntexture
