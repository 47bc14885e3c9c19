// The Preferences window over a real main window and a settings file on
// disk, driven as a user would drive it: widgets changed, Ok and Cancel
// clicked, boxes answered from a timer while they run their own loops.
#include "ui/preferences.h"

#include "../widgets/gtk_env.h"
#include "settings/db.h"
#include "settings/messages.h"
#include "ui/analysis_run.h"
#include "ui/main_window.h"
#include "ui/report_actions.h"
#include "widgets/handlers.h"
#include "widgets/primitives.h"
#include "widgets/text_view.h"

#include <gtk/gtk.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sstream>

using namespace quarvelin;
using quarvelin::test::GtkTest;

namespace {

// Returns an empty string for a window without a title, so callers can compare titles without a
// null check.
std::string window_title(GtkWidget* window) {
    const gchar* title = gtk_window_get_title(GTK_WINDOW(window));
    return title ? title : "";
}

// Answers every message box that shows, and the one-line input dialog with
// the text given, recording what they said.
class Answerer {
public:
    // The state lives in a shared_ptr that the timer callback holds a copy of, because the
    // callback can still fire after this object is gone; it then sees active cleared and returns
    // false, which ends the timer.
    explicit Answerer(int response, std::optional<std::string> line = std::nullopt,
                      std::function<void()> on_box = {})
        : state_(std::make_shared<State>()) {
        state_->response = response;
        state_->line = std::move(line);
        state_->on_box = std::move(on_box);
        std::shared_ptr<State> state = state_;
        (void)timeout_add(Rational(1, 50), [state] {
            if (!state->active)
                return false;
            // Message boxes are checked before input windows; the box's "text" property is
            // recorded before on_box runs and before the response, so on_box sees the box still
            // open.
            for (const Widget& w : live_dialogs().entries())
                if (gtk_widget_get_visible(w.widget())) {
                    gchar* text = nullptr;
                    g_object_get(w.object(), "text", &text, nullptr);
                    state->texts.push_back(text ? text : "");
                    g_free(text);
                    if (state->on_box)
                        state->on_box();
                    gtk_dialog_response(GTK_DIALOG(w.widget()), state->response);
                    return true;
                }
            for (const Widget& w : live_windows().entries()) {
                GtkWidget* win = w.widget();
                // The input window is only filled when a line was given and the window's title is
                // msg(1); anything else is skipped.
                if (!win || !gtk_widget_get_visible(win) || !state->line ||
                    window_title(win) != msg(1))
                    continue;
                GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(win));
                if (!focus || !GTK_IS_ENTRY(focus))
                    continue;
                // "input" is recorded in place of the dialog's text, so a test can see that the
                // input came before any box that follows it.
                state->texts.push_back("input");
                gtk_entry_set_text(GTK_ENTRY(focus), state->line->c_str());
                gtk_widget_activate(focus);
                return true;
            }
            return true;
        });
    }
    // Clearing active stops the timer at its next tick; texts stay readable through the shared
    // state.
    ~Answerer() { state_->active = false; }
    const std::vector<std::string>& texts() const { return state_->texts; }

private:
    struct State {
        bool active = true;
        int response = GTK_RESPONSE_OK;
        std::optional<std::string> line;
        std::function<void()> on_box;
        std::vector<std::string> texts;
    };
    std::shared_ptr<State> state_;
};

// Uppercase hex of each byte, matching what SQLite's hex() returns, so rows() can be compared with
// it; for example "26" gives "3236".
std::string hex(std::string_view s) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

class PreferencesTest : public GtkTest {
protected:
    void SetUp() override {
        GtkTest::SetUp();
        // mkdtemp replaces the trailing XXXXXX in place, so the buffer then holds the created
        // folder's name.
        char folder_template[] = "/tmp/quarvelin-preferences-XXXXXX";
        ASSERT_NE(mkdtemp(folder_template), nullptr);
        folder = folder_template;
        // The language is saved here and restored in TearDown; English is set so the tests can
        // compare against English texts.
        language = current_language();
        set_current_language(Language::English);
        db = Db::open(path());
        ASSERT_TRUE(db);
        settings = std::make_unique<Settings>(*db);
        ASSERT_TRUE(settings->create_table());
        ASSERT_TRUE(settings->set_profiles(default_profiles()));  // as every start does
        start();
    }
    void TearDown() override {
        // stop() runs before the settings are reset, because the app holds a raw pointer to them.
        stop();
        settings.reset();
        if (db)
            (void)db->close();
        std::filesystem::remove_all(folder);
        set_current_language(language);
        GtkTest::TearDown();
    }
    std::string path() const { return folder + "/quarvelin.cfg"; }

