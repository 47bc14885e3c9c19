// DTS core frames (ETSI TS 102 114): recognising a frame at a byte position,
// its length, and the fields of its frame header. Streams come in four
// layouts: 16-bit words in either byte order, and the 14-bit packing (14
// payload bits in every 16-bit word, as on CD) in either byte order.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quarvelin {

// The frame header fields, in stream order. The "+ 1" fields hold the coded
// value plus one, as the format defines them.
struct DtsFrameHeader {
    int32_t frame_type = 0;
    int32_t samples_deficit = 0;       // + 1
    int32_t crc_present = 0;
    int32_t sample_blocks = 0;         // NBLKS + 1: PCM sample blocks of 32 samples
    int32_t frame_size = 0;            // FSIZE + 1
    int32_t amode = 0;                 // channel arrangement, 0..63
    int32_t sample_rate_index = 0;
    int32_t bit_rate_index = 0;
    int32_t downmix = 0;
    int32_t dynamic_range = 0;
    int32_t time_stamp = 0;
    int32_t auxiliary_data = 0;
    int32_t hdcd = 0;
    int32_t extension_audio_descriptor = 0;
    int32_t extended_coding = 0;
    int32_t audio_sync_word_insertion = 0;
    int32_t lfe = 0;
    int32_t predictor_history = 0;
    int32_t header_crc = 0;
    int32_t multirate_interpolator = 0;
    int32_t encoder_software_revision = 0;
    int32_t copy_history = 0;
    int32_t source_pcm_resolution = 0;
    int32_t front_sum_difference = 0;
    int32_t surround_sum_difference = 0;
    int32_t dialog_normalisation = 0;
};

// What the frame information right after the sync word tells.
struct DtsSyncInfo {
    int32_t arrangement = 0;  // AMODE, plus 0x80 when the stream has an LFE channel
    int32_t sample_rate = 0;  // Hz
    int32_t bit_rate = 0;     // bit/s; 1, 2, 3 mark open, variable and lossless rates
    int32_t samples = 0;      // PCM samples per channel in the frame
};

// Hz by SFREQ index; 0 where the index has no rate.
int32_t dts_sample_rate(uint32_t index);
// bit/s by RATE index 0..28; 1, 2 and 3 for 29..31 (open, variable, lossless).
int32_t dts_bit_rate(uint32_t index);

// Reads the payload bits of a DTS frame whatever its layout. Bits past the
// bytes it was given read as 0, so a short buffer can never be overrun.
class DtsBitReader {
public:
    void init(const uint8_t* bytes, size_t size, bool words16, bool big_endian);
    // The next n bits (n <= 32), most significant first.
    uint32_t get_bits(unsigned n);

private:
    bool next_word();

    const uint8_t* bytes_ = nullptr;
    size_t size_ = 0;
    size_t pos_ = 0;       // next byte of the next word
    bool words16_ = true;
    bool big_endian_ = true;
    uint32_t word_ = 0;    // payload bits of the current word not yet consumed
    unsigned word_bits_ = 0;
};

class DtsParser {
public:
    // The frame length in bytes when a valid DTS core frame starts at bytes,
    // else 0. size is what may be read from bytes (6 are enough to find the
    // layout; fewer than the header give 0 bits for the missing part).
    int64_t find_sync(const uint8_t* bytes, size_t size, DtsSyncInfo& info);
    // Parses the frame header of a frame that find_sync accepted.
    void frame_header(const uint8_t* bytes, size_t size);
    const DtsFrameHeader& header() const { return header_; }

private:
    int64_t parse_sync(DtsSyncInfo& info);

    DtsBitReader reader_;
    bool words16_ = true;
    bool big_endian_ = true;
    DtsFrameHeader header_;
};

}  // namespace quarvelin
