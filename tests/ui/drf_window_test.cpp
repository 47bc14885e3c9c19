// The DRF graph window over a complete analysis of an ffmpeg MPEG-4 AVI
// encoded at a fixed quantiser of 6 (tests/fixtures/make_drf.sh): the bars
// the window shows are the painter's, and the search, Goto and the
// magnifier move the slider and the graphs as a user would see.
#include "ui/drf_window.h"

#include "app_fixture.h"
#include "report/drf_legend.h"
#include "ui/analysis_run.h"
#include "ui/open_file.h"
#include "widgets/image_widgets.h"
#include "widgets/primitives.h"

#include <gtk/gtk.h>

#include <cstring>
#include <fstream>
#include <sstream>

using namespace quarvelin;
using quarvelin::test::AppTest;

namespace {

struct Packet {
    uint32_t size;  // of the picture: from its VOP start code on
    bool key;
};

// ffprobe's packets of the fixture, in stream order, less the stream
// headers before the VOP start code.
std::vector<Packet> expected_packets() {
    std::ifstream in(std::string(QUARVELIN_FIXTURES) + "/drf_mpeg4_q6.expected");
    std::vector<Packet> out;
    std::string word, flag;
    int index;
    uint32_t size, vop_offset;
    while (in >> word >> index >> size >> flag >> vop_offset)
        out.push_back({size - vop_offset, flag == "K"});
    return out;
}

class DrfWindowTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        app.analysis.path = std::string(QUARVELIN_FIXTURES) + "/drf_mpeg4_q6.avi";
    }

    // The complete analysis and the window over its first video stream.
    void open_window() {
        ASSERT_TRUE(gui_parse_file(app, true));
        auto stream = stream_video_complete(app.analysis, 0);
        ASSERT_TRUE(stream);
        window_ = drf_window_open(app, *stream);
        ASSERT_TRUE(window_);
        gui_drain_events();
    }

    // A copy of a graph's pixels.
    static Pix pixels_of(const Widget& image) {
        auto view = image_pixels(image);
        EXPECT_TRUE(view);
        return *Pix::copy_of_rgba(view->width, view->height, view->data);
    }
    // What the painter draws for the same stream into a picture of the
    // graph's size.
    template <class Paint>
    Pix painted(Paint paint) {
        Pix pix = *pix_blank(kDrfGraphWidth, kDrfGraphHeight);
        EXPECT_TRUE(paint(window_->source, rgba_view(pix)));
        return pix;
    }

    int64_t slider() const { return window_->frame(); }
    std::string info() const { return gtk_label_get_text(GTK_LABEL(window_->info_label.widget())); }
    std::string time() const { return gtk_label_get_text(GTK_LABEL(window_->time_label.widget())); }
    void click(const Widget& button) {
        gtk_button_clicked(GTK_BUTTON(button.widget()));
        gui_drain_events();
    }
    // A press of a mouse button on the lower graph, through GTK's event
    // dispatch.
    bool press(int button, GdkEventType type = GDK_BUTTON_PRESS) {
        GtkWidget* box = window_->bottom_events.widget();
        GdkEvent* event = gdk_event_new(type);
        event->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(box)));
        event->button.button = static_cast<guint>(button);
        event->button.x = 10;
        event->button.y = 10;
        const gboolean handled = gtk_widget_event(box, event);
        gdk_event_free(event);
        gui_drain_events();
        return handled;
    }

    std::shared_ptr<DrfWindow> window_;
};

// Column c's colour at the bottom row and the top row of its bar.
std::pair<std::string, uint32_t> bar(const Pix& pix, uint32_t c) {
    const uint8_t* bottom = pix.row(kDrfGraphHeight - 1) + c * 4;
    auto name = [](const uint8_t* p) -> std::string {
        if (p[0] == 255 && p[1] == 255 && p[2] == 255)
            return "white";
        if (p[0] == 0 && p[1] == 0 && p[2] == 0)
            return "black";
        if (p[0] == 204 && p[1] == 187 && p[2] == 0)
            return "yellow";
        return "other";
    };
    const std::string colour = name(bottom);
    if (colour == "white")
        return {colour, kDrfGraphHeight};
    uint32_t top = kDrfGraphHeight - 1;
    while (top > 0 && std::memcmp(pix.row(top - 1) + c * 4, bottom, 3) == 0)
        --top;
    return {colour, top};
}

}  // namespace

TEST_F(DrfWindowTest, TheFirstActivationAnalysesTheSecondOpens) {
    gui_parse_file_quiet(app);
    ASSERT_FALSE(app.analysis.complete);
    (void)gui_drf(app);
    EXPECT_TRUE(app.analysis.complete);
    EXPECT_FALSE(app.drf_window);
    (void)gui_drf(app);
    ASSERT_TRUE(app.drf_window);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(app.drf_window.widget())), "DRF graph");
    EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(app.drf_window.widget())));
    // A new analysis closes the window: it draws from the objects the
    // analysis replaces.
    gui_parse_file_quiet(app);
    gui_drain_events();
    EXPECT_FALSE(app.drf_window);
}

