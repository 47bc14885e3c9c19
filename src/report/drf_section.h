// The "DRF analysis" section: the quantisers of one video stream after a
// complete analysis, over all its frames or with the credits left out.
#pragma once

#include "report/context.h"
#include "report/relevant_data.h"
#include "settings/rational.h"
#include "streams/vid.h"

#include <cstdint>
#include <optional>

namespace quarvelin {

// The codec whose quantisers the statistics understand; none for a video
// object that has not recognised its bitstream.
std::optional<DrfCodec> vid_drf_codec(const Vid& vid);

// The quantiser totals of the counted frame types (I, P, B and S-VOPs;
// P, B, I, SP and SI slices) with the first skip_first and the last
// skip_last frame records left out. None when the codec is not known or a
// skip is negative.
std::optional<DrfTotals> vid_drf_totals(const Vid& vid, int64_t skip_first, int64_t skip_last);

// The section, titled as corrected unless both skips are 0. Nothing at all
// when no frame of a counted type remains. fps places the credits on the
// time line; without a positive rate those positions are left out.
void report_drf_analysis(ReportContext& ctx, const Vid& vid, const Rational& fps, int64_t skip_first,
                         int64_t skip_last);

}  // namespace quarvelin
