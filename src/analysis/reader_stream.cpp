/*
 * Builds a glibc fopencookie stream whose read and seek callbacks forward to a FileReader, so the
 * FILE* and the reader share one position. The constructor wires the three callbacks and turns
 * stdio buffering off. ReaderStream::seek goes through fseeko, which lands in stream_seek, and
 * then checks that the reader stands where asked. The close callback does nothing, so closing the
 * stream leaves the reader open.
 */
#include "analysis/reader_stream.h"

#include <cerrno>
#include <sys/types.h>

namespace quarvelin {

namespace {

ssize_t stream_read(void* cookie, char* buffer, size_t size) {
    return static_cast<ssize_t>(static_cast<FileReader*>(cookie)->read(buffer, size));
}

// The whence mode picks the base, and the offset is added to it. For example, SEEK_END with -8 on
// a 100-byte reader targets 92. Overflow or a refused reader seek gives EINVAL, and on success
// *offset receives the new absolute position, as fopencookie requires.
int stream_seek(void* cookie, off64_t* offset, int whence) {
    auto* reader = static_cast<FileReader*>(cookie);
    int64_t base = 0;
    switch (whence) {
    case SEEK_SET:
        break;
    case SEEK_CUR:
        base = reader->position();
        break;
    case SEEK_END:
        base = reader->size();
        break;
    default:
        errno = EINVAL;
        return -1;
    }
    const int64_t delta = static_cast<int64_t>(*offset);
    int64_t target = 0;
    if (__builtin_add_overflow(base, delta, &target) || !reader->seek(target)) {
        errno = EINVAL;
        return -1;
    }
    *offset = static_cast<off64_t>(target);
    return 0;
}

// The FILE owns nothing: the reader stays open for its owner.
int stream_close(void*) { return 0; }

}  // namespace

ReaderStream::ReaderStream(FileReader& reader) : reader_(reader) {
    cookie_io_functions_t functions{};
    functions.read = stream_read;
    functions.seek = stream_seek;
    functions.close = stream_close;
    stream_ = fopencookie(&reader_, "rb", functions);
    // Unbuffered: every fread becomes one read of the reader, of the size
    // asked for, into the caller's memory.
    if (stream_ != nullptr)
        std::setvbuf(stream_, nullptr, _IONBF, 0);
}

ReaderStream::~ReaderStream() {
    if (stream_ != nullptr)
        std::fclose(stream_);
}

// Success needs both fseeko and the reader to report the asked position.
bool ReaderStream::seek(int64_t position) {
    return stream_ != nullptr && fseeko(stream_, static_cast<off_t>(position), SEEK_SET) == 0 &&
           reader_.position() == position;
}

}  // namespace quarvelin
