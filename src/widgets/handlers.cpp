/*
 * Bridges GTK signals and GLib sources to C++ handlers. connect_handler wraps a HandlerBase in a
 * closure whose marshaller, for event signals, reads the GdkEvent and converts it with
 * event_values, then calls the handler and maps its result onto the signal's boolean return;
 * add_source wraps a SourceBase as a timeout or idle callback. GLib owns each wrapped object once
 * connected and deletes it with its closure or source, and no exception leaves a handler.
 */
#include "widgets/handlers.h"

#include <gtk/gtk.h>

#include <cmath>
#include <limits>

namespace quarvelin {

SignalKind signal_kind(std::string_view name) {
    constexpr std::string_view suffix = "event";
    // Only a name ending in "event" and longer than it is an event signal; "event" alone is Plain.
    if (name.size() <= suffix.size() || !name.ends_with(suffix))
        return SignalKind::Plain;
    // GLib treats '_' and '-' in signal names alike.
    std::string canonical(name);
    for (char& c : canonical)
        if (c == '_')
            c = '-';
    // So "button_press_event" is ButtonPress too; every other "...event" name is Event.
    return canonical == "button-press-event" ? SignalKind::ButtonPress : SignalKind::Event;
}

int64_t round_half_up(double v) {
    // NaN and infinities give 0.
    if (!std::isfinite(v))
        return 0;
    // The double converts exactly; adding 1/2 in floating point would not
    // (0.49999999999999994 + 0.5 is 1.0).
    mpz_class rounded = num_round_to(Rational(mpq_class(v)), Rational(1)).numerator();
    // Results beyond int64_t clamp to its bounds.
    if (rounded > std::numeric_limits<int64_t>::max())
        return std::numeric_limits<int64_t>::max();
    if (rounded < std::numeric_limits<int64_t>::min())
        return std::numeric_limits<int64_t>::min();
    return Rational(rounded).to_int64().value_or(0);
}

ButtonEvent event_values(const GdkEvent* event, SignalKind kind) {
    ButtonEvent values;
    // A missing event is reported as GDK_NOTHING with no button or coordinates.
    if (!event) {
        values.type = GDK_NOTHING;
        return values;
    }
    values.type = event->type;
    // Only ButtonPress connections get button and coordinates, and only from button events; other
    // kinds see just the event type.
    if (kind != SignalKind::ButtonPress)
        return values;
    switch (event->type) {
    case GDK_BUTTON_PRESS:
    case GDK_2BUTTON_PRESS:
    case GDK_3BUTTON_PRESS:
    case GDK_BUTTON_RELEASE:
        values.button = static_cast<int>(event->button.button);
        values.x = round_half_up(event->button.x);
        values.y = round_half_up(event->button.y);
        break;
    default:
        break;
    }
    return values;
}

std::optional<uint32_t> timeout_milliseconds(const Rational& seconds) {
    // Seconds to whole milliseconds: 0.25 gives 250; a negative result or one above UINT32_MAX
    // gives nullopt.
    std::optional<int64_t> ms = num_round_to(seconds * Rational(1000), Rational(1)).to_int64();
    if (!ms || *ms < 0 || *ms > std::numeric_limits<uint32_t>::max())
        return std::nullopt;
    return static_cast<uint32_t>(*ms);
}

namespace detail {

namespace {

struct Connection {
    std::unique_ptr<HandlerBase> handler;
    SignalKind kind;
};

// A marshaller of our own sees the signal's real parameters, so one
// trampoline serves every signal shape safely.
void marshal_connection(GClosure* closure, GValue* return_value, guint n_params,
                        const GValue* params, gpointer, gpointer) {
    auto* connection = static_cast<Connection*>(closure->data);
    ButtonEvent values;
    if (connection->kind != SignalKind::Plain) {
        const GdkEvent* event = nullptr;
        // params[0] is the instance; the event, if any, is the next parameter.
        if (n_params >= 2 && G_VALUE_HOLDS(&params[1], GDK_TYPE_EVENT))
            event = static_cast<const GdkEvent*>(g_value_get_boxed(&params[1]));
        values = event_values(event, connection->kind);
    }
    // No exception may unwind through GTK's C frames: one counts as failure.
    bool ok = false;
    try {
        ok = connection->handler->call(values);
    } catch (...) {
        ok = false;
    }
    if (return_value && G_VALUE_HOLDS_BOOLEAN(return_value)) {
        // An event handler's success means "handled". A plain handler's
        // result reaches GTK as the failure flag it stands for.
        bool handled = connection->kind == SignalKind::Plain ? !ok : ok;
        g_value_set_boolean(return_value, handled ? TRUE : FALSE);
    }
}

}  // namespace

std::optional<uint64_t> connect_handler(const Widget& widget, const std::string& signal,
                                        SignalKind kind, std::unique_ptr<HandlerBase> handler) {
    GObject* object = widget.object();
    // A kind that disagrees with the signal's name is refused, so button values are never read
    // from another signal shape.
    if (!object || kind != signal_kind(signal))
        return std::nullopt;
    guint signal_id = 0;
    GQuark detail = 0;
    // Accepts a "signal::detail" name and resolves the detail for this object's type.
    if (!g_signal_parse_name(signal.c_str(), G_OBJECT_TYPE(object), &signal_id, &detail, TRUE))
        return std::nullopt;
    // From here the Connection belongs to the closure, whose finalize notifier deletes it.
    auto* connection = new Connection{std::move(handler), kind};
    GClosure* closure = g_closure_new_simple(sizeof(GClosure), connection);
    g_closure_set_marshal(closure, marshal_connection);
    g_closure_add_finalize_notifier(closure, connection, [](gpointer data, GClosure*) {
        delete static_cast<Connection*>(data);
    });
    gulong id = g_signal_connect_closure_by_id(object, signal_id, detail, closure, FALSE);
    if (id == 0)
        return std::nullopt;
    return static_cast<uint64_t>(id);
}

std::optional<uint32_t> add_source(std::optional<uint32_t> interval_ms,
                                   std::unique_ptr<SourceBase> source) {
    // A true result keeps the source; false or an exception removes it.
    GSourceFunc run = [](gpointer data) -> gboolean {
        try {
            return static_cast<SourceBase*>(data)->run() ? TRUE : FALSE;
        } catch (...) {
            return FALSE;  // not through GLib's C frames; the source ends
        }
    };
    GDestroyNotify release = [](gpointer data) { delete static_cast<SourceBase*>(data); };
    // Ownership passes to GLib, which calls release when the source is removed.
    SourceBase* owned = source.release();
    // With an interval a timeout source, without one an idle source.
    guint id = interval_ms
                   ? g_timeout_add_full(G_PRIORITY_DEFAULT, *interval_ms, run, owned, release)
                   : g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, run, owned, release);
    if (id == 0)
        return std::nullopt;
    return static_cast<uint32_t>(id);
}

}  // namespace detail

void disconnect(const Widget& widget, uint64_t handler_id) {
    GObject* object = widget.object();
    // Zero never names a handler; larger ids do not fit gulong.
    if (!object || handler_id == 0 || handler_id > std::numeric_limits<gulong>::max())
        return;
    auto id = static_cast<gulong>(handler_id);
    if (g_signal_handler_is_connected(object, id))
        g_signal_handler_disconnect(object, id);
}

void emit(const Widget& widget, const std::string& signal) {
    GObject* object = widget.object();
    if (!object)
        return;
    guint signal_id = 0;
    GQuark detail = 0;
    if (!g_signal_parse_name(signal.c_str(), G_OBJECT_TYPE(object), &signal_id, &detail, TRUE))
        return;
    // Only signals without parameters and without a result can be emitted
    // with nothing to pass.
    GSignalQuery query;
    g_signal_query(signal_id, &query);
    // The static-scope flag is masked off before comparing with G_TYPE_NONE.
    if (query.n_params != 0 || (query.return_type & ~G_SIGNAL_TYPE_STATIC_SCOPE) != G_TYPE_NONE)
        return;
    g_signal_emit(object, signal_id, detail);
}

}  // namespace quarvelin
