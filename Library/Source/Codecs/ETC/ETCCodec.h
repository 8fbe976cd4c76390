// The ETC and EAC families' entries in the codec dispatch.
#pragma once

#include "Codecs/CodecDispatch.h"
#include "ZYNTexLib/ETCCodec.h"

namespace zyntexture {

CResult DecodeETCImage(const SCodecImage& image);
CResult EncodeETCImage(const SCodecImage& image);

} // namespace zyntexture
