/*
 * Reads the basic MP4 structures: box headers, the full-box version and flags word, and MPEG-4
 * descriptor lengths. It also maps brands and box types to text. The full-box and descriptor
 * readers charge each field to the caller's remaining counter before reading it, so a field that
 * does not fit fails without being read.
 */
#include "analysis/mp4_box.h"

#include "analysis/bounded_read.h"
#include "settings/text.h"

#include <array>
#include <utility>

namespace quarvelin {

Mp4BoxHeader read_mp4_box_header(FileReader& file) {
    Mp4BoxHeader h;
    std::array<uint8_t, 8> first{};
    if (!file.read_exact(first.data(), first.size()))
        return h;
    uint64_t size = be32(first.data());
    h.type.assign(reinterpret_cast<const char*>(first.data() + 4), 4);
    // cut marks a header ended by the file; size then stays nullopt while type and header_length
    // are still filled.
    bool cut = false;
    if (size == 1) {
        auto large = file.read_u64be();
        h.header_length += 8;
        if (!large)
            cut = true;
        else
            size = *large;
    }
    // Size 0 runs to the end: with 100 bytes left after an 8-byte header, size becomes 108.
    if (size == 0)
        size = static_cast<uint64_t>(file.remaining()) + static_cast<uint64_t>(h.header_length);
    if (h.type == "uuid") {
        std::array<char, 16> extended{};
        if (!file.read_exact(extended.data(), extended.size()))
            cut = true;
        // The type is replaced even when the read failed; cut keeps size empty in that case.
        h.type.assign(extended.data(), extended.size());
        h.header_length += 16;
    }
    // A largesize near 2^64 is no position in any file: it is refused here,
    // before anything adds it to an offset.
    if (!cut && size <= static_cast<uint64_t>(INT64_MAX))
        h.size = static_cast<int64_t>(size);
    return h;
}

std::optional<Mp4FullBox> parse_mp4_full_box(FileReader& file, int64_t& remaining) {
    if (!parse_consume(remaining, 4))
        return std::nullopt;
    auto word = file.read_u32be();
    if (!word)
        return std::nullopt;
    // The top byte is the version and the low 24 bits the flags: 0x01000003 gives version 1, flags
    // 3.
    return Mp4FullBox{static_cast<uint8_t>(*word >> 24), *word & 0xFFFFFFu};
}

std::optional<int64_t> parse_mp4_descriptor_length(FileReader& file, int64_t& remaining) {
    int64_t length = 0;
    for (int count = 1; count <= 4; ++count) {
        if (!parse_consume(remaining, 1))
            return std::nullopt;
        auto b = file.read_u8();
        if (!b)
            return std::nullopt;
        // Bytes 0x81 0x10 give 1*128+16 = 144; a fourth byte ends the length even with its high
        // bit set.
        length = length * 128 + (*b & 0x7F);
        if (*b < 128)
            break;
    }
    return length;
}

std::optional<std::string> mp4_brand_name(std::string_view brand) {
    static constexpr std::pair<std::string_view, std::string_view> kBrands[] = {
        {"isom", "ISO Base Media"},
        {"iso2", "ISO Base Media"},
        {"mp41", "ISO Base Media"},
        {"mp42", "ISO Base Media"},
        {"qt  ", "QuickTime"},
        {"avc1", "JVT AVC"},
        {"mmp4", "3G Mobile MP4"},
        {"M4A ", "Apple AAC audio w/ iTunes info"},
        {"M4P ", "AES encrypted audio"},
        {"M4B ", "Apple audio w/ iTunes position"},
        {"mp71", "ISO 14496-12 MPEG-7"},
    };
    // Checked before the table, so every brand starting with "3gp" gets this name.
    if (brand.starts_with("3gp"))
        return "3G MP4";
    for (const auto& [key, name] : kBrands) {
        std::string_view k = key;
        // Table keys are padded to four characters; trimming them lets the trimmed brand "qt"
        // match "qt  ".
        while (!k.empty() && k.back() == ' ')
            k.remove_suffix(1);
        if (k == brand)
            return std::string(name);
    }
    return std::nullopt;
}

std::string mp4_type_text(const Mp4BoxType& type) {
    if (type.size() != 4)
        return "";
    return num_to_chars(be32(reinterpret_cast<const uint8_t*>(type.data())));
}

}  // namespace quarvelin
