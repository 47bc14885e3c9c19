// Key-frame statistics of an AVI video index: how many key frames and null
// (zero-length) frames there are, where the first ones lie, and the shortest
// and longest distance between key frames.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quarvelin {

// Indices of the frames of one kind: the count, the first five and the last.
struct FrameIndexList {
    int64_t count = 0;
    std::vector<int64_t> first;  // at most five
    int64_t last = 0;

    void add(int64_t index);
    // The count with thousands separators, then, when there are any,
    // " (" + the first five joined by "; " + ("; ... " + the last when there
    // are more than five) + ")".
    std::string text() const;
};

struct KeyframeStatistics {
    FrameIndexList keyframes;
    FrameIndexList null_frames;
    // The largest distance counter reached (at least 1), and the shortest
    // distance between two key frames, never above the largest; both the
    // largest when no key frame above index 0 was met.
    int64_t max_keyint = 1;
    int64_t min_keyint = 1;
};

// One index entry: a key frame unless the index says otherwise; a null frame
// when its length is 0.
struct IndexEntry {
    bool keyframe = true;
    bool null_frame = false;
};

// The statistics over the entries 0 .. frames - 1, in order.
KeyframeStatistics keyframe_statistics(int64_t frames, const std::function<IndexEntry(int64_t)>& entry);

}  // namespace quarvelin
