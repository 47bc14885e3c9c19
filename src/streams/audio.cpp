/*
 * Recognises a compressed audio stream (MPEG audio, AC-3, DTS or raw AAC) in bytes fed in chunks,
 * counts its frames, bytes and samples, and can copy the frames to a file. Aud keeps a growing
 * buffer. feed calls scan, which finds candidate offsets with next_candidate, checks them with
 * validate and the aud_check_* parsers, and locks the format by setting bit 0 of kind_ once two
 * agreeing frames are found. When scan refuses an unlocked format, feed adds 2 to kind_ and
 * rescans the same buffer as the next format. set_tags must come before any bytes are fed, and
 * flush_output ends the output; the getters report from first_ and the counters.
 */
#include "streams/audio.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace quarvelin {

namespace {

// The buffer never holds more than this; a stream that needs more is
// mostly garbage.
constexpr int64_t max_buffer = 1048576;

// Hz by version code (0 MPEG-2, 1 MPEG-1, 2 MPEG-2.5) and sample-rate index.
constexpr int32_t mpeg_sample_rates[3][3] = {
    {22050, 24000, 16000}, {44100, 48000, 32000}, {11025, 12000, 8000}};

// kbit/s by bit-rate index 0..15 (0 and 15 are invalid).
constexpr int32_t mpeg1_bit_rates[3][16] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}};
constexpr int32_t mpeg2_bit_rates[2][16] = {
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}};

// Frame length factor by layer index.
constexpr int64_t mpeg_length_factor[3] = {24000, 72000, 72000};

// Indexed by frmsizecod / 2, so the valid codes 0..37 pair up on 19 rates. An odd code only
// changes the 44.1 kHz frame length.
constexpr int32_t ac3_bit_rates[19] = {32,  40,  48,  56,  64,  80,  96,  112, 128, 160,
                                       192, 224, 256, 320, 384, 448, 512, 576, 640};
// The LFE bit in the byte after bsid/bsmod, by acmod: it moves with the
// optional mix-level fields in front of it.
constexpr uint8_t ac3_lfe_mask[8] = {0x10, 0x10, 0x04, 0x04, 0x04, 0x01, 0x04, 0x01};

// Indexed by the 4-bit sampling-frequency index. Index 15 never reaches the table, because
// aac_config reads an explicit 24-bit rate instead.
constexpr int32_t aac_sample_rates[16] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050,
                                          16000, 12000, 11025, 8000,  7350,  0,     0,     0};

// Returns 0 for any index outside the table; duration, bitrate and sample_rate treat 0 as unknown.
int32_t mpeg_sample_rate(const AudHeader& h) {
    if (h.version < 0 || h.version > 2 || h.sample_rate < 0 || h.sample_rate > 2)
        return 0;
    return mpeg_sample_rates[h.version][h.sample_rate];
}

// MPEG-1 has a row per layer, while MPEG-2 and 2.5 share rows. Indexes 0 and 15 yield 0 from the
// tables.
int32_t mpeg_bit_rate(const AudHeader& h) {
    if (h.layer < 0 || h.layer > 2 || h.bit_rate < 0 || h.bit_rate > 15)
        return 0;
    if (h.version == 1)
        return mpeg1_bit_rates[h.layer][h.bit_rate];
    return mpeg2_bit_rates[h.layer == 0 ? 0 : 1][h.bit_rate];
}

// Layer index 0 is Layer I, whose frames hold 384 samples.
int64_t mpeg_frame_samples(const AudHeader& h) {
    if (h.layer == 0)
        return 384;
    // Layer III at the lower sample rates of MPEG-2 and 2.5 carries one
    // granule: 576 samples instead of 1152.
    if (h.layer == 2 && h.version != 1)
        return 576;
    return 1152;
}

// Stereo (0) and joint stereo (1) are one stream: an encoder switches between
// them frame by frame, and the Info/Xing frame that LAME writes ahead of a
// joint-stereo stream says stereo. Dual channel (2) and single channel (3)
// must match exactly.
bool mpeg_same_mode(int32_t a, int32_t b) { return a == b || (a <= 1 && b <= 1); }

// Bit rate and padding are left out, so variable-rate frames still count as one stream.
bool mpeg_same_stream(const AudHeader& a, const AudHeader& b) {
    return a.version == b.version && a.layer == b.layer && a.protection == b.protection &&
           a.sample_rate == b.sample_rate && a.emphasis == b.emphasis && mpeg_same_mode(a.mode, b.mode);
}

// Dolby Surround stereo (10) is stereo (2) for matching frames.
int32_t ac3_plain_mode(int32_t mode) { return (mode & 15) == 10 ? (mode & 16) | 2 : mode; }

// Folds ASCII letters only, on both sides. The caller must make n bytes readable from both
// pointers.
bool equal_no_case(const uint8_t* bytes, const char* text, size_t n) {
    for (size_t k = 0; k < n; ++k) {
        uint8_t c = bytes[k];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<uint8_t>(c - 'A' + 'a');
        char t = text[k];
        if (t >= 'A' && t <= 'Z')
            t = static_cast<char>(t - 'A' + 'a');
        if (c != static_cast<uint8_t>(t))
            return false;
    }
    return true;
}

// Bytes a validator needs before it may run, and the give-up unit.
struct FormatRule {
    // The minimum number of bytes from a candidate offset that validate may read.
    size_t header_bytes;
    // The step size in gives_up: past 256 KiB of buffer, each unit requires one more counted
    // frame.
    int64_t unit;
};

