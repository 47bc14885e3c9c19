/*
 * Exercises the thin wrappers in widgets/primitives. Values read from spin buttons, scales and
 * colour buttons come back as exact Rational or 16-bit values. Underscores in a label make a
 * mnemonic only on menu items. Wrappers given a widget of the wrong kind, or bad arguments, return
 * empty results. Widgets that no window owns are held by Owned, which sinks the floating reference
 * when built and closes and releases the widget at the end of its scope. The file chooser test
 * runs a nested main loop until the chooser reports the chosen file.
 */
#include "gtk_env.h"
#include "widgets/handlers.h"
#include "widgets/primitives.h"

#include <gdk/gdkkeysyms.h>

#include <cstdio>
#include <unistd.h>

using namespace quarvelin;
using quarvelin::test::GtkTest;

namespace {

// Widgets built for one test and not packed anywhere: owned here, destroyed
// at the end.
struct Owned {
    explicit Owned(Widget w) : widget(std::move(w)) { g_object_ref_sink(widget.object()); }
    // The GObject pointer is taken before close, because close empties the handle; an empty handle
    // gives null and nothing is released.
    ~Owned() {
        GObject* o = widget.object();
        widget.close();
        if (o)
            g_object_unref(o);
    }
    Widget widget;
};

}  // namespace

using PrimitivesTest = GtkTest;

TEST_F(PrimitivesTest, SpinButtonValueIsRoundedToItsDigits) {
    struct Case {
        double value;
        unsigned digits;
        Rational read;
    } cases[] = {
        {2.5, 0, Rational(3)},
        {-2.5, 0, Rational(-2)},
        {1.1, 2, Rational(11, 10)},
    };
    for (const auto& c : cases) {
        // The range -10 to 10 in steps of 1/10 covers every case's value.
        Owned spin(spin_button_new_with_range(Rational(-10), Rational(10), Rational(1, 10)));
        gtk_spin_button_set_digits(GTK_SPIN_BUTTON(spin.widget.widget()), c.digits);
        // Set through the adjustment: the button itself would round to its digits.
        gtk_adjustment_set_value(gtk_spin_button_get_adjustment(GTK_SPIN_BUTTON(spin.widget.widget())),
                                 c.value);
        // The read rounds halves up at the button's digits: 2.5 with 0 digits gives 3, -2.5 gives
        // -2, and the double nearest 1.1 with 2 digits gives exactly 11/10.
        EXPECT_EQ(spin_button_get_value(spin.widget), c.read) << c.value;
    }
    // A minimum above the maximum gives an empty handle.
    EXPECT_FALSE(spin_button_new_with_range(Rational(2), Rational(1), Rational(1)));
}

TEST_F(PrimitivesTest, ScaleValueIsExact) {
    Owned scale(hscale_new_with_range(Rational(0), Rational(100), Rational(1)));
    // 1/4 is exact in binary, so it reads back unchanged.
    range_set_value(scale.widget, Rational(1, 4));
    EXPECT_EQ(range_get_value(scale.widget), Rational(1, 4));
    EXPECT_FALSE(hscale_new_with_range(Rational(1), Rational(0), Rational(1)));
}

TEST_F(PrimitivesTest, MenuItemsUnderlineTheirAccessKeyButtonsDoNot) {
    Owned item(menu_item_new(std::string("_File")));
    GtkWidget* label = gtk_bin_get_child(GTK_BIN(item.widget.widget()));
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(label)), "File");
    // The underscore is not shown, and the access key is the lower-case letter that follows it.
    EXPECT_EQ(gtk_label_get_mnemonic_keyval(GTK_LABEL(label)), GDK_f);

    Owned button(button_new(std::string("_File")));
    EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(button.widget.widget())), "_File");
    // A button shows its label as written, underscore included.
    EXPECT_FALSE(gtk_button_get_use_underline(GTK_BUTTON(button.widget.widget())));
}

