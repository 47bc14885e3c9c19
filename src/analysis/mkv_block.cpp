#include "analysis/mkv_block.h"

#include <algorithm>
#include <span>

namespace quarvelin {

namespace {

// Codec private data fed to a video object is a decoder configuration
// (avcC, an MPEG-4 VOL): a few dozen bytes in real files.
constexpr int64_t kMaxVideoPrivateBytes = int64_t{1} << 20;

std::span<const uint8_t> prefix_of(const MkvTrackLow& low) {
    if (!low.stripped_header)
        return {};
    return *low.stripped_header;
}

}  // namespace

bool MkvBlockReader::read_private(FileReader& file, const MkvFileSpan& span) {
    const int64_t back = file.position();
    const bool read = file.seek(span.offset) && file.read_into(private_, static_cast<uint64_t>(span.size));
    return file.seek(back) && read;
}

void MkvBlockReader::read_block(FileReader& file, int64_t size) {
    int64_t remaining = size;
    auto next = [&file] { return file.read_u8(); };
    const std::optional<EbmlSize> number = ebml_read_size(next);
    if (!number || !number->value || !parse_consume(remaining, number->following + 4))
        return;
    const auto timecode = file.read_u16be();
    const auto flags = file.read_u8();
    if (!timecode || !flags)
        return;
    const auto found = lows_.find(*number->value);
    if (found == lows_.end()) {
        // A track without a stream record (subtitles, Vorbis, Opus) still
        // paces the walk, so a file of such tracks reports progress and an
        // ordinary analysis of it ends early.
        block_counter_ += 1;
        return;
    }
    MkvTrackLow& low = *found->second;
    if (!mkv_lace_sizes(next, remaining, static_cast<MkvLacing>((*flags >> 1) & 3), lace_sizes_))
        return;
    low.bytes += remaining;
    if (!low.aud) {
        low.blocks += 1;
        block_counter_ = std::max(block_counter_, low.blocks);
        if (!low.vid || low.undecodable) {
            if (low.stripped_header)
                low.bytes += static_cast<int64_t>(low.stripped_header->size());
            return;
        }
        feed_video(file, low, remaining);
        return;
    }
    block_counter_ += 1;
    if (!low.undecodable)
        feed_audio(file, low);
}

void MkvBlockReader::feed_video(FileReader& file, MkvTrackLow& low, int64_t size) {
    Vid& vid = *low.vid;
    if (low.pending_private) {
        const MkvFileSpan span = *low.pending_private;
        low.pending_private.reset();
        if (span.size <= kMaxVideoPrivateBytes && read_private(file, span)) {
            (void)vid.feed_uncounted_frame(private_);
            low.bytes += span.size;
        }
    }
    // Laced video is fed as one chunk of all its frames.
    if (feed_video_sample(file, size, vid, feed_, prefix_of(low)) && low.stripped_header)
        low.bytes += static_cast<int64_t>(low.stripped_header->size());
}

void MkvBlockReader::feed_audio(FileReader& file, MkvTrackLow& low) {
    Aud& aud = *low.aud;
    if (low.pending_private) {
        // Dropped before it is tried: a configuration that does not parse
        // must not hold back the track's later blocks.
        const MkvFileSpan span = *low.pending_private;
        low.pending_private.reset();
        if (span.size >= 2 && span.size <= 8 && read_private(file, span))
            (void)aud.aac_config(private_);
    }
    const std::span<const uint8_t> prefix = prefix_of(low);
    for (const int64_t frame : lace_sizes_)
        if (!feed_audio_sample(file, frame, aud, feed_, prefix))
            return;
    if (low.stripped_header)
        low.bytes = aud.bytes_read();
}

}  // namespace quarvelin
