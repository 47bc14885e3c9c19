/*
 * Maps each alternative of the Fileinfo variant to where it keeps its n-th video and n-th audio
 * stream, through overloads that std::visit picks by type. stream_video finds a place, and
 * checked_video_stream accepts it only when its Vid is open with a positive length, filling in 25
 * fps when the container gives no rate. stream_video_complete, stream_has_avc and
 * stream_audio_list are built on these lookups. Audio tracks are numbered from 1 and keep their
 * number when a track is left out.
 */
#include "analysis/stream_queries.h"

namespace quarvelin {
namespace {

// Each result type says where its streams are; a walker that adds a result
// type adds its two functions here. n counts streams of the kind, from 0.
std::optional<VideoStreamPlace> video_place(const std::monostate&, int64_t) { return std::nullopt; }
Aud* audio_place(const std::monostate&, int64_t) { return nullptr; }

std::optional<VideoStreamPlace> video_place(const FileinfoAud&, int64_t) { return std::nullopt; }
// A raw audio result holds one stream, so only n == 0 finds it.
Aud* audio_place(const FileinfoAud& f, int64_t n) { return n == 0 ? f.aud.get() : nullptr; }

std::optional<VideoStreamPlace> video_place(const FileinfoPix&, int64_t) { return std::nullopt; }
Aud* audio_place(const FileinfoPix&, int64_t) { return nullptr; }

// The picture size of every AVI video stream is the main header's; the
// frame rate is the stream's own.
std::optional<VideoStreamPlace> video_place(const FileinfoAvi& f, int64_t n) {
    const AviStreamEntry* s = f.stream_of_type("vids", n);
    if (!s)
        return std::nullopt;
    return VideoStreamPlace{s->vid.get(), f.video_rate(n, s->fields), f.width, f.height};
}
Aud* audio_place(const FileinfoAvi& f, int64_t n) {
    const AviStreamEntry* s = f.stream_of_type("auds", n);
    return s ? s->aud.get() : nullptr;
}

std::optional<VideoStreamPlace> video_place(const FileinfoMkv& f, int64_t n) {
    // n is counted down on each video track only; with n = 1 the first video track turns n into 0
    // and the second is returned.
    for (const MkvTrack& t : f.tracks)
        if (t.track_type == "video" && n-- == 0)
            return VideoStreamPlace{t.low ? t.low->vid.get() : nullptr, t.framerate, t.pixel_width, t.pixel_height};
    return std::nullopt;
}
Aud* audio_place(const FileinfoMkv& f, int64_t n) {
    for (const MkvTrack& t : f.tracks)
        if (t.track_type == "audio" && n-- == 0)
            return t.low ? t.low->aud.get() : nullptr;
    return nullptr;
}

std::optional<VideoStreamPlace> video_place(const FileinfoMp4& f, int64_t n) {
    for (const Mp4Track& t : f.tracks)
        if (t.type == "vide" && n-- == 0)
            return VideoStreamPlace{t.vid.get(), t.framerate, t.width, t.height};
    return std::nullopt;
}
Aud* audio_place(const FileinfoMp4& f, int64_t n) {
    for (const Mp4Track& t : f.tracks)
        if (t.type == "soun" && n-- == 0)
            return t.aud.get();
    return nullptr;
}

// The script's width and height are numbers; a picture size is whole.
std::optional<int64_t> whole(const std::optional<Rational>& x) {
    // An absent value stays absent; otherwise to_int64 decides the whole number.
    return x ? x->to_int64() : std::nullopt;
}
std::optional<VideoStreamPlace> video_place(const FileinfoFlv& f, int64_t n) {
    // The FLV result holds a single Vid and Aud, so only stream 0 exists.
    if (n != 0)
        return std::nullopt;
    return VideoStreamPlace{f.vid.get(), f.framerate, whole(f.width), whole(f.height)};
}
Aud* audio_place(const FileinfoFlv& f, int64_t n) { return n == 0 ? f.aud.get() : nullptr; }

}  // namespace

std::optional<VideoStream> checked_video_stream(const VideoStreamPlace& place) {
    // A missing length counts as 0, so a stream without a length or with no frames is unusable.
    if (!place.vid || !place.vid->is_open() || place.vid->length().value_or(0) <= 0)
        return std::nullopt;
    return VideoStream{place.vid, place.fps.value_or(Rational(25)), place.width, place.height};
}

std::optional<VideoStream> stream_video(const AnalysisState& state, int64_t n) {
    // Negative numbers are refused once here, not in each place function.
    if (n < 0)
        return std::nullopt;
    auto place = std::visit([n](const auto& f) { return video_place(f, n); }, state.fileinfo);
    if (!place)
        return std::nullopt;
    return checked_video_stream(*place);
}

std::optional<VideoStream> stream_video_complete(const AnalysisState& state, int64_t n) {
    if (!state.complete)
        return std::nullopt;
    return stream_video(state, n);
}

bool stream_has_avc(const AnalysisState& state) {
    // Only streams 0 .. state.video-1 are asked; one that fails the check is passed over.
    for (int64_t n = 0; n < state.video; ++n)
        if (auto stream = stream_video(state, n); stream && stream->vid->codec() == VidCodec::h264)
            return true;
    return false;
}

std::vector<AudioTrack> stream_audio_list(const AnalysisState& state) {
    std::vector<AudioTrack> tracks;
    // k is 1-based and audio_place gets k-1. Skipped streams are not renumbered: if stream 2 of 3
    // has no format, the list holds tracks 1 and 3.
    for (int64_t k = 1; k <= state.audio; ++k) {
        Aud* aud = std::visit([k](const auto& f) { return audio_place(f, k - 1); }, state.fileinfo);
        if (!aud)
            continue;
        if (auto format = aud->format())
            tracks.push_back({k, aud, *format});
    }
    return tracks;
}

}  // namespace quarvelin
