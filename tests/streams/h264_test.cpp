/*
 * Tests the H.264 parser on NAL units built bit by bit in the test rather than read from files.
 * BitWriter writes fixed fields and Exp-Golomb codes; sps_rbsp, pps_rbsp and slice_rbsp turn small
 * spec structs into RBSPs; nal escapes those behind a header byte; and start_code_stream and
 * length_prefixed pack units as Annex B or length-prefixed chunks. Recorder collects what the
 * parser reports. Tests call parse_nal on single units and parse_chunk on chunks, whose two flags
 * mark a decoder configuration record and a stream already recognised as H.264.
 */
#include "streams/h264.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace quarvelin;

namespace {

using Bytes = std::vector<uint8_t>;

// Writes syntax elements the way an encoder does, for building NAL units.
class BitWriter {
public:
    // Writes the n low bits of value, most significant first; n of 0 writes nothing.
    BitWriter& u(unsigned n, uint64_t value) {
        for (unsigned i = n; i-- > 0;)
            bit((value >> i) & 1);
        return *this;
    }
    BitWriter& flag(bool value) { return u(1, value ? 1 : 0); }
    // Exp-Golomb: code is value + 1, written as floor(log2(code)) zeros followed by code in one
    // more bit. For value 3, code is 4, binary 100, so the output is 00100.
    BitWriter& ue(uint64_t value) {
        const uint64_t code = value + 1;
        unsigned bits = 0;
        while ((code >> bits) > 1)
            ++bits;
        u(bits, 0);
        return u(bits + 1, code);
    }
    // Signed mapping: a positive v becomes 2v - 1 and any other v becomes -2v, so 1 gives 1, -1
    // gives 2 and -8 gives 16.
    BitWriter& se(int64_t value) { return ue(value > 0 ? 2 * uint64_t(value) - 1 : 2 * uint64_t(-value)); }
    // rbsp_trailing_bits: the stop bit, then zeros to the byte end.
    BitWriter& trailing() {
        bit(1);
        while (count_ % 8 != 0)
            bit(0);
        return *this;
    }
    const Bytes& bytes() const { return bytes_; }

private:
    // A fresh zero byte is appended at each 8-bit boundary, and bits fill it from the top.
    void bit(uint64_t b) {
        if (count_ % 8 == 0)
            bytes_.push_back(0);
        if (b)
            bytes_.back() |= static_cast<uint8_t>(0x80 >> (count_ % 8));
        ++count_;
    }
    Bytes bytes_;
    uint64_t count_ = 0;
};

// Emulation prevention as an encoder inserts it.
Bytes escape(const Bytes& rbsp) {
    Bytes out;
    int zeros = 0;
    for (uint8_t b : rbsp) {
        if (zeros >= 2 && b <= 3) {
            out.push_back(3);
            zeros = 0;
        }
        out.push_back(b);
        zeros = b == 0 ? zeros + 1 : 0;
    }
    return out;
}

// The header byte is never escaped, only the payload after it.
Bytes nal(uint8_t header, const Bytes& rbsp) {
    Bytes out = {header};
    const Bytes escaped = escape(rbsp);
    out.insert(out.end(), escaped.begin(), escaped.end());
    return out;
}

// Defaults describe a High profile (100) 4:2:0 8-bit frame of 4 by 4 macroblocks, i.e. 64 by 64
// luma samples. width_mbs and height_units are counts; sps_rbsp writes them minus one.
struct SpsSpec {
    uint32_t profile = 100;
    uint32_t id = 0;
    uint32_t chroma = 1;
    uint32_t depth_minus8 = 0;
    uint32_t width_mbs = 4;
    uint32_t height_units = 4;
    bool frame_mbs_only = true;
    // Offsets are in crop units, which depend on the chroma format and on frame_mbs_only.
    uint32_t crop[4] = {0, 0, 0, 0};  // left, right, top, bottom
    uint32_t poc_type = 0;
    uint32_t poc_cycle = 0;
    bool matrix = false;
    uint32_t sar[2] = {0, 0};  // written as aspect_ratio_idc 255 when set
};

// Profile, a zero constraint byte, level 40, then the id. The chroma, bit depth and matrix fields
// are written only for profiles other than 66, 77 and 88, and separate_colour_plane_flag only for
// 4:4:4.
Bytes sps_rbsp(const SpsSpec& s) {
    BitWriter w;
    w.u(8, s.profile).u(8, 0).u(8, 40).ue(s.id);
    if (s.profile != 66 && s.profile != 77 && s.profile != 88) {
        w.ue(s.chroma);
        if (s.chroma == 3)
            w.flag(false);
        // One depth serves for both luma and chroma; qpprime_y_zero_transform_bypass_flag is
        // false.
        w.ue(s.depth_minus8).ue(s.depth_minus8).flag(false).flag(s.matrix);
        if (s.matrix) {
            // List 0 explicit (ascending from 8 by 1 in scan order), list 1
            // signalled as the default, the others absent.
            w.flag(true);
            // A first delta of 0 keeps the starting value 8 and each later delta of 1 adds one, so
            // list 0 reads 8 to 23 in scan order. The -8 on list 1 brings the next scale to 0,
            // which signals the default list.
            w.se(0);
            for (int j = 1; j < 16; ++j)
                w.se(1);
            w.flag(true).se(-8);
            // The other lists are absent: 8 lists in all, or 12 for 4:4:4.
            for (int i = 2; i < (s.chroma == 3 ? 12 : 8); ++i)
                w.flag(false);
        }
    }
    // frame_num takes 4 bits, which slice_rbsp relies on.
    w.ue(0).ue(s.poc_type);  // log2_max_frame_num_minus4
    if (s.poc_type == 0) {
        // log2_max_pic_order_cnt_lsb_minus4 of 2, so the POC LSB takes 6 bits, as slice_rbsp
        // writes.
        w.ue(2);
    } else if (s.poc_type == 1) {
        // For type 1: delta_pic_order_always_zero false, offsets -2 and 1, then the cycle length.
        // At most 300 offsets are written, so a larger claimed cycle leaves the unit short.
        w.flag(false).se(-2).se(1).ue(s.poc_cycle);
        for (uint32_t i = 0; i < s.poc_cycle && i < 300; ++i)
            w.se(2);
    }
    // max_num_ref_frames 3 and no frame_num gaps. When fields are allowed,
    // mb_adaptive_frame_field_flag follows as false.
    w.ue(3).flag(false).ue(s.width_mbs - 1).ue(s.height_units - 1).flag(s.frame_mbs_only);
    if (!s.frame_mbs_only)
        w.flag(false);
    const bool crop = s.crop[0] || s.crop[1] || s.crop[2] || s.crop[3];
    // direct_8x8_inference_flag is set, then the cropping flag.
    w.flag(true).flag(crop);
    if (crop)
        w.ue(s.crop[0]).ue(s.crop[1]).ue(s.crop[2]).ue(s.crop[3]);
    // The VUI flag; when a SAR is given, the VUI carries aspect_ratio_idc 255 with the two 16-bit
    // values, then one more false flag.
    w.flag(s.sar[0] != 0);
    if (s.sar[0] != 0)
        w.flag(true).u(8, 255).u(16, s.sar[0]).u(16, s.sar[1]).flag(false);
    return w.trailing().bytes();
}

// Defaults give a CABAC PPS referring to SPS 0, with an initial QP of 26 and the transform_8x8
// extension present.
struct PpsSpec {
    uint32_t id = 0;
    uint32_t sps_id = 0;
    bool cabac = true;
    int32_t init_qp_minus26 = 0;
    bool extension = true;  // transform_8x8_mode_flag and what follows
    bool matrix = false;
};

Bytes pps_rbsp(const PpsSpec& p) {
    BitWriter w;
    // One slice group, default reference counts of 0, no weighted prediction, initial QS delta 0
    // and chroma_qp_index_offset -2.
    w.ue(p.id).ue(p.sps_id).flag(p.cabac).flag(false).ue(0);
    w.ue(0).ue(0).flag(false).u(2, 0).se(p.init_qp_minus26).se(0).se(-2);
    // Deblocking control present; constrained intra and redundant_pic_cnt absent.
    w.flag(true).flag(false).flag(false);
    if (p.extension) {
        // transform_8x8_mode_flag is set, so a matrix holds 6 + 2 lists: the six 4x4 lists are
        // absent, list 6 is explicit and list 7 absent.
        w.flag(true).flag(p.matrix);
        if (p.matrix) {
            for (int i = 0; i < 6; ++i)
                w.flag(false);
            w.flag(true);  // list 6: flat 16
            // A delta of 8 lifts the starting 8 to 16, and the zero deltas keep it there: all 64
            // entries are 16.
            w.se(8);
            for (int j = 1; j < 64; ++j)
                w.se(0);
            w.flag(false);
        }
        // second_chroma_qp_index_offset of 3, differing from the first offset so that tests can
        // tell them apart.
        w.se(3);
    }
    return w.trailing().bytes();
}

// A slice header for an SPS of SpsSpec defaults (frame_num 4 bits, POC LSB
// 6 bits) and a CABAC PPS; a few bytes of slice data follow.
Bytes slice_rbsp(uint32_t slice_type, int32_t qp_delta, bool idr, uint32_t pps_id = 0,
                 uint32_t first_mb = 0, bool reference = true) {
    // Assumes the SpsSpec and PpsSpec defaults. Kind is slice_type mod 5: 0 is P, 1 is B, 2 is I,
    // 3 is SP and 4 is SI. The slice QP is 26 + init_qp_minus26 + qp_delta, e.g. 27 for a P slice
    // with delta 1 under the default PPS.
    BitWriter w;
    w.ue(first_mb).ue(slice_type).ue(pps_id).u(4, 0);
    if (idr)
        w.ue(0);
    w.u(6, 0);
    const uint32_t kind = slice_type % 5;
    // direct_spatial_mv_pred_flag for B slices.
    if (kind == 1)
        w.flag(true);
    if (kind == 0 || kind == 1 || kind == 3)
        w.flag(false);
    if (kind != 2 && kind != 4)
        w.flag(false);
    if (kind == 1)
        w.flag(false);
    // dec_ref_pic_marking: two flags for IDR, one adaptive flag for other reference slices.
    // reference must agree with the nal_ref_idc of the header byte, e.g. false under 0x01.
    if (idr)
        w.flag(false).flag(false);
    else if (reference)
        w.flag(false);
    if (kind != 2 && kind != 4)
        w.ue(0);
    w.se(qp_delta);
    w.u(32, 0x12345678).u(32, 0);  // slice data
    return w.trailing().bytes();
}

// With long_codes every unit gets 00 00 00 01; otherwise only the first one does and the rest get
// 00 00 01.
Bytes start_code_stream(const std::vector<Bytes>& nals, bool long_codes = true) {
    Bytes out;
    for (size_t i = 0; i < nals.size(); ++i) {
        if (long_codes || i == 0)
            out.push_back(0);
        out.insert(out.end(), {0, 0, 1});
        out.insert(out.end(), nals[i].begin(), nals[i].end());
    }
    return out;
}

// Big-endian length prefix of size bytes; with a small size the high bytes of a long unit's length
// are dropped.
Bytes length_prefixed(const std::vector<Bytes>& nals, unsigned size = 4) {
    Bytes out;
    for (const auto& n : nals) {
        for (unsigned i = size; i-- > 0;)
            out.push_back(static_cast<uint8_t>(n.size() >> (8 * i)));
        out.insert(out.end(), n.begin(), n.end());
    }
    return out;
}

struct Recorder final : H264Sink {
    // Pictures are recorded as (slice type, QP) pairs.
    void add_picture(const H264Slice& slice) override { pictures.push_back({slice.type(), slice.qp}); }
    void add_user_data(std::span<const uint8_t> bytes) override { user_data.emplace_back(bytes.begin(), bytes.end()); }
    void set_error(std::string_view text) override { errors.emplace_back(text); }

