// The audio stream object: follows one audio elementary stream (MPEG audio
// layers I to III, AC3, DTS, or raw AAC frames) as a container walker or the
// raw-audio analysis feeds it chunk after chunk. It synchronises on frames,
// counts frames, bytes, samples and skipped bytes, notices a changing bit
// rate, reads the encoder text of the first MPEG frame, and can write the
// stream to an extraction file.
#pragma once

#include "settings/rational.h"
#include "streams/dts.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace quarvelin {

// The formats in the order a stream of unknown format is tried.
enum class AudFormat : uint8_t { mpeg = 0, ac3 = 2, dts = 4, aac = 6 };

// The header of one frame. The words mean different things per format; a
// format leaves the words it does not use at 0.
//
//   field           MPEG audio                 AC3            DTS              raw AAC
//   version         1 MPEG-1, 0 MPEG-2,        -              -                object type
//                   2 MPEG-2.5
//   layer           0 I, 1 II, 2 III           -              -                -
//   bit_rate        bit-rate index             kbit/s         bit-rate index   -
//   protection      protection bit             -              -                -
//   sample_rate     sample-rate index          Hz             Hz               Hz
//   padding         0, 1, or 4 for layer I     -              -                SBR flag
//   private_bit     private bit                -              -                frequency index
//   mode            mode                       channel mode   AMODE            channel configuration
//   mode_extension  mode extension             -              -                -
//   copyright       copyright bit              -              -                -
//   original        original bit               -              -                -
//   emphasis        emphasis                   -              -                samples per frame
//
// The AC3 channel mode is acmod, or 10 for stereo with Dolby Surround, plus
// 16 when the stream has an LFE channel.
struct AudHeader {
    int32_t version = 0;
    int32_t layer = 0;
    int32_t bit_rate = 0;
    int32_t protection = 0;
    int32_t sample_rate = 0;
    int32_t padding = 0;
    int32_t private_bit = 0;
    int32_t mode = 0;
    int32_t mode_extension = 0;
    int32_t copyright = 0;
    int32_t original = 0;
    int32_t emphasis = 0;

    friend bool operator==(const AudHeader&, const AudHeader&) = default;
};

// Frame validators: the frame length in bytes when a valid frame of the
// format starts at bytes, else 0. available is how many bytes may be read
// from bytes (each validator reads only the header). With first (the first
// counted frame's header, given once two frames are counted), a frame that
// does not match it is rejected. Each writes what it parsed into current.
int64_t aud_check_mpeg(const uint8_t* bytes, size_t available, AudHeader& current, const AudHeader* first);
int64_t aud_check_ac3(const uint8_t* bytes, size_t available, AudHeader& current, const AudHeader* first);

// The 7-byte ADTS header that carries one raw AAC frame of payload bytes,
// from the stream's configuration (object type, frequency index, channel
// configuration of header). nullopt when ADTS cannot carry the stream: an
// object type without an ADTS profile, an explicit sample rate (frequency
// index 15), a channel configuration above 7, or a frame too long for the
// 13-bit length field.
std::optional<std::array<uint8_t, 7>> aud_adts_header(const AudHeader& header, size_t payload);

// Where a raw audio file keeps its tags, counted from the stream's first
// byte: the `leading` bytes at its start (ID3v2 tags, one after another)
// and, when set, everything from `trailing_from` to its end (an ID3v1 tag).
struct AudTags {
    int64_t leading = 0;
    std::optional<int64_t> trailing_from;
};

// Where feeds and aac_config read their bytes: up to n bytes into `into`,
// returning how many arrived (a walker passes its file reader's read).
using AudInput = std::function<size_t(uint8_t* into, size_t n)>;

class Aud {
public:
    // start is the first format tried; locked says the container already
    // names the format (a locked raw AAC stream counts every chunk as one
    // frame). Without an input the stream is fed only through prefixes.
    explicit Aud(AudFormat start = AudFormat::mpeg, bool locked = false);
    explicit Aud(AudInput input, AudFormat start = AudFormat::mpeg, bool locked = false);
    // Reads the caller's file from its current position; it is never closed
    // here. A null file is no input.
    explicit Aud(std::FILE* input, AudFormat start = AudFormat::mpeg, bool locked = false);
    Aud(const Aud&) = delete;
    Aud& operator=(const Aud&) = delete;
    Aud(Aud&&) = default;
    Aud& operator=(Aud&&) = default;
    ~Aud() = default;

