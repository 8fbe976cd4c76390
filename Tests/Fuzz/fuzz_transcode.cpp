// Any source layout, channel types, sizes and data converted to any target:
// formats and types come from file headers, so none of them may crash the
// conversion, and a refusal must leave the texture as it was.
#include "ZYNTexLib/TextureOps.h"
#include "ZYNTexLib/Transcode.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace zyntexture;

namespace {

// Cursor over the fuzz input. Each Take copies the next sizeof(T) bytes into a zero-initialised T
// and advances. When fewer bytes remain, only those are copied and the rest of the value stays
// zero, so an exhausted input yields zeros and never reads past its end.
struct SInput {
    const uint8_t* Data;
    size_t Size;

    template <typename T>
    T Take()
    {
        T v{};
        const size_t n = Size < sizeof(T) ? Size : sizeof(T);
        std::memcpy(&v, Data, n);
        Data += n;
        Size -= n;
        return v;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SInput in{data, size};
    const uint64_t sourceFormat = in.Take<uint64_t>();
    // A braced initialiser list is evaluated left to right, so the four source types come from
    // four consecutive bytes in order.
    const uint8_t sourceTypes[4] = {in.Take<uint8_t>(), in.Take<uint8_t>(), in.Take<uint8_t>(), in.Take<uint8_t>()};
    // The shape byte packs several fields. Bits 0-2 give the height (1-8), bits 3-4 the width (1,
    // 4, 7 or 10), bits 5-6 the job count (0-3) and bit 7 dithering. The whole byte also chooses
    // the flip and rotation below.
    const uint8_t shape = in.Take<uint8_t>();
    // The spaces byte packs the fourth header argument (bits 0-2), a MIP count of 1 or 3 (bit 3)
    // and the target colour space (bits 4-7).
    const uint8_t spaces = in.Take<uint8_t>();
    STranscodeOptions o;
    o.PixelFormat = in.Take<uint64_t>();
    for (uint32_t& t : o.ChannelTypes)
        t = in.Take<uint8_t>() % 16;
    o.ColourSpace = spaces >> 4;
    o.Dither = shape & 0x80;
    o.MaxRange = float(in.Take<uint8_t>()) / 16.0f;
    o.JobCount = (shape >> 5) & 3;

    CZYNTextureHeader header(sourceFormat, 1 + (shape & 7), 1 + ((shape >> 3) & 3) * 3, spaces & 7, sourceTypes[0]);
    header.Header.NumMIPMaps = 1 + (spaces >> 3 & 1) * 2;
    const uint32_t types[4] = {sourceTypes[0] % 16u, sourceTypes[1] % 16u, sourceTypes[2] % 16u, sourceTypes[3] % 16u};
    header.SetChannelTypes(types);
    // Sizes that come to zero, or that would exceed 1 MiB, are skipped so that allocations stay
    // bounded.
    const uint64_t bytes = header.GetDataSize();
    if (bytes == 0 || bytes > (1u << 20))
        return 0;
    CZYNTexture texture(header);
    // Only the input that remains is copied, so a short input leaves the rest of Data as it was
    // constructed.
    std::memcpy(texture.Data.data(), in.Data, in.Size < bytes ? in.Size : size_t(bytes));

    // A snapshot taken so a refusal can be checked to leave both the data and the pixel format
    // unchanged.
    const CZYNTexture before = texture;
    if (!TranscodeTexture(texture, o).Ok() && (texture.Data != before.Data || texture.GetPixelFormat() != sourceFormat))
        std::abort();
    if (texture.Data.size() < texture.GetDataSize())
        std::abort();
    // These operations run on a fresh copy of the untouched source, and their results are ignored:
    // only a crash counts.
    CZYNTexture working = before;
    (void)DecompressToWorkingFormat(working, o.JobCount);
    (void)FlipTexture(working, shape % 3);
    (void)RotateTexture90(working, spaces % 3, shape & 1);
    return 0;
}
