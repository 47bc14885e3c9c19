/*
 * Parses H.264 parameter sets, SEI messages and slice headers from start-code streams or
 * length-prefixed samples, and keeps the SPS and PPS tables by id across calls. Data reaches
 * parse_nal_unit through parse_length_nal or the start-code walk; H264Unescaper removes emulation
 * prevention bytes lazily into the shared rbsp_ buffer. A configuration record is only stored at
 * first and is parsed before the next data, which sets the NAL length size. A slice parses only
 * once its PPS, and the SPS that PPS names, are stored, and the first slice of each call reaches
 * the sink as a picture.
 */
#include "streams/h264.h"

#include <algorithm>
#include <cstring>

namespace quarvelin {

namespace {

// Raster positions of the zig-zag scans, in scan order.
constexpr std::array<uint8_t, 16> zigzag4x4 = {0, 1, 4, 8, 5, 2, 3, 6, 9, 12, 13, 10, 7, 11, 14, 15};
constexpr std::array<uint8_t, 64> zigzag8x8 = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// Limits of the standard on the fields that size a loop or a bit field, or
// index a table. A field beyond its limit fails the parameter set or slice.
constexpr uint32_t max_sps_id = 31;
// Because store_by_id replaces an id it already holds, these id limits keep the tables to at most
// 256 PPS and 32 SPS records.
constexpr uint32_t max_pps_id = 255;
constexpr uint32_t max_log2_minus4 = 12;  // frame_num and POC LSB widths <= 16
// Bounds num_ref_frames_in_pic_order_cnt_cycle, whose offsets parse_sps reads in a loop.
constexpr uint32_t max_poc_cycle = 255;
// Bit depths up to 14, in line with max_qp_bd_offset below: 6 * 6 = 36.
constexpr uint32_t max_bit_depth_minus8 = 6;
// Up to 8 slice groups, which also caps slice_group_id_bits at 3 in parse_pps.
constexpr uint32_t max_slice_groups_minus1 = 7;
// Up to 32 reference indices per list; this bounds the loops of read_modifications and
// read_weights in parse_slice.
constexpr uint32_t max_ref_idx_minus1 = 31;
constexpr uint32_t max_weight_denom = 7;
// QpBdOffsetY of 14-bit video, the deepest the standard has.
constexpr int32_t max_qp_bd_offset = 36;

// slice_type values 5 to 9 name the same kinds as 0 to 4, and parse_slice reduces them with % 5
// before comparing them with these.
enum SliceKind : uint32_t { slice_p = 0, slice_b = 1, slice_i = 2, slice_sp = 3, slice_si = 4 };

// Profiles whose SPS carries chroma_format_idc, the bit depths and the scaling matrix fields.
bool carries_chroma_format(uint32_t profile_idc) {
    switch (profile_idc) {
    case 100: case 110: case 122: case 244: case 44: case 83: case 86:
    case 118: case 128: case 138: case 139: case 134: case 135:
    case 144:  // the old High 4:4:4, withdrawn from the standard but still met
        return true;
    default:
        return false;
    }
}

// A field read within its limits, or nullopt.
std::optional<uint32_t> ue_within(BitReader& bits, uint32_t high) {
    // A value that is read but lies out of range still fails; the caller then gives up the whole
    // parameter set or slice, so it does not matter that the position moved.
    const auto value = bits.ue();
    if (!value || *value > high)
        return std::nullopt;
    return value;
}

std::optional<int32_t> se_within(BitReader& bits, int32_t low, int32_t high) {
    const auto value = bits.se();
    if (!value || *value < low || *value > high)
        return std::nullopt;
    return value;
}

// One scaling list. On success `list` holds the entries in raster order, or
// nothing when the list signals the default one.
template <size_t N>
bool read_scaling_list(BitReader& bits, const std::array<uint8_t, N>& scan,
                       std::optional<std::array<uint8_t, N>>& list) {
    // last and next start at 8. Once next reaches 0, no more deltas are read and every remaining
    // entry repeats last.
    std::array<uint8_t, N> entries{};
    int last = 8;
    int next = 8;
    for (size_t j = 0; j < N; ++j) {
        if (next != 0) {
            const auto delta = se_within(bits, -128, 127);
            if (!delta)
                return false;
            // The deltas lie in -128 to 127, so adding 256 keeps the sum positive and % 256 wraps
            // it into 0 to 255. Example: last 8 and delta -8 give 0, which at j == 0 selects the
            // default list.
            next = (last + *delta + 256) % 256;
            if (j == 0 && next == 0) {
                list.reset();
                return true;
            }
        }
        // The scan table places each entry at its raster position, so the stored list is in raster
        // order, not scan order.
        entries[scan[j]] = static_cast<uint8_t>(next == 0 ? last : next);
        last = entries[scan[j]];
    }
    list = entries;
    return true;
}

// The presence flags and lists of an SPS or a PPS: `count` lists from list 0.
bool read_scaling_lists(BitReader& bits, int count, H264ScalingLists& lists) {
    // Lists 0 to 5 are 4x4 and 6 to 11 are 8x8. Only present lists are written, so a list whose
    // flag is 0 keeps whatever lists already holds.
    for (int i = 0; i < count; ++i) {
        const auto present = bits.flag();
        if (!present)
            return false;
        if (!*present)
            continue;
        const bool ok = i < 6 ? read_scaling_list(bits, zigzag4x4, lists.list4x4[i])
                              : read_scaling_list(bits, zigzag8x8, lists.list8x8[i - 6]);
        if (!ok)
            return false;
    }
    return true;
}

// Replaces the stored record with the same id in place, or else appends it, so each id appears at
// most once.
template <class T>
void store_by_id(std::vector<T>& table, T record, uint32_t T::*id) {
    for (auto& stored : table) {
        if (stored.*id == record.*id) {
            stored = std::move(record);
            return;
        }
    }
    table.push_back(std::move(record));
}

}  // namespace

// which 0 to 5 selects a 4x4 list and 6 to 11 an 8x8 one, with index in raster order. The result
// is nullopt also for a list that was absent or that signalled the default.
std::optional<int> H264ScalingLists::entry(int which, int index) const {
    if (which >= 0 && which < 6) {
        if (index < 0 || index >= 16 || !list4x4[which])
            return std::nullopt;
        return (*list4x4[which])[index];
    }
    if (which >= 6 && which < 12) {
        if (index < 0 || index >= 64 || !list8x8[which - 6])
            return std::nullopt;
        return (*list8x8[which - 6])[index];
    }
    return std::nullopt;
}

// Drops trailing zero bytes. Example: 65 80 00 00 gives 2, and an all-zero span gives 0.
size_t h264_rbsp_length(std::span<const uint8_t> bytes) {
    size_t n = bytes.size();
    while (n > 0 && bytes[n - 1] == 0)
        --n;
    return n;
}

// The escaped span in memory is the only window and next_window fails, so extend stops at the
// span's end. The caller's buffer is cleared and reused, which discards what an earlier unescaper
// left in it.
H264Unescaper::H264Unescaper(std::span<const uint8_t> escaped, std::vector<uint8_t>& buffer)
    : window_(escaped), length_(escaped.size()), out_(buffer) {
    out_.clear();
}

// Reads length payload bytes from the frame starting at offset; next_window fetches them only as
// extend needs them.
H264Unescaper::H264Unescaper(FrameSource& frame, uint64_t offset, size_t length, std::vector<uint8_t>& buffer)
    : frame_(&frame), frame_offset_(offset), length_(length), out_(buffer) {
    out_.clear();
}

// Asks the frame for no more than what is left of the payload, and clips the answer because
// bytes_at may return more than n. An empty answer means the frame cannot be read at that point.
bool H264Unescaper::next_window(size_t want) {
    if (frame_ == nullptr)
        return false;
    const size_t n = std::min(want, length_ - position_);
    const std::span<const uint8_t> bytes = frame_->bytes_at(frame_offset_ + position_, n);
    if (bytes.empty())
        return false;
    window_ = bytes.first(std::min(bytes.size(), length_ - position_));
    window_start_ = position_;
    return true;
}

// counted_ moves only past a run of non-zero bytes, so zeros at the end of the payload are never
// exposed, just as h264_rbsp_length trims them. The outer loop keeps unescaping, with a larger
// target each round, until want bytes are counted or the payload ends.
std::span<const uint8_t> H264Unescaper::extend(size_t want) {
    while (counted_ < want && position_ < length_) {
        // Unescape a batch: what is asked, or as much again as there is.
        const size_t target = std::max(want, 2 * out_.size());
        while (out_.size() < target && position_ < length_) {
            size_t in_window = window_start_ + window_.size() - position_;
            if (in_window == 0) {
                if (!next_window(target - out_.size())) {
                    // Lowering length_ ends both loops, and later calls then return at once.
                    length_ = position_;  // the payload ends where the frame failed
                    break;
                }
                in_window = window_.size();
            }
            const uint8_t* escaped = window_.data() + (position_ - window_start_);
            // Two zeros followed by 03 form an emulation prevention byte: it is dropped and the
            // zero count restarts. Example: 00 00 03 01 unescapes to 00 00 01.
            if (zeros_ >= 2 && *escaped == 3) {
                ++position_;
                zeros_ = 0;
                continue;
            }
            // Bytes up to the next zero are copied as they are.
            const size_t limit = std::min(in_window, target - out_.size());
            const auto* zero = static_cast<const uint8_t*>(std::memchr(escaped, 0, limit));
            const size_t run = zero == nullptr ? limit : static_cast<size_t>(zero - escaped);
            if (run > 0) {
                out_.insert(out_.end(), escaped, escaped + run);
                position_ += run;
                zeros_ = 0;
                counted_ = out_.size();
                continue;
            }
            // A zero is copied but not yet counted; zeros_ tracks the run of zeros for the 03
            // test.
            out_.push_back(0);
            ++position_;
            ++zeros_;
        }
    }
    return {out_.data(), counted_};
}

// Returns the offset of the first 00 00 01 at or after from, or size when there is none; a
// four-byte start code is found at its last three bytes. Starting at from + 2 keeps i - 2 at or
// after from.
size_t h264_find_start_code(std::span<const uint8_t> data, size_t from) {
    const uint8_t* base = data.data();
    const size_t size = data.size();
    // Look for the 01 and check the two zeros before it: 01 is rare in
    // compressed data, and memchr scans many bytes a cycle.
    size_t at = from + 2;
    while (at < size) {
        const auto* one = static_cast<const uint8_t*>(std::memchr(base + at, 1, size - at));
        if (one == nullptr)
            break;
        const size_t i = static_cast<size_t>(one - base);
        if (base[i - 1] == 0 && base[i - 2] == 0)
            return i - 2;
        // The two bytes after this 01 cannot be the 01 of a start code.
        at = i + 3;
    }
    return size;
}

// A configuration chunk is only stored, and a second one fails; it is parsed at the start of the
// next data chunk. slices is shared by the configuration and the chunk, so only the first slice of
// the call becomes a picture.
bool H264Parser::parse_chunk(std::span<const uint8_t> chunk, bool configuration, bool recognised,
                             H264Sink& sink) {
    if (configuration) {
        if (configuration_)
            return false;
        configuration_.emplace(chunk.begin(), chunk.end());
        return true;
    }
    int slices = 0;
    if (configuration_ && !parse_configuration(slices, sink))
        return false;
    // With no configuration record, nal_length_size_ stays 0 and the chunk is read as a start-code
    // stream.
    if (nal_length_size_ == 0)
        return parse_start_code_chunk(chunk, recognised, sink);
    size_t position = 0;
    // Every NAL unit must parse: the first failure fails the chunk and leaves the rest unread.
    while (position < chunk.size()) {
        if (!parse_length_nal(chunk, position, nal_length_size_, slices, sink))
            return false;
    }
    return true;
}

bool H264Parser::parse_configuration(int& slices, H264Sink& sink) {
    const std::span<const uint8_t> record(*configuration_);
    // The record needs its first six bytes. Example: byte 4 of 0xFF gives a length size of 4, and
    // byte 5 of 0xE1 gives one SPS.
    if (record.size() < 6)
        return false;
    const uint32_t length_size = (record[4] & 3u) + 1;
    const unsigned sps_count = record[5] & 31u;
    size_t position = 6;
    // Each parameter set carries a 2-byte length. A count larger than the record allows stops
    // quietly at the record's end.
    for (unsigned i = 0; i < sps_count && position < record.size(); ++i) {
        if (!parse_length_nal(record, position, 2, slices, sink))
            return false;
    }
    if (position < record.size()) {
        const unsigned pps_count = record[position++];
        for (unsigned i = 0; i < pps_count && position < record.size(); ++i) {
            if (!parse_length_nal(record, position, 2, slices, sink))
                return false;
        }
    }
    // The record is dropped only on success. A failing record stays and is tried again before the
    // next chunk, and nal_length_size_ keeps its old value until then.
    configuration_.reset();
    nal_length_size_ = length_size;
    return true;
}

bool H264Parser::parse_length_nal(std::span<const uint8_t> bytes, size_t& position, size_t length_size,
                                  int& slices, H264Sink& sink) {
    // Callers loop only while position < size, so left cannot wrap. Testing left before reading
    // the length field keeps the read inside bytes, and position moves only when the NAL unit
    // parsed.
    const size_t left = bytes.size() - position;
    if (left < length_size)
        return false;
    size_t length = 0;
    for (size_t i = 0; i < length_size; ++i)
        length = (length << 8) | bytes[position + i];
    if (length > left - length_size)
        return false;
    if (!parse_nal(bytes.subspan(position + length_size, length), slices, sink))
        return false;
    position += length_size + length;
    return true;
}

bool H264Parser::parse_start_code_chunk(std::span<const uint8_t> chunk, bool recognised, H264Sink& sink) {
    int slices = 0;
    const bool found = h264_for_each_start_code_nal(chunk, [&](std::span<const uint8_t> nal) {
        // A NAL unit that fails keeps its error text; the others still count.
        (void)parse_nal(nal, slices, sink);
    });
    // found is false when the chunk holds no start code at all, and the chunk then fails with its
    // own error.
    if (!found) {
        sink.set_error(h264_error_start_code);
        return false;
    }
    // Until the stream is known to be H.264, only a parameter set proves it.
    return recognised || !sps_.empty() || !pps_.empty();
}

bool H264Parser::parse_nal(std::span<const uint8_t> nal, int& slices, H264Sink& sink) {
    if (nal.empty())
        return false;
    // The first byte is the NAL header. The rest is unescaped into rbsp_, which every NAL unit of
    // this parser shares.
    H264Unescaper rbsp(nal.subspan(1), rbsp_);
    return parse_nal_unit(nal[0], rbsp, slices, sink);
}

// Reads a length-prefixed sample straight from the frame, so a slice costs only its length field,
// its header byte and the bytes that parse_slice reaches. With no length size yet, as for
// start-code streams, the call fails.
bool H264Parser::parse_frame(FrameSource& frame, uint64_t size, H264Sink& sink) {
    int slices = 0;
    if (configuration_ && !parse_configuration(slices, sink))
        return false;
    const uint64_t length_size = nal_length_size_;
    if (length_size == 0)
        return false;
    // As parse_length_nal() over the whole chunk, with the same failures.
    uint64_t position = 0;
    while (position < size) {
        const uint64_t left = size - position;
        if (left < length_size)
            return false;
        const std::span<const uint8_t> field = frame.bytes_at(position, length_size);
        if (field.size() < length_size)
            return false;
        uint64_t length = 0;
        for (size_t i = 0; i < length_size; ++i)
            length = (length << 8) | field[i];
        // A zero length also fails, because the header byte would lie outside the unit.
        if (length > left - length_size || length == 0)
            return false;
        const std::span<const uint8_t> header = frame.bytes_at(position + length_size, 1);
        if (header.empty())
            return false;
        // The payload starts after the header byte and is length - 1 bytes long.
        H264Unescaper rbsp(frame, position + length_size + 1, static_cast<size_t>(length - 1), rbsp_);
        if (!parse_nal_unit(header[0], rbsp, slices, sink))
            return false;
        position += length_size + length;
    }
    return true;
}

bool H264Parser::parse_nal_unit(uint8_t header, H264Unescaper& rbsp, int& slices, H264Sink& sink) {
    // Example: header 0x65 gives nal_ref_idc 3 and nal_unit_type 5, an IDR slice.
    const uint32_t nal_ref_idc = (header >> 5) & 3u;
    const uint32_t nal_unit_type = header & 31u;
    switch (nal_unit_type) {
    case 1:
    case 2:
    case 5: {
        // The reader pulls unescaped bytes from rbsp only as far as the header fields reach.
        BitReader bits(rbsp);
        H264Slice slice;
        slice.nal_unit_type = nal_unit_type;
        slice.nal_ref_idc = nal_ref_idc;
        if (!parse_slice(bits, slice)) {
            sink.set_error(nal_unit_type == 2 ? h264_error_dpa : h264_error_slice);
            return false;
        }
        // Only the first slice of the call is reported. Later slices are still parsed, so a bad
        // one fails the call.
        if (slices == 0)
            sink.add_picture(slice);
        ++slices;
        return true;
    }
    case 6:
        // The SEI parser needs the whole payload, so all of it is unescaped at once. extend leaves
        // trailing zeros out, which puts the 0x80 stop byte last.
        return parse_sei(rbsp.extend(SIZE_MAX), sink);
    case 7: {
        BitReader bits(rbsp);
        if (!parse_sps(bits)) {
            sink.set_error(h264_error_sps);
            return false;
        }
        return true;
    }
    case 8: {
        BitReader bits(rbsp);
        if (!parse_pps(bits)) {
            sink.set_error(h264_error_pps);
            return false;
        }
        return true;
    }
    // These types are accepted without reading their payload.
    case 3: case 4: case 9: case 10: case 11: case 12: case 13: case 19:
        return true;
    default:
        sink.set_error(h264_error_unknown_nal);
        return false;
    }
}

bool H264Parser::parse_sei(std::span<const uint8_t> payload, H264Sink& sink) {
    const size_t n = payload.size();
    size_t position = 0;
    // payloadType and payloadSize: the sum of the bytes up to the first one
    // that is not 0xFF.
    auto read_number = [&](uint64_t& value) {
        value = 0;
        for (;;) {
            if (position >= n)
                return false;
            const uint8_t byte = payload[position++];
            value += byte;
            if (byte != 0xFF)
                return true;
        }
    };
    // Example: the type bytes FF 05 read as 260. Requiring size < n - position keeps at least one
    // byte after the message, so payload[position] below always lies inside the payload.
    while (position < n) {
        uint64_t type = 0;
        uint64_t size = 0;
        if (!read_number(type) || !read_number(size) || size >= n - position) {
            sink.set_error(h264_error_sei);
            return false;
        }
        // user_data_unregistered: a 16-byte UUID, then the encoder's text.
        if (type == 5 && size > 16)
            sink.add_user_data(payload.subspan(position + 16, size - 16));
        position += size;
        // A 0x80 at a message boundary is taken as the RBSP stop byte, and it must be the
        // payload's last byte.
        if (payload[position] == 0x80) {
            if (position + 1 == n)
                return true;
            sink.set_error(h264_error_sei);
            return false;
        }
    }
    // Reached only for an empty payload: inside the loop, every message leaves a byte that either
    // ends the payload or starts another message.
    sink.set_error(h264_error_sei);
    return false;
}

bool H264Parser::parse_sps(BitReader& bits) {
    H264Sps sps;
    const auto profile = bits.u(8);
    const auto constraints = bits.u(8);
    const auto level = bits.u(8);
    const auto id = ue_within(bits, max_sps_id);
    // Once the data runs out every further read fails, so the four results are checked together.
    if (!profile || !constraints || !level || !id)
        return false;
    sps.profile_idc = *profile;
    sps.constraint_set_flags = *constraints;
    sps.level_idc = *level;
    sps.seq_parameter_set_id = *id;

    if (carries_chroma_format(sps.profile_idc)) {
        const auto chroma = ue_within(bits, 3);
        if (!chroma)
            return false;
        sps.chroma_format_idc = *chroma;
        if (sps.chroma_format_idc == 3) {
            const auto separate = bits.flag();
            if (!separate)
                return false;
            sps.separate_colour_plane_flag = *separate;
        }
        const auto depth_luma = ue_within(bits, max_bit_depth_minus8);
        const auto depth_chroma = ue_within(bits, max_bit_depth_minus8);
        const auto bypass = bits.flag();
        const auto matrix = bits.flag();
        if (!depth_luma || !depth_chroma || !bypass || !matrix)
            return false;
        sps.bit_depth_luma_minus8 = *depth_luma;
        sps.bit_depth_chroma_minus8 = *depth_chroma;
        sps.qpprime_y_zero_transform_bypass_flag = *bypass;
        sps.seq_scaling_matrix_present_flag = *matrix;
        // 12 lists for 4:4:4, 8 otherwise.
        if (*matrix && !read_scaling_lists(bits, sps.chroma_format_idc == 3 ? 12 : 8, sps.scaling_lists))
            return false;
    } else if (sps.profile_idc != 66 && sps.profile_idc != 77 && sps.profile_idc != 88) {
        // Any other profile that carries no chroma fields fails; only 66, 77 and 88 are accepted
        // without them.
        return false;
    }

    const auto log2_frame_num = ue_within(bits, max_log2_minus4);
    const auto poc_type = ue_within(bits, 2);
    if (!log2_frame_num || !poc_type)
        return false;
    sps.log2_max_frame_num_minus4 = *log2_frame_num;
    sps.pic_order_cnt_type = *poc_type;
    if (sps.pic_order_cnt_type == 0) {
        const auto log2_poc_lsb = ue_within(bits, max_log2_minus4);
        if (!log2_poc_lsb)
            return false;
        sps.log2_max_pic_order_cnt_lsb_minus4 = *log2_poc_lsb;
    } else if (sps.pic_order_cnt_type == 1) {
        const auto always_zero = bits.flag();
        const auto non_ref = bits.se();
        const auto top_to_bottom = bits.se();
        const auto cycle = ue_within(bits, max_poc_cycle);
        if (!always_zero || !non_ref || !top_to_bottom || !cycle)
            return false;
        sps.delta_pic_order_always_zero_flag = *always_zero;
        sps.offset_for_non_ref_pic = *non_ref;
        sps.offset_for_top_to_bottom_field = *top_to_bottom;
        sps.num_ref_frames_in_pic_order_cnt_cycle = *cycle;
        // The cycle offsets are read only to get past them.
        for (uint32_t i = 0; i < *cycle; ++i) {
            if (!bits.se())
                return false;
        }
    }

    const auto max_refs = bits.ue();
    const auto gaps = bits.flag();
    const auto width_mbs = bits.ue();
    const auto height_units = bits.ue();
    const auto frame_mbs_only = bits.flag();
    if (!max_refs || !gaps || !width_mbs || !height_units || !frame_mbs_only)
        return false;
    sps.max_num_ref_frames = *max_refs;
    sps.gaps_in_frame_num_value_allowed_flag = *gaps;
    sps.pic_width_in_mbs_minus1 = *width_mbs;
    sps.pic_height_in_map_units_minus1 = *height_units;
    sps.frame_mbs_only_flag = *frame_mbs_only;
    if (!sps.frame_mbs_only_flag) {
        const auto mbaff = bits.flag();
        if (!mbaff)
            return false;
        sps.mb_adaptive_frame_field_flag = *mbaff;
    }
    const auto direct_8x8 = bits.flag();
    const auto cropping = bits.flag();
    if (!direct_8x8 || !cropping)
        return false;
    sps.direct_8x8_inference_flag = *direct_8x8;
    sps.frame_cropping_flag = *cropping;
    if (sps.frame_cropping_flag) {
        const auto left = bits.ue();
        const auto right = bits.ue();
        const auto top = bits.ue();
        const auto bottom = bits.ue();
        if (!left || !right || !top || !bottom)
            return false;
        sps.frame_crop_left_offset = *left;
        sps.frame_crop_right_offset = *right;
        sps.frame_crop_top_offset = *top;
        sps.frame_crop_bottom_offset = *bottom;
    }
    const auto vui = bits.flag();
    if (!vui)
        return false;
    sps.vui_parameters_present_flag = *vui;
    // The VUI is read only up to the sample aspect ratio. Nothing after it is used, so the rest is
    // left unread.
    if (sps.vui_parameters_present_flag) {
        const auto aspect = bits.flag();
        if (!aspect)
            return false;
        sps.aspect_ratio_info_present_flag = *aspect;
        if (sps.aspect_ratio_info_present_flag) {
            const auto idc = bits.u(8);
            if (!idc)
                return false;
            sps.aspect_ratio_idc = *idc;
            if (sps.aspect_ratio_idc == 255) {
                const auto sar_width = bits.u(16);
                const auto sar_height = bits.u(16);
                if (!sar_width || !sar_height)
                    return false;
                sps.sar_width = *sar_width;
                sps.sar_height = *sar_height;
            }
        }
    }

    // The size in samples, cropped in the crop units of the chroma format:
    // the chroma subsampling horizontally, and vertically times two for
    // field-coded (frame_mbs_only_flag 0) streams.
    const int64_t field_factor = sps.frame_mbs_only_flag ? 1 : 2;
    // Example: 119 and 67 with frame_mbs_only_flag 1 give 1920 x 1088. With 4:2:0 and
    // frame_crop_bottom_offset 4, the crop removes 2 * 4 = 8 rows, leaving 1080.
    const int64_t width = (int64_t{sps.pic_width_in_mbs_minus1} + 1) * 16;
    const int64_t height = (int64_t{sps.pic_height_in_map_units_minus1} + 1) * 16 * field_factor;
    // ue values go up to 2^32 - 2, so these products can exceed 32 bits; int64_t holds them, and
    // this check rejects them.
    if (width > UINT32_MAX || height > UINT32_MAX)
        return false;
    const bool chroma_present = sps.chroma_format_idc != 0 && !sps.separate_colour_plane_flag;
    const int64_t crop_unit_x = chroma_present && sps.chroma_format_idc != 3 ? 2 : 1;
    const int64_t crop_unit_y = (chroma_present && sps.chroma_format_idc == 1 ? 2 : 1) * field_factor;
    const int64_t crop_x = crop_unit_x * (int64_t{sps.frame_crop_left_offset} + sps.frame_crop_right_offset);
    const int64_t crop_y = crop_unit_y * (int64_t{sps.frame_crop_top_offset} + sps.frame_crop_bottom_offset);
    sps.width = static_cast<uint32_t>(width);
    sps.height = static_cast<uint32_t>(height);
    // A crop larger than the picture leaves it uncropped rather than letting the size wrap.
    if (width >= crop_x && height >= crop_y) {
        sps.width = static_cast<uint32_t>(width - crop_x);
        sps.height = static_cast<uint32_t>(height - crop_y);
    }

    // width_ and height_ follow the last SPS parsed, whatever its id.
    width_ = sps.width;
    height_ = sps.height;
    store_by_id(sps_, std::move(sps), &H264Sps::seq_parameter_set_id);
    return true;
}

bool H264Parser::parse_pps(BitReader& bits) {
    H264Pps pps;
    const auto id = ue_within(bits, max_pps_id);
    const auto sps_id = ue_within(bits, max_sps_id);
    const auto cabac = bits.flag();
    const auto bottom_present = bits.flag();
    const auto groups = ue_within(bits, max_slice_groups_minus1);
    if (!id || !sps_id || !cabac || !bottom_present || !groups)
        return false;
    pps.pic_parameter_set_id = *id;
    pps.seq_parameter_set_id = *sps_id;
    pps.entropy_coding_mode_flag = *cabac;
    pps.bottom_field_pic_order_in_frame_present_flag = *bottom_present;
    pps.num_slice_groups_minus1 = *groups;

    // Slice group maps are skipped over. Only type 6 keeps values, because its id width sizes the
    // skip.
    if (pps.num_slice_groups_minus1 > 0) {
        const auto map_type = ue_within(bits, 6);
        if (!map_type)
            return false;
        pps.slice_group_map_type = *map_type;
        switch (pps.slice_group_map_type) {
        case 0:
            for (uint32_t i = 0; i <= pps.num_slice_groups_minus1; ++i) {
                if (!bits.ue())
                    return false;
            }
            break;
        case 2:
            for (uint32_t i = 0; i < pps.num_slice_groups_minus1; ++i) {
                if (!bits.ue() || !bits.ue())
                    return false;
            }
            break;
        case 3:
        case 4:
        case 5:
            if (!bits.flag() || !bits.ue())
                return false;
            break;
        case 6: {
            const auto units = bits.ue();
            if (!units)
                return false;
            pps.pic_size_in_map_units_minus1 = *units;
            // Ceil(Log2(groups)): 2 groups take 1 bit, 3 or 4 take 2, and 5 to 8 take 3.
            pps.slice_group_id_bits = pps.num_slice_groups_minus1 == 1 ? 1 : pps.num_slice_groups_minus1 <= 3 ? 2 : 3;
            // Every id takes at least one bit, so a count larger than the
            // data ends at the data's end.
            if (!bits.skip((uint64_t{*units} + 1) * pps.slice_group_id_bits))
                return false;
            break;
        }
        default:
            // Only type 1 gets here, and it carries no fields.
            break;
        }
    }

    const auto refs_l0 = ue_within(bits, max_ref_idx_minus1);
    const auto refs_l1 = ue_within(bits, max_ref_idx_minus1);
    const auto weighted = bits.flag();
    const auto bipred = bits.u(2);
    // The lower bound allows the deepest bit depth because the SPS is not consulted here;
    // parse_slice checks the QP against the SPS it uses.
    const auto init_qp = se_within(bits, -26 - max_qp_bd_offset, 25);
    const auto init_qs = se_within(bits, -26, 25);
    const auto chroma_offset = se_within(bits, -12, 12);
    const auto deblocking = bits.flag();
    const auto constrained_intra = bits.flag();
    const auto redundant = bits.flag();
    // weighted_bipred_idc 3 fails together with the failed reads.
    if (!refs_l0 || !refs_l1 || !weighted || !bipred || *bipred > 2 || !init_qp || !init_qs || !chroma_offset ||
        !deblocking || !constrained_intra || !redundant)
        return false;
    pps.num_ref_idx_l0_default_active_minus1 = *refs_l0;
    pps.num_ref_idx_l1_default_active_minus1 = *refs_l1;
    pps.weighted_pred_flag = *weighted;
    pps.weighted_bipred_idc = *bipred;
    pps.pic_init_qp_minus26 = *init_qp;
    pps.pic_init_qs_minus26 = *init_qs;
    pps.chroma_qp_index_offset = *chroma_offset;
    pps.deblocking_filter_control_present_flag = *deblocking;
    pps.constrained_intra_pred_flag = *constrained_intra;
    pps.redundant_pic_cnt_present_flag = *redundant;
    // When the extension is absent, the second offset equals the first.
    pps.second_chroma_qp_index_offset = pps.chroma_qp_index_offset;

    // The extension fields follow only when payload bits remain before the stop bit.
    if (bits.more_rbsp_data()) {
        const auto transform_8x8 = bits.flag();
        const auto matrix = bits.flag();
        if (!transform_8x8 || !matrix)
            return false;
        pps.transform_8x8_mode_flag = *transform_8x8;
        pps.pic_scaling_matrix_present_flag = *matrix;
        if (pps.pic_scaling_matrix_present_flag) {
            // How many 8x8 lists follow depends on the chroma format.
            const H264Sps* sps = find_sps(pps.seq_parameter_set_id);
            // The SPS must already be stored, so a PPS with a scaling matrix that is read before
            // its SPS fails.
            if (sps == nullptr)
                return false;
            // Example: 4:2:0 with transform_8x8_mode_flag 1 gives 6 + 2 = 8 lists; without the
            // flag, 6.
            const int lists = 6 + (sps->chroma_format_idc == 3 ? 6 : 2) * (pps.transform_8x8_mode_flag ? 1 : 0);
            if (!read_scaling_lists(bits, lists, pps.scaling_lists))
                return false;
        }
        const auto second = se_within(bits, -12, 12);
        if (!second)
            return false;
        pps.second_chroma_qp_index_offset = *second;
    }

    store_by_id(pps_, std::move(pps), &H264Pps::pic_parameter_set_id);
    return true;
}

const H264Sps* H264Parser::find_sps(uint32_t id) const {
    for (const auto& sps : sps_) {
        if (sps.seq_parameter_set_id == id)
            return &sps;
    }
    return nullptr;
}

const H264Pps* H264Parser::find_pps(uint32_t id) const {
    for (const auto& pps : pps_) {
        if (pps.pic_parameter_set_id == id)
            return &pps;
    }
    return nullptr;
}

// Reads the slice header up to slice_qs_delta and records the fields a picture needs. Which fields
// appear, and how wide they are, comes from the stored PPS and SPS; the slice fails when either is
// missing.
bool H264Parser::parse_slice(BitReader& bits, H264Slice& slice) const {
    const auto first_mb = bits.ue();
    const auto slice_type = ue_within(bits, 9);
    const auto pps_id = ue_within(bits, max_pps_id);
    if (!first_mb || !slice_type || !pps_id)
        return false;
    slice.first_mb_in_slice = *first_mb;
    slice.slice_type = *slice_type;
    slice.pic_parameter_set_id = *pps_id;
    const H264Pps* pps = find_pps(slice.pic_parameter_set_id);
    if (pps == nullptr)
        return false;
    const H264Sps* sps = find_sps(pps->seq_parameter_set_id);
    if (sps == nullptr)
        return false;
    const uint32_t kind = slice.slice_type % 5;

    if (sps->separate_colour_plane_flag && !bits.u(2))  // colour_plane_id
        return false;
    // frame_num takes 4 to 16 bits, so u() never sees a width past 32.
    const auto frame_num = bits.u(sps->log2_max_frame_num_minus4 + 4);
    if (!frame_num)
        return false;
    slice.frame_num = *frame_num;
    if (!sps->frame_mbs_only_flag) {
        const auto field = bits.flag();
        if (!field)
            return false;
        slice.field_pic_flag = *field;
        if (slice.field_pic_flag) {
            const auto bottom = bits.flag();
            if (!bottom)
                return false;
            slice.bottom_field_flag = *bottom;
        }
    }
    if (slice.nal_unit_type == 5) {
        const auto idr_pic_id = ue_within(bits, 65535);
        if (!idr_pic_id)
            return false;
        slice.idr_pic_id = *idr_pic_id;
    }
    // delta_pic_order_cnt_bottom appears only in frame slices, not field slices, and only when the
    // PPS flags it.
    const bool bottom_delta = pps->bottom_field_pic_order_in_frame_present_flag && !slice.field_pic_flag;
    if (sps->pic_order_cnt_type == 0) {
        const auto lsb = bits.u(sps->log2_max_pic_order_cnt_lsb_minus4 + 4);
        if (!lsb)
            return false;
        slice.pic_order_cnt_lsb = *lsb;
        if (bottom_delta && !bits.se())
            return false;
    } else if (sps->pic_order_cnt_type == 1 && !sps->delta_pic_order_always_zero_flag) {
        if (!bits.se() || (bottom_delta && !bits.se()))
            return false;
    }
    if (pps->redundant_pic_cnt_present_flag && !ue_within(bits, 127))
        return false;
    if (kind == slice_b && !bits.flag())  // direct_spatial_mv_pred_flag
        return false;

    // The PPS defaults apply unless the slice overrides them.
    slice.num_ref_idx_l0_active = pps->num_ref_idx_l0_default_active_minus1 + 1;
    slice.num_ref_idx_l1_active = pps->num_ref_idx_l1_default_active_minus1 + 1;
    if (kind == slice_p || kind == slice_sp || kind == slice_b) {
        const auto override_flag = bits.flag();
        if (!override_flag)
            return false;
        if (*override_flag) {
            const auto l0 = ue_within(bits, max_ref_idx_minus1);
            if (!l0)
                return false;
            slice.num_ref_idx_l0_active = *l0 + 1;
            if (kind == slice_b) {
                const auto l1 = ue_within(bits, max_ref_idx_minus1);
                if (!l1)
                    return false;
                slice.num_ref_idx_l1_active = *l1 + 1;
            }
        }
    }

    // ref_pic_list_modification: at most one operation per reference index,
    // then the end mark 3.
    auto read_modifications = [&bits](uint32_t active) {
        const auto present = bits.flag();
        if (!present)
            return false;
        if (!*present)
            return true;
        // A list of active entries allows active operations plus the end mark, so at most active +
        // 1 codes are read, and running out without a 3 fails. Example: with active 1, one
        // operation and then the 3.
        for (uint32_t count = 0; count <= active; ++count) {
            const auto idc = bits.ue();
            if (!idc || *idc > 3)
                return false;
            if (*idc == 3)
                return true;
            if (!bits.ue())
                return false;
        }
        return false;
    };
    if (kind != slice_i && kind != slice_si && !read_modifications(slice.num_ref_idx_l0_active))
        return false;
    if (kind == slice_b && !read_modifications(slice.num_ref_idx_l1_active))
        return false;

    const bool chroma_present = sps->chroma_format_idc != 0 && !sps->separate_colour_plane_flag;
    // pred_weight_table is present for weighted P and SP slices and for B slices with
    // weighted_bipred_idc 1. Its values are read only to get past them.
    if ((pps->weighted_pred_flag && (kind == slice_p || kind == slice_sp)) ||
        (pps->weighted_bipred_idc == 1 && kind == slice_b)) {
        if (!ue_within(bits, max_weight_denom))  // luma_log2_weight_denom
            return false;
        if (chroma_present && !ue_within(bits, max_weight_denom))
            return false;
        // Each entry is a luma flag with a weight and offset, then, when chroma is present, a
        // chroma flag with a weight and offset for each of two components.
        auto read_weights = [&](uint32_t entries) {
            for (uint32_t i = 0; i < entries; ++i) {
                const auto luma = bits.flag();
                if (!luma || (*luma && (!bits.se() || !bits.se())))
                    return false;
                if (chroma_present) {
                    const auto chroma = bits.flag();
                    if (!chroma || (*chroma && (!bits.se() || !bits.se() || !bits.se() || !bits.se())))
                        return false;
                }
            }
            return true;
        };
        if (!read_weights(slice.num_ref_idx_l0_active))
            return false;
        if (kind == slice_b && !read_weights(slice.num_ref_idx_l1_active))
            return false;
    }

    // dec_ref_pic_marking exists only for reference pictures: two flags for IDR slices, and
    // otherwise an optional list of operations ended by 0.
    if (slice.nal_ref_idc != 0) {
        if (slice.nal_unit_type == 5) {
            if (!bits.flag() || !bits.flag())  // no_output_of_prior_pics, long_term_reference
                return false;
        } else {
            const auto adaptive = bits.flag();
            if (!adaptive)
                return false;
            // Each operation takes at least one bit: the data bounds the loop.
            while (*adaptive) {
                const auto operation = ue_within(bits, 6);
                if (!operation)
                    return false;
                if (*operation == 0)
                    break;
                // Operation 3 takes two operands, operation 5 none, and operations 1, 2, 4 and 6
                // one each.
                const int operands = *operation == 3 ? 2 : *operation == 5 ? 0 : 1;
                for (int i = 0; i < operands; ++i) {
                    if (!bits.ue())
                        return false;
                }
            }
        }
    }

    if (pps->entropy_coding_mode_flag && kind != slice_i && kind != slice_si) {
        const auto cabac_init = ue_within(bits, 2);
        if (!cabac_init)
            return false;
        slice.cabac_init_idc = *cabac_init;
    }
    const auto qp_delta = bits.se();
    if (!qp_delta)
        return false;
    slice.slice_qp_delta = *qp_delta;
    // Example: pic_init_qp_minus26 -2 and slice_qp_delta 4 give QP 28. The lower limit depends on
    // the SPS bit depth through qp_bd_offset_y().
    const int64_t qp = 26 + int64_t{pps->pic_init_qp_minus26} + *qp_delta;
    if (qp < -sps->qp_bd_offset_y() || qp > 51)
        return false;
    slice.qp = static_cast<int32_t>(qp);
    if (kind == slice_sp && !bits.flag())  // sp_for_switch_flag
        return false;
    // Parsing stops after slice_qs_delta, and the fields after it are not read.
    if ((kind == slice_sp || kind == slice_si) && !bits.se())  // slice_qs_delta
        return false;
    return true;
}

}  // namespace quarvelin
