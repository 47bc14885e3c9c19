// Owns one reference to a GObject (a GdkPixbuf, a text tag ...) and drops it
// when it goes.
#pragma once

#include <glib-object.h>

#include <utility>

namespace quarvelin {

template <class T>
class GObjectPtr {
public:
    GObjectPtr() = default;
    // Takes over a reference the caller owns (a new object, say).
    static GObjectPtr adopt(T* object) { return GObjectPtr(object); }
    // Adds a reference of its own.
    static GObjectPtr share(T* object) {
        if (object)
            g_object_ref(object);
        return GObjectPtr(object);
    }

    GObjectPtr(GObjectPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    GObjectPtr& operator=(GObjectPtr&& other) noexcept {
        if (this != &other) {
            reset();
            object_ = std::exchange(other.object_, nullptr);
        }
        return *this;
    }
    GObjectPtr(const GObjectPtr&) = delete;
    GObjectPtr& operator=(const GObjectPtr&) = delete;
    ~GObjectPtr() { reset(); }

    T* get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }
    void reset() {
        if (object_)
            g_object_unref(std::exchange(object_, nullptr));
    }

private:
    explicit GObjectPtr(T* object) : object_(object) {}
    T* object_ = nullptr;
};

}  // namespace quarvelin