    std::vector<std::pair<int, int>> pictures;  // type, QP
    std::vector<std::string> user_data;
    std::vector<std::string> errors;
};

// 0x67 is an SPS with nal_ref_idc 3 and 0x68 a PPS, each built from the spec defaults.
const Bytes default_sps = nal(0x67, sps_rbsp({}));
const Bytes default_pps = nal(0x68, pps_rbsp({}));

}  // namespace

// 0x65 is an IDR slice. Bytes of 0 to 4 every 7 bytes among zeros force emulation prevention bytes
// throughout, and the final 0x80 is the stop bit.
TEST(H264, UnescapesLazily) {
    // A slice of 100 kB: reading its header unescapes a few dozen bytes.
    Bytes rbsp = slice_rbsp(7, 2, true);
    rbsp.resize(100000, 0);
    for (size_t i = 30; i < rbsp.size(); i += 7)
        rbsp[i] = static_cast<uint8_t>(i % 5);
    rbsp.back() = 0x80;
    const Bytes escaped = escape(rbsp);
    ASSERT_GT(escaped.size(), rbsp.size());
    std::vector<uint8_t> buffer;
    H264Unescaper lazy(escaped, buffer);
    BitReader bits(lazy);
    EXPECT_EQ(bits.ue(), 0u);
    EXPECT_EQ(bits.ue(), 7u);
    // Reading first_mb and slice_type must not unescape the whole 100 kB.
    EXPECT_LT(lazy.escaped_consumed(), 256u);
    // Asked for everything, it gives exactly the unescaped payload.
    const auto all = lazy.extend(SIZE_MAX);
    EXPECT_EQ(Bytes(all.begin(), all.end()), rbsp);
}

