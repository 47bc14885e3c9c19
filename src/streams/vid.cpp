/*
 * Implements the Vid object. Each feed resets the per-chunk size attribution and gets the chunk's
 * bytes: read from the input into buffer_, taken in place from the caller, or pulled on demand by
 * the H.264 parser. It then hands them to parse_chunk, which dispatches to the known codec's
 * parser. While the codec is none, parse_chunk instead tries MPEG-4 Part 2, then H.264, then the
 * Microsoft parser for that family's FourCCs. Parsers report pictures through add_frame, which
 * updates the running per-type quantiser totals and appends a record whose size is later split at
 * picture starts. Accessors give nullopt once closed, trimmed statistics subtract the skipped
 * records from the running totals, and size statistics are recomputed lazily.
 */
#include "streams/vid.h"

#include "streams/mpeg4.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <limits>

namespace quarvelin {

namespace {

// Records are appended in blocks of this many: the first block is reserved
// at the first picture, later growth is the vector's own.
constexpr size_t kRecordBlock = 16384;

// When the input's size is unknown, a chunk is read in pieces that double,
// so a corrupt length allocates at most twice what the input really holds.
constexpr uint64_t kFirstReadPiece = 1 << 16;

// Returns st_size for a regular file; for other streams it seeks to the end and back to measure.
// It returns -1 when the position cannot be told or restored, and read_frame then falls back to
// growing pieces.
int64_t input_size(std::FILE* f) {
  struct stat st {};
  int fd = fileno(f);
  if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) return st.st_size;
  // Memory streams and the like: measure by seeking, then go back.
  off_t here = ftello(f);
  if (here < 0 || fseeko(f, 0, SEEK_END) != 0) return -1;
  off_t end = ftello(f);
  // If the original position cannot be restored, the size is reported as unknown, because later
  // reads would no longer start where the caller positioned the input.
  if (fseeko(f, here, SEEK_SET) != 0) return -1;
  return end;
}

// The %d of scanf: optional white space and sign, at least one digit;
// saturates instead of overflowing.
bool scan_int(std::string_view s, size_t& pos, int& value) {
  // Works on a copy of pos, so a failed scan leaves the caller's position untouched; pos is
  // written only on success.
  size_t p = pos;
  while (p < s.size() && std::isspace(static_cast<unsigned char>(s[p]))) ++p;
  bool negative = false;
  if (p < s.size() && (s[p] == '+' || s[p] == '-')) negative = s[p++] == '-';
  size_t digits = p;
  int64_t v = 0;
  while (p < s.size() && s[p] >= '0' && s[p] <= '9') {
    // Accumulation stops at INT_MAX + 1 so that the negated value can still reach INT_MIN. For
    // example, "99999999999" stays at 2147483648 and is clamped to INT_MAX when positive.
    v = std::min<int64_t>(v * 10 + (s[p] - '0'), int64_t{INT_MAX} + 1);
    ++p;
  }
  // White space or a sign with no digit after it is no match.
  if (p == digits) return false;
  if (negative) v = -v;
  value = static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX));
  pos = p;
  return true;
}

// How many of the two numbers of "DivX<n><separator><n>" match, as scanf
// counts its conversions.
int scan_divx(std::string_view s, std::string_view separator, int& version, int& build) {
  // For example, "DivX503b1393" with separator "b" gives version 503 and build 1393 and returns 2.
  // With separator "Build" the same string returns 1, because "b1393" does not begin with "Build".
  if (!s.starts_with("DivX")) return 0;
  size_t pos = 4;
  if (!scan_int(s, pos, version)) return 0;
  // pos never exceeds the size here, so substr does not throw. The second substr limits the
  // comparison to the separator's length, so text that ends early simply fails to match.
  if (s.substr(pos).substr(0, separator.size()) != separator) return 1;
  pos += separator.size();
  if (!scan_int(s, pos, build)) return 1;
  return 2;
}

}  // namespace

namespace {

// What the H.264 parser finds, recorded into its Vid.
class VidH264Sink final : public H264Sink {
 public:
  // Holds only a reference; a sink is built on the stack for each parse and lives no longer than
  // that call.
  explicit VidH264Sink(Vid& vid) : vid_(vid) {}
  void add_picture(const H264Slice& slice) override {
    // H.264 pictures are always recorded under the h264 codec, so their quantisers use the 0..40
    // buckets even while recognition still has codec none.
    vid_.add_frame(VidCodec::h264, slice.type(), slice.qp);
  }
  void add_user_data(std::span<const uint8_t> bytes) override { vid_.add_user_data(bytes); }
  void set_error(std::string_view text) override { vid_.set_error(text); }

