// The image-level ETC and EAC encoder: a first pass over every block, rounds
// of refinement of the worst blocks, then the writing of the bits. It runs as
// a set of cooperating jobs that meet at a barrier between passes; every job
// of one image must run at the same time.
#pragma once

#include "Codecs/ETC/ETCBlock4x4.h"

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

namespace Etc {

class Image {
public:
    enum class Format : uint32_t {
        UNKNOWN = 0,
        ETC1 = 1,
        RGB8 = 2,
        SRGB8 = 3,
        RGBA8 = 4,
        SRGBA8 = 5,
        R11 = 6,
        SIGNED_R11 = 7,
        RG11 = 8,
        SIGNED_RG11 = 9,
        RGB8A1 = 10,
        SRGB8A1 = 11,
    };

    // Bit set: the bits from FIRST_ERROR up are errors, lower ones warnings
    // (IsError).
    enum EncodingStatus : uint32_t {
        SUCCESS = 0,
        WARNING_EFFORT_OUT_OF_RANGE = 0x2,
        WARNING_SOME_NON_OPAQUE_PIXELS = 0x8,
        WARNING_ALL_OPAQUE_PIXELS = 0x10,
        WARNING_ALL_TRANSPARENT_PIXELS = 0x20,
        WARNING_SOME_TRANSLUCENT_PIXELS = 0x40,
        WARNING_SOME_RGBA_OUT_OF_RANGE = 0x80,
        WARNING_SOME_BLUE_VALUES = 0x100,
        WARNING_SOME_GREEN_VALUES = 0x200,
        FIRST_ERROR = 0x10000,
        ERROR_UNKNOWN_FORMAT = 0x20000,
        ERROR_UNKNOWN_ERROR_METRIC = 0x40000,
        ERROR_OTHER_JOB_FAILED = 0x80000, // the job that failed rethrows its exception
        ERROR_JOB_INDEX = 0x100000,
    };

    // Whether a status holds an error bit; warnings alone still give blocks.
    static constexpr bool IsError(uint32_t status) { return status >= FIRST_ERROR; }

    // What the blocks count while reading the source.
    struct PixelStatistics {
        uint32_t OpaquePixels = 0, TranslucentPixels = 0, TransparentPixels = 0;
        float Values[6] = {}; // pixels with blue, with green; values outside 0..1 in R, G, B, A
    };

    // source: width x height float RGBA pixels, rows without padding; the
    // image keeps the pointer. Sizes up to 65532.
    Image(const float* source, uint32_t width, uint32_t height);
    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // One job's share of the encode: every index 0 .. count - 1 must call it,
    // at the same time. Returns the status (also to jobs that did no work).
    // A job that runs out of memory still meets the others at every barrier,
    // all jobs stop at the same point, and that job then rethrows
    // std::bad_alloc.
    uint32_t Encode(Format format, ErrorMetric metric, float effort, uint32_t index, uint32_t count);

    // For the caller that could not start every job (one could not be
    // queued): the jobs already running stop at their next barrier, and
    // those still to come return at once, all with ERROR_OTHER_JOB_FAILED.
    void Abandon();

    const uint8_t* GetEncodingBits() const { return m_paucEncodingBits.get(); }
    uint32_t GetEncodingBitsBytes() const { return m_encodingBitsBytes; }

    // For the blocks: the source pixel (x, y), clamped into the image.
    const float* GetSourcePixel(uint32_t x, uint32_t y) const;
    uint32_t GetSourceWidth() const { return m_sourceWidth; }
    uint32_t GetSourceHeight() const { return m_sourceHeight; }
    Format GetFormat() const { return m_format; }
    PixelStatistics& GetStatistics() { return m_statistics; }

    // 1 to 5 by the block kind of the format, 0 when unknown.
    static uint32_t DetermineEncodingBitsFormat(Format format);

private:
    // Failures are recorded in the status, which Encode checks.
    void InitEncode(Format format, ErrorMetric metric, float effort);
    void InitBlocksAndBlockSorter();
    void RunFirstPass(uint32_t offset, uint32_t stride);
    uint32_t IterateThroughWorstBlocks(uint32_t maxBlocks, uint32_t offset, uint32_t stride);
    void SetEncodingBits(uint32_t offset, uint32_t stride);
    void WaitAtBarrier();
    // After a barrier: the first job to get here resets it and sorts the list.
    // Returns whether a job has failed: the same answer to every job of the
    // round, so that all of them leave the loop together.
    bool StartRound(std::exception_ptr& failure);
    // Runs one job's step; a throw is kept in `failure` and noted for the
    // other jobs. Nothing runs once this job has failed.
    template <typename Step>
    void Attempt(std::exception_ptr& failure, Step&& step);

    const float* m_source;
    uint32_t m_sourceWidth, m_sourceHeight;
    uint16_t m_extendedWidth, m_extendedHeight;
    uint32_t m_blockColumns, m_blockRows, m_numBlocks;
    std::unique_ptr<Block4x4[]> m_pablock;

    Format m_format = Format::UNKNOWN;
    uint32_t m_encodingBitsFormat = 0;
    uint32_t m_encodingBitsBytes = 0;
    std::unique_ptr<uint8_t[]> m_paucEncodingBits;
    ErrorMetric m_errorMetric = ErrorMetric::REC709;
    float m_effort = 0.0f;
    std::unique_ptr<SortedBlockList> m_psortedblocklist;
    uint32_t m_status = SUCCESS;
    uint32_t m_warningsToCapture = 0;
    PixelStatistics m_statistics;

    std::mutex m_barrierMutex;
    bool m_initialised = false;
    bool m_initFailed = false;  // set only while initialising
    bool m_failed = false;      // some job threw
    bool m_roundFailed = false; // m_failed as the round's first job saw it
    bool m_abandoned = false;   // some jobs will never come
    std::condition_variable m_barrierCondition;
    uint32_t m_arrived = 0;
    uint32_t m_threadCount = 0;
    uint32_t m_generation = 0;
};

} // namespace Etc
