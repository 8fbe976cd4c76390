// The image-level encoder's own contract: job indices, errors reported to
// every job without waiting, warnings from the source's pixels, and jobs that
// run on threads of their own meeting at the barriers.
#include "ETCTestUtil.h"

#include "Codecs/ETC/ETCImage.h"
#include "FailingAllocations.h"

#include <gtest/gtest.h>

#include <exception>
#include <new>
#include <thread>

namespace etctest {
namespace {

using Etc::ErrorMetric;
using EtcFormat = Etc::Image::Format;

// Runs all count jobs of one image on threads of their own; returns each
// job's status.
std::vector<uint32_t> RunJobs(Etc::Image& image, EtcFormat format, ErrorMetric metric, float effort, uint32_t count)
{
    std::vector<uint32_t> status(count);
    std::vector<std::thread> threads;
    for (uint32_t i = 0; i < count; ++i)
        threads.emplace_back([&, i] { status[i] = image.Encode(format, metric, effort, i, count); });
    for (std::thread& t : threads)
        t.join();
    return status;
}

TEST(EtcImage, ErrorsReachEveryJobAndNothingIsEncoded)
{
    const std::vector<float> source = ToFloat(MakeFixture("smooth", 8, 8));
    struct SCase {
        EtcFormat Format;
        ErrorMetric Metric;
        uint32_t Status;
    } cases[] = {{EtcFormat::UNKNOWN, ErrorMetric::REC709, Etc::Image::ERROR_UNKNOWN_FORMAT},
                 {EtcFormat(12), ErrorMetric::NUMERIC, Etc::Image::ERROR_UNKNOWN_FORMAT},
                 {EtcFormat::RGB8, ErrorMetric(6), Etc::Image::ERROR_UNKNOWN_ERROR_METRIC}};
    for (const SCase& c : cases) {
        Etc::Image image(source.data(), 8, 8);
        for (uint32_t s : RunJobs(image, c.Format, c.Metric, 40.0f, 3))
            EXPECT_EQ(s, c.Status);
        EXPECT_EQ(image.GetEncodingBits(), nullptr);
    }
    Etc::Image image(source.data(), 8, 8);
    EXPECT_EQ(image.Encode(EtcFormat::RGB8, ErrorMetric::REC709, 0.0f, 2, 2), uint32_t(Etc::Image::ERROR_JOB_INDEX));
    EXPECT_EQ(image.GetEncodingBits(), nullptr);
}

TEST(EtcImage, EncodingBitsFormats)
{
    const uint32_t expected[] = {0, 1, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 0};
    for (uint32_t f = 0; f < std::size(expected); ++f)
        EXPECT_EQ(Etc::Image::DetermineEncodingBitsFormat(EtcFormat(f)), expected[f]) << f;
}

TEST(EtcImage, WarningsFromTheSourceAndTheEffort)
{
    // Opaque pixels with blue and green: RGBA8 reports all-opaque, R11 the
    // channels it drops; an effort above 100 is clamped with a warning and
    // still encodes.
    std::vector<float> source = ToFloat(MakeFixture("smooth", 8, 4));
    for (size_t p = 3; p < source.size(); p += 4)
        source[p] = 1.0f;
    struct SCase {
        EtcFormat Format;
        float Effort;
        uint32_t Status;
    } cases[] = {
        {EtcFormat::RGBA8, 40.0f, Etc::Image::WARNING_ALL_OPAQUE_PIXELS},
        {EtcFormat::R11, 40.0f, Etc::Image::WARNING_SOME_BLUE_VALUES | Etc::Image::WARNING_SOME_GREEN_VALUES},
        {EtcFormat::RG11, 40.0f, Etc::Image::WARNING_SOME_BLUE_VALUES},
        {EtcFormat::RGB8, 150.0f, Etc::Image::WARNING_EFFORT_OUT_OF_RANGE},
        {EtcFormat::ETC1, -5.0f, Etc::Image::WARNING_EFFORT_OUT_OF_RANGE},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(uint32_t(c.Format));
        Etc::Image image(source.data(), 8, 4);
        for (uint32_t s : RunJobs(image, c.Format, ErrorMetric::REC709, c.Effort, 2))
            EXPECT_EQ(s, c.Status);
        ASSERT_NE(image.GetEncodingBits(), nullptr);
        EXPECT_EQ(image.GetEncodingBitsBytes(), 2u * (c.Format == EtcFormat::RGBA8 || c.Format == EtcFormat::RG11 ? 16 : 8));
    }
}

// Threads of their own, more jobs than blocks, every effort: the same bits.
TEST(EtcImage, JobsOnTheirOwnThreadsGiveTheSameBits)
{
    const std::vector<float> source = ToFloat(MakeFixture("gradient", 13, 9));
    for (float effort : {0.0f, 40.0f, 100.0f}) {
        Etc::Image reference(source.data(), 13, 9);
        ASSERT_EQ(reference.Encode(EtcFormat::RGBA8, ErrorMetric::REC709, effort, 0, 1), 0u);
        const std::vector<uint8_t> expected(reference.GetEncodingBits(),
                                            reference.GetEncodingBits() + reference.GetEncodingBitsBytes());
        for (uint32_t count : {2u, 5u, 11u}) {
            Etc::Image image(source.data(), 13, 9);
            for (uint32_t s : RunJobs(image, EtcFormat::RGBA8, ErrorMetric::REC709, effort, count))
                EXPECT_EQ(s, 0u);
            EXPECT_EQ(std::vector<uint8_t>(image.GetEncodingBits(), image.GetEncodingBits() + image.GetEncodingBitsBytes()),
                      expected)
                << effort << " " << count;
        }
    }
}

// Allocations the jobs make, failing in turn on one job: that job
// throws std::bad_alloc and every other one returns, none waiting for ever
// at a barrier the failed one would not reach; the next image encodes.
TEST(EtcImage, AJobOutOfMemoryThrowsAndTheOthersStopWithIt)
{
    const std::vector<float> source = ToFloat(MakeFixture("gradient", 13, 9));
    struct SCase {
        EtcFormat Format;
        float Effort;
        uint32_t Count;
    } cases[] = {{EtcFormat::RGBA8, 0.0f, 3}, {EtcFormat::RGBA8, 40.0f, 3}, {EtcFormat::RG11, 100.0f, 2},
                 {EtcFormat::RGB8A1, 100.0f, 5}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << uint32_t(c.Format) << ", effort " << c.Effort << ", "
                                        << c.Count << " jobs");
        Etc::Image reference(source.data(), 13, 9);
        zyntest::FailAllocationOffThisThread(0);
        for (uint32_t s : RunJobs(reference, c.Format, ErrorMetric::REC709, c.Effort, c.Count))
            ASSERT_FALSE(Etc::Image::IsError(s));
        const uint64_t allocations = zyntest::FailAllocationOffThisThread(0);
        ASSERT_GT(allocations, 0u);
        // Eight allocations spread from the first to the last: the whole
        // walk would take long under the sanitizers.
        for (uint64_t k = 0; k < 8; ++k) {
            const uint64_t n = 1 + k * (allocations - 1) / 7;
            Etc::Image image(source.data(), 13, 9);
            std::vector<uint32_t> status(c.Count, 0);
            std::vector<std::exception_ptr> thrown(c.Count);
            std::vector<std::thread> threads;
            zyntest::FailAllocationOffThisThread(n);
            for (uint32_t i = 0; i < c.Count; ++i)
                threads.emplace_back([&, i] {
                    try {
                        status[i] = image.Encode(c.Format, ErrorMetric::REC709, c.Effort, i, c.Count);
                    } catch (...) {
                        thrown[i] = std::current_exception();
                    }
                });
            for (std::thread& t : threads)
                t.join();
            zyntest::FailAllocationOffThisThread(0);
            uint32_t failures = 0;
            for (uint32_t i = 0; i < c.Count; ++i) {
                if (thrown[i]) {
                    ++failures;
                    EXPECT_THROW(std::rethrow_exception(thrown[i]), std::bad_alloc) << "allocation " << n;
                } else {
                    EXPECT_EQ(status[i], uint32_t(Etc::Image::ERROR_OTHER_JOB_FAILED)) << "allocation " << n;
                }
            }
            EXPECT_EQ(failures, 1u) << "allocation " << n;
        }
        Etc::Image again(source.data(), 13, 9);
        for (uint32_t s : RunJobs(again, c.Format, ErrorMetric::REC709, c.Effort, c.Count))
            EXPECT_FALSE(Etc::Image::IsError(s));
        EXPECT_EQ(std::vector<uint8_t>(again.GetEncodingBits(), again.GetEncodingBits() + again.GetEncodingBitsBytes()),
                  std::vector<uint8_t>(reference.GetEncodingBits(),
                                       reference.GetEncodingBits() + reference.GetEncodingBitsBytes()));
    }
}

} // namespace
} // namespace etctest
