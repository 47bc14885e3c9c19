/*
 * Checks that pictures become GTK image widgets. image_new_from_pix shows a byte-exact copy of a
 * Pix, and image_set_pix either reuses the shown pixbuf or replaces it. Both image buttons pack
 * their picture and call their handler. Before each test the ImageTest fixture opens a window
 * holding a horizontal box, and afterwards it closes the window, which destroys everything packed
 * into the box. shown_bytes reads a widget's pixbuf back row by row, so the result can be compared
 * with Pix::rgba directly.
 */
#include "gtk_env.h"
#include "image/pix.h"
#include "widgets/image_button.h"
#include "widgets/image_widgets.h"
#include "widgets/primitives.h"

#include <vector>

using namespace quarvelin;
using quarvelin::test::GtkTest;

namespace {

// w x h pixels whose bytes count up, so any reordering shows.
Pix counting_pix(uint32_t w, uint32_t h) {
    std::vector<uint8_t> rgba(size_t{w} * h * 4);
    // Byte i holds (i*7+1) mod 256, and 7 shares no factor with 256, so the first 256 bytes all
    // differ: for 3x2 the 24 bytes run 1, 8, 15, 22, ... with no repeat.
    for (size_t i = 0; i < rgba.size(); ++i)
        rgba[i] = static_cast<uint8_t>(i * 7 + 1);
    return *Pix::from_rgba(w, h, std::move(rgba));
}

std::vector<uint8_t> shown_bytes(const Widget& image) {
    GdkPixbuf* pixbuf = gtk_image_get_pixbuf(GTK_IMAGE(image.widget()));
    std::vector<uint8_t> out;
    // An image that holds no pixbuf reads as no bytes.
    if (!pixbuf)
        return out;
    int w = gdk_pixbuf_get_width(pixbuf), h = gdk_pixbuf_get_height(pixbuf);
    int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
    // Rows may be padded out to the rowstride, so only w*4 bytes of each row are copied; this
    // assumes four channels per pixel.
    for (int y = 0; y < h; ++y)
        out.insert(out.end(), pixels + y * stride, pixels + y * stride + w * 4);
    return out;
}

class ImageTest : public GtkTest {
protected:
    void SetUp() override {
        GtkTest::SetUp();
        window = window_new();
        box = hbox_new(false, 0);
        container_add(window, box);
    }
    // Closing the window also destroys the box and every widget the test packed into it.
    void TearDown() override {
        window.close();
        GtkTest::TearDown();
    }
    Widget window, box;
};

}  // namespace

TEST_F(ImageTest, ShowsACopyOfThePixelsInTheirOrder) {
    Pix pix = counting_pix(3, 2);
    Widget image = image_new_from_pix(pix);
    ASSERT_TRUE(image);
    box_pack_start(box, image, false, false, 0);
    EXPECT_EQ(shown_bytes(image), pix.rgba());
    // Now pix starts with 0 while the shown copy still starts with 1, so the two byte lists must
    // differ.
    pix.data()[0] = 0;  // a copy: the picture may change afterwards
    EXPECT_NE(shown_bytes(image), pix.rgba());

    // A closed Pix gives an empty handle rather than a widget.
    Pix closed = counting_pix(1, 1);
    closed.close();
    EXPECT_FALSE(image_new_from_pix(closed));
}

