// Real x264 streams (made by tests/fixtures/make_h264.sh) parsed as the
// container walkers feed them: Annex B chunks from AVI, and an avcC record
// followed by length-prefixed samples from MP4. The expected values beside
// each fixture come from ffprobe, ffmpeg's trace_headers and x264's log.
#include "settings/rational.h"
#include "streams/h264.h"
#include "streams/h264_files.h"
#include "streams/vid.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace quarvelin;

namespace {

using test::avi_video_chunks;
using test::Bytes;
using test::bytes_of;
using test::mp4_track;
using test::Piece;
using test::read_file_bytes;

// "name value..." lines.
std::map<std::string, std::string> read_expected(const std::string& path) {
    // Splits each line at its first space into a key and the rest of the line. Lines without a
    // space are skipped, a later line with the same key overwrites the earlier one, and a file
    // that cannot be opened gives an empty map, which check_against_expected stops on.
    std::map<std::string, std::string> values;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        const auto blank = line.find(' ');
        if (blank != std::string::npos)
            values[line.substr(0, blank)] = line.substr(blank + 1);
    }
    return values;
}

// Sink that tallies pictures and the sum of their QPs per slice type as the parser reports it, and
// keeps every user data payload and error text.
struct Counts final : H264Sink {
    void add_picture(const H264Slice& slice) override {
        ++pictures[slice.type()];
        qp_sum[slice.type()] += slice.qp;
    }
    void add_user_data(std::span<const uint8_t> bytes) override { user_data.emplace_back(bytes.begin(), bytes.end()); }
    void set_error(std::string_view text) override { errors.emplace_back(text); }

    // The number of pictures over all types, compared with the packet count ffprobe gives for the
    // container.
    int64_t total() const {
        int64_t n = 0;
        for (const auto& [type, count] : pictures)
            n += count;
        return n;
    }

    std::map<int, int64_t> pictures;
    std::map<int, int64_t> qp_sum;
    std::vector<std::string> user_data;
    std::vector<std::string> errors;
};

// The parsed value of each field that the fixtures' expected files name.
std::map<std::string, int64_t> parsed_fields(const H264Sps& s, const H264Pps& p) {
    return {
        {"sps.profile_idc", s.profile_idc},
        {"sps.level_idc", s.level_idc},
        {"sps.seq_parameter_set_id", s.seq_parameter_set_id},
        {"sps.chroma_format_idc", s.chroma_format_idc},
        {"sps.separate_colour_plane_flag", s.separate_colour_plane_flag},
        {"sps.bit_depth_luma_minus8", s.bit_depth_luma_minus8},
        {"sps.bit_depth_chroma_minus8", s.bit_depth_chroma_minus8},
        {"sps.qpprime_y_zero_transform_bypass_flag", s.qpprime_y_zero_transform_bypass_flag},
        {"sps.seq_scaling_matrix_present_flag", s.seq_scaling_matrix_present_flag},
        {"sps.log2_max_frame_num_minus4", s.log2_max_frame_num_minus4},
        {"sps.pic_order_cnt_type", s.pic_order_cnt_type},
        {"sps.log2_max_pic_order_cnt_lsb_minus4", s.log2_max_pic_order_cnt_lsb_minus4},
        {"sps.max_num_ref_frames", s.max_num_ref_frames},
        {"sps.gaps_in_frame_num_allowed_flag", s.gaps_in_frame_num_value_allowed_flag},
        {"sps.pic_width_in_mbs_minus1", s.pic_width_in_mbs_minus1},
        {"sps.pic_height_in_map_units_minus1", s.pic_height_in_map_units_minus1},
        {"sps.frame_mbs_only_flag", s.frame_mbs_only_flag},
        {"sps.mb_adaptive_frame_field_flag", s.mb_adaptive_frame_field_flag},
        {"sps.direct_8x8_inference_flag", s.direct_8x8_inference_flag},
        {"sps.frame_cropping_flag", s.frame_cropping_flag},
        {"sps.frame_crop_left_offset", s.frame_crop_left_offset},
        {"sps.frame_crop_right_offset", s.frame_crop_right_offset},
        {"sps.frame_crop_top_offset", s.frame_crop_top_offset},
        {"sps.frame_crop_bottom_offset", s.frame_crop_bottom_offset},
        {"sps.vui_parameters_present_flag", s.vui_parameters_present_flag},
        {"sps.aspect_ratio_info_present_flag", s.aspect_ratio_info_present_flag},
        {"sps.aspect_ratio_idc", s.aspect_ratio_idc},
        {"pps.pic_parameter_set_id", p.pic_parameter_set_id},
        {"pps.seq_parameter_set_id", p.seq_parameter_set_id},
        {"pps.entropy_coding_mode_flag", p.entropy_coding_mode_flag},
        {"pps.bottom_field_pic_order_in_frame_present_flag", p.bottom_field_pic_order_in_frame_present_flag},
        {"pps.num_slice_groups_minus1", p.num_slice_groups_minus1},
        {"pps.num_ref_idx_l0_default_active_minus1", p.num_ref_idx_l0_default_active_minus1},
        {"pps.num_ref_idx_l1_default_active_minus1", p.num_ref_idx_l1_default_active_minus1},
        {"pps.weighted_pred_flag", p.weighted_pred_flag},
        {"pps.weighted_bipred_idc", p.weighted_bipred_idc},
        {"pps.pic_init_qp_minus26", p.pic_init_qp_minus26},
        {"pps.pic_init_qs_minus26", p.pic_init_qs_minus26},
        {"pps.chroma_qp_index_offset", p.chroma_qp_index_offset},
        {"pps.deblocking_filter_control_present_flag", p.deblocking_filter_control_present_flag},
        {"pps.constrained_intra_pred_flag", p.constrained_intra_pred_flag},
        {"pps.redundant_pic_cnt_present_flag", p.redundant_pic_cnt_present_flag},
        {"pps.transform_8x8_mode_flag", p.transform_8x8_mode_flag},
        {"pps.pic_scaling_matrix_present_flag", p.pic_scaling_matrix_present_flag},
        {"pps.second_chroma_qp_index_offset", p.second_chroma_qp_index_offset},
    };
}

