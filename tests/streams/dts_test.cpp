#include "streams/audio.h"
#include "streams/dts.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

using namespace quarvelin;

namespace {

class BitWriter {
public:
    void put(uint32_t value, unsigned n) {
        for (unsigned k = n; k-- > 0;)
            bits_.push_back((value >> k & 1) != 0);
    }
    std::vector<bool> bits_;
};

enum class Layout { be16, le16, be14, le14 };

// A DTS core frame of the given coded size in one of the four layouts; the
// payload after the header is zero.
std::vector<uint8_t> dts_frame(Layout layout, uint32_t nblks, uint32_t fsize, uint32_t sfreq,
                               uint32_t rate = 15, uint32_t amode = 2) {
    BitWriter w;
    w.put(0x7FFE8001, 32);
    w.put(1, 1);      // normal frame
    w.put(31, 5);     // no samples deficit
    w.put(0, 1);      // no CRC
    w.put(nblks, 7);
    w.put(fsize, 14);
    w.put(amode, 6);
    w.put(sfreq, 4);
    w.put(rate, 5);
    w.put(0, 10);
    w.put(0, 2);      // no LFE
    const bool words16 = layout == Layout::be16 || layout == Layout::le16;
    const unsigned payload_bits = words16 ? 16 : 14;
    const size_t words = words16 ? (fsize + 1) / 2 : (fsize + 1) * 8 / 14;
    w.bits_.resize(words * payload_bits, false);
    std::vector<uint8_t> out;
    for (size_t k = 0; k < words; ++k) {
        uint32_t v = 0;
        for (unsigned b = 0; b < payload_bits; ++b)
            v = v << 1 | (w.bits_[k * payload_bits + b] ? 1 : 0);
        if (!words16 && (v & 0x2000))
            v |= 0xC000;  // 14-bit streams sign-extend every word
        const uint8_t hi = static_cast<uint8_t>(v >> 8), lo = static_cast<uint8_t>(v);
        const bool big = layout == Layout::be16 || layout == Layout::be14;
        out.push_back(big ? hi : lo);
        out.push_back(big ? lo : hi);
    }
    if (words16 && out.size() < fsize + 1)
        out.push_back(0);
    return out;
}

}  // namespace

TEST(Dts, FindsAllFourLayouts) {
    struct Case {
        Layout layout;
        int64_t length;
    } cases[] = {
        {Layout::be16, 2013},
        {Layout::le16, 2013},
        {Layout::be14, 2300},  // 2013 x 8 / 14 x 2
        {Layout::le14, 2300},
    };
    for (const auto& c : cases) {
        const auto frame = dts_frame(c.layout, 15, 2012, 13);
        ASSERT_EQ(static_cast<int64_t>(frame.size()), c.length);
        DtsParser parser;
        DtsSyncInfo info;
        EXPECT_EQ(parser.find_sync(frame.data(), frame.size(), info), c.length);
        EXPECT_EQ(info.samples, 512);
        EXPECT_EQ(info.sample_rate, 48000);
        EXPECT_EQ(info.bit_rate, 768000);
        EXPECT_EQ(info.arrangement, 2);
        parser.frame_header(frame.data(), frame.size());
        EXPECT_EQ(parser.header().sample_blocks, 16);
        EXPECT_EQ(parser.header().frame_size, 2013);
        EXPECT_EQ(parser.header().samples_deficit, 32);
        EXPECT_EQ(parser.header().sample_rate_index, 13);
        EXPECT_EQ(parser.header().bit_rate_index, 15);
    }
}

TEST(Dts, RejectsRatelessIndexAndForeignBytes) {
    const auto frame = dts_frame(Layout::be16, 15, 2012, 4);
    DtsParser parser;
    DtsSyncInfo info;
    EXPECT_EQ(parser.find_sync(frame.data(), frame.size(), info), 0);
    const uint8_t mpeg[8] = {0xFF, 0xFB, 0x90, 0x00, 0, 0, 0, 0};
    EXPECT_EQ(parser.find_sync(mpeg, sizeof mpeg, info), 0);
    // Fewer bytes than the header: fields read as zero, never past the end.
    EXPECT_EQ(parser.find_sync(frame.data(), 6, info), 0);
}

// Whole streams in every layout, starting at an odd offset of the buffer
// and fed to an object that starts with MPEG audio.
TEST(Dts, StreamsAtOddOffsetsInEveryLayout) {
    for (Layout layout : {Layout::be16, Layout::le16, Layout::be14, Layout::le14}) {
        std::vector<uint8_t> stream(1, 0x00);
        const auto frame = dts_frame(layout, 15, 1023, 13, 9, 9);
        for (int k = 0; k < 6; ++k)
            stream.insert(stream.end(), frame.begin(), frame.end());
        std::FILE* f = fmemopen(stream.data(), stream.size(), "rb");
        ASSERT_NE(f, nullptr);
        Aud aud(f);
        while (aud.feed(4096)) {
        }
        std::fclose(f);
        EXPECT_EQ(aud.format(), "DTS");
        EXPECT_EQ(aud.frames(), 6);
        EXPECT_EQ(aud.initial_skip(), 1);
        EXPECT_EQ(aud.sample_rate(), 48000);
        EXPECT_EQ(aud.bitrate(), Rational(320));
        EXPECT_EQ(aud.channel_mode(), "C + L + R+ SL+SR");
        // 6 frames of 32 x 16 samples at 48 kHz
        EXPECT_EQ(aud.duration(), Rational(6 * 512, 48000));
    }
}
