// How the walkers hand one sample of a container (an MP4 sample, a frame
// of a Matroska block, the body of an FLV tag) to its stream object.
//
// Every walker of the Matroska, MP4 and FLV formats feeds through these two
// functions, so how much of a sample is read from the file is decided in one
// place: today the whole sample is read into the walker's reused buffer and
// parsed where it lies; a stream whose parser needs only some of the bytes
// (length-prefixed H.264, raw AAC frames) can be fed from fewer reads here
// without the walkers changing.
#pragma once

#include "analysis/file_reader.h"
#include "streams/audio.h"
#include "streams/vid.h"

#include <cstdint>
#include <span>
#include <vector>

namespace quarvelin {

// What a walker keeps between samples: the buffer the samples are read into
// (its capacity is kept, so a walk allocates only when a sample is larger
// than every earlier one).
struct SampleFeed {
    std::vector<uint8_t> buffer;
};

// The sample of size bytes at the file's position, after prefix (bytes a
// container stripped from every frame, Matroska header stripping), as one
// counted video frame. False only when the file cannot give the bytes (the
// sample runs past the end); a frame the parser refuses leaves its error in
// the Vid and is no failure here. On success the file stands after the
// sample.
[[nodiscard]] bool feed_video_sample(FileReader& file, int64_t size, Vid& vid, SampleFeed& feed,
                                     std::span<const uint8_t> prefix = {});

// The same for an audio stream object: prefix, then size bytes, as one chunk.
[[nodiscard]] bool feed_audio_sample(FileReader& file, int64_t size, Aud& aud, SampleFeed& feed,
                                     std::span<const uint8_t> prefix = {});

}  // namespace quarvelin