void check_against_expected(const std::string& name, const std::string& container, const H264Parser& parser,
                            const Counts& counts) {
    // Failures are labelled with the fixture and container, e.g. "h264_cqm.avi".
    SCOPED_TRACE(name + "." + container);
    const auto expected = read_expected(std::string(QUARVELIN_FIXTURES) + "/" + name + ".expected");
    // A missing or unreadable expected file would otherwise make every later lookup fail or pass
    // vacuously.
    ASSERT_FALSE(expected.empty());
    // The streamed message is only built when the expectation fails, so front() is never called on
    // an empty vector.
    EXPECT_TRUE(counts.errors.empty()) << counts.errors.front();
    EXPECT_EQ(counts.total(), std::stoll(expected.at("packets." + container)));
    // Slice type numbers for each frame letter, matching the keys Counts uses.
    const std::map<std::string, int> types = {{"I", 2}, {"P", 0}, {"B", 1}};
    for (const auto& [letter, type] : types) {
        const int64_t n = std::stoll(expected.at("frames." + letter));
        // A letter with no pictures at all counts as zero rather than failing at().
        EXPECT_EQ(counts.pictures.count(type) ? counts.pictures.at(type) : 0, n) << letter;
    }
    EXPECT_EQ(parser.width(), std::stoul(expected.at("width")));
    EXPECT_EQ(parser.height(), std::stoul(expected.at("height")));

    // Each fixture has exactly one SPS and one PPS, so index 0 is the only record to compare.
    ASSERT_EQ(parser.sps().size(), 1u);
    ASSERT_EQ(parser.pps().size(), 1u);
    const H264Sps& sps = parser.sps()[0];
    const H264Pps& pps = parser.pps()[0];
    // x264's Avg QP is on its internal scale, QP + QpBdOffsetY, printed to
    // two decimals.
    for (const auto& [letter, type] : types) {
        const auto avg = expected.find("avg_qp." + letter);
        if (avg == expected.end())
            continue;
        ASSERT_GT(counts.pictures.at(type), 0) << letter;
        // The parser's QPs are shifted by QpBdOffsetY to match x264's scale. For a 10-bit stream
        // the offset is 12, so a mean parsed QP of 20 is compared with "32.00".
        const Rational mean = Rational(counts.qp_sum.at(type), counts.pictures.at(type)) + sps.qp_bd_offset_y();
        const Rational difference = mean - *Rational::parse(avg->second);
        // The allowed difference of 1/200 is half of the 0.01 step that x264 rounds to; the
        // absolute value is taken through sign().
        EXPECT_LE(difference.sign() < 0 ? -difference : difference, Rational(1, 200))
            << letter << " mean " << mean.to_string() << " x264 " << avg->second;
    }

    const auto fields = parsed_fields(sps, pps);
    int compared = 0;
    for (const auto& [key, value] : expected) {
        // Only sps. and pps. keys are fields; rfind(prefix, 0) == 0 is a starts-with test.
        if (key.rfind("sps.", 0) != 0 && key.rfind("pps.", 0) != 0)
            continue;
        // Every field an expected file names must be one that parsed_fields knows, so a typo in a
        // key fails here rather than being skipped.
        ASSERT_TRUE(fields.count(key)) << key;
        EXPECT_EQ(fields.at(key), std::stoll(value)) << key;
        ++compared;
    }
    // Guards against an expected file that lists too few fields for the comparison to mean
    // anything.
    EXPECT_GT(compared, 25);

    // The custom matrix, wherever x264 put it.
    const H264ScalingLists& lists = pps.pic_scaling_matrix_present_flag ? pps.scaling_lists : sps.scaling_lists;
    for (int which = 0; which < 12; ++which) {
        const auto list = expected.find("scaling." + std::to_string(which));
        if (list == expected.end())
            continue;
        std::istringstream values(list->second);
        int index = 0;
        // Values are read whitespace-separated until the line runs out; index ends as the number
        // of values read.
        for (int v; values >> v; ++index)
            EXPECT_EQ(lists.entry(which, index), v) << which << "[" << index << "]";
        EXPECT_EQ(index, which < 6 ? 16 : 64);
    }

    // x264's banner, once per stream.
    ASSERT_FALSE(counts.user_data.empty());
    // The first user data must start with x264's banner.
    EXPECT_EQ(counts.user_data[0].rfind("x264 - core ", 0), 0u) << counts.user_data[0];
}

