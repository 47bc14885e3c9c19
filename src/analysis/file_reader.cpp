/*
 * Implements FileReader on a POSIX descriptor read only with pread at explicit offsets, so the
 * object's position_ alone says where the next read starts. read serves what the buffer holds at
 * the position, then either reads a large remainder straight into the caller's memory or calls
 * fill to refill the buffer there. fill sizes each refill from how much of the previous buffer was
 * handed out (buffer_used_), which both read and read_at record. read_exact, read_into and the
 * fixed-width decoders build on read and restore the position on a short read. open must succeed
 * before any read returns bytes, and close resets every buffer field.
 */
#include "analysis/file_reader.h"

#include "analysis/bounded_read.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quarvelin {

FileReader::~FileReader() { close(); }

FileReader::FileReader(FileReader&& other) noexcept { *this = std::move(other); }

// The moved-from reader gets fd_ -1, so its destructor does not close the descriptor now owned
// here, and buffer_length_ 0, so it finds no buffered bytes.
FileReader& FileReader::operator=(FileReader&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = other.fd_;
        open_error_ = other.open_error_;
        size_ = other.size_;
        position_ = other.position_;
        buffer_size_ = other.buffer_size_;
        buffer_ = std::move(other.buffer_);
        buffer_start_ = other.buffer_start_;
        buffer_length_ = other.buffer_length_;
        buffer_used_ = other.buffer_used_;
        read_ahead_ = other.read_ahead_;
        other.fd_ = -1;
        other.size_ = other.position_ = 0;
        other.buffer_length_ = 0;
    }
    return *this;
}

bool FileReader::open(const std::string& path) {
    close();
    open_error_ = 0;
    // Without blocking: opening a FIFO for reading would wait for a writer.
    // Only a regular file is read, and pread ignores the flag.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        open_error_ = errno;
        return false;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // A file that opens and stats but is not regular gives EINVAL whenever errno holds 0.
        open_error_ = errno != 0 ? errno : EINVAL;
        ::close(fd);
        return false;
    }
    fd_ = fd;
    // The size is fixed here, so bytes appended after open are never read.
    size_ = static_cast<int64_t>(st.st_size);
    position_ = 0;
    buffer_start_ = 0;
    buffer_length_ = 0;
    buffer_used_ = 0;
    read_ahead_ = 0;
    return true;
}

std::optional<FileIdentity> FileReader::identity() const {
    struct stat st {};
    if (fd_ < 0 || fstat(fd_, &st) != 0)
        return std::nullopt;
    return file_identity(st);
}

void FileReader::close() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    size_ = position_ = 0;
    buffer_start_ = 0;
    buffer_length_ = 0;
    buffer_used_ = 0;
    read_ahead_ = 0;
}

bool FileReader::seek(int64_t position) {
    if (fd_ < 0 || position < 0 || position > size_)
        return false;
    position_ = position;
    return true;
}

bool FileReader::skip(int64_t n) {
    // Comparing n with remaining() and -position_ instead of adding first cannot overflow. With
    // position 10 and size 100, skip(90) reaches 100, while skip(91) and skip(-11) fail.
    if (n > remaining() || n < -position_)
        return false;
    return seek(position_ + n);
}

size_t FileReader::read_direct(uint8_t* destination, size_t n, int64_t at) {
    size_t done = 0;
    while (done < n) {
        // pread may return fewer bytes than asked, so the loop continues. EINTR retries, and end
        // of file (0) or an error stops with the count so far.
        ssize_t got = ::pread(fd_, destination + done, n - done, static_cast<off_t>(at + static_cast<int64_t>(done)));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += static_cast<size_t>(got);
    }
    return done;
}

void FileReader::fill(int64_t at, size_t need) {
    // A small file gets a buffer of its own size, not the full read-ahead.
    size_t wanted = size_ < static_cast<int64_t>(buffer_size_) ? static_cast<size_t>(size_) : buffer_size_;
    if (buffer_.size() < wanted)
        buffer_.resize(wanted);
    // When neither condition below holds (at least half used, not read through), read_ahead_ keeps
    // its last value. For the early-leave case, 300 bytes used gives bit_ceil 512, and 3000 gives
    // 4096.
    if (read_ahead_ == 0 || buffer_length_ == 0) {
        read_ahead_ = buffer_.size();
    } else if (at == buffer_start_ + static_cast<int64_t>(buffer_length_) && buffer_used_ == buffer_length_) {
        // Read through to the end: a sequential reader.
        read_ahead_ = std::min(buffer_.size(), 2 * read_ahead_);
    } else if (buffer_used_ < buffer_length_ / 2) {
        // Left early for another place: as much as was used, rounded up.
        read_ahead_ = std::min(std::max(std::bit_ceil(std::max<size_t>(buffer_used_, 1)), min_read_ahead), buffer_.size());
    }
    // A walker that set a smaller read-ahead (chunks it only steps over)
    // gets no more than that, whatever the reads before it learnt.
    read_ahead_ = std::min(read_ahead_, wanted);
    int64_t left = size_ - at;
    const size_t ahead = std::max(read_ahead_, need);
    // The refill is clipped to the file's end. At 990 of 1000 with a read-ahead of 512, want is
    // 10.
    size_t want = left < static_cast<int64_t>(ahead) ? static_cast<size_t>(left) : ahead;
    buffer_start_ = at;
    // On a read error fewer bytes may arrive, and the callers copy only buffer_length_ of them.
    buffer_length_ = read_direct(buffer_.data(), want, at);
    buffer_used_ = 0;
}

