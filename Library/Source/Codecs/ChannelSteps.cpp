/*
 * Converts pixels between two channel layouts as a list of per-channel steps. ResolveSources
 * decides, once per pair of layouts, what feeds each destination channel (the same channel, a
 * fall-back channel, a luminance computed from red, green and blue, or a constant) and how its
 * values are mapped (unchanged, by a precomputed table, by float-to-unorm scaling, by a cached
 * transfer table, or by a full decode, transfer and encode). RunSteps applies the steps to up to
 * kChunk pixels at a time. The Build*FusedPlan functions turn step lists for narrow pixels into
 * per-field lookups that the matching Run* functions OR into whole destination words; a plan is
 * enabled only when every step qualifies. Float plans point at the steps and their transfer
 * tables, and the other plans at their own Tables, so those must outlive the plan and stay where
 * they are.
 */
#include "Codecs/ChannelSteps.h"

#include "Codecs/PixelLayout.h"
#include "Core/ByteOrder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <tuple>
#include <utility>

namespace zyntexture {
namespace {

// The bit pattern of the float 1.0; non-negative float bit patterns order as their values, so the
// integers 0 to kOne cover every float from 0 to 1.
constexpr uint32_t kOne = 0x3F800000u;
// The coarse table samples the mapping every 2^15 bit patterns: kOne >> 15 is 0x7F00, so 0x7F01
// entries reach exactly kOne.
constexpr uint32_t kCoarseShift = 15;

// The stencil channel is always treated as unsigned, whatever type its descriptor names.
EValueClass FieldClass(const SChannelDescriptor& d)
{
    return d.Channel == LC_S ? EValueClass::Unsigned : ClassOfType(d.Type);
}

bool IsFloat32(const SChannelDescriptor& d)
{
    const EValueClass c = FieldClass(d);
    return (c == EValueClass::Float || c == EValueClass::UnsignedFloat) && d.Width == 32;
}

// The reference path every table and fall-back reproduces: decode the field, apply the transfer
// when Mode is not 0, and encode for the destination.
uint32_t ScalarMap(const SChannelStep& s, uint32_t field)
{
    SChannelValue v = DecodeField(s.In, field);
    if (s.Mode)
        v = TransferValue(v, s.Mode);
    return EncodeField(s.Out, v);
}

// Builds the lookup LookupTransfer uses for a 32-bit float source and an unsigned destination; its
// binary searches and coarse starting points give exact results only if f never decreases as the
// input grows from 0 to 1.
std::shared_ptr<const STransferTable> BuildTransferTable(const SChannelStep& s)
{
    auto t = std::make_shared<STransferTable>();
    const auto f = [&](uint32_t bits) { return ScalarMap(s, bits); };
    // Below is the result for 0, which LookupTransfer also returns for negatives and NaNs; Top is
    // the result for 1.0 and Above for 2.0.
    t->Below = f(0);
    t->Top = f(kOne);
    t->Above = f(0x40000000u);
    // Values above 1 are all taken to give Above when 2.0, infinity and the float just above 1.0
    // agree with Top; otherwise LookupTransfer maps each such value by ScalarMap.
    t->AboveConstant = t->Above == t->Top && f(0x7F800000u) == t->Top && f(0x3F800001u) == t->Top;
    // Thresholds[k] will hold the smallest bit pattern whose result reaches k; entries up to Below
    // stay 0, and the maximum at Top + 1 stops the stepping from ever passing Top for an input of
    // at most kOne.
    t->Thresholds.assign(t->Top + 2, 0);
    t->Thresholds[t->Top + 1] = 0xFFFFFFFFu;
    for (uint32_t k = t->Below + 1; k <= t->Top; ++k) {
        uint32_t lo = 0, hi = kOne;
        // Binary search over the patterns 0 to kOne for the first one that f maps to k or more.
        while (lo < hi) {
            const uint32_t mid = lo + (hi - lo) / 2;
            if (f(mid) >= k)
                hi = mid;
            else
                lo = mid + 1;
        }
        t->Thresholds[k] = lo;
    }
    // Coarse[i] is the result at pattern i << 15, never above the exact result of any pattern in
    // that span. The byte cast holds because these tables are only requested for destinations of
    // up to 8 bits.
    t->Coarse.resize((kOne >> kCoarseShift) + 1);
    for (uint32_t i = 0; i < t->Coarse.size(); ++i)
        t->Coarse[i] = uint8_t(f(i << kCoarseShift));
    // Steps is the largest rise between neighbouring samples, so that many threshold tests always
    // carry a start up to the exact result: with Steps 3 and a start of 100, a result of 102
    // passes thresholds 101 and 102, then fails at 103 and stays.
    for (uint32_t i = 0; i + 1 < t->Coarse.size(); ++i)
        t->Steps = std::max<uint32_t>(t->Steps, t->Coarse[i + 1] - t->Coarse[i]);
    t->Steps = std::max<uint32_t>(t->Steps, t->Top - t->Coarse.back());
    // The padding past Top + 1 also holds the maximum, so it never moves the result.
    t->Thresholds.resize(t->Top + 2 + t->Steps, 0xFFFFFFFFu);
    return t;
}

// Tables are pure functions of the transfer and the destination field, so one
// per combination serves every conversion of the process.
std::shared_ptr<const STransferTable> GetTransferTable(const SChannelStep& s)
{
    // The lock is held while a missing table is built, so each key is built only once; the cache
    // never drops entries, so tables live as long as the process.
    static std::mutex mutex;
    static std::map<std::tuple<uint32_t, uint32_t, uint32_t, uint32_t>, std::shared_ptr<const STransferTable>> cache;
    const auto key = std::make_tuple(s.Mode, uint32_t(FieldClass(s.In)), uint32_t(FieldClass(s.Out)), uint32_t(s.Out.Width));
    std::lock_guard<std::mutex> lock(mutex);
    auto& entry = cache[key];
    if (!entry)
        entry = BuildTransferTable(s);
    return entry;
}

inline uint32_t LookupTransfer(const STransferTable& t, const SChannelStep& s, uint32_t bits)
{
    // A set sign bit (negatives, including -0) and patterns above infinity (NaNs) give Below.
    if ((bits >> 31) || bits > 0x7F800000u)
        return t.Below;
    if (bits > kOne)
        return t.AboveConstant ? t.Above : ScalarMap(s, bits);
    // A fixed number of branch-free steps: random data would mispredict a loop.
    uint32_t r = t.Coarse[bits >> kCoarseShift];
    // Each test adds 1 while the next threshold is at or below bits; once the exact result is
    // reached, the remaining tests all fail.
    for (uint32_t k = 0; k < t.Steps; ++k)
        r += bits >= t.Thresholds[r + 1] ? 1u : 0u;
    return r;
}

inline uint32_t FloatToUnormFast(uint32_t bits, double scale)
{
    const float x = BitsToFloat(bits);
    // NaN fails the comparison and becomes 0; other values clamp to 0..1 and round half up: 0.5
    // with an 8-bit scale of 255 gives 128.
    const double c = x > 0.0f ? std::min(double(x), 1.0) : 0.0;
    return uint32_t(std::min(c * scale + 0.5, scale)); // non-negative: the cast truncates
}

template <int NB>
void ExtractT(const SChannelDescriptor& d, const uint8_t* base, size_t stride, uint32_t n, uint32_t* out)
{
    const uint8_t* p = base + d.ByteOffset;
    const uint32_t shift = d.BitShift;
    const uint64_t mask = LowMask(d.Width);
    if constexpr (NB == 1 || NB == 2 || NB == 4) {
        // A field filling a whole 1, 2 or 4 bytes is copied straight; others load NB bytes, shift
        // and mask.
        if (shift == 0 && d.Width == 8 * NB) {
            for (uint32_t i = 0; i < n; ++i) {
                uint32_t w = 0;
                std::memcpy(&w, p + i * stride, NB);
                out[i] = w;
            }
            return;
        }
    }
    for (uint32_t i = 0; i < n; ++i)
        out[i] = uint32_t((LoadLittle<NB>(p + i * stride) >> shift) & mask);
}

void Extract(const SChannelDescriptor& d, const uint8_t* base, size_t stride, uint32_t n, uint32_t* out)
{
    switch (d.ByteCount) {
    case 1: ExtractT<1>(d, base, stride, n, out); break;
    case 2: ExtractT<2>(d, base, stride, n, out); break;
    case 3: ExtractT<3>(d, base, stride, n, out); break;
    case 4: ExtractT<4>(d, base, stride, n, out); break;
    // Byte counts past 4 read 5 bytes, enough for a 32-bit field starting at any bit of its first
    // byte.
    default: ExtractT<5>(d, base, stride, n, out); break;
    }
}

template <int NB>
void DepositT(const SChannelDescriptor& d, uint8_t* base, size_t stride, uint32_t n, const uint32_t* in)
{
    uint8_t* p = base + d.ByteOffset;
    if constexpr (NB == 1 || NB == 2 || NB == 4) {
        if (d.BitShift == 0 && d.Width == 8 * NB) {
            for (uint32_t i = 0; i < n; ++i)
                std::memcpy(p + i * stride, &in[i], NB);
            return;
        }
    }
    // The general path reads the bytes, replaces only this field's bits and writes them back, so
    // channels sharing bytes in a pixel keep each other's bits.
    const uint64_t mask = uint64_t(LowMask(d.Width)) << d.BitShift;
    for (uint32_t i = 0; i < n; ++i) {
        uint64_t w = 0;
        std::memcpy(&w, p + i * stride, NB);
        w = (w & ~mask) | ((uint64_t(in[i]) << d.BitShift) & mask);
        std::memcpy(p + i * stride, &w, NB);
    }
}

void Deposit(const SChannelDescriptor& d, uint8_t* base, size_t stride, uint32_t n, const uint32_t* in)
{
    switch (d.ByteCount) {
    case 1: DepositT<1>(d, base, stride, n, in); break;
    case 2: DepositT<2>(d, base, stride, n, in); break;
    case 3: DepositT<3>(d, base, stride, n, in); break;
    case 4: DepositT<4>(d, base, stride, n, in); break;
    default: DepositT<5>(d, base, stride, n, in); break;
    }
}

// Weights for red, green and blue; they sum to 1, so equal colours keep their value.
constexpr double kLumaWeights[3] = {0.2126, 0.7152, 0.0722};

// A colour value in linear light, read as a transfer reads it; a float
// weighed for a float destination that holds a sign keeps every value.
double LinearLight(const SChannelValue& v, const SChannelStep& s)
{
    const bool whole = v.Kind == kValueUnsigned || (v.Kind == kValueFloat && s.LumaKeepsSign);
    const float f = whole ? ChannelValueToFloat(v) : ChannelValueToUnitFloat(v);
    return ApplyTransfer(s.LumaDecode, double(f));
}

// Luminance in linear light: the weighted sum of the decoded colours, as a float.
void ComputeLinearLuma(const SChannelStep& s, const uint32_t (*fields)[kChunk], uint32_t n, uint32_t* out)
{
    // Colours the source lacks add nothing; a tabulated colour reads its linear value by field,
    // the others are decoded per pixel.
    for (uint32_t i = 0; i < n; ++i) {
        double sum = 0.0;
        for (int c = 0; c < 3; ++c) {
            if (!s.LumaIn[c].Present)
                continue;
            const uint32_t field = fields[c][i];
            sum += kLumaWeights[c] * (s.LumaLinear[c].empty()
                                          ? LinearLight(DecodeField(s.LumaIn[c], field), s)
                                          : s.LumaLinear[c][field]);
        }
        out[i] = FloatBits(float(sum));
    }
}

void ComputeLuma(const SChannelStep& s, const uint8_t* src, size_t stride, uint32_t n, uint32_t* out)
{
    // Only present channels are extracted and read; n must not exceed kChunk, the size of these
    // buffers.
    uint32_t fields[3][kChunk];
    for (int c = 0; c < 3; ++c)
        if (s.LumaIn[c].Present)
            Extract(s.LumaIn[c], src, stride, n, fields[c]);
    // This path yields float bit patterns, matching the 32-bit float In that ResolveSources gives
    // such steps.
    if (s.LumaLinearLight)
        return ComputeLinearLuma(s, fields, n, out);
    // Otherwise each colour is written as an unsigned value of LumaBits bits, weighed, rounded and
    // clamped to that width: 8-bit red, green and blue of 200 sum to 200.0 and give 200.
    for (uint32_t i = 0; i < n; ++i) {
        double sum = 0.0;
        for (int c = 0; c < 3; ++c)
            if (s.LumaIn[c].Present)
                sum += kLumaWeights[c] * WriteUnsigned(DecodeField(s.LumaIn[c], fields[c][i]), s.LumaBits);
        out[i] = uint32_t(std::min(uint64_t(sum + 0.5), uint64_t(LowMask(s.LumaBits))));
    }
}

// Maps the input fields of one step to output fields; returns where they are.
const uint32_t* MapFields(const SChannelStep& s, const uint32_t* in, uint32_t* out, uint32_t n)
{
    switch (s.Map) {
    case SChannelStep::EMap::Identity:
        // Identity hands back the input buffer untouched, so callers must use the returned pointer
        // rather than out.
        return in;
    case SChannelStep::EMap::Table: {
        const uint32_t* table = s.Table.data();
        // A table has an entry for every value of the input width, and both Extract and
        // ComputeLuma keep fields within that width.
        for (uint32_t i = 0; i < n; ++i)
            out[i] = table[in[i]];
        break;
    }
    case SChannelStep::EMap::FloatToUnorm: {
        // The largest output value, 2^Width - 1.
        const double scale = double(LowMask(s.Out.Width));
        for (uint32_t i = 0; i < n; ++i)
            out[i] = FloatToUnormFast(in[i], scale);
        break;
    }
    case SChannelStep::EMap::FloatTransferToUnorm: {
        const STransferTable& t = *s.Transfer;
        for (uint32_t i = 0; i < n; ++i)
            out[i] = LookupTransfer(t, s, in[i]);
        break;
    }
    case SChannelStep::EMap::Scalar:
        for (uint32_t i = 0; i < n; ++i)
            out[i] = ScalarMap(s, in[i]);
        break;
    }
    return out;
}

template <int NB>
void StoreWords(const uint64_t* words, uint8_t* dst, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i)
        std::memcpy(dst + size_t(i) * NB, &words[i], NB);
}

void StoreWords(const uint64_t* words, uint8_t* dst, uint32_t bytes, uint32_t n)
{
    switch (bytes) {
    case 1: StoreWords<1>(words, dst, n); break;
    case 2: StoreWords<2>(words, dst, n); break;
    case 3: StoreWords<3>(words, dst, n); break;
    case 4: StoreWords<4>(words, dst, n); break;
    case 5: StoreWords<5>(words, dst, n); break;
    case 6: StoreWords<6>(words, dst, n); break;
    case 7: StoreWords<7>(words, dst, n); break;
    default: StoreWords<8>(words, dst, n); break;
    }
}

// Converts n pixels of the core layouts, channel by channel. Destination
// pixels of up to 8 bytes are assembled as whole words and stored once;
// wider ones take each channel in place.
} // namespace

