// The video bitstream object: parses one video elementary stream chunk by
// chunk and keeps one record per picture (size, type, quantiser), the
// per-type quantiser totals and the header fields the report shows.
//
// A container walker opens a Vid on the analysed file, positions the file at
// each video frame and calls feed() with the frame's length; the object reads
// the bytes itself into a reused buffer. The first chunk decides the codec:
// MPEG-4 Part 2 is tried first, then H.264, then Microsoft MPEG-4.
//
// Microsoft MPEG-4 has no start code: its parser reads a frame's first byte
// only and would take about half of all bytes for a picture, so it is tried
// only when the container named that family's FourCC when it opened the
// object (is_msmpeg4_fourcc). MPEG-4 Part 2 and H.264 are found by their
// start codes whatever the FourCC says. A walker passes what its container
// says the stream is: the AVI strf biCompression, the FourCC of a Matroska
// V_MS/VFW/FOURCC track's BITMAPINFOHEADER; a container that names the codec
// otherwise passes nothing (or the matching FourCC, "MP43" for a Microsoft
// MPEG-4 V3 track).
//
// How a codec parser writes into a Vid (streams/mpeg4.cpp does so):
//   - the chunk to parse is chunk() (prefix + frame bytes), valid only while
//     the feed runs; read_position is
//     where parsing starts (0 for a fresh chunk) and the parser may move it;
//   - it learns whether it runs during codec recognition from codec()
//     (VidCodec::none) and uncounted_first() (an uncounted chunk such as an
//     MPEG-4 VOL or an H.264 decoder configuration record is being tried);
//   - every picture is recorded with add_frame(codec, type, quant); for a
//     chunk holding several pictures the parser first calls
//     set_picture_start(p) with each picture's offset in chunk(), and the
//     sizes are then split at those offsets (a parser that never calls it
//     gets the whole chunk as the size of its picture);
//   - user data goes to add_user_data(bytes): duplicates are dropped there;
//   - a failure sets one of the fixed error texts with set_error() and the
//     parser returns false; records made before the failure stay;
//   - header fields go into the public state structs: picture (size and
//     pixel aspect), mpeg4 (VOL/VOP fields).
// The H.264 parser (streams/h264.h) keeps its own parameter sets: Vid owns
// one, hands it each chunk and takes its pictures, user data and errors
// through the H264Sink interface. During recognition, its acceptance of a
// chunk makes the codec H.264 and clears the last error.
#pragma once

#include "streams/h264.h"
#include "streams/sample_tables.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace quarvelin {

enum class VidCodec : uint8_t {
  none = 0,       // not recognised yet
  mpeg4 = 1,      // MPEG-4 Part 2
  msmpeg4 = 2,    // Microsoft MPEG-4
  h264 = 3,
  unknown = 255,  // no parser accepted the first chunk; every later feed fails
};

// One recorded picture. The DRF graph reads the array of these directly, so
// the record keeps exactly these three fields in this order.
struct FrameStat {
  uint32_t size;  // bytes
  uint8_t type;   // type index, see below
  // Quantiser (0 for dropped and unparsed chunks). Signed: the slices of
  // high-bit-depth H.264 go down to QP -QpBdOffsetY (-12 for 10-bit).
  int16_t quant;
};

// Type indices. MPEG-4 Part 2: 0 I, 1 P, 2 B, 3 S, 4 N-VOP (not coded).
// Microsoft MPEG-4: 0 I, 1 P. H.264 (slice_type mod 5): 0 P, 1 B, 2 I, 3 SP,
// 4 SI. Every codec: 5 dropped (empty chunk, the one-byte chunk 0x7F, a VOP
// before any VOL); MPEG-4 only: 6 chunk that does not begin with a start code.
constexpr int kFrameTypeDropped = 5;
constexpr int kFrameTypeNoStartCode = 6;
constexpr int kFrameTypeCount = 7;
constexpr int kQuantBucketCount = 41;
// Larger quantisers (from damaged headers) are clamped to this in the record
// and in the totals alike.
constexpr int64_t kMaxRecordedQuant = 255;
// The lowest quantiser a record holds: QP -QpBdOffsetY of 14-bit H.264.
constexpr int64_t kMinRecordedQuant = -36;

