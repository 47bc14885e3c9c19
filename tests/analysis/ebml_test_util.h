// Building Matroska files byte by byte for the walker tests: elements with
// their ids and sizes, unsigned values, strings, blocks.
#pragma once

#include <cstdint>
#include <string>

namespace ebml_test {

// The id's bytes (the marker is part of the number).
inline std::string id_bytes(uint64_t id) {
    std::string out;
    for (int shift = 56; shift >= 0; shift -= 8)
        if (const auto b = static_cast<char>((id >> shift) & 0xFF); b != 0 || !out.empty())
            out += b;
    return out;
}

// A size in the shortest EBML form (the all-ones values avoided).
inline std::string vint(uint64_t v) {
    int length = 1;
    while (length < 8 && v >= (uint64_t{1} << (7 * length)) - 1)
        ++length;
    std::string out;
    for (int k = length - 1; k >= 0; --k)
        out += static_cast<char>((v >> (8 * k)) & 0xFF);
    out[0] = static_cast<char>(static_cast<uint8_t>(out[0]) | (0x80 >> (length - 1)));
    return out;
}

inline std::string element(uint64_t id, const std::string& payload) {
    return id_bytes(id) + vint(payload.size()) + payload;
}

// An element of unknown size: all value bits of an 8-byte size set.
inline std::string open_element(uint64_t id, const std::string& payload) {
    return id_bytes(id) + std::string("\x01\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 8) + payload;
}

inline std::string uint_bytes(uint64_t v) {
    std::string out;
    for (int shift = 56; shift >= 0; shift -= 8)
        if (const auto b = static_cast<char>((v >> shift) & 0xFF); b != 0 || !out.empty() || shift == 0)
            out += b;
    return out;
}

inline std::string uint_element(uint64_t id, uint64_t v) { return element(id, uint_bytes(v)); }

inline std::string ebml_header(const std::string& doc_type = "matroska") {
    return element(0x1A45DFA3, element(0x4282, doc_type) + uint_element(0x4287, 4));
}

inline std::string segment(const std::string& payload) { return element(0x18538067, payload); }

// A TrackEntry.
inline std::string track_entry(uint64_t number, uint64_t type, const std::string& codec,
                               const std::string& more = "") {
    return element(0xAE, uint_element(0xD7, number) + uint_element(0x83, type) + element(0x86, codec) + more);
}

inline std::string tracks(const std::string& entries) { return element(0x1654AE6B, entries); }

// A SimpleBlock of a track: track number, timecode 0, the flags, the rest.
inline std::string simple_block(uint64_t track, const std::string& after_flags, uint8_t flags = 0x80) {
    return element(0xA3, vint(track) + std::string("\0\0", 2) + static_cast<char>(flags) + after_flags);
}

inline std::string cluster(const std::string& blocks) { return element(0x1F43B675, uint_element(0xE7, 0) + blocks); }

}  // namespace ebml_test
