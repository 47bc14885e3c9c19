#include "analysis/avi_reader.h"

#include "analysis/bounded_read.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace quarvelin {

namespace {

constexpr const char* error_texts[] = {
    "avilib - No Error",
    "avilib - AVI file size limit reached",
    "avilib - Error opening AVI file",
    "avilib - Error reading from AVI file",
    "avilib - Error writing to AVI file",
    "avilib - Error writing index (file may still be useable)",
    "avilib - Error closing AVI file",
    "avilib - Operation (read/write) not permitted",
    "avilib - Out of memory (malloc failed)",
    "avilib - Not an AVI file",
    "avilib - AVI file has no header list (corrupted?)",
    "avilib - AVI file has no MOVI list (corrupted?)",
    "avilib - AVI file has no video data",
    "avilib - operation needs an index",
    "avilib - destination buffer is too small",
    "avilib - Unkown Error",
};

char lower(uint8_t c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c); }

// Chunk ids compare without regard to case: some writers put "RIFF" or the
// stream tags in lower case.
bool id_equal(const uint8_t* id, std::string_view expected, size_t n) {
    if (expected.size() < n)
        return false;
    for (size_t k = 0; k < n; ++k)
        if (lower(id[k]) != lower(static_cast<uint8_t>(expected[k])))
            return false;
    return true;
}

bool id_is(const uint8_t* id, std::string_view expected) { return id_equal(id, expected, 4); }

// A four-character code as a C string would read it: cut at the first NUL.
std::string fourcc_text(const uint8_t* p) {
    size_t n = 0;
    while (n < 4 && p[n] != 0)
        ++n;
    return std::string(reinterpret_cast<const char*>(p), n);
}

// The stream number as the chunk ids write it: at least two decimal digits.
// A number of 100 or more gives a longer tag, which no four-character chunk
// id matches.
std::string stream_digits(int32_t number) {
    std::string digits = std::to_string(number);
    return digits.size() < 2 ? "0" + digits : digits;
}

uint64_t padded(uint32_t size) { return static_cast<uint64_t>(size) + (size & 1u); }

enum class StreamKind { none, video, audio };

enum class ParseEnd { complete, early };

class Opener {
public:
    explicit Opener(AviReader& reader) : r_(reader) {}

    AviError run(const std::string& path, bool read_index);

private:
    AviError scan_top_level();
    // ParseEnd::early: the header list asked to stop at once (an
    // interleaved DV stream); the reader is returned as it is.
    ParseEnd walk_header_list();
    void read_strh(const uint8_t* p, uint64_t size, int64_t file_position);
    void read_strf(const uint8_t* p, uint64_t size, int64_t file_position);
    static AviSuperIndex read_indx(const uint8_t* p, uint64_t size);
    AviError build_index();
    void build_idx1_index(bool absolute);
    void build_odml_index();
    void rescan_movi();
    // Appends make(position, dwSize) for each entry of the standard indexes
    // the super index points at.
    template <typename Add>
    void read_standard_indexes(const AviSuperIndex& super, std::vector<Add>& out,
                               Add (*make)(int64_t position, uint32_t size));

    AviReader& r_;
    std::vector<uint8_t> header_list_;
    int64_t header_list_offset_ = 0;
    bool has_header_list_ = false;
    std::vector<uint8_t> idx1_;
    bool has_idx1_ = false;
    StreamKind last_kind_ = StreamKind::none;
    int32_t stream_counter_ = 0;
    int32_t audio_track_ = 0;
    bool video_header_seen_ = false;
    bool video_format_seen_ = false;
    // Index entries still allowed to be read. Every entry of a valid file
    // stands for a chunk of at least 8 bytes (its header) and occupies 8 bytes
    // of index, so no valid file has more than size / 16 of them; this keeps
    // super indexes that point many times at the same standard index from
    // multiplying the work and the memory.
    int64_t entry_budget_ = 0;
};

