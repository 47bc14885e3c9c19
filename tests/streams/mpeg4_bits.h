// Builders of small MPEG-4 Part 2 bitstreams for the video parser tests.
#pragma once

#include "streams/vid.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// The specs below are written with designated initializers that name only
// the fields a test cares about; the rest keep their defaults on purpose.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace quarvelin::test {

using Bytes = std::vector<uint8_t>;

class BitWriter {
 public:
  void put(uint32_t value, unsigned n) {
    for (unsigned i = n; i-- > 0;) {
      current_ = static_cast<uint8_t>((current_ << 1) | ((value >> i) & 1));
      if (++filled_ == 8) {
        bytes_.push_back(current_);
        current_ = 0;
        filled_ = 0;
      }
    }
  }
  // MPEG-4 next_start_code() stuffing: a 0 and then 1s to the byte end.
  Bytes stuffed() {
    put(0, 1);
    while (filled_ != 0) put(1, 1);
    return bytes_;
  }
  // The bits so far, the last byte filled with zeros.
  Bytes cut() {
    Bytes out = bytes_;
    if (filled_ != 0) out.push_back(static_cast<uint8_t>(current_ << (8 - filled_)));
    return out;
  }

 private:
  Bytes bytes_;
  uint8_t current_ = 0;
  unsigned filled_ = 0;
};

inline Bytes start_code(uint8_t code) { return {0, 0, 1, code}; }

inline Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

inline Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

struct VolSpec {
  uint32_t verid = 1;
  uint32_t aspect = 1;
  uint32_t par_width = 0;
  uint32_t par_height = 0;
  uint32_t resolution = 25;
  uint32_t width = 320;
  uint32_t height = 240;
  bool interlaced = false;
  uint32_t sprite_enable = 0;
  uint32_t warping_points = 0;
  uint32_t quant_precision = 5;
  bool quant_type = false;
  std::vector<uint8_t> intra_matrix;  // values as sent (zig-zag), with or without a 0 end
  bool quarter_sample = false;
};

inline unsigned time_bits(uint32_t resolution) {
  unsigned bits = 1;
  while (bits < 16 && ((resolution - 1) >> bits) != 0) ++bits;
  return bits;
}

inline Bytes vol(const VolSpec& s) {
  BitWriter w;
  w.put(0, 1);
  w.put(1, 8);
  if (s.verid != 1) {
    w.put(1, 1);
    w.put(s.verid, 4);
    w.put(1, 3);
  } else {
    w.put(0, 1);
  }
  w.put(s.aspect, 4);
  if (s.aspect == 15) {
    w.put(s.par_width, 8);
    w.put(s.par_height, 8);
  }
  w.put(0, 1);  // vol_control_parameters
  w.put(0, 2);  // rectangular
  w.put(1, 1);
  w.put(s.resolution, 16);
  w.put(1, 1);
  w.put(0, 1);  // fixed_vop_rate
  w.put(1, 1);
  w.put(s.width, 13);
  w.put(1, 1);
  w.put(s.height, 13);
  w.put(1, 1);
  w.put(s.interlaced, 1);
  w.put(1, 1);  // obmc_disable
  w.put(s.sprite_enable, s.verid == 1 ? 1 : 2);
  if (s.sprite_enable != 0) {
    if (s.sprite_enable == 1) w.put(0, 28), w.put(0, 28);
    w.put(s.warping_points, 6);
    w.put(0, 2);
    w.put(0, 1);
    if (s.sprite_enable == 1) w.put(0, 1);
  }
  if (s.quant_precision != 5) {
    w.put(1, 1);
    w.put(s.quant_precision, 4);
    w.put(8, 4);
  } else {
    w.put(0, 1);
  }
  w.put(s.quant_type, 1);
  if (s.quant_type) {
    w.put(!s.intra_matrix.empty(), 1);
    for (uint8_t v : s.intra_matrix) w.put(v, 8);
    w.put(0, 1);  // no inter matrix
  }
  if (s.verid != 1) w.put(s.quarter_sample, 1);
  w.put(1, 1);  // complexity_estimation_disable
  w.put(1, 1);  // resync_marker_disable
  w.put(0, 1);  // data_partitioned
  if (s.verid != 1) {
    w.put(0, 1);  // newpred
    w.put(0, 1);  // reduced resolution
  }
  w.put(0, 1);  // scalability
  return cat({start_code(0x20), w.stuffed()});
}

