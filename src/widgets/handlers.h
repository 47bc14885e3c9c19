// Handlers: the program's reactions to signals and its idle and timeout
// work. A handler is a C++ callable that captures whatever it needs (the
// emitting widget is never passed to it); GTK or GLib owns it from the
// connection on and frees it when the connection or source goes away.
//
// Every handler returns success (true) or failure (false); what GTK makes of
// that depends on the signal:
// - plain signals ("clicked", "activate", "changed", "toggled", "destroy",
//   "value-changed" ...): the handler takes no argument; the result only
//   matters to the few plain signals that return a boolean, which get the
//   failure flag itself (failure = TRUE), as for any plain signal;
// - event signals (names ending in "event", such as "delete-event"): the
//   handler takes the event type (GDK's numbering); success means the event
//   is handled and nothing else runs, failure lets GTK go on, so a
//   "delete-event" handler that fails lets the window close;
// - "button-press-event": the handler takes a ButtonEvent;
// - idle and timeout sources: run again while the handler succeeds.
#pragma once

#include "settings/rational.h"
#include "widgets/widget.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

typedef union _GdkEvent GdkEvent;

namespace quarvelin {

enum class SignalKind { Plain, Event, ButtonPress };

// A name longer than "event" that ends in "event" is an event signal;
// "button-press-event" also carries the button and the coordinates.
SignalKind signal_kind(std::string_view name);

// What an event handler is told. button, x and y are filled for button
// events (press, double and triple click, release) only.
struct ButtonEvent {
    int type = 0;
    int button = 0;
    int64_t x = 0;
    int64_t y = 0;
};

// floor(v + 1/2), computed exactly from the double; 0 for NaN and the
// infinities.
int64_t round_half_up(double v);
// The values a handler of that kind receives from the event; an absent event
// has GDK's "nothing" type (-1).
ButtonEvent event_values(const GdkEvent* event, SignalKind kind);
// seconds * 1000, rounded half up; nullopt unless it fits GLib's 32-bit
// millisecond interval.
std::optional<uint32_t> timeout_milliseconds(const Rational& seconds);

namespace detail {

struct HandlerBase {
    virtual ~HandlerBase() = default;
    virtual bool call(const ButtonEvent& values) = 0;
};

template <class F>
constexpr SignalKind handler_kind() {
    if constexpr (std::is_invocable_r_v<bool, F&, const ButtonEvent&>)
        return SignalKind::ButtonPress;
    else if constexpr (std::is_invocable_r_v<bool, F&, int>)
        return SignalKind::Event;
    else {
        static_assert(std::is_invocable_v<F&>,
                      "a handler takes nothing, an event type or a ButtonEvent");
        return SignalKind::Plain;
    }
}

template <class F>
struct Handler final : HandlerBase {
    explicit Handler(F f) : fn(std::move(f)) {}
    bool call(const ButtonEvent& values) override {
        constexpr SignalKind kind = handler_kind<F>();
        if constexpr (kind == SignalKind::ButtonPress)
            return fn(values);
        else if constexpr (kind == SignalKind::Event)
            return fn(values.type);
        else if constexpr (std::is_same_v<std::invoke_result_t<F&>, void>) {
            fn();
            return true;
        } else
            return static_cast<bool>(fn());
    }
    F fn;
};

std::optional<uint64_t> connect_handler(const Widget& widget, const std::string& signal,
                                        SignalKind kind, std::unique_ptr<HandlerBase> handler);

struct SourceBase {
    virtual ~SourceBase() = default;
    virtual bool run() = 0;
};

template <class F>
struct Source final : SourceBase {
    explicit Source(F f) : fn(std::move(f)) {}
    bool run() override { return fn(); }
    F fn;
};

std::optional<uint32_t> add_source(std::optional<uint32_t> interval_ms,
                                   std::unique_ptr<SourceBase> source);

}  // namespace detail

// Connects handler to the widget's signal; the handler's shape must match the
// signal's kind. nullopt, and nothing connected, when the widget is gone, the
// object has no such signal or the shapes differ.
template <class F>
std::optional<uint64_t> connect(const Widget& widget, const std::string& signal, F handler) {
    return detail::connect_handler(widget, signal, detail::handler_kind<F>(),
                                   std::make_unique<detail::Handler<F>>(std::move(handler)));
}

// Runs handler at every idle moment of the main loop while it succeeds.
template <class F>
std::optional<uint32_t> idle_add(F handler) {
    static_assert(std::is_invocable_r_v<bool, F&>, "an idle handler returns success");
    return detail::add_source(std::nullopt, std::make_unique<detail::Source<F>>(std::move(handler)));
}

// Runs handler every `seconds` while it succeeds; nullopt when the interval
// is out of range.
template <class F>
std::optional<uint32_t> timeout_add(const Rational& seconds, F handler) {
    static_assert(std::is_invocable_r_v<bool, F&>, "a timeout handler returns success");
    std::optional<uint32_t> ms = timeout_milliseconds(seconds);
    if (!ms)
        return std::nullopt;
    return detail::add_source(ms, std::make_unique<detail::Source<F>>(std::move(handler)));
}

// Disconnects a handler (freeing it); nothing when the widget is gone.
void disconnect(const Widget& widget, uint64_t handler_id);
// Emits a signal that takes no arguments.
void emit(const Widget& widget, const std::string& signal);

}  // namespace quarvelin
