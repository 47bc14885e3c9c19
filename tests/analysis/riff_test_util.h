// Building and rewriting RIFF/AVI bytes in tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace riff_test {

// Low byte first, so 0x1234 gives the bytes 0x34 then 0x12.
inline std::string le16(uint16_t v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }

inline std::string le32(uint32_t v) {
    std::string s(4, '\0');
    for (int k = 0; k < 4; ++k)
        s[k] = static_cast<char>((v >> (8 * k)) & 0xFF);
    return s;
}

// The low 32 bits come before the high 32, which keeps the whole value little-endian.
inline std::string le64(uint64_t v) { return le32(static_cast<uint32_t>(v)) + le32(static_cast<uint32_t>(v >> 32)); }

inline uint32_t get32(const std::string& s, size_t at) {
    // Each byte is cast to uint8_t first, so a char with its high bit set does not sign-extend
    // into the upper bits. All four bytes from at onward must lie inside s.
    return static_cast<uint32_t>(static_cast<uint8_t>(s[at])) | (static_cast<uint32_t>(static_cast<uint8_t>(s[at + 1])) << 8) |
           (static_cast<uint32_t>(static_cast<uint8_t>(s[at + 2])) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(s[at + 3])) << 24);
}

// Overwrites four bytes in place, for example to patch a size field; the string length does not
// change.
inline void put32(std::string& s, size_t at, uint32_t v) { s.replace(at, 4, le32(v)); }

// A chunk with its header and padding byte.
inline std::string chunk(std::string_view id, std::string_view payload) {
    std::string s(id);
    // The size field counts only the payload. An odd payload gets one zero pad byte so the next
    // chunk starts at an even offset: a 5-byte payload makes 8 + 5 + 1 = 14 bytes.
    s += le32(static_cast<uint32_t>(payload.size()));
    s += payload;
    if (payload.size() & 1)
        s += '\0';
    return s;
}

inline std::string list(std::string_view type, std::string_view body, std::string_view id = "LIST") {
    // The list type is counted in the chunk size. Passing "RIFF" as id builds the outer file
    // chunk.
    return chunk(id, std::string(type) + std::string(body));
}

inline std::string strh(std::string_view type, std::string_view handler, uint32_t scale, uint32_t rate,
                        uint32_t start, uint32_t length, uint32_t sample_size) {
    // Builds a 56-byte body: type and handler four-character codes, three zero fields, scale,
    // rate, start and length, then three more fields and an 8-byte zero rectangle.
    std::string s = std::string(type) + std::string(handler);
    s += le32(0) + le32(0) + le32(0);  // flags, priority/language, initial frames
    s += le32(scale) + le32(rate) + le32(start) + le32(length);
    s += le32(0) + le32(0) + le32(sample_size);  // suggested buffer, quality, sample size
    s += std::string(8, '\0');                   // frame rectangle
    return chunk("strh", s);
}

inline std::string strf_video(uint32_t width, uint32_t height, std::string_view fourcc) {
    // Builds a 40-byte bitmap header: its own size, width, height, one plane, 24 bits and the
    // four-character code, then 20 zero bytes. fourcc must be exactly four bytes for the header to
    // stay 40 bytes.
    std::string s = le32(40) + le32(width) + le32(height) + le16(1) + le16(24) + std::string(fourcc);
    s += std::string(20, '\0');
    return chunk("strf", s);
}

inline std::string strf_audio(uint16_t tag, uint16_t channels, uint32_t rate, uint32_t avg_bytes, uint16_t bits) {
    // An 18-byte audio format: tag, channels, sample rate, average bytes per second, a block align
    // of 1, bits per sample and a zero extra size.
    return chunk("strf", le16(tag) + le16(channels) + le32(rate) + le32(avg_bytes) + le16(1) + le16(bits) + le16(0));
}

inline std::string avih() { return chunk("avih", std::string(56, '\0')); }

struct IdxEntry {
    std::string id;
    uint32_t flags, offset, length;
};

inline std::string idx1(const std::vector<IdxEntry>& entries) {
    std::string s;
    for (const auto& e : entries)
        s += e.id + le32(e.flags) + le32(e.offset) + le32(e.length);
    return chunk("idx1", s);
}

// One chunk found by walk().
struct Found {
    std::string id;
    std::string list_type;  // for RIFF and LIST
    size_t offset;          // of the chunk header
    uint32_t size;
    int depth;
};

// Every chunk of the tree, lists entered, in file order.
inline void walk(const std::string& d, size_t at, size_t end, int depth, std::vector<Found>& out) {
    // The walk stops once fewer than eight header bytes remain. A RIFF or LIST chunk with room for
    // its type is recorded before its children. Its children are walked only up to min(next, end),
    // so a size that overruns its parent is clipped. A list header with no room for a type is
    // recorded as a plain chunk.
    while (at + 8 <= end) {
        Found f{d.substr(at, 4), "", at, get32(d, at + 4), depth};
        // Skips the header, the payload and the pad byte. A size of 0 still moves 8 bytes forward,
        // so the loop always advances.
        size_t next = at + 8 + f.size + (f.size & 1);
        if ((f.id == "RIFF" || f.id == "LIST") && at + 12 <= end) {
            f.list_type = d.substr(at + 8, 4);
            out.push_back(f);
            walk(d, at + 12, std::min(next, end), depth + 1, out);
        } else {
            out.push_back(f);
        }
        at = next;
    }
}

inline std::vector<Found> walk(const std::string& d) {
    std::vector<Found> out;
    // The outer RIFF chunk is at depth 0 and its direct children are at depth 1.
    walk(d, 0, d.size(), 0, out);
    return out;
}

inline std::string read_file(const std::string& path) {
    // A file that cannot be opened gives an empty string.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A private temporary folder, removed with its files at the end of the test.
class TempDir {
public:
    TempDir() {
        char tmpl[] = "/tmp/quarvelin-avi-XXXXXX";
        // mkdtemp fills in the XXXXXX of tmpl in place. If it fails, path_ stays empty and the
        // destructor removes no folder.
        const char* made = mkdtemp(tmpl);
        if (made != nullptr)
            path_ = made;
    }
    ~TempDir() {
        // Files go first because rmdir only removes an empty directory. Only files made through
        // write are tracked, so any other file left inside keeps the folder in place.
        for (const auto& f : files_)
            std::remove(f.c_str());
        if (!path_.empty())
            rmdir(path_.c_str());
    }
    // Copies are forbidden, so two objects never remove the same folder.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string write(const std::string& name, const std::string& bytes) {
        std::string p = path_ + "/" + name;
        // The stream is a temporary, closed at the end of the statement, so the bytes are on disk
        // when the path is returned.
        std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        files_.push_back(p);
        return p;
    }

private:
    std::string path_;
    std::vector<std::string> files_;
};

}  // namespace riff_test
