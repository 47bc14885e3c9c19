// The "Audio track" sections: per audio stream, what the container declares
// about it, then what the audio stream object found in the stream itself
// (the lines marked "(bs)", for bitstream). For AVI files the declared bit
// rate and sampling frequency are left out when the bitstream confirms them.
#pragma once

#include "analysis/fileinfo_avi.h"
#include "analysis/state.h"
#include "report/context.h"
#include "streams/audio.h"

#include <cstdint>
#include <string_view>

namespace quarvelin {

// Every audio stream's section; it always renders.
[[nodiscard]] bool report_audio(ReportContext& ctx, const AnalysisState& state);

// The lines of AVI audio track k (from 1) without the title. A track the
// AVI reader holds no index of (it refused the file, the track comes after
// the eight it keeps, or it read a damaged header list otherwise) gets its
// lines from the stream header and the stream object alone, without the
// chunk count and stream size of the index.
void report_avi_audio_track(ReportContext& ctx, const FileinfoAvi& f, int64_t k, bool complete);

// The "(bs)" lines of one stream object; nothing for none or while its
// format is unknown. A stream opened with its format that has found no
// frame yet gets only "Frames (bs)" (0), and only with complete.
// complete: every frame of the stream was parsed; chunked: the stream was
// fed in container chunks (not a raw audio file).
void report_audio_bitstream(ReportContext& ctx, const Aud* aud, bool complete, bool chunked);

// The name of a WAVE format tag, "???" for a tag not in the table.
std::string_view wave_format_name(int64_t tag);

}  // namespace quarvelin
