// The report of the current analysis: what the report shows of the state,
// and the sections drawn from the walkers' results and the stream objects.
#pragma once

#include "analysis/state.h"
#include "report/report.h"
#include "report/video_streams.h"

#include <vector>

namespace quarvelin {

// The file, the probes, the "Relevant data" stream (the first video stream
// that has a video object, its credits left out) and the x264 log.
ReportInput report_input(const AnalysisState& state);

// Every video stream of the state in stream order, with its credits row
// after a complete analysis.
std::vector<VideoStreamEntry> video_stream_entries(const AnalysisState& state);

// The sections of the state: the container, the video tracks, the audio
// tracks, the video bitstream (with its DRF analysis) and the profile check.
class AnalysisSections final : public ReportSections {
public:
    explicit AnalysisSections(const AnalysisState& state) : state_(state) {}

    [[nodiscard]] bool container(ReportContext& ctx) override;
    [[nodiscard]] bool video(ReportContext& ctx) override;
    [[nodiscard]] bool audio(ReportContext& ctx) override;
    [[nodiscard]] bool video_bitstream(ReportContext& ctx) override;
    [[nodiscard]] bool profile_compliancy(ReportContext& ctx) override;

private:
    const AnalysisState& state_;
};

}  // namespace quarvelin
