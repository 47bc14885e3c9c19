// The DRF graph window: the quantiser of every frame above, the frame sizes
// or a decoder-buffer simulation below, a slider over the frames, a search
// by quantiser, size and type, a field for going to a frame, the averaging
// interval of the sizes and a magnifier (mouse buttons on the lower graph).
#pragma once

#include "analysis/stream_queries.h"
#include "report/drf_graph.h"
#include "settings/rational.h"
#include "settings/settings.h"
#include "ui/app_state.h"
#include "widgets/handlers.h"
#include "widgets/widget.h"

#include <memory>

namespace quarvelin {

// Everything the window's handlers share. It lives as long as the window:
// each handler holds it, and GTK frees the handlers with their widgets.
struct DrfWindow {
    explicit DrfWindow(const Vid& vid) : source(vid) {}

    DrfGraphSource source;
    Rational fps;
    ProfileTable profiles;
    Rational magnification{1};  // 1, 6/5, 7/5 ... 20

    Widget window;
    Widget top_graph, bottom_graph, bottom_legend, bottom_events;
    Widget slider, time_label, info_label;
    Widget drf_min, drf_max, size_min, size_max, type_combo, prev_button, next_button;
    Widget goto_spin, goto_button, bottom_combo, avg_frame, avg_spin, profile_frame, profile_combo;
    Widget close_button;

    // The frame at the graphs' left edge: the slider's value, within the
    // frame records.
    int64_t frame() const;
    void set_frame(int64_t frame) const;
    // The profile the buffer graph uses: the combo's row, or the default
    // row when that lies outside the table; nullptr for an empty table.
    const ProfileEntry* profile() const;

    // The handlers.
    bool graph_changed();         // both graphs and both labels
    bool bottom_graph_changed();  // the lower legend, then graph_changed
    bool magnify(const ButtonEvent& event);
    bool search(bool forward) const;
    bool go_to() const;
    bool average_changed();  // the frame-size graph with the new interval
};

// Builds and shows the window over the main window for the stream; nullptr
// when it could not be built (what was built stays, as GTK made it).
std::shared_ptr<DrfWindow> drf_window_open(AppState& app, const VideoStream& stream);

// Misc > Full analysis/DRF Graph once the complete analysis has run: the
// window for the first video stream. False when there is none or the
// window could not be built.
bool gui_drf_window(AppState& app);

}  // namespace quarvelin
