#include "ui/startup.h"

#include "settings/text.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <string>

namespace quarvelin {

int run_program(int argc, char** argv) {
    if (!gtk_init_check(&argc, &argv)) {
        std::fputs("Initialization of GTK failed\n", stderr);
        return 255;
    }
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    std::string title = "Quarvelin (" + build_date() + ")";
    gtk_window_set_title(GTK_WINDOW(window), title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}

}  // namespace quarvelin