void RunSteps(const std::vector<SChannelStep>& steps, const uint8_t* src, size_t srcStride, uint8_t* dst,
              size_t dstStride, uint32_t n)
{
    // n must be at most kChunk.
    uint32_t in[kChunk], out[kChunk];
    uint64_t words[kChunk];
    // Destinations of up to 8 bytes are built whole in 64-bit words and stored packed at dstStride
    // bytes per pixel; wider ones are written field by field.
    const bool assemble = dstStride <= 8;
    // Zeroed because fields are ORed in; bits no step covers end up 0 here, while the Deposit path
    // leaves them as they were in dst.
    if (assemble)
        std::fill(words, words + n, 0);
    for (const SChannelStep& s : steps) {
        const uint32_t* result = out;
        if (s.Source == SChannelStep::ESource::Const) {
            std::fill(out, out + n, s.ConstOut);
        } else {
            if (s.Source == SChannelStep::ESource::Raw)
                Extract(s.In, src, srcStride, n, in);
            else
                ComputeLuma(s, src, srcStride, n, in);
            result = MapFields(s, in, out, n);
        }
        if (!assemble) {
            Deposit(s.Out, dst, dstStride, n, result);
            continue;
        }
        // shift is the field's bit position within the pixel word; the mask keeps a result from
        // spilling into neighbouring fields.
        const uint32_t shift = 8 * s.Out.ByteOffset + s.Out.BitShift;
        const uint64_t mask = LowMask(s.Out.Width);
        for (uint32_t i = 0; i < n; ++i)
            words[i] |= (result[i] & mask) << shift;
    }
    if (assemble)
        StoreWords(words, dst, uint32_t(dstStride), n);
}