    // The main window as start-up builds it.
    void start() {
        app = std::make_unique<AppState>();
        // A raw pointer: settings must outlive app.
        app->settings = settings.get();
        app->layout = settings->cfg_load_layout();
        ASSERT_TRUE(build_main_window(*app));
    }
    // Closing the main window ends the main loop, so it closes inside one.
    void stop() {
        if (!app)
            return;
        // The preferences window is closed first, so the main window is not closed under a modal
        // child.
        if (app->cfg_info)
            app->cfg_info->win.close();
        // The handle is copied so the idle callback captures it by value.
        Widget win = app->win;
        if (win) {
            (void)idle_add([win] {
                win.close();
                return false;
            });
            gtk_main();
        }
        // Events still queued after the loop ends are handled before the app state they may touch
        // is destroyed.
        gui_drain_events();
        app.reset();
    }
    void analyse(const std::string& name) {
        // The fixture is analysed quietly, then the report is drawn into app->text.
        app->analysis.path = std::string(QUARVELIN_FIXTURES) + "/" + name;
        gui_parse_file_quiet(*app);
        gui_show_report(*app);
    }
    std::string report() const { return text_view_get_text(app->text).value_or(""); }
    // The report line that begins with label.
    std::string report_line(const std::string& label) const {
        std::istringstream in(report());
        for (std::string line; std::getline(in, line);)
            if (line.rfind(label, 0) == 0)
                return line;
        return "";
    }

    // Draining events lets the window finish showing before the test reads its widgets.
    PreferencesWindow& open() {
        EXPECT_TRUE(gui_preferences(*app));
        gui_drain_events();
        return *app->cfg_info;
    }
    Widget w(std::string_view name) const {
        // Gives an empty Widget when no preferences window is open, and the expectation then fails
        // with the missing name.
        Widget widget = app->cfg_info ? app->cfg_info->widget(name) : Widget();
        EXPECT_TRUE(widget) << name;
        return widget;
    }
    void click(std::string_view name) {
        gtk_button_clicked(GTK_BUTTON(w(name).widget()));
        gui_drain_events();
    }
    // Every row as SQLite holds it.
    std::map<std::string, std::string> rows() const {
        std::map<std::string, std::string> out;
        // hex(value) makes the comparison byte-exact whatever type each value was stored with;
        // being a map, equality compares the whole table.
        auto result = db->query("SELECT key, hex(value) FROM config");
        for (const auto& row : result.value())
            out[*row[0].get<std::string>()] = *row[1].get<std::string>();
        return out;
    }

    std::string folder;
    Language language = Language::English;
    std::unique_ptr<Db> db;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<AppState> app;
};

}  // namespace

TEST_F(PreferencesTest, OpensOverTheMainWindowShowingTheDefaults) {
    PreferencesWindow& info = open();
    GtkWindow* win = GTK_WINDOW(info.win.widget());
    EXPECT_STREQ(gtk_window_get_title(win), "Preferences");
    EXPECT_TRUE(gtk_window_get_modal(win));
    EXPECT_FALSE(gtk_window_get_resizable(win));
    // Modal and transient for the main window, so it stays above it and blocks it.
    EXPECT_EQ(gtk_window_get_transient_for(win), GTK_WINDOW(app->win.widget()));

    EXPECT_EQ(color_button_get_color(w("cb-background")), (Color{19789, 8995, 6425, 65535}));
    EXPECT_EQ(color_button_get_color(w("cb-bbcode-value")), (Color{9509, 10280, 60395, 65535}));
    EXPECT_EQ(font_button_get_font_name(w("fb")), "Monospace 10");
    EXPECT_EQ(entry_get_text(w("e-indent-pattern")), "  ");
    EXPECT_EQ(entry_get_text(w("e-tile-pattern")), "");
    EXPECT_EQ(spin_button_get_value(w("sb-length-value")), Rational(68));
    EXPECT_EQ(spin_button_get_value(w("sb-hex-dump-max")), Rational(160));
    EXPECT_EQ(toggle_button_get_active(w("tb-bbcode-bold-field")), true);
    EXPECT_EQ(toggle_button_get_active(w("tb-bbcode-underline-field")), false);
    EXPECT_EQ(toggle_button_get_active(w("tb-comment")), false);
    // Index 0 of the language combo matches the English set in SetUp.
    EXPECT_EQ(combo_box_get_active(w("cb-languages")), 0);

    // The 30 predefined profiles, "MTK PAL 6000" chosen and shown.
    GtkTreeModel* model = gtk_combo_box_get_model(GTK_COMBO_BOX(w("cb-profiles").widget()));
    EXPECT_EQ(gtk_tree_model_iter_n_children(model, nullptr), 30);
    // The chosen profile is index 22, which is also what Ok stores as "profile".
    EXPECT_EQ(combo_box_get_active(w("cb-profiles")), 22);
    EXPECT_EQ(spin_button_get_value(w("sb-prf-width")), Rational(720));
    EXPECT_EQ(spin_button_get_value(w("sb-prf-height")), Rational(576));
    EXPECT_EQ(spin_button_get_value(w("sb-prf-rate")), Rational(7281300));
    EXPECT_TRUE(gtk_widget_get_sensitive(w("btn-delete").widget()));

    // Opening it twice is refused while it is open.
    EXPECT_FALSE(gui_preferences(*app));
}