TEST_F(DrfWindowTest, TheCompleteAnalysisKeepsTheAttachedLog) {
    gui_parse_file_quiet(app);
    X264Log log;
    log["I"] = X264LogLine{3, Rational(6), 1000};
    app.analysis.log_x264 = log;
    (void)gui_drf(app);
    ASSERT_TRUE(app.analysis.complete);
    EXPECT_EQ(app.analysis.log_x264, log);
}

// Nothing to draw: no file, or a quick analysis of a file that is no
// container (a complete analysis would add nothing to it).
TEST_F(DrfWindowTest, NothingHappensWithoutAContainer) {
    const struct {
        const char* file;  // nullptr: no file analysed
    } cases[] = {{nullptr}, {"/audio/ac3_20.ac3"}, {"/image/baseline.jpg"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file ? c.file : "no file");
        app.analysis = AnalysisState{};
        if (c.file) {
            app.analysis.path = std::string(QUARVELIN_FIXTURES) + c.file;
            gui_parse_file_quiet(app);
            ASSERT_TRUE(app.analysis.path);
        }
        EXPECT_FALSE(gui_drf(app));
        EXPECT_FALSE(app.analysis.complete);
        EXPECT_FALSE(app.drf_window);
    }
}

TEST_F(DrfWindowTest, BarsAreThePaintersAtTheFixedQuantiser) {
    open_window();
    const auto packets = expected_packets();
    ASSERT_EQ(packets.size(), 60u);
    const auto records = window_->source.records();
    ASSERT_EQ(records.size(), packets.size());
    Pix top = pixels_of(window_->top_graph);
    for (uint32_t c = 0; c < kDrfGraphWidth; ++c) {
        if (c < packets.size()) {
            EXPECT_EQ(records[c].size, packets[c].size) << "frame " << c;
            // Quantiser 6 is yellow up to row 179 - floor(180 x 6 / 18) =
            // 119; the key frames are black.
            EXPECT_EQ(bar(top, c), std::make_pair(std::string(packets[c].key ? "black" : "yellow"), 119u))
                << "column " << c;
        } else {
            EXPECT_EQ(bar(top, c).first, "white") << "column " << c;
        }
    }
    EXPECT_TRUE(top == painted([](DrfGraphSource& s, const RgbaView& v) { return drf_paint_quant(s, v, 0); }));
    Pix bottom = pixels_of(window_->bottom_graph);
    EXPECT_TRUE(bottom == painted([](DrfGraphSource& s, const RgbaView& v) { return drf_paint_size(s, v, 0, 1, 0); }));
    EXPECT_EQ(bar(bottom, 0).first, "black");
    const int64_t scale = (11 * window_->source.largest_frame_size() + 5) / 10;
    EXPECT_EQ(int64_t{bar(bottom, 0).second}, 179 - 180 * int64_t{packets[0].size} / scale);
    EXPECT_EQ(time(), "00:00:00");
    EXPECT_EQ(info(), "Type: I - q: 6 - size: " + std::to_string(packets[0].size));
}

TEST_F(DrfWindowTest, SliderGotoAndSearch) {
    open_window();
    const auto packets = expected_packets();
    std::vector<int64_t> keys;
    for (size_t i = 0; i < packets.size(); ++i)
        if (packets[i].key)
            keys.push_back(static_cast<int64_t>(i));
    ASSERT_EQ(keys.size(), 3u);

    // Goto: the button at once, Enter in the field from an idle callback.
    spin_button_set_value(window_->goto_spin, Rational(30));
    click(window_->goto_button);
    EXPECT_EQ(slider(), 30);
    EXPECT_EQ(time(), "00:00:01");
    EXPECT_NE(info().find(" - q: 6 - size: " + std::to_string(packets[30].size)), std::string::npos) << info();
    Pix top = pixels_of(window_->top_graph);
    EXPECT_TRUE(top == painted([](DrfGraphSource& s, const RgbaView& v) { return drf_paint_quant(s, v, 30); }));
    EXPECT_EQ(bar(top, 29).first, "yellow");  // frame 59, the last
    EXPECT_EQ(bar(top, 30).first, "white");
    spin_button_set_value(window_->goto_spin, Rational(59));
    gtk_widget_activate(window_->goto_spin.widget());
    gui_drain_events();
    EXPECT_EQ(slider(), 59);
    // The field cannot name a frame beyond the records the graph draws.
    spin_button_set_value(window_->goto_spin, Rational(1000));
    click(window_->goto_button);
    EXPECT_EQ(slider(), 59);

    // I-VOPs forward and backward from the slider's frame (itself not
    // tested).
    combo_box_set_active(window_->type_combo, 1);
    window_->set_frame(0);
    click(window_->next_button);
    EXPECT_EQ(slider(), keys[1]);
    click(window_->next_button);
    EXPECT_EQ(slider(), keys[2]);
    click(window_->next_button);  // none later: nothing changes
    EXPECT_EQ(slider(), keys[2]);
    click(window_->prev_button);
    EXPECT_EQ(slider(), keys[1]);
    EXPECT_EQ(info().substr(0, 7), "Type: I");
    // Any type with a quantiser range that 6 misses.
    combo_box_set_active(window_->type_combo, 0);
    spin_button_set_value(window_->drf_min, Rational(7));
    click(window_->next_button);
    EXPECT_EQ(slider(), keys[1]);
    // By size: the frames at least as large as the first key frame are
    // the key frames.
    spin_button_set_value(window_->drf_min, Rational(0));
    spin_button_set_value(window_->size_min, Rational(std::min({packets[keys[0]].size, packets[keys[1]].size,
                                                                packets[keys[2]].size})));
    window_->set_frame(0);
    click(window_->next_button);
    EXPECT_EQ(slider(), keys[1]);
}

