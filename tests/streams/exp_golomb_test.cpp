#include "streams/exp_golomb.h"

#include <gtest/gtest.h>

#include <vector>

using namespace quarvelin;

namespace {

// Bytes from a string of '0' and '1' (other characters ignored), padded
// with zero bits to whole bytes.
std::vector<uint8_t> from_bits(std::string_view text) {
    std::vector<uint8_t> bytes;
    int n = 0;
    for (char c : text) {
        if (c != '0' && c != '1')
            continue;
        if (n % 8 == 0)
            bytes.push_back(0);
        if (c == '1')
            bytes.back() |= static_cast<uint8_t>(0x80 >> (n % 8));
        ++n;
    }
    return bytes;
}

}  // namespace

TEST(ExpGolomb, UnsignedAndSignedCodes) {
    const auto bytes = from_bits("1 010 011 00100 00000100000 00000100001");
    BitReader ue(bytes);
    for (uint32_t expected : {0u, 1u, 2u, 3u, 31u, 32u})
        EXPECT_EQ(ue.ue(), expected);
    BitReader se(bytes);
    for (int32_t expected : {0, 1, -1, 2, 16, -16})
        EXPECT_EQ(se.se(), expected);
}

TEST(ExpGolomb, FixedLengthFieldsCrossBytes) {
    const std::vector<uint8_t> bytes = {0xAB, 0xCD, 0xEF, 0x12, 0x34};
    BitReader bits(bytes);
    EXPECT_EQ(bits.u(4), 0xAu);
    EXPECT_EQ(bits.u(32), 0xBCDEF123u);
    EXPECT_EQ(bits.flag(), false);
    EXPECT_EQ(bits.u(0), std::nullopt);
    EXPECT_EQ(bits.u(33), std::nullopt);
    EXPECT_EQ(bits.u(3), 0x4u);
    EXPECT_EQ(bits.bit_position(), 40u);
}

TEST(ExpGolomb, FailedReadsLeaveThePosition) {
    struct Case {
        const char* name;
        std::string bits;
        unsigned skip;
    } cases[] = {
        {"info bits past the end", "00001 000", 0},
        {"only zeros", "00000000 00000000", 0},
        {"32 leading zeros", std::string(32, '0') + "1" + std::string(32, '0'), 0},
        {"after a skip", "11111111 00000001", 8},
    };
    for (const auto& c : cases) {
        const auto bytes = from_bits(c.bits);
        BitReader bits(bytes);
        ASSERT_TRUE(bits.skip(c.skip)) << c.name;
        EXPECT_EQ(bits.ue(), std::nullopt) << c.name;
        EXPECT_EQ(bits.se(), std::nullopt) << c.name;
        EXPECT_EQ(bits.bit_position(), c.skip) << c.name;
    }
    const std::vector<uint8_t> two = {0xFF, 0xFF};
    BitReader bits(two);
    EXPECT_EQ(bits.u(17), std::nullopt);
    EXPECT_EQ(bits.bit_position(), 0u);
    EXPECT_FALSE(bits.skip(17));
    EXPECT_EQ(bits.u(16), 0xFFFFu);
}

TEST(ExpGolomb, LargestCodes) {
    // 31 leading zeros: the largest code that fits.
    const auto bytes = from_bits(std::string(31, '0') + "1" + std::string(31, '1'));
    BitReader ue(bytes);
    EXPECT_EQ(ue.ue(), 0xFFFFFFFEu);
    BitReader se(bytes);
    EXPECT_EQ(se.se(), -2147483647);
}

TEST(ExpGolomb, MoreRbspData) {
    struct Case {
        std::vector<uint8_t> bytes;
        unsigned skip;
        bool expected;
    } cases[] = {
        {{0x80}, 0, false},        // the stop bit alone
        {{0xC0}, 0, true},         // a 1 bit before the stop bit
        {{0x40}, 0, true},         // a 0 bit before the stop bit
        {{0xC0}, 1, false},
        {{0x12, 0x80}, 7, true},   // not yet in the last byte
        {{0x12, 0x80}, 8, false},
        {{0x12, 0x01}, 15, false}, // the stop bit is the last bit
        {{0x12}, 8, false},        // past the end
    };
    for (const auto& c : cases) {
        BitReader bits(c.bytes);
        ASSERT_TRUE(bits.skip(c.skip));
        EXPECT_EQ(bits.more_rbsp_data(), c.expected) << int(c.bytes.back()) << " at " << c.skip;
    }
}

namespace {

// Hands out its bytes a few at a time, as a lazy unescaper would.
class Trickle final : public BitSource {
public:
    explicit Trickle(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    std::span<const uint8_t> extend(size_t want) override {
        ++calls;
        given_ = std::min(bytes_.size(), std::max(given_, std::min(want, given_ + 3)));
        return {bytes_.data(), given_};
    }
    int calls = 0;

private:
    std::vector<uint8_t> bytes_;
    size_t given_ = 0;
};

}  // namespace

TEST(ExpGolomb, ReadsFromASourceOnDemand) {
    // A source that gives fewer bytes than asked still serves every read.
    auto bytes = from_bits("1 010 011 00100");
    bytes.resize(40, 0xA5);
    Trickle source(bytes);
    BitReader bits(source);
    EXPECT_EQ(bits.ue(), 0u);
    EXPECT_EQ(bits.ue(), 1u);
    EXPECT_EQ(bits.ue(), 2u);
    EXPECT_EQ(bits.ue(), 3u);
    EXPECT_TRUE(bits.skip(4));  // to the end of byte 1
    for (int i = 2; i < 40; ++i)
        EXPECT_EQ(bits.u(8), 0xA5u) << i;
    EXPECT_EQ(bits.u(1), std::nullopt);
    EXPECT_GT(source.calls, 1);
}

TEST(ExpGolomb, RoundTripAcrossLongAndShortData) {
    // Codes of every length up to 31 leading zeros, then fixed fields: the
    // reads near the start have 8 bytes in hand, the last ones do not.
    std::string bits;
    auto put = [&bits](uint64_t value, unsigned n) {
        for (unsigned i = n; i-- > 0;)
            bits += ((value >> i) & 1) ? '1' : '0';
    };
    std::vector<uint32_t> values;
    for (unsigned z = 0; z < 32; ++z) {
        const uint64_t code = (uint64_t{1} << z) + (z == 0 ? 0 : (0x5A5A5A5Au & ((uint64_t{1} << z) - 1)));
        put(0, z);
        put(code, z + 1);
        values.push_back(static_cast<uint32_t>(code - 1));
        put(z, 5);
    }
    const auto bytes = from_bits(bits);
    BitReader reader(bytes);
    for (unsigned z = 0; z < 32; ++z) {
        EXPECT_EQ(reader.ue(), values[z]) << z;
        EXPECT_EQ(reader.u(5), z) << z;
    }
    EXPECT_EQ(reader.bit_position(), bits.size());
}
