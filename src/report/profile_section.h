// The "Profile compliancy" section: the first video stream against the
// playback profile chosen in the Preferences, its resolution and frame rate
// and, after a complete analysis, a decoder buffer of the profile's size
// filled at its maximum rate.
#pragma once

#include "report/context.h"
#include "report/video_streams.h"
#include "settings/rational.h"
#include "settings/settings.h"
#include "streams/vid.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quarvelin {

// The simulation stops at this many underflows.
constexpr int64_t kBufferViolationLimit = 20;

// What the decoder-buffer simulation found.
struct BufferCheck {
    // The records (by their index among all frame records) at which the
    // buffer ran empty, at most kBufferViolationLimit of them.
    std::vector<int64_t> underflows;
    // The lowest fill after a frame, in percent of the buffer size, rounded
    // half up; none after an underflow, for a buffer of size 0 and when no
    // frame was walked.
    std::optional<int64_t> min_fill_percent;
    bool too_many_violations() const { return static_cast<int64_t>(underflows.size()) >= kBufferViolationLimit; }
};

// Walks the frame records of every type but the chunk without a picture,
// in stored order: before each one the profile's rate for one frame comes
// in, then the frame leaves; a frame larger than the fill is an underflow
// and the buffer starts again from its initial fill. None when fps is not
// positive or no record was walked.
std::optional<BufferCheck> simulate_decoder_buffer(std::span<const FrameStat> records, const ProfileEntry& profile,
                                                   const Rational& fps);

// The frame-rate check: the profile's own rate within 1/25 frame per
// second (exactly for a 25 fps profile); a profile rate of 0 takes any.
bool framerate_fits(const Rational& fps, int64_t profile_fps);

// The section for the first stream whose query succeeded, against the
// context's selected profile. False (and nothing) when the section is
// switched off or no stream with a known picture size exists, and after
// the frame-rate line when the analysis is not complete.
[[nodiscard]] bool report_profile_compliancy(ReportContext& ctx, std::span<const VideoStreamEntry> streams,
                                             bool complete);

}  // namespace quarvelin