FormatRule format_rule(AudFormat f) {
    switch (f) {
    case AudFormat::mpeg: return {21, 8192};
    case AudFormat::ac3: return {7, 8192};
    case AudFormat::dts: return {20, 8192};
    case AudFormat::aac: return {1, 65536};
    }
    return {21, 8192};
}

// First bytes a DTS frame can start with in its four layouts.
constexpr std::array<bool, 256> dts_first_bytes = [] {
    // A lookup table, so that next_candidate can skip bytes that cannot begin a DTS frame without
    // calling the parser.
    std::array<bool, 256> t{};
    t[0x7F] = t[0xFE] = t[0x1F] = t[0xFF] = true;
    return t;
}();

}  // namespace

// Parses the 4-byte header into h and returns the frame length in bytes. It returns 0 when the
// sync, a reserved field, the match against first or the length range fails. The sync needs 0xFF
// followed by a byte with its top three bits set.
int64_t aud_check_mpeg(const uint8_t* b, size_t available, AudHeader& h, const AudHeader* first) {
    if (available < 4 || b[0] != 0xFF || b[1] < 0xE0)
        return 0;
    // The reserved version bits 01 are taken as MPEG-2.5 too.
    h.version = (b[1] & 0x10) ? (b[1] >> 3 & 1) : 2;
    const int layer_bits = b[1] >> 1 & 3;
    // layer_bits 3, 2 and 1 give layer index 0, 1 and 2 for Layers I, II and III; 0 is reserved
    // and rejected below.
    h.layer = 3 - layer_bits;
    h.protection = b[1] & 1;
    h.bit_rate = b[2] >> 4;
    h.sample_rate = b[2] >> 2 & 3;
    const bool padded = b[2] & 2;
    h.private_bit = b[2] & 1;
    h.mode = b[3] >> 6;
    h.mode_extension = b[3] >> 4 & 3;
    h.copyright = b[3] >> 3 & 1;
    h.original = b[3] >> 2 & 1;
    h.emphasis = b[3] & 3;
    h.padding = padded ? 1 : 0;
    // Bit-rate index 0 (free format) and 15 are refused, as is sample-rate index 3, so
    // mpeg_sample_rate is never 0 in the division below.
    if (h.bit_rate < 1 || h.bit_rate > 14 || h.sample_rate == 3 || layer_bits == 0)
        return 0;
    if (first && !mpeg_same_stream(h, *first))
        return 0;
    if (padded && h.layer == 0)
        h.padding = 4;  // layer I pads by one 4-byte slot
    // Example: MPEG-1 Layer III at 128 kbit/s and 44100 Hz gives 72000 * 128 * 2 / 44100 = 417
    // bytes, or 418 with padding. MPEG-2 Layer III at 64 kbit/s and 22050 Hz uses f = 1 and gives
    // 208.
    const int64_t f = (h.version == 1 || h.layer != 2) ? 2 : 1;
    const int64_t length =
        mpeg_length_factor[h.layer] * mpeg_bit_rate(h) * f / mpeg_sample_rate(h) + h.padding;
    // Any length outside 21..8192 is rejected; 21 is also the MPEG header_bytes in format_rule.
    return length >= 21 && length <= 8192 ? length : 0;
}

// Returns the frame length in bytes, or 0. A b[5] above 0x5F would give a bsid above 11, which is
// refused. bsid 9 to 11 halve the rates one to three times.
int64_t aud_check_ac3(const uint8_t* b, size_t available, AudHeader& h, const AudHeader* first) {
    if (available < 7 || b[0] != 0x0B || b[1] != 0x77 || b[5] > 0x5F)
        return 0;
    // h is cleared first, so the fields AC-3 does not use stay zero.
    h = AudHeader{};
    const int bsid = b[5] >> 3;
    const int shift = bsid <= 8 ? 0 : bsid - 8;  // half, quarter, eighth rate
    const int acmod = b[6] >> 5;
    // Mode 10 marks acmod 2 with the two following bits set to binary 10. Bit 16 is added below
    // when the LFE bit is set.
    h.mode = (b[6] & 0xF8) == 0x50 ? 10 : acmod;
    if (b[6] & ac3_lfe_mask[acmod])
        h.mode += 16;
    const int frmsizecod = b[4] & 0x3F;
    if (frmsizecod > 37)
        return 0;
    const int64_t r = ac3_bit_rates[frmsizecod / 2];
    h.bit_rate = static_cast<int32_t>(r >> shift);
    int64_t length = 0;
    // Example: frmsizecod 20 is 192 kbit/s. At 48 kHz the frame is 4 * 192 = 768 bytes, and at
    // 44.1 kHz it is 2 * (320 * 192 / 147) = 834 bytes; code 21 adds one word and gives 836. fscod
    // 3 is refused.
    switch (b[4] >> 6) {
    case 0:
        h.sample_rate = 48000 >> shift;
        length = 4 * r;
        break;
    case 1:
        h.sample_rate = 44100 >> shift;
        length = 2 * (320 * r / 147 + (frmsizecod & 1));
        break;
    case 2:
        h.sample_rate = 32000 >> shift;
        length = 6 * r;
        break;
    default: return 0;
    }
    // Later frames must keep the first frame's sample rate and bit rate. Modes are compared
    // through ac3_plain_mode, so surround-flagged stereo still matches plain stereo.
    if (first && (h.sample_rate != first->sample_rate || h.bit_rate != first->bit_rate ||
                  ac3_plain_mode(h.mode) != ac3_plain_mode(first->mode)))
        return 0;
    return length >= 7 && length <= 8192 ? length : 0;
}

