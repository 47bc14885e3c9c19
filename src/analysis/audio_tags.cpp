#include "analysis/audio_tags.h"

#include <array>
#include <cstring>

namespace quarvelin {

namespace {

// Tags written back to back are a handful at most; the bound keeps a file
// made of nothing but empty tag headers from costing a read per 10 bytes.
constexpr int kMaxLeadingTags = 64;

bool read_at(std::FILE* file, int64_t offset, void* into, size_t n) {
    return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0 && std::fread(into, 1, n, file) == n;
}

}  // namespace

std::optional<int64_t> id3v2_tag_length(std::span<const uint8_t, kId3v2HeaderBytes> h) {
    // "ID3", the version and revision (never 0xFF), the flags, and a size of
    // four 7-bit bytes.
    if (h[0] != 'I' || h[1] != 'D' || h[2] != '3' || h[3] == 0xFF || h[4] == 0xFF)
        return std::nullopt;
    int64_t size = 0;
    for (size_t k = 6; k < 10; ++k) {
        if (h[k] & 0x80)
            return std::nullopt;
        size = size << 7 | h[k];
    }
    const bool footer = h[5] & 0x10;
    return static_cast<int64_t>(kId3v2HeaderBytes) + size + (footer ? 10 : 0);
}

AudTags raw_audio_tags(std::FILE* file, int64_t size) {
    AudTags tags;
    for (int n = 0; n < kMaxLeadingTags; ++n) {
        std::array<uint8_t, kId3v2HeaderBytes> header{};
        if (size - tags.leading < static_cast<int64_t>(header.size()) ||
            !read_at(file, tags.leading, header.data(), header.size()))
            break;
        const std::optional<int64_t> length = id3v2_tag_length(header);
        if (!length || *length > size - tags.leading)
            break;
        tags.leading += *length;
    }
    char id3v1[3];
    if (size - tags.leading >= kId3v1TagBytes && read_at(file, size - kId3v1TagBytes, id3v1, sizeof id3v1) &&
        std::memcmp(id3v1, "TAG", 3) == 0)
        tags.trailing_from = size - kId3v1TagBytes;
    return tags;
}

}  // namespace quarvelin