TEST_F(PreferencesTest, OkOnANewFileWritesEverySettingInItsStoredForm) {
    open();
    click("btn-ok");
    EXPECT_FALSE(app->cfg_info);  // closed

    // Every preference key must be present after Ok, even those never changed from their defaults.
    std::map<std::string, std::string> stored = rows();
    for (const PrefSetting& s : preference_settings()) {
        SCOPED_TRACE(std::string(s.key));
        SettingValue expected;
        // Profiles and language are not taken from default_settings: the table comes from the
        // predefined profiles and lang is 0 for English.
        if (s.key == "profiles")
            expected = profiles_value(default_profiles());
        else if (s.key == "lang")
            expected = int64_t{0};
        else
            expected = default_settings().at(std::string(s.key));
        ASSERT_TRUE(stored.count(std::string(s.key)));
        // db_column_text gives the text form a value is stored in, hex-encoded here to match
        // rows().
        EXPECT_EQ(stored[std::string(s.key)], hex(db_column_text(expected).value()));
    }
    // Integers as decimal text, the rest as encoded values.
    EXPECT_EQ(stored["length-field"], hex("26"));
    EXPECT_EQ(stored["profile"], hex("22"));
    EXPECT_EQ(stored["font"], hex("Monospace 10"));
    // The three encoded kinds share the same three leading bytes, whatever their content.
    EXPECT_EQ(stored["enabled-exif"].substr(0, 6), "9B9B98");
    EXPECT_EQ(stored["color-value"].substr(0, 6), "9B9B98");
    EXPECT_EQ(stored["profiles"].substr(0, 6), "9B9B98");
}

TEST_F(PreferencesTest, CancelAndClosingWriteNothing) {
    // Captured after SetUp, so it holds the profiles written there and nothing else.
    std::map<std::string, std::string> before = rows();
    open();
    // Three kinds of edit are made: a layout number, a toggle and a profile field.
    spin_button_set_value(w("sb-length-field"), Rational(40));
    toggle_button_set_active(w("tb-debug"), true);
    spin_button_set_value(w("sb-prf-width"), Rational(100));
    click("btn-cancel");
    EXPECT_FALSE(app->cfg_info);
    EXPECT_EQ(rows(), before);

    // The profile edit was made on a copy: it is gone too.
    open();
    EXPECT_EQ(spin_button_get_value(w("sb-prf-width")), Rational(720));
    // Closing by the title bar goes the same way as Cancel.
    quarvelin::test::send_delete_event(app->cfg_info->win.widget());
    gui_drain_events();
    EXPECT_FALSE(app->cfg_info);
    EXPECT_EQ(rows(), before);
}

TEST_F(PreferencesTest, ALockedFileGivesTheErrorBoxAndChangesNoRow) {
    analyse("avi_mpeg4_mp3.avi");
    std::string shown = report();
    std::map<std::string, std::string> before = rows();
    open();
    spin_button_set_value(w("sb-length-field"), Rational(40));
    // Index 1 is the Italian language, so the save is tried with a changed language as well.
    combo_box_set_active(w("cb-languages"), 1);

    std::unique_ptr<Db> other = Db::open(path());
    // An exclusive transaction on a second connection makes the save fail.
    ASSERT_TRUE(other && other->exec("BEGIN EXCLUSIVE"));
    {
        // The other connection lets go once the box shows, so that drawing
        // the report again need not wait for the lock at every read.
        bool released = false;
        // COMMIT runs from on_box, while the box is still showing, before it is closed.
        Answerer answer(GTK_RESPONSE_CLOSE, std::nullopt, [&] { released = other->exec("COMMIT"); });
        click("btn-ok");
        // The box text is already in the language chosen in the combo, yet afterwards the
        // language, layout and report are all as before.
        ASSERT_EQ(answer.texts(), std::vector<std::string>{"errore nel salvataggio configurazione"});
        EXPECT_TRUE(released);
    }

    EXPECT_FALSE(app->cfg_info);
    // The failed save leaves no partial rows behind.
    EXPECT_EQ(rows(), before);
    EXPECT_EQ(current_language(), Language::English);
    EXPECT_EQ(app->layout.length_field, 26);
    EXPECT_EQ(report(), shown);
}

