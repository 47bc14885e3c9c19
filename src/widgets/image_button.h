// Buttons that carry a picture: the toolbar's icon buttons and the Close,
// OK and Cancel buttons with an icon beside their label.
#pragma once

#include "image/pix.h"
#include "widgets/widget.h"

#include <functional>
#include <string>

namespace quarvelin {

// What a button does when clicked.
using ClickHandler = std::function<bool()>;

// A button without label showing the picture, with the tooltip, packed at
// the start of box without expanding or filling. The caller keeps the
// button when it changes its sensitivity later (the toolbar's save, DRF and
// subtitle buttons). Empty, and nothing packed, when the picture is none or
// box is gone.
Widget gui_toolbar_button(const std::string& tooltip, const Widget& box, const Pix& image,
                          ClickHandler handler);
// A button holding the picture and then the label (a box with spacing 5);
// the caller packs it.
Widget gui_image_button(const Pix& image, const std::string& label, ClickHandler handler);

}  // namespace quarvelin
