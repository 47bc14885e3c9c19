/*
 * Reads EBML payloads from a FileReader at its position: unsigned integers, flags, floats,
 * strings, raw bytes and dates. Apart from the flag, each reader gives nullopt for a size it does
 * not accept or a short read. Nanosecond counts become exact Rational seconds through kNanosecond,
 * and dates add the Matroska epoch. Chapter normalisation turns atom times into seconds, sorts
 * unordered editions, fills in missing ends and recurses into children up to a depth limit.
 */
#include "analysis/ebml.h"

#include "analysis/bounded_read.h"
#include "settings/text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace quarvelin {

namespace {

// 2001-01-01 00:00:00 UTC, the origin of Matroska dates, in Unix seconds.
constexpr int64_t kMatroskaEpoch = 978307200;
const Rational kNanosecond(1, 1000000000);

Rational seconds(uint64_t nanoseconds) { return Rational(nanoseconds) * kNanosecond; }

}  // namespace

std::optional<uint64_t> ebml_read_uint(FileReader& file, int64_t size) {
    // Size 0 is refused, and 8 bytes is the most a uint64_t holds.
    if (size < 1 || size > 8)
        return std::nullopt;
    std::array<uint8_t, 8> b{};
    if (!file.read_exact(b.data(), static_cast<size_t>(size)))
        return std::nullopt;
    uint64_t value = 0;
    // Big-endian: the bytes 0x01 0x2C with size 2 give 0x012C = 300.
    for (int64_t k = 0; k < size; ++k)
        value = value << 8 | b[static_cast<size_t>(k)];
    return value;
}

// An unreadable value is nullopt, which compares unequal to 1, so it gives false, as a value of 2
// does.
bool ebml_read_flag(FileReader& file, int64_t size) { return ebml_read_uint(file, size) == uint64_t{1}; }

std::optional<Rational> ebml_read_float(FileReader& file, int64_t size) {
    double value = 0;
    if (size == 4) {
        auto bits = file.read_u32be();
        if (!bits)
            return std::nullopt;
        float f = 0;
        std::memcpy(&f, &*bits, 4);
        value = f;
    } else if (size == 8) {
        auto bits = file.read_u64be();
        if (!bits)
            return std::nullopt;
        std::memcpy(&value, &*bits, 8);
    } else {
        return std::nullopt;
    }
    // A NaN or an infinity has no exact value; a damaged Duration must not
    // become one.
    if (!std::isfinite(value))
        return std::nullopt;
    // The conversion from double is exact, so 0.1 becomes its binary value, not 1/10.
    return Rational(mpq_class(value));
}

std::optional<std::string> ebml_read_string(FileReader& file, int64_t size) {
    if (size < 0)
        return std::nullopt;
    // A longer element is read only up to the cap, and its remaining bytes are left unread.
    std::string bytes(static_cast<size_t>(std::min(size, kEbmlMaxTextBytes)), '\0');
    if (!file.read_exact(bytes.data(), bytes.size()))
        return std::nullopt;
    return str_trim(bytes);
}

std::optional<std::vector<uint8_t>> ebml_read_bytes(FileReader& file, int64_t size) {
    // Checking remaining() first keeps a damaged size from allocating memory for bytes the file
    // does not have.
    if (size < 0 || size > kEbmlMaxTextBytes || size > file.remaining())
        return std::nullopt;
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (!file.read_exact(bytes.data(), bytes.size()))
        return std::nullopt;
    return bytes;
}

std::optional<Date> ebml_read_date(FileReader& file, int64_t size) {
    if (size != 8)
        return std::nullopt;
    auto bits = file.read_u64be();
    if (!bits)
        return std::nullopt;
    // The cast makes the count signed, so a pattern with the top bit set is a date before the
    // epoch.
    const auto nanoseconds = static_cast<int64_t>(*bits);
    return Date::from_unix(Rational(kMatroskaEpoch) + Rational(nanoseconds) * kNanosecond, 0);
}

void mkv_chapters_normalize(std::vector<MkvChapterAtom>& atoms, const std::optional<Rational>& parent_end,
                            bool ordered, int depth) {
    if (depth >= kMkvMaxChapterDepth) {
        atoms.clear();
        return;
    }
    for (MkvChapterAtom& atom : atoms)
        atom.start = seconds(atom.time_start);
    if (!ordered)
        std::stable_sort(atoms.begin(), atoms.end(),
                         [](const MkvChapterAtom& a, const MkvChapterAtom& b) { return a.start < b.start; });
    for (size_t i = 0; i < atoms.size(); ++i) {
        MkvChapterAtom& atom = atoms[i];
        // Example: two atoms at 0 s and 5 s with no ends and parent_end 12. They end at 5 s and 12
        // s; without a parent_end the second ends at 5 s.
        if (atom.time_end)
            atom.end = seconds(*atom.time_end);
        else if (i + 1 < atoms.size())
            atom.end = atoms[i + 1].start;
        else
            atom.end = parent_end ? *parent_end : atom.start;
        mkv_chapters_normalize(atom.children, atom.end, ordered, depth + 1);
    }
}

}  // namespace quarvelin
