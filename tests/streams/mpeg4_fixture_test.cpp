// Streams made by ffmpeg's encoders (tests/fixtures/make_mpeg4.sh), fed
// chunk by chunk as a container walker feeds them, against what ffprobe and
// ffmpeg's decoder said about the same files.
#include "streams/vid.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

namespace quarvelin {
namespace {

// Checks the MPEG-4 video parser against encoder-made fixtures, one test case per fixture. Each
// case reads a "<name>.expected" text file into an Expected, then opens "<name>.avi" and feeds
// each listed chunk to Vid at its offset. After feeding, it compares codec kind, packing, frame
// types and quantisers, per-type counts, the longest B-VOP run, user data and codec-specific
// header fields with the expected values. Expected holds one parsed line kind per member.
struct Expected {
  std::vector<std::pair<int64_t, int64_t>> chunks;  // offset, size
  std::vector<std::pair<std::string, int>> vops;    // type letter, quantiser
  std::map<std::string, int64_t> counts;
  std::map<std::string, int64_t> fields;
  std::vector<std::string> user_data;
  std::vector<int> intra_matrix;
};

// The first word of each line picks the kind. Blank lines and lines whose first word starts with
// '#' are skipped. Any other unknown word becomes a field holding one integer, so a repeated key
// keeps its last value, as repeated "count" keys do. A missing file yields an empty Expected,
// which the chunks assertion in the test then rejects.
Expected read_expected(const std::string& path) {
  Expected e;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string key;
    words >> key;
    if (key == "chunk") {
      int64_t offset = 0, size = 0;
      words >> offset >> size;
      e.chunks.emplace_back(offset, size);
    } else if (key == "vop") {
      std::string type;
      int quant = 0;
      words >> type >> quant;
      e.vops.emplace_back(type, quant);
    } else if (key == "count") {
      std::string type;
      int64_t n = 0;
      words >> type >> n;
      e.counts[type] = n;
    } else if (key == "userdata") {
      // emplace_back returns the new element, and >> reads a single word into it, so only
      // user-data text without spaces is kept whole.
      words >> e.user_data.emplace_back();
    } else if (key == "intra_matrix") {
      for (int v; words >> v;) e.intra_matrix.push_back(v);
    } else if (!key.empty() && key[0] != '#') {
      words >> e.fields[key];
    }
  }
  return e;
}

// codec is compared with codec_kind() and packed with packed(). An empty fourcc leaves the stream
// kind to the parser.
struct Case {
  std::string name;
  int codec;
  std::optional<bool> packed;
  std::string fourcc = {};  // of the fixture's video strf, when the codec needs it told
};

class Mpeg4Fixture : public testing::TestWithParam<Case> {};

TEST_P(Mpeg4Fixture, MatchesWhatFfmpegSaw) {
  const Case& c = GetParam();
  const std::string base = std::string(QUARVELIN_FIXTURES) + "/" + c.name;
  const Expected e = read_expected(base + ".expected");
  ASSERT_FALSE(e.chunks.empty());
  std::FILE* file = std::fopen((base + ".avi").c_str(), "rb");
  ASSERT_NE(file, nullptr);
  auto vid = Vid::open(file, c.fourcc);

  // Each chunk's records must add up to its bytes from its first VOP on.
  std::vector<uint8_t> bytes;
  // Index in frame_records() where the current chunk's records begin.
  size_t records_before = 0;
  for (auto [offset, size] : e.chunks) {
    bytes.resize(size);
    ASSERT_EQ(std::fseek(file, offset, SEEK_SET), 0);
    ASSERT_EQ(std::fread(bytes.data(), 1, size, file), static_cast<size_t>(size));
    // The fread above moved the file position, so it is reset so that Vid reads the chunk from its
    // start.
    ASSERT_EQ(std::fseek(file, offset, SEEK_SET), 0);
    EXPECT_TRUE(vid->feed(size)) << "chunk at " << offset << ": " << vid->error().value_or("");
    const auto& records = vid->frame_records();
    int64_t sum = 0;
    for (size_t i = records_before; i < records.size(); ++i) sum += records[i].size;
    if (records.size() > records_before) {
      int64_t from = 0;
      // For codec 1 the records only cover bytes from the first 00 00 01 B6 on. For example, a
      // 1000-byte chunk with 30 bytes of headers before its first VOP must give records totalling
      // 970.
      if (c.codec == 1) {
        static const uint8_t vop_code[] = {0, 0, 1, 0xB6};
        auto it = std::search(bytes.begin(), bytes.end(), std::begin(vop_code), std::end(vop_code));
        from = it - bytes.begin();
      }
      EXPECT_EQ(sum, size - from) << "chunk at " << offset;
    }
    records_before = records.size();
  }
  std::fclose(file);

  EXPECT_EQ(vid->codec_kind(), c.codec);
  EXPECT_EQ(vid->error(), std::nullopt);
  // length() must equal the number of chunks fed, one per feed call.
  EXPECT_EQ(vid->length(), static_cast<int64_t>(e.chunks.size()));
  EXPECT_EQ(vid->packed(), c.packed);
  if (c.codec == 1)
    EXPECT_EQ(vid->width(), c.name == "mpeg4_xvid_gmc" ? 128 : 176);
  else
    EXPECT_EQ(vid->width(), std::nullopt);  // no header gives it

  const std::string letters = "IPBS";
  // ffmpeg's decoder holds the second VOP of a packed chunk back until the
  // next chunk comes, so a B-VOP packed into the last chunk is never decoded
  // and never shown: it is the one record more.
  int64_t frames = static_cast<int64_t>(e.vops.size());
  // At most one extra record is accepted, and only for packed streams, and it must be a B-VOP
  // (type 2).
  if (c.packed == true && vid->frames() == frames + 1) {
    EXPECT_EQ(vid->frame_type(frames), 2);
    ++frames;
  }
  ASSERT_EQ(vid->frames(), frames);
  std::map<std::string, int64_t> counts;
  // run counts consecutive B-VOPs in the expected order, and longest keeps its peak for
  // max_b_run().
  uint32_t run = 0, longest = 0;
  for (size_t i = 0; i < e.vops.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(vid->frame_type(i), static_cast<int>(letters.find(e.vops[i].first)));
    EXPECT_EQ(vid->frame_quant(i), e.vops[i].second);
    counts[e.vops[i].first] += 1;
    run = e.vops[i].first == "B" ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  EXPECT_EQ(counts, e.counts);  // ffprobe's pictures by type
  for (const auto& [letter, n] : e.counts)
    EXPECT_EQ(vid->type_count(static_cast<int>(letters.find(letter)), 0, frames - e.vops.size()), n) << letter;
  EXPECT_EQ(vid->max_b_run(), longest);

  // value() throws if the parser reports no user data at all, which fails the test.
  const auto stored = vid->user_data().value();
  for (const std::string& text : e.user_data)
    EXPECT_NE(std::find(stored.begin(), stored.end(), text), stored.end()) << text;
  if (e.fields.contains("warping")) {
    EXPECT_EQ(vid->warping_points(), e.fields.at("warping"));
  }
  if (e.fields.contains("qpel")) {
    EXPECT_EQ(vid->qpel(), e.fields.at("qpel") != 0);
  }
  if (c.name == "mpeg4_lavc_interlaced") {
    EXPECT_EQ(vid->interlaced(), true);
    EXPECT_EQ(vid->top_field_first(), e.fields.at("top") != 0);
    EXPECT_EQ(vid->alternate_scan(), e.fields.at("alt") != 0);
  } else if (c.codec == 1) {
    EXPECT_EQ(vid->interlaced(), false);
    EXPECT_EQ(vid->top_field_first(), std::nullopt);
  }
  if (!e.intra_matrix.empty()) {
    EXPECT_EQ(vid->quant_type(), true);
    // The expected file must list all 64 intra matrix entries, compared index by index with
    // quant_matrix(0, i).
    for (int i = 0; i < 64; ++i) EXPECT_EQ(vid->quant_matrix(0, i), e.intra_matrix[i]) << i;
  }
  if (e.counts.contains("S")) {
    int64_t warped = 0;
    // Warped S-VOPs are summed over one to four warping points. The total must be positive and
    // cannot exceed the S-VOP count.
    for (int n = 1; n <= 4; ++n) warped += vid->warp_count(n).value();
    EXPECT_GT(warped, 0);
    EXPECT_LE(warped, e.counts.at("S"));
  }
}

// The case name is both the test name and the fixture file base. Only the msmpeg4 case passes a
// fourcc, "MP43".
INSTANTIATE_TEST_SUITE_P(Encoders, Mpeg4Fixture,
                         testing::Values(Case{"mpeg4_xvid_packed", 1, true}, Case{"mpeg4_xvid_gmc", 1, std::nullopt},
                                         Case{"mpeg4_lavc_bf2", 1, std::nullopt},
                                         Case{"mpeg4_lavc_qpel", 1, std::nullopt},
                                         Case{"mpeg4_lavc_matrix", 1, std::nullopt},
                                         Case{"mpeg4_lavc_interlaced", 1, std::nullopt},
                                         Case{"msmpeg4_lavc", 2, false, "MP43"}),
                         [](const testing::TestParamInfo<Case>& param) { return param.param.name; });

}  // namespace
}  // namespace quarvelin
