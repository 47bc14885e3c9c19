/*
 * Checks how Vid turns MPEG-4 chunks, built by the vol and vop helpers and fed through
 * ChunkFeeder, into one frame record per chunk, plus totals over those records. A stream is
 * recognised from a chunk that starts with a VOL header before its first VOP, and later chunks
 * hold one VOP each or nothing at all. The tests cover open and recognition failures, read errors,
 * the closed state, average frame size, trimmed per-type quantiser totals and histograms,
 * quantiser clamping, and the user-data store with its DivX figures.
 */
#include "streams/vid.h"

#include "streams/mpeg4_bits.h"

#include <gtest/gtest.h>

namespace quarvelin {
namespace {

using test::Bytes;
using test::cat;
using test::ChunkFeeder;
using test::start_code;
using test::text;
using test::vol;
using test::VolSpec;
using test::vop;
using test::VopSpec;

// A VOL header followed by a type 0 VOP with quantiser 3, which is enough for Vid to recognise the
// stream and record one frame.
Bytes first_chunk() { return cat({vol(VolSpec{}), vop(VopSpec{.type = 0, .quant = 3})}); }

TEST(Vid, OpenNeedsAnInput) { EXPECT_EQ(Vid::open(nullptr), nullptr); }

// An empty chunk and a chunk holding only 0x7F each still add a record, typed as dropped with size
// and quantiser 0, so length counts all three chunks.
TEST(Vid, EmptyAndDropMarkerChunksAddZeroSizeDroppedRecords) {
  ChunkFeeder f({first_chunk(), {}, {0x7F}});
  ASSERT_EQ(f.feed_all(), 0);
  const auto& r = f.vid->frame_records();
  ASSERT_EQ(r.size(), 3u);
  // The VOL header in front of the VOP is left out of the recorded size.
  EXPECT_EQ(r[0].size, vop(VopSpec{.type = 0, .quant = 3}).size());  // counted from the VOP start code
  for (size_t i : {1, 2}) {
    EXPECT_EQ(r[i].type, kFrameTypeDropped);
    EXPECT_EQ(r[i].size, 0u);
    EXPECT_EQ(r[i].quant, 0);
  }
  EXPECT_EQ(f.vid->length(), 3);
}

// Once the first chunk is refused, codec_kind stays -1 and the error sticks, so the valid second
// chunk fails too and no frame is recorded.
TEST(Vid, UnknownBitstreamFailsEveryLaterFeed) {
  ChunkFeeder f({{0xFF, 0xFF, 0xFF}, first_chunk()});
  EXPECT_FALSE(f.feed(0));
  EXPECT_EQ(f.vid->error(), "unknown bitstream");
  EXPECT_EQ(f.vid->codec_kind(), -1);
  EXPECT_FALSE(f.feed(1));
  EXPECT_EQ(f.vid->frames(), 0);
}

TEST(Vid, ShortReadAndOversizedLength) {
  ChunkFeeder f({first_chunk()});
  ASSERT_TRUE(f.feed(0));
  // Rewinding leaves only one chunk's bytes ahead, so the huge length can only end in a short
  // read.
  std::fseek(f.file(), 0, SEEK_SET);
  // A length far beyond the input fails at once, without allocating it.
  EXPECT_FALSE(f.vid->feed(int64_t{1} << 40));
  EXPECT_EQ(f.vid->error(), "Errore di lettura");
  // The failed feed keeps the frame recorded earlier.
  EXPECT_EQ(f.vid->frames(), 1);
}

// After close, print reports the closed state, every query checked here is falsy, and feeding
// fails.
TEST(Vid, ClosedObjectGivesNothing) {
  ChunkFeeder f({first_chunk()});
  ASSERT_TRUE(f.feed(0));
  EXPECT_EQ(f.vid->print(), "#vid#");
  f.vid->close();
  EXPECT_EQ(f.vid->print(), "#vid (closed)#");
  EXPECT_FALSE(f.vid->frames());
  EXPECT_FALSE(f.vid->codec_kind());
  EXPECT_FALSE(f.vid->length());
  EXPECT_FALSE(f.vid->width());
  EXPECT_FALSE(f.vid->height());
  EXPECT_FALSE(f.vid->type_count(0, 0, 0));
  EXPECT_FALSE(f.vid->user_data());
  EXPECT_FALSE(f.feed(0));
}

TEST(Vid, AverageAndLargestFrameSize) {
  {
    // One empty chunk: there are no records before the feed, and after it the only record has size
    // 0, yet both figures stay 0.
    ChunkFeeder f(std::vector<Bytes>{Bytes{}});
    EXPECT_EQ(f.vid->avg_frame_size(), 0);  // no records
    ASSERT_TRUE(f.feed(0));
    EXPECT_EQ(f.vid->avg_frame_size(), 0);  // only zero-size records
    EXPECT_EQ(f.vid->max_frame_size(), 0);
  }
  // Sizes 10 and 15 (and a dropped 0): (25 + 1) / 2 = 13.
  Bytes a = cat({vol(VolSpec{}), vop(VopSpec{.payload = 0})});
  // A probe object measures the size Vid records for chunk a, so the expected average doesn't
  // depend on how the helpers lay out the header.
  ChunkFeeder probe({a});
  ASSERT_TRUE(probe.feed(0));
  const uint32_t base = probe.vid->frame_records()[0].size;
  Bytes b = vop(VopSpec{.type = 1, .payload = 5});
  ChunkFeeder f({a, {}, b});
  ASSERT_EQ(f.feed_all(), 0);
  EXPECT_EQ(f.vid->max_frame_size(), b.size());
  // The dropped record is left out of the divisor, and the sum is rounded up before halving, e.g.
  // 10 and 15 give 26 / 2 = 13.
  EXPECT_EQ(f.vid->avg_frame_size(), (base + b.size() + 1) / 2);
}

TEST(Vid, TrimmedTotals) {
  // Types and quantisers of six chunks.
  struct Frame {
    uint32_t type, quant;
  };
  const std::vector<Frame> frames = {{0, 2}, {1, 3}, {1, 7}, {2, 12}, {1, 4}, {0, 5}};
  std::vector<Bytes> chunks;
  for (size_t i = 0; i < frames.size(); ++i) {
    Bytes v = vop(VopSpec{.type = frames[i].type, .quant = frames[i].quant});
    chunks.push_back(i == 0 ? cat({vol(VolSpec{}), v}) : v);
  }
  ChunkFeeder f(chunks);
  ASSERT_EQ(f.feed_all(), 0);
  const Vid& vid = *f.vid;
  struct Case {
    int64_t first, last;
  };
  // Each case trims first records from the front and last from the back; ranges that meet, overlap
  // or run past the six frames, such as 3/3, 6/0 and 0/9, must give all zeros.
  for (Case c : std::vector<Case>{{0, 0}, {1, 0}, {0, 2}, {2, 1}, {5, 0}, {3, 3}, {6, 0}, {0, 9}}) {
    for (int type = 0; type < kFrameTypeCount; ++type) {
      int64_t count = 0, sum = 0, sumsq = 0, max = 0;
      std::array<int64_t, kQuantBucketCount> hist{};
      // The loop keeps i while i + last stays below six, e.g. first 2 and last 1 cover records 2
      // to 4.
      for (int64_t i = c.first; i + c.last < static_cast<int64_t>(frames.size()); ++i) {
        if (static_cast<int>(frames[i].type) != type) continue;
        ++count;
        sum += frames[i].quant;
        sumsq += frames[i].quant * frames[i].quant;
        max = std::max<int64_t>(max, frames[i].quant);
        // Quantisers above 10 share bucket 10, so the type 2 frame with quantiser 12 lands there.
        ++hist[std::min<uint32_t>(frames[i].quant, 10)];
      }
      SCOPED_TRACE(testing::Message() << c.first << "/" << c.last << " type " << type);
      EXPECT_EQ(vid.type_count(type, c.first, c.last), count);
      EXPECT_EQ(vid.type_quant_sum(type, c.first, c.last), sum);
      EXPECT_EQ(vid.type_quant_sumsq(type, c.first, c.last), sumsq);
      EXPECT_EQ(vid.type_max_quant(type, c.first, c.last), max);
      for (int b = 0; b < kQuantBucketCount; ++b) EXPECT_EQ(vid.quant_histogram(b, type, c.first, c.last), hist[b]);
    }
  }
  // Bucket 41, type 7, and a negative type or trim count must each give zero.
  EXPECT_FALSE(vid.quant_histogram(41, 0, 0, 0));
  EXPECT_FALSE(vid.quant_histogram(0, 7, 0, 0));
  EXPECT_FALSE(vid.type_count(-1, 0, 0));
  EXPECT_FALSE(vid.type_count(0, -1, 0));
}

TEST(Vid, QuantiserBeyondTheRecordIsClampedAlike) {
  // With 12-bit precision a quantiser of 1000 is stored as 255, and the sums, squares and maximum
  // use that same clamped value.
  ChunkFeeder f({cat({vol(VolSpec{.quant_precision = 12}), vop(VopSpec{.type = 1, .quant = 1000, .quant_precision = 12})}),
                 vop(VopSpec{.type = 1, .quant = 7, .quant_precision = 12})});
  ASSERT_EQ(f.feed_all(), 0);
  EXPECT_EQ(f.vid->frame_quant(0), 255);
  EXPECT_EQ(f.vid->type_quant_sum(1, 0, 0), 255 + 7);
  EXPECT_EQ(f.vid->type_quant_sumsq(1, 0, 0), 255 * 255 + 49);
  // Trimming the last record leaves only the clamped frame, so the sum is 255.
  EXPECT_EQ(f.vid->type_quant_sum(1, 0, 1), 255);
  EXPECT_EQ(f.vid->type_max_quant(1, 0, 0), 255);
}

TEST(Vid, UserDataStoredOnceAndDivxVersion) {
  struct Case {
    std::string bytes;
    std::vector<std::string> stored;  // after this case
    int version, build;
  };
  const std::vector<Case> cases = {
      {"DivX503b1393p", {"DivX503b1393p"}, 503, 1393},
      {"DivX503b1393p", {"DivX503b1393p"}, 503, 1393},          // repeat
      {"DivX503", {"DivX503b1393p"}, 503, 1393},                // a prefix of a stored one
      {std::string("DivX\0junk", 9), {"DivX503b1393p", "DivX"}, 0, 0},  // up to the NUL; not a prefix match
      {std::string("DivX\0other", 10), {"DivX503b1393p", "DivX"}, 0, 0},
      {"DivX500Build413", {"DivX503b1393p", "DivX", "DivX500Build413"}, 500, 413},
      {"XviD0050", {"DivX503b1393p", "DivX", "DivX500Build413", "XviD0050"}, 0, 0},
  };
  ChunkFeeder f(std::vector<Bytes>{});
  for (const Case& c : cases) {
    // The stored list and the DivX figures are checked after each call, so every case builds on
    // the ones before it. DivX500Build413 yields 500 and 413, while plain DivX and XviD0050 yield
    // 0.
    f.vid->add_user_data(text(c.bytes));
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(f.vid->user_data(), c.stored);
    EXPECT_EQ(f.vid->divx_version(), c.version);
    EXPECT_EQ(f.vid->divx_build(), c.build);
  }
}

}  // namespace
}  // namespace quarvelin
