/*
 * Computes key-frame statistics for a video index and formats frame-index lists as text.
 * keyframe_statistics walks every entry once and feeds the key and null frames into
 * FrameIndexList::add. add keeps only the first five indices, the last index and a count, which
 * text() then prints.
 */
#include "analysis/keyframes.h"

#include "settings/text.h"

#include <algorithm>
#include <limits>

namespace quarvelin {

void FrameIndexList::add(int64_t index) {
    if (first.size() < 5)
        first.push_back(index);
    last = index;
    ++count;
}

// A count of zero gives the bare number with no parentheses. A count of 7 with first {0; 3; 5; 8;
// 9} and last 12 gives "7 (0; 3; 5; 8; 9; ... 12)".
std::string FrameIndexList::text() const {
    std::string out = num_thousands(count);
    if (count == 0)
        return out;
    out += " (";
    for (size_t i = 0; i < first.size(); ++i) {
        if (i)
            out += "; ";
        out += std::to_string(first[i]);
    }
    if (count > 5)
        out += "; ... " + std::to_string(last);
    return out + ")";
}

// counter is the distance from the last key frame, and only key frames after index 0 set shortest.
// For example, with 7 frames and key frames at 0, 3 and 5, counter reaches 3 at frame 3 and 2 at
// frame 5, so min_keyint is 2 and max_keyint is 3.
KeyframeStatistics keyframe_statistics(int64_t frames, const std::function<IndexEntry(int64_t)>& entry) {
    KeyframeStatistics stats;
    int64_t counter = 1;  // frames since the last key frame, that one included
    int64_t shortest = std::numeric_limits<int64_t>::max();
    for (int64_t i = 0; i < frames; ++i) {
        IndexEntry e = entry(i);
        if (e.null_frame)
            stats.null_frames.add(i);
        if (!e.keyframe) {
            ++counter;
        } else {
            stats.keyframes.add(i);
            if (i > 0 && counter < shortest)
                shortest = counter;
            counter = 1;
        }
        stats.max_keyint = std::max(stats.max_keyint, counter);
    }
    stats.min_keyint = std::min(shortest, stats.max_keyint);
    return stats;
}

}  // namespace quarvelin
