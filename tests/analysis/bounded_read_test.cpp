/*
 * Checks the bounded-read helpers: big- and little-endian integer loads, a counter that only
 * shrinks by amounts it holds, overflow-checked addition, and a span reader whose failed reads
 * leave its position where it was.
 */
#include "analysis/bounded_read.h"

#include <gtest/gtest.h>

#include <array>

namespace quarvelin {
namespace {

TEST(BoundedRead, ByteOrders) {
    constexpr std::array<uint8_t, 8> b = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
    EXPECT_EQ(be16(b.data()), 0x0102u);
    EXPECT_EQ(be24(b.data()), 0x010203u);
    EXPECT_EQ(be32(b.data()), 0x01020304u);
    EXPECT_EQ(be64(b.data()), 0x0102030405060708u);
    EXPECT_EQ(le16(b.data()), 0x0201u);
    EXPECT_EQ(le32(b.data()), 0x04030201u);
    EXPECT_EQ(le64(b.data()), 0x0807060504030201u);
}

TEST(BoundedRead, ParseConsume) {
    struct Case {
        int64_t counter;
        int64_t n;
        bool ok;
        int64_t left;
    };
    // A refused consume leaves the counter as it was: 4 from 3 fails and keeps 3, as does a
    // negative amount.
    const Case cases[] = {
        {3, 4, false, 3}, {3, 3, true, 0}, {3, 0, true, 3}, {3, -1, false, 3}, {0, 1, false, 0},
        {INT64_MAX, INT64_MAX, true, 0},
    };
    for (const Case& c : cases) {
        int64_t counter = c.counter;
        EXPECT_EQ(parse_consume(counter, c.n), c.ok) << c.counter << " - " << c.n;
        EXPECT_EQ(counter, c.left) << c.counter << " - " << c.n;
    }
}

TEST(BoundedRead, CheckedAdd) {
    EXPECT_EQ(checked_add(1, 2), 3);
    EXPECT_EQ(checked_add(INT64_MAX, 0), INT64_MAX);
    EXPECT_EQ(checked_add(INT64_MAX, 1), std::nullopt);
    // A negative operand yields nullopt even when the sum would fit.
    EXPECT_EQ(checked_add(-1, 1), std::nullopt);
}

TEST(BoundedRead, SpanReaderStopsAtTheEndWithoutMoving) {
    constexpr std::array<uint8_t, 4> b = {0xAA, 0x00, 0x10, 0x20};
    SpanReader r(b);
    EXPECT_EQ(r.u8(), 0xAA);
    // Three bytes remain, fewer than four, so the read fails and the position stays at 1.
    EXPECT_EQ(r.u32be(), std::nullopt);
    EXPECT_EQ(r.position(), 1u);
    EXPECT_EQ(r.u16be(), 0x0010);
    // After 0x0010 the position is 3, so a three-byte read with one byte left fails.
    EXPECT_EQ(r.u24be(), std::nullopt);
    EXPECT_EQ(r.remaining(), 1u);
    EXPECT_EQ(r.bytes(2), std::nullopt);
    auto rest = r.bytes(1);
    ASSERT_TRUE(rest);
    EXPECT_EQ((*rest)[0], 0x20);
    EXPECT_TRUE(r.empty());
    EXPECT_FALSE(r.skip(1));
    EXPECT_EQ(r.u8(), std::nullopt);
}

}  // namespace
}  // namespace quarvelin
