/*
 * Recognises DTS core frames by their leading bytes, measures their length and decodes their frame
 * headers, reading bits through a reader that hides the four byte layouts. find_sync picks the
 * layout from the first six bytes and stores it in the parser, then parse_sync reads the frame
 * information after the sync. frame_header later reuses that stored layout, so it must follow a
 * find_sync that accepted the frame. The two tables turn header indices into rates, and an index
 * that yields 0 keeps the frame from being accepted.
 */
#include "streams/dts.h"

#include <array>
#include <utility>

namespace quarvelin {

namespace {

constexpr std::array<int32_t, 16> sample_rates = {
    0, 8000, 16000, 32000, 0, 0, 11025, 22050, 44100, 0, 0, 12000, 24000, 48000, 96000, 192000};

// Every 5-bit RATE value has an entry, so only indices of 32 or more reach the 0 fallback of
// dts_bit_rate.
constexpr std::array<int32_t, 32> bit_rates = {
    32000,   56000,   64000,   96000,   112000,  128000,  192000,  224000,
    256000,  320000,  384000,  448000,  512000,  576000,  640000,  768000,
    896000,  1024000, 1152000, 1280000, 1344000, 1408000, 1411200, 1472000,
    1536000, 1920000, 2048000, 3072000, 3840000, 1,       2,       3};

}  // namespace

// The bounds check keeps an index past 15 from reading outside the table; such an index gives 0,
// like the table's empty entries, and parse_sync then rejects the frame.
int32_t dts_sample_rate(uint32_t index) { return index < sample_rates.size() ? sample_rates[index] : 0; }

int32_t dts_bit_rate(uint32_t index) { return index < bit_rates.size() ? bit_rates[index] : 0; }

// Restarts at the first byte with no word loaded, so the first get_bits call loads the first word.
void DtsBitReader::init(const uint8_t* bytes, size_t size, bool words16, bool big_endian) {
    bytes_ = bytes;
    size_ = size;
    pos_ = 0;
    words16_ = words16;
    big_endian_ = big_endian;
    word_ = 0;
    word_bits_ = 0;
}

// The size_ < 2 test comes first so that size_ - 2 cannot wrap. In the 14-bit layouts only the low
// 14 bits of each word are payload, so the top two bits are masked off.
bool DtsBitReader::next_word() {
    if (size_ < 2 || pos_ > size_ - 2)
        return false;
    uint32_t hi = bytes_[pos_], lo = bytes_[pos_ + 1];
    if (!big_endian_)
        std::swap(hi, lo);
    pos_ += 2;
    word_ = hi << 8 | lo;
    word_bits_ = 16;
    if (!words16_) {
        word_ &= 0x3FFF;
        word_bits_ = 14;
    }
    return true;
}

// Gathers bits from the current word and loads further words as needed; value is 64 bits wide, so
// shifting in up to 32 bits cannot overflow. Example, 14-bit layout with a fresh word and n = 20:
// 14 bits come from one word and 6 from the top of the next, leaving 8 for the following call.
uint32_t DtsBitReader::get_bits(unsigned n) {
    uint64_t value = 0;
    while (n > 0) {
        if (word_bits_ == 0 && !next_word()) {
            // No later word can be loaded either, so every later call also reads zeros.
            value <<= n;  // past the end: zeros
            break;
        }
        unsigned take = n < word_bits_ ? n : word_bits_;
        unsigned rest = word_bits_ - take;
        value = value << take | (word_ >> rest & ((1u << take) - 1));
        word_bits_ = rest;
        n -= take;
    }
    return static_cast<uint32_t>(value);
}

// Fewer than 6 bytes give 0 because the 14-bit patterns test six bytes. Each accepted pattern
// fixes the word width and byte order that the reader and frame_header both use.
int64_t DtsParser::find_sync(const uint8_t* b, size_t size, DtsSyncInfo& info) {
    if (size < 6)
        return 0;
    if (b[0] == 0x7F && b[1] == 0xFE && b[2] == 0x80 && b[3] == 0x01) {
        words16_ = true;
        big_endian_ = true;
    } else if (b[0] == 0xFE && b[1] == 0x7F && b[2] == 0x01 && b[3] == 0x80) {
        words16_ = true;
        big_endian_ = false;
    } else if (b[0] == 0x1F && b[1] == 0xFF && b[2] == 0xE8 && b[3] == 0x00 && b[4] == 0x07 && b[5] >= 0xF0) {
        words16_ = false;
        big_endian_ = true;
    } else if (b[0] == 0xFF && b[1] == 0x1F && b[2] == 0x00 && b[3] == 0xE8 && b[4] >= 0xF0 && b[5] == 0x07) {
        words16_ = false;
        big_endian_ = false;
    } else {
        return 0;
    }
    reader_.init(b, size, words16_, big_endian_);
    return parse_sync(info);
}

// Reads the fields after the sync in stream order and skips the unreported ones. Example: NBLKS 15
// gives 16 blocks of 32 samples, 512 in all.
int64_t DtsParser::parse_sync(DtsSyncInfo& info) {
    reader_.get_bits(32);  // sync word
    reader_.get_bits(1);   // frame type
    reader_.get_bits(5);   // samples deficit
    reader_.get_bits(1);   // CRC present
    info.samples = static_cast<int32_t>(reader_.get_bits(7) + 1) * 32;
    int64_t fsize = reader_.get_bits(14);
    info.arrangement = static_cast<int32_t>(reader_.get_bits(6));
    info.sample_rate = dts_sample_rate(reader_.get_bits(4));
    if (info.sample_rate == 0)
        return 0;
    info.bit_rate = dts_bit_rate(reader_.get_bits(5));
    if (info.bit_rate == 0)
        return 0;
    // Skips the ten bits that frame_header reads as downmix through audio_sync_word_insertion.
    reader_.get_bits(10);
    if (reader_.get_bits(2) != 0)  // LFF
        info.arrangement += 0x80;
    // In the 16-bit layouts the frame is FSIZE + 1 bytes. Example for the 14-bit packing below:
    // FSIZE 1000 gives 1001 * 8 / 14 = 572 words, which is 1144 bytes.
    if (words16_)
        return fsize + 1;
    // 14 payload bits travel in every 16-bit word, so the frame takes 16/14
    // as many bytes as its coded size (rounded down to whole words).
    return (fsize + 1) * 8 / 14 * 2;
}

// Reads the header again from the start of the frame, in the layout that the last find_sync chose.
// header_crc takes 16 bits only when crc_present is set, which shifts every field after it.
void DtsParser::frame_header(const uint8_t* bytes, size_t size) {
    reader_.init(bytes, size, words16_, big_endian_);
    auto bits = [this](unsigned n) { return static_cast<int32_t>(reader_.get_bits(n)); };
    DtsFrameHeader& h = header_;
    bits(32);
    h.frame_type = bits(1);
    h.samples_deficit = bits(5) + 1;
    h.crc_present = bits(1);
    h.sample_blocks = bits(7) + 1;
    h.frame_size = bits(14) + 1;
    h.amode = bits(6);
    h.sample_rate_index = bits(4);
    h.bit_rate_index = bits(5);
    h.downmix = bits(1);
    h.dynamic_range = bits(1);
    h.time_stamp = bits(1);
    h.auxiliary_data = bits(1);
    h.hdcd = bits(1);
    h.extension_audio_descriptor = bits(3);
    h.extended_coding = bits(1);
    h.audio_sync_word_insertion = bits(1);
    h.lfe = bits(2);
    h.predictor_history = bits(1);
    h.header_crc = h.crc_present ? bits(16) : 0;
    h.multirate_interpolator = bits(1);
    h.encoder_software_revision = bits(4);
    h.copy_history = bits(2);
    h.source_pcm_resolution = bits(3);
    h.front_sum_difference = bits(1);
    h.surround_sum_difference = bits(1);
    h.dialog_normalisation = bits(4);
}

}  // namespace quarvelin