namespace {

// Inputs of up to 10 bits keep each field table to at most 1024 words.
constexpr uint32_t kMaxFusedFieldBits = 10;

} // namespace

void BuildFusedPlan(const std::vector<SChannelStep>& steps, size_t srcStride, size_t dstStride, SFusedPlan& plan)
{
    // Reset first, so every early return leaves the plan disabled.
    plan = SFusedPlan{};
    // Wider pixels would not fit the 64-bit words the fused loops load and build.
    if (srcStride > 8 || dstStride > 8)
        return;
    for (const SChannelStep& s : steps) {
        const uint32_t outShift = 8 * s.Out.ByteOffset + s.Out.BitShift;
        const uint64_t outMask = LowMask(s.Out.Width);
        if (s.Source == SChannelStep::ESource::Const) {
            plan.Constant |= (s.ConstOut & outMask) << outShift;
            continue;
        }
        // Any step other than a constant or a raw field of up to 10 bits mapped unchanged or by
        // table disables the whole plan.
        if (s.Source != SChannelStep::ESource::Raw || s.In.Width > kMaxFusedFieldBits ||
            (s.Map != SChannelStep::EMap::Identity && s.Map != SChannelStep::EMap::Table))
            return;
        // Each entry holds the mapped value already masked and shifted into place, so running the
        // plan is only lookups and ORs: four 16-bit outputs at byte offsets 0, 2, 4 and 6 get
        // tables shifted by 0, 16, 32 and 48.
        std::vector<uint64_t> table(size_t(1) << s.In.Width);
        for (uint32_t v = 0; v < table.size(); ++v) {
            const uint32_t mapped = s.Map == SChannelStep::EMap::Identity ? v : s.Table[v];
            table[v] = (mapped & outMask) << outShift;
        }
        plan.Tables.push_back(std::move(table));
        plan.Fields.push_back({8 * s.In.ByteOffset + s.In.BitShift, LowMask(s.In.Width), nullptr});
    }
    // Pointers are taken once every table is in place; they point into this plan's Tables, so a
    // copy of the plan still points at the original's tables.
    for (size_t i = 0; i < plan.Fields.size(); ++i)
        plan.Fields[i].Table = plan.Tables[i].data();
    plan.Enabled = true;
}

