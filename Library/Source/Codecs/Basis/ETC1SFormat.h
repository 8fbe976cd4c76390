// Constants of the ETC1S (BasisLZ) bitstream that its reader and writer share.
#pragma once

#include <cstdint>

namespace zyntexture::basis {

// Endpoint codebook: colour deltas are coded with one of three tables chosen
// by the component's previous value; every component starts from 16.
constexpr uint32_t kColourDeltaTables = 3;
constexpr uint32_t kInitialColour = 16;
constexpr uint32_t kColourValues = 32, kIntensityValues = 8;
inline uint32_t ColourDeltaTable(uint32_t previous)
{
    return previous <= 9 ? 0 : previous <= 21 ? 1 : 2;
}

// Slices: one 8-bit code of four 2-bit endpoint predictors per 2x2 group of
// blocks, or the symbol that repeats the previous code.
constexpr uint32_t kGroupCodes = 256;
constexpr uint32_t kRepeatGroupCode = 256;
constexpr uint32_t kMinGroupRepeat = 3;
constexpr uint32_t kPredictLeft = 0, kPredictAbove = 1, kPredictAboveLeft = 2, kPredictDelta = 3;

// Selectors: codebook indices, history-buffer slots, and runs of slot 0.
constexpr uint32_t kRLEEscape = 63;
constexpr uint32_t kRLESymbols = 64;
constexpr uint32_t kMinRun = 3;

} // namespace zyntexture::basis
