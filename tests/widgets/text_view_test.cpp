/*
 * Checks the text view wrappers that append coloured text and replace and read the text, plus the
 * report sink and report view built on them. Each coloured write goes under a buffer tag named
 * after the colour's red, green and blue. runs reads the buffer back as pieces of text between tag
 * toggles, each with the tag over it, while tag_count and tag_foreground look into the buffer's
 * tag table. The fixture puts a fresh view in a window for each test and closes the window
 * afterwards, which destroys the view with it.
 */
#include "gtk_env.h"
#include "widgets/primitives.h"
#include "widgets/report_view.h"
#include "widgets/text_view.h"

#include <string>
#include <utility>
#include <vector>

using namespace quarvelin;
using quarvelin::test::GtkTest;

namespace {

struct TextRun {
    std::string text;
    std::string tag;  // empty without a colour tag
    friend bool operator==(const TextRun&, const TextRun&) = default;
};

// The buffer read back as runs of text under one tag (or none).
std::vector<TextRun> runs(const Widget& view) {
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view.widget()));
    std::vector<TextRun> out;
    GtkTextIter it;
    gtk_text_buffer_get_start_iter(buffer, &it);
    // Each step jumps to the next place where any tag starts or ends, or to the end of the buffer,
    // so every run lies under one unchanged set of tags.
    while (!gtk_text_iter_is_end(&it)) {
        GtkTextIter next = it;
        gtk_text_iter_forward_to_tag_toggle(&next, nullptr);
        std::string tag;
        GSList* tags = gtk_text_iter_get_tags(&it);
        // Only the first tag's name is kept; in these tests the view puts at most one colour tag
        // on any piece of text.
        if (tags) {
            gchar* name = nullptr;
            g_object_get(tags->data, "name", &name, nullptr);
            tag = name;
            g_free(name);
        }
        g_slist_free(tags);
        gchar* text = gtk_text_iter_get_text(&it, &next);
        out.push_back({text, tag});
        g_free(text);
        it = next;
    }
    return out;
}

int tag_count(const Widget& view) {
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view.widget()));
    return gtk_text_tag_table_get_size(gtk_text_buffer_get_tag_table(buffer));
}

GdkColor tag_foreground(const Widget& view, const char* name) {
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view.widget()));
    GtkTextTag* tag = gtk_text_tag_table_lookup(gtk_text_buffer_get_tag_table(buffer), name);
    GdkColor* color = nullptr;
    if (tag)
        g_object_get(tag, "foreground-gdk", &color, nullptr);
    // If the tag is missing, the result stays all zero.
    GdkColor out{};
    if (color) {
        out = *color;
        gdk_color_free(color);
    }
    return out;
}

class TextViewTest : public GtkTest {
protected:
    void SetUp() override {
        GtkTest::SetUp();
        window = window_new();
        view = text_view_new();
        container_add(window, view);
    }
    void TearDown() override {
        window.close();
        GtkTest::TearDown();
    }
    Widget window, view;
};

// The tag name cffff80000000 is "c" followed by four hex digits each for red, green and blue:
// ffff, 8000, 0000.
const Color orange{65535, 32768, 0};
const Color white{65535, 65535, 65535};

}  // namespace

TEST_F(TextViewTest, ColouredTextReadsBackWithItsTags) {
    text_view_append(view, orange, "Video");
    text_view_append(view, std::nullopt, ": ");
    text_view_append(view, white, "42");
    // The leading newline belongs to the same orange run.
    text_view_append(view, orange, "\nAudio");
    EXPECT_EQ(runs(view), (std::vector<TextRun>{{"Video", "cffff80000000"},
                                            {": ", ""},
                                            {"42", "cffffffffffff"},
                                            {"\nAudio", "cffff80000000"}}));
    // One tag per colour: the second orange write reused the first tag.
    EXPECT_EQ(tag_count(view), 2);
    GdkColor fg = tag_foreground(view, "cffff80000000");
    EXPECT_EQ(fg.red, 65535);
    EXPECT_EQ(fg.green, 32768);
    EXPECT_EQ(fg.blue, 0);
}

TEST_F(TextViewTest, ColoursDifferingInAlphaShareATag) {
    text_view_append(view, Color{1, 2, 3, 65535}, "a");
    // Alpha is left out of the tag name, so both writes fall under c000100020003 and merge into
    // one run.
    text_view_append(view, Color{1, 2, 3, 0}, "b");
    EXPECT_EQ(tag_count(view), 1);
    EXPECT_EQ(runs(view), (std::vector<TextRun>{{"ab", "c000100020003"}}));
}