// Each instance runs the three tests below on one fixture name.
class H264Fixture : public ::testing::TestWithParam<const char*> {};

std::string fixture(const std::string& name) { return std::string(QUARVELIN_FIXTURES) + "/" + name; }

// Feeds the AVI's Annex B chunks to the parser one at a time.
TEST_P(H264Fixture, AnnexBInAvi) {
    const std::string name = GetParam();
    const Bytes file = read_file_bytes(fixture(name + ".avi"));
    const auto chunks = avi_video_chunks(file);
    ASSERT_FALSE(chunks.empty());
    H264Parser parser;
    Counts counts;
    bool recognised = false;
    for (const auto& chunk : chunks) {
        // ffmpeg writes an empty chunk for every frame of B-frame delay; the
        // video object records those as dropped frames without parsing.
        if (chunk.size == 0)
            continue;
        // The first chunk is parsed as not yet recognised; once it has been accepted, later chunks
        // are passed as already recognised.
        EXPECT_TRUE(parser.parse_chunk(bytes_of(file, chunk), false, recognised, counts));
        recognised = true;
    }
    // Zero means start codes were used rather than length prefixes.
    EXPECT_EQ(parser.nal_length_size(), 0u);
    check_against_expected(name, "avi", parser, counts);
}

TEST_P(H264Fixture, LengthPrefixedInMp4) {
    const std::string name = GetParam();
    const Bytes file = read_file_bytes(fixture(name + ".mp4"));
    // The avcC payload is parsed as a configuration record first, then each sample as a recognised
    // chunk.
    const auto [avcc, samples] = mp4_track(file);
    ASSERT_GT(avcc.size, 0u);
    ASSERT_FALSE(samples.empty());
    H264Parser parser;
    Counts counts;
    ASSERT_TRUE(parser.parse_chunk(bytes_of(file, avcc), true, false, counts));
    for (const auto& sample : samples)
        EXPECT_TRUE(parser.parse_chunk(bytes_of(file, sample), false, true, counts));
    // The fixtures use 4-byte length prefixes.
    EXPECT_EQ(parser.nal_length_size(), 4u);
    check_against_expected(name, "mp4", parser, counts);
}

