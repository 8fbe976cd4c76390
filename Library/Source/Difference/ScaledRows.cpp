/*
 * Reads one surface's texels into doubles on a chosen scale, and prepares what a comparison of two
 * textures works from. PrepareComparison checks the pair and lists every surface both textures
 * hold. MakeReaderPair then builds one SRowReader per texture for a surface, picking numerator and
 * denominator from each channel type's full scale. ReadScaledTexels checks a reader, then
 * dispatches on its variable type to a ReadRow instance fixed to one scaling form.
 * RoundOffStepLimit gives IsRoundOff its step bound for the same pair and scale.
 */
#include "Difference/ScaledRows.h"

#include "ImageOps/TexelVariant.h"

#include <limits>

namespace zyntexture {

namespace {

// The scaling forms ReadRow is compiled for, so the choice per element is made at compile time,
// not in the loop.
enum class EScaling { None, Divide, MultiplyDivide, ThroughFloat };

template <typename V, EScaling Scaling>
void ReadRow(const SRowReader& reader, uint64_t first, size_t count, double* out)
{
    using T = typename V::Element;
    // first counts texels, so the element offset is first * Channels; out receives entries values
    // per texel.
    const T* texel = reinterpret_cast<const T*>(reader.data) + first * V::Channels;
    const uint32_t entries = reader.entries;
    const double numerator = reader.numerator, denominator = reader.denominator;
    for (size_t t = 0; t < count; ++t, texel += V::Channels)
        for (uint32_t k = 0; k < entries; ++k) {
            // positions[k] was checked against the channel count by ReadScaledTexels, so it stays
            // inside the texel.
            const double v = double(texel[reader.positions[k]]);
            if constexpr (Scaling == EScaling::None)
                *out++ = v;
            else if constexpr (Scaling == EScaling::Divide)
                *out++ = v / denominator;
            else if constexpr (Scaling == EScaling::MultiplyDivide)
                *out++ = v * numerator / denominator;
            else
                *out++ = double(float(v / denominator)) * numerator;
        }
}

// The same values as v * numerator / denominator, without the arithmetic that
// cannot change them (v * 1 and v / 1 are exact).
template <typename V> void ReadRow(const SRowReader& reader, uint64_t first, size_t count, double* out)
{
    // throughFloat wins over the other forms; a numerator of 1 skips the multiply, and both at 1
    // read elements as stored.
    if (reader.throughFloat)
        ReadRow<V, EScaling::ThroughFloat>(reader, first, count, out);
    else if (reader.numerator != 1.0)
        ReadRow<V, EScaling::MultiplyDivide>(reader, first, count, out);
    else if (reader.denominator != 1.0)
        ReadRow<V, EScaling::Divide>(reader, first, count, out);
    else
        ReadRow<V, EScaling::None>(reader, first, count, out);
}

} // namespace

// A result of 0 means the variable type is unknown; MakeReaderPair and RoundOffStepLimit test for
// it.
double FullScale(uint32_t variableType)
{
    StorageType storage;
    if (!StorageTypeOf(variableType, storage))
        return 0.0;
    return storage == StorageType::Float32 ? 1.0 : StorageMax(storage);
}

bool ReadScaledTexels(const SRowReader& reader, uint64_t first, size_t count, double* out)
{
    // Refused before dispatch, so positions never index past the four slots or outside a texel.
    if (reader.entries > 4)
        return false;
    for (uint32_t k = 0; k < reader.entries; ++k)
        if (reader.positions[k] >= reader.channels)
            return false;
    return DispatchTexelVariant(reader.variableType, reader.channels, [&](auto variant) {
        ReadRow<decltype(variant)>(reader, first, count, out);
    });
}

bool PrepareComparison(const CZYNTexture& first, const CZYNTexture& second, uint8_t bitWidth, SComparison& out)
{
    if (!CheckTexturesComparable(first, second, bitWidth, out.format, out.list, out.mapA, out.mapB))
        return false;
    if (!HoldsTexelData(first) || !HoldsTexelData(second))
        return false;
    // Taking the smaller count of each dimension keeps only images that exist in both textures.
    out.levels = std::min(first.GetNumMIPMaps(), second.GetNumMIPMaps());
    out.members = std::min(first.GetNumArrayMembers(), second.GetNumArrayMembers());
    out.faces = std::min(first.GetNumFaces(), second.GetNumFaces());
    out.surfaces.clear();
    out.texels = 0;
    // The images both textures have, in data order.
    CZYNTextureHeader shared;
    // A copy of the first header with the reduced counts, used only to walk the shared images
    // level by level.
    shared.Header = first.Header;
    shared.Header.NumMIPMaps = out.levels;
    shared.Header.NumArrayMembers = out.members;
    shared.Header.NumFaces = out.faces;
    return shared.ForEachImage(EImageOrder::LevelMajor, [&](uint32_t level, uint32_t member, uint32_t face) {
        // Equal level-0 sizes give equal sizes at every level.
        const uint64_t texels =
            uint64_t(first.GetWidth(level)) * first.GetHeight(level) * uint64_t(first.GetDepth(level));
        // The texel count spans every depth slice, read on from slice 0's pointer.
        SSurfacePair pair{level, member, face, first.GetDataPtr(level, member, face, 0),
                          second.GetDataPtr(level, member, face, 0), texels};
        // A null pointer stops the walk and makes the result false; surfaces already pushed stay
        // in out.
        if (!pair.first || !pair.second)
            return false;
        out.surfaces.push_back(pair);
        out.texels += texels;
        return true;
    });
}

SRowReader MakeRowReader(const CZYNTexture& texture, const SComparison& comparison, bool isFirst,
                         const uint8_t* surface, double numerator, double denominator)
{
    SRowReader reader;
    reader.data = surface;
    reader.variableType = texture.GetChannelType();
    reader.channels = GetChannelCount(texture.GetPixelFormat());
    // More than four common channels are cut to four here rather than refused.
    reader.entries = uint32_t(std::min<size_t>(comparison.list.size(), 4));
    const int32_t* map = isFirst ? comparison.mapA : comparison.mapB;
    for (uint32_t k = 0; k < reader.entries; ++k)
        reader.positions[k] = uint32_t(map[comparison.list[k]]);
    reader.numerator = numerator;
    reader.denominator = denominator;
    return reader;
}

bool MakeReaderPair(const CZYNTexture& first, const CZYNTexture& second, const SComparison& comparison,
                    const SSurfacePair& surface, double full, SRowReader& a, SRowReader& b)
{
    const double fullA = FullScale(first.GetChannelType()), fullB = FullScale(second.GetChannelType());
    if (fullA == 0.0 || fullB == 0.0)
        return false;
    // v * 1 and v / 1 are exact: a texture on the scale is read as stored.
    const auto onScale = [full](double own) { return own == full ? 1.0 : own; };
    // With full 255: an 8-bit texture (fullA 255) gets 1/1 and is read as stored; a 16-bit one
    // gets 255/65535; a float one (fullA 1) gets 255/1.
    a = MakeRowReader(first, comparison, true, surface.first, fullA == full ? 1.0 : full, onScale(fullA));
    b = MakeRowReader(second, comparison, false, surface.second, fullB == full ? 1.0 : full, onScale(fullB));
    // Only a float first against an integer second; b becomes float(v / fullB) * full.
    if (IsFloatTexture(first) && !IsFloatTexture(second)) {
        b.throughFloat = true;
        b.numerator = full;
        b.denominator = fullB;
    }
    return true;
}

double RoundOffStepLimit(const CZYNTexture& first, const CZYNTexture& second, double full)
{
    // Against a float second, step size never limits the round-off test.
    if (IsFloatTexture(second))
        return std::numeric_limits<double>::infinity();
    if (!IsFloatTexture(first))
        return 0.0;
    const double fullB = FullScale(second.GetChannelType());
    // For example, full 1 with an 8-bit second gives 1 / 255 / 16, about 0.000245.
    return fullB == 0.0 ? 0.0 : full / fullB / 16.0;
}

} // namespace zyntexture
