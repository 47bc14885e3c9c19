/*
 * Turns an AnalysisState into what the report shows. report_input copies the file fields, the size
 * and DRF totals of the first video stream that has an object, the x264 log and, for Matroska, the
 * attachments and the editions with their chapter trees. video_stream_entries pairs each video
 * stream with its correction row by index, and relevant_video, the video-bitstream section and the
 * profile section all build from it. AnalysisSections keeps only a reference to the state, so the
 * state must outlive it.
 */
#include "report/analysis_input.h"

#include "analysis/ebml.h"
#include "analysis/stream_queries.h"
#include "report/audio_section.h"
#include "report/container_section.h"
#include "report/drf_section.h"
#include "report/profile_section.h"
#include "report/video_bitstream_section.h"
#include "report/video_track_section.h"

namespace quarvelin {
namespace {

// Takes the first entry that has a stream and skips entries without one. If there is none, the
// result is a default RelevantVideo.
RelevantVideo relevant_video(const std::vector<VideoStreamEntry>& streams) {
    RelevantVideo relevant;
    for (const VideoStreamEntry& entry : streams) {
        if (!entry.stream)
            continue;
        relevant.width = entry.stream->width;
        relevant.height = entry.stream->height;
        // With no correction row, a default CorrectionRow supplies the skip counts handed to
        // vid_drf_totals.
        const CorrectionRow skip = entry.correction.value_or(CorrectionRow{});
        relevant.drf = vid_drf_totals(*entry.stream->vid, skip.skip_first, skip.skip_last);
        break;
    }
    return relevant;
}

// The chapter tree as the chapters section shows it. The walker bounds the
// nesting it reads; the depth here keeps the copy bounded all the same.
std::vector<ChapterAtom> report_chapter_atoms(const std::vector<MkvChapterAtom>& atoms, int depth) {
    std::vector<ChapterAtom> out;
    // Atoms start at depth 0, so only the levels 0 through kMkvMaxChapterDepth − 1 are copied. A
    // deeper subtree becomes an empty children list.
    if (depth >= kMkvMaxChapterDepth)
        return out;
    out.reserve(atoms.size());
    for (const MkvChapterAtom& a : atoms) {
        ChapterAtom atom;
        atom.start = a.start;
        atom.end = a.end;
        for (const MkvChapterDisplay& d : a.displays)
            atom.displays.push_back(ChapterDisplay{d.title, d.language, d.country});
        atom.children = report_chapter_atoms(a.children, depth + 1);
        out.push_back(std::move(atom));
    }
    return out;
}

void add_matroska(ReportInput& in, const FileinfoMkv& f) {
    for (const MkvAttachment& a : f.attachments)
        in.attachments.push_back(Attachment{a.description, a.file_name, a.mime_type,
                                            a.data ? std::optional<int64_t>(a.data->size) : std::nullopt, a.uid});
    for (const MkvEdition& e : f.editions)
        in.editions.push_back(Edition{e.uid, e.hidden, e.is_default, e.ordered, report_chapter_atoms(e.chapters, 0)});
}

}  // namespace

std::vector<VideoStreamEntry> video_stream_entries(const AnalysisState& state) {
    std::vector<VideoStreamEntry> entries;
    // Correction rows are matched to streams by index. When there are fewer rows than streams, the
    // later streams get no correction.
    for (int64_t n = 0; n < state.video; ++n) {
        VideoStreamEntry entry;
        entry.stream = stream_video(state, n);
        if (static_cast<size_t>(n) < state.correction.size())
            entry.correction = state.correction[static_cast<size_t>(n)];
        entries.push_back(std::move(entry));
    }
    return entries;
}

ReportInput report_input(const AnalysisState& state) {
    ReportInput in;
    // A missing path is reported as an empty string.
    in.path = state.path.value_or("");
    in.short_path = state.short_path.value_or("");
    in.filetime = state.filetime;
    in.filesize = state.filesize;
    in.filetype = state.filetype();
    in.complete = state.complete;
    in.aborted = state.aborted;
    in.magic = state.magic;
    if (state.id3tag)
        in.id3tag = *state.id3tag;
    in.relevant_video = relevant_video(video_stream_entries(state));
    in.log_x264 = state.log_x264;
    // Only Matroska adds attachments and editions here; other containers add none.
    if (const auto* mkv = std::get_if<FileinfoMkv>(&state.fileinfo))
        add_matroska(in, *mkv);
    in.time = state.time;
    return in;
}

bool AnalysisSections::container(ReportContext& ctx) { return report_container(ctx, state_); }
bool AnalysisSections::video(ReportContext& ctx) { return report_video(ctx, state_); }
bool AnalysisSections::audio(ReportContext& ctx) { return report_audio(ctx, state_); }

bool AnalysisSections::video_bitstream(ReportContext& ctx) {
    // Always reports success, whatever is written. Each section call rebuilds the entries from the
    // state.
    report_video_bitstream(ctx, video_stream_entries(state_), state_.complete);
    return true;
}

bool AnalysisSections::profile_compliancy(ReportContext& ctx) {
    return report_profile_compliancy(ctx, video_stream_entries(state_), state_.complete);
}

}  // namespace quarvelin