    // One chunk: the prefix bytes, then n bytes read from the input. Fails
    // when closed, when n is negative or above 1 MiB, when the read brings
    // nothing, or when the stream gave up. A stream whose format is not
    // locked moves on to the next format (MPEG audio, AC3, DTS, raw AAC)
    // while every byte fed is still buffered, and closes itself otherwise.
    [[nodiscard]] bool feed(int64_t n, std::span<const uint8_t> prefix = {});
    // Whether a chunk's bytes would change nothing but its size: a locked raw
    // AAC stream (every chunk is one frame, nothing is searched) with no
    // output set and nothing buffered.
    bool counts_unread() const;
    // A chunk of n bytes that is not read: the same result and counts as
    // feed(0, prefix) of n bytes would give, for a stream that
    // counts_unread(); false, with nothing counted, for any other.
    [[nodiscard]] bool feed_unread(int64_t n);
    // An AudioSpecificConfig of 2 to 8 bytes, read from the input or given;
    // makes the object a locked raw AAC stream.
    [[nodiscard]] bool aac_config(int64_t n);
    [[nodiscard]] bool aac_config(std::span<const uint8_t> bytes);

    // Marks the stream's tags before the first feed (false once fed, or for
    // a trailing tag that starts inside the leading ones). Tag bytes are
    // never searched for frames, however much a cover picture in them looks
    // like audio, and frames never reach into them. The leading ones are not
    // buffered either: they pass to the output (as skipped bytes, so not with
    // skip_garbage) and count as initial skip, as the trailing ones count as
    // final skip. tag_bytes() tells how many of the bytes fed were tags.
    [[nodiscard]] bool set_tags(const AudTags& tags);
    int64_t tag_bytes() const;

    // Sets the extraction target once: the file at path, created or
    // truncated. skip_garbage writes only the frames, otherwise every byte
    // between and around them is kept. Raw AAC frames get an ADTS header each.
    [[nodiscard]] bool set_output(const std::string& path, bool skip_garbage = false);
    // Writes what is still buffered (without skip_garbage), cuts the file to
    // what was written and closes it. A short write of the rest fails with
    // the output still set; any other failure closes the output.
    [[nodiscard]] bool flush_output();
    bool has_output() const { return output_ != nullptr; }

    // Releases everything; later feeds fail and the accessors read a cleared
    // object. The input file is not closed.
    void close();
    bool is_open() const { return kind_ != closed_kind; }
    // "#aud#", or "#aud (closed)#".
    std::string printed() const { return is_open() ? "#aud#" : "#aud (closed)#"; }
    // The format being scanned; meaningful while open.
    AudFormat scanning_format() const { return static_cast<AudFormat>(kind_ & ~1u); }
    bool locked() const { return is_open() && (kind_ & 1u) != 0; }
    // A locked stream that ran into a give-up rule: its counts stay as they
    // were and it takes no more bytes.
    bool stopped() const { return stopped_; }

    // "MP3", "AC3", "DTS" or "AAC" once locked.
    std::optional<std::string> format() const;
    // MPEG audio: 1, 2 or 5/2; AAC: the object type.
    std::optional<Rational> version() const;
    // MPEG audio: the layer number; AAC: the object type's name.
    std::optional<std::variant<int, std::string>> layer() const;
    int64_t frames() const { return frames_; }
    // Seconds; 0 when it cannot be computed.
    Rational duration() const;
    bool is_vbr() const { return vbr_; }
    // MPEG audio: some frame had the padding bit; AAC: SBR.
    bool padding() const { return first_.padding != 0; }
    // kbit/s.
    std::optional<Rational> bitrate() const;
    std::optional<int64_t> sample_rate() const;
    std::optional<std::string> emphasis() const;
    std::optional<std::string> channel_mode() const;
    int64_t initial_skip() const { return leading_passed_ + initial_skip_; }
    int64_t internal_skip() const { return internal_skip_; }
    // Bytes still buffered after the last complete frame.
    int64_t final_skip() const { return static_cast<int64_t>(fill_); }
    int64_t bytes_read() const { return bytes_fed_; }
    const std::optional<std::string>& encoder() const { return encoder_; }
    // A frame began in the bytes buffered before a feed and ended in that
    // feed's bytes: the stream is not cut at frame boundaries.
    bool straddles() const { return straddles_; }

private:
    static constexpr uint8_t closed_kind = 255;

