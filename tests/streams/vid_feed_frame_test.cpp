// Frames handed over in memory (feed_frame) are parsed exactly as frames
// the Vid reads from its input (feed).
#include "streams/vid.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace quarvelin {
namespace {

// Collects the offset and size from each line whose first word is chunk; every other line of the
// expected-results file is skipped.
std::vector<std::pair<int64_t, int64_t>> chunks(const std::string& expected) {
  std::vector<std::pair<int64_t, int64_t>> out;
  std::ifstream in(expected);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string key;
    int64_t offset = 0, size = 0;
    if (words >> key >> offset >> size && key == "chunk") out.emplace_back(offset, size);
  }
  return out;
}

TEST(VidFeedFrame, SameRecordsAsReadingTheInput) {
  for (const std::string name : {"mpeg4_lavc_bf2.avi", "mpeg4_xvid_packed.avi", "msmpeg4_lavc.avi", "h264_x264_annexb.264"}) {
    SCOPED_TRACE(name);
    // The expected file has the fixture's name up to its first dot.
    const std::string base = std::string(QUARVELIN_FIXTURES) + "/" + name.substr(0, name.find('.'));
    const std::string path = std::string(QUARVELIN_FIXTURES) + "/" + name;
    const auto list = chunks(base + ".expected");
    ASSERT_FALSE(list.empty());
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    // What the fixtures' video strf says (the start-code codecs ignore it).
    const std::string_view fourcc = name.starts_with("msmpeg4") ? "MP43" : "";
    Vid from_input(file, fourcc);
    auto from_memory = Vid::open_unbound(fourcc);
    for (const auto& [offset, size] : list) {
      // Seeking first makes feed read exactly this chunk from the file, while feed_frame gets the
      // same bytes from memory.
      ASSERT_EQ(fseeko(file, offset, SEEK_SET), 0);
      const bool a = from_input.feed(size);
      const bool b = from_memory->feed_frame({bytes.data() + offset, static_cast<size_t>(size)});
      // Success must agree chunk by chunk, failures included.
      EXPECT_EQ(a, b);
    }
    std::fclose(file);
    EXPECT_EQ(from_memory->codec_kind(), from_input.codec_kind());
    EXPECT_EQ(from_memory->length(), from_input.length());
    EXPECT_EQ(from_memory->error(), from_input.error());
    EXPECT_EQ(from_memory->user_data(), from_input.user_data());
    const auto& x = from_input.frame_records();
    const auto& y = from_memory->frame_records();
    ASSERT_EQ(x.size(), y.size());
    for (size_t i = 0; i < x.size(); ++i) {
      EXPECT_EQ(x[i].size, y[i].size) << i;
      EXPECT_EQ(x[i].type, y[i].type) << i;
      EXPECT_EQ(x[i].quant, y[i].quant) << i;
    }
  }
}

TEST(VidFeedFrame, UnboundObject) {
  auto vid = Vid::open_unbound();
  ASSERT_TRUE(vid->is_open());
  // Nothing to read from.
  EXPECT_FALSE(vid->feed(10));
  EXPECT_EQ(vid->error(), "Errore di lettura");
  // Empty chunks and the drop marker are dropped frames, as from an input.
  const uint8_t marker = 0x7F;
  EXPECT_TRUE(vid->feed_frame({}));
  EXPECT_TRUE(vid->feed_frame({&marker, 1}));
  EXPECT_EQ(vid->frames(), 2);
  // Frame 1 is the one-byte marker chunk, recorded as dropped.
  EXPECT_EQ(vid->frame_type(1), kFrameTypeDropped);
  vid->close();
  EXPECT_FALSE(vid->is_open());
  // Once closed, the object refuses every frame, even a drop marker.
  EXPECT_FALSE(vid->feed_frame({&marker, 1}));
}

}  // namespace
}  // namespace quarvelin
