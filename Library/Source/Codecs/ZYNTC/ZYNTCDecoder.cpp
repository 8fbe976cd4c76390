// ZYNTC I decoding for the transcode: the one ZYNTC decoder over twiddled
// blocks, on the picture's own sides.
#include "ZYNTexLib/ZYNTC.h"

#include "Codecs/ZYNTC/amtc/AmtcImage.h"

namespace zyntexture {

uint32_t DecompressZYNTC(const uint8_t* source, uint8_t* destination, uint32_t width, uint32_t height,
                         uint32_t bitsPerPixel)
{
    if (!source || !destination)
        return 0;
    const EAmtcRate rate = AmtcRate(bitsPerPixel == 2);
    const uint32_t cols = width / AmtcBlockWidth(rate), rows = height / 4;
    // Whole blocks only, wrapping at the picture's own sides (the core's
    // entry rounds the sides up to whole blocks instead).
    const AmtcBlockGrid grid{source, uint64_t(cols) * rows, cols, rows, EAmtcVersion::I, rate, false};
    DecompressAmtcBlocks(grid, destination, width, height, width, height);
    return uint32_t(uint64_t(width) * height / (bitsPerPixel == 2 ? 4 : 2));
}

} // namespace zyntexture