TEST_F(PrimitivesTest, ColorButtonKeepsSixteenBitComponents) {
    Owned button(color_button_new(Color{19789, 8995, 6425}));
    std::optional<Color> read = color_button_get_color(button.widget);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->red, 19789);
    EXPECT_EQ(read->green, 8995);
    EXPECT_EQ(read->blue, 6425);
    // No alpha was given, so the colour reads back fully opaque.
    EXPECT_EQ(read->alpha, 65535);
    // An empty handle has no colour.
    EXPECT_EQ(color_button_get_color(Widget()), std::nullopt);
}

TEST_F(PrimitivesTest, BlankImageIsOpaqueWhite) {
    Owned image(image_new_blank(3, 2));
    GdkPixbuf* pixbuf = gtk_image_get_pixbuf(GTK_IMAGE(image.widget.widget()));
    ASSERT_NE(pixbuf, nullptr);
    EXPECT_EQ(gdk_pixbuf_get_width(pixbuf), 3);
    EXPECT_EQ(gdk_pixbuf_get_n_channels(pixbuf), 4);
    const guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
    // Only the first row is checked: 3 pixels of 4 bytes each.
    for (int i = 0; i < 3 * 4; ++i)
        EXPECT_EQ(pixels[i], 0xFF);
    // A zero width gives no widget.
    EXPECT_FALSE(image_new_blank(0, 5));
}

TEST_F(PrimitivesTest, WrongKindsDoNothing) {
    Owned label(label_new("x"));
    EXPECT_EQ(entry_get_text(label.widget), std::nullopt);
    EXPECT_EQ(toggle_button_get_active(label.widget), std::nullopt);
    EXPECT_EQ(combo_box_get_active(label.widget), std::nullopt);
    EXPECT_EQ(window_get_position(label.widget), std::nullopt);
    window_set_title(label.widget, "ignored");
    // A negative spacing is rejected.
    EXPECT_FALSE(hbox_new(false, -1));
    Owned combo(combo_box_new_text());
    combo_box_append_text(combo.widget, "a");
    combo_box_append_text(combo.widget, "b");
    // A fresh text combo has no active entry, which reads as -1.
    EXPECT_EQ(combo_box_get_active(combo.widget), -1);
    combo_box_set_active(combo.widget, 1);
    EXPECT_EQ(combo_box_get_active(combo.widget), 1);
}

TEST_F(PrimitivesTest, FileChooserNameIsUsedAsItIs) {
    char folder_template[] = "/tmp/quarvelin-chooser-XXXXXX";
    ASSERT_NE(mkdtemp(folder_template), nullptr);
    // On this platform a backslash is an ordinary character in a file name, so the name must reach
    // the chooser unchanged.
    std::string path = std::string(folder_template) + "/a\\b.avi";  // a backslash is a name character
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    Widget chooser = file_chooser_dialog_new("Open", GTK_FILE_CHOOSER_ACTION_OPEN, nullptr);
    ASSERT_TRUE(live_file_choosers().find(chooser.object()));
    // The chooser loads the folder in the background and selects the file
    // once it is listed; the timeout only keeps a broken chooser from
    // hanging the test.
    ASSERT_TRUE(connect(chooser, "selection-changed", [&] {
        if (file_chooser_get_filename(chooser) == path)
            gtk_main_quit();
    }));
    bool guard_fired = false;
    std::optional<uint32_t> guard = timeout_add(Rational(30), [&guard_fired] {
        guard_fired = true;
        gtk_main_quit();
        return false;
    });
    file_chooser_set_filename(chooser, path);
    // If the chooser already reports the path, no loop is needed; otherwise the test waits for the
    // handler or the guard.
    if (file_chooser_get_filename(chooser) != path)
        gtk_main();
    // A timer that returned false is already gone, so the guard is removed only if it has not
    // fired; removing it also stops it from quitting some later loop.
    if (!guard_fired)
        g_source_remove(*guard);
    EXPECT_EQ(file_chooser_get_filename(chooser), path);
    GObject* native = chooser.object();
    chooser.close();
    // Closing the chooser takes it off the list of live choosers.
    EXPECT_FALSE(live_file_choosers().find(native));
    std::remove(path.c_str());
    rmdir(folder_template);
}
