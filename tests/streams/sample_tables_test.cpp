// The MP4 sample tables of a track: sizes, sample-to-chunk runs and chunk
// offsets as the walker hands them over, and the offset of each sample.
#include "streams/sample_tables.h"
#include "streams/vid.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace quarvelin {
namespace {

// Writes each value as four big-endian bytes, the layout of the raw table entries passed to
// SampleTables.
std::vector<uint8_t> be32s(std::initializer_list<uint32_t> values) {
    std::vector<uint8_t> b;
    for (uint32_t v : values)
        for (int shift = 24; shift >= 0; shift -= 8)
            b.push_back(static_cast<uint8_t>(v >> shift));
    return b;
}

// Does the same with eight bytes per value, for 64-bit chunk offsets.
std::vector<uint8_t> be64s(std::initializer_list<uint64_t> values) {
    std::vector<uint8_t> b;
    for (uint64_t v : values)
        for (int shift = 56; shift >= 0; shift -= 8)
            b.push_back(static_cast<uint8_t>(v >> shift));
    return b;
}

TEST(SampleTables, Sizes) {
    struct Case {
        const char* what;
        uint32_t size;
        uint32_t count;
        bool compact;
        std::vector<uint8_t> entries;
        std::vector<int64_t> sizes;  // empty: the table is refused
    };
    // Each case gives the size argument, the sample count, the compact flag, the raw entries and
    // the sizes expected. When not compact, a nonzero size is the constant size of every sample
    // and 0 means 32-bit entries. When compact, the size is the field width in bits.
    const Case cases[] = {
        {"constant size, nothing read", 100, 5, false, {}, {100, 100, 100, 100, 100}},
        {"32-bit sizes", 0, 3, false, be32s({7, 0, 70000}), {7, 0, 70000}},
        {"4-bit fields, high nibble first", 4, 3, true, {0x12, 0x30}, {1, 2, 3}},
        {"8-bit fields", 8, 2, true, {0xFF, 0x01}, {255, 1}},
        {"16-bit fields", 16, 2, true, {0x01, 0x02, 0xFF, 0xFF}, {258, 65535}},
        {"field size 12", 12, 2, true, {0, 0, 0}, {}},
        {"fewer bytes than entries", 0, 3, false, be32s({1, 2}), {}},
        {"4-bit fields cut short", 4, 3, true, {0x12}, {}},
        {"count 0", 100, 0, false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SampleTables t;
        const bool set = t.set_sizes(c.size, c.count, c.compact, c.entries);
        // A table is refused in exactly the cases whose expected sizes are empty: width 12, too
        // few bytes or zero samples.
        ASSERT_EQ(set, !c.sizes.empty());
        int64_t total = 0;
        for (size_t i = 0; i < c.sizes.size(); ++i) {
            EXPECT_EQ(t.size(static_cast<int64_t>(i)), c.sizes[i]) << i;
            total += c.sizes[i];
        }
        // One past the last sample has no size.
        EXPECT_EQ(t.size(static_cast<int64_t>(c.sizes.size())), std::nullopt);
        // The total is the sum of all sample sizes.
        EXPECT_EQ(t.total(), total);
    }
}

TEST(SampleTables, HugeConstantSizeIsClampedNotWrapped) {
    SampleTables t;
    ASSERT_TRUE(t.set_sizes(0xFFFFFFFFu, 0xFFFFFFFFu, false, {}));
    EXPECT_EQ(t.sample_count(), 0xFFFFFFFFll);
    // 0xFFFFFFFF samples of 0xFFFFFFFF bytes come to about 1.8e19, past INT64_MAX (about 9.2e18),
    // so the total stops there.
    EXPECT_EQ(t.total(), INT64_MAX);
}

TEST(SampleTables, SecondTableIsRefusedAndTheFirstKept) {
    SampleTables t;
    ASSERT_TRUE(t.set_sizes(10, 4, false, {}));
    ASSERT_TRUE(t.set_sample_to_chunk(1, be32s({1, 2, 1})));
    ASSERT_TRUE(t.set_chunk_offsets(2, 32, be32s({1000, 2000})));
    EXPECT_FALSE(t.set_sizes(20, 4, false, {}));
    EXPECT_FALSE(t.set_sample_to_chunk(1, be32s({1, 1, 1})));
    EXPECT_FALSE(t.set_chunk_offsets(2, 32, be32s({5, 6})));
    EXPECT_EQ(t.size(0), 10);
    // The first tables still hold, with two samples per chunk. Sample 3 is the second sample of
    // the chunk at 2000, after sample 2's 10 bytes: 2010.
    EXPECT_EQ(t.offset(3), 2010);
}

TEST(SampleTables, OffsetBitsOtherThan32Or64AreRefused) {
    SampleTables t;
    EXPECT_FALSE(t.set_chunk_offsets(1, 16, be32s({1})));
    // 64-bit offsets take eight bytes per entry.
    EXPECT_TRUE(t.set_chunk_offsets(1, 64, be64s({1})));
}

// runs holds sample-to-chunk entries of three 32-bit values: first chunk (numbered from 1),
// samples per chunk, and a third value that is 1 in every case. bits is the width of each chunk
// offset.
struct OffsetCase {
    const char* what;
    std::vector<uint8_t> sizes;  // 32-bit sizes
    uint32_t sample_count;
    std::vector<uint8_t> runs;
    uint32_t run_count;
    std::vector<uint8_t> chunks;
    uint32_t chunk_count;
    int bits;
    std::vector<std::optional<int64_t>> offsets;
};

TEST(SampleTables, Offsets) {
    // In the second case chunks 1 and 2 hold five samples each and later chunks hold two, so
    // samples 0–4 sit from 100, samples 5–9 from 200, and samples 10 and 11 from 300.
    const OffsetCase cases[] = {
        {"one run of 10 per chunk: sample 12 is third in chunk 1",
         be32s({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}), 13, be32s({1, 10, 1}), 1, be32s({1000, 50000}), 2, 32,
         {1000, 1001, 1003, 1006, 1010, 1015, 1021, 1028, 1036, 1045, 50000, 50011, 50023}},
        {"runs {1,5} and {3,2}: sample 10 begins chunk 2", be32s({1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}), 12,
         be32s({1, 5, 1, 3, 2, 1}), 2, be32s({100, 200, 300, 400}), 4, 32,
         {100, 101, 102, 103, 104, 200, 201, 202, 203, 204, 300, 301}},
        {"samples past the chunk offsets have none", be32s({4, 4, 4}), 3, be32s({1, 1, 1}), 1, be32s({10, 20}), 2,
         32, {10, 20, std::nullopt}},
        {"a first chunk of 0 points before the table", be32s({4, 4}), 2, be32s({0, 1, 1}), 1, be32s({10, 20}), 2,
         32, {std::nullopt, 10}},
        {"a run of 0 samples per chunk governs nothing", be32s({4, 4}), 2, be32s({1, 0, 1}), 1, be32s({10, 20}), 2,
         32, {std::nullopt, std::nullopt}},
        {"runs out of order cover nothing", be32s({4, 4, 4}), 3, be32s({3, 1, 1, 1, 1, 1}), 2, be32s({10, 20, 30}),
         3, 32, {10, 20, 30}},
        {"64-bit offsets", be32s({5, 5}), 2, be32s({1, 2, 1}), 1, be64s({0x100000000ull}), 1, 64,
         {0x100000000ll, 0x100000005ll}},
        {"an offset past what a file position holds", be32s({5, 5}), 2, be32s({1, 1, 1}), 1,
         be64s({0x8000000000000000ull, 7}), 2, 64, {std::nullopt, 7}},
    };
    for (const OffsetCase& c : cases) {
        SCOPED_TRACE(c.what);
        SampleTables in_order;
        ASSERT_TRUE(in_order.set_sizes(0, c.sample_count, false, c.sizes));
        ASSERT_TRUE(in_order.set_sample_to_chunk(c.run_count, c.runs));
        ASSERT_TRUE(in_order.set_chunk_offsets(c.chunk_count, c.bits, c.chunks));
        for (size_t i = 0; i < c.offsets.size(); ++i)
            EXPECT_EQ(in_order.offset(static_cast<int64_t>(i)), c.offsets[i]) << "sample " << i;
        // The sample one past the last has no offset.
        EXPECT_EQ(in_order.offset(c.sample_count), std::nullopt);
        // Backwards, every lookup starts afresh: the cursor changes nothing.
        SampleTables backwards;
        ASSERT_TRUE(backwards.set_sizes(0, c.sample_count, false, c.sizes));
        ASSERT_TRUE(backwards.set_sample_to_chunk(c.run_count, c.runs));
        ASSERT_TRUE(backwards.set_chunk_offsets(c.chunk_count, c.bits, c.chunks));
        for (size_t i = c.offsets.size(); i-- > 0;)
            EXPECT_EQ(backwards.offset(static_cast<int64_t>(i)), c.offsets[i]) << "sample " << i;
    }
}

TEST(SampleTables, ConstantSizeOffsetsWithinAChunk) {
    SampleTables t;
    ASSERT_TRUE(t.set_sizes(100, 1000000, false, {}));
    ASSERT_TRUE(t.set_sample_to_chunk(1, be32s({1, 1000000, 1})));
    ASSERT_TRUE(t.set_chunk_offsets(1, 32, be32s({48})));
    // The offset is the chunk offset plus the sizes of the samples before it in the chunk: 48 +
    // 100 × 999999 = 99999948.
    EXPECT_EQ(t.offset(999999), 48 + 100 * 999999ll);
    // A lookup far back, right after one far forward, still gives 48.
    EXPECT_EQ(t.offset(0), 48);
}

TEST(SampleTables, MissingTablesGiveNoOffset) {
    SampleTables t;
    ASSERT_TRUE(t.set_sizes(8, 2, false, {}));
    // Without chunk offsets, no offset can be found.
    EXPECT_EQ(t.offset(0), std::nullopt);
    ASSERT_TRUE(t.set_chunk_offsets(1, 32, be32s({0})));
    EXPECT_EQ(t.offset(0), std::nullopt);  // no sample-to-chunk table
}

TEST(SampleTables, KeptInTheVideoObjectUntilItCloses) {
    auto vid = Vid::open_unbound();
    // These take the same arguments as set_sizes, set_sample_to_chunk and set_chunk_offsets.
    ASSERT_TRUE(vid->set_stsz(0, 2, false, be32s({3, 4})));
    ASSERT_TRUE(vid->set_stsc(1, be32s({1, 2, 1})));
    ASSERT_TRUE(vid->set_stco(1, 32, be32s({64})));
    EXPECT_EQ(vid->sample_total(), 7);
    EXPECT_EQ(vid->sample_size(1), 4);
    // Sample 1 follows sample 0's 3 bytes in the chunk at 64, so 64 + 3 = 67.
    EXPECT_EQ(vid->sample_offset(1), 67);
    vid->close();
    // Closing drops the tables, and the setter below refuses new ones.
    EXPECT_EQ(vid->sample_total(), 0);
    EXPECT_EQ(vid->sample_size(1), std::nullopt);
    EXPECT_EQ(vid->sample_offset(1), std::nullopt);
    EXPECT_FALSE(vid->set_stsz(0, 2, false, be32s({3, 4})));
}

}  // namespace
}  // namespace quarvelin
