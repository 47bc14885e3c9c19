// Pictures in widgets: image widgets over copies of Pix images. The
// pixbuf's pixel memory is its own copy, released with the last reference
// (the image widget's).
#pragma once

#include "image/pix.h"
#include "image/rgba_view.h"
#include "widgets/gobject_ptr.h"
#include "widgets/widget.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <optional>

namespace quarvelin {

// A new 8-bit RGBA pixbuf holding a copy of the picture's pixels, in the
// picture's byte order; empty for a closed or empty picture or when memory
// runs out.
GObjectPtr<GdkPixbuf> pixbuf_from_pix(const Pix& pix);

// An image widget showing a copy of the picture; empty when there is none.
Widget image_new_from_pix(const Pix& pix);
// Shows the picture in an image widget that shows a pixbuf or an animation.
// A shown pixbuf of the picture's size and layout is overwritten in place
// and redrawn (the DRF window redraws its graphs this way, many times a
// second); otherwise the widget gets a new pixbuf and drops the old one.
void image_set_pix(const Widget& image, const Pix& pix);

// The pixels of the picture an image widget shows, for drawing into in
// place: only a pixbuf of 8-bit RGBA whose rows lie exactly 4 x width bytes
// apart qualifies; nullopt for anything else. Call image_redraw after
// changing them.
std::optional<RgbaView> image_pixels(const Widget& image);
// Has GTK repaint the widget.
void image_redraw(const Widget& image);

}  // namespace quarvelin