// Trailing zero bytes after the stop bit, such as cabac_zero_words, are not counted. An all-zero
// payload counts as empty, and in the fourth case 00 00 03 03 00 00 03 unescapes to 00 00 03 00 00
// and is trimmed to 00 00 03.
TEST(H264, RbspLengthEndsAtTheStopBit) {
    struct Case {
        Bytes escaped;
        Bytes rbsp;  // as counted
    } cases[] = {
        {{0x00, 0x00, 0x03, 0x01, 0x80}, {0x00, 0x00, 0x01, 0x80}},
        {{0x00, 0x00, 0x03}, {}},                           // all zeros once unescaped
        {{0x45, 0x80, 0x00, 0x00, 0x03, 0x00}, {0x45, 0x80}}, // cabac_zero_words
        {{0x00, 0x00, 0x03, 0x03, 0x00, 0x00, 0x03}, {0x00, 0x00, 0x03}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> buffer;
        H264Unescaper lazy(c.escaped, buffer);
        const auto got = lazy.extend(SIZE_MAX);
        EXPECT_EQ(Bytes(got.begin(), got.end()), c.rbsp);
        EXPECT_EQ(h264_rbsp_length(buffer), c.rbsp.size());
    }
}

// Bytes before the first start code are dropped, as are zeros just before the next code. 00 00 02
// and 00 01 are not codes, and a code at the very end yields one empty unit.
TEST(H264, SplitsAtEveryStartCode) {
    struct Case {
        const char* name;
        Bytes data;
        std::vector<Bytes> nals;
    } cases[] = {
        {"4-byte codes", {0, 0, 0, 1, 0x09, 0xF0, 0, 0, 0, 1, 0x67, 0x42}, {{0x09, 0xF0}, {0x67, 0x42}}},
        {"3-byte codes", {0, 0, 1, 0x06, 0x05, 0, 0, 1, 0x65, 0x88, 0x80}, {{0x06, 0x05}, {0x65, 0x88, 0x80}}},
        {"leading bytes and trailing zeros", {0x11, 0, 0, 1, 0x41, 0x9A, 0, 0, 0, 0, 0, 1, 0x41}, {{0x41, 0x9A}, {0x41}}},
        {"00 00 02 is no start code", {0, 0, 1, 0x41, 0, 0, 2, 0, 0, 1, 0x41}, {{0x41, 0, 0, 2}, {0x41}}},
        {"01 after one zero", {0, 0, 1, 0x41, 0x55, 0, 1, 0, 1}, {{0x41, 0x55, 0, 1, 0, 1}}},
        {"start code at the end", {0, 0, 1, 0x41, 0, 0, 1}, {{0x41}, {}}},
    };
    for (const auto& c : cases) {
        std::vector<Bytes> got;
        const bool found = h264_for_each_start_code_nal(std::span<const uint8_t>(c.data),
                                                        [&](auto n) { got.emplace_back(n.begin(), n.end()); });
        EXPECT_TRUE(found) << c.name;
        EXPECT_EQ(got, c.nals) << c.name;
    }
    // No 00 00 01 occurs anywhere, so the function reports false.
    const Bytes none = {0, 0, 0, 2, 1, 0, 1};
    EXPECT_FALSE(h264_for_each_start_code_nal(std::span<const uint8_t>(none), [](auto) {}));
}

// In 1080p, 68 rows of 16 give 1088, and 4 crop units of 2 rows for 4:2:0 frames take off 8. In
// 1080i, 34 field map units make 68 rows and 2 units of 4 rows are cropped. 4:2:2 interlaced crops
// in units of 2 rows. 4:4:4 and monochrome crop single samples. A crop of 80 columns from 64 is
// ignored. Baseline writes no chroma field and reads as 4:2:0, so 4 units on the right take 8
// columns.
TEST(H264, SpsPictureSizeAndCropping) {
    struct Case {
        const char* name;
        SpsSpec sps;
        uint32_t width, height;
    } cases[] = {
        {"1080p 4:2:0", {.width_mbs = 120, .height_units = 68, .crop = {0, 0, 0, 4}}, 1920, 1080},
        {"1080i 4:2:0", {.width_mbs = 120, .height_units = 34, .frame_mbs_only = false, .crop = {0, 0, 0, 2}},
         1920, 1080},
        {"1080i 4:2:2", {.profile = 122, .chroma = 2, .width_mbs = 120, .height_units = 34,
                         .frame_mbs_only = false, .crop = {0, 0, 0, 4}}, 1920, 1080},
        {"4:4:4 crops single samples", {.profile = 244, .chroma = 3, .width_mbs = 4, .height_units = 4,
                                        .crop = {1, 2, 3, 4}}, 61, 57},
        {"monochrome", {.chroma = 0, .crop = {1, 0, 0, 1}}, 63, 63},
        {"crop larger than the picture", {.crop = {20, 20, 0, 0}}, 64, 64},
        {"baseline", {.profile = 66, .crop = {0, 4, 0, 0}}, 56, 64},
    };
    for (const auto& c : cases) {
        H264Parser parser;
        Recorder sink;
        int slices = 0;
        ASSERT_TRUE(parser.parse_nal(nal(0x67, sps_rbsp(c.sps)), slices, sink)) << c.name;
        ASSERT_EQ(parser.sps().size(), 1u);
        EXPECT_EQ(parser.sps()[0].width, c.width) << c.name;
        EXPECT_EQ(parser.sps()[0].height, c.height) << c.name;
        EXPECT_EQ(parser.width(), c.width) << c.name;
        EXPECT_EQ(parser.height(), c.height) << c.name;
        EXPECT_EQ(parser.sps()[0].chroma_format_idc, c.sps.chroma) << c.name;
    }
}

// Parsing id 0 again replaces its record instead of adding one, so two records remain, ordered by
// id. The width is 6 macroblocks, i.e. 96.
TEST(H264, SpsTableKeepsOneRecordPerId) {
    H264Parser parser;
    Recorder sink;
    int slices = 0;
    ASSERT_TRUE(parser.parse_nal(nal(0x67, sps_rbsp({.id = 0, .width_mbs = 4})), slices, sink));
    ASSERT_TRUE(parser.parse_nal(nal(0x67, sps_rbsp({.id = 3, .width_mbs = 5, .sar = {4, 3}})), slices, sink));
    ASSERT_TRUE(parser.parse_nal(nal(0x67, sps_rbsp({.id = 0, .width_mbs = 6})), slices, sink));
    ASSERT_EQ(parser.sps().size(), 2u);
    EXPECT_EQ(parser.sps()[0].seq_parameter_set_id, 0u);
    EXPECT_EQ(parser.sps()[0].width, 96u);
    EXPECT_EQ(parser.sps()[1].seq_parameter_set_id, 3u);
    EXPECT_EQ(parser.sps()[1].aspect_ratio_idc, 255u);
    EXPECT_EQ(parser.sps()[1].sar_width, 4u);
    EXPECT_EQ(parser.sps()[1].sar_height, 3u);
    EXPECT_EQ(parser.width(), 96u);
}

// entry takes a raster index. In the 4x4 zig-zag scan raster 4 is scan position 2, hence 10;
// raster 15 is the last position, 8 + 15.
TEST(H264, ScalingLists) {
    H264Parser parser;
    Recorder sink;
    int slices = 0;
    ASSERT_TRUE(parser.parse_nal(nal(0x67, sps_rbsp({.matrix = true})), slices, sink));
    ASSERT_TRUE(parser.parse_nal(nal(0x68, pps_rbsp({.matrix = true})), slices, sink));
    const auto& sps = parser.sps().at(0).scaling_lists;
    // Ascending in zig-zag order: raster position 4 is scan position 2.
    EXPECT_EQ(sps.entry(0, 0), 8);
    EXPECT_EQ(sps.entry(0, 1), 9);
    EXPECT_EQ(sps.entry(0, 4), 10);
    EXPECT_EQ(sps.entry(0, 15), 23);
    // Out of range, a list signalled as default and an absent list all give nullopt.
    EXPECT_EQ(sps.entry(0, 16), std::nullopt);
    EXPECT_EQ(sps.entry(1, 0), std::nullopt);  // the default list
    EXPECT_EQ(sps.entry(6, 0), std::nullopt);
    const auto& pps = parser.pps().at(0);
    EXPECT_TRUE(pps.transform_8x8_mode_flag);
    EXPECT_EQ(pps.scaling_lists.entry(6, 63), 16);
    EXPECT_EQ(pps.scaling_lists.entry(0, 0), std::nullopt);
    EXPECT_EQ(pps.second_chroma_qp_index_offset, 3);
}

// Without the extension, transform_8x8 is off and the second chroma offset copies the first.
TEST(H264, PpsWithoutExtensionRepeatsTheChromaOffset) {
    H264Parser parser;
    Recorder sink;
    int slices = 0;
    ASSERT_TRUE(parser.parse_nal(nal(0x68, pps_rbsp({.id = 7, .cabac = false, .extension = false})), slices, sink));
    const auto& pps = parser.pps().at(0);
    EXPECT_EQ(pps.pic_parameter_set_id, 7u);
    EXPECT_FALSE(pps.entropy_coding_mode_flag);
    EXPECT_FALSE(pps.transform_8x8_mode_flag);
    EXPECT_EQ(pps.chroma_qp_index_offset, -2);
    EXPECT_EQ(pps.second_chroma_qp_index_offset, -2);
    // A scaling matrix needs the SPS it names.
    EXPECT_FALSE(parser.parse_nal(nal(0x68, pps_rbsp({.id = 1, .sps_id = 5, .matrix = true})), slices, sink));
    EXPECT_EQ(sink.errors.back(), h264_error_pps);
    EXPECT_EQ(parser.pps().size(), 1u);
}

// Parameter sets come in a first chunk parsed as unrecognised; each case then arrives as a
// recognised chunk with 3-byte start codes after the first.
TEST(H264, OnePicturePerChunk) {
    struct Case {
        const char* name;
        std::vector<Bytes> nals;
        std::vector<std::pair<int, int>> pictures;
    } cases[] = {
        {"IDR of two slices: the first slice's QP",
         {default_sps, default_pps, nal(0x65, slice_rbsp(7, -4, true)), nal(0x65, slice_rbsp(7, 3, true, 0, 8))},
         {{2, 22}}},
        {"P slice", {nal(0x41, slice_rbsp(5, 1, false))}, {{0, 27}}},
        {"B slice, not a reference", {nal(0x01, slice_rbsp(1, 4, false, 0, 0, false))}, {{1, 30}}},
        {"unknown PPS", {nal(0x41, slice_rbsp(0, 0, false, 9))}, {}},
        {"QP above 51", {nal(0x41, slice_rbsp(0, 26, false))}, {}},
        {"QP below 0 in 8-bit video", {nal(0x41, slice_rbsp(0, -27, false))}, {}},
    };
    for (const auto& c : cases) {
        H264Parser parser;
        Recorder sink;
        ASSERT_TRUE(parser.parse_chunk(start_code_stream({default_sps, default_pps}), false, false, sink));
        EXPECT_TRUE(parser.parse_chunk(start_code_stream(c.nals, false), false, true, sink)) << c.name;
        EXPECT_EQ(sink.pictures, c.pictures) << c.name;
        if (c.pictures.empty()) {
            EXPECT_EQ(sink.errors, std::vector<std::string>{std::string(h264_error_slice)}) << c.name;
        }
    }
}

// Profile 110 so that the depth fields are written. A depth of 2 gives QpBdOffsetY = 12, and the
// PPS starts at 26 - 30 = -4. The IDR's delta of -8 reaches -12, the lowest allowed QP; the P
// slice's -9 reaches -13 and is rejected.
TEST(H264, HighBitDepthQpGoesBelowZero) {
    H264Parser parser;
    Recorder sink;
    const Bytes sps10 = nal(0x67, sps_rbsp({.profile = 110, .depth_minus8 = 2}));
    const Bytes pps = nal(0x68, pps_rbsp({.init_qp_minus26 = -30}));
    ASSERT_TRUE(parser.parse_chunk(start_code_stream({sps10, pps, nal(0x65, slice_rbsp(2, -8, true))}), false,
                                   false, sink));
    ASSERT_TRUE(parser.parse_chunk(start_code_stream({nal(0x41, slice_rbsp(0, -9, false))}), false, true, sink));
    // QpBdOffsetY is 12: -12 is the lowest QP.
    EXPECT_EQ(sink.pictures, (std::vector<std::pair<int, int>>{{2, -12}}));
    EXPECT_EQ(sink.errors.back(), h264_error_slice);
}

// An unrecognised chunk needs a parameter set: a lone IDR slice fails, and bytes with no start
// code fail with h264_error_start_code. An access unit delimiter (0x09) followed by an SPS
// succeeds.
TEST(H264, StartCodeStreamIsRecognisedByItsParameterSets) {
    H264Parser parser;
    Recorder sink;
    // A slice before any parameter set does not prove H.264.
    EXPECT_FALSE(parser.parse_chunk(start_code_stream({nal(0x65, slice_rbsp(2, 0, true))}), false, false, sink));
    EXPECT_FALSE(parser.parse_chunk(Bytes{1, 2, 3, 0, 0, 2}, false, false, sink));
    EXPECT_EQ(sink.errors.back(), h264_error_start_code);
    EXPECT_TRUE(parser.parse_chunk(start_code_stream({{0x09, 0x10}, default_sps}), false, false, sink));
    // Unknown NAL unit types leave their text and the chunk goes on.
    EXPECT_TRUE(parser.parse_chunk(start_code_stream({{0x0E, 0x00}, default_pps, nal(0x65, slice_rbsp(2, 0, true))}),
                                   false, true, sink));
    EXPECT_EQ(sink.errors.back(), h264_error_unknown_nal);
    EXPECT_EQ(sink.pictures.size(), 1u);
}

TEST(H264, DecoderConfigurationRecord) {
    H264Parser parser;
    Recorder sink;
    // avcC header: version 1, profile 100, compatibility 0, level 40. The low two bits of 0xFF set
    // 4-byte lengths and the low five bits of 0xE1 give one SPS; each set has a 16-bit size.
    Bytes avcc = {1, 100, 0, 40, 0xFF, 0xE1};
    const Bytes sps = default_sps, pps = default_pps;
    avcc.push_back(static_cast<uint8_t>(sps.size() >> 8));
    avcc.push_back(static_cast<uint8_t>(sps.size()));
    avcc.insert(avcc.end(), sps.begin(), sps.end());
    avcc.push_back(1);
    avcc.push_back(static_cast<uint8_t>(pps.size() >> 8));
    avcc.push_back(static_cast<uint8_t>(pps.size()));
    avcc.insert(avcc.end(), pps.begin(), pps.end());
    // chroma_format 1, luma and chroma depth offsets 0 and no SPS extensions, each in the low bits
    // of its byte.
    avcc.insert(avcc.end(), {0xFD, 0xF8, 0xF8, 0x00});  // the High profile extension

    ASSERT_TRUE(parser.parse_chunk(avcc, true, false, sink));
    EXPECT_TRUE(parser.holds_configuration());
    // A second record is refused while one is held, and no SPS enters the table until a sample
    // arrives.
    EXPECT_FALSE(parser.parse_chunk(avcc, true, false, sink));  // one record only
    EXPECT_TRUE(parser.sps().empty());
    ASSERT_TRUE(parser.parse_chunk(length_prefixed({nal(0x65, slice_rbsp(7, 0, true))}), false, true, sink));
    // The first sample consumes the held record, which fills both tables.
    EXPECT_FALSE(parser.holds_configuration());
    EXPECT_EQ(parser.nal_length_size(), 4u);
    EXPECT_EQ(parser.sps().size(), 1u);
    EXPECT_EQ(parser.pps().size(), 1u);
    ASSERT_TRUE(parser.parse_chunk(length_prefixed({nal(0x41, slice_rbsp(0, 2, false))}), false, true, sink));
    EXPECT_EQ(sink.pictures, (std::vector<std::pair<int, int>>{{2, 26}, {0, 28}}));

    // A length beyond the chunk, or a NAL unit that fails, ends the chunk.
    Bytes too_long = length_prefixed({nal(0x41, slice_rbsp(0, 2, false))});
    // Raising the last length byte claims one byte more than the chunk holds.
    too_long[3] += 1;
    EXPECT_FALSE(parser.parse_chunk(too_long, false, true, sink));
    // The one-byte unit of type 0 fails first, so the P slice after it is never parsed and the
    // picture count stays at 2.
    EXPECT_FALSE(parser.parse_chunk(length_prefixed({{0x00}, nal(0x41, slice_rbsp(0, 2, false))}), false, true, sink));
    EXPECT_EQ(sink.pictures.size(), 2u);
}

TEST(H264, SeiUserData) {
    const std::string banner = "x264 - core 164 - H.264/MPEG-4 AVC codec";
    // Builds an SEI NAL: payload type, then the size as one 0xFF for each full 255 and the
    // remainder, e.g. 616 as FF FF 6A, then the body and tail bytes.
    auto sei = [](uint8_t type, const Bytes& body, const Bytes& tail) {
        Bytes rbsp = {type};
        size_t size = body.size();
        for (; size >= 255; size -= 255)
            rbsp.push_back(0xFF);
        rbsp.push_back(static_cast<uint8_t>(size));
        rbsp.insert(rbsp.end(), body.begin(), body.end());
        rbsp.insert(rbsp.end(), tail.begin(), tail.end());
        return nal(0x06, rbsp);
    };
    // Type 5 bodies start with a 16-byte UUID; only the bytes after it are reported as user data.
    Bytes uuid_and_text(16, 0xDC);
    uuid_and_text.insert(uuid_and_text.end(), banner.begin(), banner.end());
    Bytes long_text(16, 0);
    long_text.resize(16 + 600, 'a');
    struct Case {
        const char* name;
        Bytes nal;
        bool ok;
        std::vector<std::string> user_data;
    } cases[] = {
        {"banner", sei(5, uuid_and_text, {0x80}), true, {banner}},
        {"size of 255 and more", sei(5, long_text, {0x80}), true, {std::string(600, 'a')}},
        {"UUID only", sei(5, Bytes(16, 1), {0x80}), true, {}},
        {"two messages", sei(6, {1, 2}, {5, 17, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA,
                                        0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 'z', 0x80}), true, {"z"}},
        {"bytes after the trailing byte", sei(6, {1, 2}, {0x80, 0x80}), false, {}},
        {"payload beyond the end", sei(5, uuid_and_text, {}), false, {}},
        {"size byte missing", {0x06, 0x05}, false, {}},
    };
    for (const auto& c : cases) {
        H264Parser parser;
        Recorder sink;
        int slices = 0;
        EXPECT_EQ(parser.parse_nal(c.nal, slices, sink), c.ok) << c.name;
        EXPECT_EQ(sink.user_data, c.user_data) << c.name;
        if (!c.ok) {
            EXPECT_EQ(sink.errors.back(), h264_error_sei) << c.name;
        }
    }
}

TEST(H264, MalformedNalUnitsEndQuietly) {
    // A fixed seed keeps the random cases the same on every run.
    std::mt19937 random(264);
    auto random_bytes = [&](size_t n) {
        Bytes b(n);
        for (auto& x : b)
            x = static_cast<uint8_t>(random());
        return b;
    };
    // poc_type 1 with a 200-entry cycle and a scaling matrix make the longest SPS, which is cut at
    // every length below.
    const Bytes full_sps = nal(0x67, sps_rbsp({.poc_type = 1, .poc_cycle = 200, .matrix = true}));
    BitWriter huge_groups;  // slice group map 6 with 2^32 - 2 map units
    // PPS with num_slice_groups_minus1 7, map type 6 and pic_size_in_map_units_minus1 0xFFFFFFFE.
    huge_groups.ue(0).ue(0).flag(false).flag(false).ue(7).ue(6).ue(0xFFFFFFFEu).u(16, 0xFFFF);
    BitWriter huge_modifications;  // reference list modifications that never end
    // P slice with the list 0 modification flag set, followed by 100 modifications and no code of
    // 3 to end them.
    huge_modifications.ue(0).ue(0).ue(0).u(4, 0).u(6, 0).flag(false).flag(true);
    for (int i = 0; i < 100; ++i)
        huge_modifications.ue(0).ue(1);
    // The first seven cases must fail: an SPS of one byte, one cut after the profile, a POC cycle
    // of 256, a width that overflows, SPS id 32, and the two huge counts above.
    std::vector<Bytes> cases = {
        {0x67},
        {0x67, 100},
        nal(0x67, sps_rbsp({.poc_type = 1, .poc_cycle = 256})),
        nal(0x67, sps_rbsp({.width_mbs = 0xFFFFFFFFu})),
        nal(0x67, sps_rbsp({.id = 32})),
        nal(0x68, huge_groups.bytes()),
        nal(0x41, huge_modifications.bytes()),
        Bytes(200, 0),
        {0x67, 0, 0, 0, 0, 0, 0, 0},
        {0x68, 0, 0, 0, 0},
        {0x65, 0, 0, 0, 0, 0, 0},
        {0x06, 0xFF, 0xFF, 0xFF},
        {0x67, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
        {0x41, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01},  // 32+ leading zeros
    };
    for (size_t cut = 1; cut < full_sps.size(); ++cut)
        cases.emplace_back(full_sps.begin(), full_sps.begin() + static_cast<ptrdiff_t>(cut));
    for (int i = 0; i < 300; ++i) {
        Bytes b = random_bytes(1 + random() % 64);
        // Header bytes cycle through SPS, PPS, IDR slice, non-IDR slice, SEI and NAL type 2.
        b[0] = static_cast<uint8_t>(std::array{0x67, 0x68, 0x65, 0x41, 0x06, 0x02}[i % 6]);
        cases.push_back(b);
    }

    H264Parser parser;
    Recorder sink;
    int slices = 0;
    ASSERT_TRUE(parser.parse_nal(default_sps, slices, sink));
    ASSERT_TRUE(parser.parse_nal(default_pps, slices, sink));
    // The truncations and the huge counts fail.
    for (size_t i = 0; i < 7; ++i) {
        // A separate counter keeps these calls from touching slices.
        int none = 0;
        EXPECT_FALSE(parser.parse_nal(cases[i], none, sink)) << i;
    }
    size_t failures = 0;
    // Each case goes through parse_nal, through parse_chunk as it is, and wrapped in a start code;
    // the chunk results are ignored.
    for (const auto& c : cases) {
        if (!parser.parse_nal(c, slices, sink))
            ++failures;
        (void)parser.parse_chunk(c, false, true, sink);
        (void)parser.parse_chunk(start_code_stream({c}), false, true, sink);
    }
    EXPECT_GT(failures, cases.size() / 2);
    // The parameter sets stay bounded by their ids.
    EXPECT_LE(parser.sps().size(), 32u);
    EXPECT_LE(parser.pps().size(), 256u);
}
