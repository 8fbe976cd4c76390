// The ETC and EAC families' entries in the codec dispatch.
#pragma once

#include "Codecs/CodecDispatch.h"
#include "ZYNTexLib/ETCCodec.h"

namespace zyntexture {

[[nodiscard]] uint64_t DecodeETCImage(const SCodecImage& image);
[[nodiscard]] uint64_t EncodeETCImage(const SCodecImage& image);

} // namespace zyntexture