struct SpriteValue {
  unsigned dmv_length = 0;  // 0 = no movement
};

struct VopSpec {
  uint32_t type = 0;  // 0 I, 1 P, 2 B, 3 S
  uint32_t quant = 4;
  bool coded = true;
  unsigned time_bits = 5;
  unsigned quant_precision = 5;
  bool interlaced = false;
  bool top_field_first = false;
  bool alternate_scan = false;
  bool gmc = false;
  std::vector<std::pair<SpriteValue, SpriteValue>> points;  // du, dv per point
  bool marker_between = true;
  size_t payload = 20;  // bytes of (fake) macroblock data after the header
};

inline void put_sprite_value(BitWriter& w, SpriteValue v) {
  static const unsigned bits[15] = {2, 3, 3, 3, 3, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  static const uint32_t codes[15] = {0b00,       0b010,       0b011,        0b100,         0b101,
                                     0b110,      0b1110,      0b11110,      0b111110,      0b1111110,
                                     0b11111110, 0b111111110, 0b1111111110, 0b11111111110, 0b111111111110};
  w.put(codes[v.dmv_length], bits[v.dmv_length]);
  if (v.dmv_length > 0) w.put((1u << v.dmv_length) - 1, v.dmv_length);
}

inline Bytes vop(const VopSpec& s) {
  BitWriter w;
  w.put(s.type, 2);
  w.put(0, 1);  // modulo_time_base
  w.put(1, 1);
  w.put(1, s.time_bits);
  w.put(1, 1);
  w.put(s.coded, 1);
  if (!s.coded) return cat({start_code(0xB6), w.stuffed()});
  if (s.type == 1 || (s.type == 3 && s.gmc)) w.put(0, 1);
  w.put(0, 3);  // intra_dc_vlc_thr
  if (s.interlaced) {
    w.put(s.top_field_first, 1);
    w.put(s.alternate_scan, 1);
  }
  for (auto [du, dv] : s.points) {
    put_sprite_value(w, du);
    if (s.marker_between) w.put(1, 1);
    put_sprite_value(w, dv);
    w.put(1, 1);
  }
  w.put(s.quant, s.quant_precision);
  for (size_t i = 0; i < s.payload; ++i) w.put(0xA5, 8);
  return cat({start_code(0xB6), w.stuffed()});
}

// An in-memory input holding chunks back to back, fed one by one.
class ChunkFeeder {
 public:
  // fourcc: what the container would say the stream is.
  explicit ChunkFeeder(const std::vector<Bytes>& chunks, std::string_view fourcc = {}) {
    for (const Bytes& c : chunks) {
      data_.insert(data_.end(), c.begin(), c.end());
      sizes_.push_back(c.size());
    }
    if (data_.empty()) data_.push_back(0);  // fmemopen refuses an empty buffer
    file_ = fmemopen(data_.data(), data_.size(), "rb");
    vid = Vid::open(file_, fourcc);
  }
  ~ChunkFeeder() {
    vid.reset();
    if (file_) std::fclose(file_);
  }
  ChunkFeeder(const ChunkFeeder&) = delete;
  ChunkFeeder& operator=(const ChunkFeeder&) = delete;

  // Feeds chunk i (positioned there first); uncounted for configuration data.
  bool feed(size_t i, bool counted = true) {
    size_t offset = 0;
    for (size_t k = 0; k < i; ++k) offset += sizes_[k];
    std::fseek(file_, static_cast<long>(offset), SEEK_SET);
    return counted ? vid->feed(static_cast<int64_t>(sizes_[i])) : vid->feed_uncounted(static_cast<int64_t>(sizes_[i]));
  }
  // Feeds every chunk in order; returns how many failed.
  int feed_all() {
    int failed = 0;
    for (size_t i = 0; i < sizes_.size(); ++i) failed += !feed(i);
    return failed;
  }
  std::FILE* file() { return file_; }

  std::unique_ptr<Vid> vid;

 private:
  Bytes data_;
  std::vector<size_t> sizes_;
  std::FILE* file_ = nullptr;
};

}  // namespace quarvelin::test
