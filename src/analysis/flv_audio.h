// The audio tags of an FLV file: the first one names the audio format and
// its sampling parameters; for MP3 and AAC it also opens the Aud that every
// audio tag's payload is then fed to, and during an audio extraction that
// Aud writes the track. Other formats are named but not analysed.
#pragma once

#include "analysis/fileinfo_flv.h"
#include "analysis/file_reader.h"
#include "analysis/sample_feed.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quarvelin {

// What the FLV walker lends the audio-tag reader.
struct FlvAudioTag {
    FileReader& file;  // positioned at the first byte of the tag data
    int64_t size;      // the tag data the file holds
    // Set by the first audio tag (true from the start when the header
    // announced no audio: then no format is named and no Aud opened).
    bool& audio_seen;
    SampleFeed& feed;
    std::vector<uint8_t>& config;  // reused for AudioSpecificConfig bytes
    // During an extraction: where the track goes.
    const std::string* output = nullptr;
    bool skip_garbage = false;
};

// The name of an FLV sound format (bits 7 to 4 of the first byte).
std::string flv_sound_format_name(int format);

// One audio tag. False for an empty tag, an extraction target that cannot
// be opened, a tag whose bytes cannot be read, or an AudioSpecificConfig the
// Aud refuses; the names stored in info stay.
[[nodiscard]] bool parse_flv_audio(FlvAudioTag& tag, FileinfoFlv& info);

}  // namespace quarvelin
