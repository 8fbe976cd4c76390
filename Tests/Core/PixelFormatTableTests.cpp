/*
 * Checks the pixel-format descriptor table against the enumerated ids and the accessor functions.
 * Each id inside kEnumeratedRuns must find one row carrying that same Id, every other probed id
 * must find none, and rows must be sorted strictly ascending with the lookup returning the row's
 * own address. Each row's family, channels, bits per pixel, block size and planes must match what
 * the accessors report. Display and encode names must be unique, an encode name needs a display
 * name, and unsized rows have neither.
 */
#include "ZYNTexLib/PixelFormat.h"
#include "ZYNTexLib/PixelFormatDescriptor.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace zyntexture;

namespace {

// The runs of enumerated ids; every id in them has a row and no other id has.
struct SIdRun {
    // Both bounds are inclusive.
    uint32_t first, last;
};
constexpr SIdRun kEnumeratedRuns[] = {
    {ZYNTCI_2bpp_RGB, UYVY12LSB_422},
    {YUV_3Plane_444, YVU_3Plane_420},
    {YUV_2Plane_422, YVU10LSB_2Plane_420},
    {FirstUnsized, LastUnsized},
};

// Linear scan over the runs; an id on either bound counts as inside.
bool IsEnumerated(uint32_t id)
{
    for (const SIdRun& run : kEnumeratedRuns)
        if (id >= run.first && id <= run.last)
            return true;
    return false;
}

TEST(PixelFormatTable, EveryEnumeratedIdHasExactlyOneRow)
{
    size_t enumerated = 0;
    // Probes every id from 0 to NumCompressedPFs + 99, so ids in the gaps between runs and just
    // past them must have no row.
    for (uint32_t id = 0; id < NumCompressedPFs + 100; ++id) {
        const SPixelFormatDescriptor* row = FindPixelFormatDescriptor(id);
        if (IsEnumerated(id)) {
            ++enumerated;
            ASSERT_NE(row, nullptr) << id;
            EXPECT_EQ(row->Id, id);
        } else {
            EXPECT_EQ(row, nullptr) << id;
        }
    }
    // Every enumerated id found a row and rows are strictly ascending, so equal counts leave no
    // room for a row outside the runs.
    EXPECT_EQ(PixelFormatDescriptors().size(), enumerated);
    uint32_t previous = 0;
    for (const SPixelFormatDescriptor& row : PixelFormatDescriptors()) {
        // The front row is exempt because previous starts at 0, which would otherwise reject a
        // first row with Id 0.
        EXPECT_TRUE(&row == &PixelFormatDescriptors().front() || row.Id > previous) << row.Id;
        EXPECT_EQ(FindPixelFormatDescriptor(row.Id), &row);
        previous = row.Id;
    }
    EXPECT_EQ(FindPixelFormatDescriptor(PixelFormats::RGBA8), nullptr);
    // The low 32 bits of this id are 0, yet the lookup must still find nothing.
    EXPECT_EQ(FindPixelFormatDescriptor(uint64_t(1) << 32), nullptr);
}

TEST(PixelFormatTable, RowsAgreeWithTheAccessors)
{
    for (const SPixelFormatDescriptor& row : PixelFormatDescriptors()) {
        SCOPED_TRACE(row.Id);
        uint32_t x = 0, y = 0, z = 0;
        GetBlockDimensions(row.Id, x, y, z);
        EXPECT_EQ(GetFormatFamily(row.Id), row.Family);
        EXPECT_EQ(GetChannelCount(row.Id), row.Channels);
        EXPECT_EQ(GetBitsPerPixel(row.Id), row.BitsPerPixel);
        EXPECT_EQ(x, row.BlockX);
        EXPECT_EQ(y, row.BlockY);
        EXPECT_EQ(z, row.BlockZ);
        EXPECT_EQ(GetPlaneCount(row.Id), row.Planes);
        EXPECT_TRUE(IsCompressedFormat(row.Id));
        // The pixel encoder reads exactly the formats without a codec family,
        // so those and only those describe their samples.
        EXPECT_EQ(row.Family == ZYNTexLibFormatFamily::None, row.Samples.UnitChannels != 0);
    }
}

TEST(PixelFormatTable, NamesAreUniqueAndOnlyNamedFormatsAreRequested)
{
    // insert().second is false on a repeat, which flags a duplicate name.
    std::set<std::string> display, encode;
    for (const SPixelFormatDescriptor& row : PixelFormatDescriptors()) {
        if (row.DisplayName) {
            EXPECT_TRUE(display.insert(row.DisplayName).second) << row.DisplayName;
        }
        if (row.EncodeName) {
            EXPECT_TRUE(encode.insert(row.EncodeName).second) << row.EncodeName;
            EXPECT_NE(row.DisplayName, nullptr) << row.EncodeName;
        }
        // Unsized formats hold no data, so they can be neither shown nor asked for.
        if (row.Family == ZYNTexLibFormatFamily::Unsized) {
            EXPECT_EQ(row.DisplayName, nullptr) << row.Id;
            EXPECT_EQ(row.EncodeName, nullptr) << row.Id;
        }
    }
}

} // namespace
