// The reading helpers every container walker shares: fixed-width integers
// in either byte order, the remaining-size counter that a structure's reads
// are charged to, and a cursor over bytes already in memory.
//
// A walker reads a structure (a box, an element, a tag body) against a
// counter of the bytes the structure still holds: every field is charged
// before it is read, so a structure shorter than its fields fails at the
// field that does not fit instead of reading into its neighbour.
//
//     int64_t left = box_size - header_length;
//     if (!parse_consume(left, 4)) return false;      // version and flags
//     auto version_flags = file.read_u32be();
//
// The same counter bounds lengths taken from the file: a count of entries is
// compared with what the counter holds before anything is allocated for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace quarvelin {

// ---- Fixed-width integers from memory (the caller has the bytes). ----

constexpr uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
constexpr uint32_t le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
constexpr uint64_t le64(const uint8_t* p) {
    return static_cast<uint64_t>(le32(p)) | (static_cast<uint64_t>(le32(p + 4)) << 32);
}

constexpr uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
constexpr uint32_t be24(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[2];
}
constexpr uint32_t be32(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}
constexpr uint64_t be64(const uint8_t* p) {
    return (static_cast<uint64_t>(be32(p)) << 32) | be32(p + 4);
}

// ---- The remaining-size counter. ----

// Takes n from remaining when it holds at least n; otherwise fails and
// leaves it as it was. A negative n (a length read from the file that went
// wrong) always fails.
[[nodiscard]] constexpr bool parse_consume(int64_t& remaining, int64_t n) {
    if (n < 0 || remaining < n)
        return false;
    remaining -= n;
    return true;
}

// a + b when both are sizes or offsets that fit an int64_t together;
// nullopt when either is negative or the sum would overflow. File values are
// added through this before they are compared with the file size.
constexpr std::optional<int64_t> checked_add(int64_t a, int64_t b) {
    if (a < 0 || b < 0 || a > INT64_MAX - b)
        return std::nullopt;
    return a + b;
}

// ---- A cursor over bytes in memory. ----

// Reads go forward through a span; each read checks the bytes left and, on
// failure, returns nullopt without moving. Walkers use it for structures
// they read whole (a sample entry, a lace header, an AMF value, a codec
// private record).
class SpanReader {
public:
    constexpr SpanReader() = default;
    constexpr explicit SpanReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    constexpr size_t position() const { return position_; }
    constexpr size_t remaining() const { return bytes_.size() - position_; }
    constexpr bool empty() const { return remaining() == 0; }
    // The bytes not yet read.
    constexpr std::span<const uint8_t> rest() const { return bytes_.subspan(position_); }

    constexpr std::optional<uint8_t> u8() {
        if (remaining() < 1)
            return std::nullopt;
        return bytes_[position_++];
    }
    constexpr std::optional<uint16_t> u16be() { return fixed<uint16_t, 2>(be16); }
    constexpr std::optional<uint32_t> u24be() { return fixed<uint32_t, 3>(be24); }
    constexpr std::optional<uint32_t> u32be() { return fixed<uint32_t, 4>(be32); }
    constexpr std::optional<uint64_t> u64be() { return fixed<uint64_t, 8>(be64); }
    constexpr std::optional<uint16_t> u16le() { return fixed<uint16_t, 2>(le16); }
    constexpr std::optional<uint32_t> u32le() { return fixed<uint32_t, 4>(le32); }
    constexpr std::optional<uint64_t> u64le() { return fixed<uint64_t, 8>(le64); }

    // The next n bytes as a span into the same memory (no copy).
    constexpr std::optional<std::span<const uint8_t>> bytes(size_t n) {
        if (remaining() < n)
            return std::nullopt;
        auto part = bytes_.subspan(position_, n);
        position_ += n;
        return part;
    }
    constexpr std::optional<std::string_view> text(size_t n) {
        auto part = bytes(n);
        if (!part)
            return std::nullopt;
        return std::string_view(reinterpret_cast<const char*>(part->data()), part->size());
    }
    [[nodiscard]] constexpr bool skip(size_t n) {
        if (remaining() < n)
            return false;
        position_ += n;
        return true;
    }

private:
    template <typename T, size_t N, typename F>
    constexpr std::optional<T> fixed(F decode) {
        if (remaining() < N)
            return std::nullopt;
        T value = static_cast<T>(decode(bytes_.data() + position_));
        position_ += N;
        return value;
    }

    std::span<const uint8_t> bytes_;
    size_t position_ = 0;
};

}  // namespace quarvelin
