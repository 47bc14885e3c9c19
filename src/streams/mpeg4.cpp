#include "streams/mpeg4.h"

#include "streams/vid.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace quarvelin {

namespace {

constexpr uint8_t kUserDataStartCode = 0xB2;
constexpr uint8_t kVopStartCode = 0xB6;

constexpr uint32_t kShapeRectangular = 0;
constexpr uint32_t kShapeBinary = 1;
constexpr uint32_t kShapeBinaryOnly = 2;
constexpr uint32_t kShapeGrayscale = 3;

constexpr uint32_t kSpriteStatic = 1;
constexpr uint32_t kSpriteGmc = 2;

constexpr uint32_t kVopI = 0;
constexpr uint32_t kVopP = 1;
constexpr uint32_t kVopB = 2;
constexpr uint32_t kVopS = 3;
constexpr int kFrameTypeNVop = 4;

// The standard 8x8 zig-zag scan: entry k is the raster position of the
// k-th transmitted matrix value.
constexpr std::array<uint8_t, 64> kZigZag = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// The sprite trajectory dmv_length code: code k has kDmvBits[k] bits.
struct DmvCode {
  unsigned bits;
  uint32_t code;
};
constexpr std::array<DmvCode, 15> kDmvCodes = {{{2, 0b00},
                                                {3, 0b010},
                                                {3, 0b011},
                                                {3, 0b100},
                                                {3, 0b101},
                                                {3, 0b110},
                                                {4, 0b1110},
                                                {5, 0b11110},
                                                {6, 0b111110},
                                                {7, 0b1111110},
                                                {8, 0b11111110},
                                                {9, 0b111111110},
                                                {10, 0b1111111110},
                                                {11, 0b11111111110},
                                                {12, 0b111111111110}}};

// One custom quantiser matrix: values in zig-zag order until a 0, the rest
// repeating the last value.
bool read_matrix(Vid& vid, Mpeg4BitReader& bits, std::optional<std::array<uint8_t, 64>>& matrix) {
  if (!matrix) matrix.emplace();
  uint8_t last = 0;
  size_t k = 0;
  for (; k < 64; ++k) {
    uint32_t value = 0;
    if (!bits.get(8, value)) {
      vid.set_error("Errore lettura matrice");
      return false;
    }
    if (value == 0) break;
    last = static_cast<uint8_t>(value);
    (*matrix)[kZigZag[k]] = last;
  }
  for (; k < 64; ++k) (*matrix)[kZigZag[k]] = last;
  return true;
}

// One sprite trajectory value; nonzero tells whether it moves the point.
bool read_sprite_code(Vid& vid, Mpeg4BitReader& bits, bool& nonzero) {
  for (size_t length = 0; length < kDmvCodes.size(); ++length) {
    uint32_t peeked = 0;
    if (!bits.peek(kDmvCodes[length].bits, peeked)) {
      vid.set_error("Errore lettura warping code (1)");
      return false;
    }
    if (peeked != kDmvCodes[length].code) continue;
    (void)bits.skip(kDmvCodes[length].bits);
    if (!bits.skip(length)) {
      vid.set_error("Errore lettura warping code (2)");
      return false;
    }
    nonzero = length > 0;
    return true;
  }
  vid.set_error("Invalid VOP (unable to find sprite trajectory length VLC)");
  return false;
}

// The state of one chunk's start-code walk.
class ChunkWalk {
 public:
  explicit ChunkWalk(Vid& vid) : vid_(vid), mp4_(vid.mpeg4), chunk_(vid.chunk()) {}
  bool run();

 private:
  bool parse_vol(size_t at);
  bool parse_vop(size_t at);
  bool not_a_start_code();

