#include "ChannelCopyDispatch.h"

#include "ChannelCopyKernel.h"

#include <algorithm>
#include <cmath>

namespace zyntexture {

namespace {

constexpr size_t kRowTexels = 1024;

bool HasVariant(const SChannelLayout& image)
{
    return DispatchTexelVariant(image.variableType, image.channels, [](auto) {});
}

// What of count normalised values an integer channel from lowest to 1 does
// not hold: they stop at its ends, NaN at 0.
void WeighRow(const double* values, size_t count, float lowest, SClippedValues& clipped)
{
    SClippedValues row;
    for (size_t t = 0; t < count; ++t) {
        const double v = values[t];
        if (v != v) {
            row.NaN = true;
        } else if (v < lowest && (!row.Below || v < row.LowestValue)) {
            row.Below = true;
            row.Lowest = lowest;
            row.LowestValue = float(v);
        } else if (v > 1.0 && std::isinf(v)) {
            row.Infinite = true;
            row.InfiniteBecomes = 1.0f;
        } else if (v > 1.0 && (!row.Above || v > row.HighestValue)) {
            row.Above = true;
            row.Highest = 1.0f;
            row.HighestValue = float(v);
        }
    }
    AddClippedValues(clipped, row);
}

} // namespace

bool CopyImageChannel(const void* sourceData, const SChannelLayout& source, uint32_t sourceName,
                      void* destinationData, const SChannelLayout& destination, uint32_t destinationName,
                      uint64_t texels, SClippedValues* clipped)
{
    if (!sourceData || !destinationData || !source.map || !destination.map || !HasVariant(source) ||
        !HasVariant(destination))
        return false;
    // Names outside the channel names read nothing and so write 0.
    const uint32_t from = sourceName < eNumChannelNames ? sourceName : uint32_t(eNoChannel);
    double values[kRowTexels];
    // Only float values lie beyond an integer channel's ends.
    const bool weigh = clipped && IsFloatVariableType(source.variableType) &&
                       !IsFloatVariableType(destination.variableType);
    for (uint64_t first = 0; first < texels; first += kRowTexels) {
        const size_t count = size_t(std::min<uint64_t>(kRowTexels, texels - first));
        DispatchTexelVariant(source.variableType, source.channels, [&](auto variant) {
            using Src = decltype(variant);
            const auto* texel = static_cast<const typename Src::Element*>(sourceData) + first * Src::Channels;
            channelcopy::ReadNamedChannel<Src>(texel, count, from, source.map, values);
        });
        if (weigh)
            WeighRow(values, count, IsSignedVariableType(destination.variableType) ? -1.0f : 0.0f, *clipped);
        DispatchTexelVariant(destination.variableType, destination.channels, [&](auto variant) {
            using Dst = decltype(variant);
            auto* texel = static_cast<typename Dst::Element*>(destinationData) + first * Dst::Channels;
            channelcopy::WriteNamedChannel<Dst>(texel, count, destinationName, destination.map, values);
        });
    }
    return true;
}

} // namespace zyntexture