AviError Opener::run(const std::string& path, bool read_index) {
    if (!r_.file.open(path))
        return AviError::open;
    entry_budget_ = r_.file.size() / 16;
    uint8_t head[12];
    if (!r_.file.read_exact(head, sizeof head))
        return AviError::read;
    if (!id_is(head, "RIFF") || !id_is(head + 8, "AVI "))
        return AviError::not_avi;
    if (AviError e = scan_top_level(); e != AviError::none)
        return e;
    if (!has_header_list_)
        return AviError::no_header_list;
    if (r_.movi_start == 0)
        return AviError::no_movi;
    if (walk_header_list() == ParseEnd::early)
        return AviError::none;
    header_list_ = {};
    if (!video_header_seen_ || !video_format_seen_)
        return AviError::no_video;

    r_.video_tag = stream_digits(r_.video_stream_number) + "db";
    // Each audio track's chunks carry its own stream number, whatever streams
    // (video, text, a second video) come before it.
    for (int32_t k = 0; k < r_.audio_track_count; ++k)
        r_.tracks[k].chunk_tag = stream_digits(r_.tracks[k].stream_number) + "wb";
    r_.current_audio_track = 0;
    if (!r_.file.seek(r_.movi_start) || !read_index)
        return AviError::none;
    return build_index();
}

AviError Opener::scan_top_level() {
    // From the end of the RIFF header to the end of the file, whatever the
    // RIFF size says. Every step moves forward by at least the 8-byte header.
    while (true) {
        uint8_t header[8];
        if (!r_.file.read_exact(header, sizeof header))
            return AviError::none;
        uint32_t size = le32(header + 4);
        uint64_t body = padded(size);
        if (id_is(header, "LIST") && size >= 4) {
            uint8_t type[4];
            if (!r_.file.read_exact(type, sizeof type))
                return AviError::read;
            uint64_t rest = body - 4;
            if (id_is(type, "hdrl")) {
                if (rest > static_cast<uint64_t>(r_.file.remaining()))
                    return AviError::read;
                header_list_offset_ = r_.file.position();
                if (!r_.file.read_into(header_list_, rest))
                    return AviError::read;
                has_header_list_ = true;
                continue;
            }
            if (id_is(type, "movi"))
                r_.movi_start = r_.file.position();
            if (!r_.file.skip(static_cast<int64_t>(rest)))
                return AviError::none;
        } else if (id_is(header, "idx1")) {
            // An idx1 cut short by the end of the file is dropped, as if the
            // file had none.
            if (body > static_cast<uint64_t>(r_.file.remaining()) || !r_.file.read_into(idx1_, body)) {
                idx1_.clear();
                has_idx1_ = false;
                r_.idx1_entries = 0;
                return AviError::none;
            }
            has_idx1_ = true;
            r_.idx1_entries = static_cast<int64_t>(body / 16);
        } else {
            // Also a LIST too short to hold its type: skipped as a plain chunk.
            if (!r_.file.skip(static_cast<int64_t>(body)))
                return AviError::none;
        }
    }
}

ParseEnd Opener::walk_header_list() {
    const uint64_t length = header_list_.size();
    const uint8_t* base = header_list_.data();
    // Lists are entered, not recursed into: their headers are stepped over
    // and their chunks read in order. A chunk runs at most to the end of the
    // innermost list that holds it, as the AVI walker cuts it, so a size
    // damaged in one stream's list cannot step over the streams after it
    // and both count the same streams. The header list's chunks are at
    // depth 2 from the file (RIFF AVI, LIST hdrl); a list that would nest
    // deeper than the walker goes is skipped whole.
    std::array<uint64_t, avi_max_list_depth - 2> list_ends{};
    size_t open_lists = 0;
    uint64_t i = 0;
    while (true) {
        const uint64_t end = open_lists > 0 ? list_ends[open_lists - 1] : length;
        // A chunk needs more than its 8-byte header left in its list.
        if (end - i <= 8) {
            if (open_lists == 0)
                break;
            i = end;
            --open_lists;
            continue;
        }
        const uint8_t* chunk = base + i;
        const uint32_t declared = le32(chunk + 4);
        const uint64_t chunk_end = std::min<uint64_t>(i + 8 + padded(declared), end);
        const uint64_t size = std::min<uint64_t>(declared, chunk_end - i - 8);
        if (id_is(chunk, "LIST")) {
            // A list with no room for its type is skipped like any chunk.
            if (chunk_end - i - 8 >= 4 && open_lists < list_ends.size()) {
                list_ends[open_lists++] = chunk_end;
                i += 12;
            } else {
                i = chunk_end;
            }
            continue;
        }
        const uint8_t* p = chunk + 8;
        int64_t file_position = header_list_offset_ + static_cast<int64_t>(i) + 8;
        if (id_is(chunk, "strh")) {
            if (size >= 4 && (id_is(p, "iavs")))
                return ParseEnd::early;
            read_strh(p, size, file_position);
        } else if (id_is(chunk, "strf")) {
            read_strf(p, size, file_position);
        } else if (id_is(chunk, "dmlh")) {
            if (size >= 4)
                r_.total_frames = le32(p);
        } else if (id_is(chunk, "indx")) {
            if (size >= 24 && last_kind_ == StreamKind::video) {
                r_.video_super_index = read_indx(p, size);
                r_.odml = true;
            } else if (size >= 24 && last_kind_ == StreamKind::audio) {
                r_.tracks[audio_track_].super_index = read_indx(p, size);
            }
        } else if (!id_is(chunk, "JUNK") && !id_is(chunk, "strn") && !id_is(chunk, "vprp")) {
            last_kind_ = StreamKind::none;
        }
        i = chunk_end;
    }
    return ParseEnd::complete;
}

