// The program's handle on a GTK object. Windows and their logic never keep a
// raw GTK pointer: they keep a Widget, which empties itself the moment GTK
// destroys the object (whether the program closed it or the user closed the
// window from its title bar), so a stale handle is an empty one, never a
// dangling one.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

typedef struct _GObject GObject;
typedef struct _GtkWidget GtkWidget;

namespace quarvelin {

class Widget {
public:
    Widget() = default;
    // Wraps a GTK object (a widget, or another GObject such as a text
    // buffer). The handle holds no reference: GTK owns the object.
    explicit Widget(GObject* object);
    explicit Widget(GtkWidget* widget);

    // The object, or nullptr once it has been closed or destroyed.
    GObject* object() const { return slot_ ? slot_->object : nullptr; }
    // The object when it is a live GtkWidget, else nullptr.
    GtkWidget* widget() const;
    explicit operator bool() const { return object() != nullptr; }

    // Destroys the object when it is a GTK object and empties every handle
    // on it. Closing an empty handle does nothing.
    void close() const;

    // "#gtk#", or "#gtk (closed)#" once the object is gone.
    std::string print() const;
    // Notebook: its pages; entry: characters of its text; text view or text
    // buffer: characters of the buffer; anything else: nullopt.
    std::optional<int64_t> length() const;
    // The larger of the GDK window's size (0 while unrealized) and the
    // requested size; nullopt unless a live widget.
    std::optional<int64_t> width() const;
    std::optional<int64_t> height() const;
    // The page at index of a notebook.
    std::optional<Widget> nth(int64_t index) const;

    // Handles on the same object compare equal, empty handles too.
    friend bool operator==(const Widget& a, const Widget& b) { return a.object() == b.object(); }

private:
    // Shared by the copies of one handle and cleared by GTK's "destroy" (or,
    // for plain GObjects, the weak reference) of the object.
    struct Slot {
        GObject* object = nullptr;
    };
    std::shared_ptr<Slot> slot_;
};

// A list of live top-level objects (message dialogs, windows, file choosers):
// each is listed from its creation until GTK destroys it. A mutex guards the
// list for the moment it changes only.
class LiveList {
public:
    // Prepends the handle and arranges for it to leave the list when GTK
    // destroys its object.
    void track(const Widget& widget);
    void untrack(GObject* object);
    std::optional<Widget> find(GObject* object) const;
    // The live entries, newest first.
    std::vector<Widget> entries() const;

private:
    mutable std::mutex mutex_;
    std::vector<Widget> entries_;  // newest last
};

LiveList& live_dialogs();
LiveList& live_windows();
LiveList& live_file_choosers();

// Initialises GTK with the process's arguments, letting it remove the options
// it consumes. On failure writes "Initialization of GTK failed\n" to standard
// error.
[[nodiscard]] bool widget_module_init(int& argc, char**& argv);

}  // namespace quarvelin
