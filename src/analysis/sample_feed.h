// How the walkers hand one sample of a container (an MP4 sample, a frame
// of a Matroska block, the body of an FLV tag) to its stream object.
//
// Every walker of the Matroska, MP4 and FLV formats feeds through these two
// functions, so how much of a sample is read from the file is decided in one
// place. A complete analysis reads only what the stream objects parse:
//   - length-prefixed H.264 (the Vid was given its decoder configuration
//     record): the NAL length fields and, of each NAL unit, what its parser
//     asks for (a slice header up to its quantiser; parameter sets and SEI
//     whole); the rest of the sample is stepped over;
//   - raw AAC frames of a locked stream with no extraction running: nothing,
//     the frame is counted from its size;
//   - everything else (MPEG-4 Part 2, start-code H.264, MPEG audio, AC3,
//     DTS, an extraction): the whole sample, read into the walker's reused
//     buffer and parsed where it lies.
// The results are those of reading every sample whole; read_whole_samples
// switches the reduced reads off (tests compare the two, and
// quarvelin-dump --read-all measures what they save).
#pragma once

#include "analysis/file_reader.h"
#include "streams/audio.h"
#include "streams/vid.h"

#include <cstdint>
#include <span>
#include <vector>

namespace quarvelin {

// Process-wide: every sample is read whole when set. Off by default; a
// SampleFeed takes the value current when it is made.
void set_read_whole_samples(bool whole);
bool read_whole_samples();

// What a walker keeps between samples: the buffer the samples are read into
// (its capacity is kept, so a walk allocates only when a sample is larger
// than every earlier one).
struct SampleFeed {
    std::vector<uint8_t> buffer;
    // Every sample is read whole, as before the reduced reads existed.
    bool whole = read_whole_samples();
};

// The sample of size bytes at the file's position, after prefix (bytes a
// container stripped from every frame, Matroska header stripping), as one
// counted video frame. False only when the file cannot give the bytes (the
// sample runs past the end, or a read fails); a frame the parser refuses
// leaves its error in the Vid and is no failure here. On success the file
// stands after the sample.
[[nodiscard]] bool feed_video_sample(FileReader& file, int64_t size, Vid& vid, SampleFeed& feed,
                                     std::span<const uint8_t> prefix = {});

// The same for an audio stream object: prefix, then size bytes, as one chunk.
[[nodiscard]] bool feed_audio_sample(FileReader& file, int64_t size, Aud& aud, SampleFeed& feed,
                                     std::span<const uint8_t> prefix = {});

}  // namespace quarvelin