TEST_F(ImageTest, SetPixOverwritesInPlaceOrReplaces) {
    Widget image = image_new_from_pix(counting_pix(4, 4));
    box_pack_start(box, image, false, false, 0);
    GdkPixbuf* before = gtk_image_get_pixbuf(GTK_IMAGE(image.widget()));

    Pix same_size = *pix_blank(4, 4);
    image_set_pix(image, same_size);
    // The size is the same, so the bytes are written into the existing pixbuf and its address does
    // not change.
    EXPECT_EQ(gtk_image_get_pixbuf(GTK_IMAGE(image.widget())), before);  // no new pixbuf
    EXPECT_EQ(shown_bytes(image), same_size.rgba());

    // 6x5 does not fit the 4x4 pixbuf, so a new pixbuf takes its place.
    Pix bigger = counting_pix(6, 5);
    image_set_pix(image, bigger);
    GdkPixbuf* after = gtk_image_get_pixbuf(GTK_IMAGE(image.widget()));
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(gdk_pixbuf_get_width(after), 6);
    EXPECT_EQ(shown_bytes(image), bigger.rgba());
    GtkRequisition requested;
    gtk_widget_size_request(image.widget(), &requested);
    EXPECT_EQ(requested.width, 6);  // the widget's requested size follows the picture
    EXPECT_EQ(requested.height, 5);

    // An image widget showing nothing is left alone.
    Widget empty(gtk_image_new());
    // gtk_image_new holds no pixbuf, so there is nothing to overwrite and the storage type must
    // stay empty.
    box_pack_start(box, empty, false, false, 0);
    image_set_pix(empty, bigger);
    EXPECT_EQ(gtk_image_get_storage_type(GTK_IMAGE(empty.widget())), GTK_IMAGE_EMPTY);
}

TEST_F(ImageTest, ToolbarButtonIsPackedAndCallsItsHandler) {
    int clicks = 0;
    Widget button = gui_toolbar_button("save the report", box, *pix_blank(22, 22), [&clicks] {
        ++clicks;
        return true;
    });
    ASSERT_TRUE(button);
    GList* children = gtk_container_get_children(GTK_CONTAINER(box.widget()));
    ASSERT_EQ(g_list_length(children), 1u);
    EXPECT_EQ(children->data, button.widget());
    g_list_free(children);
    // These start at the opposite of what is expected, so each check passes only if the query
    // overwrote the value.
    gboolean expand = TRUE, fill = TRUE;
    guint padding = 1;
    GtkPackType pack;
    gtk_box_query_child_packing(GTK_BOX(box.widget()), button.widget(), &expand, &fill, &padding, &pack);
    EXPECT_FALSE(expand);
    EXPECT_FALSE(fill);
    EXPECT_EQ(padding, 0u);
    EXPECT_EQ(pack, GTK_PACK_START);
    gchar* tooltip = gtk_widget_get_tooltip_text(button.widget());
    EXPECT_STREQ(tooltip, "save the report");
    g_free(tooltip);
    // The button's one child is the picture; the first string became its tooltip.
    EXPECT_TRUE(GTK_IS_IMAGE(gtk_bin_get_child(GTK_BIN(button.widget()))));
    gtk_button_clicked(GTK_BUTTON(button.widget()));
    EXPECT_EQ(clicks, 1);
}

TEST_F(ImageTest, ImageButtonHoldsPictureThenLabel) {
    int clicks = 0;
    Widget button = gui_image_button(*pix_blank(16, 16), "Close", [&clicks] {
        ++clicks;
        return true;
    });
    ASSERT_TRUE(button);
    box_pack_start(box, button, false, false, 0);
    GtkWidget* row = gtk_bin_get_child(GTK_BIN(button.widget()));
    // The button's single child is a row with 5 pixels between the picture and the label.
    ASSERT_TRUE(GTK_IS_HBOX(row));
    EXPECT_EQ(gtk_box_get_spacing(GTK_BOX(row)), 5);
    GList* children = gtk_container_get_children(GTK_CONTAINER(row));
    ASSERT_EQ(g_list_length(children), 2u);
    EXPECT_TRUE(GTK_IS_IMAGE(children->data));
    // This is an ASSERT so that the label cast below only ever runs on a label.
    ASSERT_TRUE(GTK_IS_LABEL(children->next->data));
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(children->next->data)), "Close");
    g_list_free(children);
    gtk_button_clicked(GTK_BUTTON(button.widget()));
    EXPECT_EQ(clicks, 1);
}
