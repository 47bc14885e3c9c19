// Saved window geometry: a window's size and position kept in the settings
// under its key followed by "-width", "-height" and "-position", and the
// ways a window closes (with or without saving them).
#pragma once

#include "settings/rational.h"
#include "settings/settings.h"
#include "widgets/widget.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

namespace quarvelin {

// A window that keeps its geometry, with the size it opens at first.
struct WindowKey {
    std::string_view key;
    int default_width;
    int default_height;
};
inline constexpr WindowKey kWinMain{"win-main", 800, 600};
inline constexpr WindowKey kWinInfoText{"win-info-text", 500, 400};
inline constexpr WindowKey kWinSave{"win-save", 640, 480};
inline constexpr WindowKey kWinOpen{"win-open", 640, 480};

// The default size a window is given: each side as stored, or its default
// when nothing numeric is stored; nullopt (leave GTK's natural size) unless
// both sides are then integers a window can have.
std::optional<std::pair<int, int>> restored_default_size(const std::optional<Rational>& stored_width,
                                                         const std::optional<Rational>& stored_height,
                                                         int default_width, int default_height);
// Whether a position is stored again: always when none is stored, else only
// when the window moved by more than 2 pixels on either axis, so that the
// small shifts window managers add do not count as moves.
bool position_needs_saving(const std::optional<std::pair<int64_t, int64_t>>& stored,
                           std::pair<int64_t, int64_t> now);

// Before the window is shown: its stored size (else the defaults) and its
// stored position (else centred on the screen).
void win_restore_geometry(const Settings& settings, const Widget& window, std::string_view key,
                          int default_width, int default_height);
inline void win_restore_geometry(const Settings& settings, const Widget& window, const WindowKey& key) {
    win_restore_geometry(settings, window, key.key, key.default_width, key.default_height);
}
// Stores the window's size (the larger of its real and its requested size)
// and, by the rule above, its position, in one transaction. A store that
// fails is rolled back: the result is then success when the rollback
// worked, since a save that cannot be written must not keep a window from
// closing. Failure when the transaction cannot begin or the rollback fails.
[[nodiscard]] bool win_save_geometry(Settings& settings, const Widget& window, std::string_view key);
// The "delete-event" handler of a window that keeps its geometry: saves it
// and fails whatever the save gave, so that GTK destroys the window.
bool win_delete(Settings& settings, const Widget& window, std::string_view key);
// Saves the geometry and closes the window; when the save fails the window
// stays open and the result is failure.
[[nodiscard]] bool win_close(Settings& settings, const Widget& window, std::string_view key);
// Closes a window without saving anything.
void gtk_close_win(const Widget& window);

}  // namespace quarvelin
