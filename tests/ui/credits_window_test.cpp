// Misc > Set credits position: the window over the rows of a complete
// analysis, driven as a user drives it.
#include "ui/credits_window.h"

#include "app_fixture.h"
#include "streams/vid.h"
#include "widgets/handlers.h"

#include <gtk/gtk.h>

#include <regex>

using namespace quarvelin;
using quarvelin::test::AppTest;
using quarvelin::test::answer_next_box;
using quarvelin::test::button_labelled;
using quarvelin::test::widgets_where;

namespace {

// A video object of n MPEG-4 P-VOP records, quantiser q.
std::unique_ptr<Vid> film(int64_t n, int64_t q = 4) {
    // Each call appends one record with the same codec, 1 and quantiser q, so the object ends up
    // holding n records. For example, film(1000) gives the 1000 records that the rule checks below
    // count against.
    std::unique_ptr<Vid> vid = Vid::open_unbound();
    for (int64_t i = 0; i < n; ++i)
        vid->add_frame(VidCodec::mpeg4, 1, q);
    return vid;
}

// The fixture's app starts each test with no rows set, so tests either fill
// app.analysis.correction themselves or run a complete parse first.
class CreditsWindowTest : public AppTest {
protected:
    // The open credits window, its two spin buttons and its combo box.
    struct Controls {
        Widget window;
        GtkSpinButton* start = nullptr;
        GtkSpinButton* end = nullptr;
        GtkComboBox* combo = nullptr;
    };
    // If no window opens, the returned Controls keeps null pointers, which is why every caller
    // asserts c.window and c.start before it touches a control.
    Controls open() {
        Controls c;
        EXPECT_TRUE(gui_credits(app));
        c.window = window_titled("Set credits position");
        if (!c.window)
            return c;
        // The spins come back in widget order, so the first one is taken as the start position and
        // the second as the end.
        auto spins = widgets_where(c.window, [](GtkWidget* w) { return GTK_IS_SPIN_BUTTON(w); });
        auto combos = widgets_where(c.window, [](GtkWidget* w) { return GTK_IS_COMBO_BOX(w); });
        EXPECT_EQ(spins.size(), 2u);
        EXPECT_EQ(combos.size(), 1u);
        // The pointers are assigned only when exactly two spins and one combo are found, so an
        // unexpected layout leaves them null rather than binding the wrong widget.
        if (spins.size() == 2 && combos.size() == 1) {
            c.start = GTK_SPIN_BUTTON(spins[0]);
            c.end = GTK_SPIN_BUTTON(spins[1]);
            c.combo = GTK_COMBO_BOX(combos[0]);
        }
        return c;
    }
    static void set(GtkSpinButton* spin, double v) { gtk_spin_button_set_value(spin, v); }
    // Clicks Ok; the text of the box it showed, if any.
    std::string click_ok(const Controls& c, GtkWindow** box_parent = nullptr) {
        std::string box;
        // The answer is armed before the click because the box opens inside the click handler; if
        // no box appears, the returned text stays empty.
        answer_next_box(box, box_parent);
        gtk_button_clicked(GTK_BUTTON(button_labelled(c.window, "Ok")));
        // Draining lets the window's destruction run before the caller tests c.window.
        gui_drain_events();
        return box;
    }
};

}  // namespace