// Per-type quantiser statistics over every record (trimming is applied by
// the accessors).
struct QuantTotals {
  // [bucket][type]; bucket = q clamped to 0..40 for H.264, 0..10 otherwise.
  std::array<std::array<int64_t, kFrameTypeCount>, kQuantBucketCount> histogram{};
  std::array<int64_t, kFrameTypeCount> count{};
  std::array<int64_t, kFrameTypeCount> max{};
  std::array<int64_t, kFrameTypeCount> sum{};
  std::array<int64_t, kFrameTypeCount> sum_of_squares{};
};

int quant_bucket(VidCodec codec, int64_t quant);

// MP41, MP42, MP43, MPG4, MPG3, DIV3, DIV4, DIV5, DIV6, AP41 or COL1, in any
// letter case: the FourCCs under which Microsoft MPEG-4 is stored.
bool is_msmpeg4_fourcc(std::string_view fourcc);

// Coded picture size and pixel aspect as the bitstream headers give them.
struct PictureInfo {
  uint32_t width = 0;   // 0 = unknown
  uint32_t height = 0;
  uint32_t aspect_ratio_info = 0;  // MPEG-4 VOL (Microsoft MPEG-4: 1)
  uint32_t par_width = 0;
  uint32_t par_height = 0;
};

// MPEG-4 Part 2 VOL and VOP state, also the key-frame count of Microsoft
// MPEG-4 (vol_count).
struct Mpeg4State {
  uint32_t vol_count = 0;
  bool vop_before_vol = false;
  uint32_t vop_coded = 0;
  uint32_t video_object_layer_shape = 0;  // 0 rectangular, 1 binary, 2 binary only, 3 grayscale
  uint32_t vop_time_increment_bits = 0;
  uint32_t quant_precision = 5;
  uint32_t newpred_enable = 0;
  uint32_t reduced_resolution_vop_enable = 0;
  std::optional<bool> packed;  // a chunk held two VOPs; nullopt = unknown
  uint32_t pending_n_vops = 0;  // packed chunks whose N-VOP has not come yet
  bool interlaced = false;
  std::optional<bool> top_field_first;  // of the last VOP
  std::optional<bool> alternate_vertical_scan;
  uint32_t sprite_enable = 0;  // 0 none, 1 static, 2 GMC
  uint32_t warping_points = 0;
  uint32_t quant_type = 0;
  uint32_t quarter_sample = 0;
  // Custom quantiser matrices in raster order, once a VOL loaded them.
  std::optional<std::array<uint8_t, 64>> intra_matrix;
  std::optional<std::array<uint8_t, 64>> inter_matrix;
  uint32_t longest_b_run = 0;
  uint32_t current_b_run = 0;
  std::array<uint32_t, 9> b_run_counts{};  // [n]: runs of exactly n B-VOPs
  std::array<uint32_t, 5> warp_counts{};   // [n]: S-VOPs whose highest moving warping point is n
};

class Vid {
 public:
  // A Vid reading from input (not owned, never closed here); nullptr when
  // input is null. fourcc is what the container says the stream is (empty
  // when it says nothing); see the top of this file.
  static std::unique_ptr<Vid> open(std::FILE* input, std::string_view fourcc = {});
  explicit Vid(std::FILE* input, std::string_view fourcc = {});
  // A Vid without an input, fed only with feed_frame() by a walker that
  // reads every chunk through its own buffered reader.
  static std::unique_ptr<Vid> open_unbound(std::string_view fourcc = {});

  Vid(const Vid&) = delete;
  Vid& operator=(const Vid&) = delete;

  // Frees everything; afterwards every accessor gives nullopt and feeds fail.
  void close();
  bool is_open() const { return input_ != nullptr || unbound_; }
  // The FourCC the container gave at open (empty when none).
  const std::string& fourcc() const { return fourcc_; }
  // "#vid#", or "#vid (closed)#" after close.
  std::string print() const;