  Vid& vid_;
  Mpeg4State& mp4_;
  std::span<const uint8_t> chunk_;
  int vops_ = 0;
  bool vol_parsed_ = false;
  size_t picture_start_ = 0;
};

bool ChunkWalk::not_a_start_code() {
  if (vid_.codec() == VidCodec::mpeg4) {
    vid_.set_picture_start(picture_start_);
    vid_.add_frame(VidCodec::mpeg4, kFrameTypeNoStartCode, 0);
    return true;
  }
  vid_.set_error("Il frame non ha un valido start-code MPEG4");
  return false;
}

bool ChunkWalk::run() {
  bool first_search = true;
  std::optional<size_t> user_data_from;
  for (;;) {
    const std::optional<size_t> found = find_start_code(chunk_, vid_.read_position);
    if (user_data_from) {
      const size_t end = found ? *found : chunk_.size();
      if (end > *user_data_from) vid_.add_user_data(chunk_.subspan(*user_data_from, end - *user_data_from));
      user_data_from.reset();
    }
    if (!found) {
      if (first_search) return not_a_start_code();
      if (vid_.uncounted_first()) return vol_parsed_;
      if (vops_ == 0) {
        vid_.set_error("Il frame e' privo di header VOP");
        return false;
      }
      return true;
    }
    const size_t at = *found;
    picture_start_ = at;
    vid_.set_picture_start(at);
    vid_.read_position = at + 4;
    if (first_search && at != 0) return not_a_start_code();
    first_search = false;

    const uint8_t code = chunk_[at + 3];
    if (code >= 0x20 && code <= 0x2F) {
      if (!parse_vol(at + 4)) return false;
    } else if (code == kVopStartCode) {
      if (!parse_vop(at + 4)) return false;
    } else if (code == kUserDataStartCode) {
      user_data_from = at + 4;
    }
  }
}

bool ChunkWalk::parse_vol(size_t at) {
  Mpeg4BitReader bits(chunk_, at);
  auto done = [&](bool ok) {
    vid_.read_position = bits.byte_position();
    return ok;
  };
  mp4_.vol_count += 1;
  (void)bits.skip(1 + 8);  // random_accessible_vol, video_object_type_indication
  uint32_t verid = 1;
  if (bits.flag()) {  // is_object_layer_identifier
    verid = bits.get(4);
    (void)bits.skip(3);  // video_object_layer_priority
  }
  PictureInfo& picture = vid_.picture;
  picture.aspect_ratio_info = bits.get(4);
  if (picture.aspect_ratio_info == 15) {  // extended PAR
    picture.par_width = bits.get(8);
    picture.par_height = bits.get(8);
  }
  if (bits.flag()) {  // vol_control_parameters
    (void)bits.skip(2 + 1);  // chroma_format, low_delay
    if (bits.flag()) (void)bits.skip(79);  // vbv_parameters
  }
  const uint32_t shape = mp4_.video_object_layer_shape = bits.get(2);
  if (verid != 1 && shape == kShapeGrayscale) (void)bits.skip(4);
  (void)bits.skip(1);
  const uint32_t resolution = bits.get(16);
  // Bits needed for resolution - 1, at least one (a resolution of 0 is
  // invalid and taken as 1).
  const uint32_t largest_increment = resolution > 0 ? resolution - 1 : 0;
  uint32_t increment_bits = 1;
  while (increment_bits < 16 && (largest_increment >> increment_bits) != 0) ++increment_bits;
  mp4_.vop_time_increment_bits = increment_bits;
  (void)bits.skip(1);
  if (bits.flag()) (void)bits.skip(increment_bits);  // fixed_vop_time_increment

  if (shape == kShapeBinaryOnly) {
    if (verid != 1) {
      if (bits.flag()) (void)bits.skip(24);  // scalability
      (void)bits.skip(1);                    // resync_marker_disable
    }
    vol_parsed_ = true;
    return done(true);
  }
  if (shape == kShapeRectangular) {
    (void)bits.skip(1);
    picture.width = bits.get(13);
    (void)bits.skip(1);
    picture.height = bits.get(13);
    (void)bits.skip(1);
  }
  mp4_.interlaced = bits.flag();
  (void)bits.skip(1);  // obmc_disable
  mp4_.sprite_enable = bits.get(verid == 1 ? 1 : 2);
  if (mp4_.sprite_enable != 0) {
    if (mp4_.sprite_enable == kSpriteStatic) (void)bits.skip(56);  // sprite size and position
    mp4_.warping_points = bits.get(6);
    if (mp4_.warping_points > 4) {
      vid_.set_error("Troppi warping points");
      return done(false);
    }
    (void)bits.skip(2 + 1);  // sprite_warping_accuracy, sprite_brightness_change
    if (mp4_.sprite_enable == kSpriteStatic) (void)bits.skip(1);  // low_latency_sprite_enable
  }
  if (verid != 1 && shape != kShapeRectangular) (void)bits.skip(1);  // sadct_disable
  if (bits.flag()) {  // not_8_bit
    mp4_.quant_precision = bits.get(4);
    (void)bits.skip(4);  // bits_per_pixel
  } else {
    mp4_.quant_precision = 5;
  }
  if (shape == kShapeGrayscale) (void)bits.skip(3);
  mp4_.quant_type = bits.get(1);
  if (mp4_.quant_type != 0) {
    if (bits.flag() && !read_matrix(vid_, bits, mp4_.intra_matrix)) return done(false);
    if (bits.flag() && !read_matrix(vid_, bits, mp4_.inter_matrix)) return done(false);
    if (shape == kShapeGrayscale) {
      vid_.set_error("Matrici grayscale non supportate");
      return done(false);
    }
  }
  if (verid != 1) mp4_.quarter_sample = bits.get(1);
  if (!bits.flag()) {  // complexity_estimation_disable
    const uint32_t method = bits.get(2);
    if (method < 2) {
      if (!bits.flag()) (void)bits.skip(6);  // shape complexity flags
      if (!bits.flag()) (void)bits.skip(4);  // texture set 1 flags
      (void)bits.skip(1);
      if (!bits.flag()) (void)bits.skip(4);  // texture set 2 flags
      if (!bits.flag()) (void)bits.skip(6);  // motion compensation flags
      (void)bits.skip(1);
      if (method == 1 && !bits.flag()) (void)bits.skip(2);  // version 2 flags
    }
  }
  (void)bits.skip(1);                    // resync_marker_disable
  if (bits.flag()) (void)bits.skip(1);  // data_partitioned: reversible_vlc
  if (verid != 1) {
    mp4_.newpred_enable = bits.get(1);
    if (mp4_.newpred_enable != 0) (void)bits.skip(3);
    mp4_.reduced_resolution_vop_enable = bits.get(1);
  }
  if (bits.flag()) {  // scalability
    const bool hierarchy_type = bits.flag();
    (void)bits.skip(26);
    if (shape == kShapeBinary && !hierarchy_type) (void)bits.skip(22);
  }
  vol_parsed_ = true;
  return done(true);
}

bool ChunkWalk::parse_vop(size_t at) {
  if (++vops_ == 2) {
    // A packed bitstream: the next chunk carries a placeholder N-VOP.
    mp4_.packed = true;
    if (mp4_.vol_count > 0) mp4_.pending_n_vops += 1;
  } else if (vops_ > 2) {
    vid_.set_error("Troppi VOP in un frame");
    return false;
  }
  if (mp4_.vol_count == 0) {
    // Without a VOL the VOP header cannot be read.
    mp4_.vop_before_vol = true;
    vid_.add_frame(VidCodec::mpeg4, kFrameTypeDropped, 0);
    return true;
  }

  Mpeg4BitReader bits(chunk_, at);
  auto done = [&](bool ok) {
    vid_.read_position = bits.byte_position();
    return ok;
  };
  const uint32_t type = bits.get(2);
  while (bits.flag()) {  // modulo_time_base; bits past the end read as 0
  }
  (void)bits.skip(1);
  (void)bits.skip(mp4_.vop_time_increment_bits);
  (void)bits.skip(1);
  mp4_.vop_coded = bits.get(1);
  if (mp4_.vop_coded == 0) {
    if (mp4_.pending_n_vops > 0)
      mp4_.pending_n_vops -= 1;  // the placeholder of a packed pair: not a picture of its own
    else
      vid_.add_frame(VidCodec::mpeg4, kFrameTypeNVop, 0);
    return done(true);
  }

  if (type == kVopB) {
    uint32_t& run = mp4_.current_b_run;
    if (run >= 1 && run <= 8) mp4_.b_run_counts[run] -= 1;
    run += 1;
    if (run <= 8) mp4_.b_run_counts[run] += 1;
    mp4_.longest_b_run = std::max(mp4_.longest_b_run, run);
  } else {
    mp4_.current_b_run = 0;
  }

  const uint32_t shape = mp4_.video_object_layer_shape;
  if (mp4_.newpred_enable != 0) {
    const unsigned id_bits = std::min(mp4_.vop_time_increment_bits + 3, 15u);
    (void)bits.skip(id_bits);                  // vop_id
    if (bits.flag()) (void)bits.skip(id_bits);  // vop_id_for_prediction
    (void)bits.skip(1);
  }
  if (shape != kShapeBinaryOnly && (type == kVopP || (type == kVopS && mp4_.sprite_enable == kSpriteGmc)))
    (void)bits.skip(1);  // vop_rounding_type
  if (mp4_.reduced_resolution_vop_enable != 0 && shape == kShapeRectangular && (type == kVopI || type == kVopP))
    (void)bits.skip(1);  // vop_reduced_resolution
  if (shape != kShapeRectangular) {
    if (!(mp4_.sprite_enable == kSpriteStatic && type == kVopI)) (void)bits.skip(56);  // VOP size and position
    (void)bits.skip(1);                    // change_conv_ratio_disable
    if (bits.flag()) (void)bits.skip(8);  // vop_constant_alpha_value
  }
  if (shape != kShapeBinaryOnly) {
    (void)bits.skip(3);  // intra_dc_vlc_thr
    if (mp4_.interlaced) {
      mp4_.top_field_first = bits.flag();
      mp4_.alternate_vertical_scan = bits.flag();
    }
  }
  if (mp4_.sprite_enable != 0 && type == kVopS && mp4_.warping_points > 0) {
    // DivX 5.0.0 build 413 wrote no marker between du and dv.
    const bool marker_between = !(vid_.divx_version() == 500 && vid_.divx_build() == 413);
    uint32_t highest_moving = 0;
    for (uint32_t point = 1; point <= mp4_.warping_points; ++point) {
      bool du = false;
      bool dv = false;
      if (!read_sprite_code(vid_, bits, du)) return done(false);
      if (marker_between) (void)bits.skip(1);
      if (!read_sprite_code(vid_, bits, dv)) return done(false);
      (void)bits.skip(1);
      if (du || dv) highest_moving = point;
    }
    if (highest_moving > 0 && highest_moving < mp4_.warp_counts.size()) mp4_.warp_counts[highest_moving] += 1;
  }
  uint32_t quant = 0;
  if (shape != kShapeBinaryOnly) {
    if (mp4_.quant_precision > 0) quant = bits.get(mp4_.quant_precision);
    if (quant == 0) quant = 1;
  }
  vid_.add_frame(VidCodec::mpeg4, static_cast<int>(type), quant);
  return done(true);
}

}  // namespace