TEST_F(PreferencesTest, OkDrawsTheReportAgainWithTheNewLayout) {
    analyse("avi_mpeg4_mp3.avi");
    std::string name_line = report_line("Name");
    // The column where the name's value starts, used below to measure how far it moves.
    size_t value_at = name_line.find("avi_mpeg4_mp3.avi");
    ASSERT_NE(value_at, std::string::npos) << report();

    open();
    // The default length-field is 26, so 40 should push the value column right by 40 - 26 = 14.
    spin_button_set_value(w("sb-length-field"), Rational(40));
    // The GdkColor fields are pixel, red, green and blue, so this is blue 40000 with no red or
    // green.
    GdkColor blue{0, 0, 0, 40000};
    gtk_color_button_set_color(GTK_COLOR_BUTTON(w("cb-background").widget()), &blue);
    click("btn-ok");

    EXPECT_EQ(app->layout.length_field, 40);
    EXPECT_EQ(report_line("Name").find("avi_mpeg4_mp3.avi"), value_at + 14);
    // Integers are stored as decimal text, so cfg_get reads back the string "40".
    EXPECT_EQ(settings->cfg_get("length-field"), SettingValue("40"));
    // The report view's base colour in its normal state is where the background button's colour
    // ends up.
    GtkStyle* style = gtk_widget_get_style(app->text.widget());
    EXPECT_EQ(style->base[GTK_STATE_NORMAL].blue, 40000);
    EXPECT_EQ(style->base[GTK_STATE_NORMAL].red, 0);
}

TEST_F(PreferencesTest, AStoredValueBeyondItsRangeIsShownAndStoredAtTheLimit) {
    // 100 is stored directly, past what the spin button allows.
    ASSERT_TRUE(settings->cfg_set("length-field", 100));
    open();
    // The spin button clamps the stored 100 to its upper limit of 80, and Ok then writes that
    // limit back.
    EXPECT_EQ(spin_button_get_value(w("sb-length-field")), Rational(80));
    click("btn-ok");
    EXPECT_EQ(settings->cfg_get("length-field"), SettingValue("80"));
}

TEST_F(PreferencesTest, UncheckingChaptersGreysOutGroupedWithoutChangingIt) {
    open();
    Widget grouped = w("tb-chapter-display-grouped");
    EXPECT_TRUE(gtk_widget_get_sensitive(grouped.widget()));
    // Greying out follows the chapters toggle only; the grouped toggle keeps its own active state.
    toggle_button_set_active(w("tb-chapters"), false);
    EXPECT_FALSE(gtk_widget_get_sensitive(grouped.widget()));
    EXPECT_EQ(toggle_button_get_active(grouped), true);
    toggle_button_set_active(w("tb-chapters"), true);
    EXPECT_TRUE(gtk_widget_get_sensitive(grouped.widget()));
    click("btn-cancel");

    // The same rule holds on opening: the sensitivity is taken from the stored setting, not only
    // from toggling.
    ASSERT_TRUE(settings->cfg_set("enabled-chapters", false));
    open();
    EXPECT_FALSE(gtk_widget_get_sensitive(w("tb-chapter-display-grouped").widget()));
}

