/*
 * Wraps the AVI reader for the analysis: every accessor first checks that the reader is still
 * owned and answers nullopt (or nullptr, false) after close(). The audio accessors answer for one
 * track, found through track() from the reader's current_audio_track, which only set_audio_track()
 * changes. Rates, delays and fps are built as exact Rationals from the stream header's scale, rate
 * and start, with a zero divisor giving nullopt. avi_read_text reads a JUNK payload, finds its
 * shortest repeating unit with repeat_unit, and keeps that unit only when it passes a text test.
 */
#include "analysis/avi.h"

#include <algorithm>
#include <vector>

namespace quarvelin {

// A null reader covers every failure avilib_open reports; the private constructor then takes
// ownership of the reader.
std::optional<Avi> Avi::open(const std::string& path, bool read_index) {
    auto reader = avilib_open(path, read_index);
    if (!reader)
        return std::nullopt;
    return Avi(std::move(reader));
}

std::string Avi::to_string() const { return is_open() ? "#avi#" : "#avi (closed)#"; }

const AviTrack* Avi::track() const {
    if (!reader_)
        return nullptr;
    // current_audio_track is 0 after opening, and set_audio_track only ever moves it to a value
    // within 0 .. audio_track_count - 1.
    return &reader_->tracks[static_cast<size_t>(reader_->current_audio_track)];
}

std::optional<int64_t> Avi::width() const {
    if (!reader_)
        return std::nullopt;
    return reader_->width;
}

std::optional<int64_t> Avi::height() const {
    if (!reader_)
        return std::nullopt;
    return reader_->height;
}

bool Avi::has_index() const { return reader_ && reader_->video_index.has_value(); }

bool Avi::set_audio_track(int64_t n) {
    if (!reader_ || n < 0 || n >= reader_->audio_track_count)
        return false;
    reader_->current_audio_track = static_cast<int32_t>(n);
    return true;
}

std::optional<int64_t> Avi::audio_tracks() const {
    if (!reader_)
        return std::nullopt;
    return reader_->audio_track_count;
}

std::optional<int64_t> Avi::audio_format() const {
    if (auto* t = track())
        return t->format_tag;
    return std::nullopt;
}

std::optional<Rational> Avi::audio_delay() const {
    auto* t = track();
    if (!t || t->stream_rate == 0)
        return std::nullopt;
    // For example, start 2, scale 1152 and rate 48000 give 2 x 1152 / 48000 = 0.048 s.
    return Rational(t->stream_start) * Rational(t->stream_scale) / Rational(t->stream_rate);
}

std::optional<int64_t> Avi::audio_chunks() const {
    if (auto* t = track())
        return t->chunks;
    return std::nullopt;
}

std::optional<int64_t> Avi::audio_chunk_position(int64_t i) const {
    auto* t = track();
    if (!t || i < 0 || i >= static_cast<int64_t>(t->index.size()))
        return std::nullopt;
    return t->index[static_cast<size_t>(i)].position;
}

std::optional<int64_t> Avi::audio_chunk_size(int64_t i) const {
    auto* t = track();
    if (!t || i < 0 || i >= static_cast<int64_t>(t->index.size()))
        return std::nullopt;
    return t->index[static_cast<size_t>(i)].length;
}

std::optional<int64_t> Avi::audio_bytes() const {
    if (auto* t = track())
        return t->total_bytes;
    return std::nullopt;
}

std::optional<int64_t> Avi::audio_channels() const {
    if (auto* t = track())
        return t->channels;
    return std::nullopt;
}

std::optional<int64_t> Avi::audio_rate() const {
    if (auto* t = track())
        return t->sample_rate;
    return std::nullopt;
}

std::optional<bool> Avi::audio_vbr() const {
    if (auto* t = track())
        return t->vbr;
    return std::nullopt;
}

std::optional<Rational> Avi::audio_stream_fps() const {
    auto* t = track();
    if (!t || t->stream_scale == 0)
        return std::nullopt;
    return Rational(t->stream_rate) / Rational(t->stream_scale);
}

std::optional<int64_t> Avi::audio_kbps() const {
    if (auto* t = track())
        return t->kbps;
    return std::nullopt;
}

std::optional<int64_t> Avi::audio_stream_rate() const {
    if (auto* t = track())
        return t->stream_rate;
    return std::nullopt;
}

// Only the first audio_track_count tracks are searched, and the first one with a matching stream
// number wins.
const AviTrack* Avi::audio_track_of_stream(int64_t stream) const {
    if (!reader_)
        return nullptr;
    for (int32_t k = 0; k < reader_->audio_track_count; ++k)
        if (reader_->tracks[static_cast<size_t>(k)].stream_number == stream)
            return &reader_->tracks[static_cast<size_t>(k)];
    return nullptr;
}

std::optional<std::string> Avi::video_fourcc() const {
    if (!reader_)
        return std::nullopt;
    return reader_->compressor2;
}

std::optional<Rational> Avi::video_delay() const {
    if (!reader_ || reader_->video_rate == 0)
        return std::nullopt;
    return Rational(reader_->video_start) * Rational(reader_->video_scale) / Rational(reader_->video_rate);
}

std::optional<int64_t> Avi::video_frames() const {
    if (!reader_)
        return std::nullopt;
    return reader_->video_frames;
}

std::optional<int64_t> Avi::keyframe_count() const {
    if (!reader_)
        return std::nullopt;
    auto stats = avilib_keyframe_stats(*reader_);
    // Without a video index the stats are absent, so an open file answers -1 here rather than
    // nullopt.
    return stats ? stats->count : -1;
}

std::optional<int64_t> Avi::video_chunk_position(int64_t i) const {
    if (!reader_ || !reader_->video_index || i < 0 || i >= static_cast<int64_t>(reader_->video_index->size()))
        return std::nullopt;
    return (*reader_->video_index)[static_cast<size_t>(i)].position;
}

std::optional<int64_t> Avi::video_chunk_size(int64_t i) const {
    if (!reader_ || !reader_->video_index || i < 0 || i >= static_cast<int64_t>(reader_->video_index->size()))
        return std::nullopt;
    return (*reader_->video_index)[static_cast<size_t>(i)].length;
}

std::optional<int64_t> Avi::video_bytes() const {
    if (!reader_)
        return std::nullopt;
    return reader_->total_video_bytes;
}

std::optional<Rational> Avi::video_fps() const {
    if (!reader_ || reader_->video_scale == 0)
        return std::nullopt;
    return Rational(reader_->video_rate) / Rational(reader_->video_scale);
}

std::optional<Rational> Avi::video_kbps() const {
    if (!reader_ || reader_->video_frames == 0 || reader_->video_scale == 0)
        return std::nullopt;
    // Bytes per frame times frames per second (rate / scale) gives bytes per second, and / 125
    // turns that into kbit/s. For example, 1,250,000 bytes over 100 frames at rate 25 and scale 1
    // give 12500 x 25 / 125 = 2500.
    return Rational(reader_->total_video_bytes) / Rational(reader_->video_frames) / Rational(reader_->video_scale) /
           Rational(125) * Rational(reader_->video_rate);
}

std::optional<int64_t> Avi::keyint_min() const {
    if (!reader_)
        return std::nullopt;
    if (auto stats = avilib_keyframe_stats(*reader_))
        return stats->min_interval;
    return std::nullopt;
}

std::optional<int64_t> Avi::keyint_max() const {
    if (!reader_)
        return std::nullopt;
    if (auto stats = avilib_keyframe_stats(*reader_))
        return stats->max_interval;
    return std::nullopt;
}

std::optional<bool> Avi::is_keyframe(int64_t i) const {
    if (!reader_ || !reader_->video_index || i < 0 || i >= static_cast<int64_t>(reader_->video_index->size()))
        return std::nullopt;
    return avi_is_keyframe_flags((*reader_->video_index)[static_cast<size_t>(i)].flags);
}

namespace {

// The shortest unit p (from 2) at which the payload repeats, by the rule
// that only the first copies are compared: with c = n / p whole copies, p is
// taken outright when c <= 2; otherwise copies 1 .. min(4, c - 2) must equal
// copy 0. Copies 1 .. m equal copy 0 exactly when the first (m + 1) p bytes
// have period p, that is when the Z value at p (the longest prefix that
// starts again at p) is at least m p; computing the Z values in order and
// stopping at the first p taken keeps this linear in n.
std::optional<size_t> repeat_unit(const std::vector<uint8_t>& s) {
    const size_t n = s.size();
    // Slots 0 and 1 exist up front, so the value pushed for each p lands at index p.
    std::vector<uint32_t> z(2, 0);
    size_t box_left = 0, box_right = 0;  // s[box_left, box_right) == s[0, box_right - box_left)
    auto z_at = [&](size_t i) {
        size_t len = 0;
        // Inside the box, s[i, box_right) repeats s[i - box_left, ...), so the earlier Z value
        // there is a lower bound. It is capped at the box edge, and the loop below extends it.
        if (i < box_right)
            len = std::min<size_t>(box_right - i, z[i - box_left]);
        while (i + len < n && s[len] == s[i + len])
            ++len;
        if (i + len > box_right) {
            box_left = i;
            box_right = i + len;
        }
        return len;
    };
    // z[1] is needed even though p starts at 2, because the box reuse can look it up.
    z[1] = static_cast<uint32_t>(z_at(1));
    // For any n of 4 or more, p = n / 2 leaves copies = 2 and is taken, so a unit is always found.
    // nullopt comes only for n below 4.
    for (size_t p = 2; p <= n / 2; ++p) {
        z.push_back(static_cast<uint32_t>(z_at(p)));
        size_t copies = n / p;
        // Example: n = 12 and "abcabcabcabc". At p = 2 there are 6 copies, so z[2] (0) must reach
        // 8, and it fails. At p = 3 there are 4 copies, so z[3] (9) must reach 2 x 3, and 3 is
        // returned.
        if (copies <= 2)
            return p;
        size_t compared = std::min<size_t>(4, copies - 2);
        if (z[p] >= compared * p)
            return p;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> avi_read_text(FileReader& file, uint64_t n) {
    // 0xFFFFFFFF is the largest size a 32-bit chunk header can declare.
    if (n < 4 || n > 0xFFFFFFFFu)
        return std::nullopt;
    std::vector<uint8_t> bytes;
    if (!file.read_into(bytes, n))
        return std::nullopt;
    auto unit = repeat_unit(bytes);
    if (!unit)
        return std::nullopt;
    // Only one copy of the unit is kept; the later copies are not checked beyond what repeat_unit
    // compared.
    std::string text(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(*unit));
    size_t counted = 0, printable = 0;
    bool has_non_blank = false;
    for (char& ch : text) {
        auto b = static_cast<uint8_t>(ch);
        // NUL padding becomes a blank and is left out of both counts, so it is trimmed off the end
        // below.
        if (b == 0) {
            ch = ' ';
            continue;
        }
        // Any control byte, DEL, or byte from 0x80 to 0xA0 rejects the whole unit.
        if (b < 0x20 || (b >= 0x7F && b <= 0xA0))
            return std::nullopt;
        ++counted;
        if (b <= 0x7E)
            ++printable;
        if (b != ' ')
            has_non_blank = true;
    }
    // More than half of the counted bytes above 0xA0 rejects the unit. "AB\xE9" counts 3 bytes
    // with 2 printable, and 3 <= 4 keeps it. A unit of only blanks and NULs is rejected too.
    if (counted > 2 * printable || !has_non_blank)
        return std::nullopt;
    // has_non_blank guarantees a non-blank byte exists, so the find never returns npos here.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

}  // namespace quarvelin
