#include "widgets/widget.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>

namespace quarvelin {

namespace {

// One copy of the slot pointer lives with the object and is released by the
// weak-reference notification at finalization; until then the slot stays
// valid for the "destroy" handler below, which GTK emits earlier, at dispose.
template <class Slot>
void attach_slot(GObject* object, const std::shared_ptr<Slot>& slot) {
    auto* keep = new std::shared_ptr<Slot>(slot);
    g_object_weak_ref(
        object,
        [](gpointer data, GObject*) {
            auto* held = static_cast<std::shared_ptr<Slot>*>(data);
            (*held)->object = nullptr;
            delete held;
        },
        keep);
    if (GTK_IS_OBJECT(object)) {
        g_signal_connect(object, "destroy",
                         G_CALLBACK(+[](GtkObject*, gpointer data) {
                             static_cast<Slot*>(data)->object = nullptr;
                         }),
                         slot.get());
    }
}

}  // namespace

Widget::Widget(GObject* object) {
    if (!object)
        return;
    slot_ = std::make_shared<Slot>();
    slot_->object = object;
    attach_slot(object, slot_);
}

Widget::Widget(GtkWidget* widget) : Widget(G_OBJECT(widget)) {}

GtkWidget* Widget::widget() const {
    GObject* o = object();
    return o && GTK_IS_WIDGET(o) ? GTK_WIDGET(o) : nullptr;
}

void Widget::close() const {
    GObject* o = object();
    if (!o)
        return;
    // Empty first: destroying emits "destroy", and handlers that run then
    // must already see the handle as closed.
    slot_->object = nullptr;
    if (GTK_IS_OBJECT(o))
        gtk_object_destroy(GTK_OBJECT(o));
}

std::string Widget::print() const { return object() ? "#gtk#" : "#gtk (closed)#"; }

std::optional<int64_t> Widget::length() const {
    GObject* o = object();
    if (!o)
        return std::nullopt;
    if (GTK_IS_NOTEBOOK(o))
        return gtk_notebook_get_n_pages(GTK_NOTEBOOK(o));
    if (GTK_IS_ENTRY(o))
        return g_utf8_strlen(gtk_entry_get_text(GTK_ENTRY(o)), -1);
    if (GTK_IS_TEXT_VIEW(o))
        return gtk_text_buffer_get_char_count(gtk_text_view_get_buffer(GTK_TEXT_VIEW(o)));
    if (GTK_IS_TEXT_BUFFER(o))
        return gtk_text_buffer_get_char_count(GTK_TEXT_BUFFER(o));
    return std::nullopt;
}

std::optional<int64_t> Widget::width() const {
    GtkWidget* w = widget();
    if (!w)
        return std::nullopt;
    GdkWindow* window = gtk_widget_get_window(w);
    int real = window ? gdk_window_get_width(window) : 0;
    GtkRequisition requested;
    gtk_widget_get_requisition(w, &requested);
    return std::max(real, requested.width);
}

std::optional<int64_t> Widget::height() const {
    GtkWidget* w = widget();
    if (!w)
        return std::nullopt;
    GdkWindow* window = gtk_widget_get_window(w);
    int real = window ? gdk_window_get_height(window) : 0;
    GtkRequisition requested;
    gtk_widget_get_requisition(w, &requested);
    return std::max(real, requested.height);
}

std::optional<Widget> Widget::nth(int64_t index) const {
    GObject* o = object();
    if (!o || !GTK_IS_NOTEBOOK(o) || index < 0 || index > G_MAXINT)
        return std::nullopt;
    GtkWidget* page = gtk_notebook_get_nth_page(GTK_NOTEBOOK(o), static_cast<int>(index));
    if (!page)
        return std::nullopt;
    return Widget(page);
}

void LiveList::track(const Widget& widget) {
    GObject* o = widget.object();
    // Only GTK objects announce their destruction.
    if (!o || !GTK_IS_OBJECT(o))
        return;
    {
        std::lock_guard lock(mutex_);
        entries_.push_back(widget);
    }
    // Connected directly: the list's own bookkeeping is no program handler.
    g_signal_connect(o, "destroy", G_CALLBACK(+[](GtkObject* object, gpointer data) {
                         static_cast<LiveList*>(data)->untrack(G_OBJECT(object));
                     }),
                     this);
}

void LiveList::untrack(GObject* object) {
    std::lock_guard lock(mutex_);
    // GTK has emptied the handles on a destroyed object before this runs,
    // so the emptied entries leave together with it.
    std::erase_if(entries_, [&](const Widget& w) { return !w.object() || w.object() == object; });
}

std::optional<Widget> LiveList::find(GObject* object) const {
    std::lock_guard lock(mutex_);
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
        if (it->object() == object)
            return *it;
    return std::nullopt;
}

std::vector<Widget> LiveList::entries() const {
    std::lock_guard lock(mutex_);
    std::vector<Widget> out;
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
        if (it->object())
            out.push_back(*it);
    return out;
}

LiveList& live_dialogs() {
    static LiveList list;
    return list;
}
LiveList& live_windows() {
    static LiveList list;
    return list;
}
LiveList& live_file_choosers() {
    static LiveList list;
    return list;
}

bool widget_module_init(int& argc, char**& argv) {
    if (!gtk_init_check(&argc, &argv)) {
        std::fputs("Initialization of GTK failed\n", stderr);
        return false;
    }
    return true;
}

}  // namespace quarvelin
