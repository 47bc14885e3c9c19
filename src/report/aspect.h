// The pixel aspect ratio a video bitstream states: the MPEG-4 Part 2
// aspect_ratio_info of the video object layer or the H.264
// aspect_ratio_idc of the first sequence parameter set, as an exact ratio.
#pragma once

#include "settings/rational.h"
#include "streams/vid.h"

#include <cstdint>
#include <optional>

namespace quarvelin {

// The ratio of an aspect code; 255 takes the explicit par_width /
// par_height. The table is the H.264 one for every codec, so the MPEG-4
// codes 6..14 (reserved there) get the H.264 ratios; code 15 is 3:2 only
// for H.264 and means "explicit" (as 255) for the other codecs. Missing
// codes, unknown codes and an explicit ratio with a 0 give 1.
Rational pixel_aspect_of_code(std::optional<int64_t> code, bool h264, std::optional<int64_t> par_width,
                              std::optional<int64_t> par_height);

// The pixel aspect ratio of the stream; 1 without a video object.
Rational report_pixel_aspect(const Vid* vid);

}  // namespace quarvelin