TEST_F(TextViewTest, WritesUpToAZeroByte) {
    // Only "ab" is written, because writing stops at the zero byte; "caf\xE9" is not UTF-8, so it
    // is read as Latin-1 and the é arrives as two bytes.
    text_view_append(view, std::nullopt, std::string("ab\0cd", 5));
    text_view_append(view, std::nullopt, "caf\xE9");
    EXPECT_EQ(text_view_get_text(view), "abcaf\xC3\xA9");
}

TEST_F(TextViewTest, SetTextClearsButKeepsTheTags) {
    text_view_append(view, orange, "old");
    // Setting empty text clears the text but not the tag table, so the orange tag still counts.
    text_view_set_text(view, "");
    EXPECT_EQ(text_view_get_text(view), "");
    EXPECT_EQ(tag_count(view), 1);
    text_view_set_text(view, "new");
    EXPECT_EQ(runs(view), (std::vector<TextRun>{{"new", ""}}));
}

TEST_F(TextViewTest, WritesThroughTheBufferAndSelectsAll) {
    // A handle to the view's buffer rather than to the view; appending through it writes into the
    // same buffer.
    Widget buffer(G_OBJECT(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view.widget()))));
    text_view_append(buffer, orange, "through the buffer");
    EXPECT_EQ(text_view_get_text(view), "through the buffer");
    text_view_select_all(view);
    GtkTextIter start, end;
    ASSERT_TRUE(gtk_text_buffer_get_selection_bounds(GTK_TEXT_BUFFER(buffer.object()), &start, &end));
    EXPECT_EQ(gtk_text_iter_get_offset(&start), 0);
    // The selection runs from offset 0 to 18, the length of "through the buffer".
    EXPECT_EQ(gtk_text_iter_get_offset(&end), 18);
    // Not a text widget: nothing written, nothing read.
    text_view_append(window, orange, "x");
    EXPECT_EQ(text_view_get_text(window), std::nullopt);
    // A new view over the same buffer reads the same text; passing a window instead of a buffer
    // gives an empty handle.
    Widget shared = text_view_new(&buffer);
    EXPECT_EQ(text_view_get_text(shared), "through the buffer");
    EXPECT_FALSE(text_view_new(&window));
    // The shared view was never packed, so its floating reference is sunk before it is closed.
    g_object_ref_sink(shared.object());
    shared.close();
}

TEST_F(TextViewTest, ReportSinkWritesInTheRolesColours) {
    ReportTextView sink(view);
    // Calls go through the ReportSink base, so what gets tested is the view's overrides.
    ReportSink& report = sink;
    report.append(TextRole::Section, Color{65535, 0, 0}, "General\n");
    report.append(TextRole::Field, Color{65535, 65535, 0}, "Size  : ");
    report.append(TextRole::Value, Color{65535, 65535, 65535}, "1 024 bytes\n");
    // Without a colour the newline gets no tag.
    report.append(TextRole::Plain, std::nullopt, "\n");
    EXPECT_EQ(runs(view), (std::vector<TextRun>{{"General\n", "cffff00000000"},
                                                {"Size  : ", "cffffffff0000"},
                                                {"1 024 bytes\n", "cffffffffffff"},
                                                {"\n", ""}}));
    report.clear();
    EXPECT_EQ(text_view_get_text(view), "");
    // The three coloured writes made three tags, and clear keeps them.
    EXPECT_EQ(tag_count(view), 3);
}

TEST_F(TextViewTest, ReportViewIsReadOnlyWithoutWrapping) {
    Widget report = report_view_new("Monospace 10", Color{19789, 8995, 6425});
    // The view is not packed, so the test takes ownership, closes the view and then drops its own
    // reference.
    g_object_ref_sink(report.object());
    GtkTextView* v = GTK_TEXT_VIEW(report.widget());
    EXPECT_FALSE(gtk_text_view_get_editable(v));
    EXPECT_FALSE(gtk_text_view_get_cursor_visible(v));
    EXPECT_EQ(gtk_text_view_get_wrap_mode(v), GTK_WRAP_NONE);
    GtkRcStyle* style = gtk_widget_get_modifier_style(report.widget());
    // The background colour is set through the widget's modifier style for the normal state.
    EXPECT_EQ(style->base[GTK_STATE_NORMAL].red, 19789);
    EXPECT_EQ(style->base[GTK_STATE_NORMAL].blue, 6425);
    GObject* native = report.object();
    report.close();
    g_object_unref(native);
}
