#include "analysis/flv_walker.h"

#include "analysis/bounded_read.h"
#include "analysis/flv_audio.h"
#include "analysis/flv_script.h"
#include "analysis/sample_feed.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

namespace quarvelin {
namespace {

constexpr uint32_t kFlvSignature = 0x464C56;  // "FLV"
constexpr uint8_t kFlagAudio = 0x04;
constexpr uint8_t kFlagVideo = 0x01;
constexpr uint8_t kReservedFlags = 0xFA;  // bits 7 to 3 and 1
constexpr int64_t kFileHeaderSize = 9;
// The previous tag size in front of each tag, and the 11-byte tag header.
constexpr int64_t kTagHeaderSize = 4 + 11;
constexpr uint8_t kFilterBit = 0x20;
constexpr uint8_t kTagTypeMask = 0x1F;
constexpr int kTagAudio = 8;
constexpr int kTagVideo = 9;
constexpr int kTagScript = 18;
constexpr int kCodecAvc = 7;
constexpr uint8_t kAvcSequenceHeader = 0;
constexpr uint8_t kAvcNalu = 1;  // the one AVC packet type that carries a frame
constexpr int64_t kProgressTags = 300;
// An ordinary analysis stops once this many video tags were read.
constexpr int64_t kPreloadVideoTags = 20;
// Timestamps after this many frame tags set the average the later ones are
// compared with.
constexpr int64_t kTimingStartTags = 5;

std::string video_codec_name(int codec) {
    switch (codec) {
        case 2: return "Sorenson H.263";
        case 3: return "Screen video";
        case 4: return "On2 VP6";
        case 5: return "On2 VP6 with alpha channel";
        case 6: return "Screen video version 2";
        case kCodecAvc: return "AVC";
        default: return "unknown";
    }
}

// What belongs to the walk rather than to the result: a tag that fails
// puts these back as they were before it, and so does the tag at which the
// walk stops. The stream objects are not among them: what a tag opened and
// fed stays, like what it stored in the result.
struct WalkVariables {
    bool video_seen = false;
    bool audio_seen = false;
    int64_t video_tags = 0;                     // V
    // The video tags that carry a frame, and the last one's timestamp in
    // milliseconds: what the frame rate is timed by.
    int64_t frame_tags = 0;
    std::optional<int64_t> last_frame_time;
    bool irregular = false;
    bool encryption = false;
    int64_t video_bytes = 0;
};

struct TagHeader {
    uint8_t tag_byte = 0;
    int64_t data_size = 0;
    int64_t timestamp = 0;
};

class FlvWalker {
public:
    FlvWalker(FileReader& file, const FlvWalkOptions& options, FileinfoFlv& info)
        : file_(file), options_(options), info_(info) {}

    [[nodiscard]] bool walk();

private:
    std::optional<TagHeader> read_tag_header();
    // One tag of the given type whose data (size bytes) starts at the file's
    // position.
    [[nodiscard]] bool parse_tag(int type, int64_t timestamp, int64_t size);
    [[nodiscard]] bool parse_video(int64_t timestamp, int64_t size);
    void time_frame(int64_t timestamp);
    [[nodiscard]] bool parse_script(int64_t size);
    [[nodiscard]] bool parse_audio(int64_t size);
    bool goes_on() const;
    void finish();

