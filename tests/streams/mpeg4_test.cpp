/*
 * Checks how a Vid parses MPEG-4 Part 2 start-code streams and the first-byte stream that reports
 * codec kind 2. A ChunkFeeder hands each built chunk to the Vid, and the tests then read back
 * per-frame records and stream properties. Chunks come from builders: vol() and vop() encode
 * headers from spec structs, while start_code(), text() and cat() join raw pieces, so each case
 * fixes exactly which bits the parser sees. Feeding is sequential: feed(i) parses chunk i against
 * state left by earlier chunks, such as the VOL read in chunk 0 or an N-VOP still owed after a
 * packed pair.
 */
#include "streams/mpeg4.h"

#include "streams/mpeg4_bits.h"
#include "streams/vid.h"

#include <gtest/gtest.h>

#include <random>

namespace quarvelin {
namespace {

using test::BitWriter;
using test::Bytes;
using test::cat;
using test::ChunkFeeder;
using test::SpriteValue;
using test::start_code;
using test::text;
using test::vol;
using test::VolSpec;
using test::vop;
using test::VopSpec;

// Collects the type of every frame record in order, so a whole sequence of types can be compared
// in one expectation.
std::vector<int> types(const Vid& vid) {
  std::vector<int> out;
  for (const FrameStat& r : vid.frame_records()) out.push_back(r.type);
  return out;
}

TEST(Mpeg4BitReader, MissingBitsReadAsZero) {
  const Bytes data = {0xAB, 0xCD};
  // Reading starts at byte 0 of the two bytes 0xAB 0xCD, 16 bits in all.
  Mpeg4BitReader bits(data, 0);
  uint32_t v = 0;
  EXPECT_TRUE(bits.get(4, v));
  EXPECT_EQ(v, 0xAu);
  // peek does not advance, so the 16-bit get below starts at the same place, after the first
  // nibble.
  EXPECT_TRUE(bits.peek(12, v));
  EXPECT_EQ(v, 0xBCDu);
  // Only 12 bits remain, so get fails, yet it still fills the value with the missing 4 bits read
  // as zero: 0xBCD shifted left by 4 gives 0xBCD0.
  EXPECT_FALSE(bits.get(16, v));
  EXPECT_EQ(v, 0xBCD0u);
  // The failed read leaves the position at the end of the data, byte 2.
  EXPECT_EQ(bits.byte_position(), 2u);
  // With no bits left, a 32-bit read fails and yields 0.
  EXPECT_FALSE(bits.get(32, v));
  EXPECT_EQ(v, 0u);
}

TEST(Mpeg4StartCode, Search) {
  struct Case {
    Bytes data;
    size_t from;
    std::optional<size_t> found;
  };
  // Each case gives the data, the offset where the search begins, and the offset of the 00 00 01
  // prefix expected, or none.
  const std::vector<Case> cases = {
      {{0, 0, 1, 0xB6}, 0, 0},
      {{0, 0, 1}, 0, std::nullopt},  // no code byte after it
      {{1, 0, 0, 0, 1, 0xB6, 0}, 0, 2},
      {{0, 1, 0, 1, 0, 0, 1, 0x20}, 0, 4},
      {{0, 0, 1, 0xB6, 0, 0, 1, 0xB6}, 1, 4},
      {{}, 0, std::nullopt},
  };
  // The fourth case shows that a single zero before 01 is no prefix. The fifth shows that a search
  // from 1 skips the code at 0 and finds the one at 4.
  for (const Case& c : cases) EXPECT_EQ(find_start_code(c.data, c.from), c.found);
}

// The search passes over blocks of 32 positions: a start code at any place
// in or across a block, after zero bytes that begin no code and with its
// code byte the last byte of the data, must still be found, and only there.
TEST(Mpeg4StartCode, EveryPlaceInLongData) {
  for (bool decoy : {false, true}) {
    // Sizes 35 to 37 put the code across and just after the first 32-byte block. Size 4 holds the
    // code alone. Every position whose code byte still fits in the data is tried.
    for (size_t size : {size_t{4}, size_t{35}, size_t{36}, size_t{37}, size_t{100}}) {
      for (size_t at = 0; at + 4 <= size; ++at) {
        Bytes data(size, 0xA5);
        // The decoy leaves one 0xA5 between its two zeros and the code's own zeros.
        if (decoy && at >= 3) data[at - 3] = data[at - 2] = 0;  // 00 00 A5: no code, just before one
        data[at] = 0;
        data[at + 1] = 0;
        data[at + 2] = 1;
        data[at + 3] = 0xB6;
        SCOPED_TRACE("size " + std::to_string(size) + ", code at " + std::to_string(at) + (decoy ? ", decoy" : ""));
        EXPECT_EQ(find_start_code(data, 0), at);
        // A search that begins exactly on the prefix still finds it.
        EXPECT_EQ(find_start_code(data, at), at);
        // From one byte later nothing is found, since neither the 0xA5 fill nor the decoy forms a
        // prefix.
        EXPECT_EQ(find_start_code(data, at + 1), std::nullopt);
      }
    }
  }
  // Pairs of zeros with no 01 after them in every block, then a code.
  Bytes zeros(200, 0);
  // Bytes 148 and 149 are zero and byte 150 is 1, so the code starts at 148, and its code byte is
  // the zero at 151.
  zeros[150] = 1;
  EXPECT_EQ(find_start_code(zeros, 0), 148u);
  // From 149 only one zero precedes the 1, and the zeros after it are never followed by 01, so
  // nothing is found.
  EXPECT_EQ(find_start_code(zeros, 149), std::nullopt);
}

TEST(Mpeg4, HeadersBeforeTheFirstVopAndUserData) {
  const Bytes v = vop(VopSpec{.type = 0, .quant = 6});
  // Several header start codes and the VOL come before the VOP, with a text after start code 0xB2
  // that becomes user data.
  const Bytes chunk = cat({start_code(0xB0), {0xF5}, start_code(0xB5), {0x09}, start_code(0x00),
                           vol(VolSpec{.aspect = 15, .par_width = 16, .par_height = 11}), start_code(0xB2),
                           text("XviD0050"), v});
  ChunkFeeder f({chunk});
  ASSERT_TRUE(f.feed(0));
  const Vid& vid = *f.vid;
  EXPECT_EQ(vid.codec_kind(), 1);
  ASSERT_EQ(vid.frames(), 1);
  // The frame's size is the VOP's bytes alone, not the whole chunk with its headers.
  EXPECT_EQ(vid.frame_size(0), v.size());
  EXPECT_EQ(vid.frame_type(0), 0);
  EXPECT_EQ(vid.frame_quant(0), 6);
  EXPECT_EQ(vid.user_data(), std::vector<std::string>{"XviD0050"});
  // The size comes from VolSpec's defaults, since only the aspect fields are set here.
  EXPECT_EQ(vid.width(), 320);
  EXPECT_EQ(vid.height(), 240);
  EXPECT_EQ(vid.aspect_info(), 15);
  EXPECT_EQ(vid.par_width(), 16);
  EXPECT_EQ(vid.par_height(), 11);
  EXPECT_EQ(vid.time_increment_bits(), 5);
  // No packed pair has been seen, so packed() stays unset.
  EXPECT_EQ(vid.packed(), std::nullopt);
  EXPECT_EQ(vid.error(), std::nullopt);
}

TEST(Mpeg4, PackedBitstreamAndPendingNVop) {
  const Bytes p = vop(VopSpec{.type = 1, .quant = 4});
  const Bytes b = vop(VopSpec{.type = 2, .quant = 6, .payload = 9});
  const Bytes n = vop(VopSpec{.type = 1, .coded = false});
  // Chunk 1 holds a P-VOP and a B-VOP together, and chunks 2 and 3 each hold one uncoded VOP.
  ChunkFeeder f({cat({vol(VolSpec{}), vop(VopSpec{})}), cat({p, b}), n, n});
  ASSERT_TRUE(f.feed(0));
  ASSERT_TRUE(f.feed(1));
  const Vid& vid = *f.vid;
  EXPECT_EQ(vid.packed(), true);
  // The packed pair leaves one N-VOP owed: the next uncoded VOP is taken as the placeholder for
  // the B frame already recorded.
  EXPECT_EQ(vid.mpeg4.pending_n_vops, 1u);
  ASSERT_EQ(vid.frames(), 3);
  EXPECT_EQ(vid.frame_size(1), p.size());
  EXPECT_EQ(vid.frame_size(2), b.size());
  ASSERT_TRUE(f.feed(2));  // the placeholder of the packed pair
  // Taking the placeholder adds no frame and clears what was owed.
  EXPECT_EQ(vid.frames(), 3);
  EXPECT_EQ(vid.mpeg4.pending_n_vops, 0u);
  ASSERT_TRUE(f.feed(3));  // a real N-VOP
  // After I, P and B (0, 1, 2), the uncoded VOP is recorded as type 4.
  EXPECT_EQ(types(vid), (std::vector<int>{0, 1, 2, 4}));
  // An uncoded VOP records quantiser 0.
  EXPECT_EQ(vid.frame_quant(3), 0);
}

TEST(Mpeg4, ThreeVopsInAChunk) {
  ChunkFeeder f({cat({vol(VolSpec{}), vop(VopSpec{})}),
                 cat({vop(VopSpec{.type = 1}), vop(VopSpec{.type = 2}), vop(VopSpec{.type = 1})})});
  ASSERT_TRUE(f.feed(0));
  // A third VOP in one chunk is refused. The frames recorded before the refusal stay: one from
  // chunk 0 and two from chunk 1, 3 in all.
  EXPECT_FALSE(f.feed(1));
  EXPECT_EQ(f.vid->error(), "Troppi VOP in un frame");
  EXPECT_EQ(f.vid->frames(), 3);
}

TEST(Mpeg4, VopBeforeAnyVol) {
  ChunkFeeder f({vop(VopSpec{.type = 1}), cat({vol(VolSpec{}), vop(VopSpec{})})});
  ASSERT_EQ(f.feed_all(), 0);
  EXPECT_EQ(f.vid->codec_kind(), 1);
  EXPECT_EQ(f.vid->vop_before_vol(), true);
  // The VOP seen before any VOL is recorded as type 5 with quantiser 0, and the I-VOP after the
  // VOL is recorded normally.
  EXPECT_EQ(types(*f.vid), (std::vector<int>{5, 0}));
  EXPECT_EQ(f.vid->frame_quant(0), 0);
}

TEST(Mpeg4, UncountedConfiguration) {
  {
    ChunkFeeder f({cat({start_code(0xB0), {0x01}, start_code(0xB5), {0x09}, vol(VolSpec{})}), vop(VopSpec{})});
    // Fed uncounted, the chunk identifies the codec from its VOL but adds neither to length nor to
    // frames.
    EXPECT_TRUE(f.feed(0, false));
    EXPECT_EQ(f.vid->codec_kind(), 1);
    EXPECT_EQ(f.vid->length(), 0);
    EXPECT_EQ(f.vid->frames(), 0);
    // The next counted chunk then becomes the first frame.
    EXPECT_TRUE(f.feed(1));
    EXPECT_EQ(f.vid->frames(), 1);
  }
  {
    // Without a VOL the MPEG-4 parse refuses it.
    ChunkFeeder f({cat({start_code(0xB0), {0x01}, start_code(0xB5), {0x09}})});
    (void)f.feed(0, false);
    // Without a VOL, codec kind 1 is never set.
    EXPECT_NE(f.vid->codec_kind(), 1);
  }
}

TEST(Mpeg4, ZeroQuantiserCountsAsOne) {
  ChunkFeeder f({cat({vol(VolSpec{}), vop(VopSpec{.quant = 0})})});
  ASSERT_TRUE(f.feed(0));
  // A quantiser field of 0 is recorded as 1.
  EXPECT_EQ(f.vid->frame_quant(0), 1);
}

TEST(Mpeg4, ChunkWithoutVop) {
  ChunkFeeder f({cat({vol(VolSpec{}), vop(VopSpec{})}), cat({start_code(0xB3), {0x12, 0x34}})});
  ASSERT_TRUE(f.feed(0));
  // A chunk whose only start code introduces no VOP fails with the missing-VOP-header error.
  EXPECT_FALSE(f.feed(1));
  EXPECT_EQ(f.vid->error(), "Il frame e' privo di header VOP");
}

TEST(Mpeg4, ChunkNotBeginningWithAStartCode) {
  const Bytes v = vop(VopSpec{.type = 1});
  // Chunk 1 has three bytes before its VOP's start code, and chunk 2 has no start code at all.
  ChunkFeeder f({cat({vol(VolSpec{}), vop(VopSpec{})}), cat({{0x12, 0x34, 0x56}, v}), {0x55, 0x66}});
  ASSERT_EQ(f.feed_all(), 0);
  // Once MPEG-4 is known, both chunks are recorded as type 6 rather than refused.
  EXPECT_EQ(types(*f.vid), (std::vector<int>{0, 6, 6}));
  EXPECT_EQ(f.vid->frame_size(1), v.size());  // from the first start code found
  EXPECT_EQ(f.vid->frame_size(2), 2);          // none found: the whole chunk
  EXPECT_EQ(f.vid->frame_quant(1), 0);
  {
    // During recognition it is refused (and 0x92 is no Microsoft MPEG-4 frame).
    ChunkFeeder g({cat({{0x92}, vol(VolSpec{}), vop(VopSpec{})})});
    EXPECT_FALSE(g.feed(0));
    EXPECT_EQ(g.vid->error(), "unknown bitstream");
  }
}

TEST(Mpeg4, BVopRuns) {
  // I B B P B P B B B P B: runs of 2, 1 and 3 B-VOPs and an open run of 1.
  const std::vector<uint32_t> sequence = {0, 2, 2, 1, 2, 1, 2, 2, 2, 1, 2};
  std::vector<Bytes> chunks;
  for (uint32_t t : sequence) chunks.push_back(vop(VopSpec{.type = t}));
  chunks[0] = cat({vol(VolSpec{}), chunks[0]});
  ChunkFeeder f(chunks);
  ASSERT_EQ(f.feed_all(), 0);
  EXPECT_EQ(f.vid->max_b_run(), 3);
  // The open run at the end counts too. Runs of 1 number two (the one between the P-VOPs and the
  // final one), and runs of 2 and 3 number one each.
  const std::vector<int64_t> expected = {0, 2, 1, 1, 0, 0, 0, 0, 0};
  for (int n = 0; n < 9; ++n) EXPECT_EQ(f.vid->b_run_count(n), expected[n]) << n;
  // Only lengths 0 to 8 are counted, so index 9 has no value.
  EXPECT_FALSE(f.vid->b_run_count(9));
}

TEST(Mpeg4, LongBRunLeavesTheCounts) {
  std::vector<Bytes> chunks = {cat({vol(VolSpec{}), vop(VopSpec{})})};
  for (int i = 0; i < 9; ++i) chunks.push_back(vop(VopSpec{.type = 2}));
  ChunkFeeder f(chunks);
  ASSERT_EQ(f.feed_all(), 0);
  EXPECT_EQ(f.vid->max_b_run(), 9);
  // A run of 9 sets the maximum but lies past the counted lengths, so every count stays 0.
  for (int n = 0; n < 9; ++n) EXPECT_EQ(f.vid->b_run_count(n), 0) << n;
}

TEST(Mpeg4, InterlacedFields) {
  ChunkFeeder f({cat({vol(VolSpec{.interlaced = true}),
                      vop(VopSpec{.interlaced = true, .top_field_first = true, .alternate_scan = false})})});
  // Before any chunk is parsed, top_field_first is unknown.
  EXPECT_EQ(f.vid->top_field_first(), std::nullopt);
  ASSERT_TRUE(f.feed(0));
  EXPECT_EQ(f.vid->interlaced(), true);
  EXPECT_EQ(f.vid->top_field_first(), true);
  EXPECT_EQ(f.vid->alternate_scan(), false);
}

TEST(Mpeg4, GmcWarpingPoints) {
  const VolSpec gmc{.verid = 2, .sprite_enable = 2, .warping_points = 3, .quarter_sample = true};
  // Builds an S-VOP (type 3) with one pair of trajectory values for each warping point.
  auto s_vop = [](std::vector<std::pair<SpriteValue, SpriteValue>> points, uint32_t quant) {
    return vop(VopSpec{.type = 3, .quant = quant, .gmc = true, .points = std::move(points)});
  };
  const SpriteValue still{0};
  ChunkFeeder f({cat({vol(gmc), vop(VopSpec{})}),
                 s_vop({{still, still}, {still, SpriteValue{3}}, {still, still}}, 7),
                 s_vop({{SpriteValue{14}, still}, {still, still}, {still, still}}, 8),
                 s_vop({{still, still}, {still, still}, {still, still}}, 9),
                 s_vop({{still, still}, {still, still}, {SpriteValue{1}, SpriteValue{6}}}, 10)});
  ASSERT_EQ(f.feed_all(), 0);
  const Vid& vid = *f.vid;
  EXPECT_EQ(vid.sprite_enable(), 2);
  EXPECT_EQ(vid.warping_points(), 3);
  EXPECT_EQ(vid.qpel(), true);
  EXPECT_EQ(types(vid), (std::vector<int>{0, 3, 3, 3, 3}));
  EXPECT_EQ(vid.frame_quant(1), 7);
  EXPECT_EQ(vid.frame_quant(4), 10);
  // The counts fit counting each S-VOP by the points up to its last nonzero value: 2 for the
  // first, 1 for the second and 3 for the fourth. The all-zero third S-VOP adds to no count.
  const std::vector<int64_t> expected = {0, 1, 1, 1, 0};
  for (int n = 0; n < 5; ++n) EXPECT_EQ(vid.warp_count(n), expected[n]) << n;
}

TEST(Mpeg4, DivxBuild413WritesNoMarkerBetweenDuAndDv) {
  const VolSpec gmc{.verid = 2, .sprite_enable = 2, .warping_points = 1};
  // marker_between false leaves out the marker bit between the two values of the point.
  const Bytes s = vop(VopSpec{.type = 3, .quant = 9, .gmc = true, .points = {{SpriteValue{0}, SpriteValue{2}}},
                              .marker_between = false});
  // The user-data text supplies the version and build that let the S-VOP without the marker parse.
  ChunkFeeder f({cat({vol(gmc), start_code(0xB2), text("DivX500Build413"), vop(VopSpec{})}), s});
  ASSERT_EQ(f.feed_all(), 0);
  EXPECT_EQ(f.vid->divx_version(), 500);
  EXPECT_EQ(f.vid->divx_build(), 413);
  // The S-VOP parses in full: quantiser 9 and one warping point used.
  EXPECT_EQ(f.vid->frame_quant(1), 9);
  EXPECT_EQ(f.vid->warp_count(1), 1);
}

TEST(Mpeg4, SpriteCodeErrors) {
  const VolSpec gmc{.verid = 2, .sprite_enable = 2, .warping_points = 1};
  BitWriter bad;  // S-VOP header, then 1111 1111 1111 1 which is no dmv_length code
  // Both writers share the fields before the sprite trajectory; only what follows them differs.
  bad.put(3, 2), bad.put(0, 1), bad.put(1, 1), bad.put(1, 5), bad.put(1, 1), bad.put(1, 1), bad.put(0, 1),
      bad.put(0, 3), bad.put(0x1FFF, 13), bad.put(0x55, 8);
  BitWriter cut;  // the value of dmv_length 14 cut by the chunk end
  cut.put(3, 2), cut.put(0, 1), cut.put(1, 1), cut.put(1, 5), cut.put(1, 1), cut.put(1, 1), cut.put(0, 1),
      cut.put(0, 3), cut.put(0b111111111110, 12), cut.put(0x3, 2);
  struct Case {
    Bytes vop;
    std::string error;
  };
  const std::vector<Case> cases = {
      {cat({start_code(0xB6), bad.cut()}), "Invalid VOP (unable to find sprite trajectory length VLC)"},
      {cat({start_code(0xB6), cut.cut()}), "Errore lettura warping code (2)"},
      {cat({start_code(0xB6), {0xD0, 0xE0}}), "Errore lettura warping code (1)"},
  };
  for (const Case& c : cases) {
    ChunkFeeder f({cat({vol(gmc), vop(VopSpec{})}), c.vop});
    ASSERT_TRUE(f.feed(0));
    EXPECT_FALSE(f.feed(1));
    EXPECT_EQ(f.vid->error(), c.error);
    // The refused S-VOP records no frame, so only chunk 0's I-VOP is counted.
    EXPECT_EQ(f.vid->frames(), 1);
  }
}

TEST(Mpeg4, TooManyWarpingPoints) {
  ChunkFeeder f({cat({vol(VolSpec{}), vop(VopSpec{})}),
                 cat({vol(VolSpec{.verid = 2, .sprite_enable = 2, .warping_points = 5}), vop(VopSpec{})})});
  ASSERT_TRUE(f.feed(0));
  EXPECT_FALSE(f.feed(1));
  EXPECT_EQ(f.vid->error(), "Troppi warping points");
}

TEST(Mpeg4, CustomIntraMatrix) {
  // Values 8, 9, 10 and the end mark: the rest repeats 10.
  ChunkFeeder f({cat({vol(VolSpec{.quant_type = true, .intra_matrix = {8, 9, 10, 0}}), vop(VopSpec{})})});
  ASSERT_TRUE(f.feed(0));
  const Vid& vid = *f.vid;
  EXPECT_EQ(vid.quant_type(), true);
  EXPECT_EQ(vid.quant_matrix(0, 0), 8);  // zig-zag 0 -> raster 0
  EXPECT_EQ(vid.quant_matrix(0, 1), 9);  // zig-zag 1 -> raster 1
  EXPECT_EQ(vid.quant_matrix(0, 8), 10);  // zig-zag 2 -> raster 8
  EXPECT_EQ(vid.quant_matrix(0, 63), 10);
  // Index 64 lies past the 64 entries of an 8x8 matrix.
  EXPECT_FALSE(vid.quant_matrix(0, 64));
  EXPECT_FALSE(vid.quant_matrix(1, 0));  // no inter matrix
  EXPECT_EQ(vid.frames(), 1);
}

TEST(Mpeg4, TruncatedMatrix) {
  Bytes v = vol(VolSpec{.quant_type = true, .intra_matrix = {8, 9, 10, 11, 12}});
  // Dropping the last two bytes cuts the matrix before its values end.
  v.resize(v.size() - 2);
  ChunkFeeder f({v});
  EXPECT_FALSE(f.feed(0));
  EXPECT_EQ(f.vid->codec_kind(), -1);
  // The VOL was still counted, though no codec was recognised (-1).
  EXPECT_EQ(f.vid->mpeg4.vol_count, 1u);
  // The text of the refused MPEG-4 parse gave way to the recognition's.
  EXPECT_EQ(f.vid->error(), "unknown bitstream");
  ChunkFeeder g({cat({vol(VolSpec{}), vop(VopSpec{})}), v});
  ASSERT_TRUE(g.feed(0));
  EXPECT_FALSE(g.feed(1));
  // Once MPEG-4 is known, the same cut VOL gives the matrix read error instead.
  EXPECT_EQ(g.vid->error(), "Errore lettura matrice");
}

TEST(Mpeg4, TruncatedVolReadsZeros) {
  const Bytes full = vol(VolSpec{});
  // Every length from 4 bytes up to one short of the whole VOL is tried.
  for (size_t keep = 4; keep < full.size(); ++keep) {
    Bytes cut(full.begin(), full.begin() + static_cast<long>(keep));
    ChunkFeeder f({cut, vop(VopSpec{.type = 1})});
    SCOPED_TRACE(keep);
    EXPECT_FALSE(f.feed(0));  // no VOP in it
    // Each cut VOL is still counted, its missing bits reading as zero.
    EXPECT_EQ(f.vid->mpeg4.vol_count, 1u);
  }
  // Cut inside the width: the size reads as zero, that is unknown.
  ChunkFeeder f({cat({vol(VolSpec{}), vop(VopSpec{})}), Bytes(full.begin(), full.begin() + 9)});
  ASSERT_TRUE(f.feed(0));
  EXPECT_EQ(f.vid->width(), 320);
  EXPECT_FALSE(f.feed(1));
  // The zero size replaces the 320x240 of the first VOL with unknown.
  EXPECT_EQ(f.vid->width(), std::nullopt);
  EXPECT_EQ(f.vid->height(), std::nullopt);
}

TEST(Mpeg4, GarbageChunksDoNotCrash) {
  // A fixed seed keeps the garbage the same on every run.
  std::mt19937 random(12345);
  std::vector<Bytes> chunks = {cat({vol(VolSpec{.verid = 2, .sprite_enable = 2, .warping_points = 4,
                                                .quant_precision = 12, .quant_type = true}),
                                    vop(VopSpec{.quant_precision = 12})})};
  for (int i = 0; i < 400; ++i) {
    Bytes chunk(random() % 64);
    // About one byte in four is forced to zero, which makes zero runs and start-code prefixes
    // likely.
    for (uint8_t& b : chunk) b = static_cast<uint8_t>(random() % 4 == 0 ? 0 : random());
    // Give most chunks a start code so the header readers get garbage.
    if (i % 4 != 0) chunk.insert(chunk.begin(), {0, 0, 1, static_cast<uint8_t>(i % 2 ? 0xB6 : 0x20 + i % 16)});
    chunks.push_back(chunk);
  }
  ChunkFeeder f(chunks);
  (void)f.feed_all();
  EXPECT_EQ(f.vid->codec_kind(), 1);
  // Every chunk counts in length, even the refused ones.
  EXPECT_EQ(f.vid->length(), static_cast<int64_t>(chunks.size()));
  int64_t total = 0;
  // The per-type counts with arguments 0, 0 must add up to the frame count, so no frame is left
  // out of the type tallies.
  for (int t = 0; t < kFrameTypeCount; ++t) total += *f.vid->type_count(t, 0, 0);
  EXPECT_EQ(total, f.vid->frames());
}

TEST(MsMpeg4, FirstByte) {
  struct Case {
    uint8_t byte;
    bool ok;
    int type, quant;
    std::string error;
  };
  // The cases fit two type bits followed by five quantiser bits: 0x42 is 01 00001 0, giving type 1
  // and quantiser 1. 0x80 has type 2, and 0x40 has quantiser 0.
  const std::vector<Case> cases = {
      {0x42, true, 1, 1, ""},
      {0x0A, true, 0, 5, ""},
      {0x80, false, 0, 0, "MS MPEG4: frame coding type > 1"},
      {0x40, false, 0, 0, "MS MPEG4: qscale = 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.byte));
    // Under DIV3, chunk 0 is accepted as the first frame, and chunk 1 is the frame whose first
    // byte is tested.
    ChunkFeeder f({{0x0C, 0x11, 0x22}, {c.byte, 0x33, 0x44, 0x55}}, "DIV3");
    ASSERT_TRUE(f.feed(0));
    EXPECT_EQ(f.vid->codec_kind(), 2);
    EXPECT_EQ(f.vid->aspect_info(), 1);
    EXPECT_EQ(f.vid->packed(), false);
    EXPECT_EQ(f.feed(1), c.ok);
    if (c.ok) {
      ASSERT_EQ(f.vid->frames(), 2);
      EXPECT_EQ(f.vid->frame_type(1), c.type);
      EXPECT_EQ(f.vid->frame_quant(1), c.quant);
      EXPECT_EQ(f.vid->frame_size(1), 4);  // the whole frame, though one byte was read
      // The file position shows that only chunk 0's 3 bytes and one byte of chunk 1 were read.
      EXPECT_EQ(std::ftell(f.file()), 3 + 1);
    } else {
      EXPECT_EQ(f.vid->error(), c.error);
    }
  }
}

// The first-byte parser would take about half of all bytes, so recognition
// tries it only for the FourCCs under which Microsoft MPEG-4 is stored; the
// start-code codecs are found whatever the container says.
TEST(MsMpeg4, TriedOnlyForItsFourccs) {
  struct Case {
    std::string fourcc;
    int codec;
  };
  // Matching ignores letter case (div3, col1, Mp43), and any string that is not four characters
  // long is refused.
  const std::vector<Case> cases = {
      {"MP41", 2}, {"MP42", 2}, {"MP43", 2}, {"MPG4", 2}, {"MPG3", 2}, {"DIV3", 2},
      {"DIV4", 2}, {"DIV5", 2}, {"DIV6", 2}, {"AP41", 2}, {"COL1", 2}, {"div3", 2},
      {"mP4s", -1}, {"Mp43", 2}, {"col1", 2}, {"I420", -1}, {"YUY2", -1}, {"HFYU", -1},
      {"dvsd", -1}, {"XVID", -1}, {"DIVX", -1}, {"", -1}, {"DIV", -1}, {"DIV33", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fourcc);
    // The first byte 0x42 is valid for the first-byte parser, so only the FourCC decides whether
    // it is tried.
    ChunkFeeder f({{0x0C, 0x11, 0x22}, {0x42, 0x01}}, c.fourcc);
    EXPECT_EQ(f.feed(0), c.codec == 2);
    EXPECT_EQ(f.vid->codec_kind(), c.codec);
    EXPECT_EQ(is_msmpeg4_fourcc(c.fourcc), c.codec == 2);
    if (c.codec == 2) {
      EXPECT_FALSE(f.vid->error());
      ASSERT_TRUE(f.feed(1));
      EXPECT_EQ(f.vid->frames(), 2);
    } else {
      EXPECT_EQ(f.vid->error(), "unknown bitstream");
      // Once recognition has failed, later chunks are refused and record no frames.
      EXPECT_FALSE(f.feed(1));
      EXPECT_EQ(f.vid->frames(), 0);
    }
  }
  // MPEG-4 Part 2 keeps its start codes under any FourCC, a family one too.
  for (const char* fourcc : {"DIV3", "MP43", "I420", "", "XVID"}) {
    SCOPED_TRACE(fourcc);
    ChunkFeeder f({cat({vol(VolSpec{}), vop(VopSpec{})})}, fourcc);
    ASSERT_TRUE(f.feed(0));
    EXPECT_EQ(f.vid->codec_kind(), 1);
  }
}

}  // namespace
}  // namespace quarvelin
