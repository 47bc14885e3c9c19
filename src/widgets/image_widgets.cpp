/*
 * Moves pictures between Pix images and GTK image widgets through 8-bit RGBA pixbufs with alpha. A
 * new pixbuf is filled row by row from the picture. When a widget already shows a pixbuf of
 * exactly the picture's size and packed layout, image_set_pix rewrites its pixels in place and
 * only queues a redraw. image_pixels hands out the shown pixbuf's memory under the same layout
 * test.
 */
#include "widgets/image_widgets.h"

#include <gtk/gtk.h>

#include <cstring>
#include <limits>

namespace quarvelin {

namespace {

// Whether the pixbuf has exactly the layout of the picture's buffer.
bool same_layout(GdkPixbuf* pixbuf, const Pix& pix) {
    // The rowstride test is widened to 64 bits so width × 4 cannot overflow, and it ensures the
    // rows are packed, so copy_rows writes exactly the bytes the pixbuf holds.
    return gdk_pixbuf_get_colorspace(pixbuf) == GDK_COLORSPACE_RGB &&
           gdk_pixbuf_get_bits_per_sample(pixbuf) == 8 && gdk_pixbuf_get_n_channels(pixbuf) == 4 &&
           gdk_pixbuf_get_has_alpha(pixbuf) &&
           static_cast<uint32_t>(gdk_pixbuf_get_width(pixbuf)) == pix.width() &&
           static_cast<uint32_t>(gdk_pixbuf_get_height(pixbuf)) == pix.height() &&
           static_cast<uint64_t>(gdk_pixbuf_get_rowstride(pixbuf)) == uint64_t{pix.width()} * 4;
}

// Copies height rows of width × 4 bytes each, placing row y at y × stride in the pixbuf; the
// pixbuf must be at least the picture's size.
void copy_rows(GdkPixbuf* pixbuf, const Pix& pix) {
    guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
    auto stride = static_cast<size_t>(gdk_pixbuf_get_rowstride(pixbuf));
    size_t row_bytes = size_t{pix.width()} * 4;
    for (uint32_t y = 0; y < pix.height(); ++y)
        std::memcpy(pixels + y * stride, pix.row(y), row_bytes);
}

}  // namespace

GObjectPtr<GdkPixbuf> pixbuf_from_pix(const Pix& pix) {
    // Caps each side at INT_MAX / 4 (536870911 for a 32-bit int), so that both gdk_pixbuf_new's
    // int sizes and a 4-byte-per-pixel row length fit.
    constexpr auto kMaxSide = static_cast<uint32_t>(std::numeric_limits<int>::max() / 4);
    if (!pix.is_open() || pix.width() == 0 || pix.height() == 0 || pix.width() > kMaxSide ||
        pix.height() > kMaxSide)
        return {};
    auto pixbuf = GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new(
        GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(pix.width()), static_cast<int>(pix.height())));
    if (pixbuf)
        copy_rows(pixbuf.get(), pix);
    return pixbuf;
}

Widget image_new_from_pix(const Pix& pix) {
    GObjectPtr<GdkPixbuf> pixbuf = pixbuf_from_pix(pix);
    if (!pixbuf)
        return Widget();
    // The widget takes its own reference; ours goes with the handle.
    return Widget(gtk_image_new_from_pixbuf(pixbuf.get()));
}

void image_set_pix(const Widget& image, const Pix& pix) {
    GtkWidget* w = image.widget();
    if (!w || !GTK_IS_IMAGE(w) || !pix.is_open())
        return;
    GtkImage* widget = GTK_IMAGE(w);
    GtkImageType shown = gtk_image_get_storage_type(widget);
    // Images holding nothing, a stock icon or an icon name are left as they are.
    if (shown != GTK_IMAGE_PIXBUF && shown != GTK_IMAGE_ANIMATION)
        return;
    if (shown == GTK_IMAGE_PIXBUF) {
        GdkPixbuf* current = gtk_image_get_pixbuf(widget);
        if (current && same_layout(current, pix)) {
            copy_rows(current, pix);
            // The widget cannot see the rewritten bytes, so a redraw is queued here.
            gtk_widget_queue_draw(w);
            return;
        }
    }
    // When the new pixbuf cannot be made, the widget keeps its old picture.
    GObjectPtr<GdkPixbuf> pixbuf = pixbuf_from_pix(pix);
    if (pixbuf)
        gtk_image_set_from_pixbuf(widget, pixbuf.get());
}

std::optional<RgbaView> image_pixels(const Widget& image) {
    GtkWidget* w = image.widget();
    if (!w || !GTK_IS_IMAGE(w) || gtk_image_get_storage_type(GTK_IMAGE(w)) != GTK_IMAGE_PIXBUF)
        return std::nullopt;
    GdkPixbuf* pixbuf = gtk_image_get_pixbuf(GTK_IMAGE(w));
    if (!pixbuf || gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB ||
        gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || gdk_pixbuf_get_n_channels(pixbuf) != 4 ||
        !gdk_pixbuf_get_has_alpha(pixbuf))
        return std::nullopt;
    const int width = gdk_pixbuf_get_width(pixbuf), height = gdk_pixbuf_get_height(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    if (width <= 0 || height <= 0 || int64_t{stride} != int64_t{width} * 4)
        return std::nullopt;
    // The view borrows the pixbuf's memory without taking a reference of its own.
    return RgbaView{gdk_pixbuf_get_pixels(pixbuf), static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                    static_cast<size_t>(stride)};
}

void image_redraw(const Widget& image) {
    if (GtkWidget* w = image.widget())
        gtk_widget_queue_draw(w);
}

}  // namespace quarvelin
