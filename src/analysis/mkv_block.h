// The blocks of a Matroska cluster (Block inside a BlockGroup, and
// SimpleBlock): the block header, the lacing that packs several frames into
// one block, and the hand-over of the frames to the track's stream object.
//
// Block payload: the track number (an EBML variable-length integer), a
// signed 16-bit timecode, a flags byte whose bits 1-2 give the lacing (0
// none, 1 Xiph, 2 fixed size, 3 EBML), then with lacing a byte holding the
// frame count - 1 and the frame sizes, then the frames.
#pragma once

#include "analysis/bounded_read.h"
#include "analysis/ebml.h"
#include "analysis/file_reader.h"
#include "analysis/fileinfo_mkv.h"
#include "analysis/sample_feed.h"

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace quarvelin {

enum class MkvLacing : uint8_t { none = 0, xiph = 1, fixed = 2, ebml = 3 };

// The frame sizes of a laced block. next gives the bytes after the flags
// byte, remaining holds the bytes of the block after the flags byte; every
// byte of the lace header is charged to it, and on success it holds the
// bytes of the frames. False for a header that does not fit, EBML lacing of
// a single frame, an EBML size that is unknown or negative, and sizes whose
// sum exceeds the block: such a block is not fed.
template <class NextByte>
[[nodiscard]] bool mkv_lace_sizes(NextByte&& next, int64_t& remaining, MkvLacing lacing,
                                  std::vector<int64_t>& sizes) {
    sizes.clear();
    if (lacing == MkvLacing::none) {
        sizes.push_back(remaining);
        return true;
    }
    if (!parse_consume(remaining, 1))
        return false;
    const std::optional<uint8_t> count = next();
    if (!count)
        return false;
    const int frames = *count + 1;
    int64_t sum = 0;
    auto add = [&](int64_t size) {
        if (size < 0 || size > remaining - sum)
            return false;
        sum += size;
        sizes.push_back(size);
        return true;
    };
    switch (lacing) {
        case MkvLacing::xiph:
            for (int f = 1; f < frames; ++f) {
                int64_t size = 0;
                for (;;) {
                    if (!parse_consume(remaining, 1))
                        return false;
                    const std::optional<uint8_t> b = next();
                    if (!b)
                        return false;
                    size += *b;
                    if (*b != 255)
                        break;
                }
                if (!add(size))
                    return false;
            }
            break;
        case MkvLacing::fixed:
            for (int f = 1; f < frames; ++f)
                sizes.push_back(remaining / frames);
            sum = remaining / frames * (frames - 1);
            break;
        case MkvLacing::ebml: {
            if (frames < 2)
                return false;
            int64_t previous = 0;
            for (int f = 1; f < frames; ++f) {
                const std::optional<EbmlSize> v = ebml_read_size(next);
                if (!v || !v->value || !parse_consume(remaining, v->following + 1))
                    return false;
                int64_t size = 0;
                if (f == 1) {
                    if (*v->value > static_cast<uint64_t>(INT64_MAX))
                        return false;
                    size = static_cast<int64_t>(*v->value);
                } else {
                    // A signed difference: the stored value minus half the
                    // range of its length, 2^(7(n+1)-1) - 1.
                    const int64_t bias = (int64_t{1} << (7 * (v->following + 1) - 1)) - 1;
                    size = previous + (static_cast<int64_t>(*v->value) - bias);
                }
                if (!add(size))
                    return false;
                previous = size;
            }
            break;
        }
        case MkvLacing::none:
            break;
    }
    if (sum > remaining)
        return false;
    sizes.push_back(remaining - sum);
    return true;
}

// Reads the blocks of the tracks that have a stream record (MkvTrackLow)
// and keeps the block counter that paces the walk: an ordinary analysis
// ends once it reaches 20, and progress is reported when counter + 1 is a
// multiple of 300 (1800 during an extraction).
class MkvBlockReader {
public:
    // Until the tracks are known every block only paces the walk. lows: the
    // stream record of each track number that has one; they live in the
    // walker's result and stay where they are during the walk.
    void set_tracks(std::map<uint64_t, MkvTrackLow*> lows) { lows_ = std::move(lows); }

    // The block of size bytes at the file's position. Never fails: a block
    // that cannot be read is left as it is (the walker goes on at the
    // element's end).
    void read_block(FileReader& file, int64_t size);

    int64_t block_counter() const { return block_counter_; }

private:
    void feed_video(FileReader& file, MkvTrackLow& low, int64_t size);
    void feed_audio(FileReader& file, MkvTrackLow& low);
    // Reads a track's codec private data at span into private_ and returns
    // to where the file stood.
    [[nodiscard]] bool read_private(FileReader& file, const MkvFileSpan& span);

    std::map<uint64_t, MkvTrackLow*> lows_;
    int64_t block_counter_ = 0;
    SampleFeed feed_;
    std::vector<int64_t> lace_sizes_;  // reused: no allocation per block
    std::vector<uint8_t> private_;
};

}  // namespace quarvelin
