// H.264 (ISO/IEC 14496-10) parsing for the video bitstream object: the
// decoder configuration record (avcC) of MP4 and Matroska tracks,
// length-prefixed NAL units and start-code (Annex B) streams, emulation
// prevention, sequence and picture parameter sets with their scaling lists,
// the user data of SEI messages, and each picture's first slice header up to
// its quantiser.
//
// H264Parser keeps the parameter sets of one stream; parse_chunk() takes one
// chunk (an AVI chunk, a Matroska block, an MP4 sample) and reports what it
// found to an H264Sink: one picture per chunk (type and QP of its first
// slice), user data strings and error texts.
#pragma once

#include "streams/exp_golomb.h"
#include "streams/frame_source.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace quarvelin {

// Scaling lists in raster order: lists 0..5 are 4x4 (16 entries), lists
// 6..11 are 8x8 (64 entries). A list is absent when it was not transmitted
// or was signalled as the default list.
struct H264ScalingLists {
    std::array<std::optional<std::array<uint8_t, 16>>, 6> list4x4;
    std::array<std::optional<std::array<uint8_t, 64>>, 6> list8x8;

    // Entry `index` of list `which` (0..11); nullopt when the list is absent
    // or the index is out of range.
    std::optional<int> entry(int which, int index) const;
};

struct H264Sps {
    uint32_t seq_parameter_set_id = 0;
    uint32_t profile_idc = 0;
    uint32_t constraint_set_flags = 0;  // constraint_set0_flag in bit 7
    uint32_t level_idc = 0;
    uint32_t chroma_format_idc = 1;
    bool separate_colour_plane_flag = false;
    uint32_t bit_depth_luma_minus8 = 0;
    uint32_t bit_depth_chroma_minus8 = 0;
    bool qpprime_y_zero_transform_bypass_flag = false;
    bool seq_scaling_matrix_present_flag = false;
    H264ScalingLists scaling_lists;
    uint32_t log2_max_frame_num_minus4 = 0;
    uint32_t pic_order_cnt_type = 0;
    uint32_t log2_max_pic_order_cnt_lsb_minus4 = 0;
    bool delta_pic_order_always_zero_flag = false;
    int32_t offset_for_non_ref_pic = 0;
    int32_t offset_for_top_to_bottom_field = 0;
    uint32_t num_ref_frames_in_pic_order_cnt_cycle = 0;
    uint32_t max_num_ref_frames = 0;
    bool gaps_in_frame_num_value_allowed_flag = false;
    uint32_t pic_width_in_mbs_minus1 = 0;
    uint32_t pic_height_in_map_units_minus1 = 0;
    bool frame_mbs_only_flag = false;
    bool mb_adaptive_frame_field_flag = false;
    bool direct_8x8_inference_flag = false;
    bool frame_cropping_flag = false;
    uint32_t frame_crop_left_offset = 0;
    uint32_t frame_crop_right_offset = 0;
    uint32_t frame_crop_top_offset = 0;
    uint32_t frame_crop_bottom_offset = 0;
    bool vui_parameters_present_flag = false;
    bool aspect_ratio_info_present_flag = false;
    uint32_t aspect_ratio_idc = 0;
    uint32_t sar_width = 0;
    uint32_t sar_height = 0;

    // The picture size after cropping (uncropped when the crop is larger
    // than the picture).
    uint32_t width = 0;
    uint32_t height = 0;

    // QpBdOffsetY: slice QPs go down to its negative.
    int32_t qp_bd_offset_y() const { return 6 * static_cast<int32_t>(bit_depth_luma_minus8); }
};

struct H264Pps {
    uint32_t pic_parameter_set_id = 0;
    uint32_t seq_parameter_set_id = 0;
    bool entropy_coding_mode_flag = false;
    bool bottom_field_pic_order_in_frame_present_flag = false;
    uint32_t num_slice_groups_minus1 = 0;
    uint32_t slice_group_map_type = 0;
    uint32_t pic_size_in_map_units_minus1 = 0;
    uint32_t slice_group_id_bits = 0;
    uint32_t num_ref_idx_l0_default_active_minus1 = 0;
    uint32_t num_ref_idx_l1_default_active_minus1 = 0;
    bool weighted_pred_flag = false;
    uint32_t weighted_bipred_idc = 0;
    int32_t pic_init_qp_minus26 = 0;
    int32_t pic_init_qs_minus26 = 0;
    int32_t chroma_qp_index_offset = 0;
    int32_t second_chroma_qp_index_offset = 0;
    bool deblocking_filter_control_present_flag = false;
    bool constrained_intra_pred_flag = false;
    bool redundant_pic_cnt_present_flag = false;
    bool transform_8x8_mode_flag = false;
    bool pic_scaling_matrix_present_flag = false;
    H264ScalingLists scaling_lists;
};

