// The image-level encoder's own contract: job indices, errors reported to
// every job without waiting, warnings from the source's pixels, and jobs that
// run on threads of their own meeting at the barriers.
#include "ETCTestUtil.h"

#include "Codecs/ETC/ETCImage.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace etctest
