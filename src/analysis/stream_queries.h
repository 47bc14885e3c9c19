// One way to reach the stream objects of the current analysis, whatever the
// container: the n-th video stream with its frame rate and picture size,
// whether any video stream is H.264, and the audio streams whose format was
// recognised.
#pragma once

#include "analysis/state.h"
#include "settings/rational.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quarvelin {

// Where a result keeps one video stream, as its container describes it.
struct VideoStreamPlace {
    Vid* vid = nullptr;
    std::optional<Rational> fps;
    std::optional<int64_t> width;
    std::optional<int64_t> height;
};

struct VideoStream {
    Vid* vid;  // open and fed at least one counted frame
    Rational fps;  // 25 when the container gives none
    std::optional<int64_t> width;
    std::optional<int64_t> height;
};

// The stream at place when it has a usable video object.
std::optional<VideoStream> checked_video_stream(const VideoStreamPlace& place);

// Video stream n (0-based, in the container's order); nullopt when there is
// no such stream or its object never parsed a frame.
std::optional<VideoStream> stream_video(const AnalysisState& state, int64_t n);
// stream_video, only after a complete analysis.
std::optional<VideoStream> stream_video_complete(const AnalysisState& state, int64_t n);
// Some video stream is H.264.
bool stream_has_avc(const AnalysisState& state);

struct AudioTrack {
    int64_t number;  // 1-based; streams left out keep their numbers
    Aud* aud;
    std::string format;  // "MP3", "AC3", "DTS" or "AAC"
};
// The audio streams 1 .. state.audio whose stream object knows its format.
std::vector<AudioTrack> stream_audio_list(const AnalysisState& state);

}  // namespace quarvelin
