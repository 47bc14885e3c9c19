#include "analysis/sample_feed.h"

#include "streams/frame_source.h"

#include <algorithm>
#include <cstring>

namespace quarvelin {
namespace {

bool whole_samples = false;

// The least read from a sample at a time: a NAL length field, the NAL
// header and a typical slice header in one read.
constexpr size_t kSamplePiece = 64;

// The prefix and the sample, one after the other in the reused buffer.
bool read_sample(FileReader& file, int64_t size, SampleFeed& feed, std::span<const uint8_t> prefix) {
    const size_t n = static_cast<size_t>(size);
    feed.buffer.resize(prefix.size() + n);
    std::copy(prefix.begin(), prefix.end(), feed.buffer.begin());
    return file.read_exact(feed.buffer.data() + prefix.size(), n);
}

// A sample (the prefix, then the file's bytes from start on) read only where
// the parser looks, a piece at a time, into the walker's reused buffer. The
// file's position is not touched.
class SampleSource final : public FrameSource {
public:
    SampleSource(FileReader& file, int64_t start, uint64_t size, std::span<const uint8_t> prefix,
                 std::vector<uint8_t>& window)
        : file_(file), start_(start), size_(size), prefix_(prefix), window_(window) {
        window_.clear();
    }

    std::span<const uint8_t> bytes_at(uint64_t offset, size_t n) override {
        if (offset >= size_)
            return {};
        const uint64_t left = size_ - offset;
        n = static_cast<size_t>(std::min<uint64_t>(std::max<size_t>(n, 1), left));
        if (offset >= window_offset_ && offset - window_offset_ + n <= window_.size())
            return std::span<const uint8_t>(window_).subspan(static_cast<size_t>(offset - window_offset_));
        const size_t piece = static_cast<size_t>(std::min<uint64_t>(std::max(n, kSamplePiece), left));
        window_.resize(piece);
        window_offset_ = offset;
        size_t done = 0;
        if (offset < prefix_.size()) {
            done = std::min(piece, static_cast<size_t>(prefix_.size() - offset));
            std::memcpy(window_.data(), prefix_.data() + offset, done);
        }
        if (done < piece) {
            const int64_t at = start_ + static_cast<int64_t>(offset + done - prefix_.size());
            if (file_.read_at(at, window_.data() + done, piece - done) != piece - done) {
                failed_ = true;
                window_.clear();
                return {};
            }
        }
        return window_;
    }

    bool failed() const { return failed_; }

private:
    FileReader& file_;
    int64_t start_;
    uint64_t size_;
    std::span<const uint8_t> prefix_;
    std::vector<uint8_t>& window_;
    uint64_t window_offset_ = 0;
    bool failed_ = false;
};

}  // namespace

void set_read_whole_samples(bool whole) { whole_samples = whole; }

bool read_whole_samples() { return whole_samples; }

bool feed_video_sample(FileReader& file, int64_t size, Vid& vid, SampleFeed& feed, std::span<const uint8_t> prefix) {
    if (size < 0 || size > file.remaining())
        return false;
    if (feed.whole || !vid.reads_on_demand()) {
        if (!read_sample(file, size, feed, prefix))
            return false;
        (void)vid.feed_frame(feed.buffer);
        return true;
    }
    const int64_t start = file.position();
    SampleSource source(file, start, prefix.size() + static_cast<uint64_t>(size), prefix, feed.buffer);
    (void)vid.feed_frame_from(source, prefix.size() + static_cast<uint64_t>(size));
    // A read error inside the sample: the frame was parsed as cut there.
    if (source.failed())
        return false;
    return file.seek(start + size);
}

bool feed_audio_sample(FileReader& file, int64_t size, Aud& aud, SampleFeed& feed, std::span<const uint8_t> prefix) {
    if (size < 0 || size > file.remaining())
        return false;
    if (!feed.whole && aud.counts_unread()) {
        if (!file.skip(size))
            return false;
        (void)aud.feed_unread(static_cast<int64_t>(prefix.size()) + size);
        return true;
    }
    if (!read_sample(file, size, feed, prefix))
        return false;
    (void)aud.feed(0, feed.buffer);
    return true;
}

}  // namespace quarvelin
