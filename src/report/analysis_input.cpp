#include "report/analysis_input.h"

#include "analysis/stream_queries.h"

namespace quarvelin {
namespace {

std::optional<DrfCodec> drf_codec(VidCodec codec) {
    switch (codec) {
        case VidCodec::mpeg4:
            return DrfCodec::Mpeg4Part2;
        case VidCodec::msmpeg4:
            return DrfCodec::MsMpeg4;
        case VidCodec::h264:
            return DrfCodec::H264;
        default:
            return std::nullopt;
    }
}

// The quantiser totals of the counted frame types with the credits left out.
DrfTotals drf_totals(const Vid& vid, DrfCodec codec, int64_t skip_first, int64_t skip_last) {
    DrfTotals totals{codec, {}};
    const int last_type = codec == DrfCodec::H264 ? 4 : 3;
    for (int type = 0; type <= last_type; ++type)
        totals.types.push_back({vid.type_count(type, skip_first, skip_last).value_or(0),
                                vid.type_quant_sum(type, skip_first, skip_last).value_or(0),
                                vid.type_quant_sumsq(type, skip_first, skip_last).value_or(0)});
    return totals;
}

RelevantVideo relevant_video(const AnalysisState& state) {
    RelevantVideo relevant;
    for (int64_t n = 0; n < state.video; ++n) {
        auto stream = stream_video(state, n);
        if (!stream)
            continue;
        relevant.width = stream->width;
        relevant.height = stream->height;
        CorrectionRow row;
        if (static_cast<size_t>(n) < state.correction.size())
            row = state.correction[static_cast<size_t>(n)];
        if (auto codec = drf_codec(stream->vid->codec()))
            relevant.drf = drf_totals(*stream->vid, *codec, row.skip_first, row.skip_last);
        break;
    }
    return relevant;
}

}  // namespace

ReportInput report_input(const AnalysisState& state) {
    ReportInput in;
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
    in.relevant_video = relevant_video(state);
    in.log_x264 = state.log_x264;
    in.time = state.time;
    return in;
}

}  // namespace quarvelin