  // One frame of n bytes read from the input at its current position,
  // after the optional prefix bytes (header bytes a container stripped).
  // For Microsoft MPEG-4 only the first byte is read, so the input then
  // stands one byte into the frame: position the input before every feed.
  [[nodiscard]] bool feed(int64_t n, std::span<const uint8_t> prefix = {});
  // One counted frame the caller has read already: the same as feed() of
  // its length with the input standing at these bytes.
  [[nodiscard]] bool feed_frame(std::span<const uint8_t> frame);
  // Codec configuration data that is not a frame of its own (an MPEG-4 VOL,
  // an H.264 decoder configuration record, also one that comes again once
  // the stream is known to be H.264).
  [[nodiscard]] bool feed_uncounted(int64_t n);
  // The same for configuration data the caller has read already.
  [[nodiscard]] bool feed_uncounted_frame(std::span<const uint8_t> data);

  // ---- MP4 sample tables (streams/sample_tables.h), kept with the track's
  // Vid; each fails once the object is closed. The entry bytes are the
  // table box's entries as they are in the file. ----
  [[nodiscard]] bool set_stsz(uint32_t size, uint32_t count, bool compact, std::span<const uint8_t> entries);
  [[nodiscard]] bool set_stsc(uint32_t count, std::span<const uint8_t> entries);
  [[nodiscard]] bool set_stco(uint32_t count, int bits, std::span<const uint8_t> entries);
  int64_t sample_total() const { return is_open() ? sample_tables_.total() : 0; }
  std::optional<int64_t> sample_size(int64_t i) const {
    return is_open() ? sample_tables_.size(i) : std::nullopt;
  }
  std::optional<int64_t> sample_offset(int64_t i) const {
    return is_open() ? sample_tables_.offset(i) : std::nullopt;
  }
  // Whether the next frame is parsed from only some of its bytes: an H.264
  // stream of length-prefixed NAL units (its decoder configuration record
  // was fed, so the NAL length size is known).
  bool reads_on_demand() const;
  // One counted frame of size bytes that the parser reads from frame only
  // as far as it needs (see H264Parser::parse_frame) when reads_on_demand();
  // otherwise the whole frame is read from it and fed as by feed_frame().
  // The result, records, errors and user data are those of feed_frame() of
  // the frame's bytes.
  [[nodiscard]] bool feed_frame_from(FrameSource& frame, uint64_t size);

  // ---- Accessors: nullopt once closed, and for out-of-range indices. ----
  std::optional<int64_t> length() const;  // counted feeds
  std::optional<int64_t> width() const;   // nullopt also while unknown (0)
  std::optional<int64_t> height() const;
  // 0, 1, 2, 3, or -1 for an unknown bitstream.
  std::optional<int> codec_kind() const;
  std::optional<std::string> error() const;  // nullopt also when none
  std::optional<std::vector<std::string>> user_data() const;
  std::optional<bool> vop_before_vol() const;
  std::optional<int64_t> vol_count() const;
  std::optional<int64_t> frames() const;
  std::optional<int64_t> max_frame_size() const;
  std::optional<int64_t> avg_frame_size() const;
  std::optional<int64_t> frame_size(int64_t i) const;
  std::optional<int> frame_type(int64_t i) const;
  std::optional<int> frame_quant(int64_t i) const;
  // The records in stream order, for readers that walk all of them.
  const std::vector<FrameStat>& frame_records() const { return records_; }
  const QuantTotals& quant_totals() const { return totals_; }

  // Totals with the first skip_first and the last skip_last records left
  // out; 0 when they leave out every record.
  std::optional<int64_t> quant_histogram(int bucket, int type, int64_t skip_first, int64_t skip_last) const;
  std::optional<int64_t> type_count(int type, int64_t skip_first, int64_t skip_last) const;
  std::optional<int64_t> type_max_quant(int type, int64_t skip_first, int64_t skip_last) const;
  std::optional<int64_t> type_quant_sum(int type, int64_t skip_first, int64_t skip_last) const;
  std::optional<int64_t> type_quant_sumsq(int type, int64_t skip_first, int64_t skip_last) const;

  // H.264: of SPS sps_index (required); other codecs: of the VOL (index
  // ignored). par_width/par_height of an H.264 SPS give nullopt when 0.
  std::optional<int64_t> aspect_info(std::optional<int64_t> sps_index = {}) const;
  std::optional<int64_t> par_width(std::optional<int64_t> sps_index = {}) const;
  std::optional<int64_t> par_height(std::optional<int64_t> sps_index = {}) const;