TEST_F(PreferencesTest, TheProfileComboAndTheTableChangeTogether) {
    PreferencesWindow& info = open();
    Widget combo = w("cb-profiles");
    GtkTreeModel* model = gtk_combo_box_get_model(GTK_COMBO_BOX(combo.widget()));
    // Column 0 of the combo's model holds each profile's name.
    auto combo_names = [&] {
        std::vector<std::string> out;
        GtkTreeIter it;
        for (gboolean ok = gtk_tree_model_get_iter_first(model, &it); ok; ok = gtk_tree_model_iter_next(model, &it)) {
            gchar* text = nullptr;
            gtk_tree_model_get(model, &it, 0, &text, -1);
            out.push_back(text ? text : "");
            g_free(text);
        }
        return out;
    };
    auto table_names = [&] {
        std::vector<std::string> out;
        for (const ProfileEntry& r : info.profiles.rows())
            out.push_back(r.name);
        return out;
    };

    // Row 5 chosen and edited, then copied under a new name typed with blanks.
    combo_box_set_active(combo, 5);
    EXPECT_EQ(spin_button_get_value(w("sb-prf-width")), Rational(720));
    // The edit lands on row 5 only; row 4 keeps its fps of 30.
    spin_button_set_value(w("sb-prf-fps"), Rational(50));
    EXPECT_EQ(info.profiles.rows()[5].fps, 50);
    EXPECT_EQ(info.profiles.rows()[4].fps, 30);
    {
        // The name is typed with blanks on both sides; the stored name is trimmed to "mine".
        Answerer answer(GTK_RESPONSE_OK, "  mine  ");
        click("btn-add");
    }
    // The new row is a copy of the active row, fps 50 included, appended at index 30 and chosen in
    // the combo.
    EXPECT_EQ(info.profiles.rows().size(), 31u);
    EXPECT_EQ(info.profiles.rows().back().name, "mine");
    EXPECT_EQ(info.profiles.rows().back().fps, 50);
    EXPECT_EQ(combo_box_get_active(combo), 30);
    EXPECT_EQ(combo_names(), table_names());

    // The same name again: the warning, and nothing changes.
    {
        Answerer answer(GTK_RESPONSE_CLOSE, "mine");
        click("btn-add");
        // The input comes first, then the warning; the table stays at 31 rows.
        EXPECT_EQ(answer.texts(),
                  (std::vector<std::string>{"input", "Profile `mine' exists.\nPlease select a different name."}));
    }
    EXPECT_EQ(info.profiles.rows().size(), 31u);

    // Deleting row 0 chooses the former row 1; the entry goes with its row.
    combo_box_set_active(combo, 0);
    {
        Answerer answer(GTK_RESPONSE_OK);
        click("btn-delete");
        EXPECT_EQ(answer.texts(),
                  std::vector<std::string>{"Profile `MPEG4 Simple @ L0' will be deleted.\nAre you sure?"});
    }
    EXPECT_EQ(combo_names(), table_names());
    EXPECT_EQ(combo_box_get_active(combo), 0);
    EXPECT_EQ(info.profiles.active_row().name, "MPEG4 Simple @ L1");
    // Deleting the last row ("mine") chooses the new last row.
    combo_box_set_active(combo, 29);
    {
        Answerer answer(GTK_RESPONSE_OK);
        click("btn-delete");
        EXPECT_EQ(answer.texts(), std::vector<std::string>{"Profile `mine' will be deleted.\nAre you sure?"});
    }
    EXPECT_EQ(combo_names(), table_names());
    EXPECT_EQ(combo_box_get_active(combo), 28);
    EXPECT_EQ(info.profiles.active_row().name, "Xbox");
    // Cancelling the question deletes nothing.
    {
        Answerer answer(GTK_RESPONSE_CANCEL);
        click("btn-delete");
    }
    EXPECT_EQ(info.profiles.rows().size(), 29u);

    // Restoring: the predefined rows (row 5 as predefined again), "MTK PAL
    // 6000" chosen and shown.
    {
        // Restoring replaces the whole table, so the edits and the added row are lost, and the
        // default choice 22 comes back.
        Answerer answer(GTK_RESPONSE_OK);
        click("btn-restore");
        EXPECT_EQ(answer.texts(),
                  std::vector<std::string>{"The predefined profiles will be reloaded.\nAre you sure?"});
    }
    EXPECT_EQ(combo_names(), table_names());
    EXPECT_EQ(info.profiles.rows(), default_profiles());
    EXPECT_EQ(combo_box_get_active(combo), 22);
    EXPECT_EQ(spin_button_get_value(w("sb-prf-init")), Rational(3538944));
    EXPECT_TRUE(gtk_widget_get_sensitive(w("btn-delete").widget()));

    // Ok stores the edited table and the chosen row.
    combo_box_set_active(combo, 5);
    spin_button_set_value(w("sb-prf-height"), Rational(480));
    click("btn-ok");
    ProfileTable expected = default_profiles();
    expected[5].height = 480;
    EXPECT_EQ(settings->get_profiles(), expected);
    EXPECT_EQ(settings->cfg_get("profile"), SettingValue("5"));
}