// Builds a 7-byte ADTS header without CRC for one frame from the fields aac_config stored: version
// as object type, private_bit as frequency index and mode as channel configuration. Returns
// nullopt when a field does not fit its bits or when payload plus header would exceed the 13-bit
// limit of 8191.
std::optional<std::array<uint8_t, 7>> aud_adts_header(const AudHeader& h, size_t payload) {
    // ADTS names the core coder: HE-AAC (SBR 5, PS 29) travels as AAC LC,
    // with the SBR data inside the LC frames.
    int32_t object_type = h.version == 5 || h.version == 29 ? 2 : h.version;
    if (object_type < 1 || object_type > 4 || h.private_bit < 0 || h.private_bit > 14 || h.mode < 0 ||
        h.mode > 7 || payload > 8191 - 7)
        return std::nullopt;
    const uint32_t profile = static_cast<uint32_t>(object_type - 1);
    const uint32_t index = static_cast<uint32_t>(h.private_bit);
    const uint32_t channels = static_cast<uint32_t>(h.mode);
    const uint32_t length = static_cast<uint32_t>(payload + 7);
    // The 13-bit length spreads over three bytes as 2, 8 and 3 bits. Example: payload 200 gives
    // length 207, so byte 3 carries 0 in its length bits, byte 4 is 25 and byte 5 is 0xFF. The
    // remaining set bits fill the buffer-fullness field.
    return std::array<uint8_t, 7>{
        0xFF,
        0xF1,
        static_cast<uint8_t>(profile << 6 | index << 2 | channels >> 2),
        static_cast<uint8_t>((channels & 3) << 6 | length >> 11),
        static_cast<uint8_t>(length >> 3 & 0xFF),
        static_cast<uint8_t>((length & 7) << 5 | 0x1F),
        0xFC};
}

// kind_ packs the format code with the locked flag in bit 0, so format codes step by 2.
Aud::Aud(AudFormat start, bool locked)
    : kind_(static_cast<uint8_t>(static_cast<uint8_t>(start) | (locked ? 1 : 0))) {}

Aud::Aud(AudInput input, AudFormat start, bool locked) : Aud(start, locked) { input_ = std::move(input); }

// Only the pointer is captured. A null FILE leaves input_ empty, so every read in scan gets 0
// bytes.
Aud::Aud(std::FILE* input, AudFormat start, bool locked) : Aud(start, locked) {
    if (input)
        input_ = [input](uint8_t* into, size_t n) { return std::fread(into, 1, n, input); };
}

// Move-assigning a default Aud drops the buffer, counters and output handle at once. closed_kind
// is then set, so that later calls see the stream as closed.
void Aud::close() {
    Aud cleared;
    *this = std::move(cleared);
    kind_ = closed_kind;
}

// Clears only the per-attempt counters. first_, current_, vbr_, resume_ and the buffer survive,
// and feed's format switch resets those itself.
void Aud::reset_counts() {
    frame_bytes_ = samples_ = frames_ = 0;
    initial_skip_ = internal_skip_ = 0;
    straddles_ = false;
    tag_frame_ = false;
    encoder_.reset();
    dts_.reset();
}

// Moving back to leading_written_ lets the next attempt overwrite frames written by an abandoned
// one; flush_output truncates whatever lies beyond.
void Aud::rewind_output() {
    // The leading tags went out as they came and are not written again.
    if (output_)
        (void)fseeko(output_.get(), static_cast<off_t>(leading_written_), SEEK_SET);
}

void Aud::write_output(const uint8_t* bytes, size_t size) {
    // A failed write is noticed when the output is flushed.
    if (output_ && size > 0)
        (void)std::fwrite(bytes, 1, size, output_.get());
}

// For AAC each frame gets its own ADTS header built from first_; if none can be built,
// output_failed_ makes flush_output report failure. Without skip_garbage, the bytes from
// skipped_from up to the frame are copied too, so the file mirrors the input.
void Aud::write_frame(size_t skipped_from, size_t frame_at, size_t length) {
    if (!output_)
        return;
    if (scanning_format() == AudFormat::aac) {
        const auto adts = aud_adts_header(first_, length);
        if (!adts) {
            output_failed_ = true;
            return;
        }
        write_output(adts->data(), adts->size());
    }
    if (skip_garbage_)
        write_output(buffer_.data() + frame_at, length);
    else
        write_output(buffer_.data() + skipped_from, frame_at - skipped_from + length);
}