namespace {

template <int SB, int DB>
void RunFusedT(const SFusedPlan& plan, const uint8_t* src, uint8_t* dst, uint32_t n)
{
    const SFusedPlan::SField* fields = plan.Fields.data();
    const size_t count = plan.Fields.size();
    for (uint32_t i = 0; i < n; ++i) {
        // Source pixels are read packed at SB bytes each, so the source stride must equal the
        // pixel size.
        const uint64_t word = LoadLittle<SB>(src + size_t(i) * SB);
        uint64_t out = plan.Constant;
        for (size_t f = 0; f < count; ++f)
            out |= fields[f].Table[(word >> fields[f].Shift) & fields[f].Mask];
        std::memcpy(dst + size_t(i) * DB, &out, DB);
    }
}

template <int SB>
void RunFusedDest(const SFusedPlan& plan, const uint8_t* src, uint8_t* dst, size_t dstStride, uint32_t n)
{
    switch (dstStride) {
    case 1: RunFusedT<SB, 1>(plan, src, dst, n); break;
    case 2: RunFusedT<SB, 2>(plan, src, dst, n); break;
    case 3: RunFusedT<SB, 3>(plan, src, dst, n); break;
    case 4: RunFusedT<SB, 4>(plan, src, dst, n); break;
    case 5: RunFusedT<SB, 5>(plan, src, dst, n); break;
    case 6: RunFusedT<SB, 6>(plan, src, dst, n); break;
    case 7: RunFusedT<SB, 7>(plan, src, dst, n); break;
    default: RunFusedT<SB, 8>(plan, src, dst, n); break;
    }
}

// The common whole-image conversions (the widening of the working format,
// 8-bit RGBA or RGB to 16 bits, and 8-bit RGB to the RGBA that the block
// encoders take) with their fields spelled out, so that they stay in registers.
template <int SB, int DB, size_t N>
void RunFusedFields(const SFusedPlan& plan, const uint8_t* src, uint8_t* dst, uint32_t n)
{
    [&]<size_t... I>(std::index_sequence<I...>) {
        const SFusedPlan::SField fields[N] = {plan.Fields[I]...};
        for (uint32_t i = 0; i < n; ++i) {
            const uint64_t word = LoadLittle<SB>(src + size_t(i) * SB);
            const uint64_t out = (plan.Constant | ... | fields[I].Table[(word >> fields[I].Shift) & fields[I].Mask]);
            std::memcpy(dst + size_t(i) * DB, &out, DB);
        }
    }(std::make_index_sequence<N>{});
}

} // namespace

