// Misc > Set credits position: the frames at the start and at the end of
// each video track that the quantiser statistics leave out, as proposed
// after a complete analysis, edited by the user.
#pragma once

#include "analysis/state.h"
#include "ui/app_state.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quarvelin {

// The frames a row's numbers count: its video object's frame records, the
// records the DRF statistics leave out from either end. nullopt for a row
// without a video object.
std::optional<int64_t> credits_frame_count(const CorrectionRow& row);

// What the window edits of one row. The frame count is read from the video
// object when the window opens: the objects belong to the analysis, which
// the window must not reach into once that is replaced.
struct CreditsRow {
    std::optional<int64_t> frames;  // nullopt: the row has no video object
    int64_t skip_first = 0;
    int64_t skip_last = 0;
};
std::vector<CreditsRow> credits_rows(const std::vector<CorrectionRow>& rows);
// The highest number either spin button offers: one less than the most
// frames of any track, 0 without any.
int64_t credits_spin_max(const std::vector<CreditsRow>& rows);
// Whether every row with a video object leaves at least one frame: start +
// end below its frame count. Rows without one are not checked.
bool credits_valid(const std::vector<CreditsRow>& rows);
// "Video track nr. 1" for row 0, in the current language.
std::string credits_track_label(size_t row);

// The menu command: without a complete analysis only gives the report view
// the focus; otherwise opens the modal window over a working copy of the
// rows, whose numbers replace the analysis's only when Ok finds them valid
// (the report is then drawn again and the menus updated). Ok refuses with
// "Invalid data" when the analysis the window was opened over has been
// replaced meanwhile.
bool gui_credits(AppState& app);

}  // namespace quarvelin
