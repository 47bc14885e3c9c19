// The report's section about the file as a whole: "Generic infos" with the
// container's facts for AVI, Matroska, MP4 and FLV files and still images,
// or a "Hex dump" of the first bytes of a file no format recognised. A raw
// audio stream has no such section (its facts are in its audio section).
#pragma once

#include "analysis/fileinfo_avi.h"
#include "analysis/fileinfo_mkv.h"
#include "analysis/state.h"
#include "report/context.h"

#include <string>

namespace quarvelin {

// False only when the dumped file could not be closed.
[[nodiscard]] bool report_container(ReportContext& ctx, const AnalysisState& state);

// The "Hex dump" section of the file at path: one line per 16 bytes of the
// first hex_dump_max bytes (at least one line, also for an empty file).
// Only the title when the file cannot be opened; false when it cannot be
// closed.
[[nodiscard]] bool report_hex_dump(ReportContext& ctx, const std::string& path);

// The "Generic infos" lines of an AVI file (without the title).
void report_avi_container(ReportContext& ctx, const FileinfoAvi& f);

// The content-encoding lines of a Matroska track, which its video or audio
// section writes.
void report_content_encodings(ReportContext& ctx, const MkvTrack& track);

// "Track nr. " and n: the name of a track line.
std::string report_track_label(int64_t n);

}  // namespace quarvelin