  std::optional<bool> packed() const;
  std::optional<bool> interlaced() const;
  std::optional<bool> top_field_first() const;
  std::optional<bool> alternate_scan() const;
  std::optional<int64_t> sprite_enable() const;
  std::optional<int64_t> warping_points() const;
  std::optional<bool> quant_type() const;
  std::optional<bool> qpel() const;
  // H.264: which 0..11 = scaling list of SPS i, 12..23 = list (which - 12)
  // of PPS i. Other codecs: which 0 intra, 1 inter matrix, index 0..63 in
  // raster order, i ignored.
  std::optional<int64_t> quant_matrix(int which, int index, std::optional<int64_t> i = {}) const;
  std::optional<int64_t> max_b_run() const;
  std::optional<int64_t> b_run_count(int n) const;
  std::optional<int64_t> warp_count(int n) const;
  std::optional<int64_t> time_increment_bits() const;
  std::optional<int> divx_version() const;
  std::optional<int> divx_build() const;

  std::optional<int64_t> sps_count() const;
  std::optional<int64_t> pps_count() const;
  const H264Sps* sps_at(int64_t i) const;  // nullptr when closed or out of range
  const H264Pps* pps_at(int64_t i) const;

  // ---- Parser seam (see the top of this file). ----
  VidCodec codec() const { return codec_; }
  bool uncounted_first() const { return uncounted_first_; }
  std::span<const uint8_t> chunk() const { return chunk_; }
  size_t read_position = 0;
  void set_picture_start(size_t offset) { picture_start_ = offset; }
  // Records a picture of the current chunk.
  void add_frame(VidCodec codec, int type, int64_t quant);
  // Stores bytes (up to their first NUL) unless an equal string, or one
  // that they begin, is stored already; refreshes the DivX version/build.
  void add_user_data(std::span<const uint8_t> bytes);
  void set_error(std::string_view error) {
    if (!error_ || *error_ != error) error_.emplace(error);
  }

  PictureInfo picture;
  Mpeg4State mpeg4;
  H264Parser h264;

 private:
  [[nodiscard]] bool read_frame(int64_t n, std::span<const uint8_t> prefix, bool counted);
  // Parses bytes the caller has read, where they lie.
  [[nodiscard]] bool parse_in_place(std::span<const uint8_t> bytes, bool counted);
  // Parses chunk_ as a frame of n bytes.
  [[nodiscard]] bool parse_chunk(uint64_t n, bool counted);
  [[nodiscard]] bool parse_h264();
  void record_empty_frame();
  void refresh_frame_stats() const;
  template <class Contribution>
  std::optional<int64_t> trimmed(int type, int64_t skip_first, int64_t skip_last, int64_t total,
                                 Contribution contribution) const;
  std::optional<int64_t> bytes_left_in_input() const;

  SampleTables sample_tables_;

  std::FILE* input_ = nullptr;
  bool unbound_ = false;     // open without an input (open_unbound)
  std::string fourcc_;
  int64_t input_size_ = -1;  // -1 when the input's size is unknown
  VidCodec codec_ = VidCodec::none;
  bool uncounted_first_ = false;
  int64_t counted_feeds_ = 0;
  std::optional<std::string> error_;

  std::vector<uint8_t> buffer_;  // only grows
  // The chunk being parsed: in buffer_, or, during feed_frame(), the
  // caller's bytes themselves.
  std::span<const uint8_t> chunk_;
  // Size attribution inside the current chunk.
  uint64_t chunk_total_ = 0;
  size_t picture_start_ = 0;
  size_t last_picture_start_ = 0;
  uint32_t pictures_in_chunk_ = 0;

  std::vector<FrameStat> records_;
  QuantTotals totals_;
  mutable int64_t average_frame_size_ = 0;
  mutable int64_t largest_frame_size_ = 0;
  mutable bool frame_stats_stale_ = true;

  // User data in order of appearance; the sets index it (views into the
  // deque's strings, which never move) to find repeats in O(1) and
  // prefixes of stored strings in O(log n).
  std::deque<std::string> user_data_;
  std::unordered_set<std::string_view> user_data_exact_;
  std::set<std::string_view> user_data_sorted_;
  int divx_version_ = 0;
  int divx_build_ = 0;
};

}  // namespace quarvelin