void RunFused(const SFusedPlan& plan, const uint8_t* src, size_t srcStride, uint8_t* dst, size_t dstStride, uint32_t n)
{
    const size_t fields = plan.Fields.size();
    if (srcStride == 4 && dstStride == 8 && fields == 4)
        return RunFusedFields<4, 8, 4>(plan, src, dst, n);
    if (srcStride == 3 && dstStride == 6 && fields == 3)
        return RunFusedFields<3, 6, 3>(plan, src, dst, n);
    if (srcStride == 3 && dstStride == 4 && fields == 3)
        return RunFusedFields<3, 4, 3>(plan, src, dst, n);
    // Strides past 8 fall to the 8-byte case; BuildFusedPlan enables plans only up to 8.
    switch (srcStride) {
    case 1: RunFusedDest<1>(plan, src, dst, dstStride, n); break;
    case 2: RunFusedDest<2>(plan, src, dst, dstStride, n); break;
    case 3: RunFusedDest<3>(plan, src, dst, dstStride, n); break;
    case 4: RunFusedDest<4>(plan, src, dst, dstStride, n); break;
    case 5: RunFusedDest<5>(plan, src, dst, dstStride, n); break;
    case 6: RunFusedDest<6>(plan, src, dst, dstStride, n); break;
    case 7: RunFusedDest<7>(plan, src, dst, dstStride, n); break;
    default: RunFusedDest<8>(plan, src, dst, dstStride, n); break;
    }
}

void BuildFloatFusedPlan(const std::vector<SChannelStep>& steps, size_t srcStride, size_t dstStride,
                         SFloatFusedPlan& plan)
{
    plan = SFloatFusedPlan{};
    // Up to 16 source bytes, room for four 32-bit floats; the destination must fit one 64-bit
    // word.
    if (srcStride > 16 || dstStride > 8)
        return;
    for (const SChannelStep& s : steps) {
        const uint32_t outShift = 8 * s.Out.ByteOffset + s.Out.BitShift;
        const uint64_t outMask = LowMask(s.Out.Width);
        if (s.Source == SChannelStep::ESource::Const) {
            plan.Constant |= (s.ConstOut & outMask) << outShift;
            continue;
        }
        // Each non-constant step must read a byte-aligned 32-bit float and map it to unorm, with
        // or without a transfer; anything else disables the plan.
        if (s.Source != SChannelStep::ESource::Raw || !IsFloat32(s.In) || s.In.BitShift != 0 ||
            (s.Map != SChannelStep::EMap::FloatToUnorm && s.Map != SChannelStep::EMap::FloatTransferToUnorm))
            return;
        // The field keeps a pointer to its step, which LookupTransfer needs for values above 1
        // when AboveConstant is false, so the steps must outlive the plan without being moved or
        // resized.
        plan.Fields.push_back({s.In.ByteOffset, outShift, outMask, double(LowMask(s.Out.Width)),
                               s.Map == SChannelStep::EMap::FloatTransferToUnorm ? s.Transfer.get() : nullptr, &s});
    }
    plan.Enabled = true;
}

namespace {

template <int DB>
void RunFloatFusedT(const SFloatFusedPlan& plan, const uint8_t* src, size_t srcStride, uint8_t* dst, uint32_t n)
{
    const SFloatFusedPlan::SField* fields = plan.Fields.data();
    const size_t count = plan.Fields.size();
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* pixel = src + size_t(i) * srcStride;
        uint64_t out = plan.Constant;
        for (size_t f = 0; f < count; ++f) {
            uint32_t bits;
            std::memcpy(&bits, pixel + fields[f].SourceOffset, 4);
            // Each field converts exactly as MapFields would for the same step, with the same
            // scale and transfer table.
            const uint32_t v = fields[f].Transfer ? LookupTransfer(*fields[f].Transfer, *fields[f].Step, bits)
                                                  : FloatToUnormFast(bits, fields[f].Scale);
            out |= (v & fields[f].Mask) << fields[f].Shift;
        }
        std::memcpy(dst + size_t(i) * DB, &out, DB);
    }
}

} // namespace

