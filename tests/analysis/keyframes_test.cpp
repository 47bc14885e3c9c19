/*
 * Tests keyframe_statistics, which reads a frame count through a per-frame callback saying whether
 * each frame is a key frame and whether it is a null frame. It returns the key-frame count, the
 * shortest and longest key-frame interval, and text listings of the key and null frames.
 */
#include "analysis/keyframes.h"

#include <gtest/gtest.h>

#include <set>

namespace quarvelin {
namespace {

TEST(KeyframeStatistics, Cases) {
    struct Case {
        const char* what;
        int64_t frames;
        std::set<int64_t> keys;
        std::set<int64_t> nulls;
        int64_t key_count, min_keyint, max_keyint;
        std::string keys_text, nulls_text;
    };
    // For "uneven gaps" the distances 5, 10 and 3 give the minimum 3, while the expected maximum
    // 12 equals the 30 − 18 frames after the last key frame. With no frames both intervals come
    // out as 1 and each listing is just "0". More than five key frames list the first five, an
    // ellipsis and the last.
    std::vector<Case> cases = {
        {"seven key frames every 250", 1600, {0, 250, 500, 750, 1000, 1250, 1500}, {}, 7, 250, 250,
         "7 (0; 250; 500; 750; 1000; ... 1500)", "0"},
        {"one key frame at 0", 100, {0}, {}, 1, 100, 100, "1 (0)", "0"},
        // The first distance counts from frame 0 whether or not it is a key
        // frame; a shorter later gap is the minimum.
        {"uneven gaps", 30, {5, 15, 18}, {3, 4}, 3, 3, 12, "3 (5; 15; 18)", "2 (3; 4)"},
        {"five key frames list no last", 5, {0, 1, 2, 3, 4}, {}, 5, 1, 1, "5 (0; 1; 2; 3; 4)", "0"},
        {"no frames", 0, {}, {}, 0, 1, 1, "0", "0"},
    };
    for (const Case& c : cases) {
        auto stats = keyframe_statistics(c.frames, [&](int64_t i) {
            return IndexEntry{c.keys.contains(i), c.nulls.contains(i)};
        });
        EXPECT_EQ(stats.keyframes.count, c.key_count) << c.what;
        EXPECT_EQ(stats.min_keyint, c.min_keyint) << c.what;
        EXPECT_EQ(stats.max_keyint, c.max_keyint) << c.what;
        EXPECT_EQ(stats.keyframes.text(), c.keys_text) << c.what;
        EXPECT_EQ(stats.null_frames.text(), c.nulls_text) << c.what;
    }
}

// Here all 1,234,567 frames are key frames: the count gets thousands separators, but the listed
// frame numbers do not.
TEST(KeyframeStatistics, ThousandsInTheCount) {
    auto stats = keyframe_statistics(1234567, [](int64_t) { return IndexEntry{true, false}; });
    EXPECT_EQ(stats.keyframes.text(), "1,234,567 (0; 1; 2; 3; 4; ... 1234566)");
}

}  // namespace
}  // namespace quarvelin
