// Just enough of AVI and MP4 to take the H.264 frames out of the fixtures
// that ffmpeg wrote, for the tests and the benchmark.
#pragma once

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarvelin::test {

using Bytes = std::vector<uint8_t>;

inline Bytes read_file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline uint32_t le32(const Bytes& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}
inline uint32_t be32(const Bytes& b, size_t at) {
    return uint32_t(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3];
}

inline size_t find_tag(const Bytes& b, std::string_view tag, size_t from = 0) {
    const auto it = std::search(b.begin() + static_cast<ptrdiff_t>(from), b.end(), tag.begin(), tag.end());
    return it == b.end() ? std::string::npos : static_cast<size_t>(it - b.begin());
}

struct Piece {
    size_t offset, size;
};

inline Bytes bytes_of(const Bytes& file, Piece piece) {
    return Bytes(file.begin() + static_cast<ptrdiff_t>(piece.offset),
                 file.begin() + static_cast<ptrdiff_t>(piece.offset + piece.size));
}

// The video chunks of the movi list, in file order: just enough RIFF for a
// file that ffmpeg wrote.
inline std::vector<Piece> avi_video_chunks(const Bytes& file) {
    std::vector<Piece> chunks;
    const size_t movi = find_tag(file, "movi");
    if (movi == std::string::npos || movi < 8)
        return chunks;
    const size_t end = std::min<size_t>(file.size(), movi + le32(file, movi - 4));
    for (size_t at = movi + 4; at + 8 <= end;) {
        const uint32_t size = le32(file, at + 4);
        if (at + 8 + size > end)
            break;
        if (file[at + 2] == 'd' && (file[at + 3] == 'c' || file[at + 3] == 'b'))
            chunks.push_back({at + 8, size});
        at += 8 + size + (size & 1);
    }
    return chunks;
}

// The avcC payload and the samples of a one-track MP4. ffmpeg writes the
// samples of a single track back to back from the first chunk offset.
inline std::pair<Piece, std::vector<Piece>> mp4_track(const Bytes& file) {
    std::pair<Piece, std::vector<Piece>> track{{0, 0}, {}};
    const size_t avcc = find_tag(file, "avcC");
    const size_t stsz = find_tag(file, "stsz");
    const size_t stco = find_tag(file, "stco");
    if (avcc == std::string::npos || stsz == std::string::npos || stco == std::string::npos)
        return track;
    track.first = {avcc + 4, be32(file, avcc - 4) - 8};
    const uint32_t count = be32(file, stsz + 12);
    size_t offset = be32(file, stco + 12);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t size = be32(file, stsz + 16 + 4 * i);
        if (offset + size > file.size())
            break;
        track.second.push_back({offset, size});
        offset += size;
    }
    return track;
}

}  // namespace quarvelin::test