// Returns the frame length at offset, or 0, and fills current_ and samples; samples is only
// meaningful on success.
int64_t Aud::validate(size_t offset, size_t end, const AudHeader* first, int64_t& samples) {
    const uint8_t* b = buffer_.data() + offset;
    const size_t available = end - offset;
    switch (scanning_format()) {
    case AudFormat::mpeg: {
        const int64_t length = aud_check_mpeg(b, available, current_, first);
        samples = mpeg_frame_samples(current_);
        return length;
    }
    case AudFormat::ac3:
        // AC-3 duration is derived from bytes and bit rate, so no sample count is kept.
        samples = 0;
        return aud_check_ac3(b, available, current_, first);
    case AudFormat::dts: {
        // The DTS parser is created on first use; reset_counts clears it.
        if (!dts_)
            dts_.emplace();
        DtsSyncInfo info;
        const int64_t length = dts_->find_sync(b, available, info);
        if (length == 0)
            return 0;
        dts_->frame_header(b, available);
        const DtsFrameHeader& fh = dts_->header();
        if (fh.bit_rate_index >= 29)
            return 0;
        current_ = AudHeader{};
        current_.sample_rate = dts_sample_rate(static_cast<uint32_t>(fh.sample_rate_index));
        current_.mode = fh.amode;
        current_.bit_rate = fh.bit_rate_index;
        if (first && (current_.sample_rate != first->sample_rate || current_.mode != first->mode ||
                      current_.bit_rate != first->bit_rate))
            return 0;
        // Each DTS sample block carries 32 samples.
        samples = 32 * static_cast<int64_t>(fh.sample_blocks);
        return length;
    }
    // samples comes from the frame size aac_config stored in current_.emphasis. The whole chunk
    // counts as a frame only once aac_config has set kind_ to 7.
    case AudFormat::aac:
        // Raw AAC has no sync word: once configured, every chunk is a frame.
        samples = current_.emphasis;
        return kind_ == 7 ? static_cast<int64_t>(available) : 0;
    }
    return 0;
}

// Returns the first offset at or after from where a header may start, or an offset past end -
// header_bytes when none can. Example: end 10, header_bytes 4 and from 8 return 8, and the caller
// stops because 8 + 4 > 10.
size_t Aud::next_candidate(size_t from, size_t header_bytes, size_t end) const {
    if (end < header_bytes || from > end - header_bytes)
        return std::max(from, end >= header_bytes ? end - header_bytes + 1 : size_t{0});
    const size_t last = end - header_bytes;  // last offset a header fits at
    const uint8_t* b = buffer_.data();
    switch (scanning_format()) {
    case AudFormat::mpeg:
    case AudFormat::ac3: {
        const uint8_t sync = scanning_format() == AudFormat::mpeg ? 0xFF : 0x0B;
        // MPEG frames start with 0xFF and AC-3 frames with 0x0B, so memchr skips every other byte.
        const void* hit = std::memchr(b + from, sync, last - from + 1);
        return hit ? static_cast<size_t>(static_cast<const uint8_t*>(hit) - b) : last + 1;
    }
    case AudFormat::dts:
        for (size_t q = from; q <= last; ++q)
            if (dts_first_bytes[b[q]])
                return q;
        return last + 1;
    case AudFormat::aac: return from;
    }
    return from;
}

// Checks the second frame against the first exactly. From the third frame on, the comparisons
// inside validate take over.
bool Aud::agrees_with_first(const AudHeader& h) const {
    switch (scanning_format()) {
    case AudFormat::mpeg: return mpeg_same_stream(h, first_);
    case AudFormat::ac3:
    case AudFormat::dts:
        return h.sample_rate == first_.sample_rate && h.mode == first_.mode && h.bit_rate == first_.bit_rate;
    case AudFormat::aac: return true;
    }
    return true;
}

void Aud::find_encoder(const uint8_t* f, size_t length) {
    // A Xing/Info header follows the side information, whose size the
    // version and the channel mode give: MPEG-1 17 or 32 bytes, MPEG-2 and
    // 2.5 9 or 17 bytes, after the 4-byte header. The encoder's name (the
    // LAME tag) sits 120 bytes after it.
    const bool mono = first_.mode == 3;
    // tag is the 4 header bytes plus the side information: 21 or 36 for MPEG-1, and 13 or 21
    // otherwise.
    const size_t tag = first_.version == 1 ? (mono ? 21 : 36) : (mono ? 13 : 21);
    // tag + 122 keeps at least the first two bytes of the name inside the frame.
    if (length >= tag + 122 && (equal_no_case(f + tag, "Xing", 4) || equal_no_case(f + tag, "Info", 4))) {
        tag_frame_ = true;
        const size_t start = tag + 120;
        std::optional<std::string> name;
        // The name ends at a NUL or blank after its first byte and is cut at 9 bytes. A tab, line
        // feed, carriage return or the frame's end leaves no name. Example: the bytes "ABC " give
        // "ABC".
        for (size_t k = start;; ++k) {
            if (k >= length)
                break;
            const uint8_t c = f[k];
            if (c == '\t' || c == '\n' || c == '\r')
                break;
            if (k > start && (c == 0 || c == ' ')) {
                name = std::string(reinterpret_cast<const char*>(f + start), k - start);
                break;
            }
            if (k == start + 8) {
                name = std::string(reinterpret_cast<const char*>(f + start), 9);
                break;
            }
        }
        if (name) {
            // A NUL at or after byte 245 together with "made " at byte 240 adds that text in
            // brackets: "ABC" and "made by X" followed by NUL give "ABC (made by X)".
            const void* nul = length > 245 ? std::memchr(f + 245, 0, length - 245) : nullptr;
            if (nul && equal_no_case(f + 240, "made ", 5)) {
                const size_t end = static_cast<size_t>(static_cast<const uint8_t*>(nul) - f);
                encoder_ = *name + " (" + std::string(reinterpret_cast<const char*>(f + 240), end - 240) + ")";
            } else {
                encoder_ = std::move(name);
            }
        }
    }
    // With no tag name, the Aud-X marker anywhere in the frame names the encoder.
    if (!encoder_ && length > 4) {
        static constexpr char audx[] = "Aud-X";
        const auto* end = f + length;
        if (std::search(f, end, audx, audx + 5) != end)
            encoder_ = "Aud-X MP3 5.1";
    }
}

