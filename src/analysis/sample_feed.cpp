#include "analysis/sample_feed.h"

#include <algorithm>

namespace quarvelin {
namespace {

// The prefix and the sample, one after the other in the reused buffer.
bool read_sample(FileReader& file, int64_t size, SampleFeed& feed, std::span<const uint8_t> prefix) {
    if (size < 0 || size > file.remaining())
        return false;
    const size_t n = static_cast<size_t>(size);
    feed.buffer.resize(prefix.size() + n);
    std::copy(prefix.begin(), prefix.end(), feed.buffer.begin());
    return file.read_exact(feed.buffer.data() + prefix.size(), n);
}

}  // namespace

bool feed_video_sample(FileReader& file, int64_t size, Vid& vid, SampleFeed& feed, std::span<const uint8_t> prefix) {
    if (!read_sample(file, size, feed, prefix))
        return false;
    (void)vid.feed_frame(feed.buffer);
    return true;
}

bool feed_audio_sample(FileReader& file, int64_t size, Aud& aud, SampleFeed& feed, std::span<const uint8_t> prefix) {
    if (!read_sample(file, size, feed, prefix))
        return false;
    (void)aud.feed(0, feed.buffer);
    return true;
}

}  // namespace quarvelin
