#include "streams/exp_golomb.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace quarvelin {

namespace {

// The first request of a reader over a source: enough for most slice
// headers, so a header costs one unescaping pass over a few dozen bytes.
constexpr size_t first_request = 32;

// The 64 bits from byte `at` on, most significant first.
uint64_t load_be64(const uint8_t* at) {
    uint64_t value;
    std::memcpy(&value, at, sizeof value);
    if constexpr (std::endian::native == std::endian::little)
        value = __builtin_bswap64(value);
    return value;
}

}  // namespace

BitReader::BitReader(BitSource& source) : source_(&source) {
    bytes_ = source.extend(first_request);
}

bool BitReader::have_bits(uint64_t bits) {
    if (bits > UINT64_MAX - 7 - position_)
        return false;
    const uint64_t need = (position_ + bits + 7) / 8;
    if (need <= bytes_.size())
        return true;
    if (source_ == nullptr || need > SIZE_MAX / 2)
        return false;
    // Ask for twice what is there at least, so a long read costs few calls.
    bytes_ = source_->extend(std::max<size_t>(need, 2 * bytes_.size()));
    return need <= bytes_.size();
}

uint64_t BitReader::bits_at(uint64_t position, unsigned n) const {
    uint64_t value = 0;
    while (n > 0) {
        const unsigned offset = position & 7;
        const unsigned take = std::min(8 - offset, n);
        const unsigned byte = bytes_[position >> 3];
        value = (value << take) | ((byte >> (8 - offset - take)) & ((1u << take) - 1));
        position += take;
        n -= take;
    }
    return value;
}

uint64_t BitReader::window() const {
    return load_be64(bytes_.data() + (position_ >> 3)) << (position_ & 7);
}

std::optional<uint32_t> BitReader::u(unsigned n) {
    if (n < 1 || n > 32)
        return std::nullopt;
    // With 8 bytes in hand the field is at the top of one 64-bit load (at
    // least 57 bits of it are valid).
    if (window_available()) {
        const auto value = static_cast<uint32_t>(window() >> (64 - n));
        position_ += n;
        return value;
    }
    if (!have_bits(n))
        return std::nullopt;
    const auto value = static_cast<uint32_t>(bits_at(position_, n));
    position_ += n;
    return value;
}

std::optional<bool> BitReader::flag() {
    const auto bit = u(1);
    if (!bit)
        return std::nullopt;
    return *bit != 0;
}

std::optional<uint32_t> BitReader::ue() {
    if (window_available()) {
        // The code, 2z + 1 bits with z leading zeros, is the number
        // 2^z + info, the value + 1.
        const uint64_t bits = window();
        const auto leading = static_cast<unsigned>(std::countl_zero(bits));
        if (leading < 28) {
            position_ += 2 * leading + 1;
            return static_cast<uint32_t>((bits >> (63 - 2 * leading)) - 1);
        }
    }
    unsigned zeros = 0;
    for (;;) {
        if (!have_bits(zeros + 1))
            return std::nullopt;
        if (bit_at(position_ + zeros) != 0)
            break;
        if (++zeros >= 32)
            return std::nullopt;
    }
    if (!have_bits(2 * uint64_t{zeros} + 1))
        return std::nullopt;
    const uint64_t info = zeros == 0 ? 0 : bits_at(position_ + zeros + 1, zeros);
    position_ += 2 * uint64_t{zeros} + 1;
    return static_cast<uint32_t>((uint64_t{1} << zeros) - 1 + info);
}

std::optional<int32_t> BitReader::se() {
    const auto code = ue();
    if (!code)
        return std::nullopt;
    // Code numbers 1, 2, 3, 4 ... map to 1, -1, 2, -2 ...
    const uint64_t k = uint64_t{*code} + 1;
    const auto magnitude = static_cast<int64_t>(k / 2);
    return static_cast<int32_t>((k & 1) != 0 ? -magnitude : magnitude);
}

bool BitReader::skip(uint64_t bits) {
    if (!have_bits(bits))
        return false;
    position_ += bits;
    return true;
}

bool BitReader::more_rbsp_data() {
    const uint64_t byte = position_ >> 3;
    // Two bytes tell whether the current one is the last.
    if (!have_bits(1))
        return false;
    if (have_bits(9 + (7 - (position_ & 7))))
        return true;
    // In the last byte: a 0 bit here means the stop bit is still ahead; a 1
    // bit is the stop bit unless another 1 follows it in the byte.
    if (bit_at(position_) == 0)
        return true;
    const unsigned after = (position_ & 7) == 7 ? 0 : bytes_[byte] & ((1u << (7 - (position_ & 7))) - 1);
    return after != 0;
}

}  // namespace quarvelin