void RunFloatFused(const SFloatFusedPlan& plan, const uint8_t* src, size_t srcStride, uint8_t* dst, size_t dstStride,
                   uint32_t n)
{
    switch (dstStride) {
    case 1: RunFloatFusedT<1>(plan, src, srcStride, dst, n); break;
    case 2: RunFloatFusedT<2>(plan, src, srcStride, dst, n); break;
    case 3: RunFloatFusedT<3>(plan, src, srcStride, dst, n); break;
    case 4: RunFloatFusedT<4>(plan, src, srcStride, dst, n); break;
    case 5: RunFloatFusedT<5>(plan, src, srcStride, dst, n); break;
    case 6: RunFloatFusedT<6>(plan, src, srcStride, dst, n); break;
    case 7: RunFloatFusedT<7>(plan, src, srcStride, dst, n); break;
    default: RunFloatFusedT<8>(plan, src, srcStride, dst, n); break;
    }
}

void BuildByteFusedPlan(const std::vector<SChannelStep>& steps, size_t srcStride, size_t dstStride,
                        SByteFusedPlan& plan)
{
    plan = SByteFusedPlan{};
    if (srcStride > 8 || dstStride > 8)
        return;
    std::vector<uint32_t> tableOf;
    for (const SChannelStep& s : steps) {
        const uint32_t outShift = 8 * s.Out.ByteOffset + s.Out.BitShift;
        const uint32_t outMask = LowMask(s.Out.Width);
        if (s.Source == SChannelStep::ESource::Const) {
            plan.Constant |= uint64_t(s.ConstOut & outMask) << outShift;
            continue;
        }
        // Byte plans store unshifted 8-bit results, so they allow tables for inputs of up to 16
        // bits (65536 bytes) but only outputs of up to 8 bits; identity is allowed only for inputs
        // whose values fit a byte.
        const bool table = s.Map == SChannelStep::EMap::Table && s.In.Width <= 16;
        const bool identity = s.Map == SChannelStep::EMap::Identity && s.In.Width <= 8;
        if (s.Source != SChannelStep::ESource::Raw || s.Out.Width > 8 || (!table && !identity))
            return;
        std::vector<uint8_t> bytes(size_t(1) << s.In.Width);
        for (uint32_t v = 0; v < bytes.size(); ++v)
            bytes[v] = uint8_t((identity ? v : s.Table[v]) & outMask);
        // Equal tables are kept once: red, green and blue with the same conversion share one,
        // which matters most at 16 bits.
        size_t k = 0;
        while (k < plan.Tables.size() && plan.Tables[k] != bytes)
            ++k;
        if (k == plan.Tables.size())
            plan.Tables.push_back(std::move(bytes));
        tableOf.push_back(uint32_t(k));
        plan.Fields.push_back({8 * s.In.ByteOffset + s.In.BitShift, LowMask(s.In.Width), outShift, nullptr});
    }
    // As in BuildFusedPlan, pointers into this plan's Tables are set only after all of them are
    // added.
    for (size_t i = 0; i < plan.Fields.size(); ++i)
        plan.Fields[i].Table = plan.Tables[tableOf[i]].data();
    plan.Enabled = true;
}

namespace {

// SB and DB are the strides and N the number of fields; 0 takes them from the
// arguments instead, for the rarer shapes.
template <int SB, int DB, int N>
void RunByteFusedT(const SByteFusedPlan& plan, const uint8_t* src, size_t srcStride, uint8_t* dst, size_t dstStride,
                   uint32_t n)
{
    const size_t sb = SB ? size_t(SB) : srcStride, db = DB ? size_t(DB) : dstStride;
    const auto field = [](uint64_t word, const SByteFusedPlan::SField& f) {
        return uint64_t(f.Table[(word >> f.Shift) & f.Mask]) << f.OutShift;
    };
    if constexpr (N != 0) {
        // The fields spelled out, so that they stay in registers.
        [&]<size_t... I>(std::index_sequence<I...>) {
            const SByteFusedPlan::SField fields[N] = {plan.Fields[I]...};
            for (uint32_t i = 0; i < n; ++i) {
                // Starting at zero leaves the high bytes 0 when a source pixel is narrower than 8
                // bytes.
                uint64_t word = 0;
                if constexpr (SB != 0)
                    word = LoadLittle<SB>(src + i * sb);
                else
                    std::memcpy(&word, src + i * sb, sb);
                const uint64_t out = (plan.Constant | ... | field(word, fields[I]));
                // Only the low db bytes of the assembled word are written.
                std::memcpy(dst + i * db, &out, db);
            }
        }(std::make_index_sequence<N>{});
    } else {
        for (uint32_t i = 0; i < n; ++i) {
            uint64_t word = 0;
            std::memcpy(&word, src + i * sb, sb);
            uint64_t out = plan.Constant;
            for (const SByteFusedPlan::SField& f : plan.Fields)
                out |= field(word, f);
            std::memcpy(dst + i * db, &out, db);
        }
    }
}

} // namespace

void RunByteFused(const SByteFusedPlan& plan, const uint8_t* src, size_t srcStride, uint8_t* dst, size_t dstStride,
                  uint32_t n)
{
    const size_t fields = plan.Fields.size();
    // Two shapes get the unrolled loop: four fields from 8 bytes to 4 and three from 6 bytes to 3,
    // such as 16-bit channels narrowed to 8 bits each.
    if (srcStride == 8 && dstStride == 4 && fields == 4)
        RunByteFusedT<8, 4, 4>(plan, src, srcStride, dst, dstStride, n);
    else if (srcStride == 6 && dstStride == 3 && fields == 3)
        RunByteFusedT<6, 3, 3>(plan, src, srcStride, dst, dstStride, n);
    else
        RunByteFusedT<0, 0, 0>(plan, src, srcStride, dst, dstStride, n);
}

