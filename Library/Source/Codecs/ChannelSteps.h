// The channel steps of a conversion: how each destination channel is read
// from the source (the channel itself or a fall-back), mapped (identity,
// lookup table, float kernels, or the reference arithmetic) and stored, and
// the kernels that run them over spans of pixels.
#pragma once

#include "Codecs/ChannelValue.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace zyntexture {

constexpr uint32_t kChunk = 256; // pixels converted per pass over a channel

// Results of a float -> narrow unsigned conversion through a colour-space
// transfer, as thresholds: the conversion is monotonic in the float, so the
// result is the number of thresholds at or below the float's bit pattern.
struct STransferTable {
    uint32_t Below = 0;  // result for zero, negatives and NaN
    uint32_t Top = 0;    // result at 1.0
    uint32_t Above = 0;  // result above 1.0 when it is constant there
    bool AboveConstant = false;
    uint32_t Steps = 0; // most results within one coarse bucket, less one
    std::vector<uint32_t> Thresholds; // Thresholds[k]: first pattern giving k; sentinels after Top
    std::vector<uint8_t> Coarse;      // result at every 2^15-th pattern
};

// How one destination channel is produced.
struct SChannelStep {
    enum class ESource : uint8_t { Raw, Const, Luma };
    enum class EMap : uint8_t { Identity, Table, FloatToUnorm, FloatTransferToUnorm, Scalar };
    ESource Source = ESource::Const;
    EMap Map = EMap::Scalar;
    SChannelDescriptor In;  // how the input field decodes
    SChannelDescriptor Out; // where and how the result is stored
    uint32_t Mode = 0;      // transfer applied to red, green and blue
    uint32_t ConstOut = 0;
    std::vector<uint32_t> Table;
    std::shared_ptr<const STransferTable> Transfer;
    SChannelDescriptor LumaIn[3]; // red, green, blue of the source (Present or not)
    uint32_t LumaBits = 0;
    // The luminance is weighed in linear light, each colour decoded by the
    // transfer LumaDecode first, and comes out as a float that Mode encodes.
    bool LumaLinearLight = false;
    uint32_t LumaDecode = 0;
    // Float colours keep their sign, infinity and NaN (a linear float destination).
    bool LumaKeepsSign = false;
    // Linear light of every field value of red, green and blue, when their
    // fields are narrow enough to tabulate; empty otherwise.
    std::vector<double> LumaLinear[3];
};

// Whole pixels of at most 8 bytes whose every destination channel is a small
// table of one source field (or a constant) convert in one pass: load the
// pixel, look up each field in a table already shifted into place, store.
struct SFusedPlan {
    struct SField {
        uint32_t Shift;
        uint32_t Mask;
        const uint64_t* Table;
    };
    bool Enabled = false;
    uint64_t Constant = 0;
    std::vector<SField> Fields;
    std::vector<std::vector<uint64_t>> Tables;
};

// Float pixels (up to four f32 channels) to unsigned pixels of at most 8
// bytes, the float-to-8-bit-sRGB case among them: one pass per pixel.
struct SFloatFusedPlan {
    struct SField {
        uint32_t SourceOffset;
        uint32_t Shift;
        uint64_t Mask;
        double Scale;                     // full scale, for FloatToUnorm
        const STransferTable* Transfer;   // null: no transfer
        const SChannelStep* Step;
    };
    bool Enabled = false;
    uint64_t Constant = 0;
    std::vector<SField> Fields;
};

// Pixels of at most 8 bytes whose every destination channel is a table of one
// source field of up to 16 bits giving at most 8 bits (16-bit linear to 8-bit
// sRGB among them): one pass per pixel through byte tables, one table shared
// by the channels that map alike, so that they stay in the cache.
struct SByteFusedPlan {
    struct SField {
        uint32_t Shift;
        uint32_t Mask;
        uint32_t OutShift;
        const uint8_t* Table;
    };
    bool Enabled = false;
    uint64_t Constant = 0;
    std::vector<SField> Fields;
    std::vector<std::vector<uint8_t>> Tables;
};

// Chooses each destination channel's source and mapping, once per conversion.
void ResolveSources(const SChannelLayout& src, const SChannelLayout& dst, uint64_t pixelCount,
                    std::vector<SChannelStep>& steps);
// Fused plans, Enabled only when every step fits them.
void BuildFusedPlan(const std::vector<SChannelStep>& steps, size_t srcStride, size_t dstStride, SFusedPlan& plan);
void BuildFloatFusedPlan(const std::vector<SChannelStep>& steps, size_t srcStride, size_t dstStride,
                         SFloatFusedPlan& plan);
void BuildByteFusedPlan(const std::vector<SChannelStep>& steps, size_t srcStride, size_t dstStride,
                        SByteFusedPlan& plan);

// Convert n (at most kChunk) pixels. Every kernel reads a pixel before it
// writes the same pixel, and writes pixel i no later in memory than it reads
// pixel i, so a destination may share the source's buffer when its pixels are
// no wider (and at most 8 bytes).
void RunSteps(const std::vector<SChannelStep>& steps, const uint8_t* src, size_t srcStride, uint8_t* dst,
              size_t dstStride, uint32_t n);
void RunFused(const SFusedPlan& plan, const uint8_t* src, size_t srcStride, uint8_t* dst, size_t dstStride, uint32_t n);
void RunFloatFused(const SFloatFusedPlan& plan, const uint8_t* src, size_t srcStride, uint8_t* dst, size_t dstStride,
                   uint32_t n);
void RunByteFused(const SByteFusedPlan& plan, const uint8_t* src, size_t srcStride, uint8_t* dst, size_t dstStride,
                  uint32_t n);

} // namespace zyntexture
