// The ZYNTC class compressors (ZYNTC I and II, 2 and 4 bpp): initial colours
// from each block's extreme pixels, modulation chosen against the bilinear
// upscale of every block's colours, then least-squares refinement of the
// colours. The model upscales the colours as the decoder will see them
// (quantised to the block's bit fields), so every choice is judged on the
// picture the decoder shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <new>
#include <utility>
#include <vector>

namespace zyntexture {

// Runs fn(row) for every row in [0, count) on at most jobLimit pool threads
// (0 = the whole pool), each thread taking the next row not yet taken, so a
// thread slowed by other work holds up no fixed share. fn must write only
// what belongs to its row: the result then never depends on who ran it.
void ParallelForRows(uint32_t count, uint32_t jobLimit, const std::function<void(uint32_t)>& fn);

class ZYNTCCompressor {
public:
    virtual ~ZYNTCCompressor() = default;
    ZYNTCCompressor(const ZYNTCCompressor&) = delete;
    ZYNTCCompressor& operator=(const ZYNTCCompressor&) = delete;

    // Picks the initial colours, upscales them and selects the modulation.
    // wideNeighbourhood: 4 bpp blocks take their colours from the 8 x 8
    // pixels centred on them instead of their own 16.
    void Initialise(bool wideNeighbourhood, uint32_t jobLimit);
    // One round of refinement followed by a new upscale and modulation.
    // Work is split over block rows on the worker pool (jobLimit threads at
    // most, 0 = the whole pool); the result never depends on the split.
    void RunIteration(uint32_t jobLimit);
    // Sum of the squared RGBA errors of every block's chosen modulation
    // against the model's upscaled colours.
    uint64_t ModelError() const;
    // Writes NX x NY blocks of 8 bytes: twiddled order for ZYNTC I, row by
    // row for ZYNTC II.
    void WriteOutput(uint8_t* destination, uint32_t jobLimit) const;

protected:
    // source: width x height RGBA8 pixels; both sides whole blocks.
    // Throws std::bad_alloc when memory runs out.
    ZYNTCCompressor(const uint8_t* source, uint32_t width, uint32_t height, uint32_t blockWidth, bool versionII,
                    uint32_t jobLimit);

    // Per-pixel buffers left uninitialised when allocated: each is written
    // whole on the pool before it is read, so the pages are first touched
    // there, not by one thread clearing them.
    template <class T>
    struct SUninitialisedAllocator : std::allocator<T> {
        template <class U>
        struct rebind {
            using other = SUninitialisedAllocator<U>;
        };
        template <class U>
        void construct(U* p) noexcept
        {
            ::new (static_cast<void*>(p)) U;
        }
        template <class U, class... Args>
        void construct(U* p, Args&&... args)
        {
            ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
        }
    };
    using PixelBuffer = std::vector<uint32_t, SUninitialisedAllocator<uint32_t>>;

    // Per-block steps of the derived rate.
    virtual void SelectModulation(uint32_t bx, uint32_t by) = 0;
    // Weight of colour B per pixel (row-major in the block) under the block's
    // chosen mode, as a fraction, for the refinement.
    virtual void RefinementWeights(size_t block, float* weights) const = 0;
    // The block's modulation word; modeFlag receives the colour word's bit 0.
    virtual uint32_t ModulationWord(size_t block, bool& modeFlag) const = 0;

    // ZYNTC II shows nothing of a transparent pixel (punch-through decodes
    // to 0, 0, 0, 0), so only the alpha of a pixel whose source alpha is 0
    // counts; in ZYNTC I its colour stays and counts too.
    bool IgnoresColour(uint32_t source) const { return m_VersionII && (source >> 24) == 0; }
    // Squared RGBA error of a decoded pixel against its source.
    uint32_t PixelError(uint32_t decoded, uint32_t source) const
    {
        uint32_t sum = 0;
        for (int c = IgnoresColour(source) ? 3 : 0; c < 4; ++c) {
            const int d = int((decoded >> (8 * c)) & 255) - int((source >> (8 * c)) & 255);
            sum += uint32_t(d * d);
        }
        return sum;
    }

    size_t BlockIndex(uint32_t bx, uint32_t by) const { return size_t(by) * m_NX + bx; }
    size_t PixelIndex(uint32_t bx, uint32_t by, uint32_t x, uint32_t y) const
    {
        return (size_t(by) * 4 + y) * m_Width + size_t(bx) * m_BW + x;
    }

    uint32_t m_Width, m_Height, m_NX, m_NY, m_BW;
    bool m_VersionII;
    // RGBA8 as u32, red in the low byte.
    PixelBuffer m_Source;
    std::vector<uint32_t> m_ColourA, m_ColourB; // per block, 8 bits per channel until output
    PixelBuffer m_UpscaledA, m_UpscaledB;           // per pixel
    std::vector<uint32_t> m_BlockError;             // of the chosen modulation, set by SelectModulation

private:
    void InitialBlockColours(uint32_t bx, uint32_t by, bool wideNeighbourhood);
    void ComputeHardTransitions();
    void UpscaleColours(uint32_t jobLimit);
    void UpscaleRows(uint32_t firstRow, uint32_t endRow);
    void OptimiseColours(uint32_t bx, uint32_t by);
    void ForEachBlockRow(uint32_t jobLimit, void (ZYNTCCompressor::*step)(uint32_t, uint32_t));
    bool IsPunchThroughBlock(uint32_t bx, uint32_t by) const;
    bool HardTransition(uint32_t bx, uint32_t by) const;

    std::vector<uint8_t> m_Hard;    // ZYNTC II: the hard-transition flag chosen from the initial colours
    std::vector<uint8_t> m_Working; // per block, colours A and B as the decoder unpacks them (5-5-5-4 bits)
    // Per pixel column, the block columns whose centres it lies between and
    // its distance from the left one's centre.
    struct SColumn {
        uint32_t Left, Right, Offset;
    };
    std::vector<SColumn> m_Columns;
};

// Encodes width x height RGBA8 pixels (sides whole blocks: multiples of 8 x 4
// at 2 bpp and 4 x 4 at 4 bpp; ZYNTC I also needs powers of two) into
// ZYNTC I (versionII false) or ZYNTC II blocks with up to `iterations`
// refinement rounds, keeping the round the model judges best. initialOutput,
// when not null, receives the blocks before any refinement. Running out of
// memory throws std::bad_alloc.
[[nodiscard]]
bool RunZYNTCClassCompressor(const uint8_t* source, uint8_t* destination, uint32_t width, uint32_t height,
                             bool versionII, bool twoBpp, uint32_t iterations, uint32_t jobLimit,
                             uint8_t* initialOutput = nullptr);

// The single-pass ZYNTC II 4 bpp encoder: every 4 x 4 block on its own, one,
// two or a principal-axis line of colours. Sides are multiples of 4.
// Block rows are split over at most jobLimit pool threads (0 = the whole
// pool); the bytes never depend on it.
void CompressZYNTCII4bppFast(const uint8_t* source, uint8_t* destination, uint32_t width, uint32_t height,
                             uint32_t jobLimit);

} // namespace zyntexture
