// The result of analysing a Matroska or WebM file, as the Matroska walker
// leaves it for the report: the segment information, one entry per track
// in ascending track number with the stream object the walker fed, and the
// element ids it did not know.
//
// Only what the report reads is declared here so far; the walker adds its
// own working fields beside these when it is written.
#pragma once

#include "analysis/file_type.h"
#include "settings/date.h"
#include "settings/rational.h"
#include "streams/audio.h"
#include "streams/vid.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quarvelin {

// One ContentEncoding of a track. The defaults are the format's.
struct MkvContentEncoding {
    uint64_t order = 0;        // ContentEncodingOrder
    uint64_t scope = 1;        // ContentEncodingScope: bit 0 frames, 1 codec private, 2 next encoding
    uint64_t type = 0;         // ContentEncodingType: 0 compression, 1 encryption
    uint64_t comp_algo = 0;    // ContentCompAlgo: 0 zlib, 1 bzlib, 2 lzo1x, 3 header stripping
    // ContentCompSettings as read (the stripped header bytes for algorithm 3).
    std::optional<std::vector<uint8_t>> comp_settings;
};

// Where a track's bytes are kept in the file without being read.
struct MkvFileSpan {
    int64_t offset = 0;  // of the payload
    int64_t size = 0;
};

// The stream object of a track and the walker's counts of its blocks. A
// video track has one even when its codec is not supported (no object,
// bytes still counted); an audio track only when its codec is analysed.
struct MkvTrackLow {
    std::unique_ptr<Vid> vid;  // null: unsupported, or found unrecognised after the walk
    std::unique_ptr<Aud> aud;
    int64_t blocks = 0;  // blocks counted for a track without an Aud
    // The block payloads, the fed codec private data and the prepended
    // stripped headers (for an Aud with header stripping, what the Aud read).
    int64_t bytes = 0;
};

// One TrackEntry that had a TrackNumber.
struct MkvTrack {
    uint64_t number = 0;                    // TrackNumber
    std::optional<std::string> track_type;  // "video", "audio", "complex", "logo", "subtitle", "button", "control"
    std::optional<std::string> codec_id;    // trimmed
    std::optional<std::string> name;        // trimmed
    std::string language = "eng";

    // Video.
    std::optional<int64_t> pixel_width;
    std::optional<int64_t> pixel_height;
    int64_t pixel_crop_bottom = 0;
    int64_t pixel_crop_top = 0;
    int64_t pixel_crop_left = 0;
    int64_t pixel_crop_right = 0;
    // The pixel size when the file gives none or 0.
    std::optional<int64_t> display_width;
    std::optional<int64_t> display_height;
    int64_t display_unit = 0;  // 0 pixels, 1 centimeters, 2 inches
    // 1000000000 / DefaultDuration, when that is above 0.
    std::optional<Rational> framerate;

    // Audio: the stored floats as exact numbers.
    Rational sampling_frequency{8000};
    // SamplingFrequency when the file gives none.
    std::optional<Rational> output_sampling_frequency;
    int64_t channels = 1;
    std::optional<int64_t> bit_depth;

    std::optional<MkvFileSpan> codec_private;
    // Sorted by descending order.
    std::vector<MkvContentEncoding> content_encodings;

    std::optional<MkvTrackLow> low;
};

// An element the walker does not know, recorded once per (id, parent, level).
struct MkvUnknownId {
    uint64_t id = 0;
    std::optional<uint64_t> parent;  // none at the top level
    int64_t level = 0;

    friend bool operator==(const MkvUnknownId&, const MkvUnknownId&) = default;
};

struct FileinfoMkv {
    static constexpr FileType type = FileType::Mkv;

    std::string doc_type = "matroska";
    bool multisegment = false;  // a second Segment followed the first (and was not read)
    // Segment duration in seconds: Duration x TimeCodeScale / 10^9.
    std::optional<Rational> duration;
    std::optional<Date> date_utc;
    std::optional<std::string> muxing_app;
    std::optional<std::string> writing_app;

    // TrackEntries counted by TrackType, with or without a TrackNumber.
    int64_t video = 0;
    int64_t audio = 0;

    std::vector<MkvTrack> tracks;  // ascending by number
    std::vector<MkvUnknownId> unknown_ids;
};

}  // namespace quarvelin
