// The message slots of the report's labels, named. Fixed English labels
// that every language shows are written where they are used.
#pragma once

namespace quarvelin::label {

constexpr int subtitles = 0;
constexpr int nr = 93;  // " nr. " after a numbered section title
constexpr int invalid_utf8 = 109;
constexpr int created_by = 110;
constexpr int created_on = 111;
constexpr int yes = 112;
constexpr int about_file = 117;
constexpr int name = 118;
constexpr int date = 119;
constexpr int size = 120;
constexpr int note = 121;
constexpr int analysis_not_complete = 122;
constexpr int analysis_aborted = 123;
constexpr int file_type = 124;
constexpr int resolution = 136;
constexpr int relevant_data = 139;
constexpr int very_high = 140;
constexpr int high = 141;
constexpr int medium = 142;
constexpr int low = 143;
constexpr int very_low = 144;
constexpr int multiple_of = 145;
constexpr int good = 146;
constexpr int sixteen_better = 147;
constexpr int bad = 148;
constexpr int average_drf_quality = 149;
constexpr int average_drf = 150;
constexpr int standard_deviation_quality = 151;
constexpr int standard_deviation = 152;
constexpr int std_dev_weighted_mean = 153;
constexpr int width = 22;
constexpr int height = 23;
constexpr int chapters = 29;
constexpr int hidden = 186;
constexpr int selected_by_default = 187;
constexpr int chapter_nr = 188;
constexpr int attached_file = 183;
constexpr int description = 184;
constexpr int file_name = 185;
constexpr int copy_and_paste = 53;
constexpr int profile_compliancy = 26;
constexpr int total_frames = 155;
constexpr int video_bitstream = 162;
constexpr int bitstream_type = 163;
constexpr int no_keyframe_start = 164;
constexpr int error = 165;
constexpr int corrupt_frames = 166;
constexpr int interlaced = 167;
constexpr int entropy_coding_type = 168;
constexpr int max_consecutive_b_vops = 169;
constexpr int used_warp_points = 170;
constexpr int drf_analysis = 171;
constexpr int corrected = 172;  // " (corrected)" after the title
constexpr int start_credits_position = 173;
constexpr int ignored_frames = 174;
constexpr int end_credits_position = 175;
constexpr int drf_average = 176;
constexpr int drf_deviation = 177;
constexpr int type_average_drf = 178;    // " average DRF" after a type name
constexpr int type_std_deviation = 179;  // " std. deviation" after a type name
constexpr int selected_profile = 180;
constexpr int too_many_violations = 181;
constexpr int min_buffer_fill = 182;

}  // namespace quarvelin::label
