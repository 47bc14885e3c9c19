// avilib: the program's read-only AVI and OpenDML reader.
//
// It opens a file, reads its header list and builds the video index and up to
// eight audio indexes (chunk positions, sizes, key-frame flags, byte totals)
// from the idx1 chunk, from the OpenDML standard indexes, or, for an OpenDML
// file whose indexes were never written, by scanning the movi list. The
// analysis uses it through the Avi handle (analysis/avi.h); the header fields
// shown in the report come from the AVI walker, which reads the chunk tree on
// its own.
//
// Every size and count in the file is checked against what is left of its
// chunk, its list and the file before it is used, so a damaged file yields a
// partial reader or an error, never a read out of bounds or an allocation
// larger than the file warrants.
#pragma once

#include "analysis/file_reader.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quarvelin {

// The reader's error numbers. Numbers 1 and 4 to 7 and 14 belong to writing
// and frame-reading operations that this reader does not have; they keep
// their numbers so the table stays the one users of the format know.
enum class AviError : int {
    none = 0,
    size_limit = 1,
    open = 2,
    read = 3,
    write = 4,
    write_index = 5,
    close = 6,
    not_permitted = 7,
    no_memory = 8,
    not_avi = 9,
    no_header_list = 10,
    no_movi = 11,
    no_video = 12,
    no_index = 13,
    buffer_too_small = 14,
    unknown = 15,
};

// "avilib - No Error", ...; for errors 2 to 6 followed by " - " and the
// system's text for system_error when it is not 0.
std::string avilib_error_text(AviError error, int system_error = 0);

// The reader keeps this many audio tracks; a file with more has the rest
// counted as streams but not read.
inline constexpr int avi_max_audio_tracks = 8;
// Lists nested deeper than this, counted from the file (RIFF AVI at 0, its
// LIST hdrl at 1, a LIST strl at 2), are skipped by the reader and the AVI
// walker alike: real files nest four levels, and the limit keeps a file
// made of nothing but list headers from nesting without end.
inline constexpr int avi_max_list_depth = 64;
// idx1 and OpenDML flag of a key frame (AVIIF_KEYFRAME), and the idx1 flag
// of an entry that names a LIST rather than a frame (AVIIF_LIST).
inline constexpr int64_t avi_keyframe_flag = 0x10;
inline constexpr int64_t avi_list_flag = 0x01;

// An index entry is a key frame when AVIIF_KEYFRAME is set and AVIIF_LIST is
// not. Other bits do not matter: some muxers write 0x12 (AVIIF_TWOCC with the
// key-frame bit) for every key frame and 0x02 for the others, and players
// seek by the key-frame bit alone.
constexpr bool avi_is_keyframe_flags(int64_t flags) {
    return (flags & avi_keyframe_flag) != 0 && (flags & avi_list_flag) == 0;
}

struct AviVideoEntry {
    int64_t flags = 0;     // idx1 dwFlags; 0x10 or 0 from an OpenDML index; 0 from a rescan
    int64_t position = 0;  // file offset of the chunk payload
    int64_t length = 0;
};

struct AviAudioEntry {
    int64_t position = 0;
    int64_t length = 0;
    int64_t bytes_before = 0;  // bytes of the track before this chunk
};

struct AviSuperIndexEntry {
    uint64_t offset = 0;  // qwOffset: file position of the standard index chunk
    uint32_t size = 0;    // dwSize
    uint32_t duration = 0;
};

// An OpenDML `indx` chunk.
struct AviSuperIndex {
    std::string fcc;  // "indx"
    uint32_t chunk_size = 0;
    uint16_t longs_per_entry = 0;
    uint8_t index_sub_type = 0;
    uint8_t index_type = 0;
    uint32_t entries_in_use = 0;  // as written; entries holds what the chunk really has room for
    std::string chunk_id;
    std::vector<AviSuperIndexEntry> entries;
};

struct AviTrack {
    int32_t format_tag = 0;
    int32_t channels = 0;
    int32_t sample_rate = 0;
    int32_t bits_per_sample = 0;
    int32_t kbps = 0;  // (nAvgBytesPerSec & 0x1FFFFFFF) / 125
    bool vbr = false;  // strh dwSampleSize 0
    uint32_t stream_rate = 0;
    int32_t stream_number = 0;  // ordinal of its strh among all strh
    int64_t total_bytes = 0;
    int64_t chunks = 0;
    std::string chunk_tag;  // stream number in two (or more) digits + "wb"
    uint32_t stream_scale = 0;
    uint32_t stream_start = 0;
    int64_t strh_offset = 0;
    int64_t strf_offset = 0;
    std::vector<AviAudioEntry> index;
    std::optional<AviSuperIndex> super_index;  // from the stream's indx
};

struct AviReader {
    FileReader file;
    int32_t width = 0, height = 0;  // video strf biWidth, biHeight
    double fps = 0;                 // dwRate / dwScale; 0 when dwScale is 0
    std::string compressor;         // video strh fccHandler
    std::string compressor2;        // video strf biCompression
    int32_t video_stream_number = 0;
    int64_t video_frames = 0;  // strh dwLength, then the number of video index entries
    std::string video_tag;     // stream number in two (or more) digits + "db"
    std::array<AviTrack, avi_max_audio_tracks> tracks;
    int64_t idx1_entries = 0;
    int64_t video_strh_offset = 0, video_strf_offset = 0;
    std::optional<std::vector<AviVideoEntry>> video_index;
    std::optional<AviSuperIndex> video_super_index;
    bool odml = false;  // the video stream has an indx
    int64_t movi_start = 0;  // file offset just after the "movi" list type
    uint32_t total_frames = 0;  // dmlh dwTotalFrames
    int64_t total_video_bytes = 0;
    uint32_t video_scale = 0, video_rate = 0, video_start = 0;
    int32_t audio_track_count = 0;  // "auds" stream headers kept, at most avi_max_audio_tracks
    int32_t current_audio_track = 0;
    std::vector<uint8_t> bitmap_header;  // the video strf, biSize bytes
    std::array<std::vector<uint8_t>, avi_max_audio_tracks> wave_formats;  // 18 + cbSize bytes
};

// Opens path and parses its headers; with read_index the indexes are built
// too. nullptr on failure, with the reason in *error when given.
[[nodiscard]] std::unique_ptr<AviReader> avilib_open(const std::string& path, bool read_index,
                                                      AviError* error = nullptr);

struct AviKeyframeStats {
    int64_t count = 0;
    int64_t min_interval = 1;  // shortest distance between key frames, in frames
    int64_t max_interval = 1;
};

// Key-frame count and intervals over the video index; nullopt (error 13 in
// the reader's terms) without a video index.
std::optional<AviKeyframeStats> avilib_keyframe_stats(const AviReader& reader);

}  // namespace quarvelin
