// The steps of the pipeline after loading, each in a file of its own. A step
// that fails appends its message to the log and returns false.
#pragma once

#include "ZYNTexLib/Transcode.h"

#include "Pipeline.h"

namespace zyntexture {

// Puts several loaded inputs (faces x members slots) into the main texture.
[[nodiscard]]
bool AssembleInputs(SPipelineState& state, std::vector<CZYNTexture>& slots, uint32_t faces,
                    uint32_t members);

// The channel list format with room for channel: a format without red, green
// or blue becomes r, g, b (grey is repeated into all three), keeping its
// alpha; a format without alpha gains one (in place of an unused x). New
// channels take the widest width of the format. The format itself when it
// already holds the channel, 0 when it cannot hold it (an enumerated format,
// depth or stencil, or four channels without alpha).
ZYNTexLibPixelFormat FormatHolding(ZYNTexLibPixelFormat format, ZYNTexLibChannelName channel);

// Channel copies through coloured MIP levels and the lighting filters.
[[nodiscard]] bool RunImageOperationSteps(SPipelineState& state);

// -f: encodes every entry of the output list.
[[nodiscard]] bool RunEncodingStep(SPipelineState& state);

// Validates the parameters of -diff into its values (path, mode; modifier);
// the option's rule has refused more than three.
[[nodiscard]] bool ValidateDiffParameters(const std::vector<std::string>& p, std::string& log, SOptionValues& values);
// -diff: the metric report and the difference image.
[[nodiscard]] bool RunDifferenceStep(SPipelineState& state);
// True when -diff asked for metrics only.
bool IsMetricsOnlyDiff(const SPipelineState& state);

// What a conversion clipped, in words ("negative values become 0 and values
// up to 3 become 1"); empty when nothing. Without withAbove the finite values
// above the range are left out (RGBM and RGBD advise a range for them);
// highestNote follows the highest value they become, where it is finite.
std::string ClippedValuesText(const SClippedValues& clipped, bool withAbove, const std::string& highestNote = "");

// The error line of a save that the container refused: the fixed text of
// the ordinary or the legacy save, then the reason when there is one.
std::string ContainerRefusalMessage(bool legacy, const std::string& reason);
// Before encoding: every entry's container can hold the entry in the format it
// will be saved in, or the run ends with the reason.
[[nodiscard]] bool CheckOutputContainers(SPipelineState& state);

// True when the entries are saved: neither -noout nor a difference that only
// reports metrics.
bool SavesEntries(const SPipelineState& state);
// True when the entry is brought back to the first input's format before it
// is saved, or would be where nothing is saved (its copies are weighed so).
bool RestoresSourceFormat(const SPipelineState& state, const SNamedTexture& entry);
// Saving of every entry, then the decompressed surface images of -d.
[[nodiscard]] bool RunSaveStep(SPipelineState& state);
[[nodiscard]] bool RunDecompressedCopyStep(SPipelineState& state);

} // namespace zyntexture
