/*
 * Keeps the three MP4 sample tables as the raw bytes the caller hands over and decodes entries
 * only when asked. set_sizes also sums every sample size once, so total() needs no walk later.
 * offset() returns a value only after all three setters have succeeded. It walks the
 * sample-to-chunk runs from a mutable cursor, finds the sample's chunk, and adds the sizes of the
 * earlier samples in that chunk to the chunk's start offset. Setting the runs or the offsets
 * resets the cursor, which refers to entries of the old tables.
 */
#include "streams/sample_tables.h"

#include <limits>

namespace quarvelin {
namespace {

// Big-endian read of four bytes; the caller guarantees all four are in range.
uint32_t be32_at(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

// An exact sum clamped to what an int64_t holds: a damaged table may claim
// more bytes than any file has, and the report then shows the clamp.
int64_t clamp_to_int64(unsigned __int128 v) {
    constexpr auto kMax = static_cast<unsigned __int128>(std::numeric_limits<int64_t>::max());
    return v > kMax ? std::numeric_limits<int64_t>::max() : static_cast<int64_t>(v);
}

}  // namespace

bool SampleTables::set_sizes(uint32_t size, uint32_t count, bool compact, std::span<const uint8_t> entries) {
    if (count == 0 || sizes_set_)
        return false;
    int bits = 0;
    if (compact) {
        if (size != 4 && size != 8 && size != 16)
            return false;
        bits = static_cast<int>(size);
    } else if (size == 0) {
        bits = 32;
    }
    // Rounded up to whole bytes: five 4-bit fields need (20 + 7) / 8 = 3 bytes. A constant size
    // has bits 0, needs 0 bytes and accepts empty entries.
    const uint64_t bytes = (static_cast<uint64_t>(bits) * count + 7) / 8;
    if (entries.size() < bytes)
        return false;
    constant_size_ = bits == 0 ? size : 0;
    field_bits_ = bits;
    packed_sizes_.assign(entries.begin(), entries.begin() + static_cast<ptrdiff_t>(bytes));
    sample_count_ = count;
    sizes_set_ = true;
    // A damaged table can claim a sum beyond the int64_t range, so it is taken in 128 bits and
    // then clamped.
    unsigned __int128 sum = 0;
    if (bits == 0) {
        sum = static_cast<unsigned __int128>(size) * count;
    } else {
        for (int64_t i = 0; i < sample_count_; ++i)
            sum += static_cast<uint64_t>(*this->size(i));
    }
    total_ = clamp_to_int64(sum);
    return true;
}

bool SampleTables::set_sample_to_chunk(uint32_t count, std::span<const uint8_t> entries) {
    // Dividing the size by 12 compares entry counts without multiplying count.
    if (count == 0 || runs_set_ || entries.size() / 12 < count)
        return false;
    runs_.resize(count);
    for (uint32_t k = 0; k < count; ++k) {
        const uint8_t* e = entries.data() + 12 * static_cast<size_t>(k);
        // Only first_chunk and samples_per_chunk are kept; the description index is dropped.
        runs_[k] = {be32_at(e), be32_at(e + 4)};
    }
    runs_set_ = true;
    cursor_ = {};
    return true;
}

bool SampleTables::set_chunk_offsets(uint32_t count, int bits, std::span<const uint8_t> entries) {
    if (count == 0 || offsets_set_ || (bits != 32 && bits != 64))
        return false;
    const uint64_t bytes = static_cast<uint64_t>(count) * static_cast<uint64_t>(bits / 8);
    if (entries.size() < bytes)
        return false;
    packed_offsets_.assign(entries.begin(), entries.begin() + static_cast<ptrdiff_t>(bytes));
    offset_bits_ = bits;
    chunk_count_ = count;
    offsets_set_ = true;
    cursor_ = {};
    return true;
}

std::optional<int64_t> SampleTables::size(int64_t i) const {
    if (!sizes_set_ || i < 0 || i >= sample_count_)
        return std::nullopt;
    const auto u = static_cast<size_t>(i);
    switch (field_bits_) {
        case 0:
            return constant_size_;
        case 32:
            return be32_at(packed_sizes_.data() + 4 * u);
        case 16:
            return (packed_sizes_[2 * u] << 8) | packed_sizes_[2 * u + 1];
        case 8:
            return packed_sizes_[u];
        default:  // 4
            // Sample 0 is in the high nibble and sample 1 in the low nibble of the same byte, so a
            // byte 0x3A gives sizes 3 and 10.
            return (u % 2 == 0 ? packed_sizes_[u / 2] >> 4 : packed_sizes_[u / 2]) & 0x0F;
    }
}

// Reads entry k + 1, so k must not be the last entry; offset() only calls it while c.run + 1 <
// runs_.size().
uint64_t SampleTables::run_samples(size_t k) const {
    const uint32_t first = runs_[k].first_chunk;
    const uint32_t next = runs_[k + 1].first_chunk;
    // Entries out of order cover nothing rather than a negative count.
    if (next <= first)
        return 0;
    // For example, first_chunk 1, next 4 and 10 samples per chunk cover 30 samples.
    return static_cast<uint64_t>(next - first) * runs_[k].samples_per_chunk;
}

std::optional<int64_t> SampleTables::offset(int64_t i) const {
    if (!sizes_set_ || !runs_set_ || !offsets_set_ || i < 0 || i >= sample_count_)
        return std::nullopt;
    if (i == cursor_.sample)
        return cursor_.offset;
    Cursor c = cursor_;
    // The cursor only moves forward, so a sample before the current run restarts the walk from the
    // first entry.
    if (i < c.run_first)
        c = {};
    // The last entry covers every remaining sample, so the walk stops there.
    while (c.run + 1 < runs_.size()) {
        const uint64_t covered = run_samples(c.run);
        if (static_cast<uint64_t>(i - c.run_first) < covered)
            break;
        c.run_first += static_cast<int64_t>(covered);
        c.run += 1;
    }
    // Saved even when this sample has no offset: the entries walked stay
    // walked for the next one.
    cursor_.run = c.run;
    cursor_.run_first = c.run_first;

    const uint32_t per_chunk = runs_[c.run].samples_per_chunk;
    if (per_chunk == 0)
        return std::nullopt;
    const int64_t a = i - c.run_first;
    // For example, a run starting at sample 100 with first_chunk 3 and 10 per chunk puts i = 125
    // at a = 25, position 5 in chunk index 3 + 2 - 1 = 4.
    const int64_t in_chunk = a % per_chunk;
    // 1-based first_chunk: an entry naming chunk 0 would point before the
    // table, and is refused rather than read at index -1.
    const int64_t chunk = static_cast<int64_t>(runs_[c.run].first_chunk) + a / per_chunk - 1;
    if (chunk < 0 || chunk >= chunk_count_)
        return std::nullopt;

    unsigned __int128 at = 0;
    // When the previous sample was looked up last and lies in the same chunk, one addition
    // replaces the walk over the chunk's earlier samples.
    if (in_chunk > 0 && cursor_.sample == i - 1 && cursor_.chunk == chunk) {
        at = static_cast<unsigned __int128>(cursor_.offset) + static_cast<uint64_t>(*size(i - 1));
    } else {
        const uint8_t* p = packed_offsets_.data() + static_cast<size_t>(chunk) * static_cast<size_t>(offset_bits_ / 8);
        at = offset_bits_ == 32 ? be32_at(p) : (static_cast<uint64_t>(be32_at(p)) << 32) | be32_at(p + 4);
        if (field_bits_ == 0) {
            at += static_cast<unsigned __int128>(constant_size_) * static_cast<uint64_t>(in_chunk);
        } else {
            for (int64_t s = i - in_chunk; s < i; ++s)
                at += static_cast<uint64_t>(*size(s));
        }
    }
    // On overflow the cursor's sample, chunk and offset are left as they were.
    if (at > static_cast<unsigned __int128>(std::numeric_limits<int64_t>::max()))
        return std::nullopt;
    cursor_.sample = i;
    cursor_.chunk = chunk;
    cursor_.offset = static_cast<int64_t>(at);
    return cursor_.offset;
}

}  // namespace quarvelin
