// The result of analysing a Matroska or WebM file, as the Matroska walker
// leaves it for the report: the segment information, one entry per track
// in ascending track number with the stream object the walker fed, and the
// element ids it did not know.
//
// Attachments are described, never loaded: their bytes stay in the file at
// the recorded span. Chapters are kept in the normalised form the report
// shows (start and end in seconds, sorted unless the edition is ordered).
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

    // The codec private data still to be handed to the stream object before
    // the track's first block (H.264, MPEG-4 ASP and AAC tracks).
    std::optional<MkvFileSpan> pending_private;
    // The bytes header stripping removed from the front of every frame.
    std::optional<std::vector<uint8_t>> stripped_header;
    // The frames are compressed or encrypted in a way the walker does not
    // undo: they are counted but never fed.
    bool undecodable = false;
};

// One TrackEntry that had a TrackNumber.
struct MkvTrack {
    uint64_t number = 0;                    // TrackNumber
    std::optional<uint64_t> uid;            // TrackUID, when 1 to 8 bytes
    std::optional<std::string> track_type;  // "video", "audio", "complex", "logo", "subtitle", "button", "control"
    std::optional<std::string> codec_id;    // trimmed
    std::optional<std::string> name;        // trimmed
    std::string language = "eng";
    std::optional<std::string> codec_name;
    bool flag_enabled = true;
    bool flag_default = true;
    bool flag_forced = false;
    bool flag_lacing = false;
    int64_t min_cache = 0;
    std::optional<uint64_t> max_cache;
    std::optional<uint64_t> default_duration;  // nanoseconds per frame
    std::optional<Rational> track_timecode_scale;
    std::optional<uint64_t> attachment_link;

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
    // A V_MS/VFW/FOURCC track's BITMAPINFOHEADER biCompression.
    std::optional<std::string> fourcc;
    // Sorted by descending order.
    std::vector<MkvContentEncoding> content_encodings;

    std::optional<MkvTrackLow> low;
};

// One ChapterDisplay.
struct MkvChapterDisplay {
    std::optional<std::string> title;  // ChapString
    std::string language = "eng";      // ChapLanguage
    std::optional<std::string> country;
};

// One ChapterAtom. The walker reads the times in nanoseconds; chapter
// normalisation turns them into start and end in seconds.
struct MkvChapterAtom {
    std::optional<uint64_t> uid;
    bool hidden = false;
    bool enabled = true;
    uint64_t time_start = 0;               // ChapterTimeStart, nanoseconds
    std::optional<uint64_t> time_end;      // ChapterTimeEnd, nanoseconds
    Rational start;                        // seconds, after normalisation
    std::optional<Rational> end;           // seconds, after normalisation
    std::vector<uint64_t> track_numbers;   // ChapterTrackNumber
    std::vector<MkvChapterDisplay> displays;
    std::vector<MkvChapterAtom> children;  // nested atoms
};

struct MkvEdition {
    std::optional<uint64_t> uid;
    bool hidden = false;
    bool is_default = false;
    bool ordered = false;
    std::vector<MkvChapterAtom> chapters;
};

// One AttachedFile: its description and where its bytes are.
struct MkvAttachment {
    std::optional<std::string> file_name;
    std::optional<std::string> mime_type;
    std::optional<std::string> description;
    std::optional<uint64_t> uid;
    std::optional<MkvFileSpan> data;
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

    // The EBML header, with the format's defaults.
    uint64_t ebml_version = 1;
    uint64_t ebml_read_version = 1;
    uint64_t ebml_max_id_length = 4;
    uint64_t ebml_max_size_length = 8;
    std::string doc_type = "matroska";
    uint64_t doc_type_version = 1;
    uint64_t doc_type_read_version = 1;

    bool multisegment = false;  // a second Segment followed the first (and was not read)

    // The segment information.
    std::optional<uint64_t> segment_uid;  // each only when 1 to 8 bytes long
    std::optional<uint64_t> prev_uid;
    std::optional<uint64_t> next_uid;
    std::optional<std::string> segment_filename;
    std::optional<std::string> prev_filename;
    std::optional<std::string> next_filename;
    std::optional<std::string> title;
    uint64_t timecode_scale = 1000000;  // nanoseconds per timecode unit
    // Segment duration in seconds: Duration x TimeCodeScale / 10^9.
    std::optional<Rational> duration;
    std::optional<Date> date_utc;
    std::optional<std::string> muxing_app;
    std::optional<std::string> writing_app;

    // TrackEntries counted by TrackType, with or without a TrackNumber.
    int64_t video = 0;
    int64_t audio = 0;
    int64_t complex = 0;
    int64_t logo = 0;
    int64_t subtitle = 0;
    int64_t button = 0;
    int64_t control = 0;

    std::vector<MkvTrack> tracks;  // ascending by number
    std::vector<MkvAttachment> attachments;  // in file order
    std::vector<MkvEdition> editions;        // in file order
    std::vector<MkvUnknownId> unknown_ids;   // in the order first met

    // The track whose stream object writes the extracted audio, when this
    // analysis is an extraction.
    std::optional<uint64_t> extraction_track;
    Aud* extraction_aud() const {
        for (const MkvTrack& t : tracks)
            if (extraction_track && t.number == *extraction_track && t.low)
                return t.low->aud.get();
        return nullptr;
    }
};

}  // namespace quarvelin
