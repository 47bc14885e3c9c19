/*
 * Writes the video bitstream section of each video stream from its video object.
 * report_video_bitstream numbers the streams and passes each to report_video_bitstream_stream.
 * That function prints the bitstream type, any note or error and the user data strings, then
 * either the H.264 parameter sets or the MPEG-4 video object layer. After a complete analysis it
 * adds frame-type statistics (plus B-VOP runs and warp points for MPEG-4 Part 2) and a DRF
 * analysis, repeated with the frames to skip when a correction row asks for it. The lookup tables
 * turn codes into names through table_entry, which returns nothing for an out-of-range code.
 */
#include "report/video_bitstream_section.h"

#include "report/drf_section.h"
#include "report/emitters.h"
#include "report/labels.h"
#include "settings/messages.h"
#include "settings/text.h"

#include <algorithm>
#include <array>
#include <string>

namespace quarvelin {

namespace {

// The table is indexed by codec_kind minus 1, so only codec kinds 1 to 3 may reach it.
constexpr std::array<std::string_view, 3> kBitstreamTypes = {"MPEG-4 Part 2", "MS-MPEG4", "MPEG-4 Part 10"};

// Holds one name for each MPEG-4 aspect code from 0 to 15; the layer code prints code 15 with its
// sizes before it would read this table.
constexpr std::array<std::string_view, 16> kMpeg4AspectNames = {
    "Unspecified",
    "Square pixels",
    "12:11 (4:3 PAL pixel shape)",
    "10:11 (4:3 NTSC pixel shape)",
    "16:11 (16:9 PAL pixel shape)",
    "40:33 (16:9 NTSC pixel shape)",
    "Invalid aspect_ratio setting",
    "Invalid aspect_ratio setting",
    "Invalid aspect_ratio setting",
    "Invalid aspect_ratio setting",
    "Invalid aspect_ratio setting",
    "Invalid aspect_ratio setting",
    "Invalid aspect_ratio setting",
    "Invalid aspect_ratio setting",
    "Invalid aspect_ratio setting",
    "Custom pixel shape",
};

// Covers H.264 aspect_ratio_idc 0 to 16; every other code except kH264ExtendedSar prints
// kInvalidAspect.
constexpr std::array<std::string_view, 17> kH264AspectNames = {
    "Unspecified",
    "Square pixels",
    "12:11 (4:3 PAL pixel shape)",
    "10:11 (4:3 NTSC pixel shape)",
    "16:11 (16:9 PAL pixel shape)",
    "40:33 (16:9 NTSC pixel shape)",
    "24:11",
    "20:11",
    "32:11",
    "80:33",
    "18:11",
    "15:11",
    "64:33",
    "160:99",
    "4:3",
    "3:2",
    "2:1",
};

constexpr std::string_view kInvalidAspect = "Invalid aspect_ratio setting";
constexpr std::string_view kCustomPixelShape = "Custom pixel shape";
// The aspect_ratio_idc of an H.264 SPS that sends sar_width and sar_height.
constexpr int64_t kH264ExtendedSar = 255;
// The MPEG-4 aspect code whose pixel width and height are sent in the header.
constexpr int64_t kMpeg4ExtendedPar = 15;

// Both tables are indexed by the frame type 0 to 4 that type_count takes.
constexpr std::array<std::string_view, 5> kVopNames = {"I-VOPs", "P-VOPs", "B-VOPs", "S-VOPs", "N-VOPs"};
constexpr std::array<std::string_view, 5> kSliceNames = {"P-slices", "B-slices", "I-slices", "SP-slices",
                                                         "SI-slices"};

struct ProfileName {
    uint32_t profile_idc;
    std::string_view name;
};
// h264_profile_name searches this table by profile_idc, so the order of the entries does not
// matter.
constexpr std::array<ProfileName, 7> kH264Profiles = {{
    {66, "Baseline"},
    {77, "Main"},
    {88, "Extended"},
    {100, "High"},
    {110, "High 10"},
    {122, "High 4:2:2"},
    {144, "High 4:4:4"},
}};

// Indexed by chroma_format_idc; codes above 3 print no line.
constexpr std::array<std::string_view, 4> kChromaFormats = {"monochrome", "YUV 4:2:0", "YUV 4:2:2", "YUV 4:4:4"};

// Spelled as the report has always shown them, capitals and all.
constexpr std::array<std::string_view, 8> kScalingListNames = {
    "intra4X4 luma", "intra4X4 chromau", "intra4x4 chromav", "inter4X4 luma",
    "inter4X4 chromau", "inter4x4 chromav", "intra8X8 luma", "inter8X8 luma",
};
// The first of the PPS lists in the video object's numbering of lists.
constexpr int kPpsListBase = 12;

// Indexed by weighted_bipred_idc from 0 to 2.
constexpr std::array<std::string_view, 3> kWeightedBipredNames = {
    "No", "B slices - explicit weighted prediction", "B slices - implicit weighted prediction"};

// A mark after a value that players often cannot handle.
constexpr std::string_view kWarningMark = " (*)";

std::string yes() { return msg(label::yes); }

// Negative indexes and indexes at or past N both give nothing, so a damaged code cannot read
// outside the table.
template <size_t N>
std::optional<std::string_view> table_entry(const std::array<std::string_view, N>& table, int64_t index) {
    if (index < 0 || index >= static_cast<int64_t>(N))
        return std::nullopt;
    return table[static_cast<size_t>(index)];
}

// "Custom pixel shape (64:45 = 1.422222)"; the ratio is left out for a
// height of 0, which a damaged header may give.
std::string custom_pixel_shape(const ReportContext& ctx, std::optional<int64_t> width, std::optional<int64_t> height) {
    // A missing size prints as 0, and a height of 0 only drops the ratio: a width of 10 with no
    // height gives (10:0).
    const int64_t w = width.value_or(0);
    const int64_t h = height.value_or(0);
    std::string out = std::string(kCustomPixelShape) + " (" + std::to_string(w) + ":" + std::to_string(h);
    if (h != 0)
        out += " = " + ctx.round(Rational(w) / Rational(h));
    return out + ")";
}

// n lines of n entries each, every entry right-aligned in 4 characters.
void report_quant_matrix(ReportContext& ctx, const Vid& vid, int which, std::optional<int64_t> index, int n) {
    for (int r = 0; r < n; ++r) {
        std::string row;
        for (int c = 0; c < n; ++c) {
            // Entries are read row by row: with n = 4, row 1 column 2 is entry 6. A missing entry
            // prints as four blanks, which keeps the columns aligned.
            const auto entry = vid.quant_matrix(which, r * n + c, index);
            row += str_pad_left(entry ? std::to_string(*entry) : std::string(), 4, " ");
        }
        // Each row is a field with an empty name, so it lines up under the matrix title.
        report_field(ctx, "", row);
    }
}

// Trailing DEL, blanks, tabs, CR and LF go before the usual trimming:
// encoders pad their strings with them.
std::string clean_user_data(std::string_view text) {
    // Only the end of the string is stripped this way; padding inside it or at its start is left
    // to str_trim.
    while (!text.empty()) {
        const char c = text.back();
        if (c != 127 && c != ' ' && c != '\t' && c != '\r' && c != '\n')
            break;
        text.remove_suffix(1);
    }
    return str_trim(text);
}

// Passes the parts of text before each " - " on and returns the rest.
std::string_view split_dashes(ReportContext& ctx, bool grouped, int64_t width, std::string& pending,
                              std::string_view text) {
    static constexpr std::string_view kDash = " - ";
    // Example: "a - b - c" passes a and b on and returns c, the piece after the last dash.
    for (size_t at; (at = text.find(kDash)) != std::string_view::npos;) {
        report_user_data(ctx, grouped, width, pending, text.substr(0, at));
        text.remove_prefix(at + kDash.size());
    }
    return text;
}

void report_user_data_string(ReportContext& ctx, std::string_view raw) {
    const std::string text = clean_user_data(raw);
    // A string that is all padding adds no line.
    if (text.empty())
        return;
    const bool grouped = ctx.settings().user_data_grouped;
    const int64_t width = ctx.layout().length_value;
    std::string pending;
    std::string_view rest = text;
    // An x264 banner is split even when it has no dash. After the dash parts and an optional
    // options prefix, each blank separates one option.
    if (rest.starts_with("x264")) {
        // x264's banner: its " - " parts, then one piece per encoder option.
        rest = split_dashes(ctx, grouped, width, pending, rest);
        static constexpr std::string_view kOptions = "options: ";
        if (rest.starts_with(kOptions))
            rest.remove_prefix(kOptions.size());
        for (size_t at; (at = rest.find(' ')) != std::string_view::npos;) {
            report_user_data(ctx, grouped, width, pending, rest.substr(0, at));
            rest.remove_prefix(at + 1);
        }
    } else if (rest.find(" - ") != std::string_view::npos) {
        rest = split_dashes(ctx, grouped, width, pending, rest);
    } else {
        // Text with no dash and no x264 prefix becomes a single field and never goes into the
        // pending buffer.
        report_field(ctx, "User data", text);
        return;
    }
    // The loops above never pass on the piece after the last separator, so it is passed on here.
    if (!rest.empty())
        report_user_data(ctx, grouped, width, pending, rest);
    // Whatever report_user_data left in pending is flushed as one last line.
    if (!pending.empty())
        report_field(ctx, "User data", pending);
}

void report_video_object_layer(ReportContext& ctx, const Vid& vid, bool complete) {
    std::optional<bool> packed = vid.packed();
    // A complete analysis that met no packed chunk knows there is none.
    if (!packed && complete)
        packed = false;
    // An unknown packed state after an incomplete analysis prints no line. A packed bitstream with
    // B-VOP runs longer than 1 gets the warning mark.
    if (packed) {
        if (*packed)
            report_field(ctx, "Packed bitstream",
                         yes() + (vid.max_b_run().value_or(0) > 1 ? std::string(kWarningMark) : std::string()));
        else
            report_field(ctx, "Packed bitstream", "No");
    }
    report_yes_no(ctx, "QPel", vid.qpel());

    // Only sprite_enable 2 counts as GMC. Three or more warp points add the warning mark: 3 points
    // print the yes text, then "(warp points: 3)" and the mark.
    if (vid.sprite_enable() == 2) {
        const int64_t points = vid.warping_points().value_or(0);
        report_field(ctx, "GMC",
                     yes() + " (warp points: " + std::to_string(points) + ")" +
                         (points >= 3 ? std::string(kWarningMark) : std::string()));
    } else {
        report_yes_no(ctx, "GMC", false);
    }

    // Anything but a known true prints No; the field order is appended only when it is known.
    std::string interlaced = vid.interlaced() == true ? yes() + std::string(kWarningMark) : std::string("No");
    if (const auto top = vid.top_field_first())
        interlaced += *top ? " (top field first)" : " (bottom field first)";
    report_field(ctx, msg(label::interlaced), interlaced);

    // Aspect codes outside 0 to 15 print no aspect line.
    if (const auto aspect = vid.aspect_info(0)) {
        if (*aspect == kMpeg4ExtendedPar)
            report_field(ctx, "Aspect ratio", custom_pixel_shape(ctx, vid.par_width(0), vid.par_height(0)));
        else if (const auto name = report_mpeg4_aspect_name(*aspect))
            report_field(ctx, "Aspect ratio", *name);
    }

    // An H.263 quantiser has no matrices, so the layer ends here.
    if (vid.quant_type() == false) {
        report_field(ctx, "Quant type", "H.263");
        return;
    }
    // A matrix counts as custom when its first entry is present; matrix 0 is intra and matrix 1 is
    // inter, both 8 x 8.
    const bool intra = vid.quant_matrix(0, 0).has_value();
    const bool inter = vid.quant_matrix(1, 0).has_value();
    report_field(ctx, "Quant type", std::string("MPEG") + (intra || inter ? " custom" : ""));
    if (intra) {
        report_field(ctx, "Custom intra quant matrix", "");
        report_quant_matrix(ctx, vid, 0, 0, 8);
    }
    if (inter) {
        report_field(ctx, "Custom inter quant matrix", "");
        report_quant_matrix(ctx, vid, 1, 0, 8);
    }
}

// The custom scaling lists of one parameter set; base 0 for an SPS, the
// PPS lists after it.
void report_scaling_lists(ReportContext& ctx, const Vid& vid, int base, int64_t index, const std::string& ind) {
    for (int j = 0; j < static_cast<int>(kScalingListNames.size()); ++j) {
        // Lists 0 to 5 are 4 x 4 and lists 6 and 7 are 8 x 8; a list is shown when its first entry
        // exists for this parameter set.
        if (!vid.quant_matrix(base + j, 0, index))
            continue;
        report_field(ctx, ind + "Custom " + std::string(kScalingListNames[static_cast<size_t>(j)]), "");
        report_quant_matrix(ctx, vid, base + j, index, j < 6 ? 4 : 8);
    }
}

std::string h264_profile_name(uint32_t profile_idc) {
    for (const ProfileName& p : kH264Profiles)
        if (p.profile_idc == profile_idc)
            return std::string(p.name);
    // A profile the table does not name: its number, so the line still
    // tells which it is.
    return "profile_idc " + std::to_string(profile_idc);
}

void report_parameter_sets(ReportContext& ctx, const Vid& vid) {
    const std::string ind = report_indent_one(ctx);
    const int64_t sps_count = vid.sps_count().value_or(0);
    // The count may include empty slots; sps_at answers those with null, and they are passed over.
    for (int64_t k = 0; k < sps_count; ++k) {
        const H264Sps* sps = vid.sps_at(k);
        if (sps == nullptr)
            continue;
        report_field(ctx, "SPS id", static_cast<int64_t>(sps->seq_parameter_set_id));
        // The level is level_idc over 10 as a rational: 31 gives 31/10, and 30 gives 3.
        report_field(ctx, ind + "Profile",
                     h264_profile_name(sps->profile_idc) + "@L" +
                         Rational(static_cast<int64_t>(sps->level_idc), 10).to_string());
        report_field(ctx, ind + "Num ref frames", static_cast<int64_t>(sps->max_num_ref_frames));
        const auto aspect = vid.aspect_info(k);
        // Aspect 0 (unspecified) and an unknown aspect print no line; 255 prints the custom sizes.
        if (aspect && *aspect > 0) {
            std::string value;
            if (*aspect == kH264ExtendedSar)
                value = custom_pixel_shape(ctx, vid.par_width(k), vid.par_height(k));
            else
                value = std::string(table_entry(kH264AspectNames, *aspect).value_or(kInvalidAspect));
            report_field(ctx, ind + "Aspect ratio", value);
        }
        if (const auto chroma = table_entry(kChromaFormats, sps->chroma_format_idc))
            report_field(ctx, ind + "Chroma format", *chroma);
        report_scaling_lists(ctx, vid, 0, k, ind);
    }

    const int64_t pps_count = vid.pps_count().value_or(0);
    for (int64_t k = 0; k < pps_count; ++k) {
        const H264Pps* pps = vid.pps_at(k);
        if (pps == nullptr)
            continue;
        // Each PPS line also names the SPS the PPS refers to.
        report_field(ctx, "PPS id",
                     std::to_string(pps->pic_parameter_set_id) + " (SPS: " +
                         std::to_string(pps->seq_parameter_set_id) + ")");
        report_field(ctx, ind + msg(label::entropy_coding_type), pps->entropy_coding_mode_flag ? "CABAC" : "CAVLC");
        report_field(ctx, ind + "Weighted prediction",
                     pps->weighted_pred_flag ? "P slices - explicit weighted prediction" : "No");
        if (const auto bipred = table_entry(kWeightedBipredNames, pps->weighted_bipred_idc))
            report_field(ctx, ind + "Weighted bipred idc", *bipred);
        report_yes_no(ctx, ind + "8x8dct", pps->transform_8x8_mode_flag);
        // PPS lists use the same eight names as SPS lists but are numbered from kPpsListBase.
        report_scaling_lists(ctx, vid, kPpsListBase, k, ind);
    }
}

// Percent lines of counts 1..N by their number, for the B-VOP runs and the
// warp points; only the numbers that occur.
template <class Name>
void report_count_lines(ReportContext& ctx, const std::vector<int64_t>& counts, Name name) {
    int64_t sum = 0;
    int64_t largest = 0;
    for (int64_t c : counts) {
        sum += c;
        largest = std::max(largest, c);
    }
    for (size_t i = 0; i < counts.size(); ++i)
        if (counts[i] > 0)
            if (auto line = report_percent_line(ctx, counts[i], sum, largest))
                report_field(ctx, name(static_cast<int64_t>(i) + 1), *line);
}

void report_frame_statistics(ReportContext& ctx, const Vid& vid, int codec_kind) {
    report_field(ctx, msg(label::total_frames), num_thousands(vid.length().value_or(0)));
    report_field(ctx, "Drop/delay frames", num_thousands(vid.type_count(kFrameTypeDropped, 0, 0).value_or(0)));
    report_field(ctx, msg(label::corrupt_frames),
                 num_thousands(vid.type_count(kFrameTypeNoStartCode, 0, 0).value_or(0)));

    // The shares are taken of frames(), not of length(), and are left out when it is 0.
    const int64_t total = vid.frames().value_or(0);
    if (total > 0) {
        report_blank_line(ctx);
        std::array<int64_t, 5> counts{};
        int64_t largest = 0;
        for (int t = 0; t < 5; ++t) {
            counts[t] = vid.type_count(t, 0, 0).value_or(0);
            largest = std::max(largest, counts[t]);
        }
        for (int t = 0; t < 5; ++t) {
            // codec_kind 3 is H.264, whose frame types are slices; the index stays within 0 to 4,
            // so a name always exists.
            const auto name = codec_kind == 3 ? report_slice_name(t) : report_vop_name(t);
            if (auto line = report_percent_line(ctx, counts[t], total, largest))
                report_field(ctx, *name, *line);
        }
    }
    // B-VOP runs and warp points are shown only for codec kind 1.
    if (codec_kind != 1)
        return;

    const int64_t longest = vid.max_b_run().value_or(0);
    if (longest > 0) {
        report_blank_line(ctx);
        // Runs longer than 2 get the warning mark; the run histogram follows only when some run
        // was longer than 1.
        report_field(ctx, msg(label::max_consecutive_b_vops),
                     std::to_string(longest) + (longest > 2 ? std::string(kWarningMark) : std::string()));
    }
    if (longest > 1) {
        std::vector<int64_t> runs;
        for (int n = 1; n <= 8; ++n)
            runs.push_back(vid.b_run_count(n).value_or(0));
        const std::string indent = report_indent(ctx, 2);
        report_count_lines(ctx, runs, [&](int64_t n) { return indent + std::to_string(n) + " consec"; });
    }

    std::vector<int64_t> warps;
    int64_t warp_sum = 0;
    for (int n = 1; n <= 4; ++n) {
        warps.push_back(vid.warp_count(n).value_or(0));
        warp_sum += warps.back();
    }
    // Warp-point lines appear only when some frame used 1 to 4 points; their names are
    // right-aligned in 5 characters.
    if (warp_sum > 0) {
        report_blank_line(ctx);
        report_field(ctx, msg(label::used_warp_points), "");
        report_count_lines(ctx, warps, [](int64_t n) { return str_pad_left(n, 5, " "); });
    }
}

}  // namespace

std::optional<std::string_view> report_vop_name(int type) { return table_entry(kVopNames, type); }
std::optional<std::string_view> report_slice_name(int type) { return table_entry(kSliceNames, type); }
std::optional<std::string_view> report_mpeg4_aspect_name(int64_t code) { return table_entry(kMpeg4AspectNames, code); }

void report_video_bitstream_stream(ReportContext& ctx, const VideoStream& stream,
                                   const std::optional<CorrectionRow>& correction, int64_t number, bool complete) {
    if (stream.vid == nullptr)
        return;
    const Vid& vid = *stream.vid;
    const int codec_kind = vid.codec_kind().value_or(0);
    // A stream without a video object, or with a codec kind outside 1 to 3, gets no section, not
    // even a title.
    if (codec_kind < 1 || codec_kind > 3)
        return;

    std::string title = msg(label::video_bitstream);
    if (number > 0)
        title += msg(label::nr) + std::to_string(number);
    report_section(ctx, title);
    report_field(ctx, msg(label::bitstream_type), kBitstreamTypes[static_cast<size_t>(codec_kind - 1)]);
    // The note shows unless the video object answers exactly false.
    if (vid.vop_before_vol() != false)
        report_field(ctx, msg(label::note), msg(label::no_keyframe_start));
    // An error ends the section right after its line, before the user data and the parameters.
    if (const auto error = vid.error()) {
        report_field(ctx, msg(label::error), *error);
        return;
    }

    for (const std::string& text : vid.user_data().value_or(std::vector<std::string>{}))
        report_user_data_string(ctx, text);

    if (codec_kind == 3)
        report_parameter_sets(ctx, vid);
    else
        report_video_object_layer(ctx, vid, complete);

    if (!complete)
        return;
    report_frame_statistics(ctx, vid, codec_kind);
    // The DRF analysis runs first over all frames, then again with the correction's skip counts if
    // either count is above 0.
    report_drf_analysis(ctx, vid, stream.fps, 0, 0);
    if (correction && (correction->skip_first > 0 || correction->skip_last > 0))
        report_drf_analysis(ctx, vid, stream.fps, correction->skip_first, correction->skip_last);
}

void report_video_bitstream(ReportContext& ctx, std::span<const VideoStreamEntry> streams, bool complete) {
    // Numbers follow the position in the list, so an entry without a stream still uses up its
    // number, and streams are numbered only in lists of two or more.
    const bool numbered = streams.size() > 1;
    for (size_t i = 0; i < streams.size(); ++i) {
        const VideoStreamEntry& entry = streams[i];
        if (!entry.stream)
            continue;
        report_video_bitstream_stream(ctx, *entry.stream, entry.correction,
                                      numbered ? static_cast<int64_t>(i) + 1 : 0, complete);
    }
}

}  // namespace quarvelin
