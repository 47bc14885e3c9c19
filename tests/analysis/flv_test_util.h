// Building FLV files and AMF0 values in tests.
#pragma once

#include <bit>
#include <cstdint>
#include <string>
#include <string_view>

namespace flv_test {

// Most significant byte first, so be(258, 2) gives 01 02; bits of v above 8 × bytes are dropped.
inline std::string be(uint64_t v, int bytes) {
    std::string s(static_cast<size_t>(bytes), '\0');
    for (int k = 0; k < bytes; ++k)
        s[static_cast<size_t>(bytes - 1 - k)] = static_cast<char>((v >> (8 * k)) & 0xFF);
    return s;
}

// The 9-byte file header (flags: 4 audio, 1 video) and the first previous
// tag size.
inline std::string header(uint8_t flags, uint32_t data_offset = 9, std::string_view signature = "FLV") {
    // The signature comes first, then version 1, the flags and a four-byte data_offset.
    return std::string(signature) + std::string(1, '\1') + std::string(1, static_cast<char>(flags)) +
           be(data_offset, 4) + be(0, 4);
}

// One tag and the previous-tag-size field after it.
inline std::string tag(uint8_t type, uint32_t timestamp, std::string_view data, bool filter = false,
                       int64_t size_field = -1) {
    // A non-negative size_field replaces only the header's size; the trailing field still holds 11
    // plus the real length.
    const uint32_t size = size_field < 0 ? static_cast<uint32_t>(data.size()) : static_cast<uint32_t>(size_field);
    std::string s(1, static_cast<char>(type | (filter ? 0x20 : 0)));
    // The timestamp's low 24 bits take three bytes and its top 8 bits the extended byte, followed
    // by a zero three-byte stream id.
    s += be(size, 3) + be(timestamp & 0xFFFFFF, 3) + std::string(1, static_cast<char>(timestamp >> 24)) + be(0, 3);
    s += data;
    s += be(11 + data.size(), 4);
    return s;
}

inline std::string video(uint32_t timestamp, uint8_t codec, std::string_view payload = "\x01\x02") {
    // The first data byte holds 2 in its upper four bits and codec in its lower four.
    return tag(9, timestamp, std::string(1, static_cast<char>(0x20 | codec)) + std::string(payload));
}

inline std::string audio(uint32_t timestamp, std::string_view data) { return tag(8, timestamp, data); }

// ---- AMF0 ----

inline std::string amf_name(std::string_view name) { return be(name.size(), 2) + std::string(name); }
// Marker 0, then the double's IEEE bits in big-endian order through bit_cast.
inline std::string amf_number(double d) { return std::string(1, '\0') + be(std::bit_cast<uint64_t>(d), 8); }
inline std::string amf_bool(bool b) { return std::string(1, '\1') + std::string(1, b ? '\1' : '\0'); }
inline std::string amf_string(std::string_view text) { return std::string(1, '\2') + amf_name(text); }
inline std::string amf_null() { return std::string(1, '\5'); }
// Marker 0x0B, milliseconds as a double, then a two-byte time zone of 0.
inline std::string amf_date(double ms) { return std::string(1, '\x0B') + be(std::bit_cast<uint64_t>(ms), 8) + be(0, 2); }
inline std::string amf_long_string(std::string_view text) {
    return std::string(1, '\x0C') + be(text.size(), 4) + std::string(text);
}
// An empty name followed by marker 09 closes objects and ECMA arrays.
inline std::string amf_end() { return std::string("\0\0\x09", 3); }
inline std::string amf_property(std::string_view name, std::string_view value) { return amf_name(name) + std::string(value); }
// An ECMA array of count properties (given as the concatenated bytes).
inline std::string amf_ecma(uint32_t count, std::string_view properties, std::string_view end = std::string_view("\0\0\x09", 3)) {
    // end defaults to 00 00 09 and can be swapped for a wrong or empty end.
    return std::string(1, '\x08') + be(count, 4) + std::string(properties) + std::string(end);
}
inline std::string amf_object(std::string_view members) { return std::string(1, '\x03') + std::string(members) + amf_end(); }
// Unlike objects and ECMA arrays, a strict array has a count and no end marker.
inline std::string amf_strict(uint32_t count, std::string_view values) {
    return std::string(1, '\x0A') + be(count, 4) + std::string(values);
}
// The body of a script-data tag: "onMetaData" and its value.
inline std::string on_metadata(std::string_view value) { return amf_string("onMetaData") + std::string(value); }

}  // namespace flv_test