void Opener::read_strh(const uint8_t* p, uint64_t size, int64_t file_position) {
    int32_t number = stream_counter_++;
    // fccType to dwSampleSize: a shorter header still counts as a stream (the
    // chunk numbers in movi count it) but says nothing.
    if (size < 48) {
        last_kind_ = StreamKind::none;
        return;
    }
    uint32_t scale = le32(p + 20), rate = le32(p + 24), start = le32(p + 28), length = le32(p + 32);
    if (id_is(p, "vids") && !video_header_seen_) {
        video_header_seen_ = true;
        r_.compressor = fourcc_text(p + 4);
        r_.video_strh_offset = file_position;
        r_.video_scale = scale;
        r_.video_rate = rate;
        r_.fps = scale != 0 ? static_cast<double>(rate) / scale : 0;
        r_.video_start = start;
        r_.video_frames = length;
        r_.video_stream_number = number;
        last_kind_ = StreamKind::video;
    } else if (id_is(p, "auds") && r_.audio_track_count < avi_max_audio_tracks) {
        audio_track_ = r_.audio_track_count++;
        AviTrack& track = r_.tracks[audio_track_];
        // A first figure from the header, replaced by the index: the sample
        // size is taken from the first track's format as far as it is known.
        const AviTrack& first = r_.tracks[0];
        int64_t sample_bytes = std::max<int64_t>(4, ((first.bits_per_sample + 7) / 8) * int64_t{first.channels});
        track.total_bytes = int64_t{length} * sample_bytes;
        track.stream_number = number;
        track.vbr = le32(p + 44) == 0;
        track.stream_scale = scale;
        track.stream_rate = rate;
        track.stream_start = start;
        track.strh_offset = file_position;
        last_kind_ = StreamKind::audio;
    } else {
        // Also an audio stream past the eighth: it keeps its number, so the
        // streams after it keep theirs, but it has no track, and its format
        // and index chunks are nobody's.
        last_kind_ = StreamKind::none;
    }
}

void Opener::read_strf(const uint8_t* p, uint64_t size, int64_t file_position) {
    if (last_kind_ == StreamKind::video) {
        if (size < 20)  // biSize to biCompression
            return;
        uint32_t header_size = le32(p);
        r_.bitmap_header.assign(p, p + std::min<uint64_t>(header_size, size));
        r_.width = static_cast<int32_t>(le32(p + 4));
        r_.height = static_cast<int32_t>(le32(p + 8));
        r_.video_strf_offset = file_position;
        r_.compressor2 = fourcc_text(p + 16);
        video_format_seen_ = true;
    } else if (last_kind_ == StreamKind::audio) {
        // WAVEFORMATEX: 18 bytes, then cbSize extra bytes, as far as the
        // chunk holds them.
        std::vector<uint8_t>& format = r_.wave_formats[audio_track_];
        format.assign(18, 0);
        std::memcpy(format.data(), p, std::min<uint64_t>(18, size));
        uint16_t extra = le16(format.data() + 16);
        if (extra != 0 && size > 18)
            format.insert(format.end(), p + 18, p + 18 + std::min<uint64_t>(extra, size - 18));
        AviTrack& track = r_.tracks[audio_track_];
        track.strf_offset = file_position;
        track.format_tag = le16(format.data());
        track.channels = le16(format.data() + 2);
        track.sample_rate = static_cast<int32_t>(le32(format.data() + 4));
        track.kbps = static_cast<int32_t>((le32(format.data() + 8) & 0x1FFFFFFFu) / 125);
        track.bits_per_sample = le16(format.data() + 14);
    }
}

