// The progress window, answered from a timer as a user would answer it
// while the analysis handles events.
#include "ui/progress_window.h"

#include "../widgets/gtk_env.h"
#include "widgets/handlers.h"
#include "widgets/primitives.h"

#include <gtk/gtk.h>

using namespace quarvelin;
using quarvelin::test::GtkTest;

namespace {

// Walks the fixed layout: the window's child box, its first row, then the row's second child, the
// label.
std::string label_text(GtkWidget* window) {
    // window > vbox > hbox > (bar, label, button)
    GtkWidget* column = gtk_bin_get_child(GTK_BIN(window));
    GList* rows = gtk_container_get_children(GTK_CONTAINER(column));
    GList* items = gtk_container_get_children(GTK_CONTAINER(rows->data));
    std::string text = gtk_label_get_text(GTK_LABEL(g_list_nth_data(items, 1)));
    // Only the lists are freed; the widgets in them belong to their containers.
    g_list_free(items);
    g_list_free(rows);
    return text;
}

GtkWidget* abort_button(GtkWidget* window) {
    GtkWidget* column = gtk_bin_get_child(GTK_BIN(window));
    GList* rows = gtk_container_get_children(GTK_CONTAINER(column));
    GList* items = gtk_container_get_children(GTK_CONTAINER(rows->data));
    // The third child of the first row is the abort button.
    GtkWidget* button = GTK_WIDGET(g_list_nth_data(items, 2));
    g_list_free(items);
    g_list_free(rows);
    return button;
}

// Answers the next question box with response once it shows.
void answer_question(int response, bool& answered) {
    // The flag is captured by reference, so it must outlive the timer; the timer stops after
    // answering the first visible box.
    ASSERT_TRUE(timeout_add(Rational(1, 100), [response, &answered] {
        for (const Widget& w : live_dialogs().entries())
            if (gtk_widget_get_visible(w.widget())) {
                gtk_dialog_response(GTK_DIALOG(w.widget()), response);
                answered = true;
                return false;
            }
        return true;
    }));
}

}  // namespace

using ProgressWindowTest = GtkTest;

TEST_F(ProgressWindowTest, OpensOnTheFirstReportAndStaysOpen) {
    Widget main = window_new();
    GuiProgress progress(main);
    AnalysisState state;
    state.filesize = 1000;
    // Progress at offset 0 of 1000 bytes; the window opens on this first report and shows
    // 99:59:59.
    ASSERT_TRUE(progress.report(state, 0));
    ASSERT_TRUE(progress.window());
    GtkWidget* window = progress.window().widget();
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(window)), "Analysis...");
    EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(window)));
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(window)), GTK_WINDOW(main.widget()));
    EXPECT_EQ(label_text(window), "99:59:59");

    // The title bar's close button leaves it open.
    quarvelin::test::send_delete_event(window);
    gui_drain_events();
    EXPECT_TRUE(progress.window());

    progress.close();
    EXPECT_FALSE(progress.window());
    main.close();
}

TEST_F(ProgressWindowTest, AbortAsksFirst) {
    // Built with no parent window, so the progress window has nothing to be transient for.
    GuiProgress progress{Widget()};
    AnalysisState state;
    state.filesize = 1000;
    ASSERT_TRUE(progress.report(state, 0));
    GtkWidget* abort = abort_button(progress.window().widget());

    bool answered = false;
    answer_question(GTK_RESPONSE_CANCEL, answered);
    // The question runs its own loop, so the answer has come before the click returns.
    gtk_button_clicked(GTK_BUTTON(abort));
    EXPECT_TRUE(answered);
    EXPECT_FALSE(state.aborted);
    // A cancelled question leaves the analysis running and later reports still return true.
    EXPECT_TRUE(progress.report(state, 500));

    answered = false;
    answer_question(GTK_RESPONSE_OK, answered);
    gtk_button_clicked(GTK_BUTTON(abort));
    EXPECT_TRUE(answered);
    EXPECT_TRUE(state.aborted);
    // The walk learns of it at its next report.
    EXPECT_FALSE(progress.report(state, 600));
    progress.close();
}
