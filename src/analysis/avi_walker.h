// The AVI walker: reads the RIFF chunk tree of an AVI file (on its own,
// beside the AVI reader) into a FileinfoAvi, and feeds the movi chunks to
// the stream objects: in an ordinary analysis the first 20 chunks of each
// video stream and the audio interleaved with them (the preload), in a
// complete analysis everything, and during an audio extraction only the
// chunks of the chosen audio track.
#pragma once

#include "analysis/fileinfo_avi.h"
#include "analysis/file_reader.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace quarvelin {

struct AviWalkOptions {
    bool complete = false;
    // The audio track to extract, counted from 1 among the audio streams.
    std::optional<int64_t> audio_demux;
    // Where the extracted track goes, and whether only its frames are
    // written ("audio-saving-skip-garbage").
    std::string audio_output;
    bool skip_garbage = false;
    // Called at regular intervals of the movi walk with the reader; false
    // means the user aborted, which ends the walk of movi.
    std::function<bool(FileReader&)> progress;
};

// Walks the whole file from its start into info. True when the file is an
// AVI whose main header was read (info.streams is set); false when it is not
// an AVI, or its headers are unusable (see avi_walker.cpp), or the chosen
// extraction track has no stream object. What was built stays in info for
// parse_avi_clean.
[[nodiscard]] bool parse_avi(FileReader& file, const AviWalkOptions& options, FileinfoAvi& info);

// Closes the stream objects and the Avi handle of info.
bool parse_avi_clean(FileinfoAvi& info);

// What the analysis adds after a successful walk: the video stream objects
// that recognised no bitstream are dropped, and, when info.avi holds a video
// index, its key-frame statistics are computed.
void avi_finish(FileinfoAvi& info);

}  // namespace quarvelin
