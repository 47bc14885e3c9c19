// A stdio stream over a FileReader, for the stream objects (Vid, Aud), which
// read each chunk through a FILE* positioned at it.
//
// The stream is unbuffered and its reads and seeks go straight to the
// reader, so a walker and the stream objects share one file position and one
// read-ahead buffer: a chunk the walker hands to a Vid is read once, from the
// reader's buffer or with one direct read into the Vid's own chunk buffer,
// never through a second stdio buffer of the same file.
//
//     FileReader file;               // opened by the driver
//     ReaderStream stream(file);
//     auto vid = Vid::open(stream.get());
//     if (stream.seek(payload_start)) (void)vid->feed(size);
//
// The reader must outlive every read through the stream. Closing the stream
// (the destructor) does not close the reader.
#pragma once

#include "analysis/file_reader.h"

#include <cstdint>
#include <cstdio>

namespace quarvelin {

class ReaderStream {
public:
    explicit ReaderStream(FileReader& reader);
    ~ReaderStream();
    ReaderStream(const ReaderStream&) = delete;
    ReaderStream& operator=(const ReaderStream&) = delete;

    // nullptr when the stream could not be created.
    std::FILE* get() const { return stream_; }
    // Moves the reader, and so the stream, to position.
    [[nodiscard]] bool seek(int64_t position);

private:
    FileReader& reader_;
    std::FILE* stream_ = nullptr;
};

}  // namespace quarvelin