size_t FileReader::read(void* destination, size_t n) {
    if (fd_ < 0 || n == 0)
        return 0;
    // Clipping to remaining() keeps every read inside the size taken at open.
    if (static_cast<uint64_t>(n) > static_cast<uint64_t>(remaining()))
        n = static_cast<size_t>(remaining());
    auto* out = static_cast<uint8_t*>(destination);
    size_t done = 0;
    // What the buffer already holds from the position on.
    if (position_ >= buffer_start_ && position_ < buffer_start_ + static_cast<int64_t>(buffer_length_)) {
        size_t offset = static_cast<size_t>(position_ - buffer_start_);
        size_t take = buffer_length_ - offset < n ? buffer_length_ - offset : n;
        std::memcpy(out, buffer_.data() + offset, take);
        done = take;
        position_ += static_cast<int64_t>(take);
        // max keeps an earlier, longer use recorded by read_at from being lowered.
        buffer_used_ = std::max(buffer_used_, offset + take);
    }
    if (done < n) {
        size_t rest = n - done;
        // The threshold follows the read-ahead setting, not the allocated buffer. With the
        // default, 128 KiB or more goes direct and leaves the buffer's contents valid.
        if (rest >= buffer_size_ / 2) {
            size_t got = read_direct(out + done, rest, position_);
            done += got;
            position_ += static_cast<int64_t>(got);
        } else {
            // fill places position_ at buffer_[0], so the copy starts at offset 0.
            fill(position_, rest);
            size_t take = buffer_length_ < rest ? buffer_length_ : rest;
            std::memcpy(out + done, buffer_.data(), take);
            done += take;
            position_ += static_cast<int64_t>(take);
            buffer_used_ = take;
        }
    }
    return done;
}

size_t FileReader::read_at(int64_t position, void* destination, size_t n) {
    if (fd_ < 0 || n == 0 || position < 0 || position >= size_)
        return 0;
    if (static_cast<uint64_t>(n) > static_cast<uint64_t>(size_ - position))
        n = static_cast<size_t>(size_ - position);
    // Only a range wholly inside the buffer is a hit. A partial overlap goes to the file and
    // neither refills the buffer nor moves the position.
    if (position >= buffer_start_ && static_cast<uint64_t>(position - buffer_start_) + n <= buffer_length_) {
        const size_t offset = static_cast<size_t>(position - buffer_start_);
        std::memcpy(destination, buffer_.data() + offset, n);
        buffer_used_ = std::max(buffer_used_, offset + n);
        return n;
    }
    return read_direct(static_cast<uint8_t*>(destination), n, position);
}

bool FileReader::read_exact(void* destination, size_t n) {
    if (static_cast<uint64_t>(n) > static_cast<uint64_t>(remaining()))
        return false;
    int64_t start = position_;
    // read returns short only on a read error here, since n was checked against remaining().
    if (read(destination, n) != n) {
        position_ = start;
        return false;
    }
    return true;
}

bool FileReader::read_into(std::vector<uint8_t>& buffer, uint64_t n) {
    if (fd_ < 0 || n > static_cast<uint64_t>(remaining()))
        return false;
    // The size is checked against remaining() above, so a bogus size field allocates nothing.
    buffer.resize(static_cast<size_t>(n));
    return read_exact(buffer.data(), static_cast<size_t>(n));
}

std::optional<uint8_t> FileReader::read_u8() {
    uint8_t b;
    if (!read_exact(&b, 1))
        return std::nullopt;
    return b;
}

// decode receives exactly the N bytes read, in file order. read_u24be reads 3 bytes into a
// uint32_t.
template <typename T, size_t N, T (*decode)(const uint8_t*)>
std::optional<T> FileReader::read_fixed() {
    uint8_t b[N];
    if (!read_exact(b, N))
        return std::nullopt;
    return decode(b);
}

std::optional<uint16_t> FileReader::read_u16le() { return read_fixed<uint16_t, 2, le16>(); }
std::optional<uint32_t> FileReader::read_u32le() { return read_fixed<uint32_t, 4, le32>(); }
std::optional<uint64_t> FileReader::read_u64le() { return read_fixed<uint64_t, 8, le64>(); }
std::optional<uint16_t> FileReader::read_u16be() { return read_fixed<uint16_t, 2, be16>(); }
std::optional<uint32_t> FileReader::read_u24be() { return read_fixed<uint32_t, 3, be24>(); }
std::optional<uint32_t> FileReader::read_u32be() { return read_fixed<uint32_t, 4, be32>(); }
std::optional<uint64_t> FileReader::read_u64be() { return read_fixed<uint64_t, 8, be64>(); }

}  // namespace quarvelin
