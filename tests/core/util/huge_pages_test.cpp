// Scratch buffers and large-array reservations for the readers.

#include "core/util/huge_pages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace zentile {
namespace {

TEST(HugePages, ScratchBytesHoldTheirSizeFromOneMegabyteOnAlignedToWholePages)
{
    const std::size_t mb = std::size_t(1) << 20;
    for (const std::size_t bytes :
         {std::size_t(0), std::size_t(1), std::size_t(4095), mb - 1, mb, 3 * mb + 5}) {
        SCOPED_TRACE(bytes);
        const ScratchBytes b(bytes);
        ASSERT_NE(b.data(), nullptr);
        EXPECT_EQ(b.size(), bytes);
        if (bytes >= mb) {
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b.data()) % (2 * mb), 0u);
        }
        // every byte can be written and read back
        for (std::size_t i = 0; i < bytes; ++i)
            b.data()[i] = char(i * 31 + 7);
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < bytes; ++i)
            wrong += b.data()[i] != char(i * 31 + 7);
        EXPECT_EQ(wrong, 0u);
    }
}

TEST(HugePages, ReserveLargeKeepsTheElementsAndMakesRoomForAll)
{
    std::vector<int> v{1, 2, 3};
    reserve_large(v, 3'000'000);
    ASSERT_GE(v.capacity(), 3'000'000u);
    EXPECT_EQ(v, (std::vector<int>{1, 2, 3}));
    const int *storage = v.data();
    v.resize(3'000'000, 9);
    EXPECT_EQ(v.data(), storage); // no reallocation while filling
    EXPECT_EQ(v[2], 3);
    EXPECT_EQ(v.back(), 9);
    // a smaller reservation changes nothing
    reserve_large(v, 10);
    EXPECT_EQ(v.data(), storage);
    // a hint on ranges without a whole huge page, or none, does nothing
    prefer_huge_pages(nullptr, 1 << 30);
    prefer_huge_pages(v.data(), 100);
    EXPECT_EQ(v[0], 1);
}

} // namespace
} // namespace zentile