 private:
  Vid& vid_;
};

}  // namespace

// For example, an MPEG-4 quantiser of 31 goes to bucket 10, and an H.264 QP of -12 goes to bucket
// 0.
int quant_bucket(VidCodec codec, int64_t quant) {
  return static_cast<int>(std::clamp<int64_t>(quant, 0, codec == VidCodec::h264 ? 40 : 10));
}

// Compares an upper-cased copy, so "div3" matches "DIV3"; any length other than four is refused
// before the copy into the four-byte array.
bool is_msmpeg4_fourcc(std::string_view fourcc) {
  static constexpr std::array<std::string_view, 11> kFamily{"MP41", "MP42", "MP43", "MPG4", "MPG3", "DIV3",
                                                            "DIV4", "DIV5", "DIV6", "AP41", "COL1"};
  if (fourcc.size() != 4) return false;
  std::array<char, 4> upper{};
  std::transform(fourcc.begin(), fourcc.end(), upper.begin(),
                 [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
  const std::string_view key(upper.data(), upper.size());
  return std::find(kFamily.begin(), kFamily.end(), key) != kFamily.end();
}

// A null input yields no object at all, whereas the constructor would build one that is_open()
// reports as closed.
std::unique_ptr<Vid> Vid::open(std::FILE* input, std::string_view fourcc) {
  if (input == nullptr) return nullptr;
  return std::make_unique<Vid>(input, fourcc);
}

// The input's size is measured once, here; bytes_left_in_input later compares it with the current
// position.
Vid::Vid(std::FILE* input, std::string_view fourcc)
    : input_(input), fourcc_(fourcc), input_size_(input ? input_size(input) : -1) {}

// Built with a null input and then marked unbound so that is_open() holds. feed() and
// feed_uncounted() on it fail with the read error, since there is no input to read.
std::unique_ptr<Vid> Vid::open_unbound(std::string_view fourcc) {
  auto vid = std::make_unique<Vid>(nullptr, fourcc);
  vid->unbound_ = true;
  return vid;
}

// A closed object returns at once, so closing twice does nothing more. The FILE is only forgotten,
// never closed here.
void Vid::close() {
  if (!is_open()) return;
  input_ = nullptr;
  unbound_ = false;
  fourcc_.clear();
  input_size_ = -1;
  codec_ = VidCodec::none;
  uncounted_first_ = false;
  counted_feeds_ = 0;
  error_.reset();
  buffer_ = {};
  chunk_ = {};
  read_position = 0;
  chunk_total_ = 0;
  picture_start_ = 0;
  last_picture_start_ = 0;
  pictures_in_chunk_ = 0;
  records_ = {};
  totals_ = {};
  frame_stats_stale_ = true;
  user_data_exact_ = {};
  user_data_sorted_ = {};
  user_data_ = {};
  divx_version_ = 0;
  divx_build_ = 0;
  picture = {};
  mpeg4 = {};
  h264 = {};
  sample_tables_ = {};
}

std::string Vid::print() const { return is_open() ? "#vid#" : "#vid (closed)#"; }

// Counted feeds add to length(). feed_uncounted leaves the counter as it is, and for H.264 it
// makes the chunk be treated as configuration data.
bool Vid::feed(int64_t n, std::span<const uint8_t> prefix) { return read_frame(n, prefix, true); }

bool Vid::feed_uncounted(int64_t n) { return read_frame(n, {}, false); }

// Each table setter refuses once closed; parsing the entries, and deciding when they fail, is left
// to SampleTables.
bool Vid::set_stsz(uint32_t size, uint32_t count, bool compact, std::span<const uint8_t> entries) {
  return is_open() && sample_tables_.set_sizes(size, count, compact, entries);
}

bool Vid::set_stsc(uint32_t count, std::span<const uint8_t> entries) {
  return is_open() && sample_tables_.set_sample_to_chunk(count, entries);
}

bool Vid::set_stco(uint32_t count, int bits, std::span<const uint8_t> entries) {
  return is_open() && sample_tables_.set_chunk_offsets(count, bits, entries);
}

bool Vid::feed_frame(std::span<const uint8_t> frame) { return parse_in_place(frame, true); }

// An unknown codec fails without counting. An undecided or known codec counts first, so even a
// feed whose parse fails adds to length().
bool Vid::parse_in_place(std::span<const uint8_t> frame, bool counted) {
  if (!is_open() || codec_ == VidCodec::unknown) return false;
  if (counted) ++counted_feeds_;
  if (frame.empty() || (frame.size() == 1 && frame[0] == 0x7F)) {
    record_empty_frame();
    return true;
  }
  // Size attribution restarts for every frame, so offsets left by the previous chunk cannot cut
  // this one's records.
  chunk_total_ = 0;
  picture_start_ = 0;
  last_picture_start_ = 0;
  pictures_in_chunk_ = 0;
  // Parsed where it lies: a complete analysis copies no frame. Microsoft
  // MPEG-4 parses the first byte of a frame only.
  chunk_ = frame.first(codec_ == VidCodec::msmpeg4 ? 1 : frame.size());
  const bool parsed = parse_chunk(frame.size(), counted);
  // Cleared after parsing because the span points into the caller's bytes, which are only
  // guaranteed during this call.
  chunk_ = {};
  return parsed;
}

// Unlike parse_in_place, this counts nothing and parses a lone 0x7F byte as data. An empty span
// records nothing, not a dropped picture.
bool Vid::feed_uncounted_frame(std::span<const uint8_t> bytes) {
  if (!is_open() || codec_ == VidCodec::unknown) return false;
  // Configuration data of no bytes is no frame: nothing to record.
  if (bytes.empty()) return true;
  chunk_total_ = 0;
  picture_start_ = 0;
  last_picture_start_ = 0;
  pictures_in_chunk_ = 0;
  chunk_ = bytes.first(codec_ == VidCodec::msmpeg4 ? 1 : bytes.size());
  const bool parsed = parse_chunk(bytes.size(), false);
  chunk_ = {};
  return parsed;
}

bool Vid::reads_on_demand() const {
  return is_open() && codec_ == VidCodec::h264 && h264.length_prefixed();
}

// Unless the stream is already H.264 with length-prefixed NAL units, the whole frame is fetched
// and fed as feed_frame does.
bool Vid::feed_frame_from(FrameSource& frame, uint64_t size) {
  if (!reads_on_demand()) {
    if (!is_open() || codec_ == VidCodec::unknown) return false;
    const std::span<const uint8_t> bytes = frame.bytes_at(0, static_cast<size_t>(size));
    // A short source is counted and reported like a short fread in read_frame. A size of 0 skips
    // this test and reaches feed_frame as an empty, dropped frame.
    if (bytes.size() < size && size > 0) {
      // As a short read from the input: counted, nothing parsed.
      ++counted_feeds_;
      set_error("Errore di lettura");
      return false;
    }
    // feed_frame counts this call itself, so the counter is not bumped here.
    return feed_frame(bytes.first(static_cast<size_t>(size)));
  }
  // On the on-demand path the feed is counted before any test, as feed_frame would count it.
  ++counted_feeds_;
  if (size == 0) {
    record_empty_frame();
    return true;
  }
  // Only the first byte is fetched to spot the one-byte 0x7F marker, so the rest of the frame need
  // not be read.
  if (size == 1) {
    const std::span<const uint8_t> first = frame.bytes_at(0, 1);
    if (!first.empty() && first[0] == 0x7F) {
      record_empty_frame();
      return true;
    }
  }
  // The whole declared size is attributed to the frame's pictures, even though the parser may read
  // only part of it.
  chunk_total_ = size;
  picture_start_ = 0;
  last_picture_start_ = 0;
  pictures_in_chunk_ = 0;
  read_position = 0;
  // A counted frame is never a decoder configuration record.
  uncounted_first_ = false;
  VidH264Sink sink(*this);
  const bool ok = h264.parse_frame(frame, size, sink);
  // A width or height of 0 means the parser has no SPS size yet, so the size known before is kept.
  if (h264.width() != 0) picture.width = h264.width();
  if (h264.height() != 0) picture.height = h264.height();
  return ok;
}

// Gives nullopt when the size could not be measured or the position cannot be read. The result is
// clamped at 0, so a position past the measured end reads as nothing left.
std::optional<int64_t> Vid::bytes_left_in_input() const {
  if (input_size_ < 0) return std::nullopt;
  off_t here = ftello(input_);
  if (here < 0) return std::nullopt;
  return std::max<int64_t>(0, input_size_ - here);
}

// With the attribution reset, the record's size is chunk_total_ - picture_start_ = 0. It is
// recorded as dropped with quantiser 0 under codec_, which is still none before recognition.
void Vid::record_empty_frame() {
  chunk_total_ = 0;
  picture_start_ = 0;
  last_picture_start_ = 0;
  pictures_in_chunk_ = 0;
  add_frame(codec_, kFrameTypeDropped, 0);
}

// Negative lengths fail without counting. A length of 0 is counted and recorded as dropped;
// otherwise prefix and frame are read into buffer_ and parsed.
bool Vid::read_frame(int64_t n, std::span<const uint8_t> prefix, bool counted) {
  if (!is_open() || codec_ == VidCodec::unknown || n < 0) return false;
  if (counted) ++counted_feeds_;
  if (n == 0) {
    record_empty_frame();
    return true;
  }
  chunk_total_ = 0;
  picture_start_ = 0;
  last_picture_start_ = 0;
  pictures_in_chunk_ = 0;

  if (input_ == nullptr) {
    set_error("Errore di lettura");
    return false;
  }
  // Microsoft MPEG-4 needs the first byte of a frame only.
  const uint64_t wanted = codec_ == VidCodec::msmpeg4 ? 1 : static_cast<uint64_t>(n);
  const std::optional<int64_t> left = bytes_left_in_input();
  if (left && wanted > static_cast<uint64_t>(*left)) {
    // Nothing is read: the length cannot be satisfied, and reading it
    // would only grow the buffer towards what a corrupt length says.
    set_error("Errore di lettura");
    return false;
  }
  // The prefix is copied to the buffer's start so that chunk() covers prefix and frame
  // contiguously; buffer_ only ever grows across feeds.
  if (buffer_.size() < prefix.size()) buffer_.resize(prefix.size());
  std::copy(prefix.begin(), prefix.end(), buffer_.begin());
  uint64_t got = 0;
  while (got < wanted) {
    // With a known size the whole remainder is read at once, since the check above has ruled out
    // an impossible length. Otherwise the pieces are 64K, 64K, 128K, 256K and so on, each matching
    // what has been read so far.
    uint64_t piece = left ? wanted - got : std::min(wanted - got, std::max(kFirstReadPiece, got));
    size_t end = prefix.size() + got + piece;
    if (buffer_.size() < end) buffer_.resize(end);
    size_t read = std::fread(buffer_.data() + prefix.size() + got, 1, piece, input_);
    got += read;
    // A short read ends the feed with the read error; a counted feed stays counted, and nothing is
    // recorded.
    if (read < piece) {
      set_error("Errore di lettura");
      return false;
    }
  }

  // With a prefix, the byte tested for the one-byte 0x7F dropped marker is the prefix's first
  // byte.
  const uint8_t first = prefix.empty() ? buffer_[0] : prefix[0];
  if (n == 1 && first == 0x7F) {
    record_empty_frame();
    return true;
  }
  // chunk_ views buffer_, so it holds only until a later feed resizes the buffer.
  chunk_ = std::span<const uint8_t>(buffer_.data(), prefix.size() + got);
  // The size passed on is the prefix plus the full n, even for Microsoft MPEG-4, where a single
  // byte was read; records therefore carry the declared frame length.
  return parse_chunk(prefix.size() + static_cast<uint64_t>(n), counted);
}

// With a known codec, parse_chunk dispatches directly. Otherwise the first parser that accepts
// sets codec_, and a chunk that no parser accepts makes the codec unknown.
bool Vid::parse_chunk(uint64_t n, bool counted) {
  read_position = 0;
  chunk_total_ = n;

  switch (codec_) {
    case VidCodec::mpeg4:
      // Once the stream is known to be MPEG-4, its chunks are never tried as uncounted
      // configuration data.
      uncounted_first_ = false;
      return mpeg4_parse_chunk(*this);
    case VidCodec::msmpeg4:
      return msmpeg4_parse_chunk(*this);
    case VidCodec::h264:
      // A decoder configuration record may come again inside a known
      // stream (streams joined, a container that repeats it): it is kept
      // for the next frame like the first one, never parsed as a frame.
      uncounted_first_ = !counted;
      return parse_h264();
    case VidCodec::unknown:
      return false;
    case VidCodec::none:
      break;
  }

  // During recognition this tells each parser tried whether an uncounted chunk, such as a VOL or a
  // decoder configuration record, is being tested.
  uncounted_first_ = !counted;
  if (mpeg4_parse_chunk(*this)) {
    codec_ = VidCodec::mpeg4;
    return true;
  }
  // Each attempt starts afresh on the chunk: the refused MPEG-4 walk may
  // have moved the picture start to a start code it found.
  read_position = 0;
  picture_start_ = 0;
  last_picture_start_ = 0;
  pictures_in_chunk_ = 0;
  if (parse_h264()) {
    codec_ = VidCodec::h264;
    // An error left by the refused MPEG-4 attempt is cleared once H.264 accepts the chunk.
    error_.reset();
    return true;
  }
  read_position = 0;
  picture_start_ = 0;
  last_picture_start_ = 0;
  pictures_in_chunk_ = 0;
  // Only a container that says Microsoft MPEG-4 gets its parser: without a
  // start code to check, it would take raw video, HuffYUV or DV for it.
  if (is_msmpeg4_fourcc(fourcc_) && msmpeg4_parse_chunk(*this)) {
    codec_ = VidCodec::msmpeg4;
    error_.reset();
    // Microsoft MPEG-4 has no VOL, so its aspect ratio info is fixed at 1 and the stream is
    // reported as not packed.
    picture.aspect_ratio_info = 1;
    mpeg4.packed = false;
    return true;
  }
  // From here on, read_frame, the in-place feeds and feed_frame_from refuse every chunk without
  // counting it.
  set_error("unknown bitstream");
  codec_ = VidCodec::unknown;
  return false;
}

bool Vid::parse_h264() {
  VidH264Sink sink(*this);
  // The last argument tells the parser whether the stream is already H.264 or is still being
  // recognised.
  const bool ok = h264.parse_chunk(chunk(), uncounted_first_, codec_ == VidCodec::h264, sink);
  // The size of the last SPS parsed.
  if (h264.width() != 0) picture.width = h264.width();
  if (h264.height() != 0) picture.height = h264.height();
  return ok;
}

// The type is clamped to 0..6 and the quantiser to -36..255 before both the totals and the record
// use them, so the two always agree. The bucket follows the caller's codec argument, not codec_.
void Vid::add_frame(VidCodec codec, int type, int64_t quant) {
  type = std::clamp(type, 0, kFrameTypeCount - 1);
  const int64_t q = std::clamp(quant, kMinRecordedQuant, kMaxRecordedQuant);
  totals_.histogram[quant_bucket(codec, q)][type] += 1;
  totals_.count[type] += 1;
  // The first record of a type sets its max: quantisers may be negative.
  totals_.max[type] = totals_.count[type] == 1 ? q : std::max(totals_.max[type], q);
  totals_.sum[type] += q;
  totals_.sum_of_squares[type] += q * q;

  if (records_.capacity() == 0) records_.reserve(kRecordBlock);
  // Each new picture first gets everything from its start to the chunk's end. For example, in a
  // 10000-byte chunk with pictures at 0 and 6000, the first gets 10000; adding the second at 6000
  // cuts the first to 6000 and leaves the second 4000.
  const uint64_t size = chunk_total_ >= picture_start_ ? chunk_total_ - picture_start_ : 0;
  // Sizes above UINT32_MAX saturate, and the int16_t cast loses nothing because q already lies in
  // -36..255.
  records_.push_back({static_cast<uint32_t>(std::min<uint64_t>(size, UINT32_MAX)),
                      static_cast<uint8_t>(type), static_cast<int16_t>(q)});
  // Inside one chunk each picture runs from its own start to the next one's.
  if (++pictures_in_chunk_ > 1 && picture_start_ >= last_picture_start_) {
    records_[records_.size() - 2].size =
        static_cast<uint32_t>(std::min<uint64_t>(picture_start_ - last_picture_start_, UINT32_MAX));
  }
  last_picture_start_ = picture_start_;
  // Only marks the size statistics stale; the next accessor that needs them recomputes them.
  frame_stats_stale_ = true;
}

void Vid::add_user_data(std::span<const uint8_t> bytes) {
  if (bytes.empty()) return;
  // The bytes are viewed as text up to their first NUL. Without a NUL the text is kept whole and
  // may turn out to begin a longer stored string.
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const size_t nul = text.find('\0');
  const bool ends_at_nul = nul != std::string_view::npos;
  if (ends_at_nul) text = text.substr(0, nul);
  // A repeat is an equal string; bytes without a NUL also repeat any stored
  // string that they begin.
  if (user_data_exact_.contains(text)) return;
  // lower_bound gives the smallest stored string not less than text, and any string that begins
  // with text sorts there. For example, NUL-less "DivX5" is dropped when "DivX503b1393" is already
  // stored.
  if (!ends_at_nul) {
    auto it = user_data_sorted_.lower_bound(text);
    if (it != user_data_sorted_.end() && it->starts_with(text)) return;
  }
  // The views in both sets point into the deque's strings, which emplace_back does not move, so
  // earlier entries stay valid.
  const std::string& stored = user_data_.emplace_back(text);
  user_data_exact_.insert(stored);
  user_data_sorted_.insert(stored);

  // The DivX fields are reset for every newly stored string, so they come from the latest one
  // only, and stay 0 when it does not match. "Build" is tried as the separator before "b".
  divx_version_ = 0;
  divx_build_ = 0;
  int version = 0;
  int build = 0;
  if (scan_divx(stored, "Build", version, build) >= 2 || scan_divx(stored, "b", version, build) >= 2) {
    divx_version_ = version;
    divx_build_ = build;
  }
}

// The average covers non-zero sizes only, so dropped pictures do not lower it, and it rounds
// halves up. For example, sizes 0, 3 and 4 give (7 + 1) / 2 = 4.
void Vid::refresh_frame_stats() const {
  if (!frame_stats_stale_) return;
  int64_t largest = 0;
  int64_t sum = 0;
  int64_t nonzero = 0;
  for (const FrameStat& r : records_) {
    largest = std::max<int64_t>(largest, r.size);
    sum += r.size;
    nonzero += r.size != 0;
  }
  largest_frame_size_ = largest;
  average_frame_size_ = nonzero == 0 ? 0 : (sum + nonzero / 2) / nonzero;
  frame_stats_stale_ = false;
}

// ---- Accessors ----

std::optional<int64_t> Vid::length() const {
  // Counts counted feeds, including failed and dropped ones, so it can differ from frames().
  if (!is_open()) return std::nullopt;
  return counted_feeds_;
}

std::optional<int64_t> Vid::width() const {
  if (!is_open() || picture.width == 0) return std::nullopt;
  return picture.width;
}

std::optional<int64_t> Vid::height() const {
  if (!is_open() || picture.height == 0) return std::nullopt;
  return picture.height;
}

std::optional<int> Vid::codec_kind() const {
  if (!is_open()) return std::nullopt;
  // Cast through int8_t so that unknown (255) reads as -1.
  return static_cast<int>(static_cast<int8_t>(codec_));
}

std::optional<std::string> Vid::error() const {
  if (!is_open()) return std::nullopt;
  return error_;
}

std::optional<std::vector<std::string>> Vid::user_data() const {
  if (!is_open()) return std::nullopt;
  // A copy, in order of first appearance.
  return std::vector<std::string>(user_data_.begin(), user_data_.end());
}

std::optional<bool> Vid::vop_before_vol() const {
  if (!is_open()) return std::nullopt;
  return mpeg4.vop_before_vol;
}

std::optional<int64_t> Vid::vol_count() const {
  if (!is_open()) return std::nullopt;
  return mpeg4.vol_count;
}

std::optional<int64_t> Vid::frames() const {
  if (!is_open()) return std::nullopt;
  return static_cast<int64_t>(records_.size());
}

std::optional<int64_t> Vid::max_frame_size() const {
  if (!is_open()) return std::nullopt;
  refresh_frame_stats();
  return largest_frame_size_;
}

std::optional<int64_t> Vid::avg_frame_size() const {
  if (!is_open()) return std::nullopt;
  refresh_frame_stats();
  return average_frame_size_;
}

std::optional<int64_t> Vid::frame_size(int64_t i) const {
  if (!is_open() || i < 0 || i >= static_cast<int64_t>(records_.size())) return std::nullopt;
  return records_[i].size;
}

std::optional<int> Vid::frame_type(int64_t i) const {
  if (!is_open() || i < 0 || i >= static_cast<int64_t>(records_.size())) return std::nullopt;
  return records_[i].type;
}

std::optional<int> Vid::frame_quant(int64_t i) const {
  if (!is_open() || i < 0 || i >= static_cast<int64_t>(records_.size())) return std::nullopt;
  return records_[i].quant;
}

// Starts from the running total and subtracts each skipped record of the wanted type, so the cost
// grows with the skips rather than with all the records.
template <class Contribution>
std::optional<int64_t> Vid::trimmed(int type, int64_t skip_first, int64_t skip_last, int64_t total,
                                    Contribution contribution) const {
  const int64_t n = static_cast<int64_t>(records_.size());
  if (skip_first == 0 && skip_last == 0) return total;
  // For example, 10 records with skip_first 4 and skip_last 6 leave none, which gives 0.
  if (skip_first >= n || skip_last >= n - skip_first) return 0;
  auto take_out = [&](int64_t i) {
    if (records_[i].type == type) total -= contribution(records_[i]);
  };
  for (int64_t i = 0; i < skip_first; ++i) take_out(i);
  for (int64_t i = n - skip_last; i < n; ++i) take_out(i);
  return total;
}

namespace {
// The type must index the totals arrays and the skips must not be negative; skips larger than the
// record count are handled by the callers.
bool valid_trim(int type, int64_t skip_first, int64_t skip_last) {
  return type >= 0 && type < kFrameTypeCount && skip_first >= 0 && skip_last >= 0;
}
}  // namespace

std::optional<int64_t> Vid::quant_histogram(int bucket, int type, int64_t skip_first, int64_t skip_last) const {
  if (!is_open() || !valid_trim(type, skip_first, skip_last) || bucket < 0 || bucket >= kQuantBucketCount)
    return std::nullopt;
  return trimmed(type, skip_first, skip_last, totals_.histogram[bucket][type], [&](const FrameStat& r) {
    // Each skipped record's bucket is recomputed from its stored quantiser with the current
    // codec_.
    return int64_t{quant_bucket(codec_, r.quant) == bucket};
  });
}

std::optional<int64_t> Vid::type_count(int type, int64_t skip_first, int64_t skip_last) const {
  if (!is_open() || !valid_trim(type, skip_first, skip_last)) return std::nullopt;
  return trimmed(type, skip_first, skip_last, totals_.count[type], [](const FrameStat&) { return int64_t{1}; });
}

std::optional<int64_t> Vid::type_quant_sum(int type, int64_t skip_first, int64_t skip_last) const {
  if (!is_open() || !valid_trim(type, skip_first, skip_last)) return std::nullopt;
  return trimmed(type, skip_first, skip_last, totals_.sum[type],
                 [](const FrameStat& r) { return int64_t{r.quant}; });
}

std::optional<int64_t> Vid::type_quant_sumsq(int type, int64_t skip_first, int64_t skip_last) const {
  if (!is_open() || !valid_trim(type, skip_first, skip_last)) return std::nullopt;
  return trimmed(type, skip_first, skip_last, totals_.sum_of_squares[type],
                 [](const FrameStat& r) { return int64_t{r.quant} * r.quant; });
}

// A maximum cannot be subtracted, so with any skip the kept records are scanned directly; a type
// with no kept record gives 0.
std::optional<int64_t> Vid::type_max_quant(int type, int64_t skip_first, int64_t skip_last) const {
  if (!is_open() || !valid_trim(type, skip_first, skip_last)) return std::nullopt;
  const int64_t n = static_cast<int64_t>(records_.size());
  // Without skips the running maximum is used, and it is 0 for a type never recorded.
  if (skip_first == 0 && skip_last == 0) return totals_.max[type];
  if (skip_first >= n || skip_last >= n - skip_first) return 0;
  std::optional<int64_t> largest;
  for (int64_t i = skip_first; i < n - skip_last; ++i)
    if (records_[i].type == type && (!largest || records_[i].quant > *largest)) largest = records_[i].quant;
  return largest.value_or(0);
}

const H264Sps* Vid::sps_at(int64_t i) const {
  if (!is_open() || i < 0 || i >= static_cast<int64_t>(h264.sps().size())) return nullptr;
  return &h264.sps()[i];
}

const H264Pps* Vid::pps_at(int64_t i) const {
  if (!is_open() || i < 0 || i >= static_cast<int64_t>(h264.pps().size())) return nullptr;
  return &h264.pps()[i];
}

// For codecs other than H.264, the VOL value is returned whatever sps_index says. For H.264, a
// missing or out-of-range index gives nullopt.
std::optional<int64_t> Vid::aspect_info(std::optional<int64_t> sps_index) const {
  if (!is_open()) return std::nullopt;
  if (codec_ != VidCodec::h264) return picture.aspect_ratio_info;
  const H264Sps* sps = sps_index ? sps_at(*sps_index) : nullptr;
  if (sps == nullptr) return std::nullopt;
  return sps->aspect_ratio_idc;
}

// For H.264 a SAR width of 0 gives nullopt, while other codecs return their stored value even when
// it is 0.
std::optional<int64_t> Vid::par_width(std::optional<int64_t> sps_index) const {
  if (!is_open()) return std::nullopt;
  if (codec_ != VidCodec::h264) return picture.par_width;
  const H264Sps* sps = sps_index ? sps_at(*sps_index) : nullptr;
  if (sps == nullptr || sps->sar_width == 0) return std::nullopt;
  return sps->sar_width;
}

std::optional<int64_t> Vid::par_height(std::optional<int64_t> sps_index) const {
  if (!is_open()) return std::nullopt;
  if (codec_ != VidCodec::h264) return picture.par_height;
  const H264Sps* sps = sps_index ? sps_at(*sps_index) : nullptr;
  if (sps == nullptr || sps->sar_height == 0) return std::nullopt;
  return sps->sar_height;
}

std::optional<bool> Vid::packed() const {
  if (!is_open()) return std::nullopt;
  return mpeg4.packed;
}

std::optional<bool> Vid::interlaced() const {
  if (!is_open()) return std::nullopt;
  return mpeg4.interlaced;
}

std::optional<bool> Vid::top_field_first() const {
  if (!is_open()) return std::nullopt;
  return mpeg4.top_field_first;
}

std::optional<bool> Vid::alternate_scan() const {
  if (!is_open()) return std::nullopt;
  return mpeg4.alternate_vertical_scan;
}

std::optional<int64_t> Vid::sprite_enable() const {
  if (!is_open()) return std::nullopt;
  return mpeg4.sprite_enable;
}

std::optional<int64_t> Vid::warping_points() const {
  if (!is_open()) return std::nullopt;
  return mpeg4.warping_points;
}

std::optional<bool> Vid::quant_type() const {
  if (!is_open()) return std::nullopt;
  return mpeg4.quant_type != 0;
}

std::optional<bool> Vid::qpel() const {
  if (!is_open()) return std::nullopt;
  return mpeg4.quarter_sample != 0;
}

// For H.264, which 0..11 reads an SPS's lists and 12..23 a PPS's, both through which % 12. For
// example, which 14 with i 0 reads list 2 of PPS 0.
std::optional<int64_t> Vid::quant_matrix(int which, int index, std::optional<int64_t> i) const {
  if (!is_open() || index < 0) return std::nullopt;
  if (codec_ == VidCodec::h264) {
    if (!i || which < 0 || which >= 24) return std::nullopt;
    const H264ScalingLists* lists = nullptr;
    if (which < 12) {
      if (const H264Sps* sps = sps_at(*i)) lists = &sps->scaling_lists;
    } else if (const H264Pps* pps = pps_at(*i)) {
      lists = &pps->scaling_lists;
    }
    if (lists == nullptr) return std::nullopt;
    return lists->entry(which % 12, index);
  }
  // Other codecs take which 0 or 1 and a raster index below 64; a matrix that no VOL loaded gives
  // nullopt.
  if (index >= 64 || (which != 0 && which != 1)) return std::nullopt;
  const auto& matrix = which == 0 ? mpeg4.intra_matrix : mpeg4.inter_matrix;
  if (!matrix) return std::nullopt;
  return (*matrix)[index];
}

std::optional<int64_t> Vid::max_b_run() const {
  if (!is_open()) return std::nullopt;
  return mpeg4.longest_b_run;
}

std::optional<int64_t> Vid::b_run_count(int n) const {
  // n indexes the per-length run counters directly.
  if (!is_open() || n < 0 || n >= static_cast<int>(mpeg4.b_run_counts.size())) return std::nullopt;
  return mpeg4.b_run_counts[n];
}

std::optional<int64_t> Vid::warp_count(int n) const {
  if (!is_open() || n < 0 || n >= static_cast<int>(mpeg4.warp_counts.size())) return std::nullopt;
  return mpeg4.warp_counts[n];
}

std::optional<int64_t> Vid::time_increment_bits() const {
  if (!is_open()) return std::nullopt;
  return mpeg4.vop_time_increment_bits;
}

std::optional<int> Vid::divx_version() const {
  if (!is_open()) return std::nullopt;
  // 0 until a stored user data string has matched both a DivX version and a build.
  return divx_version_;
}

std::optional<int> Vid::divx_build() const {
  if (!is_open()) return std::nullopt;
  return divx_build_;
}

std::optional<int64_t> Vid::sps_count() const {
  if (!is_open()) return std::nullopt;
  return static_cast<int64_t>(h264.sps().size());
}

std::optional<int64_t> Vid::pps_count() const {
  if (!is_open()) return std::nullopt;
  return static_cast<int64_t>(h264.pps().size());
}

}  // namespace quarvelin
