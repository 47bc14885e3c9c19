// The video streams of an analysis as the report's bitstream, DRF and
// profile sections read them: what the stream queries found for each one and
// its row of credits corrections.
#pragma once

#include "analysis/state.h"
#include "analysis/stream_queries.h"

#include <optional>

namespace quarvelin {

// One video stream of the analysis, in stream order.
struct VideoStreamEntry {
    std::optional<VideoStream> stream;  // none: the stream query failed
    // The stream's correction row; none before a complete analysis.
    std::optional<CorrectionRow> correction;
};

}  // namespace quarvelin