bool Mpeg4BitReader::peek(unsigned n, uint32_t& value) const {
  // Eight bytes cover any 32-bit field at any bit offset.
  uint64_t word = 0;
  const uint64_t byte = bit_ / 8;
  for (uint64_t i = 0; i < 8; ++i) {
    word <<= 8;
    if (byte + i < data_.size()) word |= data_[byte + i];
  }
  value = static_cast<uint32_t>((word << (bit_ % 8)) >> (64 - n));
  return bit_ + n <= data_.size() * 8;
}

namespace {

uint64_t load_u64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The high bit of a byte is set when the byte is zero (and maybe in higher
// bytes above a zero one): the whole is nonzero exactly when some byte is.
uint64_t zero_bytes(uint64_t v) { return (v - 0x0101010101010101) & ~v & 0x8080808080808080; }

// Nonzero when one of the eight positions from p starts a 00 00 pair.
uint64_t zero_pairs(const uint8_t* p) { return zero_bytes(load_u64(p) | load_u64(p + 1)); }

}  // namespace

std::optional<size_t> find_start_code(std::span<const uint8_t> data, size_t from) {
  // Coded data almost never holds two zero bytes in a row, so the search
  // passes over 32 positions at a time while none of them starts a 00 00
  // pair (the OR of the bytes with their successors has no zero byte) and
  // looks at single bytes only in a block that has one. A search for the 01
  // byte instead stops every 256 bytes or so in an Xvid frame, and takes
  // twice as long over a whole file.
  const uint8_t* base = data.data();
  const size_t size = data.size();
  if (size < 4 || from > size - 4) return std::nullopt;
  const size_t last = size - 4;  // the last place for 00 00 01 and its code byte
  size_t i = from;
  while (i <= last) {
    if (last - i >= 32) {  // the block reads bytes i to i + 32
      if ((zero_pairs(base + i) | zero_pairs(base + i + 8) | zero_pairs(base + i + 16) |
           zero_pairs(base + i + 24)) == 0) {
        i += 32;
        continue;
      }
    }
    const size_t end = std::min(i + 32, last + 1);
    for (size_t k = i; k < end; ++k)
      if (base[k] == 0 && base[k + 1] == 0 && base[k + 2] == 1) return k;
    i = end;
  }
  return std::nullopt;
}

bool mpeg4_parse_chunk(Vid& vid) { return ChunkWalk(vid).run(); }

bool msmpeg4_parse_chunk(Vid& vid) {
  std::span<const uint8_t> chunk = vid.chunk();
  if (chunk.empty()) return false;
  const uint8_t b = chunk[0];
  if ((b & 0x80) != 0) {
    vid.set_error("MS MPEG4: frame coding type > 1");
    return false;
  }
  const uint32_t qscale = (b >> 1) & 0x1F;
  if (qscale == 0) {
    vid.set_error("MS MPEG4: qscale = 0");
    return false;
  }
  if (b < 64) vid.mpeg4.vol_count += 1;  // an I frame
  vid.add_frame(VidCodec::msmpeg4, (b >> 6) & 1, qscale);
  return true;
}

}  // namespace quarvelin
