// Two analyses over the frame records of a video object: the frame search of
// the DRF graph window and the proposal of how many frames of opening and
// closing credits to leave out of the quantiser statistics.
#pragma once

#include "streams/vid.h"

#include <cstdint>
#include <optional>

namespace quarvelin {

struct FrameSearch {
    int64_t from = 0;  // the frame the search starts at (itself not tested)
    int64_t size_lo = 0;
    int64_t size_hi = 0;
    // 0: each frame's own size; otherwise the mean size (rounded down) of
    // the frames i - window .. i + window that exist.
    int64_t window = 0;
    int64_t quant_lo = 0;
    int64_t quant_hi = 0;
    std::optional<int> type;  // any type when absent
};

// The first frame after (or before, backward) search.from whose size and
// quantiser lie in the ranges; nullopt when none does, or when from is not a
// frame index or an argument is negative.
std::optional<int64_t> vid_search(bool backward, const Vid& vid, const FrameSearch& search);
inline std::optional<int64_t> vid_search_forward(const Vid& vid, const FrameSearch& search) {
    return vid_search(false, vid, search);
}
inline std::optional<int64_t> vid_search_backward(const Vid& vid, const FrameSearch& search) {
    return vid_search(true, vid, search);
}

// Credits are a run of frames whose quantisers lie clearly above the film's
// mean: the numbers of frames to leave out at the start and at the end. The
// start is looked for in the first eighth of the frames, the end in the last
// eighth; films of fewer than 4500 counted frames have none. 0 when nothing
// is found, also for a closed object or a codec other than MPEG-4 Part 2,
// Microsoft MPEG-4 and H.264.
int64_t vid_credits_start(const Vid& vid);
int64_t vid_credits_end(const Vid& vid);

}  // namespace quarvelin