AviSuperIndex Opener::read_indx(const uint8_t* p, uint64_t size) {
    AviSuperIndex index;
    index.fcc = "indx";
    index.chunk_size = static_cast<uint32_t>(size);
    index.longs_per_entry = le16(p);
    index.index_sub_type = p[2];
    index.index_type = p[3];
    index.entries_in_use = le32(p + 4);
    index.chunk_id = std::string(reinterpret_cast<const char*>(p + 8), 4);
    uint64_t room = (size - 24) / 16;
    uint64_t count = std::min<uint64_t>(index.entries_in_use, room);
    index.entries.reserve(count);
    for (uint64_t k = 0; k < count; ++k) {
        const uint8_t* e = p + 24 + 16 * k;
        index.entries.push_back({le64(e), le32(e + 8), le32(e + 12)});
    }
    return index;
}

AviError Opener::build_index() {
    bool usable = false, absolute = false;
    if (has_idx1_) {
        const uint8_t* first_video = nullptr;
        for (int64_t k = 0; k < r_.idx1_entries && first_video == nullptr; ++k) {
            const uint8_t* e = idx1_.data() + 16 * k;
            if (r_.video_tag.size() == 4 && id_equal(e, r_.video_tag, 3))
                first_video = e;
        }
        if (first_video == nullptr)
            return AviError::no_video;
        // Writers disagree on what dwChunkOffset counts from: the file start
        // or the "movi" list type. The first video chunk tells which.
        int64_t offset = le32(first_video + 8);
        uint32_t length = le32(first_video + 12);
        auto probe = [&](int64_t at, bool& matches) {
            uint8_t header[8];
            if (!r_.file.seek(at) || !r_.file.read_exact(header, sizeof header))
                return false;
            matches = id_equal(header, std::string_view(reinterpret_cast<const char*>(first_video), 4), 4) &&
                      le32(header + 4) == length;
            return true;
        };
        bool matches = false;
        if (!probe(offset, matches))
            return AviError::read;
        if (matches) {
            usable = absolute = true;
        } else {
            if (!probe(offset + r_.movi_start - 4, matches))
                return AviError::read;
            usable = matches;
        }
    }
    if (r_.odml)
        build_odml_index();
    else if (usable)
        build_idx1_index(absolute);
    idx1_ = {};
    return AviError::none;
}

void Opener::build_idx1_index(bool absolute) {
    const int32_t tracks = r_.audio_track_count;
    auto track_of = [&](const uint8_t* e) {
        for (int32_t k = 0; k < tracks; ++k)
            if (r_.tracks[k].chunk_tag.size() == 4 && id_equal(e, r_.tracks[k].chunk_tag, 4))
                return k;
        return -1;
    };
    auto is_video = [&](const uint8_t* e) { return r_.video_tag.size() == 4 && id_equal(e, r_.video_tag, 3); };

    int64_t video_count = 0;
    std::array<int64_t, avi_max_audio_tracks> audio_counts{};
    for (int64_t k = 0; k < r_.idx1_entries; ++k) {
        const uint8_t* e = idx1_.data() + 16 * k;
        if (is_video(e))
            ++video_count;
        else if (int32_t t = track_of(e); t >= 0)
            ++audio_counts[t];
    }
    r_.video_frames = video_count;
    std::vector<AviVideoEntry> video;
    video.reserve(static_cast<size_t>(video_count));
    for (int32_t t = 0; t < tracks; ++t) {
        r_.tracks[t].chunks = audio_counts[t];
        r_.tracks[t].index.reserve(static_cast<size_t>(audio_counts[t]));
    }

    const int64_t payload_offset = absolute ? 8 : r_.movi_start + 4;
    std::array<int64_t, avi_max_audio_tracks> running{};
    for (int64_t k = 0; k < r_.idx1_entries; ++k) {
        const uint8_t* e = idx1_.data() + 16 * k;
        int64_t position = int64_t{le32(e + 8)} + payload_offset;
        int64_t length = le32(e + 12);
        if (is_video(e)) {
            video.push_back({int64_t{le32(e + 4)}, position, length});
            r_.total_video_bytes += length;
        } else if (int32_t t = track_of(e); t >= 0) {
            r_.tracks[t].index.push_back({position, length, running[t]});
            running[t] += length;
        }
    }
    for (int32_t t = 0; t < tracks; ++t)
        r_.tracks[t].total_bytes = running[t];
    r_.video_index = std::move(video);
}

