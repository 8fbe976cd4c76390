// The slice decoders on arbitrary bytes. The input is split into an ETC1S
// endpoint codebook, selector codebook, tables and one slice (lengths and
// sizes from its first bytes), and is also decoded as UASTC blocks: nothing
// may crash, read out of bounds or loop without end, and the check that keeps
// one row of blocks must agree with the whole decode.
#include "Codecs/Basis/ETC1SDecoder.h"
#include "Codecs/Basis/UASTCBlock.h"

#include <cstddef>
#include <cstdint>
#include <vector>

using namespace zyntexture::basis;

namespace {

void DecodeETC1S(const uint8_t* data, size_t size)
{
    constexpr size_t kHead = 12;
    if (size < kHead)
        return;
    const auto u16 = [&](size_t at) { return size_t(data[at] | data[at + 1] << 8); };
    const size_t endpointBytes = u16(0), selectorBytes = u16(2), tableBytes = u16(4);
    const uint32_t endpoints = uint32_t(u16(6)) % 4096, selectors = uint32_t(u16(8)) % 4096;
    const uint32_t width = 1 + data[10] % 64, height = 1 + data[11] % 64;
    size_t at = kHead;
    if (endpointBytes > size - at || selectorBytes > size - at - endpointBytes ||
        tableBytes > size - at - endpointBytes - selectorBytes)
        return;
    CETC1SDecoder decoder;
    const uint8_t* e = data + at;
    const uint8_t* s = e + endpointBytes;
    const uint8_t* t = s + selectorBytes;
    const uint8_t* slice = t + tableBytes;
    if (decoder.DecodeGlobal(e, endpointBytes, endpoints, s, selectorBytes, selectors, t, tableBytes) !=
        EETC1SError::None)
        return;
    std::vector<uint8_t> pixels(size_t(width) * height * 4);
    const size_t sliceBytes = size_t(data + size - slice);
    (void)decoder.DecodeSlice(slice, sliceBytes, width, height, false, EETC1SOutput::RGBA, pixels.data(), width * 4);
    (void)decoder.DecodeSlice(slice, sliceBytes, width, height, true, EETC1SOutput::Alpha, pixels.data(), width * 4);
    // The pass that keeps one row of blocks decides as the whole decode does,
    // over the whole slice or a part of it.
    const uint32_t blocksX = (width + 3) / 4, blocksY = (height + 3) / 4;
    std::vector<SETC1SBlock> blocks;
    const EETC1SSliceError whole = decoder.DecodeSliceBlocksWithReason(slice, sliceBytes, blocksX, blocksY, false, blocks);
    if (decoder.CheckSliceBlocks(slice, sliceBytes, blocksX, blocksY, uint64_t(blocksX) * blocksY, false) != whole)
        __builtin_trap();
    (void)decoder.CheckSliceBlocks(slice, sliceBytes, blocksX, blocksY, 1 + width % 7, true);
}

void DecodeUASTC(const uint8_t* data, size_t size)
{
    const uint32_t blocks = uint32_t(size / kUASTCBlockBytes);
    if (blocks == 0)
        return;
    // One row of blocks, the last one cut to an odd width.
    const uint32_t width = blocks * 4 - 1, height = 3;
    std::vector<uint8_t> pixels(size_t(width) * height * 4);
    (void)DecodeUASTCRows(data, blocks, width, height, 0, 1, pixels.data(), size_t(width) * 4);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DecodeETC1S(data, size);
    DecodeUASTC(data, size);
    return 0;
}
