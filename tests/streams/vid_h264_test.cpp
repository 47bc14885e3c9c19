// An x264 stream (tests/fixtures/make_vid_h264.sh) fed to a Vid access unit
// by access unit: recognition, and how the H.264 parser's pictures, user data
// and parameter sets reach the object.
#include "streams/vid.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace quarvelin {
namespace {

TEST(VidH264, StartCodeStreamFromX264) {
  const std::string base = std::string(QUARVELIN_FIXTURES) + "/h264_x264_annexb";
  std::ifstream expected(base + ".expected");
  std::vector<std::pair<long, int64_t>> chunks;
  std::vector<std::pair<std::string, int>> pictures;
  int64_t width = 0, height = 0;
  std::string user_data;
  for (std::string line; std::getline(expected, line);) {
    std::istringstream words(line);
    std::string key;
    words >> key;
    if (key == "chunk") {
      auto& c = chunks.emplace_back();
      words >> c.first >> c.second;
    } else if (key == "vop") {
      auto& p = pictures.emplace_back();
      words >> p.first >> p.second;
    } else if (key == "size") {
      words >> width >> height;
    } else if (key == "userdata") {
      std::getline(words >> std::ws, user_data);
    }
  }
  ASSERT_FALSE(chunks.empty());

  std::FILE* file = std::fopen((base + ".264").c_str(), "rb");
  ASSERT_NE(file, nullptr);
  auto vid = Vid::open(file);
  for (auto [offset, size] : chunks) {
    ASSERT_EQ(std::fseek(file, offset, SEEK_SET), 0);
    EXPECT_TRUE(vid->feed(size)) << offset << ": " << vid->error().value_or("");
  }
  std::fclose(file);

  EXPECT_EQ(vid->codec_kind(), 3);
  EXPECT_EQ(vid->error(), std::nullopt);
  EXPECT_EQ(vid->width(), width);
  EXPECT_EQ(vid->height(), height);
  EXPECT_EQ(vid->sps_count(), 1);
  EXPECT_EQ(vid->pps_count(), 1);
  ASSERT_EQ(vid->frames(), static_cast<int64_t>(pictures.size()));
  const std::string letters = "PBI";  // slice_type mod 5
  for (size_t i = 0; i < pictures.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(vid->frame_type(i), static_cast<int>(letters.find(pictures[i].first)));
    EXPECT_EQ(vid->frame_quant(i), pictures[i].second);
    EXPECT_EQ(vid->frame_size(i), chunks[i].second);  // the whole access unit
  }
  EXPECT_EQ(vid->quant_histogram(24, 2, 0, 0), vid->type_count(2, 0, 0));
  const auto stored = vid->user_data().value();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_TRUE(stored[0].starts_with(user_data)) << stored[0];
  EXPECT_FALSE(vid->aspect_info());  // an H.264 SPS must be named
  EXPECT_EQ(vid->aspect_info(0), vid->sps_at(0)->aspect_ratio_idc);
  EXPECT_FALSE(vid->quant_matrix(0, 0, 0));  // x264 sends no scaling lists
}

}  // namespace
}  // namespace quarvelin
