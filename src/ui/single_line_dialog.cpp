/*
 * Shows a small window asking for one line of text and waits for it in a nested GTK main loop. It
 * returns the trimmed text on Ok or Enter, and nullopt on Cancel or closing. The loop ends through
 * the destroy handler, so each way the window goes returns from gtk_main. The shared answer
 * carries the text from the handlers back to the caller.
 */
#include "ui/single_line_dialog.h"

#include "settings/messages.h"
#include "ui/icons.h"
#include "ui/profile_editor.h"
#include "widgets/handlers.h"
#include "widgets/image_button.h"
#include "widgets/primitives.h"

#include <gtk/gtk.h>

#include <memory>

namespace quarvelin {

std::optional<std::string> read_single_line(const std::string& prompt, const std::optional<std::string>& title,
                                            const std::optional<std::string>& initial,
                                            std::optional<int> max_length, const Widget* parent) {
    Widget dialog = window_new();
    if (!dialog)
        return std::nullopt;
    // Modal only over a live parent.
    if (parent && *parent) {
        window_set_transient_for(dialog, *parent);
        window_set_modal(dialog, true);
    }
    window_set_title(dialog, title.value_or(msg(1)));
    container_set_border_width(dialog, 10);
    // However the window goes, its end leaves the nested loop below.
    if (!connect(dialog, "destroy", [] { gtk_main_quit(); })) {
        // Without the destroy handler gtk_main would not return, so the dialog is dropped instead.
        dialog.close();
        return std::nullopt;
    }

    auto answer = std::make_shared<std::optional<std::string>>();
    Widget row = hbox_new(false, 5);
    box_pack_start(row, label_new(prompt), false, false, 0);
    Widget entry = entry_new(initial);
    if (max_length)
        entry_set_max_length(entry, *max_length);
    box_pack_start(row, entry, false, false, 0);
    auto accept = [dialog, entry, answer] {
        // Focus goes back to the entry, so after a blank answer typing continues there.
        widget_grab_focus(entry);
        std::optional<std::string> text = single_line_answer(entry_get_text(entry).value_or(""));
        if (!text)
            return false;
        *answer = std::move(text);
        dialog.close();
        return true;
    };
    (void)connect(entry, "activate", accept);
    box_pack_start(row, gui_image_button(icon_ok(), "Ok", accept), false, false, 0);
    box_pack_start(row, gui_image_button(icon_abort(), msg(2), [dialog] {
                       dialog.close();
                       return true;
                   }),
                   false, false, 0);
    container_add(dialog, row);

    widget_grab_focus(entry);
    window_set_position(dialog, GTK_WIN_POS_CENTER);
    widget_show_all(dialog);
    gtk_main();
    return *answer;
}

}  // namespace quarvelin
