#include "ui/credits_window.h"

#include "settings/messages.h"
#include "ui/icons.h"
#include "ui/main_window.h"
#include "ui/report_actions.h"
#include "widgets/geometry.h"
#include "widgets/handlers.h"
#include "widgets/image_button.h"
#include "widgets/message_box.h"
#include "widgets/primitives.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <memory>

namespace quarvelin {

namespace {

constexpr int kMsgCancel = 2;            // "Cancel"
constexpr int kMsgTitle = 76;            // "Set credits position"
constexpr int kMsgStartFrames = 90;      // "Starting video frames to ignore:"
constexpr int kMsgEndFrames = 91;        // "Ending video frames to ignore:"
constexpr int kMsgVideoTrack = 92;       // "Video track"
constexpr int kMsgNumber = 93;           // " nr. "
constexpr int kMsgInvalidData = 94;      // "Invalid data"

using Rows = std::vector<CreditsRow>;

enum class Cell { Start, End };

// The row the combo box shows; nullptr when none is active.
CreditsRow* active_row(Rows& rows, const Widget& combo) {
    std::optional<int> active = combo_box_get_active(combo);
    if (!active || *active < 0 || static_cast<size_t>(*active) >= rows.size())
        return nullptr;
    return &rows[static_cast<size_t>(*active)];
}

// The spin button's value into one cell of the active row. Text typed into
// the button is taken first, as it would be on leaving it.
bool store_spin(Rows& rows, const Widget& combo, const Widget& spin, Cell cell) {
    CreditsRow* row = active_row(rows, combo);
    if (!row || !spin)
        return false;
    std::optional<int64_t> value;
    if (std::optional<Rational> v = spin_button_get_value(spin))
        value = v->to_int64();
    if (!value)
        return false;
    (cell == Cell::Start ? row->skip_first : row->skip_last) = *value;
    return true;
}

// One row of the window: the text, a filler that takes the free width and
// the spin button.
Widget spin_row(const Widget& column, const std::string& text, int64_t max) {
    Widget row = hbox_new(false, 6);
    box_pack_start(column, row, false, false, 0);
    box_pack_start(row, label_new(text), false, false, 0);
    box_pack_start(row, label_new(""), true, true, 0);
    Widget spin = spin_button_new_with_range(Rational(0), Rational(max), Rational(1));
    spin_button_set_numeric(spin, true);
    spin_button_set_wrap(spin, false);
    box_pack_start(row, spin, false, false, 0);
    return spin;
}

}  // namespace

std::optional<int64_t> credits_frame_count(const CorrectionRow& row) {
    if (!row.vid)
        return std::nullopt;
    return static_cast<int64_t>(row.vid->frame_records().size());
}

std::vector<CreditsRow> credits_rows(const std::vector<CorrectionRow>& rows) {
    std::vector<CreditsRow> out;
    out.reserve(rows.size());
    for (const CorrectionRow& row : rows)
        out.push_back({credits_frame_count(row), row.skip_first, row.skip_last});
    return out;
}

int64_t credits_spin_max(const std::vector<CreditsRow>& rows) {
    int64_t most = 0;
    for (const CreditsRow& row : rows)
        most = std::max(most, row.frames.value_or(0));
    return most > 0 ? most - 1 : 0;
}

bool credits_valid(const std::vector<CreditsRow>& rows) {
    return std::all_of(rows.begin(), rows.end(), [](const CreditsRow& row) {
        // Each number is at most the spin buttons' maximum, so the sum
        // cannot overflow.
        return !row.frames ||
               (row.skip_first >= 0 && row.skip_last >= 0 && row.skip_first + row.skip_last < *row.frames);
    });
}

std::string credits_track_label(size_t row) {
    return msg(kMsgVideoTrack) + msg(kMsgNumber) + std::to_string(row + 1);
}

bool gui_credits(AppState& app) {
    if (app.analysis.correction.empty()) {
        widget_grab_focus(app.text);
        return true;
    }
    auto rows = std::make_shared<Rows>(credits_rows(app.analysis.correction));
    const int64_t max = credits_spin_max(*rows);
    // The rows are those of this result; another one (a new analysis) has
    // other streams, even of the same file.
    const uint64_t opened_over = app.analysis.result_id;

    Widget window = window_new();
    if (!window)
        return false;
    if (app.win)
        window_set_transient_for(window, app.win);
    window_set_modal(window, true);
    window_set_title(window, msg(kMsgTitle));
    container_set_border_width(window, 8);

    Widget column = vbox_new(false, 10);
    container_add(window, column);
    Widget start = spin_row(column, msg(kMsgStartFrames), max);
    Widget end = spin_row(column, msg(kMsgEndFrames), max);

    Widget bottom = hbox_new(false, 6);
    box_pack_start(column, bottom, false, false, 0);
    Widget combo = combo_box_new_text();
    for (size_t i = 0; i < rows->size(); ++i)
        combo_box_append_text(combo, credits_track_label(i));
    box_pack_start(bottom, combo, false, false, 0);

    bool ok = bool(connect(combo, "changed", [rows, combo, start, end] {
        CreditsRow* row = active_row(*rows, combo);
        if (!row)
            return false;
        // Copied first: showing the start value stores it back into the row
        // through the spin button's own handler, once that is connected.
        const CreditsRow shown = *row;
        spin_button_set_value(start, Rational(shown.skip_first));
        spin_button_set_value(end, Rational(shown.skip_last));
        return true;
    }));
    combo_box_set_active(combo, 0);

    Widget cancel = gui_image_button(icon_close(), msg(kMsgCancel), [window] {
        gtk_close_win(window);
        return true;
    });
    Widget confirm = gui_image_button(icon_ok(), "Ok", [&app, rows, opened_over, window, combo, start, end] {
        for (const Widget& spin : {start, end})
            if (GtkWidget* s = spin.widget())
                gtk_spin_button_update(GTK_SPIN_BUTTON(s));
        if (!store_spin(*rows, combo, start, Cell::Start) || !store_spin(*rows, combo, end, Cell::End))
            return false;
        std::vector<CorrectionRow>& correction = app.analysis.correction;
        const bool same_analysis = app.analysis.result_id == opened_over && correction.size() == rows->size();
        if (!same_analysis || !credits_valid(*rows)) {
            msg_warning(&window, msg(kMsgInvalidData));
            return false;
        }
        for (size_t i = 0; i < rows->size(); ++i) {
            correction[i].skip_first = (*rows)[i].skip_first;
            correction[i].skip_last = (*rows)[i].skip_last;
        }
        gtk_close_win(window);
        gui_show_report(app);
        return gui_update(app);
    });
    box_pack_end(bottom, cancel, false, false, 0);
    box_pack_end(bottom, confirm, false, false, 0);
    ok &= cancel && confirm;
    ok &= bool(connect(start, "changed", [rows, combo, start] { return store_spin(*rows, combo, start, Cell::Start); }));
    ok &= bool(connect(end, "changed", [rows, combo, end] { return store_spin(*rows, combo, end, Cell::End); }));
    if (!ok) {
        window.close();
        return false;
    }

    widget_show_all(window);
    widget_grab_focus(app.text);
    return true;
}

}  // namespace quarvelin
