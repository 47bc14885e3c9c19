// MPEG-4 Part 2 (ISO/IEC 14496-2 visual) and Microsoft MPEG-4 chunk parsing
// for the video bitstream object (streams/vid.h).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace quarvelin {

class Vid;

// Walks the start codes of vid.chunk() from vid.read_position: VOL headers,
// VOP headers up to vop_quant (one record per VOP) and user data.
[[nodiscard]] bool mpeg4_parse_chunk(Vid& vid);
// Reads the first byte of a Microsoft MPEG-4 frame: its type and quantiser.
[[nodiscard]] bool msmpeg4_parse_chunk(Vid& vid);

// Offset of the next start code (00 00 01 and a code byte) at or after from.
std::optional<size_t> find_start_code(std::span<const uint8_t> data, size_t from);

// Bit reader over one chunk, most significant bit first. Bits beyond the
// end read as 0 and the read reports failure; most header fields ignore
// that, so a header cut off by the chunk end yields zero fields.
class Mpeg4BitReader {
 public:
  Mpeg4BitReader(std::span<const uint8_t> data, size_t byte_position)
      : data_(data), bit_(byte_position * 8) {}

  // n from 1 to 32.
  [[nodiscard]] bool peek(unsigned n, uint32_t& value) const;
  [[nodiscard]] bool get(unsigned n, uint32_t& value) {
    bool ok = peek(n, value);
    bit_ += n;
    return ok;
  }
  // The value of a field whose shortfall does not matter.
  uint32_t get(unsigned n) {
    uint32_t value = 0;
    (void)get(n, value);
    return value;
  }
  bool flag() { return get(1) != 0; }
  bool skip(uint64_t n) {
    bit_ += n;
    return bit_ <= data_.size() * 8;
  }
  // The byte after the last one a read touched (a partly read byte counts
  // as read), never beyond the data.
  size_t byte_position() const { return std::min(data_.size(), static_cast<size_t>((bit_ + 7) / 8)); }

 private:
  std::span<const uint8_t> data_;
  uint64_t bit_;
};

}  // namespace quarvelin
