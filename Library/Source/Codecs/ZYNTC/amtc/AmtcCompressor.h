// The ZYNTC compressor core: one RGBA8 image into ZYNTC I or II blocks of 2
// or 4 bits per pixel at a chosen effort, on threads of its own.
#pragma once

#include "Codecs/ZYNTC/amtc/AmtcRecords.h"
#include "ZYNTexLib/Result.h"

#include <cstdint>

namespace zyntexture {

// The highest effort; larger qualities count as this one.
constexpr uint32_t kAmtcMaxQuality = 6;

// Iterations of each effort (0 to 6; larger qualities count as 6), by version.
uint32_t GetAmtcIterationCount(uint32_t quality, bool versionII);

// Fills params' iteration count and settings for the effort (as above) and
// the geometry already in params (version, block rows, columns and rate).
void FillAmtcIterationSettings(AmtcParams& params, uint32_t quality);

// The window weights and core mask for params' block size.
void BuildWindowTables(const AmtcParams& params, AmtcWindowTables& tables);

// Encodes width x height RGBA8 pixels (rows packed) into
// (width / block width) x (height / 4) blocks at `output`; quality 0 to 6
// (larger values count as 6), version II stores its blocks row by row,
// version I twiddled when the block grid's sides are powers of two; jobs 0
// for no thread limit. Fails, with the reason, when the sides are not whole
// blocks, there is no output, memory runs out, or a consistency check of the
// core fails. Prints nothing.
[[nodiscard]] CResult CompressAmtcImage(const uint8_t* pixels, uint32_t width, uint32_t height, uint8_t* output,
                                        uint32_t quality, EAmtcRate rate, EAmtcVersion version, uint32_t jobs);

// Packs block (row, column) from its record: modulation chosen against the
// final colours of the block and its neighbours. Returns the 64-bit word
// (modulation word low, colour word high); false on an internal fault.
struct AmtcWorkspace;
[[nodiscard]] bool PackLocalBlock(const AmtcImage& image, const AmtcStatsTable& table, const AmtcParams& params, uint32_t row,
                    uint32_t column, AmtcWorkspace& ws, uint64_t& word);

// The colour word of a pair in a mode (mode bits included).
uint32_t PackColourWord(const AmtcParams& params, uint32_t a, uint32_t b, uint32_t mode);

// Endpoint orientation before the optimisation: blocks swap colour A and B
// where that brings their colours in line with their neighbours', then every
// stored pair is re-quantised to its slots. False when memory runs out.
[[nodiscard]] bool OrientEndpoints(const AmtcParams& params, const AmtcStatsTable& table);

// The swap flags of a grid of blocks from their current and alternative
// pairs (A in [0], B in [1]): two bytes per block, row-major, [0] swap the
// current pair, [1] the alternative pair is crossed against the current one.
// Returns false when memory runs out; with at most one block every flag is 0.
[[nodiscard]] bool OrientBlockGraph(uint32_t across, uint32_t rows, const uint32_t (*current)[2],
                                    const uint32_t (*alternative)[2], uint8_t* flags);

} // namespace zyntexture