namespace {

// An earlier table step that maps every field as s does (the fields decode
// and encode by type and width, the stencil channel as unsigned), or null:
// red, green and blue usually share one table, worth sharing at 16 bits.
const SChannelStep* FindSameTable(const std::vector<SChannelStep>& steps, const SChannelStep& s)
{
    const auto alike = [](const SChannelDescriptor& a, const SChannelDescriptor& b) {
        return a.Type == b.Type && a.Width == b.Width && (a.Channel == LC_S) == (b.Channel == LC_S);
    };
    // Only steps already pushed are searched, since s is added after this call.
    for (const SChannelStep& other : steps)
        if (other.Map == SChannelStep::EMap::Table && other.Source == s.Source && other.Mode == s.Mode &&
            alike(other.In, s.In) && alike(other.Out, s.Out))
            return &other;
    return nullptr;
}

bool IsColourChannel(uint32_t c)
{
    return c == LC_R || c == LC_G || c == LC_B;
}

// Tabulates the linear light of red, green and blue fields of up to 16 bits
// (of up to 12 unless the conversion is large enough to repay the table).
void TabulateLinearLight(SChannelStep& s, uint64_t pixelCount)
{
    for (int c = 0; c < 3; ++c) {
        const SChannelDescriptor& d = s.LumaIn[c];
        // Widths up to 12 (at most 4096 entries) are always tabulated; 13 to 16 bits only when
        // pixelCount reaches 2^width, so 16-bit colours need at least 65536 pixels.
        if (!d.Present || d.Width > 16 || (d.Width > 12 && pixelCount < (1ull << d.Width)))
            continue;
        // A colour with the same type and width as an earlier tabulated one copies its table
        // instead of recomputing it.
        for (int earlier = 0; earlier < c && s.LumaLinear[c].empty(); ++earlier)
            if (!s.LumaLinear[earlier].empty() && s.LumaIn[earlier].Type == d.Type &&
                s.LumaIn[earlier].Width == d.Width)
                s.LumaLinear[c] = s.LumaLinear[earlier];
        if (!s.LumaLinear[c].empty())
            continue;
        // Entries come from LinearLight, which reads LumaDecode and LumaKeepsSign, so both must be
        // set before this runs.
        s.LumaLinear[c].resize(size_t(1) << d.Width);
        for (uint32_t v = 0; v < s.LumaLinear[c].size(); ++v)
            s.LumaLinear[c][v] = LinearLight(DecodeField(d, v), s);
    }
}

SChannelDescriptor ConstDescriptor()
{
    // Constants are 8-bit unsigned values, so their source is described as an 8-bit unsigned
    // field.
    return MakeSlotDescriptor(LC_None, 0, UnsignedByte, 8);
}

// Chooses how each destination channel is read from the source: the channel
// itself, or the fall-backs (luminance for colour, opaque alpha, ...). The
// choice depends only on the two layouts, so it is made once.
} // namespace

