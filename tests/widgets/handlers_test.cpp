/*
 * Checks the signal and event-source wrappers. connect accepts a handler only when its shape
 * matches the signal. A handler's return value decides whether the default action runs, and a
 * thrown exception counts as false. Captured state lives as long as the connection or source and
 * is freed with the widget, on disconnect or when the source ends. idle_add and timeout_add repeat
 * while their handler returns true.
 */
#include "gtk_env.h"
#include "widgets/handlers.h"
#include "widgets/primitives.h"

#include <memory>
#include <stdexcept>
#include <vector>

using namespace quarvelin;
using quarvelin::test::GtkTest;
using quarvelin::test::send_delete_event;

using HandlersTest = GtkTest;

TEST_F(HandlersTest, DeleteEventFailureLetsTheWindowClose) {
    struct Case {
        bool handler_result;
        bool stays_open;
    } cases[] = {{true, true}, {false, false}};
    for (const auto& c : cases) {
        Widget window = window_new();
        std::vector<int> types;
        ASSERT_TRUE(connect(window, "delete-event", [&types, &c](int type) {
            types.push_back(type);
            return c.handler_result;
        }));
        send_delete_event(window.widget());
        // The int passed is the GdkEventType, and GDK_DELETE is 0.
        EXPECT_EQ(types, std::vector<int>{0});
        EXPECT_EQ(static_cast<bool>(window), c.stays_open);
        window.close();
    }
}

TEST_F(HandlersTest, HandlerShapeMustMatchTheSignal) {
    Widget window = window_new();
    Widget button = button_new(std::string("b"));
    container_add(window, button);
    // The shapes that are rejected are a missing argument, an argument on a plain signal, the
    // wrong argument type, an unknown signal and a null widget.
    EXPECT_FALSE(connect(window, "delete-event", [] { return true; }));
    EXPECT_FALSE(connect(button, "clicked", [](int) { return true; }));
    EXPECT_FALSE(connect(window, "delete-event", [](const ButtonEvent&) { return true; }));
    EXPECT_FALSE(connect(window, "button-press-event", [](int) { return true; }));
    EXPECT_FALSE(connect(button, "no-such-signal", [] {}));
    EXPECT_FALSE(connect(Widget(), "clicked", [] {}));
    // The bare "event" is a plain signal.
    EXPECT_TRUE(connect(window, "event", [] { return true; }));
    EXPECT_FALSE(connect(window, "event", [](int) { return true; }));
    window.close();
}

TEST_F(HandlersTest, PlainHandlerGetsItsCapturesAndIsFreedWithTheWidget) {
    Widget window = window_new();
    Widget button = button_new(std::string("b"));
    container_add(window, button);
    auto extra = std::make_shared<int>(41);
    std::weak_ptr<int> watch = extra;
    std::optional<uint64_t> id = connect(button, "clicked", [extra] { ++*extra; });
    ASSERT_TRUE(id);
    // After the reset the closure holds the only reference, so the two clicks raise the count from
    // 41 to 43.
    extra.reset();
    gtk_button_clicked(GTK_BUTTON(button.widget()));
    gtk_button_clicked(GTK_BUTTON(button.widget()));
    ASSERT_FALSE(watch.expired());
    EXPECT_EQ(*watch.lock(), 43);
    window.close();
    EXPECT_TRUE(watch.expired());  // the connection went with the button
}

TEST_F(HandlersTest, DisconnectFreesTheHandler) {
    Widget window = window_new();
    auto extra = std::make_shared<int>(0);
    std::weak_ptr<int> watch = extra;
    std::optional<uint64_t> id = connect(window, "destroy", [extra] { ++*extra; });
    extra.reset();
    ASSERT_TRUE(id);
    // Disconnecting destroys the closure at once, before the widget goes away.
    disconnect(window, *id);
    EXPECT_TRUE(watch.expired());
    window.close();
}

