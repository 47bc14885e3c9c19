// The FLV walker: checks the Flash Video header, then reads the tags in file
// order into a FileinfoFlv. Script-data tags go to the script-data reader
// (analysis/flv_script.h), video tags name the codec and, for AVC, feed a
// Vid, audio tags name the audio format and feed MP3 and AAC to an Aud
// (analysis/flv_audio.h).
//
// An ordinary analysis stops once both codecs are known and 20 video tags
// were read; a complete analysis reads every tag, and an audio extraction
// reads only the audio tags of the whole file, writing the track as it goes.
#pragma once

#include "analysis/fileinfo_flv.h"
#include "analysis/file_reader.h"

#include <functional>
#include <string>

namespace quarvelin {

struct FlvWalkOptions {
    bool complete = false;
    // An audio extraction: the file's one audio track is written to
    // audio_output, only its frames when skip_garbage is set.
    bool extraction = false;
    std::string audio_output;
    bool skip_garbage = false;
    // Called every 300 tags with the reader; false means the user aborted,
    // which ends the walk with what was read.
    std::function<bool(FileReader&)> progress;
};

// Walks the file from its start into info. True when the file is FLV, also
// after an abort; false for a wrong signature or reserved flag bits, or a
// data offset beyond the file. What was built stays in info.
[[nodiscard]] bool parse_flv(FileReader& file, const FlvWalkOptions& options, FileinfoFlv& info);

// Closes the video and the audio stream objects of info.
bool parse_flv_clean(FileinfoFlv& info);

}  // namespace quarvelin
