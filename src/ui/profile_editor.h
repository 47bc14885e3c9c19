// The profile editor of the Preferences window without its widgets: the
// edited copy of the profile table and its chosen row. The window mirrors
// every change into its combo box and spin buttons; nothing here touches
// the settings, which the Preferences' Ok writes.
#pragma once

#include "settings/settings.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quarvelin {

// The six numbers of a row, in the order the row stores them after its name.
enum class ProfileField { Width, Height, Fps, BufferSize, BufferInit, MaxRate };
inline constexpr ProfileField kProfileFields[] = {ProfileField::Width,      ProfileField::Height,
                                                  ProfileField::Fps,        ProfileField::BufferSize,
                                                  ProfileField::BufferInit, ProfileField::MaxRate};
int64_t& profile_field(ProfileEntry& row, ProfileField field);
int64_t profile_field(const ProfileEntry& row, ProfileField field);

enum class ProfileAdd { Added, NameExists };

class ProfileEditor {
public:
    // rows: the stored table; an empty one gives way to the predefined
    // profiles, since an editor without a row could not add one either.
    // active: the stored choice; one that is not a row chooses the first.
    ProfileEditor(ProfileTable rows, std::optional<int64_t> active);

    const ProfileTable& rows() const { return rows_; }
    size_t active() const { return active_; }
    const ProfileEntry& active_row() const { return rows_[active_]; }

    // Chooses a row; an index that is not one (a combo box reporting -1
    // while its active entry is removed) changes nothing and fails.
    bool select(int64_t index);
    // Changes one number of the chosen row only.
    void set_field(ProfileField field, int64_t value);
    // Appends a row of that name with the chosen row's numbers and chooses
    // it, unless a row has exactly that name already.
    ProfileAdd add(const std::string& name);
    // Removes the chosen row and chooses the row now at its place, or the
    // new last one; the last remaining row is never removed.
    bool remove_active();
    // The predefined rows, followed by the edited rows whose names are not
    // predefined (in their order); the default row is chosen.
    void restore(const ProfileTable& predefined, int64_t default_row);
    // Deleting is offered while more than one row is left.
    bool can_delete() const { return rows_.size() > 1; }

private:
    ProfileTable rows_;
    size_t active_ = 0;
};

// The boxes' texts, in the current language.
std::string profile_exists_text(std::string_view name);
std::string profile_delete_question(std::string_view name);

// What the one-line input dialog accepts from its entry: the text without
// blanks around it; nullopt, leaving the dialog open, when nothing is left.
std::optional<std::string> single_line_answer(std::string_view text);

}  // namespace quarvelin
