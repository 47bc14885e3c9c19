// The AVI handle: how the analysis and the report use the AVI reader.
//
// The driver opens it beside the AVI walker, with the index read; the report
// asks it for the frame count, whether there is an index, the video byte total
// and each audio track's chunk count and byte total; the driver takes the
// key-frame flags and the chunk sizes from it. It owns its reader: close() or
// the destructor releases the file and the indexes, after which every
// accessor answers nullopt (has_index() false, set_audio_track() false).
//
// avi_read_text, the reader of the text some writers repeat inside a JUNK
// chunk, lives here too; the AVI walker uses it.
#pragma once

#include "analysis/avi_reader.h"
#include "analysis/file_reader.h"
#include "settings/rational.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace quarvelin {

class Avi {
public:
    // nullopt when the reader fails to open the file (whatever the reason).
    [[nodiscard]] static std::optional<Avi> open(const std::string& path, bool read_index = true);

    Avi(Avi&&) noexcept = default;
    Avi& operator=(Avi&&) noexcept = default;
    Avi(const Avi&) = delete;
    Avi& operator=(const Avi&) = delete;
    ~Avi() = default;

    void close() { reader_.reset(); }
    bool is_open() const { return reader_ != nullptr; }
    // "#avi#", or "#avi (closed)#" once closed.
    std::string to_string() const;
    // The reader itself, nullptr once closed.
    const AviReader* reader() const { return reader_.get(); }

    std::optional<int64_t> width() const;
    std::optional<int64_t> height() const;
    bool has_index() const;

    // Selects the track the audio accessors answer for (0 after opening);
    // false, with nothing changed, for a number outside the tracks.
    [[nodiscard]] bool set_audio_track(int64_t n);
    std::optional<int64_t> audio_tracks() const;
    std::optional<int64_t> audio_format() const;
    // Stream start x scale / rate, in seconds; nullopt when the rate is 0.
    std::optional<Rational> audio_delay() const;
    std::optional<int64_t> audio_chunks() const;
    std::optional<int64_t> audio_chunk_position(int64_t i) const;
    std::optional<int64_t> audio_chunk_size(int64_t i) const;
    std::optional<int64_t> audio_bytes() const;
    std::optional<int64_t> audio_channels() const;
    std::optional<int64_t> audio_rate() const;
    std::optional<bool> audio_vbr() const;
    // Stream rate / scale; nullopt when the scale is 0.
    std::optional<Rational> audio_stream_fps() const;
    std::optional<int64_t> audio_kbps() const;
    std::optional<int64_t> audio_stream_rate() const;
    // The audio track whose chunks carry stream number stream (the place of
    // its stream header among all of them, as the walker numbers its
    // streams); nullptr when the reader holds none, or is closed.
    const AviTrack* audio_track_of_stream(int64_t stream) const;

    // The video strf biCompression.
    std::optional<std::string> video_fourcc() const;
    std::optional<Rational> video_delay() const;
    // Index entries when there is an index, else the stream header's length.
    std::optional<int64_t> video_frames() const;
    // -1 without a video index.
    std::optional<int64_t> keyframe_count() const;
    std::optional<int64_t> video_chunk_position(int64_t i) const;
    std::optional<int64_t> video_chunk_size(int64_t i) const;
    std::optional<int64_t> video_bytes() const;
    std::optional<Rational> video_fps() const;
    // Total video bytes / frames / scale / 125 x rate, in kbit/s.
    std::optional<Rational> video_kbps() const;
    std::optional<int64_t> keyint_min() const;
    std::optional<int64_t> keyint_max() const;
    // True when the entry's flags carry the key-frame bit and not AVIIF_LIST
    // (avi_is_keyframe_flags).
    std::optional<bool> is_keyframe(int64_t i) const;

private:
    explicit Avi(std::unique_ptr<AviReader> reader) : reader_(std::move(reader)) {}
    const AviTrack* track() const;

    std::unique_ptr<AviReader> reader_;
};

// The text that some writers fill a JUNK chunk with, repeated end to end: the
// n bytes at the file's position are read and the shortest repeating unit is
// taken, as long as it reads as text (mostly printable, no control bytes).
// nullopt when n is below 4 or above 2^32 - 1, when fewer than n bytes are
// left, or when no text is found.
std::optional<std::string> avi_read_text(FileReader& file, uint64_t n);

}  // namespace quarvelin
