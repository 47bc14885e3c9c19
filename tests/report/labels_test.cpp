// The text view cuts a field name longer than the name column ("length-field",
// 26 bytes by default; an accented letter takes 2) to 23 bytes and "...", so
// two labels that differ only at their end would read alike. No label of the
// report may be cut in Italian where it fits in English.
#include "report/labels.h"

#include "settings/messages.h"

#include <gtest/gtest.h>

namespace quarvelin {
namespace {

constexpr size_t kNameColumn = 26;

TEST(ReportLabels, ItalianFitsWhereEnglishFits) {
    struct Label {
        int slot;
        size_t indent;  // blanks of the indent pattern ("  ") in front of it
    } labels[] = {
        {label::name, 0}, {label::date, 0}, {label::size, 0}, {label::note, 0}, {label::file_type, 0},
        {label::resolution, 0}, {label::width, 0}, {label::height, 0}, {label::average_drf_quality, 0},
        {label::average_drf, 0}, {label::standard_deviation_quality, 0}, {label::standard_deviation, 0},
        {label::std_dev_weighted_mean, 0}, {label::hidden, 0}, {label::selected_by_default, 0},
        {label::description, 0}, {label::file_name, 0}, {label::total_frames, 0}, {label::bitstream_type, 0},
        {label::error, 0}, {label::corrupt_frames, 0}, {label::interlaced, 0}, {label::entropy_coding_type, 2},
        {label::max_consecutive_b_vops, 0}, {label::used_warp_points, 0}, {label::start_credits_position, 0},
        {label::end_credits_position, 0}, {label::selected_profile, 0}, {label::min_buffer_fill, 0},
        {label::bitstream_type_bs, 0}, {label::duration_bs, 0}, {label::sampling_frequency_bs, 0},
        {label::mode_bs, 0}, {label::duration, 0}, {label::container, 0}, {label::avi_has_index, 0},
        {label::total_tracks, 0}, {label::incomplete_avi_sections, 0}, {label::creation_time, 0},
        {label::modification_time, 0}, {label::image_format, 0}, {label::luminance, 0}, {label::contrast, 0},
        {label::resolution_bs, 0}, {label::stream_size, 0}, {label::delay, 0}, {label::channels, 0},
        {label::sampling_frequency, 0}, {label::output_sampling_frequency, 0}, {label::sample_size, 0},
    };
    for (const Label& l : labels) {
        const std::string& english = msg(Language::English, l.slot);
        const std::string& italian = msg(Language::Italian, l.slot);
        SCOPED_TRACE(std::to_string(l.slot) + " " + english + " / " + italian);
        if (l.indent + english.size() <= kNameColumn)
            EXPECT_LE(l.indent + italian.size(), kNameColumn);
    }
    // Two labels that the cut made alike are told apart again.
    EXPECT_NE(msg(Language::Italian, label::sampling_frequency_bs).substr(0, kNameColumn - 3),
              msg(Language::Italian, label::sampling_frequency).substr(0, kNameColumn - 3));
}

}  // namespace
}  // namespace quarvelin
