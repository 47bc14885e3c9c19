// A read-only file with its own read-ahead buffer, for the container readers.
//
// Positions and sizes are 64-bit, so files past 4 GB read like any other.
// Small reads (chunk headers, index entries) are served from a buffer that is
// refilled with one large read; reads of at least half the buffer go straight
// to the file into the caller's memory, so a walker reading one media chunk
// at a time does one system call per chunk and never copies a payload twice.
//
// The read-ahead adapts to how the file is read: a reader that reads through
// the buffer's end gets twice as much the next time (up to the full size); a
// reader that leaves the buffer for somewhere else having used only its first
// part gets about that part the next time. So a walk that reads every byte
// keeps the full read-ahead, and a walk that reads a header and steps over the
// payload behind it reads little more than the headers.
//
//     FileReader file;
//     if (!file.open(path)) ...
//     std::vector<uint8_t> payload;            // reused for every chunk
//     while (...) {
//         auto id = file.read_u32le(); auto size = file.read_u32le();
//         if (!file.read_into(payload, *size)) break;   // checked against the file first
//         ...
//     }
//
// The size is taken when the file is opened; a read never goes past it, so a
// size field from the file is compared with remaining() before anything is
// allocated for it. The descriptor is closed by the destructor.
#pragma once

#include "analysis/file_identity.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quarvelin {

class FileReader {
public:
    static constexpr size_t default_buffer_size = 256 * 1024;
    // The least a fill reads (unless the buffer or the file is smaller): a
    // few container headers.
    static constexpr size_t min_read_ahead = 512;

    FileReader() = default;
    explicit FileReader(size_t buffer_size) : buffer_size_(buffer_size < 16 ? 16 : buffer_size) {}
    ~FileReader();
    FileReader(FileReader&& other) noexcept;
    FileReader& operator=(FileReader&& other) noexcept;
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    // Opens the file (the path's bytes as they are, UTF-8 by convention) at
    // position 0; fails for anything but a readable regular file. A reader
    // that was open is closed first.
    [[nodiscard]] bool open(const std::string& path);
    void close();
    bool is_open() const { return fd_ >= 0; }
    // errno of the last failed open, 0 when none failed.
    int open_error() const { return open_error_; }
    // The file this reader reads (not whatever its path names by now);
    // nullopt while closed.
    std::optional<FileIdentity> identity() const;

    // How many bytes a small read brings in (at least 16). A walker that
    // skips most of the file between small reads (the chunk headers of a
    // stream it does not read) lowers it, so a header costs a header and not
    // a full read-ahead; the bytes already buffered stay valid.
    void set_read_ahead(size_t bytes) { buffer_size_ = bytes < 16 ? 16 : bytes; }
    size_t read_ahead() const { return buffer_size_; }

    int64_t size() const { return size_; }
    int64_t position() const { return position_; }
    int64_t remaining() const { return size_ - position_; }

    // Any position from 0 to size() inclusive; anything else fails and
    // leaves the position as it was.
    [[nodiscard]] bool seek(int64_t position);
    // seek(position() + n), without overflow for a huge n.
    [[nodiscard]] bool skip(int64_t n);

    // Up to n bytes from the position; returns how many were read (fewer only
    // at the end of the file or on a read error) and advances by that much.
    size_t read(void* destination, size_t n);
    // Exactly n bytes, or false with the position unchanged.
    [[nodiscard]] bool read_exact(void* destination, size_t n);
    // Up to n bytes at position (clipped to the file's end), without moving
    // the position: from the read-ahead buffer when it holds all of them,
    // otherwise straight from the file without refilling the buffer. For a
    // parser that reads a few bytes here and there inside a payload the
    // walker steps over. Returns how many were read.
    size_t read_at(int64_t position, void* destination, size_t n);
    // buffer becomes the next n bytes (its capacity is kept between calls).
    // Fails without allocating when fewer than n bytes remain.
    [[nodiscard]] bool read_into(std::vector<uint8_t>& buffer, uint64_t n);

    std::optional<uint8_t> read_u8();
    std::optional<uint16_t> read_u16le();
    std::optional<uint32_t> read_u32le();
    std::optional<uint64_t> read_u64le();
    std::optional<uint16_t> read_u16be();
    std::optional<uint32_t> read_u24be();
    std::optional<uint32_t> read_u32be();
    std::optional<uint64_t> read_u64be();

private:
    template <typename T, size_t N, T (*decode)(const uint8_t*)>
    std::optional<T> read_fixed();
    size_t read_direct(uint8_t* destination, size_t n, int64_t at);
    // Refills the buffer at position at with the read-ahead, or need bytes
    // when that is more (need is below half the buffer size).
    void fill(int64_t at, size_t need);

    int fd_ = -1;
    int open_error_ = 0;
    int64_t size_ = 0;
    int64_t position_ = 0;
    size_t buffer_size_ = default_buffer_size;
    std::vector<uint8_t> buffer_;
    int64_t buffer_start_ = 0;   // file position of buffer_[0]
    size_t buffer_length_ = 0;   // valid bytes in buffer_
    size_t buffer_used_ = 0;     // bytes of the buffer up to the last one handed out
    size_t read_ahead_ = 0;      // bytes the next fill reads; 0 until the first fill
};

}  // namespace quarvelin