// A row is valid while skip_first + skip_last stays below its own frame count. For example, 500 +
// 499 = 999 < 1000 passes, but 500 + 500 = 1000 fails. With 10 + 10 of 1000 but 5 + 5 = 10 of ten,
// one bad row fails the whole set, and rows with no video object are skipped.
TEST(CreditsRules, FrameRecordsBoundThePositions) {
    auto thousand = film(1000);
    auto ten = film(10);
    using Rows = std::vector<CorrectionRow>;
    struct Case {
        const char* what;
        Rows rows;
        bool valid;
    } cases[] = {
        {"500 + 499 of 1000", {{thousand.get(), 500, 499}}, true},
        {"500 + 500 of 1000", {{thousand.get(), 500, 500}}, false},
        {"0 + 999 of 1000", {{thousand.get(), 0, 999}}, true},
        {"999 + 0 of 1000", {{thousand.get(), 999, 0}}, true},
        {"every row is checked", {{thousand.get(), 10, 10}, {ten.get(), 5, 5}}, false},
        {"the short track within its own frames", {{thousand.get(), 500, 400}, {ten.get(), 4, 5}}, true},
        {"a row without a video object is not checked", {{nullptr, 5000, 5000}}, true},
        {"no rows", {}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(credits_valid(credits_rows(c.rows)), c.valid) << c.what;

    // The spin maximum is the largest frame count among the rows minus one, with null rows
    // ignored. The floor is 0, so an empty video or null-only rows give 0, not -1.
    EXPECT_EQ(credits_spin_max(credits_rows(Rows{{thousand.get(), 0, 0}})), 999);
    EXPECT_EQ(credits_spin_max(credits_rows(Rows{{ten.get(), 0, 0}, {thousand.get(), 0, 0}, {nullptr, 0, 0}})), 999);
    EXPECT_EQ(credits_spin_max(credits_rows(Rows{{nullptr, 0, 0}})), 0);
    auto none = film(0);
    EXPECT_EQ(credits_spin_max(credits_rows(Rows{{none.get(), 0, 0}})), 0);
    // Track labels count from 1 even though row indexes start at 0.
    EXPECT_EQ(credits_track_label(0), "Video track nr. 1");
}

// gui_credits still reports true here, but with no complete analysis it shows nothing.
TEST_F(CreditsWindowTest, BeforeACompleteAnalysisNoWindowOpens) {
    EXPECT_TRUE(gui_credits(app));
    EXPECT_FALSE(window_titled("Set credits position"));
}

TEST_F(CreditsWindowTest, AThousandFrameTrack) {
    auto vid = film(1000);
    app.analysis.correction = {{vid.get(), 0, 0}};
    Controls c = open();
    ASSERT_TRUE(c.window && c.start);
    GtkWindow* window = GTK_WINDOW(c.window.widget());
    EXPECT_TRUE(gtk_window_get_modal(window));
    EXPECT_EQ(gtk_window_get_transient_for(window), GTK_WINDOW(app.win.widget()));
    // The values start at -1 so that a range never written would show up as a failure.
    double lo = -1, hi = -1;
    gtk_spin_button_get_range(c.start, &lo, &hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 999);
    gtk_spin_button_get_range(c.end, &lo, &hi);
    EXPECT_EQ(hi, 999);

    // 500 and 500 leave no frame: refused over the window, which stays.
    set(c.start, 500);
    set(c.end, 500);
    // The refusal box must be parented to the credits window, and the stored rows must keep 0 and
    // 0.
    GtkWindow* parent = nullptr;
    EXPECT_EQ(click_ok(c, &parent), "Invalid data");
    EXPECT_EQ(parent, window);
    ASSERT_TRUE(c.window);
    EXPECT_EQ(app.analysis.correction[0].skip_first, 0);
    EXPECT_EQ(app.analysis.correction[0].skip_last, 0);

    // 500 and 499 leave one.
    set(c.end, 499);
    EXPECT_EQ(click_ok(c), "");
    // c.window tests false once the window has been destroyed.
    EXPECT_FALSE(c.window);
    EXPECT_EQ(app.analysis.correction[0].skip_first, 500);
    EXPECT_EQ(app.analysis.correction[0].skip_last, 499);
}

TEST_F(CreditsWindowTest, CancelAndClosingKeepTheRows) {
    auto vid = film(100);
    app.analysis.correction = {{vid.get(), 7, 8}};
    // The first pass closes with Cancel and the second with the title bar's delete event. In both,
    // the edit of start to 20 is dropped, so the reopened window shows 7 and 8 again.
    for (bool title_bar : {false, true}) {
        Controls c = open();
        ASSERT_TRUE(c.window && c.start);
        EXPECT_EQ(gtk_spin_button_get_value_as_int(c.start), 7);
        EXPECT_EQ(gtk_spin_button_get_value_as_int(c.end), 8);
        set(c.start, 20);
        if (title_bar)
            quarvelin::test::send_delete_event(c.window.widget());
        else
            gtk_button_clicked(GTK_BUTTON(button_labelled(c.window, "Cancel")));
        gui_drain_events();
        EXPECT_FALSE(c.window);
        EXPECT_EQ(app.analysis.correction[0].skip_first, 7);
        EXPECT_EQ(app.analysis.correction[0].skip_last, 8);
    }
}

// Each combo entry keeps its own unsaved spin values inside the window, and nothing reaches the
// rows until Ok. The range follows the longest track: 200 frames gives 199.
TEST_F(CreditsWindowTest, EachTrackKeepsItsEditedValues) {
    auto first = film(100), second = film(200);
    app.analysis.correction = {{first.get(), 1, 2}, {second.get(), 3, 4}};
    Controls c = open();
    ASSERT_TRUE(c.window && c.combo);
    double lo, hi;
    gtk_spin_button_get_range(c.start, &lo, &hi);
    EXPECT_EQ(hi, 199);  // the longest track
    set(c.start, 10);
    set(c.end, 11);
    gtk_combo_box_set_active(c.combo, 1);
    EXPECT_EQ(gtk_spin_button_get_value_as_int(c.start), 3);
    EXPECT_EQ(gtk_spin_button_get_value_as_int(c.end), 4);
    set(c.end, 150);
    gtk_combo_box_set_active(c.combo, 0);
    EXPECT_EQ(gtk_spin_button_get_value_as_int(c.start), 10);
    EXPECT_EQ(gtk_spin_button_get_value_as_int(c.end), 11);
    // The second track's 3 + 150 fit its 200 frames, though not the first's.
    EXPECT_EQ(click_ok(c), "");
    ASSERT_EQ(app.analysis.correction.size(), 2u);
    EXPECT_EQ(app.analysis.correction[0].skip_first, 10);
    EXPECT_EQ(app.analysis.correction[0].skip_last, 11);
    EXPECT_EQ(app.analysis.correction[1].skip_first, 3);
    EXPECT_EQ(app.analysis.correction[1].skip_last, 150);
}

TEST_F(CreditsWindowTest, TheReportFollowsTheNewPositions) {
    app.analysis.path = std::string(QUARVELIN_FIXTURES) + "/avi_mpeg4_mp3.avi";
    ASSERT_TRUE(gui_parse_file(app, true));
    ASSERT_EQ(app.analysis.correction.size(), 1u);
    // A complete parse proposes the rows, and this short fixture gets 0 and 0.
    const CorrectionRow proposed = app.analysis.correction[0];
    ASSERT_TRUE(proposed.vid);
    EXPECT_EQ(proposed.skip_first, 0);  // too short for credits
    EXPECT_EQ(proposed.skip_last, 0);
    const auto& records = proposed.vid->frame_records();
    ASSERT_GT(records.size(), 8u);
    // fed is the frame count that the report's end position is measured from, taken as 0 when
    // length() is empty.
    const int64_t fed = proposed.vid->length().value_or(0);

    Controls c = open();
    ASSERT_TRUE(c.window && c.start);
    set(c.start, 3);
    set(c.end, 5);
    EXPECT_EQ(click_ok(c), "");
    EXPECT_FALSE(c.window);

    const std::string report = report_text();
    // 3 frames at 25 fps end at 0.12 s; the closing credits begin 5 frames
    // before the end of the fed frames.
    EXPECT_NE(report.find("DRF analysis (corrected)"), std::string::npos) << report;
    // (The long field name is cut to the name column.)
    EXPECT_TRUE(std::regex_search(report, std::regex("\nEnd of start credits ti\\.\\.\\. +00:00:00 \\(0\\.12 s\\) - ignored frames: 3\n")))
        << report;
    // The end credits start at fed - 5 frames, divided by 25 fps, printed by Rational's to_string.
    std::string end_time = Rational(fed - 5, 25).to_string();
    EXPECT_NE(report.find("\nEnd credits time position   00:00:01 (" + end_time + " s) - ignored frames: 5\n"),
              std::string::npos)
        << end_time << "\n" << report;

    // The corrected average is the mean quantiser of the frames that remain.
    int64_t sum = 0, n = 0;
    // This recomputes the average over records 3 up to size - 6, so the 3 skipped at the start and
    // the 5 at the end are left out. Only records of type 3 or below are counted, as the report
    // does.
    for (size_t i = 3; i < records.size() - 5; ++i)
        if (records[i].type <= 3) {
            sum += records[i].quant;
            ++n;
        }
    ASSERT_GT(n, 0);
    // Matching is limited to the text from the corrected heading up to "Profile compliancy", so
    // lines from the uncorrected section cannot match.
    std::string corrected = report.substr(report.find("DRF analysis (corrected)"));
    corrected = corrected.substr(0, corrected.find("Profile compliancy"));
    std::smatch m;
    ASSERT_TRUE(std::regex_search(corrected, m, std::regex("average DRF +([0-9.]+)\n"))) << corrected;
    // The report's figure is compared with the exact mean sum / n rounded to 6 decimals.
    EXPECT_EQ(Rational::parse(m[1].str()), num_round_decimals(Rational(sum, n), 6));
    // The distribution lines count the remaining frames.
    int64_t counted = 0;
    // The numbers on all the DRF<, DRF= and DRF> bucket lines are summed and must equal n, the
    // count of remaining frames.
    std::regex bucket("\nDRF[<=>][0-9]+ +([0-9]+) \\(");
    for (auto it = std::sregex_iterator(corrected.begin(), corrected.end(), bucket); it != std::sregex_iterator(); ++it)
        counted += std::stoll((*it)[1].str());
    EXPECT_EQ(counted, n) << corrected;
}