    struct FileCloser {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };

    // Where the next scan may start looking instead of at the front of the
    // buffer: the offsets before it were already tried with the same result.
    // replay repeats the one frame a scan found but could not accept yet.
    struct Resume {
        size_t first_search_from = 0;
        bool replay = false;
        size_t write_from = 0;
        int restarts = 0;
        size_t second_search_from = 0;
    };

    // unread bytes follow the prefix without being read or copied: only a
    // stream that counts_unread() passes any.
    [[nodiscard]] bool scan(int64_t n, std::span<const uint8_t> prefix, size_t unread = 0);
    // Moves the front of the buffer that is still inside the leading tags
    // out of it (to the output, without skip_garbage); returns how many bytes.
    size_t pass_leading_tags();
    // Where frames may be searched in the buffer: its fill, or where the
    // trailing tag starts once the buffer reaches it (tag_reached).
    size_t search_end(bool& tag_reached) const;
    // Where the buffer's first byte lies in the stream: it holds the last
    // fill_ bytes fed.
    int64_t buffer_front() const { return bytes_fed_ - static_cast<int64_t>(fill_); }
    // Nothing fed was dropped but the leading tags, which no format reads:
    // the buffered bytes can be scanned again from the start.
    bool holds_every_byte_fed() const { return bytes_fed_ - leading_passed_ == static_cast<int64_t>(fill_); }
    [[nodiscard]] bool gives_up(size_t extra) const;
    // Frame length at offset, 0 when none; the frame's samples in samples.
    // Reads no byte at or beyond end.
    int64_t validate(size_t offset, size_t end, const AudHeader* first, int64_t& samples);
    // The first offset from `from` where a frame of the current format may
    // start, or the offset where fewer than the header's bytes remain
    // before end.
    size_t next_candidate(size_t from, size_t header_bytes, size_t end) const;
    [[nodiscard]] bool agrees_with_first(const AudHeader& h) const;
    void find_encoder(const uint8_t* frame, size_t length);
    void reset_counts();
    void rewind_output();
    void write_output(const uint8_t* bytes, size_t size);
    void write_frame(size_t skipped_from, size_t frame_at, size_t length);

    AudInput input_;
    std::unique_ptr<std::FILE, FileCloser> output_;
    bool skip_garbage_ = false;
    bool output_failed_ = false;
    bool aac_configured_ = false;

    uint8_t kind_ = 0;
    bool vbr_ = false;
    bool straddles_ = false;
    bool stopped_ = false;
    bool tag_frame_ = false;  // the first frame carries a Xing/Info header

    int64_t bytes_fed_ = 0;
    int64_t frame_bytes_ = 0;
    int64_t samples_ = 0;
    int64_t initial_skip_ = 0;
    int64_t internal_skip_ = 0;
    int64_t frames_ = 0;

    AudTags tags_;
    int64_t leading_passed_ = 0;   // bytes of the leading tags fed (none are buffered)
    int64_t leading_written_ = 0;  // of them written to the output: where a rewind goes

    std::vector<uint8_t> buffer_;  // its size is the buffer capacity
    size_t fill_ = 0;
    Resume resume_;

    std::optional<std::string> encoder_;
    std::optional<DtsParser> dts_;
    AudHeader first_;
    AudHeader current_;
};

// Name tables of the report.
std::optional<std::string> ac3_mode_name(int32_t mode);
std::optional<std::string> dts_arrangement_name(int32_t amode);
std::optional<std::string> aac_channel_configuration_name(int32_t configuration);
std::optional<std::string> aac_object_type_name(int32_t object_type);

}  // namespace quarvelin
