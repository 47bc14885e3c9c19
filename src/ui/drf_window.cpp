/*
 * Builds and runs the DRF graph window for one video stream. A single DrfWindow holds the graph
 * source, fps, profile table, magnification and every widget, and each signal handler keeps it
 * alive through a shared pointer. The slider's value is the current frame: search and Goto only
 * move the slider, and its "value-changed" calls graph_changed, which repaints the quantiser graph
 * and the lower graph and refreshes both labels. The lower combo picks the lower graph, either
 * frame sizes with an averaging interval and magnifier or the buffer simulation with a profile,
 * and shows that option's frame while hiding the other. bottom_graph_changed draws the lower
 * legend before it repaints, so it runs once when the window is opened and again on every combo
 * change.
 */
#include "ui/drf_window.h"

#include "report/drf_legend.h"
#include "settings/messages.h"
#include "streams/credits.h"
#include "ui/icons.h"
#include "widgets/image_button.h"
#include "widgets/image_widgets.h"
#include "widgets/primitives.h"

#include <gtk/gtk.h>

#include <algorithm>

namespace quarvelin {

namespace {

// Rows of the lower combo, in the order they are appended: frame sizes first, then the buffer
// (VBV) simulation.
constexpr int kBottomFrameSize = 0;
constexpr int kBottomVbv = 1;
constexpr int kSinglePress = 4;  // GDK_BUTTON_PRESS; double and triple presses differ
// From 1, ninety-five steps of 1/5 land exactly on 20, so the ">=" check in magnify never lets the
// value pass 20.
const Rational kMagnificationStep(1, 5);
const Rational kMaxMagnification(20);

// Floors the value before converting it, so 3.7 gives 3 and -0.5 gives -1. An empty value, or one
// outside int64, gives 0.
int64_t integer_of(const std::optional<Rational>& v) {
    if (!v)
        return 0;
    return Rational(v->floor()).to_int64().value_or(0);
}

Widget framed(const std::string& label, const Widget& child) {
    Widget frame = frame_new(label);
    container_add(frame, child);
    return frame;
}

// Two spin buttons from 0 to max side by side, at 0 and at max.
Widget range_spins(int64_t max, Widget& low, Widget& high) {
    Widget box = hbox_new(true, 6);
    container_set_border_width(box, 6);
    low = spin_button_new_with_range(Rational(0), Rational(max), Rational(1));
    high = spin_button_new_with_range(Rational(0), Rational(max), Rational(1));
    for (const Widget* spin : {&low, &high}) {
        spin_button_set_numeric(*spin, true);
        spin_button_set_wrap(*spin, false);
        box_pack_start(box, *spin, true, true, 0);
    }
    // Both spins start out covering the whole range, so a search with untouched spins excludes no
    // frame.
    spin_button_set_value(low, Rational(0));
    spin_button_set_value(high, Rational(max));
    return box;
}

Widget icon_button(const Pix& icon) {
    Widget button = button_new();
    container_add(button, image_new_from_pix(icon));
    return button;
}

// Copies a legend into its widget; false when the legend could not be made.
bool show_legend(const Widget& image, std::optional<Pix> legend) {
    if (!legend)
        return false;
    image_set_pix(image, *legend);
    return true;
}

}  // namespace

int64_t DrfWindow::frame() const {
    // The last record index, or 0 when there are no records. The slider may reach 1 with a single
    // frame, and the clamp brings that back to 0.
    const int64_t last = std::max<int64_t>(source.frame_count() - 1, 0);
    return std::clamp<int64_t>(integer_of(range_get_value(slider)), 0, last);
}

void DrfWindow::set_frame(int64_t frame) const {
    // Out-of-range requests are dropped. With no frames every request is dropped.
    if (frame < 0 || frame >= source.frame_count())
        return;
    // Setting the slider fires its "value-changed" handler, so this call also redraws the window.
    range_set_value(slider, Rational(frame));
}

const ProfileEntry* DrfWindow::profile() const {
    const int64_t rows = static_cast<int64_t>(profiles.size());
    // A combo with no active row counts as -1 and falls back to the default row.
    int64_t row = combo_box_get_active(profile_combo).value_or(-1);
    if (row < 0 || row >= rows)
        row = kDefaultProfileRow;
    // With three profiles and no active row, the default row is used if it is below 3. If the
    // table is too short even for that, the result is nullptr and no buffer graph is drawn.
    return row < rows ? &profiles[static_cast<size_t>(row)] : nullptr;
}

bool DrfWindow::graph_changed() {
    const int64_t f = frame();
    // The quantiser graph is painted on every call, whatever the lower combo shows.
    if (auto pixels = image_pixels(top_graph)) {
        (void)drf_paint_quant(source, *pixels, f);
        image_redraw(top_graph);
    }
    // Any row other than the two known ones paints nothing below, but the image is still redrawn.
    const int row = combo_box_get_active(bottom_combo).value_or(-1);
    auto bottom = image_pixels(bottom_graph);
    if (row == kBottomFrameSize) {
        widget_hide(profile_frame);
        widget_show(avg_frame);
        // The frame-size graph uses the current zoom and the averaging interval from the averaging
        // spin.
        if (bottom)
            (void)drf_paint_size(source, *bottom, f, magnification.to_double(), integer_of(spin_button_get_value(avg_spin)));
    } else if (row == kBottomVbv) {
        widget_hide(avg_frame);
        widget_show(profile_frame);
        const ProfileEntry* p = profile();
        if (bottom && p)
            (void)drf_paint_vbv(source, *bottom, f, p->buffer_size, p->buffer_init, p->max_rate, fps.to_double());
    }
    image_redraw(bottom_graph);
    label_set_text(time_label, drf_time_text(f, fps));
    // When there is no info text for the frame, the line is emptied.
    label_set_text(info_label, drf_info_text(source, f, magnification).value_or(""));
    return true;
}

bool DrfWindow::bottom_graph_changed() {
    const int row = combo_box_get_active(bottom_combo).value_or(-1);
    // The legend gets the source only for frame sizes, and nullptr for the buffer graph. If no
    // legend can be made, the graphs are not repainted and false is returned.
    if (!show_legend(bottom_legend, drf_draw_legend(row == kBottomFrameSize ? &source : nullptr, magnification)))
        return false;
    return graph_changed();
}

bool DrfWindow::magnify(const ButtonEvent& event) {
    // Only single presses count, and only while the frame-size graph is shown.
    if (event.type != kSinglePress || combo_box_get_active(bottom_combo).value_or(-1) != kBottomFrameSize)
        return false;
    switch (event.button) {
    // Left button zooms in, middle resets to 1 and right zooms out by 1/5, never below 1. A press
    // that would change nothing returns false without redrawing.
    case 1:
        if (magnification >= kMaxMagnification)
            return false;
        magnification += kMagnificationStep;
        break;
    case 2:
        if (magnification == Rational(1))
            return false;
        magnification = Rational(1);
        break;
    case 3:
        if (magnification <= Rational(1))
            return false;
        magnification -= kMagnificationStep;
        break;
    // Other buttons leave the zoom as it is, but they still redraw the legend and graph.
    default:
        break;
    }
    if (!show_legend(bottom_legend, drf_draw_legend(&source, magnification)))
        return false;
    return graph_changed();
}

bool DrfWindow::search(bool forward) const {
    FrameSearch s;
    // The search starts from the frame at the graphs' left edge, with both ranges and the
    // averaging interval taken from the spins.
    s.from = frame();
    s.quant_lo = integer_of(spin_button_get_value(drf_min));
    s.quant_hi = integer_of(spin_button_get_value(drf_max));
    s.size_lo = integer_of(spin_button_get_value(size_min));
    s.size_hi = integer_of(spin_button_get_value(size_max));
    s.window = integer_of(spin_button_get_value(avg_spin));
    // Row 0 is the combo's first entry and leaves the type unset. Rows 1 to 5 become types 0 to 4,
    // in the order of the names appended below.
    const int row = combo_box_get_active(type_combo).value_or(0);
    if (row > 0)
        s.type = row - 1;
    if (!source.vid())
        return false;
    // vid_search receives the negation of forward.
    auto found = vid_search(!forward, *source.vid(), s);
    // A hit past the last frame record is treated as no hit.
    if (!found || *found >= source.frame_count())
        return false;
    // The slider's "value-changed" redraws the window.
    set_frame(*found);
    return true;
}

bool DrfWindow::go_to() const {
    // A frame typed outside the records is ignored by set_frame.
    set_frame(integer_of(spin_button_get_value(goto_spin)));
    return false;  // as an idle callback: run once
}

bool DrfWindow::average_changed() {
    // Only the lower image is repainted, as a frame-size graph, so changing the interval leaves
    // the labels and quantiser graph untouched.
    if (auto bottom = image_pixels(bottom_graph)) {
        (void)drf_paint_size(source, *bottom, frame(), magnification.to_double(),
                             integer_of(spin_button_get_value(avg_spin)));
        image_redraw(bottom_graph);
    }
    return false;  // as an idle callback: run once
}

std::shared_ptr<DrfWindow> drf_window_open(AppState& app, const VideoStream& stream) {
    // Without frame records or settings, nothing is built at all.
    if (!stream.vid || !app.settings)
        return nullptr;
    auto w = std::make_shared<DrfWindow>(*stream.vid);
    w->fps = stream.fps;
    // Profiles come from the settings, or the built-in table when the settings have none.
    w->profiles = app.settings->get_profiles().value_or(default_profiles());
    const bool h264 = w->source.h264();
    const int64_t frames = w->source.frame_count();
    const int64_t last = std::max<int64_t>(frames - 1, 0);
    // The largest frame size sets the upper end of both size spins.
    const int64_t largest = w->source.largest_frame_size();

    w->window = window_new();
    Widget& window = w->window;
    // The window is made transient only when a main window exists.
    if (app.win)
        window_set_transient_for(window, app.win);
    window_set_modal(window, true);
    window_set_resizable(window, false);
    window_set_title(window, msg(54));
    container_set_border_width(window, 8);
    Widget column = vbox_new(false, 6);
    container_add(window, column);

    // Row 1: the quantiser legend and graph.
    Widget row1 = hbox_new(false, 4);
    // When no quantiser legend can be made, the graph stands alone in the row.
    if (auto legend = drf_quant_legend(h264))
        box_pack_start(row1, image_new_from_pix(*legend), false, false, 0);
    w->top_graph = image_new_blank(kDrfGraphWidth, kDrfGraphHeight);
    box_pack_start(row1, w->top_graph, false, false, 0);
    box_pack_start(column, row1, true, false, 0);

    // Row 2: the time and the frame slider over the records the graphs draw.
    Widget row2 = hbox_new(false, 6);
    w->time_label = label_new("");
    // GTK wants a scale longer than one value; a single frame still reads
    // as frame 0 (frame() keeps to the records).
    w->slider = hscale_new_with_range(Rational(0), Rational(std::max<int64_t>(last, 1)), Rational(1));
    box_pack_start(row2, w->time_label, false, false, 0);
    box_pack_start(row2, w->slider, true, true, 0);
    box_pack_start(column, row2, false, false, 0);

    // Row 3: the lower legend and graph, which takes the magnifier's clicks.
    Widget row3 = hbox_new(false, 4);
    w->bottom_legend = image_new_blank(kDrfLegendWidth, kDrfGraphHeight);
    w->bottom_events = event_box_new();
    w->bottom_graph = image_new_blank(kDrfGraphWidth, kDrfGraphHeight);
    container_add(w->bottom_events, w->bottom_graph);
    box_pack_start(row3, w->bottom_legend, false, false, 0);
    box_pack_start(row3, w->bottom_events, false, false, 0);
    box_pack_start(column, row3, true, false, 0);

    // Row 4: the search.
    Widget search = hbox_new(false, 6);
    container_set_border_width(search, 6);
    // The quantiser range is 0 to 51 for H.264 and 0 to 31 otherwise.
    box_pack_start(search, framed("DRF range", range_spins(h264 ? 51 : 31, w->drf_min, w->drf_max)), false, false, 0);
    box_pack_start(search, framed(msg(56), range_spins(largest, w->size_min, w->size_max)), false, false, 0);
    Widget type_box = hbox_new(false, 0);
    container_set_border_width(type_box, 4);
    w->type_combo = combo_box_new_text();
    combo_box_append_text(w->type_combo, msg(58));
    // The fifth name in each list is search type 4. See the row mapping in search.
    static const char* const kMpeg4Types[] = {"I-VOPs", "P-VOPs", "B-VOPs", "S-VOPs", "N-VOPs"};
    static const char* const kH264Types[] = {"P-slices", "B-slices", "I-slices", "SP-slices", "SI-slices"};
    for (const char* name : h264 ? kH264Types : kMpeg4Types)
        combo_box_append_text(w->type_combo, name);
    combo_box_set_active(w->type_combo, 0);
    box_pack_start(type_box, w->type_combo, true, true, 0);
    box_pack_start(search, framed(msg(57), type_box), false, false, 0);
    Widget prev_next = hbox_new(true, 0);
    container_set_border_width(prev_next, 6);
    w->prev_button = icon_button(icon_left());
    w->next_button = icon_button(icon_right());
    box_pack_start(prev_next, w->prev_button, false, false, 0);
    box_pack_start(prev_next, w->next_button, false, false, 0);
    box_pack_start(search, framed(msg(59), prev_next), false, false, 0);
    box_pack_start(column, framed(msg(55), search), false, false, 0);

    // Row 5: Goto, the lower graph's choice, its averaging and its profile.
    Widget row5 = hbox_new(false, 6);
    Widget goto_box = hbox_new(false, 6);
    container_set_border_width(goto_box, 6);
    // Goto accepts frame numbers from 0 to the last record.
    w->goto_spin = spin_button_new_with_range(Rational(0), Rational(last), Rational(1));
    spin_button_set_value(w->goto_spin, Rational(0));
    w->goto_button = icon_button(icon_goto());
    box_pack_start(goto_box, w->goto_spin, true, true, 0);
    box_pack_start(goto_box, w->goto_button, false, false, 0);
    box_pack_start(row5, framed("Goto", goto_box), false, false, 0);
    Widget bottom_box = hbox_new(false, 0);
    container_set_border_width(bottom_box, 4);
    w->bottom_combo = combo_box_new_text();
    combo_box_append_text(w->bottom_combo, msg(61));
    combo_box_append_text(w->bottom_combo, msg(62));
    combo_box_set_active(w->bottom_combo, kBottomFrameSize);
    box_pack_start(bottom_box, w->bottom_combo, true, true, 0);
    box_pack_start(row5, framed(msg(60), bottom_box), false, false, 0);
    Widget avg_box = hbox_new(false, 0);
    container_set_border_width(avg_box, 6);
    // The averaging interval runs from 0 to 300 and starts at 0.
    w->avg_spin = spin_button_new_with_range(Rational(0), Rational(300), Rational(1));
    spin_button_set_value(w->avg_spin, Rational(0));
    box_pack_start(avg_box, w->avg_spin, true, true, 0);
    w->avg_frame = framed("Avg int", avg_box);
    box_pack_start(row5, w->avg_frame, false, false, 0);
    Widget profile_box = hbox_new(false, 0);
    container_set_border_width(profile_box, 4);
    w->profile_combo = combo_box_new_text();
    for (const ProfileEntry& p : w->profiles)
        combo_box_append_text(w->profile_combo, p.name);
    const int64_t chosen = app.settings->get_integer("profile").value_or(kDefaultProfileRow);
    const int64_t rows = static_cast<int64_t>(w->profiles.size());
    // The saved "profile" row is used when it lies in the table. Otherwise the default row is
    // used, or 0 when that is out of range too. For example, with two profiles, a saved 5 and a
    // default of 3, row 0 is chosen.
    const int64_t active = chosen >= 0 && chosen < rows ? chosen : (kDefaultProfileRow < rows ? kDefaultProfileRow : 0);
    combo_box_set_active(w->profile_combo, static_cast<int>(active));
    box_pack_start(profile_box, w->profile_combo, true, true, 0);
    w->profile_frame = framed(msg(63), profile_box);
    box_pack_start(row5, w->profile_frame, false, false, 0);
    box_pack_start(column, row5, false, false, 0);

    // Row 6: the frame's line and Close.
    Widget row6 = hbox_new(false, 0);
    w->info_label = label_new("");
    box_pack_start(row6, w->info_label, false, false, 0);
    // Close captures only a copy of the window widget, not the shared state.
    Widget handle = window;
    w->close_button = gui_image_button(icon_close(), msg(52), [handle] {
        handle.close();
        return true;
    });
    box_pack_end(row6, w->close_button, false, false, 0);
    box_pack_start(column, row6, false, false, 0);

    // Each handler holds the window's state, which so lives until GTK
    // destroys the widgets and frees the handlers.
    // An idle call may come after the window was destroyed (and the stream
    // objects with the analysis that replaced them): it then does nothing.
    std::shared_ptr<DrfWindow> s = w;
    (void)connect(w->goto_spin, "activate", [s] {
        (void)idle_add([s] { return s->window ? s->go_to() : false; });
        // Enter in the Goto spin only queues go_to for the idle loop and reports the key as
        // handled.
        return true;
    });
    (void)connect(w->goto_button, "clicked", [s] { return s->go_to(); });
    (void)connect(w->avg_spin, "activate", [s] {
        (void)idle_add([s] { return s->window ? s->average_changed() : false; });
        // Same as for Goto: the repaint is deferred to an idle call, and the activation is
        // reported as handled.
        return true;
    });
    (void)connect(w->avg_spin, "changed", [s] { return s->average_changed(); });
    (void)connect(w->prev_button, "clicked", [s] { return s->search(false); });
    (void)connect(w->next_button, "clicked", [s] { return s->search(true); });
    (void)connect(w->slider, "value-changed", [s] { return s->graph_changed(); });
    (void)connect(w->bottom_combo, "changed", [s] { return s->bottom_graph_changed(); });
    (void)connect(w->profile_combo, "changed", [s] { return s->graph_changed(); });
    (void)connect(w->bottom_events, "button-press-event", [s](const ButtonEvent& e) { return s->magnify(e); });

    window_set_position(window, GTK_WIN_POS_CENTER);
    widget_show_all(window);
    // show_all also shows both option frames. Both are hidden here, then bottom_graph_changed
    // shows the one the combo's row 0 selects and paints the first view.
    widget_hide(w->avg_frame);
    widget_hide(w->profile_frame);
    (void)w->bottom_graph_changed();
    // The window is returned even if the first legend or paint failed.
    return w;
}

bool gui_drf_window(AppState& app) {
    // Stream 0 of the complete analysis is the first video stream.
    auto stream = stream_video_complete(app.analysis, 0);
    if (!stream)
        return false;
    auto window = drf_window_open(app, *stream);
    if (!window)
        return false;
    // Only the window widget is kept in the application state. The DrfWindow itself lives on
    // through its handlers.
    app.drf_window = window->window;
    return true;
}

}  // namespace quarvelin
