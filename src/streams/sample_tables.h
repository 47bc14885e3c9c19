// The sample tables of one MP4 track: how large each sample is (stsz or the
// compact stz2), which chunk holds it (stsc) and where each chunk starts
// (stco or co64). The MP4 walker hands each table's entry bytes over as they
// are in the file; the sizes stay in that packed form (a constant-size stsz
// keeps one number), so a track costs no more memory than its table boxes.
//
// Samples are asked for in order when a track is fed: the lookup keeps a
// cursor on the sample-to-chunk entry and the chunk of the last sample, so
// feeding a track is linear in its samples however its chunks are laid out.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quarvelin {

class SampleTables {
public:
    // Each setter takes the table once; false when count is 0, when the
    // table is set already, when entries is shorter than count entries or
    // when the field size is not one the box allows. Nothing is kept then.
    //
    // compact false (stsz): size is the constant sample size, or 0 when
    // entries holds count 32-bit sizes. compact true (stz2): size is the
    // field size, 4, 8 or 16 bits; 4-bit entries hold the even-numbered
    // sample in the high nibble.
    [[nodiscard]] bool set_sizes(uint32_t size, uint32_t count, bool compact, std::span<const uint8_t> entries);
    // count 12-byte entries {first_chunk (from 1), samples_per_chunk,
    // sample_description_index}.
    [[nodiscard]] bool set_sample_to_chunk(uint32_t count, std::span<const uint8_t> entries);
    // count offsets of bits 32 (stco) or 64 (co64).
    [[nodiscard]] bool set_chunk_offsets(uint32_t count, int bits, std::span<const uint8_t> entries);

    bool has_sizes() const { return sizes_set_; }
    int64_t sample_count() const { return sample_count_; }
    // The sum of all sample sizes (0 before the sizes are set).
    int64_t total() const { return total_; }
    // Size of sample i (from 0); nullopt when i is not below the count.
    std::optional<int64_t> size(int64_t i) const;
    // File offset of sample i; nullopt when i is not below the count, when
    // a table is missing, when the sample's chunk is not in the chunk
    // offsets, or when its sample-to-chunk entry holds no samples.
    std::optional<int64_t> offset(int64_t i) const;

private:
    struct ChunkRun {
        uint32_t first_chunk;
        uint32_t samples_per_chunk;
    };
    // Samples covered by run k (not the last).
    uint64_t run_samples(size_t k) const;

    bool sizes_set_ = false;
    int64_t sample_count_ = 0;
    uint32_t constant_size_ = 0;
    int field_bits_ = 0;  // 0 for a constant size
    std::vector<uint8_t> packed_sizes_;
    int64_t total_ = 0;

    bool runs_set_ = false;
    std::vector<ChunkRun> runs_;

    bool offsets_set_ = false;
    int offset_bits_ = 0;
    int64_t chunk_count_ = 0;
    std::vector<uint8_t> packed_offsets_;

    // Where the last lookup ended, for the next sample.
    struct Cursor {
        size_t run = 0;            // sample-to-chunk entry
        int64_t run_first = 0;     // first sample that entry covers
        int64_t sample = -1;       // last sample looked up
        int64_t chunk = -1;        // its chunk
        int64_t offset = 0;        // its offset
    };
    mutable Cursor cursor_;
};

}  // namespace quarvelin
