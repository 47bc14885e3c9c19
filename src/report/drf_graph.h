// The DRF graphs: one vertical bar per video frame, from a given frame in the
// leftmost column, drawn into an RGBA picture (the DRF graph window's two
// graphs). Mode "quant" shows each frame's quantiser, mode "size" its size or
// a centred moving average of sizes, mode "vbv" the fill of a simulated
// decoder buffer. Bars are coloured by value bands, key frames in black;
// every third column carries guide dots at the band limits.
//
// What needs the whole stream (the size sums, the buffer level reached at
// each frame) is computed once per stream or per buffer profile, so a redraw
// after the slider moves costs only the picture's width in frames.
#pragma once

#include "image/rgba_view.h"
#include "streams/vid.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <optional>
#include <vector>

namespace quarvelin {

// The frame records of one stream with what the graphs precompute over them.
class DrfGraphSource {
public:
    // The object's records as they are now; the object must outlive the
    // source. Its largest and average frame sizes are the ones it caches.
    explicit DrfGraphSource(const Vid& vid);
    // Records held by the source itself (built pictures, tests), with the
    // largest and average sizes computed as the video object computes them.
    DrfGraphSource(std::vector<FrameStat> records, VidCodec codec);

    // The video object the records come from; nullptr for records of its own.
    const Vid* vid() const { return vid_; }
    // False once the video object was closed: nothing is drawn then.
    bool is_open() const { return !vid_ || vid_->is_open(); }
    bool h264() const { return codec_ == VidCodec::h264; }
    // The frame records the graphs draw (and the window's slider ranges over).
    // Read from the video object at each call: closing it frees them.
    std::span<const FrameStat> records() const {
        return vid_ ? std::span<const FrameStat>(vid_->frame_records()) : std::span<const FrameStat>(own_records_);
    }
    // Never more than were summed when the source was made.
    int64_t frame_count() const {
        return static_cast<int64_t>(std::min(records().size(), prefix_.size() - 1));
    }
    int64_t largest_frame_size() const;
    int64_t average_frame_size() const;
    // The sum of the sizes of frames from .. to - 1.
    uint64_t size_sum(int64_t from, int64_t to) const { return prefix_[to] - prefix_[from]; }

    // The buffer level before frame i (0 .. frame_count) for buffer size B,
    // initial fill I and budget per frame, all in bytes.
    uint64_t vbv_level_before(int64_t i, uint64_t buffer, uint64_t initial, uint64_t budget);

private:
    void precompute();

    const Vid* vid_ = nullptr;
    std::vector<FrameStat> own_records_;
    VidCodec codec_ = VidCodec::none;
    int64_t largest_ = 0, average_ = 0;  // of own_records_
    std::vector<uint64_t> prefix_;       // prefix_[i]: the sizes of frames 0 .. i - 1
    // The levels of the last buffer simulated, by frame.
    std::optional<std::array<uint64_t, 3>> vbv_key_;
    std::vector<uint64_t> vbv_levels_;
};

// One step of the buffer: budget bytes arrive, then the frame is taken out.
// A frame larger than what the buffer holds underflows it and the buffer
// restarts at its initial fill. Levels are capped at the buffer size.
struct VbvStep {
    uint64_t level;
    bool underflow;
};
VbvStep vbv_step(uint64_t level, uint32_t frame_size, uint64_t buffer, uint64_t initial, uint64_t budget);

// Each draws nothing and returns false when its arguments do not fit: the
// picture is not 4 x width bytes a row, the stream object is closed, the
// first frame or an integer argument lies outside 0 .. 2^32 - 1, or (sizes)
// there are no frames or the magnification is below 1, or (buffer) there are
// no frames or the frame rate is not above 0. Otherwise the picture is
// cleared to opaque white and drawn.
bool drf_paint_quant(DrfGraphSource& source, const RgbaView& picture, int64_t first);
// A magnification of m shows the largest frame at 10/11 x m of the height;
// window n > 0 shows the mean size of the frames i - n .. i + n that exist.
bool drf_paint_size(DrfGraphSource& source, const RgbaView& picture, int64_t first, double magnification,
                    int64_t window);
// The buffer of a playback profile: its size and initial fill in bits, its
// maximum rate in bits per second, the stream's frames per second.
bool drf_paint_vbv(DrfGraphSource& source, const RgbaView& picture, int64_t first, int64_t buffer_bits,
                   int64_t initial_bits, int64_t rate, double fps);

}  // namespace quarvelin
