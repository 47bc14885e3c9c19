// Hand-built MP4 boxes for the walker tests: a box is its type and payload,
// its size computed; the helpers write the big-endian fields.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace quarvelin::test {

// Writes the low `bytes` bytes of v, most significant first; higher bits are dropped, so
// be(0x1234, 1) is the single byte 0x34.
inline std::string be(uint64_t v, int bytes) {
    std::string s;
    for (int i = bytes - 1; i >= 0; --i)
        s.push_back(static_cast<char>(v >> (8 * i)));
    return s;
}
inline std::string u8(uint64_t v) { return be(v, 1); }
inline std::string u16(uint64_t v) { return be(v, 2); }
inline std::string u32(uint64_t v) { return be(v, 4); }
inline std::string u64(uint64_t v) { return be(v, 8); }

// The size counts the 8-byte header plus the payload, so it is right only for a four-character
// type.
inline std::string box(std::string_view type, const std::string& payload) {
    return u32(8 + payload.size()) + std::string(type) + payload;
}
// A box whose size field says size, whatever the payload.
inline std::string box_sized(uint32_t size, std::string_view type, const std::string& payload) {
    // Lets tests build boxes that claim more or fewer bytes than they hold.
    return u32(size) + std::string(type) + payload;
}
// The version byte and the 24 flag bits go at the front of the payload and are counted in the box
// size.
inline std::string full_box(std::string_view type, int version, uint32_t flags, const std::string& payload) {
    return box(type, u8(version) + be(flags, 3) + payload);
}
inline std::string zeros(size_t n) { return std::string(n, '\0'); }

inline std::string ftyp(std::string_view major, std::initializer_list<std::string_view> compatible) {
    // The payload is the major brand, a minor version of 512, then each compatible brand as given,
    // with no separator.
    std::string p = std::string(major) + u32(512);
    for (auto c : compatible)
        p += std::string(c);
    return box("ftyp", p);
}

// mvhd version 0: times, timescale, duration, then the fields never read.
inline std::string mvhd(uint32_t created, uint32_t timescale, uint32_t duration) {
    // Version 0 uses 32-bit fields, and the creation time is written twice, as both the creation
    // and the modification time; 80 zero bytes fill the rest of the box.
    return full_box("mvhd", 0, 0, u32(created) + u32(created) + u32(timescale) + u32(duration) + zeros(80));
}
inline std::string tkhd(uint32_t id, uint32_t width, uint32_t height) {
    // After 8 bytes of times come the track id, a reserved field and the duration, then 52 bytes
    // before the 32-bit width and height; trak passes 64 << 16 and 48 << 16 here.
    return full_box("tkhd", 0, 3, zeros(8) + u32(id) + zeros(4) + zeros(4) + zeros(52) + u32(width) + u32(height));
}
inline std::string mdhd(uint32_t timescale, uint32_t duration) {
    // Both times are zero; 4 zero bytes follow the duration.
    return full_box("mdhd", 0, 0, zeros(8) + u32(timescale) + u32(duration) + zeros(4));
}
inline std::string hdlr(std::string_view type, const std::string& name) {
    // After 4 zero bytes come the handler type and 12 reserved bytes; the name bytes follow
    // exactly as passed, so each test picks a NUL-terminated or a counted name.
    return full_box("hdlr", 0, 0, zeros(4) + std::string(type) + zeros(12) + name);
}
// A visual sample entry of width x height with the given sub-boxes.
inline std::string visual_entry(std::string_view coding, uint16_t width, uint16_t height, const std::string& subs) {
    // The compressor name fills 32 bytes: a count of 3, "abc", then zero padding.
    std::string name = u8(3) + "abc" + zeros(28);
    // In order: 6 reserved bytes, data reference index 1, 16 bytes, width and height, two
    // resolution fields, 4 bytes, a frame count of 1, the name, a depth of 24 and 0xFFFF, then the
    // sub-boxes.
    return box(coding, zeros(6) + u16(1) + zeros(16) + u16(width) + u16(height) + u32(0x480000) + u32(0x480000) +
                           zeros(4) + u16(1) + name + u16(24) + u16(0xFFFF) + subs);
}
// An audio sample entry (version given for QuickTime descriptions).
inline std::string audio_entry(std::string_view coding, uint32_t rate, const std::string& subs, uint16_t version = 0,
                               const std::string& extra = "") {
    // The rate fills the upper 16 bits of a 32-bit field, so only rates below 65536 survive; extra
    // holds the fields of a version 1 or 2 description and lies between the fixed fields and the
    // sub-boxes, after 2 channels and 16-bit samples.
    return box(coding, zeros(6) + u16(1) + u16(version) + zeros(6) + u16(2) + u16(16) + zeros(4) + u32(rate << 16) +
                           extra + subs);
}
// An esds with the ES descriptor, the decoder configuration of object type
// and the decoder specific information.
inline std::string esds(uint8_t object_type, const std::string& specific) {
    // The configuration is the object type, one byte, 3 and 8 bytes of zeros, then tag 5 with the
    // specific information. Each length here is a single byte, so specific and every nested size
    // must stay below 128 to read back as written.
    std::string config = u8(object_type) + u8(0x15) + zeros(3) + zeros(8) + u8(5) + u8(specific.size()) + specific;
    // The ES descriptor: a 2-byte id, a flags byte of 0, then the configuration under tag 4.
    std::string es = zeros(2) + u8(0) + u8(4) + u8(config.size()) + config;
    // Tag 3 and its length wrap the ES descriptor.
    return full_box("esds", 0, 0, u8(3) + u8(es.size()) + es);
}
inline std::string stsd(const std::string& entries, uint32_t count = 1) {
    // The count is written as given, so a test can announce more entries than entries holds.
    return full_box("stsd", 0, 0, u32(count) + entries);
}
inline std::string stsz(uint32_t constant, const std::vector<uint32_t>& sizes) {
    // A constant size always gets a sample count of 5 while sizes is still appended; with 0 the
    // count is sizes.size() and each size follows.
    std::string p = u32(constant) + u32(constant ? 5 : sizes.size());
    for (uint32_t s : sizes)
        p += u32(s);
    return full_box("stsz", 0, 0, p);
}
inline std::string stsc(const std::vector<std::array<uint32_t, 3>>& runs) {
    std::string p = u32(runs.size());
    for (auto& r : runs)
        p += u32(r[0]) + u32(r[1]) + u32(r[2]);
    return full_box("stsc", 0, 0, p);
}
inline std::string stco(const std::vector<uint32_t>& offsets) {
    std::string p = u32(offsets.size());
    for (uint32_t o : offsets)
        p += u32(o);
    return full_box("stco", 0, 0, p);
}
inline std::string trak(std::string_view handler, const std::string& stbl_children, uint32_t timescale = 600,
                        uint32_t duration = 6000) {
    // Every track gets id 1, a 64 x 48 display size, a handler named "Handler" with its NUL, and
    // stbl_children inside mdia, minf and stbl; the default media duration is 6000 at timescale
    // 600, 10 seconds.
    return box("trak", tkhd(1, 64 << 16, 48 << 16) +
                           box("mdia", mdhd(timescale, duration) + hdlr(handler, std::string("Handler\0", 8)) +
                                           box("minf", box("stbl", stbl_children))));
}

}  // namespace quarvelin::test
