// The result of analysing an MP4, QuickTime or 3GP file, as the MP4 walker
// leaves it for the report: the file-type brands, the movie header, one
// entry per "trak" box in file order with the stream object the walker fed,
// and the boxes no handler took.
//
// Beside what the report reads, a track keeps what the walker needs to feed
// it: the media duration, the codec private data's place in the file and,
// for an audio track, the Vid that holds its sample tables until it is fed.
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

// A box type as its bytes: four for ordinary boxes, sixteen for "uuid"
// boxes (the extended type).
using Mp4BoxType = std::string;

struct Mp4Track {
    std::optional<int64_t> track_id;  // tkhd track_ID
    // tkhd width and height exactly as stored: 16.16 fixed point, not
    // divided by 65536 (the report only takes ratios of them).
    std::optional<int64_t> display_width;
    std::optional<int64_t> display_height;
    std::optional<std::string> type;        // hdlr handler type as text: "vide", "soun", ...
    std::optional<std::string> name;        // hdlr name, trimmed
    std::optional<std::string> codingname;  // stsd sample entry type: "avc1", "mp4v", "mp4a", ...
    std::optional<int64_t> width;           // visual sample entry
    std::optional<int64_t> height;
    // stsz/stz2: sample count / mdhd duration; absent without a duration.
    std::optional<Rational> framerate;
    std::optional<int64_t> total_frames;  // sample count
    std::optional<int64_t> tracksize;     // sum of the sample sizes, bytes
    // tracksize / 125 / duration, kbit/s; absent without a duration.
    std::optional<Rational> bitrate;
    std::optional<Rational> duration;           // mdhd, seconds; absent when the timescale is 0
    std::optional<std::string> compressorname;  // visual sample entry, as stored
    std::optional<Rational> frequency;          // audio sample entry, Hz
    // The decoder configuration of a video track (the avcC payload, or an
    // MPEG-4 Visual decoder specific information): fed before the samples.
    std::optional<int64_t> priv_pos;
    std::optional<int64_t> priv_len;

    // The stream object fed with the samples: a Vid for a video track with
    // a decoder configuration, an Aud for MPEG audio, AC3 or AAC.
    std::unique_ptr<Vid> vid;
    std::unique_ptr<Aud> aud;
    // An audio track's sample tables while the walk runs; released once the
    // track is fed. A video track keeps its tables in vid.
    std::unique_ptr<Vid> tables;

    // Where the track's sample tables are kept, if anywhere.
    Vid* sample_tables() const { return vid ? vid.get() : tables.get(); }
};

// A box no handler took, recorded once per (type, parent, level).
struct Mp4UnknownId {
    Mp4BoxType type;
    std::optional<Mp4BoxType> parent;  // none at the top level
    int64_t level = 0;

    friend bool operator==(const Mp4UnknownId&, const Mp4UnknownId&) = default;
};

struct FileinfoMp4 {
    static constexpr FileType type = FileType::Mp4;

    // ftyp: the major brand's name, or its text (num_to_chars, bytes from
    // the file) when the brand is not a known one; absent only in a file
    // without ftyp. Then the minor version and the names of the other known
    // compatible brands, each once.
    std::optional<std::string> major_brand;
    std::optional<int64_t> minor_version;
    std::vector<std::string> compatible_brands;

    // mvhd; a time of 0 is not set and leaves its date absent.
    std::optional<Date> creation_time;
    std::optional<Date> modification_time;
    std::optional<Rational> duration;  // seconds; absent when the timescale is 0
    std::optional<int64_t> timescale;
    // The file begins with ftyp and names an ISO brand; a file that begins
    // with moov, or names none, is QuickTime (its sound descriptions have
    // versions, and a handler name may be a counted string).
    bool isomedia = false;
    // moov holds an mvex: a fragmented file, whose movie header leaves the
    // duration to the fragments (0 from ffmpeg and GStreamer).
    bool movie_extends = false;

    // Sample entries met of each kind.
    int64_t video = 0;
    int64_t audio = 0;

    std::vector<Mp4Track> tracks;  // file order
    std::vector<Mp4UnknownId> unknown_ids;

    // During an audio extraction: the stream object writing the track.
    Aud* extraction = nullptr;
};

}  // namespace quarvelin
