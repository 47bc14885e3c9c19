// The boxes are answered from a timer, as a user would answer them while the
// box's own main loop runs.
#include "gtk_env.h"
#include "widgets/handlers.h"
#include "widgets/message_box.h"
#include "widgets/primitives.h"

#include <functional>

using namespace quarvelin;
using quarvelin::test::GtkTest;

namespace {

// What the timer saw of the box: its text, message type and window title, and how many dialogs
// were alive when it answered.
struct Seen {
    std::string text;
    GtkMessageType type = GTK_MESSAGE_OTHER;
    std::string title;
    int live_before = 0;
};

// Once the box is up, records it and answers it with `answer`.
void answer_when_shown(Seen& seen, std::function<void(GtkWidget*)> answer) {
    // Polls every hundredth of a second and returns true to keep the timer until a visible box
    // exists, then reads the box, answers it and returns false so the timer stops. seen is
    // captured by reference; the msg_* call that follows blocks in its own loop until the answer,
    // so seen is still alive when the timer fires.
    ASSERT_TRUE(timeout_add(Rational(1, 100), [&seen, answer] {
        std::vector<Widget> dialogs = live_dialogs().entries();
        if (dialogs.empty())
            return true;  // not shown yet: look again
        GtkWidget* box = dialogs.front().widget();
        // A box can be listed before it is shown; the timer answers only a visible box, as a user
        // would.
        if (!gtk_widget_get_visible(box))
            return true;
        seen.live_before = static_cast<int>(dialogs.size());
        gchar* text = nullptr;
        g_object_get(box, "text", &text, "message-type", &seen.type, nullptr);
        seen.text = text ? text : "";
        seen.title = gtk_window_get_title(GTK_WINDOW(box));
        g_free(text);
        answer(box);
        return false;
    }));
}

void respond(GtkWidget* box, int response) { gtk_dialog_response(GTK_DIALOG(box), response); }

}  // namespace

using MessageBoxTest = GtkTest;

TEST_F(MessageBoxTest, AskIsTrueOnlyForOk) {
    struct Case {
        std::function<void(GtkWidget*)> answer;
        bool ok;
    } cases[] = {
        {[](GtkWidget* b) { respond(b, GTK_RESPONSE_OK); }, true},
        {[](GtkWidget* b) { respond(b, GTK_RESPONSE_CANCEL); }, false},
        {[](GtkWidget* b) { quarvelin::test::send_delete_event(b); }, false},  // title bar
    };
    // Each case arms a fresh timer before asking, because the ask returns only once the box has
    // been answered.
    for (const auto& c : cases) {
        Seen seen;
        answer_when_shown(seen, c.answer);
        // The %s must not be treated as a format: the shown text has to equal the input byte for
        // byte.
        EXPECT_EQ(msg_ask(nullptr, "overwrite `a%sb'?"), c.ok);
        EXPECT_EQ(seen.text, "overwrite `a%sb'?");  // shown as given, no format
        EXPECT_EQ(seen.type, GTK_MESSAGE_QUESTION);
        EXPECT_EQ(seen.title, "Quarvelin");
        // Only this one box is alive while it is being answered.
        EXPECT_EQ(seen.live_before, 1);
        EXPECT_TRUE(live_dialogs().entries().empty());  // destroyed once answered
    }
}

TEST_F(MessageBoxTest, BoxesOfEachKindWithAParent) {
    Widget parent = window_new();
    widget_show_all(parent);
    struct Case {
        void (*show)(const Widget*, const std::string&);
        GtkMessageType type;
    } cases[] = {{msg_error, GTK_MESSAGE_ERROR},
                 {msg_info, GTK_MESSAGE_INFO},
                 {msg_warning, GTK_MESSAGE_WARNING}};
    for (const auto& c : cases) {
        Seen seen;
        // Every kind is closed with GTK_RESPONSE_CLOSE; these calls return nothing, so only what
        // the box showed is checked.
        answer_when_shown(seen, [](GtkWidget* b) { respond(b, GTK_RESPONSE_CLOSE); });
        c.show(&parent, "<b>not markup</b>");
        EXPECT_EQ(seen.type, c.type);
        EXPECT_EQ(seen.text, "<b>not markup</b>");
    }
    parent.close();
}

// No answering timer is armed here, so a box that did appear would block the test inside its loop.
TEST_F(MessageBoxTest, DeadParentShowsNothing) {
    Widget parent = window_new();
    parent.close();
    EXPECT_FALSE(msg_ask(&parent, "never shown"));
    msg_error(&parent, "never shown");  // returns at once, no box
    Widget not_a_window = label_new("x");
    // The label is never packed; sinking its floating reference lets the test own it until close.
    g_object_ref_sink(not_a_window.object());
    EXPECT_FALSE(msg_ask(&not_a_window, "never shown"));
    not_a_window.close();
    EXPECT_TRUE(live_dialogs().entries().empty());
}