// The same streams fed to the video object the way the container walkers
// feed it: positioned on each frame of the file, with its length.
TEST_P(H264Fixture, ThroughTheVideoObject) {
    const std::string name = GetParam();
    const auto expected = read_expected(fixture(name + ".expected"));
    // The same checks run for both containers against the one expected file.
    for (const std::string container : {"avi", "mp4"}) {
        SCOPED_TRACE(container);
        const Bytes file = read_file_bytes(fixture(name + "." + container));
        std::vector<Piece> frames;
        // Only the MP4 branch fills this in, so the AVI has no configuration to feed.
        std::optional<Piece> configuration;
        if (container == "avi") {
            frames = avi_video_chunks(file);
        } else {
            std::tie(configuration, frames) = mp4_track(file);
        }
        // The file is opened again because Vid reads from the FILE's current position; each feed
        // below seeks there first.
        std::FILE* input = std::fopen(fixture(name + "." + container).c_str(), "rb");
        ASSERT_NE(input, nullptr);
        auto vid = Vid::open(input);
        if (configuration) {
            ASSERT_EQ(std::fseek(input, static_cast<long>(configuration->offset), SEEK_SET), 0);
            // The configuration is fed without counting it as a frame, which keeps frames() equal
            // to the packet count.
            EXPECT_TRUE(vid->feed_uncounted(static_cast<int64_t>(configuration->size)));
        }
        int64_t empty = 0;
        for (const auto& frame : frames) {
            ASSERT_EQ(std::fseek(input, static_cast<long>(frame.offset), SEEK_SET), 0);
            EXPECT_TRUE(vid->feed(static_cast<int64_t>(frame.size)));
            // Zero-length chunks are B-frame delay padding from the AVI muxer.
            empty += frame.size == 0;
        }
        EXPECT_EQ(vid->codec_kind(), 3);
        EXPECT_EQ(vid->error(), std::nullopt);
        EXPECT_EQ(vid->frames(), std::stoll(expected.at("packets." + container)) + empty);
        EXPECT_EQ(vid->type_count(kFrameTypeDropped, 0, 0), empty);
        // Slice type numbering as in types above: 2 is I, 0 is P, 1 is B.
        EXPECT_EQ(vid->type_count(2, 0, 0), std::stoll(expected.at("frames.I")));
        EXPECT_EQ(vid->type_count(0, 0, 0), std::stoll(expected.at("frames.P")));
        EXPECT_EQ(vid->type_count(1, 0, 0), std::stoll(expected.at("frames.B")));
        EXPECT_EQ(vid->width(), std::stoll(expected.at("width")));
        EXPECT_EQ(vid->height(), std::stoll(expected.at("height")));
        EXPECT_EQ(vid->sps_count(), 1);
        EXPECT_EQ(vid->pps_count(), 1);
        // x264's Avg QP, QP + QpBdOffsetY, to two decimals.
        const auto depth = expected.find("sps.bit_depth_luma_minus8");  // absent: 8-bit
        // QpBdOffsetY is 6 times bit_depth_luma_minus8, e.g. 12 for 10-bit; fixtures with no such
        // key are 8-bit and use 0.
        const int64_t offset = depth == expected.end() ? 0 : 6 * std::stoll(depth->second);
        for (const auto& [letter, type] : std::map<std::string, int>{{"I", 2}, {"P", 0}, {"B", 1}}) {
            const auto avg = expected.find("avg_qp." + letter);
            if (avg == expected.end())
                continue;
            // The counts and sums are optionals; a type present in the expected file must have
            // been recorded.
            const Rational mean = Rational(*vid->type_quant_sum(type, 0, 0), *vid->type_count(type, 0, 0)) + offset;
            const Rational difference = mean - *Rational::parse(avg->second);
            EXPECT_LE(difference.sign() < 0 ? -difference : difference, Rational(1, 200)) << letter;
            // Negative QPs (10-bit I frames here) are kept as they are; the
            // histogram puts them in bucket 0.
            if (*vid->type_count(type, 0, 0) == 1) {
                EXPECT_EQ(vid->type_max_quant(type, 0, 0), vid->type_quant_sum(type, 0, 0)) << letter;
            }
            // Each picture of the type falls in exactly one histogram bucket, negative QPs
            // included, so the buckets add up to the count.
            int64_t in_histogram = 0;
            for (int bucket = 0; bucket < kQuantBucketCount; ++bucket)
                in_histogram += *vid->quant_histogram(bucket, type, 0, 0);
            EXPECT_EQ(in_histogram, *vid->type_count(type, 0, 0)) << letter;
        }
        ASSERT_TRUE(vid->user_data().has_value());
        ASSERT_FALSE(vid->user_data()->empty());
        EXPECT_EQ(vid->user_data()->front().rfind("x264 - core ", 0), 0u);
        // Closes the video object before the FILE it reads from.
        vid->close();
        std::fclose(input);
    }
}

// Test names drop the five-character "h264_" prefix, giving names such as cabac and 422i10.
INSTANTIATE_TEST_SUITE_P(X264, H264Fixture,
                         ::testing::Values("h264_cabac", "h264_cavlc", "h264_cqm", "h264_interlaced", "h264_444",
                                           "h264_422i10", "h264_10bit"),
                         [](const auto& test) { return std::string(test.param).substr(5); });

}  // namespace