// Tags can be set only on an open stream before any byte was fed, with a non-negative leading size
// and a trailing start, if any, not before it.
bool Aud::set_tags(const AudTags& tags) {
    if (!is_open() || bytes_fed_ > 0 || tags.leading < 0 || (tags.trailing_from && *tags.trailing_from < tags.leading))
        return false;
    tags_ = tags;
    return true;
}

// Counts the leading bytes already passed plus the fed bytes at or beyond trailing_from: with
// trailing_from 1000 and 1128 bytes fed, 128 trailing bytes count.
int64_t Aud::tag_bytes() const {
    const int64_t trailing = tags_.trailing_from ? std::max<int64_t>(0, bytes_fed_ - *tags_.trailing_from) : 0;
    return leading_passed_ + trailing;
}

// Removes from the buffer front the bytes still before tags_.leading, measured through
// buffer_front(), and returns how many. They reach the output only without skip_garbage, and
// leading_written_ counts them so that rewind_output never overwrites them.
size_t Aud::pass_leading_tags() {
    const int64_t front = buffer_front();
    if (fill_ == 0 || front >= tags_.leading)
        return 0;
    const size_t n = static_cast<size_t>(std::min<int64_t>(tags_.leading - front, static_cast<int64_t>(fill_)));
    if (output_ && !skip_garbage_) {
        write_output(buffer_.data(), n);
        leading_written_ += static_cast<int64_t>(n);
    }
    std::memmove(buffer_.data(), buffer_.data() + n, fill_ - n);
    fill_ -= n;
    leading_passed_ += static_cast<int64_t>(n);
    return n;
}

// The search region ends at fill_, or where the trailing tag starts when that lies inside the
// buffer. tag_reached then tells scan that no later bytes can complete a frame. A tag start
// already before the buffer front clamps to 0.
size_t Aud::search_end(bool& tag_reached) const {
    tag_reached = false;
    if (!tags_.trailing_from)
        return fill_;
    const int64_t at = *tags_.trailing_from - buffer_front();
    if (at > static_cast<int64_t>(fill_))
        return fill_;
    tag_reached = true;
    return static_cast<size_t>(std::max<int64_t>(at, 0));
}

// True when the buffer would pass max_buffer, when bytes skipped between frames exceed the bytes
// in frames, or when a buffer over 256 KiB holds too few frames. Example for MPEG: at 262144 bytes
// one frame is required, at 270336 two, and one more for each further 8192 bytes.
bool Aud::gives_up(size_t extra) const {
    const int64_t capacity = static_cast<int64_t>(buffer_.size());
    if (static_cast<int64_t>(fill_) + static_cast<int64_t>(extra) > max_buffer)
        return true;
    if (internal_skip_ > frame_bytes_)
        return true;
    const int64_t unit = format_rule(scanning_format()).unit;
    return capacity > 262143 && frames_ < (capacity - 262144 + unit) / unit;
}

