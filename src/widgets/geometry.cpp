/*
 * Reads and writes a window's size and position under keys built from its key plus "-width",
 * "-height" and "-position". win_restore_geometry applies them before the window is shown;
 * win_save_geometry writes them back in one database transaction, which win_delete and win_close
 * both run before the window goes.
 */
#include "widgets/geometry.h"

#include "widgets/primitives.h"

#include <limits>
#include <string>

namespace quarvelin {

namespace {

// Gives nullopt when to_int64 gives none or the value is negative or above INT_MAX.
std::optional<int> window_side(const Rational& side) {
    std::optional<int64_t> v = side.to_int64();
    if (!v || *v < 0 || *v > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(*v);
}

std::string key_with(std::string_view key, std::string_view suffix) {
    std::string out(key);
    out += suffix;
    return out;
}

}  // namespace

std::optional<std::pair<int, int>> restored_default_size(const std::optional<Rational>& stored_width,
                                                         const std::optional<Rational>& stored_height,
                                                         int default_width, int default_height) {
    // Each side falls back on its own: a stored width of 1024 with no height gives 1024 by
    // default_height.
    std::optional<int> width = window_side(stored_width.value_or(Rational(default_width)));
    std::optional<int> height = window_side(stored_height.value_or(Rational(default_height)));
    if (!width || !height)
        return std::nullopt;
    return std::pair{*width, *height};
}

bool position_needs_saving(const std::optional<std::pair<int64_t, int64_t>>& stored,
                           std::pair<int64_t, int64_t> now) {
    if (!stored)
        return true;
    // Absolute difference per axis: stored (100, 100) and now (102, 97) differ by 3 on y, so the
    // position is saved.
    auto moved = [](int64_t a, int64_t b) { return (a > b ? a - b : b - a) > 2; };
    return moved(now.first, stored->first) || moved(now.second, stored->second);
}

void win_restore_geometry(const Settings& settings, const Widget& window, std::string_view key,
                          int default_width, int default_height) {
    std::optional<std::pair<int, int>> size =
        restored_default_size(settings.cfg_get_number(key_with(key, "-width")),
                              settings.cfg_get_number(key_with(key, "-height")), default_width,
                              default_height);
    if (size)
        window_set_default_size(window, size->first, size->second);
    std::optional<std::pair<int64_t, int64_t>> position =
        position_from_value(settings.cfg_get(key_with(key, "-position")));
    // Positions are stored as 64-bit values but window_move takes int; one out of range centres
    // the window instead.
    auto fits = [](int64_t v) {
        return v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max();
    };
    if (position && fits(position->first) && fits(position->second))
        window_move(window, static_cast<int>(position->first), static_cast<int>(position->second));
    else
        window_set_position(window, GTK_WIN_POS_CENTER);
}

bool win_save_geometry(Settings& settings, const Widget& window, std::string_view key) {
    std::optional<int64_t> width = window.width();
    std::optional<int64_t> height = window.height();
    std::optional<std::pair<int64_t, int64_t>> now = window_get_position(window);
    if (!width || !height || !now)
        return true;  // no window, nothing to keep
    Db& db = settings.db();
    // Width, height and position are stored together or not at all.
    if (!db.begin())
        return false;
    std::string position_key = key_with(key, "-position");
    bool stored = settings.cfg_set(key_with(key, "-width"), *width) &&
                  settings.cfg_set(key_with(key, "-height"), *height);
    // The stored position is read back and overwritten only when the window moved more than 2
    // pixels.
    if (stored && position_needs_saving(position_from_value(settings.cfg_get(position_key)), *now))
        stored = settings.cfg_set(position_key, position_value(now->first, now->second));
    // The rollback's result becomes the save's result.
    if (!stored)
        return db.rollback();
    // A commit that fails rolls the transaction back itself.
    (void)db.commit();
    return true;
}

bool win_delete(Settings& settings, const Widget& window, std::string_view key) {
    (void)win_save_geometry(settings, window, key);
    return false;
}

bool win_close(Settings& settings, const Widget& window, std::string_view key) {
    // The window closes only after a save that succeeded or was rolled back.
    if (!win_save_geometry(settings, window, key))
        return false;
    window.close();
    return true;
}

void gtk_close_win(const Widget& window) { window.close(); }

}  // namespace quarvelin
