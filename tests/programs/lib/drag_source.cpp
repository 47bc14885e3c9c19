// A drag source for the whole-program checks, standing in for a file
// manager: a window titled "drag source" with one button that offers, as
// "text/uri-list", the bytes of the file named on the command line, read
// anew at each drag (so a check can offer another list for every drop).
//
//     drag_source LIST_FILE X Y     (the window's place on the screen)
#include <gtk/gtk.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string list_file;

void on_drag_data_get(GtkWidget*, GdkDragContext*, GtkSelectionData* selection, guint, guint, gpointer) {
    std::ifstream in(list_file, std::ios::binary);
    std::string list((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    gtk_selection_data_set(selection, gtk_selection_data_get_target(selection), 8,
                           reinterpret_cast<const guchar*>(list.data()), static_cast<gint>(list.size()));
}

}  // namespace

int main(int argc, char** argv) {
    if (!gtk_init_check(&argc, &argv) || argc != 4)
        return 2;
    list_file = argv[1];
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "drag source");
    gtk_window_move(GTK_WINDOW(window), std::atoi(argv[2]), std::atoi(argv[3]));
    GtkWidget* button = gtk_button_new_with_label("drag me");
    gtk_container_add(GTK_CONTAINER(window), button);
    static const GtkTargetEntry targets[] = {{const_cast<gchar*>("text/uri-list"), 0, 0}};
    gtk_drag_source_set(button, GDK_BUTTON1_MASK, targets, 1, GDK_ACTION_COPY);
    g_signal_connect(button, "drag-data-get", G_CALLBACK(on_drag_data_get), nullptr);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
