// The "Video track" sections: per video stream, what the container records
// about it (codec, resolution, the frame, pixel and display aspect ratios,
// frame rate, bit rate, size) and, after a complete analysis, what follows
// from the frames counted (duration, bit rate, the bits-per-pixel figure
// "Qf") and, for AVI files, the key-frame statistics of the index.
//
// Every ratio whose divisor comes from the file (a height, a width, a frame
// rate, a key-frame count, a vprp aspect of 0) leaves its line out instead
// of showing an undefined value.
#pragma once

#include "analysis/fileinfo_avi.h"
#include "analysis/state.h"
#include "report/context.h"

namespace quarvelin {

// The lines of AVI video stream i (from 1) without the title.
void report_avi_video_track(ReportContext& ctx, const FileinfoAvi& f, int64_t i);

[[nodiscard]] bool report_video(ReportContext& ctx, const AnalysisState& state);

}  // namespace quarvelin
