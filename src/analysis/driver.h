// The analysis driver: releases the previous result, probes the file type,
// ID3 tags and EXIF data, then tries the formats in a fixed order (AVI,
// Matroska, MP4, FLV, raw audio stream, still image) until one recognises the
// file, and records the result in the state. After a complete analysis it
// proposes the credits to leave out of each video stream's statistics, and
// beside an H.264 file it attaches the x264 log it finds.
//
// An ordinary analysis parses only the beginning of the video streams; a
// complete one parses everything (each walker decides what that means).
#pragma once

#include "analysis/messages_out.h"
#include "analysis/progress.h"
#include "analysis/state.h"
#include "settings/settings.h"

#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quarvelin {

// What an analysis needs around its state.
struct AnalysisServices {
    Settings& settings;
    AnalysisProgress& progress;
    MessageOut& messages;
};

// Analyses state.path. Fails only when the file cannot be opened (a warning
// "<path>: file not found"; the previous result stays and path returns to
// the last analysed file) or the final store of the setting "path" fails. A
// file that no format recognises, a damaged file and an abort are no
// failures: the state records what was found.
[[nodiscard]] bool parse_file(AnalysisState& state, bool complete, AnalysisServices& services);
// The ordinary analysis for callers that show no error of their own.
void parse_file_quiet(AnalysisState& state, AnalysisServices& services);
// Releases the result and its stream objects (the audio extraction does
// this after flushing its track; the next analysis does it first).
inline void parse_run_cleaner(AnalysisState& state) { state.reset_result(); }

// ---- The attempts, for the walkers that plug into the table. ----

// What an attempt is given. The file is open for reading; the state gives
// the mode (complete, audio_demux, audio_fpout, filesize) and is where an
// abort shows (aborted).
struct AttemptInput {
    AnalysisState& state;
    std::FILE* file;
    const std::string& path;
    Settings& settings;
    AnalysisProgress& progress;
};

// A recognised file. The driver commits it to the state; an attempt that
// fails returns nothing and so leaves nothing behind.
struct Recognised {
    Fileinfo fileinfo;
    int64_t video = 0;
    int64_t audio = 0;
    Aud* extraction = nullptr;  // audio_aud: the stream object writing the extracted track
};

enum class AttemptStart {
    // Skipped after an abort and when the file cannot be rewound.
    rewound,
    // Tried even after an abort, from where the file stands; the walker
    // positions itself.
    as_is,
    // Tried even after an abort; rewound first unless aborted (a failing
    // rewind is no reason to skip it).
    rewound_if_not_aborted,
    // Skipped after an abort; reads the file by its path.
    not_aborted,
};

struct FormatAttempt {
    std::string_view name;
    AttemptStart start;
    std::optional<Recognised> (*run)(AttemptInput&);
};

// The formats in the order they are tried.
std::span<const FormatAttempt> format_attempts();

// The raw-audio attempt: the file as one MPEG audio, AC3 or DTS stream, fed
// in blocks of this size.
constexpr int64_t kRawAudioBlock = 131072;
std::optional<Recognised> attempt_raw_audio(AttemptInput& in);

// The x264 log in folder (ending in "/") that describes its encodes: "x264
// 2nd pass.log" when it reads as one, else "x264.log".
std::optional<X264Log> find_x264_log(const std::string& folder);

}  // namespace quarvelin
