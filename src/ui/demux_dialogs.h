// The Demux menu's dialogs: "Save audio track as..." (one audio track of the
// analysed file into a file of its own, by a complete analysis of its own)
// and the two attachment dialogs of Matroska files, "Save attachment as..."
// and "Save attachments in...". The files are written by analysis/demux.h;
// these build the dialogs, ask and tell.
#pragma once

#include "analysis/demux.h"
#include "analysis/stream_queries.h"
#include "ui/app_state.h"
#include "widgets/widget.h"

#include <string>
#include <vector>

namespace quarvelin {

bool gui_save_audio_as(AppState& app);
bool gui_save_attachment_as(AppState& app);
bool gui_save_attachments_in(AppState& app);

// The combo box rows: "Audio track", with " nr. <n>" when there is more
// than one, then " (<format>)"; "Attachment", with " nr. <i>" likewise.
std::string audio_track_row(const AudioTrack& track, size_t tracks);
std::string attachment_row(int64_t index, size_t attachments);
// The name proposed for a track: the analysed file's with its extension
// made "<n>.<format in lower case>" (/films/movie.avi, track 2 in AC3:
// /films/movie.2.ac3).
std::string audio_track_file_name(const std::string& path, const AudioTrack& track);
// The name proposed for attachment index (from 1): its safe name in the
// analysed file's folder (the current one when the path has no folder).
std::string attachment_file_name(const std::string& path, const std::vector<AttachmentPlace>& attachments,
                                 int64_t index);

}  // namespace quarvelin
