// The report of the current analysis: what the report shows of the state,
// and the sections drawn from the walkers' results and the stream objects.
#pragma once

#include "analysis/state.h"
#include "report/report.h"

namespace quarvelin {

// The file, the probes, the "Relevant data" stream (the first video stream
// that has a video object, its credits left out) and the x264 log.
ReportInput report_input(const AnalysisState& state);

// The container, video, audio, bitstream and profile sections of the state.
// Those sections are not written yet: each renders nothing so far.
class AnalysisSections final : public ReportSections {
public:
    explicit AnalysisSections(const AnalysisState& state) : state_(state) {}

private:
    [[maybe_unused]] const AnalysisState& state_;
};

}  // namespace quarvelin
