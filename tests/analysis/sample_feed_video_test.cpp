// Length-prefixed H.264 samples fed from the file the way the container
// walkers feed them: read on demand or whole, the records are the same.
#include "analysis/sample_feed.h"

#include "streams/h264_files.h"
#include "streams/vid_compare.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace quarvelin {
namespace {

void expect_same_video(const Vid& whole, const Vid& reduced) {
    EXPECT_EQ(reduced.codec_kind(), whole.codec_kind());
    EXPECT_EQ(reduced.length(), whole.length());
    EXPECT_EQ(reduced.error(), whole.error());
    EXPECT_EQ(reduced.user_data(), whole.user_data());
    EXPECT_EQ(reduced.width(), whole.width());
    EXPECT_EQ(reduced.height(), whole.height());
    EXPECT_EQ(reduced.quant_totals().histogram, whole.quant_totals().histogram);
    test::expect_same_frame_records(whole, reduced);
}

// The samples of the H.264 MP4 fixtures fed from the file as the walkers
// feed them, both ways, with a stripped header prefix or without.
TEST(SampleFeed, LengthPrefixedVideoBothWays) {
    for (const char* name : {"h264_10bit", "h264_422i10", "h264_444", "h264_cabac", "h264_cavlc", "h264_cqm",
                             "h264_interlaced"}) {
        const std::string path = std::string(QUARVELIN_FIXTURES) + "/" + name + ".mp4";
        const test::Bytes bytes = test::read_file_bytes(path);
        const auto [avcc, samples] = test::mp4_track(bytes);
        ASSERT_FALSE(samples.empty()) << name;
        // The first two bytes of every sample stripped by the container and
        // given back as the prefix, as Matroska header stripping does.
        for (const size_t stripped : {size_t{0}, size_t{2}}) {
            SCOPED_TRACE(std::string(name) + (stripped ? " with a prefix" : ""));
            std::FILE* input = std::fopen(path.c_str(), "rb");
            ASSERT_NE(input, nullptr);
            auto whole_vid = Vid::open(input);
            auto reduced_vid = Vid::open(input);
            for (Vid* vid : {whole_vid.get(), reduced_vid.get()}) {
                ASSERT_EQ(std::fseek(input, static_cast<long>(avcc.offset), SEEK_SET), 0);
                ASSERT_TRUE(vid->feed_uncounted(static_cast<int64_t>(avcc.size)));
            }
            FileReader file;
            ASSERT_TRUE(file.open(path));
            SampleFeed whole{.buffer = {}, .whole = true};
            SampleFeed reduced{.buffer = {}, .whole = false};
            for (const test::Piece& sample : samples) {
                if (sample.size < stripped)
                    continue;
                const std::vector<uint8_t> prefix(bytes.begin() + static_cast<ptrdiff_t>(sample.offset),
                                                  bytes.begin() + static_cast<ptrdiff_t>(sample.offset + stripped));
                const int64_t at = static_cast<int64_t>(sample.offset + stripped);
                const int64_t size = static_cast<int64_t>(sample.size - stripped);
                ASSERT_TRUE(file.seek(at));
                EXPECT_TRUE(feed_video_sample(file, size, *whole_vid, whole, prefix));
                EXPECT_EQ(file.position(), at + size);
                ASSERT_TRUE(reduced_vid->reads_on_demand());
                ASSERT_TRUE(file.seek(at));
                EXPECT_TRUE(feed_video_sample(file, size, *reduced_vid, reduced, prefix));
                EXPECT_EQ(file.position(), at + size);
            }
            // A sample running past the end of the file is refused unread.
            ASSERT_TRUE(file.seek(file.size() - 10));
            EXPECT_FALSE(feed_video_sample(file, 11, *reduced_vid, reduced));
            EXPECT_EQ(file.position(), file.size() - 10);
            expect_same_video(*whole_vid, *reduced_vid);
            EXPECT_EQ(reduced_vid->error(), std::nullopt);
            std::fclose(input);
        }
    }
}

}  // namespace
}  // namespace quarvelin