template <typename Add>
void Opener::read_standard_indexes(const AviSuperIndex& super, std::vector<Add>& out,
                                   Add (*make)(int64_t position, uint32_t size)) {
    // First the 32-byte header of each standard index, then 8 bytes per
    // entry as far as the file goes. (The super index's dwSize is no bound:
    // ffmpeg writes the whole chunk size there, its header included.) The
    // headers are read first so the index is allocated once, at its size.
    struct Part {
        int64_t entries_at;
        uint64_t count;
        uint64_t base;
    };
    std::vector<Part> parts;
    parts.reserve(super.entries.size());
    uint64_t total = 0;
    for (const AviSuperIndexEntry& entry : super.entries) {
        if (entry.offset > static_cast<uint64_t>(r_.file.size()) || !r_.file.seek(static_cast<int64_t>(entry.offset)))
            continue;
        uint8_t header[32];
        if (!r_.file.read_exact(header, sizeof header))
            continue;
        uint64_t count = std::min<uint64_t>(le32(header + 12), static_cast<uint64_t>(r_.file.remaining()) / 8);
        count = std::min<uint64_t>(count, static_cast<uint64_t>(entry_budget_));
        entry_budget_ -= static_cast<int64_t>(count);
        parts.push_back({r_.file.position(), count, le64(header + 20)});
        total += count;
    }
    out.reserve(out.size() + static_cast<size_t>(total));

    constexpr uint64_t block_entries = 1024;
    std::vector<uint8_t> block;
    for (const Part& part : parts) {
        if (!r_.file.seek(part.entries_at))
            continue;
        for (uint64_t done = 0; done < part.count;) {
            uint64_t n = std::min(block_entries, part.count - done);
            if (!r_.file.read_into(block, n * 8))
                break;
            for (uint64_t k = 0; k < n; ++k) {
                const uint8_t* e = block.data() + 8 * k;
                uint32_t offset = le32(e);
                uint32_t size = le32(e + 4);
                if (offset == 0 && (size & 0x7FFFFFFFu) == 0)
                    continue;  // an unused slot
                uint64_t position = part.base + offset;
                if (position < part.base || position > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
                    continue;  // cannot be a place in any file
                out.push_back(make(static_cast<int64_t>(position), size));
            }
            done += n;
        }
    }
}

void Opener::build_odml_index() {
    std::vector<AviVideoEntry> video;
    if (r_.video_super_index)
        read_standard_indexes<AviVideoEntry>(*r_.video_super_index, video, [](int64_t position, uint32_t size) {
            // Bit 31 of dwSize marks a frame that is not a key frame.
            return AviVideoEntry{(size & 0x80000000u) == 0 ? avi_keyframe_flag : 0, position, size & 0x7FFFFFFFu};
        });
    if (video.empty()) {
        // The super index was reserved but never filled in (a recording that
        // was cut off): find the chunks by walking movi.
        r_.odml = false;
        rescan_movi();
        return;
    }
    int64_t total = 0;
    for (const auto& e : video)
        total += e.length;
    r_.total_video_bytes = total;
    r_.video_frames = static_cast<int64_t>(video.size());
    r_.video_index = std::move(video);
    for (int32_t t = 0; t < r_.audio_track_count; ++t) {
        AviTrack& track = r_.tracks[t];
        if (!track.super_index)
            continue;  // keeps the figure from its header, and no index
        std::vector<AviAudioEntry> audio;
        read_standard_indexes<AviAudioEntry>(*track.super_index, audio, [](int64_t position, uint32_t size) {
            return AviAudioEntry{position, size & 0x7FFFFFFFu, 0};
        });
        int64_t running = 0;
        for (auto& e : audio) {
            e.bytes_before = running;
            running += e.length;
        }
        track.chunks = static_cast<int64_t>(audio.size());
        track.total_bytes = running;
        track.index = std::move(audio);
    }
}

void Opener::rescan_movi() {
    std::vector<AviVideoEntry> video;
    std::vector<AviAudioEntry>& audio = r_.tracks[0].index;
    audio.clear();
    int64_t video_bytes = 0, audio_bytes = 0;
    if (r_.file.seek(r_.movi_start)) {
        // dmlh's frame count is taken as a first size only as far as the
        // file could hold that many chunk headers, and never very large: the
        // index grows with the chunks really found.
        uint64_t room = static_cast<uint64_t>(r_.file.remaining()) / 8;
        video.reserve(static_cast<size_t>(std::min<uint64_t>({r_.total_frames, room, uint64_t{1} << 16})));
        while (video.size() < r_.total_frames) {
            int64_t at = r_.file.position();
            uint8_t header[8];
            if (!r_.file.read_exact(header, sizeof header))
                break;
            const uint8_t* id = header;
            int64_t size = le32(header + 4);
            bool video_chunk = (id[0] == '0' || id[1] == '0') && lower(id[2]) == 'd' &&
                               (lower(id[3]) == 'b' || lower(id[3]) == 'c');
            bool audio_chunk = lower(id[2]) == 'w' && lower(id[3]) == 'b' && (id[0] == '0' || id[1] == '1');
            if (video_chunk) {
                video.push_back({0, at + 8, size});
                video_bytes += size;
            } else if (audio_chunk) {
                audio.push_back({at + 8, size, audio_bytes});
                audio_bytes += size;
            } else {
                // Not a chunk header: try again 4 bytes further on.
                if (!r_.file.seek(at + 4))
                    break;
                continue;
            }
            if (!r_.file.skip(static_cast<int64_t>(padded(static_cast<uint32_t>(size)))))
                break;
        }
    }
    r_.total_video_bytes = video_bytes;
    r_.video_frames = static_cast<int64_t>(video.size());
    r_.video_index = std::move(video);
    r_.tracks[0].chunks = static_cast<int64_t>(audio.size());
    r_.tracks[0].total_bytes = audio_bytes;
    for (int32_t t = 1; t < avi_max_audio_tracks; ++t) {
        r_.tracks[t].chunks = 0;
        r_.tracks[t].index.clear();
    }
}

}  // namespace

