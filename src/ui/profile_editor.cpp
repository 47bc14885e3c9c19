/*
 * Keeps the edited copy of the profile table and the index of its chosen row, and builds the
 * dialog texts and the trimmed answer of the profile page. Each mutator keeps active_ a valid
 * index into a non-empty rows_: the constructor and restore fall back to the predefined profiles
 * and to row 0, select rejects indexes outside the table, add chooses the new last row and
 * remove_active refuses to empty the table. profile_field maps a ProfileField to one of the row's
 * numbers, so callers reach all six through one switch.
 */
#include "ui/profile_editor.h"

#include "settings/messages.h"

#include <algorithm>

namespace quarvelin {

// Returns a reference, so set_field writes through it; a value outside the enumerators falls
// through to width.
int64_t& profile_field(ProfileEntry& row, ProfileField field) {
    switch (field) {
    case ProfileField::Width: return row.width;
    case ProfileField::Height: return row.height;
    case ProfileField::Fps: return row.fps;
    case ProfileField::BufferSize: return row.buffer_size;
    case ProfileField::BufferInit: return row.buffer_init;
    case ProfileField::MaxRate: return row.max_rate;
    }
    return row.width;
}

// Reuses the mutable overload but returns the number by value, so the row is not written.
int64_t profile_field(const ProfileEntry& row, ProfileField field) {
    return profile_field(const_cast<ProfileEntry&>(row), field);
}

ProfileEditor::ProfileEditor(ProfileTable rows, std::optional<int64_t> active) : rows_(std::move(rows)) {
    if (rows_.empty())
        rows_ = default_profiles();
    if (!select(active.value_or(0)))
        active_ = 0;
}

bool ProfileEditor::select(int64_t index) {
    if (index < 0 || static_cast<uint64_t>(index) >= rows_.size())
        return false;
    active_ = static_cast<size_t>(index);
    return true;
}

void ProfileEditor::set_field(ProfileField field, int64_t value) { profile_field(rows_[active_], field) = value; }

ProfileAdd ProfileEditor::add(const std::string& name) {
    bool exists = std::any_of(rows_.begin(), rows_.end(), [&](const ProfileEntry& r) { return r.name == name; });
    if (exists)
        return ProfileAdd::NameExists;
    // Copies the chosen row before appending: with rows A, B and A chosen, add("C") appends C with
    // A's numbers and chooses index 2.
    ProfileEntry row = rows_[active_];
    row.name = name;
    rows_.push_back(std::move(row));
    active_ = rows_.size() - 1;
    return ProfileAdd::Added;
}

bool ProfileEditor::remove_active() {
    if (!can_delete())
        return false;
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(active_));
    // The erased row was the last: three rows with index 2 chosen leave two, and index 1 is
    // chosen.
    if (active_ == rows_.size())
        --active_;
    return true;
}

void ProfileEditor::restore(const ProfileTable& predefined, int64_t default_row) {
    ProfileTable restored = predefined;
    for (ProfileEntry& row : rows_) {
        bool predefined_name = std::any_of(predefined.begin(), predefined.end(),
                                           [&](const ProfileEntry& p) { return p.name == row.name; });
        if (!predefined_name)
            restored.push_back(std::move(row));
    }
    rows_ = std::move(restored);
    if (rows_.empty())
        rows_ = default_profiles();
    if (!select(default_row))
        active_ = 0;
}

std::string profile_exists_text(std::string_view name) {
    return msg(39) + std::string(name) + msg(40) + "\n" + msg(41);
}

std::string profile_delete_question(std::string_view name) {
    return msg(39) + std::string(name) + msg(42) + "\n" + msg(43);
}

std::optional<std::string> single_line_answer(std::string_view text) {
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    size_t end = text.size();
    while (end > 0 && blank(text[end - 1]))
        --end;
    // Only blanks or nothing gives nullopt; otherwise a non-blank lies before end, so the forward
    // scan stops inside the text.
    if (end == 0)
        return std::nullopt;
    size_t start = 0;
    while (blank(text[start]))
        ++start;
    return std::string(text.substr(start, end - start));
}

}  // namespace quarvelin
