// The uncompressed pixel conversion: any pixel-encoder layout, channel types
// and colour space to any other, on the worker pool.
#pragma once

#include "ZYNTexLib/Result.h"
#include "ZYNTexLib/Transcode.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zyntexture {

// A look at the values a conversion reads, taken as it reads them: every span
// of source pixels converted is also converted to Floats (a layout of 32-bit
// float channels, no block) in a small buffer handed to Visit, with the
// number of pixels. Visit runs on the worker pool's threads, several at once,
// in no order; the values of every pixel of every image come once. The
// whole converted texture is never held.
struct SValueProbe {
    STranscodeOptions Floats;
    std::function<void(const float* values, uint32_t pixels)> Visit;
};

// Builds in out the texture converted to the options' pixel format, channel
// types and colour space (for a codec target: the codec's input layout in the
// target colour space). On failure the result is Unsupported with the
// layout's faults in words (PixelEncoderErrorText); out is only assigned on
// success. The source is never changed.
// Each of probes sees the source's values as the conversion reads them.
CResult ConvertTextureInto(const CZYNTexture& source, const STranscodeOptions& options, CZYNTexture& out,
                           const std::vector<SValueProbe>& probes = {});

// The same in place: the texture is replaced on success and unchanged otherwise.
CResult ConvertTexture(CZYNTexture& texture, const STranscodeOptions& options,
                       const std::vector<SValueProbe>& probes = {});

// True when ConvertTexture would convert the texture in its own buffer (as it
// stands or grown) rather than into a second one.
bool ConvertsInOwnBuffer(const CZYNTexture& texture, const STranscodeOptions& options);

// Shows the texture's values to each probe in a pass of its own, a band at a
// time, without converting the texture; jobs as STranscodeOptions::JobCount.
// A texture whose layout cannot be read shows nothing.
// levelZero: only the images of level 0 are shown.
void ProbeValues(const CZYNTexture& texture, const std::vector<SValueProbe>& probes, uint32_t jobs,
                 bool levelZero = false);

// Converts a few flat pixels at a time between two layouts without blocks
// or special samples, for a probe that follows values through a conversion.
class CSpanConverter {
public:
    CSpanConverter(const CZYNTextureHeader& from, const STranscodeOptions& to);
    ~CSpanConverter();
    CSpanConverter(const CSpanConverter&) = delete;
    CSpanConverter& operator=(const CSpanConverter&) = delete;
    bool Ok() const;
    uint32_t SourceBytes() const; // a pixel of each layout
    uint32_t DestBytes() const;
    // Converts n pixels (at most kSpanPixels); only when Ok.
    void Convert(const uint8_t* source, uint8_t* destination, uint32_t n) const;
    static constexpr uint32_t kSpanPixels = 256;

private:
    struct SImpl;
    std::unique_ptr<SImpl> m_Impl;
};

// The PixelEncoderError bits in words, joined by ", " ("conversion: channel
// named twice"); empty for 0.
std::string PixelEncoderErrorText(uint32_t errors);

} // namespace zyntexture