// Appends prefix, unread and up to n read bytes, drops leading tags, then walks frames from the
// buffer start. It returns false when the format is refused, or when the read got nothing and no
// run of frames was accepted. A single frame is held back until a second one confirms it.
bool Aud::scan(int64_t n, std::span<const uint8_t> prefix, size_t unread) {
    const FormatRule rule = format_rule(scanning_format());
    const size_t header_bytes = rule.header_bytes;

    // n and the prefix are bounded by the 1 MiB rule before anything grows.
    if (!prefix.empty() || unread > 0 || n > 0) {
        const size_t extra = prefix.size() + unread + static_cast<size_t>(n);
        // The buffer grows only when the new bytes do not fit, and gives_up is checked before that
        // growth.
        if (buffer_.size() < fill_ + extra) {
            // A locked stream stops for good. An unlocked one clears bit 0, so feed tries the next
            // format.
            if (gives_up(extra)) {
                // A stream that had its format keeps what it counted.
                if (locked())
                    stopped_ = true;
                else
                    kind_ &= static_cast<uint8_t>(~1u);
                return false;
            }
            buffer_.resize(fill_ + extra);
        }
    }

    // old_fill marks the bytes held before this call; it is used to detect a first frame that
    // straddles old and new data.
    size_t old_fill = fill_;
    if (!prefix.empty()) {
        std::memcpy(buffer_.data() + fill_, prefix.data(), prefix.size());
        fill_ += prefix.size();
        bytes_fed_ += static_cast<int64_t>(prefix.size());
    }
    // The buffer keeps whatever it held there: nothing reads these bytes.
    fill_ += unread;
    // counts_unread limits this to raw AAC with an empty buffer, where validate never reads the
    // bytes.
    bytes_fed_ += static_cast<int64_t>(unread);
    bool read_failed = false;
    if (n > 0) {
        // A callback that returns more than n is clamped to n.
        const size_t got = input_ ? std::min(input_(buffer_.data() + fill_, static_cast<size_t>(n)), static_cast<size_t>(n)) : 0;
        fill_ += got;
        bytes_fed_ += static_cast<int64_t>(got);
        // A read that delivers nothing makes scan return false unless frames are accepted.
        read_failed = got == 0;
    }
    // Only a stream's first bytes can be leading tags, so nothing was
    // buffered before them.
    old_fill -= std::min(old_fill, pass_leading_tags());
    bool tag_reached = false;
    const size_t end = search_end(tag_reached);

    // resume_ is taken and cleared, so any return path that does not set it makes the next call
    // start from scratch.
    const Resume resume = std::exchange(resume_, Resume{});
    size_t p = 0;
    int restarts = 0;
    size_t written_from = 0;  // where the output's bytes start after a restart
    // Replay after a lone first frame. The walk restarts where that attempt's output began, first
    // searching from the frame it found and then from where the last call stopped, so rejected
    // offsets are not tried again.
    if (resume.replay) {
        p = written_from = resume.write_from;
        initial_skip_ = static_cast<int64_t>(resume.write_from);
        restarts = resume.restarts;
    }
    bool found_any = false;
    int searches = 0;
    size_t first_frame_at = 0;
    size_t last_stop = p;

    // Continues while a whole header fits between p and end.
    while (p <= end && end - p >= header_bytes) {
        size_t from = p;
        if (searches == 0)
            from = std::max(p, resume.first_search_from);
        else if (searches == 1 && resume.replay)
            from = std::max(p, resume.second_search_from);
        ++searches;

        size_t at = from;
        int64_t length = 0;
        int64_t frame_samples = 0;
        // The per-frame match against first_ applies only from the third frame, after
        // agrees_with_first has checked the second.
        const AudHeader* first = frames_ >= 2 ? &first_ : nullptr;
        for (;;) {
            at = next_candidate(at, header_bytes, end);
            if (at + header_bytes > end)
                break;
            length = validate(at, end, first, frame_samples);
            // Audio ends where the trailing tag begins.
            if (length > 0 && !(tag_reached && static_cast<uint64_t>(length) > end - at))
                break;
            length = 0;
            ++at;
        }
        last_stop = at;
        // An incomplete frame stays in the buffer from p and is retried when more bytes arrive.
        if (length <= 0 || static_cast<uint64_t>(length) > end - at)
            break;  // no frame start, or the frame is not complete yet
        const size_t len = static_cast<size_t>(length);
        const size_t skipped = at - p;

        // Set when the first frame this call finds begins in data held before the call and ends in
        // new data.
        if (!found_any && at < old_fill && at + len > old_fill)
            straddles_ = true;
        found_any = true;

        // A second frame that disagrees with the first discards the first: the output is rewound
        // and counting restarts at this frame. If holds_every_byte_fed() fails or two restarts
        // were already spent, this format is refused instead.
        if (frames_ == 1 && !agrees_with_first(current_)) {
            rewind_output();
            if (!holds_every_byte_fed() || restarts >= 2) {
                kind_ &= static_cast<uint8_t>(~1u);
                return false;
            }
            // The first frame was a false sync or a stray frame: start again
            // with this one.
            ++restarts;
            reset_counts();
            // initial_skip_ then covers everything before p, including the discarded frame, and
            // skipped is added below.
            initial_skip_ = static_cast<int64_t>(p);
            written_from = p;
        }

        if (frames_ == 0) {
            first_ = current_;
            first_frame_at = at;
            initial_skip_ += static_cast<int64_t>(skipped);
            // Only MPEG frames are searched for an encoder tag.
            if (scanning_format() == AudFormat::mpeg)
                find_encoder(buffer_.data() + at, len);
        } else {
            // A stereo first frame followed by joint stereo is an Info/Xing
            // frame ahead of a joint-stereo stream: the stream is what its
            // audio frames say.
            if (frames_ == 1 && scanning_format() == AudFormat::mpeg && first_.mode == 0 && current_.mode == 1)
                first_.mode = 1;
            // first_.padding keeps the last nonzero padding seen.
            if (current_.padding != 0)
                first_.padding = current_.padding;
            if (frames_ == 1 && tag_frame_) {
                // The encoder chose the tag frame's bit rate so that the tag
                // fits (a 32 kbit/s stream gets a 64 kbit/s first frame): the
                // stream's rate is that of the first audio frame.
                first_.bit_rate = current_.bit_rate;
            } else if (current_.bit_rate != first_.bit_rate) {
                // Any later frame whose bit rate differs marks the stream as variable rate.
                vbr_ = true;
            }
            // Bytes skipped between frames feed the internal_skip_ > frame_bytes_ test in
            // gives_up.
            internal_skip_ += static_cast<int64_t>(skipped);
        }
        frame_bytes_ += length;
        samples_ += frame_samples;
        write_frame(p, at, len);
        ++frames_;
        p = at + len;
        last_stop = p;
    }

    if (found_any) {
        // Raw AAC is exempt because it has no sync word to confirm.
        if (frames_ == 1 && scanning_format() != AudFormat::aac) {
            // One frame proves nothing yet: keep every byte and look again
            // when more data stands behind it.
            reset_counts();
            rewind_output();
            // Nothing is discarded; the next call replays from written_from with the saved search
            // positions.
            resume_ = Resume{first_frame_at, true, written_from, restarts, last_stop};
            return !read_failed;
        }
        kind_ |= 1;
        // Bytes up to p are consumed, and any partial frame or garbage after it moves to the
        // front.
        std::memmove(buffer_.data(), buffer_.data() + p, fill_ - p);
        fill_ -= p;
        // Example: p 900 and last_stop 950 make the next search start at 50 in the shifted buffer.
        resume_.first_search_from = last_stop - p;
        return true;
    }
    resume_.first_search_from = last_stop;
    return !read_failed;
}

