/*
 * Connects GTK drops to a DropHandler: drag_dest_set registers the URI-list target and hands a
 * heap copy of the handler to the signal, and on_drag_data_received turns the received bytes into
 * a string for it.
 */
#include "widgets/drag_drop.h"

#include <gtk/gtk.h>

#include <cstring>

namespace quarvelin {

namespace {

void on_drag_data_received(GtkWidget*, GdkDragContext* context, gint, gint,
                           GtkSelectionData* selection, guint info, guint time, gpointer data) {
    // Only the target registered below carries kUriListInfo; any other drop is still finished.
    if (info == kUriListInfo) {
        std::string text;
        const guchar* bytes = selection ? gtk_selection_data_get_data(selection) : nullptr;
        gint length = selection ? gtk_selection_data_get_length(selection) : -1;
        if (bytes && length > 0) {
            auto n = static_cast<size_t>(length);
            // Bytes from the first zero byte on are dropped, so a trailing NUL never reaches the
            // handler.
            const void* zero = std::memchr(bytes, 0, n);
            if (zero)
                n = static_cast<size_t>(static_cast<const guchar*>(zero) - bytes);
            text.assign(reinterpret_cast<const char*>(bytes), n);
        }
        try {
            (void)(*static_cast<DropHandler*>(data))(text);
        } catch (...) {
            // The handler shows its own messages; nothing unwinds through GTK.
        }
    }
    // Every drop is reported successful, with nothing deleted at the source.
    gtk_drag_finish(context, TRUE, FALSE, time);
}

}  // namespace

void drag_dest_set(const Widget& widget, DropHandler handler) {
    GtkWidget* w = widget.widget();
    if (!w || !handler)
        return;
    static const GtkTargetEntry targets[] = {
        {const_cast<gchar*>("text/uri-list"), 0, kUriListInfo},
    };
    gtk_drag_dest_set(w, GTK_DEST_DEFAULT_ALL, targets, 1,
                      static_cast<GdkDragAction>(GDK_ACTION_DEFAULT | GDK_ACTION_COPY | GDK_ACTION_MOVE));
    // The copy lives as long as the connection; the destroy notifier frees it when the connection
    // goes.
    g_signal_connect_data(w, "drag_data_received", G_CALLBACK(on_drag_data_received),
                          new DropHandler(std::move(handler)),
                          [](gpointer data, GClosure*) { delete static_cast<DropHandler*>(data); },
                          GConnectFlags(0));
}

void drag_dest_unset(const Widget& widget) {
    if (GtkWidget* w = widget.widget())
        gtk_drag_dest_unset(w);
}

}  // namespace quarvelin
