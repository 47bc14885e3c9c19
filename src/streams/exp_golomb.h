// The bit reader of the H.264 parser: fixed-length fields u(n), unsigned and
// signed Exp-Golomb codes ue(v) and se(v), and the more_rbsp_data test, over
// an RBSP (a NAL unit payload whose emulation prevention bytes are gone).
//
// Every read either succeeds or fails without moving the position; a read
// that needs a bit beyond the byte count fails. The byte count may grow: a
// reader over a BitSource asks it for more bytes when it runs out, so a
// caller can unescape a slice lazily instead of copying it whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace quarvelin {

// Supplies the bytes a BitReader reads, on demand.
class BitSource {
public:
    // Every byte available now, at least `want` bytes when the data holds
    // that many (fewer only at its end). The span stays valid until the
    // next call.
    virtual std::span<const uint8_t> extend(size_t want) = 0;

protected:
    ~BitSource() = default;
};

class BitReader {
public:
    // Over a fixed byte span: the byte count is its size.
    explicit BitReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    // Over bytes supplied on demand.
    explicit BitReader(BitSource& source);

    // u(n), n from 1 to 32; nullopt for any other n.
    std::optional<uint32_t> u(unsigned n);
    std::optional<bool> flag();
    // ue(v); a code with 32 or more leading zeros fails (its value would not
    // fit 32 bits, and no syntax element of the standard is that large).
    std::optional<uint32_t> ue();
    // se(v), from the same codes as ue(v).
    std::optional<int32_t> se();
    [[nodiscard]] bool skip(uint64_t bits);

    // True while payload bits remain before the RBSP stop bit (the last 1 bit
    // of the last non-zero byte, when the byte count ends at that byte).
    bool more_rbsp_data();

    uint64_t bit_position() const { return position_; }
    // Bytes available so far (the whole byte count for a fixed span).
    size_t bytes_available() const { return bytes_.size(); }

private:
    // Makes the bit at position + bits - 1 available; false past the end.
    bool have_bits(uint64_t bits);
    unsigned bit_at(uint64_t position) const {
        return (bytes_[position >> 3] >> (7 - (position & 7))) & 1u;
    }
    uint64_t bits_at(uint64_t position, unsigned n) const;
    // The fast paths: 8 bytes from the current byte on are in hand.
    bool window_available() const { return (position_ >> 3) + 8 <= bytes_.size(); }
    // The 57 to 64 bits from the position on, at the top of the value.
    uint64_t window() const;

    std::span<const uint8_t> bytes_;
    BitSource* source_ = nullptr;
    uint64_t position_ = 0;
};

}  // namespace quarvelin