// n is capped at max_buffer before scan. true means the bytes were taken in some format, not that
// frames were found.
bool Aud::feed(int64_t n, std::span<const uint8_t> prefix) {
    if (!is_open() || stopped_ || n < 0 || n > max_buffer)
        return false;
    bool ok = scan(n, prefix);
    while (!ok) {
        if (stopped_ || locked())
            return false;
        // AAC is the last format tried, and when holds_every_byte_fed() fails the buffer cannot be
        // rescanned, so the stream closes.
        if (scanning_format() == AudFormat::aac || !holds_every_byte_fed()) {
            close();
            return false;
        }
        // Not this format: try the next one on the bytes already buffered.
        kind_ = static_cast<uint8_t>(kind_ + 2);
        // The next format starts clean: counters, rate flag, resume state and headers are all
        // reset.
        reset_counts();
        vbr_ = false;
        resume_ = Resume{};
        first_ = current_ = AudHeader{};
        // bytes_fed_ is recomputed from what is actually held, so the tag positions stay correct
        // for the rescan.
        bytes_fed_ = leading_passed_ + static_cast<int64_t>(fill_);
        rewind_output();
        ok = scan(0, {});
    }
    return true;
}

// Only a locked raw AAC stream without output and with an empty buffer may count chunks without
// their bytes.
bool Aud::counts_unread() const {
    return kind_ == (static_cast<uint8_t>(AudFormat::aac) | 1u) && !output_ && fill_ == 0;
}

bool Aud::feed_unread(int64_t n) {
    if (!counts_unread() || stopped_ || n < 0)
        return false;
    // As feed(0, prefix): a locked stream either counts the chunk or stops.
    return scan(0, {}, static_cast<size_t>(n));
}

// Reads exactly n bytes of AAC decoder configuration from input_; a short read fails without
// changing state.
bool Aud::aac_config(int64_t n) {
    if (!is_open() || n < 2 || n > 8 || !input_)
        return false;
    uint8_t bytes[8] = {};
    if (input_(bytes, static_cast<size_t>(n)) != static_cast<size_t>(n))
        return false;
    return aac_config(std::span<const uint8_t>(bytes, static_cast<size_t>(n)));
}

bool Aud::aac_config(std::span<const uint8_t> bytes) {
    if (!is_open() || bytes.size() < 2 || bytes.size() > 8)
        return false;
    // Up to 8 bytes are packed most significant first into 64 bits, zero-padded, and take reads n
    // bits from the top.
    uint64_t bits = 0;
    for (size_t k = 0; k < 8; ++k)
        bits = bits << 8 | (k < bytes.size() ? bytes[k] : 0);
    unsigned used = 0;
    auto take = [&](unsigned n) {
        const uint64_t v = bits >> (64 - used - n) & ((uint64_t{1} << n) - 1);
        used += n;
        return static_cast<int32_t>(v);
    };
    // Example: the bytes 0x12 0x10 give object type 2, frequency index 4, channel configuration 2
    // and frame-length flag 0, so 1024 samples.
    int32_t object_type = take(5);
    if (object_type == 31)
        object_type = 32 + take(6);
    const int32_t index = take(4);
    // Index 15 means the rate follows explicitly in 24 bits.
    const int32_t sample_rate = index == 15 ? take(24) : aac_sample_rates[index];
    const int32_t configuration = take(4);
    const int32_t frame_samples = take(1) ? 960 : 1024;

    // AudHeader fields are reused here: version holds the object type, private_bit the frequency
    // index, mode the channel configuration, emphasis the samples per frame and padding the SBR
    // flag. aud_adts_header and layer read them back.
    current_.version = object_type;
    current_.sample_rate = sample_rate;
    // Object type 2 at 24 kHz or less is taken as the core of an implicitly
    // signalled SBR stream.
    current_.padding = object_type == 5 || (object_type == 2 && sample_rate <= 24000) ? 1 : 0;
    current_.private_bit = index;
    current_.mode = configuration;
    current_.emphasis = frame_samples;
    // 7 is the kind_ value validate checks before taking chunks as frames. The config also clears
    // resume_ and marks the stream as variable rate.
    kind_ = 7;
    aac_configured_ = true;
    resume_ = Resume{};
    vbr_ = true;
    return true;
}

// One output per open stream. For configured AAC, a zero payload is tried through aud_adts_header
// to check that the fields have an ADTS form.
bool Aud::set_output(const std::string& path, bool skip_garbage) {
    if (!is_open() || output_)
        return false;
    if (aac_configured_ && !aud_adts_header(current_, 0))
        return false;  // this AAC stream has no ADTS form
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file)
        return false;
    // Full buffering with 64 KiB, since frames are written in many small pieces.
    std::setvbuf(file.get(), nullptr, _IOFBF, 1 << 16);
    output_ = std::move(file);
    skip_garbage_ = skip_garbage;
    output_failed_ = false;
    return true;
}

bool Aud::flush_output() {
    if (!output_)
        return false;
    std::FILE* out = output_.get();
    // Without skip_garbage, the bytes still buffered are written too. A short write restores the
    // previous position and returns false.
    if (!skip_garbage_ && fill_ > 0) {
        const off_t before = ftello(out);
        if (std::fwrite(buffer_.data(), 1, fill_, out) != fill_) {
            if (before >= 0)
                fseeko(out, before, SEEK_SET);
            return false;
        }
    }
    bool ok = !output_failed_ && std::fflush(out) == 0 && !std::ferror(out);
    // A restart rewinds the output; what an earlier attempt wrote beyond
    // the final stream must not stay at the end of the file.
    const off_t end = ftello(out);
    ok = ok && end >= 0 && ftruncate(fileno(out), end) == 0;
    // fclose runs even when an earlier step failed, and release leaves output_ empty afterwards.
    ok = std::fclose(output_.release()) == 0 && ok;
    return ok;
}

