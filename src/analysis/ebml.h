// The EBML primitives of the Matroska walker: element ids and sizes (the
// variable-length integers of EBML), the payload readers of the four value
// kinds (unsigned integer, flag, float, string), and the chapter
// normalisation that turns the chapter atoms read from the file into the
// sorted form with start and end in seconds.
//
// The id and size readers take the next byte from any source (the file
// reader, or a SpanReader over bytes in memory) through a callable that
// returns std::optional<uint8_t>:
//
//     auto next = [&file] { return file.read_u8(); };
//     auto id = ebml_read_id(next);
//     auto size = ebml_read_size(next);
#pragma once

#include "analysis/file_reader.h"
#include "analysis/fileinfo_mkv.h"
#include "settings/date.h"
#include "settings/rational.h"

#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quarvelin {

// An element size: the value with the length marker removed, or the reserved
// unknown size (all value bits set); following is the number of bytes after
// the first.
struct EbmlSize {
    std::optional<uint64_t> value;  // nullopt: unknown size
    int following = 0;
};

namespace ebml_detail {

// The number of bytes after the first (the leading zero bits of b, b != 0).
constexpr int following_bytes(uint8_t b) { return std::countl_zero(b); }

}  // namespace ebml_detail

// An element id with its length marker kept (EBML 0x1A45DFA3, Segment
// 0x18538067, Void 0xEC). nullopt for a first byte 0, a byte that cannot be
// read, or an id whose bits after the marker are all 1 (reserved).
template <class NextByte>
std::optional<uint64_t> ebml_read_id(NextByte&& next) {
    const std::optional<uint8_t> b = next();
    if (!b || *b == 0)
        return std::nullopt;
    const int n = ebml_detail::following_bytes(*b);
    const uint8_t marker = static_cast<uint8_t>(0x80u >> n);
    bool all_ones = (*b & (marker - 1)) == marker - 1;
    uint64_t id = *b;
    for (int k = 0; k < n; ++k) {
        const std::optional<uint8_t> c = next();
        if (!c)
            return std::nullopt;
        all_ones = all_ones && *c == 0xFF;
        id = id << 8 | *c;
    }
    if (all_ones)
        return std::nullopt;
    return id;
}

// An element size (or any EBML variable-length integer: a track number, a
// lace size). nullopt for a first byte 0 or a byte that cannot be read.
template <class NextByte>
std::optional<EbmlSize> ebml_read_size(NextByte&& next) {
    const std::optional<uint8_t> b = next();
    if (!b || *b == 0)
        return std::nullopt;
    const int n = ebml_detail::following_bytes(*b);
    const uint8_t marker = static_cast<uint8_t>(0x80u >> n);
    uint64_t value = *b & (marker - 1);
    bool all_ones = value == static_cast<uint64_t>(marker - 1);
    for (int k = 0; k < n; ++k) {
        const std::optional<uint8_t> c = next();
        if (!c)
            return std::nullopt;
        all_ones = all_ones && *c == 0xFF;
        value = value << 8 | *c;
    }
    EbmlSize size;
    size.following = n;
    if (!all_ones)
        size.value = value;
    return size;
}

// ---- Payload readers: size bytes at the file's position. ----

// Strings and binary settings are read up to this many bytes: real ones are
// a few dozen, and a huge element must not cost its size in memory.
constexpr int64_t kEbmlMaxTextBytes = int64_t{1} << 20;

// A big-endian unsigned integer of 1 to 8 bytes; nullopt for another size
// (a 16-byte UID) or a short read.
std::optional<uint64_t> ebml_read_uint(FileReader& file, int64_t size);
// True exactly when the unsigned value is 1 (also false when unreadable).
bool ebml_read_flag(FileReader& file, int64_t size);
// A big-endian IEEE float of 4 or 8 bytes as an exact number; nullopt for
// another size, a short read, or a value that is not finite (NaN, infinity).
std::optional<Rational> ebml_read_float(FileReader& file, int64_t size);
// The string trimmed (blanks, tabs and NULs at both ends; Latin-1 made UTF-8
// when the bytes are not UTF-8), read up to kEbmlMaxTextBytes; nullopt on a
// short read.
std::optional<std::string> ebml_read_string(FileReader& file, int64_t size);
// The bytes as they are; nullopt on a short read or when there are more
// than kEbmlMaxTextBytes.
std::optional<std::vector<uint8_t>> ebml_read_bytes(FileReader& file, int64_t size);
// A Matroska date: signed nanoseconds since 2001-01-01 00:00:00 UTC in
// exactly 8 bytes (the only size the format defines).
std::optional<Date> ebml_read_date(FileReader& file, int64_t size);

// ---- Chapters. ----

// Chapter trees nest at most this deep; deeper atoms are left out.
constexpr int kMkvMaxChapterDepth = 64;

// Sets start and end (seconds) of every atom from its times in
// nanoseconds. Unless the edition is ordered the atoms are sorted by start,
// stably (equal starts keep file order). An atom without an end ends where
// the next one starts; the last one at parent_end when there is one, else at
// its own start. Nested atoms follow with this atom's end as theirs.
void mkv_chapters_normalize(std::vector<MkvChapterAtom>& atoms, const std::optional<Rational>& parent_end,
                            bool ordered, int depth = 0);

}  // namespace quarvelin
