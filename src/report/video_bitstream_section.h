// The "Video bitstream" section of every video stream whose video object
// recognised its codec: the bitstream type, the encoder's user data, the
// MPEG-4 video object layer or the H.264 parameter sets and, after a
// complete analysis, the frame counts by type, the B-VOP runs, the warp
// points and the DRF analysis (plain and corrected by the credits).
#pragma once

#include "report/context.h"
#include "report/video_streams.h"
#include "streams/vid.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace quarvelin {

// The names of the frame types, by type index; none outside the table.
std::optional<std::string_view> report_vop_name(int type);    // MPEG-4: I, P, B, S, N-VOPs
std::optional<std::string_view> report_slice_name(int type);  // H.264: slice_type mod 5
// The names of MPEG-4 aspect_ratio_info 0..15.
std::optional<std::string_view> report_mpeg4_aspect_name(int64_t code);

// One stream's section; number is shown after the title when above 0 (the
// analysis has several video streams). Nothing for a codec that is not
// recognised.
void report_video_bitstream_stream(ReportContext& ctx, const VideoStream& stream,
                                   const std::optional<CorrectionRow>& correction, int64_t number, bool complete);

// The sections of all video streams, numbered in stream order when there
// are several; a stream whose query failed is passed over but keeps its
// number.
void report_video_bitstream(ReportContext& ctx, std::span<const VideoStreamEntry> streams, bool complete);

}  // namespace quarvelin