// A name is given only once a format is locked.
std::optional<std::string> Aud::format() const {
    if (!locked())
        return std::nullopt;
    switch (scanning_format()) {
    case AudFormat::mpeg: return "MP3";
    case AudFormat::ac3: return "AC3";
    case AudFormat::dts: return "DTS";
    case AudFormat::aac: return "AAC";
    }
    return std::nullopt;
}

// The MPEG version codes 1, 0 and 2 report as 1, 2 and 2.5; AAC reports its object type.
std::optional<Rational> Aud::version() const {
    if (!is_open())
        return std::nullopt;
    if (scanning_format() == AudFormat::mpeg) {
        switch (first_.version) {
        case 1: return Rational(1);
        case 0: return Rational(2);
        case 2: return Rational(5, 2);
        default: return std::nullopt;
        }
    }
    if (scanning_format() == AudFormat::aac)
        return Rational(first_.version);
    return std::nullopt;
}

std::optional<std::variant<int, std::string>> Aud::layer() const {
    if (!is_open())
        return std::nullopt;
    if (scanning_format() == AudFormat::mpeg)
        return std::variant<int, std::string>(first_.layer + 1);
    if (scanning_format() == AudFormat::aac) {
        // Object type 2 with the SBR flag from aac_config is named as LC with SBR.
        if (first_.version == 2 && first_.padding)
            return std::variant<int, std::string>(std::string("LC-SBR (Spectral Band Replication)"));
        if (auto name = aac_object_type_name(first_.version))
            return std::variant<int, std::string>(std::move(*name));
    }
    return std::nullopt;
}

// Seconds as an exact rational. AC-3 divides bytes by kbit/s times 125 bytes per second, so 768000
// bytes at 192 kbit/s is 32 seconds.
Rational Aud::duration() const {
    if (!is_open())
        return 0;
    switch (scanning_format()) {
    case AudFormat::mpeg: {
        const int32_t rate = mpeg_sample_rate(first_);
        return rate > 0 ? Rational(samples_, rate) : Rational(0);
    }
    case AudFormat::ac3:
        return first_.bit_rate > 0 ? Rational(frame_bytes_, int64_t{first_.bit_rate} * 125) : Rational(0);
    case AudFormat::dts:
    case AudFormat::aac:
        return first_.sample_rate > 0 ? Rational(samples_, first_.sample_rate) : Rational(0);
    }
    return 0;
}

// Variable-rate MPEG and AAC use averages from the totals: 1000 frames of 418 bytes holding
// 1152000 samples at 44100 Hz give 418000 * 44100 / (1152000 * 125) = 128.0125 kbit/s. Other
// streams report the header's rate.
std::optional<Rational> Aud::bitrate() const {
    if (!is_open())
        return std::nullopt;
    const AudFormat f = scanning_format();
    if ((f == AudFormat::mpeg && vbr_) || f == AudFormat::aac) {
        // bytes / seconds / 125 = kbit/s
        const int64_t rate = f == AudFormat::mpeg ? mpeg_sample_rate(first_) : first_.sample_rate;
        if (samples_ <= 0 || rate <= 0)
            return std::nullopt;
        return Rational(frame_bytes_) * Rational(rate) / Rational(samples_ * 125);
    }
    switch (f) {
    case AudFormat::mpeg: {
        const int32_t rate = mpeg_bit_rate(first_);
        return rate > 0 ? std::optional<Rational>(rate) : std::nullopt;
    }
    case AudFormat::ac3: return Rational(first_.bit_rate);
    case AudFormat::dts: return Rational(dts_bit_rate(static_cast<uint32_t>(first_.bit_rate)), 1000);
    case AudFormat::aac: break;
    }
    return std::nullopt;
}

// MPEG rates come from the table. Other formats store Hz in first_, which for AC-3 is already
// shifted for bsid.
std::optional<int64_t> Aud::sample_rate() const {
    if (!is_open())
        return std::nullopt;
    if (scanning_format() == AudFormat::mpeg) {
        const int32_t rate = mpeg_sample_rate(first_);
        return rate > 0 ? std::optional<int64_t>(rate) : std::nullopt;
    }
    return first_.sample_rate;
}

std::optional<std::string> Aud::emphasis() const {
    static constexpr const char* names[4] = {"none", "50/15 ms", "reserved", "CCITT J.17"};
    // Emphasis exists only for MPEG; other formats give nullopt.
    if (!is_open() || scanning_format() != AudFormat::mpeg || first_.emphasis < 0 || first_.emphasis > 3)
        return std::nullopt;
    return names[first_.emphasis];
}

std::optional<std::string> Aud::channel_mode() const {
    if (!is_open())
        return std::nullopt;
    switch (scanning_format()) {
    case AudFormat::mpeg: {
        static constexpr const char* names[4] = {"stereo", "joint stereo", "dual channel", "mono"};
        if (first_.mode < 0 || first_.mode > 3)
            return std::nullopt;
        return names[first_.mode];
    }
    case AudFormat::ac3: {
        // The low four bits of the AC-3 mode pick the name, and bit 16 adds the LFE note.
        auto name = ac3_mode_name(first_.mode & 15);
        if (name && (first_.mode & 16))
            *name += ", 1 LFE";
        return name;
    }
    case AudFormat::dts: return dts_arrangement_name(first_.mode);
    case AudFormat::aac: return aac_channel_configuration_name(first_.mode);
    }
    return std::nullopt;
}

}  // namespace quarvelin
