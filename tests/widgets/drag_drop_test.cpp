/*
 * Checks that a widget set up with drag_dest_set receives drops of URI lists. The test fakes the
 * "drag-data-received" emission that GTK makes once the data has arrived, so no real drag is
 * needed. drag_dest_unset removes the target list again.
 */
#include "gtk_env.h"
#include "widgets/drag_drop.h"
#include "widgets/primitives.h"

#include <vector>

using namespace quarvelin;
using quarvelin::test::GtkTest;

namespace {

class DragDropTest : public GtkTest {
protected:
    void SetUp() override {
        GtkTest::SetUp();
        window = window_new();
        widget_show_all(window);
    }
    void TearDown() override {
        window.close();
        GtkTest::TearDown();
    }

    // A drop as GTK delivers it once the data has arrived: the
    // "drag-data-received" emission with the selection and the target info.
    void drop(const std::string& bytes, guint info) {
        // A local-protocol context is enough for the emission; it is released after the signal
        // returns.
        GdkDragContext* context = gdk_drag_context_new();
        context->protocol = GDK_DRAG_PROTO_LOCAL;
        GtkSelectionData selection{};
        selection.target = gdk_atom_intern_static_string("text/uri-list");
        selection.type = selection.target;
        selection.format = 8;
        // The selection points straight into the caller's string without copying it, so the bytes
        // must outlive the emission.
        selection.data = reinterpret_cast<guchar*>(const_cast<char*>(bytes.data()));
        selection.length = static_cast<gint>(bytes.size());
        g_signal_emit_by_name(window.widget(), "drag-data-received", context, 0, 0, &selection,
                              info, 0u);
        g_object_unref(context);
    }

    Widget window;
};

}  // namespace

TEST_F(DragDropTest, HandsTheWholeUriListToTheHandler) {
    std::vector<std::string> received;
    drag_dest_set(window, [&](const std::string& uris) {
        received.push_back(uris);
        return false;  // a failing handler does not fail the drop
    });
    // Setting the destination installs a target list on the widget.
    ASSERT_NE(gtk_drag_dest_get_target_list(window.widget()), nullptr);
    std::string list = "file:///tmp/a%20b.avi\r\nfile:///tmp/c.mkv\r\n";
    drop(list, kUriListInfo);
    drop(std::string("file:///x\0junk", 14), kUriListInfo);
    drop("", kUriListInfo);
    // Info 7 is not kUriListInfo, so the handler is not called and the drop adds nothing to the
    // received list.
    drop("text/plain data", 7);  // another target: nothing is called
    EXPECT_EQ(received, (std::vector<std::string>{list, "file:///x", ""}));
}

// After unset the widget has no target list left.
TEST_F(DragDropTest, UnsetLeavesNoTarget) {
    Widget view = label_new("report");
    container_add(window, view);
    drag_dest_set(view, [](const std::string&) { return true; });
    ASSERT_NE(gtk_drag_dest_get_target_list(view.widget()), nullptr);
    drag_dest_unset(view);
    EXPECT_EQ(gtk_drag_dest_get_target_list(view.widget()), nullptr);
}
