// Which menu items and toolbar buttons of the main window can be used with
// the analysis that is loaded. Kept apart from GTK: the window only applies
// the answer.
#pragma once

#include "analysis/file_type.h"
#include "analysis/state.h"

#include <cstdint>
#include <optional>

namespace quarvelin {

// What the answer depends on, read from the analysis state.
struct SensitivityInput {
    bool loaded = false;  // a file was analysed (or is named for analysis)
    std::optional<FileType> filetype;
    bool complete = false;
    // After a complete analysis: the first video stream has a usable
    // stream object (the DRF graph needs one).
    bool first_video_complete = false;
    bool correction = false;        // credits to leave out are known
    bool known_audio = false;       // some audio stream's format is known
    int64_t attachments = 0;        // Matroska attachments
    bool subtitles = false;         // a subtitle file is loaded (no analysis makes one yet)
};

struct Sensitivity {
    // File > Save, Save as, Export (BBcode), Export (HTML); Copy > Report,
    // BBcode, HTML; the save and save-as buttons.
    bool save = false;
    bool drf = false;       // Misc > Full analysis/DRF Graph and its button
    bool subtitles = false; // the subtitles button
    bool credits = false;   // Misc > Set credits position
    bool save_audio = false;
    bool save_attachments = false;  // Demux > Save attachment as / in
    friend bool operator==(const Sensitivity&, const Sensitivity&) = default;
};

// The containers whose complete analysis walks every video frame: the
// ones the DRF command analyses again.
bool is_container(std::optional<FileType> type);

Sensitivity sensitivity(const SensitivityInput& in);
SensitivityInput sensitivity_input(const AnalysisState& state);

}  // namespace quarvelin