std::string avilib_error_text(AviError error, int system_error) {
    int n = static_cast<int>(error);
    if (n < 0 || n > 15)
        n = 15;
    std::string text = error_texts[n];
    if (n >= 2 && n <= 6 && system_error != 0)
        text += std::string(" - ") + std::strerror(system_error);
    return text;
}

std::unique_ptr<AviReader> avilib_open(const std::string& path, bool read_index, AviError* error) {
    AviError result;
    std::unique_ptr<AviReader> reader;
    try {
        reader = std::make_unique<AviReader>();
        result = Opener(*reader).run(path, read_index);
    } catch (const std::bad_alloc&) {
        result = AviError::no_memory;
    } catch (const std::length_error&) {
        result = AviError::no_memory;
    }
    if (error != nullptr)
        *error = result;
    if (result != AviError::none)
        return nullptr;
    return reader;
}

std::optional<AviKeyframeStats> avilib_keyframe_stats(const AviReader& reader) {
    if (!reader.video_index)
        return std::nullopt;
    AviKeyframeStats stats;
    int64_t minimum = std::numeric_limits<uint32_t>::max();
    int64_t c = 1;
    stats.max_interval = 1;
    const auto& index = *reader.video_index;
    for (size_t k = 0; k < index.size(); ++k) {
        if (avi_is_keyframe_flags(index[k].flags)) {
            if (k > 0)
                minimum = std::min(minimum, c);
            c = 1;
            ++stats.count;
        } else {
            ++c;
            stats.max_interval = std::max(stats.max_interval, c);
        }
    }
    stats.min_interval = std::min(minimum, stats.max_interval);
    return stats;
}

}  // namespace quarvelin
