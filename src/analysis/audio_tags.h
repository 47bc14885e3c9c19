// The tags around a raw audio stream: ID3v2 tags at the start of the file,
// one after another, and an ID3v1 tag in its last 128 bytes. They are
// metadata, not audio, however much of the file a cover picture takes.
#pragma once

#include "streams/audio.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>

namespace quarvelin {

inline constexpr size_t kId3v2HeaderBytes = 10;
inline constexpr int64_t kId3v1TagBytes = 128;

// The whole length of the ID3v2 tag whose 10-byte header this is: header,
// the syncsafe size and, when the header flags one, the 10-byte footer.
// nullopt when these bytes are no ID3v2 header.
std::optional<int64_t> id3v2_tag_length(std::span<const uint8_t, kId3v2HeaderBytes> header);

// The tags of the size-byte file, read from its start (the position is left
// anywhere). A tag that would run past the end of the file is no tag.
AudTags raw_audio_tags(std::FILE* file, int64_t size);

}  // namespace quarvelin
