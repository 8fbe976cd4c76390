// Any block bytes decoded as any ETC or EAC format at any small size, the
// pixels encoded again and decoded once more: nothing may crash or read out of
// bounds, and punch-through alpha must survive the round trip exactly.
#include "ZYNTexLib/ETCCodec.h"
#include "ZYNTexLib/PixelFormat.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace zyntexture;

namespace {

const uint32_t kIds[] = {ETC1, ETC2_RGB, ETC2_RGBA, ETC2_RGB_A1, EAC_R11, EAC_RG11};

uint32_t PixelBytes(uint32_t id)
{
    return id == ETC1 || id == ETC2_RGB ? 3 : id == EAC_R11 ? 2 : 4;
}

// The decoded pixels as the encoder's float RGBA input.
std::vector<float> ToFloat(const std::vector<uint8_t>& decoded, uint32_t id, bool isSigned)
{
    const size_t pixels = decoded.size() / PixelBytes(id);
    std::vector<float> out(pixels * 4, 1.0f);
    for (size_t p = 0; p < pixels; ++p) {
        const uint8_t* px = &decoded[p * PixelBytes(id)];
        if (id == EAC_R11 || id == EAC_RG11) {
            for (uint32_t c = 0; c < PixelBytes(id) / 2; ++c) {
                const uint16_t v = uint16_t(px[2 * c] | px[2 * c + 1] << 8);
                out[p * 4 + c] = isSigned ? float(int16_t(v)) / 32767.0f : float(v) / 65535.0f;
            }
            continue;
        }
        for (uint32_t c = 0; c < PixelBytes(id); ++c)
            out[p * 4 + c] = float(px[c]) / 255.0f;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    const uint32_t id = kIds[data[0] % 6];
    const uint32_t width = 1 + data[1] % 24, height = 1 + data[2] % 24;
    const bool isSigned = data[3] & 1;
    const uint32_t jobs = 1 + ((data[3] >> 1) & 1);
    const uint32_t blockBytes = id == ETC2_RGBA || id == EAC_RG11 ? 16 : 8;
    const size_t needed = size_t((width + 3) / 4) * ((height + 3) / 4) * blockBytes;
    if (size - 4 < needed)
        return 0;

    std::vector<uint8_t> decoded(size_t(width) * height * PixelBytes(id));
    if (GetETCDecodedSize(width, height, id) != decoded.size() ||
        !DecompressETC(data + 4, decoded.data(), width, height, id, isSigned).Ok())
        std::abort();
    const std::vector<float> source = ToFloat(decoded, id, isSigned);
    std::vector<uint8_t> again(needed);
    if (!CompressETC(source.data(), again.data(), width, height, 0, id, 0, isSigned, jobs).Ok())
        std::abort();
    std::vector<uint8_t> redecoded(decoded.size());
    (void)DecompressETC(again.data(), redecoded.data(), width, height, id, isSigned);
    if (id == ETC2_RGB_A1)
        for (size_t p = 3; p < decoded.size(); p += 4)
            if (redecoded[p] != decoded[p])
                std::abort();
    return 0;
}