TEST_F(HandlersTest, ButtonPressCarriesButtonAndRoundedCoordinates) {
    Widget window = window_new();
    Widget events = event_box_new();
    container_add(window, events);
    widget_show_all(window);
    gui_drain_events();
    std::vector<ButtonEvent> presses;
    std::vector<int> releases;
    ASSERT_TRUE(connect(events, "button-press-event", [&](const ButtonEvent& e) {
        presses.push_back(e);
        return true;
    }));
    ASSERT_TRUE(connect(events, "button-release-event", [&](int type) {
        releases.push_back(type);
        return true;
    }));
    auto send = [&](GdkEventType type, double x, double y) {
        GdkEvent* event = gdk_event_new(type);
        event->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(events.widget())));
        event->button.button = 1;
        event->button.x = x;
        event->button.y = y;
        gtk_widget_event(events.widget(), event);
        gdk_event_free(event);
    };
    send(GDK_BUTTON_PRESS, 10.5, -0.5);
    send(GDK_2BUTTON_PRESS, 3.25, 7.75);
    send(GDK_BUTTON_RELEASE, 1.0, 1.0);
    ASSERT_EQ(presses.size(), 2u);
    // The types are GDK_BUTTON_PRESS (4), GDK_2BUTTON_PRESS (5) and GDK_BUTTON_RELEASE (7). The
    // coordinates are rounded with halves going up, so 10.5 becomes 11, -0.5 becomes 0, 3.25
    // becomes 3 and 7.75 becomes 8.
    EXPECT_EQ(presses[0].type, 4);
    EXPECT_EQ(presses[0].button, 1);
    EXPECT_EQ(presses[0].x, 11);
    EXPECT_EQ(presses[0].y, 0);
    EXPECT_EQ(presses[1].type, 5);
    EXPECT_EQ(presses[1].x, 3);
    EXPECT_EQ(presses[1].y, 8);
    EXPECT_EQ(releases, std::vector<int>{7});
    window.close();
}

TEST_F(HandlersTest, IdleRunsAgainWhileItSucceeds) {
    int runs_until_failure = 0;
    int runs_once = 0;
    auto watched = std::make_shared<int>(0);
    std::weak_ptr<int> watch = watched;
    // The handler returns true after runs 1 and 2 and false after run 3, so it runs three times.
    // It captures watched only so the test can see it freed.
    ASSERT_TRUE(idle_add([&runs_until_failure, watched] { return ++runs_until_failure < 3; }));
    ASSERT_TRUE(idle_add([&runs_once] {
        ++runs_once;
        return false;
    }));
    watched.reset();
    // Ten non-blocking iterations are more than enough for both idle sources to finish.
    for (int i = 0; i < 10; ++i)
        gtk_main_iteration_do(FALSE);
    EXPECT_EQ(runs_until_failure, 3);
    EXPECT_EQ(runs_once, 1);
    EXPECT_TRUE(watch.expired());  // the ended source freed its handler
}

TEST_F(HandlersTest, TimeoutRunsUntilItFails) {
    int runs = 0;
    // The interval is 1/1000 s. The handler quits the main loop on its second run, so gtk_main
    // returns.
    ASSERT_TRUE(timeout_add(Rational(1, 1000), [&runs] {
        if (++runs < 2)
            return true;
        gtk_main_quit();
        return false;
    }));
    gtk_main();
    EXPECT_EQ(runs, 2);
    // A negative interval is rejected and no source is added.
    EXPECT_FALSE(timeout_add(Rational(-1), [] { return false; }));
}

TEST_F(HandlersTest, AThrowingHandlerCountsAsFailure) {
    Widget window = window_new();
    ASSERT_TRUE(connect(window, "delete-event", [](int) -> bool { throw std::runtime_error("x"); }));
    send_delete_event(window.widget());
    EXPECT_FALSE(window);  // failed, so GTK closed it

    int runs = 0;
    // A throwing idle handler counts as false, so its source ends after a single run.
    ASSERT_TRUE(idle_add([&runs]() -> bool {
        ++runs;
        throw std::runtime_error("x");
    }));
    for (int i = 0; i < 5; ++i)
        gtk_main_iteration_do(FALSE);
    EXPECT_EQ(runs, 1);
}
