/*
 * Passes a header only when ChannelsMatchVariableType accepts its pixel format and channel type.
 */
#include "TexelVariant.h"

namespace zyntexture {

bool PassesImageOperationPrecheck(const CZYNTextureHeader& header)
{
    return ChannelsMatchVariableType(header.GetPixelFormat(), header.GetChannelType());
}

} // namespace zyntexture