TEST_F(DrfWindowTest, Magnifier) {
    open_window();
    auto paint_size = [this](double magnification) {
        return painted([magnification](DrfGraphSource& s, const RgbaView& v) {
            return drf_paint_size(s, v, 0, magnification, 0);
        });
    };
    EXPECT_FALSE(press(3));  // right button at 1: nothing
    EXPECT_FALSE(press(2));  // middle button at 1: nothing
    EXPECT_EQ(info().find("mag"), std::string::npos);
    EXPECT_TRUE(press(1));
    EXPECT_EQ(window_->magnification, Rational(6, 5));
    EXPECT_NE(info().find(" - mag: 1.2"), std::string::npos);
    EXPECT_TRUE(pixels_of(window_->bottom_graph) == paint_size(1.2));
    EXPECT_FALSE(press(1, GDK_2BUTTON_PRESS));  // double clicks do not count
    EXPECT_EQ(window_->magnification, Rational(6, 5));
    for (int i = 0; i < 100; ++i)
        (void)press(1);
    EXPECT_EQ(window_->magnification, Rational(20));
    EXPECT_FALSE(press(1));
    EXPECT_TRUE(press(3));
    EXPECT_EQ(window_->magnification, Rational(99, 5));
    EXPECT_NE(info().find(" - mag: 19.8"), std::string::npos);
    EXPECT_TRUE(press(2));
    EXPECT_EQ(window_->magnification, Rational(1));
    EXPECT_TRUE(pixels_of(window_->bottom_graph) == paint_size(1));
    // Not while the buffer graph is shown.
    combo_box_set_active(window_->bottom_combo, 1);
    gui_drain_events();
    EXPECT_FALSE(press(1));
    EXPECT_EQ(window_->magnification, Rational(1));
}

TEST_F(DrfWindowTest, BufferGraphAndAveraging) {
    // A profile number outside the table falls back to the default row.
    ASSERT_TRUE(settings_->cfg_set("profile", SettingValue(int64_t{99})));
    open_window();
    EXPECT_EQ(combo_box_get_active(window_->profile_combo), kDefaultProfileRow);
    EXPECT_FALSE(gtk_widget_get_visible(window_->profile_frame.widget()));
    EXPECT_TRUE(gtk_widget_get_visible(window_->avg_frame.widget()));

    spin_button_set_value(window_->avg_spin, Rational(3));
    gui_drain_events();
    EXPECT_TRUE(pixels_of(window_->bottom_graph) ==
                painted([](DrfGraphSource& s, const RgbaView& v) { return drf_paint_size(s, v, 0, 1, 3); }));

    combo_box_set_active(window_->bottom_combo, 1);
    gui_drain_events();
    EXPECT_TRUE(gtk_widget_get_visible(window_->profile_frame.widget()));
    EXPECT_FALSE(gtk_widget_get_visible(window_->avg_frame.widget()));
    const ProfileEntry& p = window_->profiles.at(kDefaultProfileRow);
    EXPECT_TRUE(pixels_of(window_->bottom_graph) == painted([&p](DrfGraphSource& s, const RgbaView& v) {
                    return drf_paint_vbv(s, v, 0, p.buffer_size, p.buffer_init, p.max_rate, 25);
                }));
    // The lower legend is empty and transparent for the buffer graph.
    Pix legend = pixels_of(window_->bottom_legend);
    bool any_opaque = false;
    for (uint64_t i = 0; i < legend.pixel_count(); ++i)
        any_opaque |= legend.data()[i * 4 + 3] != 0;
    EXPECT_FALSE(any_opaque);
    // Another profile redraws it.
    combo_box_set_active(window_->profile_combo, 0);
    gui_drain_events();
    const ProfileEntry& first = window_->profiles.at(0);
    EXPECT_TRUE(pixels_of(window_->bottom_graph) == painted([&first](DrfGraphSource& s, const RgbaView& v) {
                    return drf_paint_vbv(s, v, 0, first.buffer_size, first.buffer_init, first.max_rate, 25);
                }));
}

TEST_F(DrfWindowTest, CloseButton) {
    open_window();
    Widget window = window_->window;
    click(window_->close_button);
    EXPECT_FALSE(window);
}