    FileReader& file_;
    const FlvWalkOptions& options_;
    FileinfoFlv& info_;
    WalkVariables vars_;
    SampleFeed feed_;
    std::vector<uint8_t> bytes_;  // script bodies and codec configurations
};

bool FlvWalker::walk() {
    if (!file_.seek(0) || file_.size() < kFileHeaderSize)
        return false;
    const auto signature = file_.read_u24be();
    const auto version = file_.read_u8();
    const auto flags = file_.read_u8();
    const auto data_offset = file_.read_u32be();
    if (!signature || *signature != kFlvSignature || !version || !flags || !data_offset ||
        (*flags & kReservedFlags) != 0 || !file_.seek(*data_offset))
        return false;
    info_.version = *version;
    info_.video = (*flags & kFlagVideo) ? 1 : 0;
    info_.audio = (*flags & kFlagAudio) ? 1 : 0;
    vars_.video_seen = info_.video == 0;
    vars_.audio_seen = info_.audio == 0;

    int64_t tags_read = 0;
    // The end of the file ends the walk: fewer bytes than a tag header left.
    while (file_.remaining() >= kTagHeaderSize) {
        const auto header = read_tag_header();
        if (!header)
            break;
        const WalkVariables before_tag = vars_;
        // The tag's data as far as the file holds it: a size beyond the end
        // reads nothing that is not there, and ends the walk after the tag.
        const int64_t size = std::min(header->data_size, file_.remaining());
        const bool truncated = size < header->data_size;
        const int64_t next = file_.position() + size;
        const int type = header->tag_byte & kTagTypeMask;
        vars_.encryption = vars_.encryption || (header->tag_byte & kFilterBit) != 0;

        if (options_.extraction) {
            if (type == kTagAudio && !parse_audio(size)) {
                vars_ = before_tag;
                break;
            }
        } else {
            const WalkVariables before_step = vars_;
            const bool had_vid = info_.vid != nullptr;
            const bool had_aud = info_.aud != nullptr;
            if (!parse_tag(type, header->timestamp, size)) {
                vars_ = before_step;
                // A failed tag is undone: the object it opened goes too, so
                // the next tag of its kind names the codec afresh.
                if (!had_vid)
                    info_.vid.reset();
                if (!had_aud)
                    info_.aud.reset();
            }
        }
        if (!goes_on() || truncated || !file_.seek(next)) {
            vars_ = before_tag;
            break;
        }
        if (++tags_read % kProgressTags == 0 && options_.progress && !options_.progress(file_)) {
            vars_ = before_tag;
            break;
        }
    }
    finish();
    return true;
}

std::optional<TagHeader> FlvWalker::read_tag_header() {
    std::array<uint8_t, kTagHeaderSize> h{};
    if (!file_.read_exact(h.data(), h.size()))
        return std::nullopt;
    // h[0..3]: the size of the previous tag, not used.
    TagHeader t;
    t.tag_byte = h[4];
    t.data_size = be24(h.data() + 5);
    t.timestamp = static_cast<int64_t>(h[11]) * 16777216 + be24(h.data() + 8);
    // h[12..14]: the stream id, always 0.
    return t;
}

bool FlvWalker::parse_tag(int type, int64_t timestamp, int64_t size) {
    switch (type) {
        case kTagAudio: return parse_audio(size);
        case kTagVideo: return parse_video(timestamp, size);
        case kTagScript: return parse_script(size);
        default: return true;
    }
}

bool FlvWalker::parse_audio(int64_t size) {
    FlvAudioTag tag{file_, size, vars_.audio_seen, feed_, bytes_};
    if (options_.extraction) {
        tag.output = &options_.audio_output;
        tag.skip_garbage = options_.skip_garbage;
    }
    return parse_flv_audio(tag, info_);
}

bool FlvWalker::parse_video(int64_t timestamp, int64_t size) {
    int64_t left = size;
    if (!parse_consume(left, 1))
        return false;
    const auto first = file_.read_u8();
    if (!first)
        return false;
    const int codec = *first & 0x0F;
    bool carries_frame = true;
    if (!vars_.video_seen) {
        info_.vcodec = video_codec_name(codec);
        if (codec == kCodecAvc)
            info_.vid = Vid::open_unbound();
        vars_.video_seen = true;
    }
    if (codec == kCodecAvc) {
        if (!parse_consume(left, 4))
            return false;
        const auto packet_type = file_.read_u8();
        // The composition time offset that follows is not used.
        if (!packet_type || !file_.skip(3))
            return false;
        carries_frame = *packet_type == kAvcNalu;
        if (info_.vid && *packet_type == kAvcSequenceHeader) {
            // The decoder configuration record: parameter sets, not a frame.
            if (!file_.read_into(bytes_, static_cast<uint64_t>(left)))
                return false;
            (void)info_.vid->feed_uncounted_frame(bytes_);
        } else if (info_.vid && *packet_type == kAvcNalu) {
            if (!feed_video_sample(file_, left, *info_.vid, feed_))
                return false;
        }
    }
    vars_.video_bytes += left;
    // A sequence header shares the first frame's timestamp and an
    // end-of-sequence tag the last one's: timed as frames, they would make
    // every AVC stream irregular.
    if (carries_frame)
        time_frame(timestamp);
    vars_.video_tags += 1;
    return true;
}

// Regular timestamps let the frame rate be computed when the file does not
// state one; a single step off the average by more than 1 ms makes them
// irregular for good.
void FlvWalker::time_frame(int64_t timestamp) {
    if (vars_.frame_tags > kTimingStartTags && !vars_.irregular && vars_.last_frame_time) {
        const Rational average = Rational(*vars_.last_frame_time) / Rational(vars_.frame_tags - 1);
        Rational off = Rational(timestamp - *vars_.last_frame_time) - average;
        if (off.sign() < 0)
            off = -off;
        vars_.irregular = off > Rational(1);
    }
    vars_.last_frame_time = timestamp;
    vars_.frame_tags += 1;
}

bool FlvWalker::parse_script(int64_t size) {
    if (!file_.read_into(bytes_, static_cast<uint64_t>(size)))
        return false;
    SpanReader body(bytes_);
    return amf_read_named_value(body, info_);
}

bool FlvWalker::goes_on() const {
    return !vars_.video_seen || !vars_.audio_seen || options_.extraction || options_.complete ||
           (info_.video == 1 && vars_.video_tags < kPreloadVideoTags);
}

void FlvWalker::finish() {
    const int64_t frames = vars_.frame_tags;
    if (!info_.framerate && !vars_.irregular && frames >= 2 && vars_.last_frame_time && *vars_.last_frame_time != 0)
        info_.framerate = Rational(1000) * Rational(frames - 1) / Rational(*vars_.last_frame_time);
    if (info_.totalduration)
        info_.duration = info_.totalduration;
    info_.script.insert_or_assign("encryption", vars_.encryption);
    info_.vid_size = vars_.video_bytes;
    if (info_.vid) {
        if (!info_.width)
            if (auto w = info_.vid->width())
                info_.width = Rational(*w);
        if (!info_.height)
            if (auto h = info_.vid->height())
                info_.height = Rational(*h);
    }
}

}  // namespace

bool parse_flv(FileReader& file, const FlvWalkOptions& options, FileinfoFlv& info) {
    FlvWalker walker(file, options, info);
    return walker.walk();
}

bool parse_flv_clean(FileinfoFlv& info) {
    if (info.vid)
        info.vid->close();
    if (info.aud)
        info.aud->close();
    return true;
}

}  // namespace quarvelin
