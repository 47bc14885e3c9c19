// The program's state as start-up leaves it, for the windows the main
// window opens: settings in memory, a main window with its report view, and
// an analysis run headless.
#pragma once

#include "../widgets/gtk_env.h"
#include "report/context.h"
#include "settings/db.h"
#include "settings/messages.h"
#include "settings/settings.h"
#include "ui/analysis_run.h"
#include "ui/app_state.h"
#include "widgets/handlers.h"
#include "widgets/message_box.h"
#include "widgets/primitives.h"
#include "widgets/report_view.h"

#include <gtk/gtk.h>

#include <memory>
#include <string>

namespace quarvelin::test {

class AppTest : public GtkTest {
protected:
    void SetUp() override {
        GtkTest::SetUp();
        set_current_language(Language::English);
        db_ = Db::open(":memory:");
        ASSERT_TRUE(db_);
        settings_ = std::make_unique<Settings>(*db_);
        ASSERT_TRUE(settings_->create_table());
        app.settings = settings_.get();
        app.layout = settings_->cfg_load_layout();
        app.win = window_new();
        app.text = report_view_new("Monospace 10", ReportSettings{}.color_background);
        container_add(app.win, app.text);
        app.progress = std::make_unique<HeadlessProgress>();
        app.messages = std::make_unique<StderrMessages>();
    }
    void TearDown() override {
        for (const Widget& w : live_windows().entries())
            if (w != app.win)
                w.close();
        app.win.close();
        GtkTest::TearDown();
    }

    // The text of the main window's report view.
    std::string report_text() const {
        GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(app.text.widget()));
        GtkTextIter from, to;
        gtk_text_buffer_get_bounds(buffer, &from, &to);
        gchar* text = gtk_text_buffer_get_text(buffer, &from, &to, FALSE);
        std::string out = text;
        g_free(text);
        return out;
    }

    // The visible top-level window titled title, other than the main one.
    Widget window_titled(const std::string& title) const {
        for (const Widget& w : live_windows().entries())
            if (w != app.win && gtk_widget_get_visible(w.widget()) &&
                title == gtk_window_get_title(GTK_WINDOW(w.widget())))
                return w;
        return Widget();
    }

    std::unique_ptr<Db> db_;
    std::unique_ptr<Settings> settings_;
    AppState app;
};

// The widgets of a container, depth first, children in packing order.
inline void collect_widgets(GtkWidget* widget, std::vector<GtkWidget*>& out) {
    out.push_back(widget);
    if (GTK_IS_CONTAINER(widget)) {
        GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
        for (GList* c = children; c; c = c->next)
            collect_widgets(GTK_WIDGET(c->data), out);
        g_list_free(children);
    }
}

template <class Pred>
std::vector<GtkWidget*> widgets_where(const Widget& root, Pred pred) {
    std::vector<GtkWidget*> all, out;
    collect_widgets(root.widget(), all);
    for (GtkWidget* w : all)
        if (pred(w))
            out.push_back(w);
    return out;
}

// The button whose label (inside its picture-and-label box) reads text.
inline GtkWidget* button_labelled(const Widget& root, const std::string& text) {
    for (GtkWidget* b : widgets_where(root, [](GtkWidget* w) { return GTK_IS_BUTTON(w); }))
        for (GtkWidget* l : widgets_where(Widget(b), [](GtkWidget* w) { return GTK_IS_LABEL(w); }))
            if (text == gtk_label_get_text(GTK_LABEL(l)))
                return b;
    return nullptr;
}

// Answers the next message box with its button once it shows, and keeps
// its text and the window it stands over.
inline void answer_next_box(std::string& text, GtkWindow** parent = nullptr) {
    (void)timeout_add(Rational(1, 50), [&text, parent] {
        for (const Widget& w : live_dialogs().entries())
            if (gtk_widget_get_visible(w.widget())) {
                gchar* t = nullptr;
                g_object_get(w.object(), "text", &t, nullptr);
                text = t ? t : "";
                g_free(t);
                if (parent)
                    *parent = gtk_window_get_transient_for(GTK_WINDOW(w.widget()));
                gtk_dialog_response(GTK_DIALOG(w.widget()), GTK_RESPONSE_CLOSE);
                return false;
            }
        return true;
    });
}

}  // namespace quarvelin::test
