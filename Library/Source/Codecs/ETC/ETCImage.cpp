/*
 * Encodes a float RGBA image to ETC or EAC blocks, shared by count jobs that call Encode
 * concurrently on one Image. The first job to take the barrier mutex initialises: it checks the
 * arguments, allocates the zeroed output, reads every block and fills the sorted list. Jobs take
 * blocks by stride in a first pass and meet at a barrier. Then, round by round, one job re-sorts
 * the unfinished blocks and all jobs refine the worst ones until the effort's share is done. At
 * the end each job writes its own stride of blocks.
 */
#include "Codecs/ETC/ETCImage.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

namespace Etc {
namespace {

struct SFormatFacts {
    Image::Format Format;
    uint32_t EncodingBitsFormat; // 1 RGB8, 2 RGBA8, 3 R11, 4 RG11, 5 RGB8A1
    uint32_t Warnings;           // warnings worth reporting for the format
};

// Warnings is a mask that InitBlocksAndBlockSorter joins with kWarningsEveryFormat to choose which
// statistics warnings reach the status.
constexpr SFormatFacts kFormatFacts[] = {
    {Image::Format::ETC1, 1, 0x48},         {Image::Format::RGB8, 1, 0x48},
    {Image::Format::SRGB8, 1, 0x48},        {Image::Format::RGBA8, 2, 0x10},
    {Image::Format::SRGBA8, 2, 0x10},       {Image::Format::R11, 3, 0x348},
    {Image::Format::SIGNED_R11, 3, 0x348},  {Image::Format::RG11, 4, 0x148},
    {Image::Format::SIGNED_RG11, 4, 0x148}, {Image::Format::RGB8A1, 5, 0x50},
    {Image::Format::SRGB8A1, 5, 0x50},
};

const SFormatFacts* FindFacts(Image::Format format)
{
    for (const SFormatFacts& f : kFormatFacts)
        if (f.Format == format)
            return &f;
    return nullptr;
}

constexpr uint32_t kWarningsEveryFormat = 0xA0;

uint32_t BlockBytes(uint32_t encodingBitsFormat)
{
    return encodingBitsFormat == 2 || encodingBitsFormat == 4 ? 16 : 8;
}

} // namespace

// Both sizes round up to a multiple of 4, so a width of 10 becomes 12, which gives 3 block
// columns.
Image::Image(const float* source, uint32_t width, uint32_t height)
    : m_source(source), m_sourceWidth(width), m_sourceHeight(height),
      m_extendedWidth(uint16_t((width + 3) & ~3u)), m_extendedHeight(uint16_t((height + 3) & ~3u)),
      m_blockColumns(m_extendedWidth / 4u), m_blockRows(m_extendedHeight / 4u),
      m_numBlocks(m_blockColumns * m_blockRows), m_pablock(new Block4x4[m_numBlocks])
{
    assert(m_pablock);
}

Image::~Image() = default;

uint32_t Image::DetermineEncodingBitsFormat(Format format)
{
    const SFormatFacts* f = FindFacts(format);
    return f ? f->EncodingBitsFormat : 0;
}

const float* Image::GetSourcePixel(uint32_t x, uint32_t y) const
{
    // Reads beyond the edge clamp to the last column or row; with width 10, x = 11 reads x = 9.
    // Each pixel is 4 floats.
    x = std::min(x, m_sourceWidth - 1);
    y = std::min(y, m_sourceHeight - 1);
    return m_source + (size_t(y) * m_sourceWidth + x) * 4;
}

template <typename Step>
void Image::Attempt(std::exception_ptr& failure, Step&& step)
{
    // Once this job has failed it skips its remaining work, but it still goes through the
    // barriers.
    if (failure)
        return;
    try {
        step();
    } catch (...) {
        failure = std::current_exception();
        std::lock_guard<std::mutex> lock(m_barrierMutex);
        // Setting m_failed under the lock lets StartRound end the rounds for every job.
        m_failed = true;
    }
}

uint32_t Image::Encode(Format format, ErrorMetric metric, float effort, uint32_t index, uint32_t count)
{
    if (index >= count)
        return ERROR_JOB_INDEX;
    // This job's own failure: it keeps meeting the others at the barriers,
    // or they would wait for it forever, and is rethrown once the last is
    // behind it.
    std::exception_ptr failure;
    bool initFailed = false;
    {
        std::lock_guard<std::mutex> lock(m_barrierMutex);
        // Only the first job to take the lock initialises, and its count sets the barrier size, so
        // all jobs must pass the same count.
        if (!m_initialised) {
            m_threadCount = count;
            m_initialised = true;
            try {
                InitEncode(format, metric, effort);
            } catch (...) {
                failure = std::current_exception();
                m_initFailed = m_failed = true;
            }
        }
        initFailed = m_initFailed;
    }
    if (failure)
        std::rethrow_exception(failure);
    // If initialisation failed, every job leaves before the first barrier, so none of them is left
    // waiting.
    if (initFailed)
        return ERROR_OTHER_JOB_FAILED;
    // Written only before the first barrier, by the job that initialised.
    if (IsError(m_status))
        return m_status;

    // If there are more jobs than blocks, the extra jobs do no work here but still arrive at the
    // barrier.
    const uint32_t firstPassJobs = std::min(m_numBlocks, count);
    if (index < firstPassJobs)
        Attempt(failure, [&] { RunFirstPass(index, firstPassJobs); });
    WaitAtBarrier();

    if (m_effort > 0.0f) {
        // This is the number of blocks that must be done: effort 40 over 1000 blocks gives 400.
        const uint32_t total = uint32_t(std::roundf(m_effort * 0.01f * float(m_numBlocks)));
        while (!StartRound(failure)) {
            const uint32_t sorted = m_psortedblocklist->GetNumberOfSortedBlocks();
            const uint32_t finished = m_numBlocks - sorted;
            // Every job reads the same sorted count for a round, so all of them leave together and
            // the barrier counts stay matched.
            if (finished >= total)
                break;
            const uint32_t jobs = std::min(count, sorted);
            if (index < jobs)
                Attempt(failure, [&] { IterateThroughWorstBlocks(total - finished, index, jobs); });
            WaitAtBarrier();
        }
    }
    bool failed = false;
    {
        std::lock_guard<std::mutex> lock(m_barrierMutex);
        failed = m_failed;
    }
    if (failure)
        std::rethrow_exception(failure);
    if (failed)
        return ERROR_OTHER_JOB_FAILED;
    // By now all refinement is behind the last barrier, so the jobs' stripes can be written
    // independently.
    SetEncodingBits(index, count);
    return m_status;
}

void Image::InitEncode(Format format, ErrorMetric metric, float effort)
{
    m_effort = effort;
    m_status = SUCCESS;
    m_format = format;
    m_errorMetric = metric;
    if (uint32_t(metric) > 5) {
        m_status = ERROR_UNKNOWN_ERROR_METRIC;
        return;
    }
    // A NaN fails the first test and becomes 0, and a value above 100 becomes 100; either case
    // adds the warning.
    if (!(m_effort >= 0.0f) || m_effort > 100.0f) {
        m_effort = m_effort > 100.0f ? 100.0f : 0.0f;
        m_status |= WARNING_EFFORT_OUT_OF_RANGE;
    }
    m_encodingBitsFormat = DetermineEncodingBitsFormat(format);
    if (m_encodingBitsFormat == 0) {
        m_status |= ERROR_UNKNOWN_FORMAT;
        return;
    }
    assert(!m_paucEncodingBits);
    // The buffer holds 8 or 16 bytes per block, and zeroing it means any block not written still
    // has defined bytes.
    m_encodingBitsBytes = m_numBlocks * BlockBytes(m_encodingBitsFormat);
    m_paucEncodingBits.reset(new uint8_t[m_encodingBitsBytes]);
    std::memset(m_paucEncodingBits.get(), 0, m_encodingBitsBytes);
    InitBlocksAndBlockSorter();
}

void Image::InitBlocksAndBlockSorter()
{
    const SFormatFacts* facts = FindFacts(m_format);
    assert(facts);
    m_warningsToCapture = kWarningsEveryFormat | facts->Warnings;

    const uint32_t blockBytes = BlockBytes(m_encodingBitsFormat);
    uint8_t* bits = m_paucEncodingBits.get();
    // The output pointer advances in the same row-major order as the block index, so block b
    // writes at b × blockBytes.
    for (uint32_t row = 0; row < m_blockRows; ++row)
        for (uint32_t column = 0; column < m_blockColumns; ++column, bits += blockBytes)
            m_pablock[row * m_blockColumns + column].InitFromSource(this, 4 * column, 4 * row, bits,
                                                                   m_errorMetric);

    // This counts pixels over the rounded-up size, so edge padding is included in the opaque and
    // transparent totals.
    const uint32_t n = m_numBlocks * 16;
    uint32_t warnings = 0;
    if (m_statistics.OpaquePixels < n)
        warnings |= WARNING_SOME_NON_OPAQUE_PIXELS;
    if (m_statistics.OpaquePixels == n)
        warnings |= WARNING_ALL_OPAQUE_PIXELS;
    if (m_statistics.TranslucentPixels >= 1)
        warnings |= WARNING_SOME_TRANSLUCENT_PIXELS;
    if (m_statistics.TransparentPixels == n)
        warnings |= WARNING_ALL_TRANSPARENT_PIXELS;
    if (m_statistics.Values[0] > 0.0f)
        warnings |= WARNING_SOME_BLUE_VALUES;
    if (m_statistics.Values[1] > 0.0f)
        warnings |= WARNING_SOME_GREEN_VALUES;
    for (uint32_t i = 2; i < 6; ++i)
        if (m_statistics.Values[i] > 0.0f)
            warnings |= WARNING_SOME_RGBA_OUT_OF_RANGE;
    m_status |= warnings & m_warningsToCapture;

    // The list is given 100 buckets.
    m_psortedblocklist.reset(new SortedBlockList(m_numBlocks, 100));
    for (uint32_t b = 0; b < m_numBlocks; ++b)
        m_psortedblocklist->AddBlock(&m_pablock[b]);
}

void Image::RunFirstPass(uint32_t offset, uint32_t stride)
{
    assert(stride > 0);
    for (uint32_t b = offset; b < m_numBlocks; b += stride)
        m_pablock[b].PerformEncodingIteration(m_effort);
}

uint32_t Image::IterateThroughWorstBlocks(uint32_t maxBlocks, uint32_t offset, uint32_t stride)
{
    assert(stride > 0);
    SortedBlockList::Link* link = m_psortedblocklist->GetLinkHead();
    // Each job starts offset links in and then steps stride links at a time. With offset 1, stride
    // 3 and maxBlocks 8, it refines places 1, 4 and 7 and returns 10.
    for (uint32_t i = 0; i < offset && link; ++i)
        link = link->Next;
    uint32_t position = offset;
    while (link && position < maxBlocks) {
        link->Block->PerformEncodingIteration(m_effort);
        position += stride;
        for (uint32_t i = 0; i < stride && link; ++i)
            link = link->Next;
    }
    return position;
}

void Image::SetEncodingBits(uint32_t offset, uint32_t stride)
{
    assert(stride > 0);
    for (uint32_t b = offset; b < m_numBlocks; b += stride)
        m_pablock[b].SetEncodingBits();
}

void Image::WaitAtBarrier()
{
    std::unique_lock<std::mutex> lock(m_barrierMutex);
    // The last job to arrive wakes the others but leaves m_arrived at the full count; StartRound
    // resets it.
    if (++m_arrived == m_threadCount) {
        lock.unlock();
        m_barrierCondition.notify_all();
        return;
    }
    const uint32_t generation = m_generation;
    // The generation check wakes a waiter even if the next round's StartRound has already reset
    // m_arrived before the waiter got to run.
    m_barrierCondition.wait(lock,
                            [&] { return m_abandoned || m_arrived == m_threadCount || m_generation != generation; });
}

void Image::Abandon()
{
    {
        std::lock_guard<std::mutex> lock(m_barrierMutex);
        m_abandoned = m_failed = true;
        // If no job has started yet, marking initialisation as failed makes any job that runs
        // later return at once instead of waiting for jobs that were never queued.
        if (!m_initialised)
            m_initialised = m_initFailed = true;
    }
    m_barrierCondition.notify_all();
}

bool Image::StartRound(std::exception_ptr& failure)
{
    std::lock_guard<std::mutex> lock(m_barrierMutex);
    // Only the first job to call after a full barrier resets the count, advances the generation
    // and re-sorts. Later callers see a count below full and reuse that round's result.
    if (m_arrived == m_threadCount) {
        m_arrived = 0;
        ++m_generation;
        if (!m_failed) {
            try {
                m_psortedblocklist->Sort();
            } catch (...) {
                failure = std::current_exception();
                m_failed = true;
            }
        }
        // Every job of this round reads this before any can reach the next
        // barrier, where the next round's first job sets it again.
        m_roundFailed = m_failed;
    }
    // Returning true tells every job to stop refining.
    return m_roundFailed || m_abandoned;
}

} // namespace Etc
