// The video streams of an analysis as the report's bitstream, DRF and
// profile sections read them: what the stream queries found for each one and
// its row of credits corrections.
#pragma once

#include "settings/rational.h"
#include "streams/vid.h"

#include <cstdint>
#include <optional>

namespace quarvelin {

// A video stream that the stream queries found: an open video object that
// has had at least one counted feed, the frame rate (25 when the container
// states none) and the picture size the container states.
struct VideoStreamQuery {
    const Vid* vid = nullptr;  // never null in a query that succeeded
    Rational fps{25};
    std::optional<int64_t> width;
    std::optional<int64_t> height;
};

// The frames of one stream to leave out of the quantiser statistics: the
// start and end credits.
struct CreditsCorrection {
    int64_t skip_first = 0;
    int64_t skip_last = 0;
};

// One video stream of the analysis, in stream order.
struct VideoStreamEntry {
    std::optional<VideoStreamQuery> query;  // none: the query failed
    // The stream's correction row; none before a complete analysis.
    std::optional<CreditsCorrection> correction;
};

}  // namespace quarvelin