void ResolveSources(const SChannelLayout& src, const SChannelLayout& dst, uint64_t pixelCount,
                    std::vector<SChannelStep>& steps)
{
    // Bit c marks source channel c as read; firstUnread returns the first listed channel that is
    // present and unread, marking it. A destination reading its own channel marks it without
    // checking, so a channel can also have served a fall-back for an earlier destination.
    uint32_t consumed = 0;
    const auto firstUnread = [&](std::initializer_list<uint32_t> list) -> int {
        for (uint32_t c : list)
            if (src.Has(c) && !(consumed & (1u << c))) {
                consumed |= 1u << c;
                return int(c);
            }
        return -1;
    };
    const uint32_t mode = SelectTransferMode(src.ColourSpace, dst.ColourSpace);
    const bool colour = src.Has(LC_R) || src.Has(LC_G) || src.Has(LC_B);
    const int grey = src.Has(LC_L) ? LC_L : src.Has(LC_I) ? LC_I : -1;
    // Destinations are visited in channel order from 1, so which fall-back gets a given source
    // channel depends on that order.
    for (uint32_t c = 1; c < LC_Count; ++c) {
        if (!dst.Has(c))
            continue;
        SChannelStep s;
        s.Out = dst.Channels[c];
        // Only channels for which CarriesColourTransfer holds get the colour-space transfer.
        s.Mode = CarriesColourTransfer(c) ? mode : 0;
        int raw = -1;
        // If no source is chosen below, the step writes this constant: 0, or 255 for alpha.
        SChannelValue constant{0, kValueUnsigned, 8};
        bool luma = false;
        if (src.Has(c)) {
            raw = int(c);
            consumed |= 1u << c;
        } else if (IsColourChannel(c)) {
            // A missing colour reads grey (L before I), else the first unread of depth and
            // stencil.
            raw = grey >= 0 ? grey : firstUnread({LC_D, LC_S});
        } else if (c == LC_A) {
            // Alpha the source does not have is opaque: unused bits (x) hold
            // nothing, whatever a writer left in them.
            constant = {255, kValueUnsigned, 8};
        } else if (c == LC_L || c == LC_I) {
            const uint32_t other = c == LC_L ? LC_I : LC_L;
            if (src.Has(other)) {
                raw = int(other);
                consumed |= 1u << other;
            } else if (colour) {
                luma = true;
            } else {
                // Without colour, grey is the depth, as red would be.
                raw = firstUnread({LC_D, LC_S});
            }
        } else if (c == LC_D || c == LC_S) {
            // Grey stands for red, green and blue: both read it.
            raw = colour ? firstUnread({LC_R, LC_G, LC_B}) : grey;
        } else if (c == LC_X) {
            // X takes alpha only if no earlier destination has read it.
            raw = firstUnread({LC_A});
        }
        if (luma) {
            const uint32_t colours[3] = {LC_R, LC_G, LC_B};
            for (int k = 0; k < 3; ++k) {
                s.LumaIn[k] = src.Channels[colours[k]];
                // LumaBits becomes the width of the widest present colour, at which every colour
                // is weighed in the integer sum.
                if (s.LumaIn[k].Present)
                    s.LumaBits = std::max<uint32_t>(s.LumaBits, s.LumaIn[k].Width);
            }
        }
        if (raw >= 0) {
            s.Source = SChannelStep::ESource::Raw;
            s.In = src.Channels[raw];
        } else if (luma) {
            s.Source = SChannelStep::ESource::Luma;
            s.In = MakeSlotDescriptor(LC_L, 0, UnsignedInteger, s.LumaBits);
            // Linear data is weighed as it is stored; anything else is weighed
            // in linear light and encoded in the destination's colour space.
            // Float colours weighed for a float destination keep their range,
            // as the colours themselves would.
            const EValueClass outClass = FieldClass(s.Out);
            bool floatColours = false;
            for (const SChannelDescriptor& in : s.LumaIn) {
                const EValueClass inClass = in.Present ? FieldClass(in) : EValueClass::Unsigned;
                floatColours |= inClass == EValueClass::Float || inClass == EValueClass::UnsignedFloat;
            }
            const bool keepsRange =
                floatColours && (outClass == EValueClass::Float || outClass == EValueClass::UnsignedFloat);
            // Only when both spaces are linear and the range need not be kept is the integer sum
            // used as stored; otherwise the sum is a float in linear light, encoded by a transfer
            // from linear to the destination space.
            if (src.ColourSpace != eLinearRGB || dst.ColourSpace != eLinearRGB || keepsRange) {
                s.LumaKeepsSign = keepsRange && outClass == EValueClass::Float && s.Mode == 0 &&
                                  src.ColourSpace == eLinearRGB;
                s.LumaLinearLight = true;
                s.LumaDecode = SelectTransferMode(src.ColourSpace, eLinearRGB);
                // TabulateLinearLight reads LumaDecode and LumaKeepsSign, so it must run after
                // both are set.
                TabulateLinearLight(s, pixelCount);
                s.In = MakeSlotDescriptor(LC_L, 0, SignedFloat, 32);
                s.Mode = SelectTransferMode(eLinearRGB, dst.ColourSpace);
            }
        } else {
            s.Source = SChannelStep::ESource::Const;
            s.In = ConstDescriptor();
            // The constant goes through the same transfer and encoding as a read value; the step
            // then skips map selection.
            SChannelValue v = constant;
            if (s.Mode)
                v = TransferValue(v, s.Mode);
            s.ConstOut = EncodeField(s.Out, v);
            steps.push_back(std::move(s));
            continue;
        }

        const EValueClass inClass = FieldClass(s.In), outClass = FieldClass(s.Out);
        // Unchanged only without transfer, at equal class and width, and for integers or 32-bit
        // floats; other floats, such as 16-bit ones, go through a table or the scalar path.
        if (s.Mode == 0 && inClass == outClass && s.In.Width == s.Out.Width &&
            (inClass == EValueClass::Unsigned || inClass == EValueClass::Signed ||
             (inClass == EValueClass::Float && s.In.Width == 32))) {
            s.Map = SChannelStep::EMap::Identity;
        } else if (IsFloat32(s.In) && s.Mode == 0 && outClass == EValueClass::Float && s.Out.Width == 32) {
            s.Map = SChannelStep::EMap::Identity; // a float read as float is unchanged
        } else if (s.In.Width <= 16 && (s.In.Width <= 12 || pixelCount >= (1ull << s.In.Width))) {
            s.Map = SChannelStep::EMap::Table;
            // An alike earlier step's table is copied instead of recomputing 2^width ScalarMap
            // calls.
            if (const SChannelStep* same = FindSameTable(steps, s)) {
                s.Table = same->Table;
            } else {
                s.Table.resize(size_t(1) << s.In.Width);
                // Mode, In and Out are final here, and ScalarMap reads all three.
                for (uint32_t v = 0; v < s.Table.size(); ++v)
                    s.Table[v] = ScalarMap(s, v);
            }
        } else if (IsFloat32(s.In) && outClass == EValueClass::Unsigned && s.Mode == 0) {
            s.Map = SChannelStep::EMap::FloatToUnorm;
        } else if (IsFloat32(s.In) && outClass == EValueClass::Unsigned && s.Out.Width <= 8) {
            s.Map = SChannelStep::EMap::FloatTransferToUnorm;
            s.Transfer = GetTransferTable(s);
        } else {
            s.Map = SChannelStep::EMap::Scalar;
        }
        steps.push_back(std::move(s));
    }
}

} // namespace zyntexture
