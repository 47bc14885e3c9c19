/*
 * Writes the whole report through the emitters, section by section, in a fixed order. report_build
 * writes the file facts and the optional Magic, ID3 and EXIF sections. It then calls the
 * ReportSections hooks for the container, video, audio and bitstream parts, stopping at the first
 * hook that returns false, and adds the relevant-data and x264 blocks between them. The profile
 * hook's result is ignored, and Matroska files add attachments and chapters before the closing
 * signature.
 */
#include "report/report.h"

#include "report/emitters.h"
#include "report/labels.h"
#include "settings/messages.h"
#include "settings/text.h"

#include <algorithm>

namespace quarvelin {

namespace {

bool is_container(const std::optional<FileType>& type) {
    // An empty optional equals none of these types, so an unrecognised format is not a container.
    return type == FileType::Avi || type == FileType::Mkv || type == FileType::Mp4 || type == FileType::Flv;
}

void report_about_file(ReportContext& ctx, const ReportInput& in) {
    report_section(ctx, msg(label::about_file));
    report_field(ctx, msg(label::name), in.short_path);
    report_date(ctx, msg(label::date), in.filetime);
    report_size(ctx, msg(label::size), in.filesize);
    // The driver marks an aborted analysis as not complete, so both notes
    // appear then, this one first.
    if (is_container(in.filetype) && !in.complete)
        report_field(ctx, msg(label::note), msg(label::analysis_not_complete));
    if (in.aborted)
        report_field(ctx, msg(label::note), msg(label::analysis_aborted));
}

// The printed form of a list of values: "[a b c]".
std::string printed_list(const std::vector<std::string>& values) {
    // Values are joined by single blanks; an empty list prints as "[]".
    std::string out = "[";
    for (size_t i = 0; i < values.size(); ++i) {
        if (i)
            out += " ";
        out += values[i];
    }
    return out + "]";
}

// A frame with exactly one value shows it bare; a frame with zero or several values shows them in
// brackets.
void report_id3(ReportContext& ctx, const std::vector<Id3Frame>& frames) {
    report_section(ctx, "ID3 Tags");
    for (const Id3Frame& frame : frames)
        report_field(ctx, str_trim(frame.description),
                     frame.values.size() == 1 ? frame.values.front() : printed_list(frame.values));
}

void report_attachments(ReportContext& ctx, const std::vector<Attachment>& attachments) {
    int64_t n = 0;
    for (const Attachment& a : attachments) {
        ++n;
        std::string title = msg(label::attached_file);
        // Titles carry a number, counting from 1, only when there is more than one attachment.
        if (attachments.size() != 1)
            title += msg(label::nr) + std::to_string(n);
        report_section(ctx, title);
        if (a.description)
            report_field(ctx, msg(label::description), *a.description);
        if (a.file_name)
            report_field(ctx, msg(label::file_name), *a.file_name);
        if (a.mime_type)
            report_field(ctx, "MIME type", *a.mime_type);
        report_size(ctx, msg(label::size), a.size);
        if (a.uid)
            report_field(ctx, "UID", std::to_string(*a.uid));
    }
}

}  // namespace

std::vector<std::string> magic_matches(const std::string& description) {
    static constexpr std::string_view kSeparator = "\\012- ";
    std::vector<std::string> pieces;
    size_t start = 0;
    for (;;) {
        // Example: A, then the separator, then B gives the two pieces A and B; a description
        // without the separator, even an empty one, gives a single piece.
        size_t at = description.find(kSeparator, start);
        if (at == std::string::npos) {
            pieces.push_back(description.substr(start));
            return pieces;
        }
        pieces.push_back(description.substr(start, at - start));
        start = at + kSeparator.size();
    }
}

void report_x264_log(ReportContext& ctx, const X264Log& log) {
    report_section(ctx, "x264 log");
    int64_t total = 0;
    int64_t maximum = 0;
    bool first = true;
    for (const auto& [type, line] : log) {
        // Frame counts come from a text file: keep the sums in range.
        if (__builtin_add_overflow(total, line.frames, &total))
            return;
        maximum = first ? line.frames : std::max(maximum, line.frames);
        first = false;
    }
    // A log whose frames add up to 0 has no percentages and no average:
    // those lines are left out.
    for (const auto& [type, line] : log)
        if (auto bar = report_percent_line(ctx, line.frames, total, maximum))
            report_field(ctx, "frame " + type, *bar);
    Rational weighted;
    // Every type gets its own average QP line. The overall average weights each type by its
    // frames: 10 frames at QP 20 and 30 frames at QP 24 give 920 / 40 = 23.
    for (const auto& [type, line] : log) {
        report_field(ctx, "frame " + type + " avg QP", ctx.round(line.avg_qp));
        weighted += Rational(line.frames) * line.avg_qp;
    }
    if (total != 0)
        report_field(ctx, "Avg QP", ctx.round(weighted / Rational(total)));
}

bool report_build(ReportContext& ctx, const ReportInput& in, ReportSections& sections) {
    // Without a path nothing is written, not even the file section.
    if (in.path.empty())
        return false;
    const ReportSettings& settings = ctx.settings();
    report_about_file(ctx, in);

    if (in.magic && settings.enabled_magic) {
        report_section(ctx, "Magic");
        for (const std::string& match : magic_matches(*in.magic))
            report_field(ctx, msg(label::file_type), match);
    }
    if (!in.id3tag.empty() && settings.enabled_id3tag)
        report_id3(ctx, in.id3tag);
    if (in.exif && settings.enabled_exif)
        report_section(ctx, "EXIF");

    // A failing hook ends the report here; the sections already written stay in the output.
    if (!sections.container(ctx))
        return false;
    report_relevant_data(ctx, in.relevant_video, in.complete);
    if (in.log_x264 && settings.enabled_x264_log)
        report_x264_log(ctx, *in.log_x264);
    if (!sections.video(ctx) || !sections.audio(ctx) || !sections.video_bitstream(ctx))
        return false;
    // A profile check that cannot be made is no reason to lose the rest.
    (void)sections.profile_compliancy(ctx);

    if (in.filetype == FileType::Mkv && settings.enabled_attachments)
        report_attachments(ctx, in.attachments);
    if (in.filetype == FileType::Mkv && settings.enabled_chapters)
        report_editions(ctx, in.editions);
    // The signature is written only when every hook before it, apart from the profile hook,
    // succeeded.
    report_signature(ctx, in.time);
    return true;
}

}  // namespace quarvelin