TEST_F(PreferencesTest, WithTwoProfilesDeletingOneGreysOutDelete) {
    ASSERT_TRUE(settings->set_profiles({default_profiles()[0], default_profiles()[1]}));
    // Index 1 is the last of the two rows.
    ASSERT_TRUE(settings->cfg_set("profile", 1));
    open();
    EXPECT_TRUE(gtk_widget_get_sensitive(w("btn-delete").widget()));
    {
        Answerer answer(GTK_RESPONSE_OK);
        click("btn-delete");
    }
    // With one profile left, Delete is greyed out, so the table can never be emptied from here.
    EXPECT_FALSE(gtk_widget_get_sensitive(w("btn-delete").widget()));
    EXPECT_EQ(combo_box_get_active(w("cb-profiles")), 0);
    {
        Answerer answer(GTK_RESPONSE_OK, "second");
        // Adding a second row makes Delete available again.
        click("btn-add");
    }
    EXPECT_TRUE(gtk_widget_get_sensitive(w("btn-delete").widget()));
}

TEST_F(PreferencesTest, TheOneLineDialogRefusesBlanksOnly) {
    open();
    // Blanks only: Ok leaves the dialog open, so the answerer types until
    // the test closes it with Escape's equivalent, the window's close.
    int inputs = 0;
    (void)timeout_add(Rational(1, 50), [&inputs] {
        for (const Widget& win : live_windows().entries()) {
            GtkWidget* window = win.widget();
            if (!window || !gtk_widget_get_visible(window) ||
                window_title(window) != "Data input")
                continue;
            GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window));
            if (!focus || !GTK_IS_ENTRY(focus))
                continue;
            // The entry is limited to 20 characters.
            EXPECT_EQ(gtk_entry_get_max_length(GTK_ENTRY(focus)), 20);
            // Visits one and two enter blanks and press Enter, which leaves the dialog open; the
            // third closes the window.
            if (++inputs < 3) {
                gtk_entry_set_text(GTK_ENTRY(focus), "   ");
                gtk_widget_activate(focus);
            } else {
                quarvelin::test::send_delete_event(window);
                return false;
            }
        }
        return true;
    });
    click("btn-add");
    EXPECT_EQ(inputs, 3);
    // Closing the input window adds no profile, so the predefined 30 remain.
    EXPECT_EQ(app->cfg_info->profiles.rows().size(), 30u);
}

TEST_F(PreferencesTest, ItalianShowsInTheReportAtOnceAndInTheMenusAfterARestart) {
    analyse("avi_mpeg4_mp3.avi");
    ASSERT_NE(report_line("Name"), "");
    open();
    // Index 1 is Italian.
    combo_box_set_active(w("cb-languages"), 1);
    {
        Answerer answer(GTK_RESPONSE_CLOSE);
        click("btn-ok");
        // The box is already in the new language.
        EXPECT_EQ(answer.texts(), std::vector<std::string>{
                                      "Per usufruire della modifica della lingua occorre far ripartire il programma."});
    }
    EXPECT_EQ(current_language(), Language::Italian);
    EXPECT_EQ(settings->cfg_get("lang"), SettingValue("1"));
    // The report is drawn again in Italian; the menus were built in English
    // and keep their texts until the next start.
    EXPECT_NE(report_line("Nome"), "");
    EXPECT_EQ(report_line("Name"), "");
    EXPECT_STREQ(gtk_menu_item_get_label(GTK_MENU_ITEM(app->menu.save.widget())), "Save the report");
    // Windows opened from now on speak Italian, and the combo shows it.
    open();
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(app->cfg_info->win.widget())), "Preferenze");
    EXPECT_EQ(combo_box_get_active(w("cb-languages")), 1);
    click("btn-cancel");

    // A restart: the language comes from the stored setting as at start-up.
    stop();
    set_current_language(Language::English);
    // choose_language reads the stored "lang" as start-up does, with English as the fallback.
    std::optional<Language> chosen = choose_language(Language::English, settings->cfg_get("lang"));
    ASSERT_EQ(chosen, Language::Italian);
    set_current_language(*chosen);
    start();
    EXPECT_STREQ(gtk_menu_item_get_label(GTK_MENU_ITEM(app->menu.save.widget())), msg(Language::Italian, 65).c_str());
    // Proves the label checked above actually differs from the English one.
    EXPECT_STRNE(msg(Language::Italian, 65).c_str(), "Save the report");
}
