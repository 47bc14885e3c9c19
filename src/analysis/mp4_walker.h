// The MP4 walker: reads the box tree of an MP4, QuickTime or 3GP file into a
// FileinfoMp4 (brands, movie header, one entry per track with its sample
// description and sample tables), then feeds the samples of every track
// that has a stream object, in sample order: 20 samples of each track in an
// ordinary analysis, all of them in a complete one. During an audio
// extraction only the chosen audio track gets a stream object and is fed.
#pragma once

#include "analysis/file_reader.h"
#include "analysis/fileinfo_mp4.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace quarvelin {

struct Mp4WalkOptions {
    bool complete = false;
    // The audio track to extract, counted from 1 among the tracks whose
    // handler is "soun", whether or not they can be analysed.
    std::optional<int64_t> audio_demux;
    // Where the extracted track goes, and whether only its frames are
    // written ("audio-saving-skip-garbage").
    std::string audio_output;
    bool skip_garbage = false;
    // Called every 300 samples fed with the reader; false means the user
    // aborted, which ends the track being fed (and every later one at its
    // first report).
    std::function<bool(FileReader&)> progress;
};

// True when the file's first box is "ftyp" or "moov" and the whole box tree
// walked; false when the file is no MP4 (nothing is read past the first
// header then) or its box tree is broken. Problems of one track (no
// decoder configuration, missing tables, a sample past the end) only stop
// that track.
[[nodiscard]] bool parse_mp4(FileReader& file, const Mp4WalkOptions& options, FileinfoMp4& info);

// Closes every track's stream objects.
bool parse_mp4_clean(FileinfoMp4& info);

// The 1904-01-01 epoch of MP4 times plus seconds, in UTC; clamped to the
// years 0 to 9999.
Date mp4_date(uint64_t seconds_since_1904);

}  // namespace quarvelin
