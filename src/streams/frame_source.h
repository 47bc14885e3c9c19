// The bytes of one frame, handed to a parser that reads only the parts it
// needs: a length-prefixed H.264 sample is read as its NAL length fields and
// the first bytes of each slice, and the rest of it is never read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace quarvelin {

class FrameSource {
public:
    // The frame's bytes from offset on: at least n of them when the frame
    // holds that many from there, fewer only at its end, and never bytes
    // past its end. Empty when the bytes cannot be read (or offset is at or
    // past the end). The span stays valid until the next call.
    virtual std::span<const uint8_t> bytes_at(uint64_t offset, size_t n) = 0;

protected:
    ~FrameSource() = default;
};

}  // namespace quarvelin
