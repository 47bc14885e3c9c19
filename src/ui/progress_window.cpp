/*
 * Turns read positions into the progress window's time estimate and percentage, and shows them in
 * a window that GuiProgress builds on the first report. report keeps the time and position of that
 * first report as the base of every later estimate. On each later report it updates the label and
 * bar and drains pending GUI events, so an Abort click is handled between reports. ask_abort sets
 * the aborted flag on the state the window was opened for, and the next report answers it with
 * false. close empties every widget member, so a later report opens a new window with a new base.
 */
#include "ui/progress_window.h"

#include "settings/date.h"
#include "settings/messages.h"
#include "settings/text.h"
#include "ui/icons.h"
#include "widgets/handlers.h"
#include "widgets/image_button.h"
#include "widgets/message_box.h"
#include "widgets/primitives.h"

#include <algorithm>
#include <cstdio>

namespace quarvelin {

namespace {

// floor(x + 1/2): 2.5 gives 3, 2.49 gives 2.
Rational round_half_up(const Rational& x) { return Rational((x + Rational(1, 2)).floor()); }

}  // namespace

std::optional<std::string> progress_remaining_text(const Rational& elapsed, int64_t filesize, int64_t pos,
                                                   int64_t start_pos) {
    if (pos <= start_pos)
        return std::nullopt;
    // Read past the announced size, or a clock that went back: nothing
    // sensible is left to wait for.
    Rational remaining = elapsed * Rational(filesize - std::min(pos, filesize)) / Rational(pos - start_pos);
    // 10 s elapsed, filesize 1000, read from 100 to 300: 10 × 700 / 200 = 35 s, "00:00:35"; a
    // value beyond int64 shows the maximum.
    int64_t seconds = round_half_up(remaining).to_int64().value_or(kProgressTimeMaxSeconds);
    // A negative estimate becomes 0 and a longer one is capped, so the hours field keeps two
    // digits.
    seconds = std::clamp<int64_t>(seconds, 0, kProgressTimeMaxSeconds);
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", static_cast<int>(seconds / 3600),
                  static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
    return std::string(text);
}

std::optional<Rational> progress_fraction(int64_t filesize, int64_t pos) {
    if (filesize <= 0)
        return std::nullopt;
    // A position beyond the size counts as full, a negative one as empty.
    return Rational(std::clamp<int64_t>(pos, 0, filesize), filesize);
}

std::string progress_percent_text(const Rational& fraction) {
    return round_half_up(fraction * Rational(100)).to_string() + "%";
}

bool GuiProgress::report(AnalysisState& state, int64_t position) {
    if (state.aborted)
        return false;
    Rational now = Date::now().unix_seconds();
    // The first report only opens the window; the label keeps kProgressTimeUnknown until a later
    // report has a speed.
    if (!window_) {
        start_time_ = now;
        start_pos_ = position;
        open(state);
    } else if (auto text = progress_remaining_text(now - start_time_,
                                                   state.filesize.value_or(0), position, start_pos_)) {
        label_set_text(time_, *text);
    }
    if (auto fraction = progress_fraction(state.filesize.value_or(0), position)) {
        progress_bar_set_fraction(bar_, *fraction);
        progress_bar_set_text(bar_, progress_percent_text(*fraction));
    }
    gui_drain_events();
    return true;
}

void GuiProgress::open(AnalysisState& state) {
    state_ = &state;
    window_ = window_new();
    if (parent_)
        window_set_transient_for(window_, parent_);
    window_set_modal(window_, true);
    window_set_title(window_, msg(189));
    container_set_border_width(window_, 10);
    window_set_position(window_, GTK_WIN_POS_CENTER);
    // Handled, so the window manager's close button leaves it open.
    (void)connect(window_, "delete-event", [](int) { return true; });

    Widget column = vbox_new(false, 6);
    Widget row = hbox_new(false, 6);
    bar_ = progress_bar_new();
    time_ = label_new(std::string(kProgressTimeUnknown));
    Widget abort = gui_image_button(icon_abort(), msg(190), [this] {
        ask_abort();
        return true;
    });
    box_pack_start(row, bar_, true, true, 0);
    box_pack_start(row, time_, false, false, 0);
    box_pack_start(row, abort, false, false, 0);
    box_pack_start(column, row, false, false, 0);
    container_add(window_, column);
    widget_show_all(window_);
}

void GuiProgress::ask_abort() {
    Rational asked = Date::now().unix_seconds();
    if (msg_ask(&window_, msg(191))) {
        if (state_)
            state_->aborted = true;
    } else {
        // Moves the base forward by the time the question was open: 20 s of waiting shifts
        // start_time_ by 20.
        start_time_ += Date::now().unix_seconds() - asked;
    }
}

void GuiProgress::close() {
    window_.close();
    window_ = Widget();
    bar_ = Widget();
    time_ = Widget();
    state_ = nullptr;
}

void GuiProgress::drain_events() { gui_drain_events(); }

}  // namespace quarvelin
