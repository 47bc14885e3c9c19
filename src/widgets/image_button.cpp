/*
 * Builds buttons that show a Pix picture. Each first makes an image widget and returns an empty
 * handle if that fails, then puts the picture into a new button. The click handler is connected to
 * "clicked" only when one is set. The toolbar variant also sets the tooltip and packs the button
 * into the given box itself.
 */
#include "widgets/image_button.h"

#include "widgets/handlers.h"
#include "widgets/image_widgets.h"
#include "widgets/primitives.h"

namespace quarvelin {

Widget gui_toolbar_button(const std::string& tooltip, const Widget& box, const Pix& image,
                          ClickHandler handler) {
    if (!box)
        return Widget();
    Widget picture = image_new_from_pix(image);
    if (!picture)
        return Widget();
    Widget button = button_new();
    container_add(button, picture);
    widget_set_tooltip_text(button, tooltip);
    // The result of connect is dropped, so a failed connection still returns the button, just
    // without a reaction.
    if (handler)
        (void)connect(button, "clicked", std::move(handler));
    box_pack_start(box, button, false, false, 0);
    return button;
}

Widget gui_image_button(const Pix& image, const std::string& label, ClickHandler handler) {
    Widget picture = image_new_from_pix(image);
    if (!picture)
        return Widget();
    Widget button = button_new();
    Widget row = hbox_new(false, 5);
    box_pack_start(row, picture, false, false, 0);
    box_pack_start(row, label_new(label), false, false, 0);
    container_add(button, row);
    if (handler)
        (void)connect(button, "clicked", std::move(handler));
    return button;
}

}  // namespace quarvelin
