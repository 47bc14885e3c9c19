// The Matroska walker: reads a Matroska or WebM file element by element
// into a FileinfoMkv (the EBML header, the segment information, the tracks,
// the attachments described but not loaded, the chapter editions, the
// element ids it does not know) and hands the blocks of the clusters to the
// tracks' stream objects: in an ordinary analysis until the block counter
// reaches 20, in a complete analysis every block, and during an audio
// extraction only the blocks of the chosen audio track.
#pragma once

#include "analysis/file_reader.h"
#include "analysis/fileinfo_mkv.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace quarvelin {

struct MkvWalkOptions {
    bool complete = false;
    // The audio track to extract, counted from 1 among the audio tracks in
    // ascending track number.
    std::optional<int64_t> audio_demux;
    // Where the extracted track goes, and whether only its frames are
    // written ("audio-saving-skip-garbage").
    std::string audio_output;
    bool skip_garbage = false;
    // Called at regular intervals of the walk with the reader; false means
    // the user aborted, which ends the walk.
    std::function<bool(FileReader&)> progress;
};

// True when the first element id of the file is the EBML header or a
// Segment; the file stands wherever the read left it.
bool mkv_probe(FileReader& file);

// Walks the whole file from its start into info. True when a Segment was
// read and the DocType is "matroska" or "webm", and, for an extraction, the
// chosen track has a stream object writing it. What was built stays in info
// for parse_mkv_clean.
[[nodiscard]] bool parse_mkv(FileReader& file, const MkvWalkOptions& options, FileinfoMkv& info);

// Closes the stream objects of info.
bool parse_mkv_clean(FileinfoMkv& info);

// After a successful walk: the video stream objects that recognised no
// bitstream are dropped.
void mkv_finish(FileinfoMkv& info);

}  // namespace quarvelin
