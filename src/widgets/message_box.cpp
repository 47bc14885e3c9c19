#include "widgets/message_box.h"

#include "widgets/primitives.h"

namespace quarvelin {

namespace {

// Shows the box, waits for the answer and destroys it; the response id, or
// nullopt when the box could not be made.
std::optional<int> run_message(GtkMessageType type, GtkButtonsType buttons, const Widget* parent,
                               const std::string& text) {
    Widget dialog = message_dialog_new(parent, GtkDialogFlags(0), type, buttons, text);
    if (!dialog)
        return std::nullopt;
    window_set_title(dialog, "Quarvelin");
    // Enter answers a box that has nothing to decide; a question waits for
    // a deliberate choice.
    if (buttons == GTK_BUTTONS_CLOSE)
        gtk_dialog_set_default_response(GTK_DIALOG(dialog.widget()), GTK_RESPONSE_CLOSE);
    std::optional<int> response = dialog_run(dialog);
    dialog.close();
    return response;
}

}  // namespace

bool msg_ask(const Widget* parent, const std::string& text) {
    return run_message(GTK_MESSAGE_QUESTION, GTK_BUTTONS_OK_CANCEL, parent, text) == GTK_RESPONSE_OK;
}

void msg_box(GtkMessageType type, const Widget* parent, const std::string& text) {
    (void)run_message(type, GTK_BUTTONS_CLOSE, parent, text);
}

void msg_error(const Widget* parent, const std::string& text) { msg_box(GTK_MESSAGE_ERROR, parent, text); }
void msg_info(const Widget* parent, const std::string& text) { msg_box(GTK_MESSAGE_INFO, parent, text); }
void msg_warning(const Widget* parent, const std::string& text) {
    msg_box(GTK_MESSAGE_WARNING, parent, text);
}

void gui_drain_events() {
    while (gtk_events_pending())
        gtk_main_iteration();
}

}  // namespace quarvelin
