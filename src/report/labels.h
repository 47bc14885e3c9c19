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

}  // namespace quarvelin::label