// The slice header fields up to the quantiser.
struct H264Slice {
    uint32_t nal_unit_type = 0;
    uint32_t nal_ref_idc = 0;
    uint32_t first_mb_in_slice = 0;
    uint32_t slice_type = 0;  // as coded, 0..9
    uint32_t pic_parameter_set_id = 0;
    uint32_t frame_num = 0;
    bool field_pic_flag = false;
    bool bottom_field_flag = false;
    uint32_t idr_pic_id = 0;
    uint32_t pic_order_cnt_lsb = 0;
    uint32_t num_ref_idx_l0_active = 0;
    uint32_t num_ref_idx_l1_active = 0;
    uint32_t cabac_init_idc = 0;
    int32_t slice_qp_delta = 0;
    // SliceQPY: from -QpBdOffsetY to 51.
    int32_t qp = 0;

    // The picture type index: slice_type mod 5 (0 P, 1 B, 2 I, 3 SP, 4 SI).
    int type() const { return static_cast<int>(slice_type % 5); }
};

// Where parse_chunk() reports what it found.
class H264Sink {
public:
    // The first slice header of a chunk parsed: one picture.
    virtual void add_picture(const H264Slice& slice) = 0;
    // The payload of a user_data_unregistered SEI message after its UUID.
    virtual void add_user_data(std::span<const uint8_t> bytes) = 0;
    // One of the fixed error texts below; the last one stands.
    virtual void set_error(std::string_view text) = 0;

protected:
    ~H264Sink() = default;
};

// The error texts, as the report shows them.
inline constexpr std::string_view h264_error_start_code = "Il frame non ha un valido start-code";
inline constexpr std::string_view h264_error_unknown_nal = "NALU di tipo sconosciuto";
inline constexpr std::string_view h264_error_slice = "Errore di sintassi in NALU di tipo SLICE";
inline constexpr std::string_view h264_error_dpa = "Errore di sintassi in NALU di tipo DPA";
inline constexpr std::string_view h264_error_sei = "Errore di sintassi in NALU di tipo SEI";
inline constexpr std::string_view h264_error_sps = "Errore di sintassi in NALU di tipo SPS";
inline constexpr std::string_view h264_error_pps = "Errore di sintassi in NALU di tipo PPS";

class H264Unescaper;

class H264Parser {
public:
    // One chunk. `configuration` marks an uncounted chunk seen while the
    // codec is still being recognised: it is kept as the decoder
    // configuration record and parsed in front of the next chunk.
    // `recognised` says the stream is already known to be H.264; until then a
    // start-code chunk is accepted only once a parameter set has been stored.
    [[nodiscard]] bool parse_chunk(std::span<const uint8_t> chunk, bool configuration, bool recognised,
                                   H264Sink& sink);

    // One NAL unit (header byte and escaped payload). `slices` counts the
    // slices parsed so far in the chunk; the first one is the chunk's picture.
    [[nodiscard]] bool parse_nal(std::span<const uint8_t> nal, int& slices, H264Sink& sink);

    // One counted chunk of a length-prefixed stream (length_prefixed()), of
    // size bytes, read from frame only as far as parsing goes: the NAL length
    // fields, each NAL unit's header byte, a slice header up to its last
    // field, parameter sets and SEI whole. The same result as parse_chunk()
    // of the whole chunk; false without reading anything for a start-code
    // stream.
    [[nodiscard]] bool parse_frame(FrameSource& frame, uint64_t size, H264Sink& sink);

    // Parameter sets in order of first appearance of their id.
    const std::vector<H264Sps>& sps() const { return sps_; }
    const std::vector<H264Pps>& pps() const { return pps_; }
    // The size of the last SPS parsed (0 before any).
    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }
    // 0 for a start-code stream, 1 to 4 once the configuration record is read.
    uint32_t nal_length_size() const { return nal_length_size_; }
    bool holds_configuration() const { return configuration_.has_value(); }
    // The next counted chunk is read as length-prefixed NAL units: a decoder
    // configuration record was kept (it says the length size) or parsed.
    bool length_prefixed() const { return nal_length_size_ != 0 || configuration_.has_value(); }

