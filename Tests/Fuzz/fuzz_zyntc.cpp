// Any block bytes decoded as any ZYNTC or ZYNTC HDR format at any small size,
// through each entry of the decoder and through TranscodeTexture: nothing may
// crash or read past the blocks. The same bytes taken as pixels (RGBA8, or floats of any bit pattern for HDR)
// go through the encoders at qualities 0 and 1.
#include "Codecs/ZYNTC/amtc/AmtcImage.h"
#include "ZYNTexLib/PixelFormat.h"
#include "ZYNTexLib/Texture.h"
#include "ZYNTexLib/Transcode.h"
#include "ZYNTexLib/ZYNTC.h"

#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <vector>

using namespace zyntexture;

namespace {

bool IsPowerOfTwo(uint32_t v) { return v && !(v & (v - 1)); }

void DecodeBlocks(uint32_t id, uint32_t w, uint32_t h, const uint8_t* data, size_t size)
{
    const bool twoBpp = id == ZYNTCI_2bpp_RGB || id == ZYNTCI_2bpp_RGBA || id == ZYNTCII_2bpp;
    const bool versionII = id == ZYNTCII_2bpp || id == ZYNTCII_4bpp;
    const uint64_t needed = GetAmtcImageBytes(w, h, AmtcRate(twoBpp));
    if (size < needed)
        return;
    const std::vector<uint8_t> blocks(data, data + needed); // exact size, so over-reads show
    std::vector<uint8_t> core(size_t(w) * h * 4);
    if (!DecompressAmtcImage(blocks.data(), core.data(), w, h, AmtcVersion(versionII), AmtcRate(twoBpp)))
        std::abort();
    // The transcode's ZYNTC I entry decodes whole blocks only; it reads at
    // most those.
    if (!versionII)
        DecompressZYNTC(blocks.data(), core.data(), w, h, twoBpp ? 2 : 4);
}

void DecodeHDR(uint32_t id, uint32_t w, uint32_t h, const uint8_t* data, size_t size)
{
    const uint32_t needed = GetZYNTCHDRDataSize(w, h, id);
    if (size < needed)
        return;
    const std::vector<uint8_t> blocks(data, data + needed);
    std::vector<float> out(size_t(w) * h * 3);
    if (!DecompressZYNTCHDR(blocks.data(), out.data(), w, h, id == ZYNTCI_HDR_6bpp || id == ZYNTCII_HDR_6bpp,
                            id >= ZYNTCII_HDR_6bpp)
             .Ok())
        std::abort();
}

// A one-level texture of the bytes, short or not, through the transcode.
void Transcode(uint32_t id, uint32_t w, uint32_t h, const uint8_t* data, size_t size)
{
    CZYNTexture t(CZYNTextureHeader(id, h, w, 0, UnsignedByteNorm));
    const size_t full = t.Data.size();
    t.Data.assign(data, data + std::min(size, full));
    STranscodeOptions o;
    o.PixelFormat = id >= ZYNTCI_HDR_6bpp ? PixelFormats::RGB32 : PixelFormats::RGBA8;
    for (uint32_t& type : o.ChannelTypes)
        type = id >= ZYNTCI_HDR_6bpp ? SignedFloat : UnsignedByteNorm;
    const bool ok = TranscodeTexture(t, o).Ok();
    if (ok != (size >= full))
        std::abort();
}

// The bytes as width x height pixels through the encoder; what it writes
// must stay inside the size it reports and decode.
void Encode(uint32_t id, uint32_t w, uint32_t h, uint32_t quality, const uint8_t* data, size_t size)
{
    if (id >= ZYNTCI_HDR_6bpp) {
        std::vector<float> px(size_t(w) * h * 3);
        if (size < px.size() * sizeof(float))
            return;
        std::memcpy(px.data(), data, px.size() * sizeof(float));
        const bool chroma2bpp = id == ZYNTCI_HDR_6bpp || id == ZYNTCII_HDR_6bpp, versionII = id >= ZYNTCII_HDR_6bpp;
        if (!versionII && (!IsPowerOfTwo(w) || !IsPowerOfTwo(h)))
            return;
        const std::vector<uint8_t> blocks(GetZYNTCHDRDataSize(w, h, id));
        CZYNTexture t(CZYNTextureHeader(PixelFormats::RGB32, h, w, 0, SignedFloat));
        std::memcpy(t.Data.data(), px.data(), t.Data.size());
        STranscodeOptions o;
        o.PixelFormat = id;
        o.Quality = quality;
        if (!TranscodeTexture(t, o).Ok() || t.Data.size() != blocks.size())
            std::abort();
        std::vector<float> out(px.size());
        if (!DecompressZYNTCHDR(t.Data.data(), out.data(), w, h, chroma2bpp, versionII).Ok())
            std::abort();
        return;
    }
    const size_t pixels = size_t(w) * h * 4;
    if (size < pixels)
        return;
    const uint32_t bytes = GetZYNTCDataSize(w, h, id);
    std::vector<uint8_t> blocks(bytes);
    const uint32_t written = CompressZYNTC(data, blocks.data(), w, h, id, quality, 0).Ok() ? bytes : 0;
    const bool versionII = id == ZYNTCII_2bpp || id == ZYNTCII_4bpp;
    if (written != bytes && (versionII || written != 0))
        std::abort();
    if (written)
        DecodeBlocks(id, w, h, blocks.data(), blocks.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    const uint32_t ids[10] = {ZYNTCI_2bpp_RGB, ZYNTCI_2bpp_RGBA, ZYNTCI_4bpp_RGB, ZYNTCI_4bpp_RGBA, ZYNTCII_2bpp,
                              ZYNTCII_4bpp,    ZYNTCI_HDR_6bpp,  ZYNTCI_HDR_8bpp, ZYNTCII_HDR_6bpp, ZYNTCII_HDR_8bpp};
    const uint32_t id = ids[data[0] % 10];
    const uint32_t w = 1 + data[1] % 40, h = 1 + data[2] % 40;
    data += 3;
    size -= 3;
    if (id >= ZYNTCI_HDR_6bpp)
        DecodeHDR(id, w, h, data, size);
    else
        DecodeBlocks(id, w, h, data, size);
    Transcode(id, w, h, data, size);
    Encode(id, w, h, (w + h) & 1, data, size);
    return 0;
}
