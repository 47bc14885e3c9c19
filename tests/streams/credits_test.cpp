#include "streams/credits.h"

#include "streams/mpeg4_bits.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <zlib.h>

#include <algorithm>
#include <memory>

namespace quarvelin {
namespace {

using test::Bytes;
using test::cat;
using test::ChunkFeeder;
using test::vol;
using test::VolSpec;
using test::vop;
using test::VopSpec;

struct Record {
    int type;
    uint32_t quant;
    uint32_t size = 0;
};

// An MPEG-4 Part 2 stream with the given records: the first comes from a
// real VOL + VOP chunk (which makes the codec MPEG-4), the rest are recorded
// through the parser seam.
class Film {
public:
    explicit Film(const std::vector<Record>& records)
        : feeder_({cat({vol(VolSpec{}), vop(VopSpec{.type = 0, .quant = records.at(0).quant})})}) {
        EXPECT_TRUE(feeder_.feed(0));
        for (size_t i = 1; i < records.size(); ++i)
            vid().add_frame(VidCodec::mpeg4, records[i].type, records[i].quant);
    }
    Vid& vid() { return *feeder_.vid; }

private:
    ChunkFeeder feeder_;
};

// n P-VOPs (type 1) with quantiser high for [from, to) and low elsewhere;
// record 0 is the I-VOP of the first chunk.
std::vector<Record> quant_run(int64_t n, int64_t from, int64_t to, uint32_t high, uint32_t low) {
    std::vector<Record> r;
    for (int64_t i = 0; i < n; ++i)
        r.push_back({i == 0 ? 0 : 1, (i >= from && i < to) ? high : low});
    return r;
}

TEST(Credits, Detection) {
    struct Case {
        const char* what;
        std::vector<Record> records;
        int64_t start;
        int64_t end;
    };
    std::vector<Record> with_drops = quant_run(8000, 0, 800, 10, 2);
    // Dropped frames inside the reference run are passed over (it then
    // reaches further), and dropped frames lower a window's average.
    for (int64_t i = 100; i < 120; ++i)
        with_drops[static_cast<size_t>(i)] = {kFrameTypeDropped, 0};
    for (int64_t i = 770; i < 790; ++i)
        with_drops[static_cast<size_t>(i)] = {kFrameTypeDropped, 0};
    std::vector<Case> cases = {
        {"4499 counted frames have no credits", quant_run(4499, 0, 800, 30, 2), 0, 0},
        // mean 2.8, ref 10, thr 7.8: a window qualifies with at most 17
        // frames of quantiser 10, first at 783.
        {"opening credits", quant_run(8000, 0, 800, 10, 2), 833, 0},
        {"closing credits", quant_run(8000, 7200, 8000, 10, 2), 0, 833},
        // ref = 5 is not 3 above the mean (2.3).
        {"credits too close to the mean", quant_run(8000, 0, 800, 5, 2), 0, 0},
        // Windows holding the 20 drops at 770..789 average lower: the one
        // at 758 (12 high, 20 dropped, 10 high, 8 low) is the first at most
        // mean + 2 = 4.76 (T = 7960 counted, Q = 22000).
        {"dropped frames", with_drops, 808, 0},
        {"credits beyond the first eighth", quant_run(8000, 0, 1200, 10, 2), 0, 0},
    };
    for (const Case& c : cases) {
        Film film(c.records);
        EXPECT_EQ(vid_credits_start(film.vid()), c.start) << c.what;
        EXPECT_EQ(vid_credits_end(film.vid()), c.end) << c.what;
    }
}

// a + 3 = mean + 5 exactly qualifies; a division in floating point could
// land on either side of such a tie.
TEST(Credits, ThresholdTieAtTheMean) {
    // 4500 counted frames: 500 of quantiser 20 (ref 20), the window 500..549
    // of 5, then 3250 of 1 and 700 without a quantiser: Q = 13500, mean 3,
    // thr = min(20, 3 + 5) = 8 and the window's 5 + 3 equals it.
    std::vector<Record> r = quant_run(4500, 0, 500, 20, 1);
    for (int64_t i = 500; i < 550; ++i)
        r[static_cast<size_t>(i)].quant = 5;
    for (int64_t i = 3800; i < 4500; ++i)
        r[static_cast<size_t>(i)].quant = 0;
    EXPECT_EQ(vid_credits_start(Film(r).vid()), 550);
    // One quantiser less puts the mean just below 3: the window at 500 no
    // longer qualifies, the next one (average 4.92) does.
    r[3799].quant = 0;
    EXPECT_EQ(vid_credits_start(Film(r).vid()), 551);
}

TEST(Credits, OtherCodecsAndClosedObjects) {
    // Records that would show credits, in a stream no parser recognised.
    ChunkFeeder unknown({Bytes{0xFF, 0xFF, 0xFF}});
    EXPECT_FALSE(unknown.feed(0));
    ASSERT_EQ(unknown.vid->codec(), VidCodec::unknown);
    for (const Record& r : quant_run(8000, 0, 800, 10, 2))
        unknown.vid->add_frame(VidCodec::mpeg4, r.type, r.quant);
    EXPECT_EQ(vid_credits_start(*unknown.vid), 0);
    EXPECT_EQ(vid_credits_end(*unknown.vid), 0);

    Film film(quant_run(8000, 0, 800, 10, 2));
    film.vid().close();
    EXPECT_EQ(vid_credits_start(film.vid()), 0);
}

// An x264 encode whose first 800 frames are forced to a quantiser of 40 by
// a zone (20 elsewhere): the opening credits end just after frame 800.
TEST(Credits, X264QuantiserZone) {
    std::string path = std::string(QUARVELIN_FIXTURES) + "/analysis/credits/zone.264.gz";
    std::unique_ptr<gzFile_s, int (*)(gzFile)> gz(gzopen(path.c_str(), "rb"), &gzclose);
    ASSERT_TRUE(gz) << path;
    Bytes stream;
    uint8_t block[65536];
    for (int n; (n = gzread(gz.get(), block, sizeof block)) > 0;)
        stream.insert(stream.end(), block, block + n);
    // The encode carries an access unit delimiter before every picture: the
    // stream splits into one chunk per frame there.
    std::vector<Bytes> chunks;
    const Bytes aud = {0, 0, 0, 1, 9};
    for (auto at = stream.begin(); at != stream.end();) {
        auto next = std::search(at + 1, stream.end(), aud.begin(), aud.end());
        chunks.emplace_back(at, next);
        at = next;
    }
    ChunkFeeder feeder(chunks);
    EXPECT_EQ(feeder.feed_all(), 0);
    Vid& vid = *feeder.vid;
    ASSERT_EQ(vid.codec(), VidCodec::h264);
    ASSERT_EQ(vid.frame_records().size(), 8000u);
    int64_t start = vid_credits_start(vid);
    EXPECT_GE(start, 800);
    EXPECT_LE(start, 850);
    EXPECT_EQ(vid_credits_end(vid), 0);
}

TEST(FrameSearch, Cases) {
    // Ten VOPs: types alternate I/P, quantisers 1..10, growing sizes.
    std::vector<Bytes> chunks;
    for (uint32_t i = 0; i < 10; ++i) {
        Bytes v = vop(VopSpec{.type = i % 2, .quant = i + 1, .payload = 10 * (i + 1)});
        chunks.push_back(i == 0 ? cat({vol(VolSpec{}), v}) : v);
    }
    ChunkFeeder feeder(chunks);
    ASSERT_EQ(feeder.feed_all(), 0);
    const Vid& vid = *feeder.vid;
    ASSERT_EQ(vid.frame_records().size(), 10u);
    auto size = [&](size_t i) -> int64_t { return vid.frame_records()[i].size; };
    const int64_t any_lo = 0, any_hi = 1 << 20;
    struct Case {
        const char* what;
        bool backward;
        FrameSearch search;
        std::optional<int64_t> expected;
    };
    std::vector<Case> cases = {
        {"first later frame in the ranges", false, {0, any_lo, any_hi, 0, 4, 6, {}}, 3},
        {"the start frame is not tested", false, {3, any_lo, any_hi, 0, 4, 6, {}}, 4},
        {"of one type", false, {0, any_lo, any_hi, 0, 4, 10, 0}, 4},
        {"by size", false, {0, size(6), size(7), 0, 0, 100, {}}, 6},
        {"backward", true, {9, any_lo, any_hi, 0, 1, 3, {}}, 2},
        {"backward reaches frame 0", true, {9, any_lo, size(0), 0, 0, 100, {}}, 0},
        {"forward from the last frame", false, {9, any_lo, any_hi, 0, 0, 100, {}}, std::nullopt},
        {"from beyond the records", false, {10, any_lo, any_hi, 0, 0, 100, {}}, std::nullopt},
        {"negative argument", false, {0, -1, any_hi, 0, 0, 100, {}}, std::nullopt},
        {"no match", false, {0, any_lo, any_hi, 0, 50, 60, {}}, std::nullopt},
        // Window 1: frame i tests the mean of i - 1 .. i + 1 (rounded down),
        // at the ends only the frames that exist.
        {"window in the middle", false, {0, (size(3) + size(4) + size(5)) / 3, (size(3) + size(4) + size(5)) / 3, 1, 5, 5, {}}, 4},
        {"window at the end", true, {9, (size(8) + size(9)) / 2, (size(8) + size(9)) / 2, 1, 0, 100, {}}, std::nullopt},
        {"window at the start", true, {5, (size(0) + size(1)) / 2, (size(0) + size(1)) / 2, 1, 0, 100, {}}, 0},
        {"window wider than the film", false, {0, 0, any_hi, 1000, 10, 10, {}}, 9},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vid_search(c.backward, vid, c.search), c.expected) << c.what;
    EXPECT_EQ(vid_search_forward(vid, {0, any_lo, any_hi, 0, 2, 2, {}}), 1);
    EXPECT_EQ(vid_search_backward(vid, {5, any_lo, any_hi, 0, 2, 2, {}}), 1);
}

}  // namespace
}  // namespace quarvelin