private:
    [[nodiscard]] bool parse_configuration(int& slices, H264Sink& sink);
    [[nodiscard]] bool parse_start_code_chunk(std::span<const uint8_t> chunk, bool recognised, H264Sink& sink);
    // The NAL unit behind a big-endian length of length_size bytes at
    // position; position moves past it when it parsed.
    [[nodiscard]] bool parse_length_nal(std::span<const uint8_t> bytes, size_t& position, size_t length_size,
                                        int& slices, H264Sink& sink);
    // A NAL unit whose header byte is read and whose payload rbsp unescapes.
    [[nodiscard]] bool parse_nal_unit(uint8_t header, H264Unescaper& rbsp, int& slices, H264Sink& sink);
    [[nodiscard]] bool parse_sps(BitReader& bits);
    [[nodiscard]] bool parse_pps(BitReader& bits);
    [[nodiscard]] bool parse_slice(BitReader& bits, H264Slice& slice) const;
    [[nodiscard]] bool parse_sei(std::span<const uint8_t> payload, H264Sink& sink);
    const H264Sps* find_sps(uint32_t id) const;
    const H264Pps* find_pps(uint32_t id) const;

    std::vector<H264Sps> sps_;
    std::vector<H264Pps> pps_;
    std::optional<std::vector<uint8_t>> configuration_;
    uint32_t nal_length_size_ = 0;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    // Unescaped bytes of the NAL unit being parsed; kept to reuse its memory.
    std::vector<uint8_t> rbsp_;
};

// The payload bytes up to and including the last non-zero byte (the one that
// holds the RBSP stop bit); 0 when every byte is 0.
size_t h264_rbsp_length(std::span<const uint8_t> bytes);

// Emulation prevention removed lazily: a BitSource that unescapes an escaped
// payload only as far as a reader asks, into a caller's buffer. It counts
// only the bytes up to the last non-zero byte seen, so its byte count ends
// at the RBSP stop bit exactly as h264_rbsp_length() would say of the whole
// unescaped payload. The escaped bytes are a span in memory, or a part of a
// frame that is read only as far as the unescaping goes.
class H264Unescaper final : public BitSource {
public:
    H264Unescaper(std::span<const uint8_t> escaped, std::vector<uint8_t>& buffer);
    // The length escaped bytes at offset in frame. A frame that cannot give
    // its bytes ends the payload there.
    H264Unescaper(FrameSource& frame, uint64_t offset, size_t length, std::vector<uint8_t>& buffer);
    std::span<const uint8_t> extend(size_t want) override;
    // How many escaped bytes were read so far (for tests of the laziness).
    size_t escaped_consumed() const { return position_; }

private:
    // Makes escaped bytes from position_ on available in window_, up to
    // want of them; false when the frame cannot give them.
    bool next_window(size_t want);

    FrameSource* frame_ = nullptr;
    uint64_t frame_offset_ = 0;
    // Escaped bytes at hand: window_[0] is escaped byte window_start_.
    std::span<const uint8_t> window_;
    size_t window_start_ = 0;
    size_t length_ = 0;  // escaped bytes in all
    std::vector<uint8_t>& out_;
    size_t position_ = 0;
    unsigned zeros_ = 0;
    size_t counted_ = 0;
};

// Calls `nal` for every NAL unit of a start-code stream: each runs from
// after a start code 00 00 01 to the next start code, trailing zero bytes
// removed. Returns false when the data holds no start code.
template <class F>
bool h264_for_each_start_code_nal(std::span<const uint8_t> data, F&& nal);

// The position of the next start code 00 00 01 at or after `from` (the
// position of its first zero byte), or data.size().
size_t h264_find_start_code(std::span<const uint8_t> data, size_t from);

template <class F>
bool h264_for_each_start_code_nal(std::span<const uint8_t> data, F&& nal) {
    size_t code = h264_find_start_code(data, 0);
    if (code == data.size())
        return false;
    while (code < data.size()) {
        const size_t begin = code + 3;
        const size_t next = h264_find_start_code(data, begin);
        size_t end = next;
        while (end > begin && data[end - 1] == 0)
            --end;
        nal(data.subspan(begin, end - begin));
        code = next;
    }
    return true;
}

}  // namespace quarvelin
