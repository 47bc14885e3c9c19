/*
 * These tests cover ProfileEditor, the in-memory model of the profile table: a list of rows and
 * the index of the chosen one, which select, set_field, add, remove_active and restore change
 * together. Each test builds a small table with row() and checks rows() and active() after each
 * step. The file also checks the texts of the profile boxes and single_line_answer, which turns a
 * typed name into a trimmed name or no name at all.
 */
#include "ui/profile_editor.h"

#include "settings/messages.h"

#include <gtest/gtest.h>

using namespace quarvelin;

namespace {

// The six numbers are n to n+5, so every row is distinct and a changed field shows: row("b", 20)
// holds 20 to 25.
ProfileEntry row(std::string name, int64_t n) { return {std::move(name), n, n + 1, n + 2, n + 3, n + 4, n + 5}; }

std::vector<std::string> names(const ProfileEditor& e) {
    std::vector<std::string> out;
    for (const ProfileEntry& r : e.rows())
        out.push_back(r.name);
    return out;
}

}  // namespace

TEST(ProfileEditor, StartsAtTheStoredChoiceOrTheFirstRow) {
    ProfileTable three = {row("a", 10), row("b", 20), row("c", 30)};
    struct Case {
        const char* name;
        std::optional<int64_t> stored;
        size_t expected;
    } cases[] = {
        {"stored row", 2, 2},
        {"nothing stored", std::nullopt, 0},
        {"past the end", 3, 0},
        {"negative", -1, 0},
    };
    // The stored index is used only when it names an existing row. Nothing stored, an index of 3
    // in a table of three, or -1 all start at row 0.
    for (const Case& c : cases)
        EXPECT_EQ(ProfileEditor(three, c.stored).active(), c.expected) << c.name;

    // An empty stored table cannot be edited: the predefined rows stand in.
    ProfileEditor empty({}, kDefaultProfileRow);
    EXPECT_EQ(empty.rows(), default_profiles());
    EXPECT_EQ(empty.active_row().name, "MTK PAL 6000");
}

TEST(ProfileEditor, ChoosingIgnoresRowsThatDoNotExist) {
    ProfileEditor e({row("a", 10), row("b", 20)}, 1);
    // Out-of-range choices are refused and the chosen row stays 1, so -1 from the combo box
    // changes nothing.
    EXPECT_FALSE(e.select(-1));  // the combo box while its active entry goes
    EXPECT_FALSE(e.select(2));
    EXPECT_EQ(e.active(), 1u);
    EXPECT_TRUE(e.select(0));
    EXPECT_EQ(e.active(), 0u);
}

TEST(ProfileEditor, EditingChangesOnlyTheChosenRow) {
    ProfileEditor e({row("a", 10), row("b", 20), row("c", 30)}, 1);
    // Width is the first number and MaxRate the last. Only row 1 changes, to {"b", 1920, 21, 22,
    // 23, 24, 999}.
    e.set_field(ProfileField::Width, 1920);
    e.set_field(ProfileField::MaxRate, 999);
    EXPECT_EQ(e.rows()[0], row("a", 10));
    EXPECT_EQ(e.rows()[1], (ProfileEntry{"b", 1920, 21, 22, 23, 24, 999}));
    EXPECT_EQ(e.rows()[2], row("c", 30));
}

TEST(ProfileEditor, AddingCopiesTheChosenRowUnderTheNewName) {
    ProfileTable six = {row("r0", 0), row("r1", 10), row("r2", 20), row("r3", 30), row("r4", 40), row("r5", 50)};
    ProfileEditor e(six, 5);
    // The new row copies the chosen row 5, is appended as row 6 and becomes the chosen one.
    EXPECT_EQ(e.add("mine"), ProfileAdd::Added);
    EXPECT_EQ(e.rows().size(), 7u);
    EXPECT_EQ(e.active(), 6u);
    ProfileEntry expected = row("r5", 50);
    expected.name = "mine";
    EXPECT_EQ(e.active_row(), expected);

    // Exactly the same name is refused and nothing changes; names differing
    // in case are different names.
    EXPECT_EQ(e.add("mine"), ProfileAdd::NameExists);
    EXPECT_EQ(e.add("r0"), ProfileAdd::NameExists);
    EXPECT_EQ(e.rows().size(), 7u);
    EXPECT_EQ(e.active(), 6u);
    // "Mine" differs from "mine" only in case and is accepted, so the name comparison is exact.
    EXPECT_EQ(e.add("Mine"), ProfileAdd::Added);
}

TEST(ProfileEditor, DeletingChoosesTheRowAtItsPlaceOrTheNewLast) {
    struct Case {
        const char* name;
        int64_t deleted;
        std::vector<std::string> left;
        size_t chosen;
    } cases[] = {
        {"first row", 0, {"b", "c", "d"}, 0},  // the former row 1
        {"middle row", 1, {"a", "c", "d"}, 1},
        {"last row", 3, {"a", "b", "c"}, 2},  // the new last row
    };
    for (const Case& c : cases) {
        ProfileEditor e({row("a", 1), row("b", 2), row("c", 3), row("d", 4)}, c.deleted);
        ASSERT_TRUE(e.remove_active()) << c.name;
        EXPECT_EQ(names(e), c.left) << c.name;
        EXPECT_EQ(e.active(), c.chosen) << c.name;
    }
}

TEST(ProfileEditor, TheLastRowIsNeverDeleted) {
    ProfileEditor e({row("a", 1), row("b", 2)}, 0);
    // When only one row is left, can_delete turns false and remove_active refuses, so the table is
    // never empty. Adding a row makes deleting possible again.
    EXPECT_TRUE(e.can_delete());
    EXPECT_TRUE(e.remove_active());
    EXPECT_FALSE(e.can_delete());
    EXPECT_FALSE(e.remove_active());
    EXPECT_EQ(names(e), std::vector<std::string>{"b"});
    EXPECT_EQ(e.add("c"), ProfileAdd::Added);
    EXPECT_TRUE(e.can_delete());
}

TEST(ProfileEditor, RestoringKeepsTheUsersOwnRowsAfterThePredefinedOnes) {
    ProfileTable edited = default_profiles();
    // Row 21 is changed and two user rows are added. Restore puts the predefined rows back
    // unchanged, with the user rows right after them at 30 and 31, and chooses kDefaultProfileRow
    // instead of the stored 31.
    edited[21].width = 1;  // "MTK PAL", changed by the user
    edited.push_back(row("mine", 7));
    edited.push_back(row("also mine", 8));
    ProfileEditor e(edited, 31);
    e.restore(default_profiles(), kDefaultProfileRow);

    ASSERT_EQ(e.rows().size(), kPredefinedProfileCount + 2);
    EXPECT_TRUE(std::equal(default_profiles().begin(), default_profiles().end(), e.rows().begin()));
    EXPECT_EQ(e.rows()[30], row("mine", 7));
    EXPECT_EQ(e.rows()[31], row("also mine", 8));
    EXPECT_EQ(e.active(), static_cast<size_t>(kDefaultProfileRow));
    EXPECT_EQ(e.active_row().name, "MTK PAL 6000");
    EXPECT_TRUE(e.can_delete());

    // A table shrunk to one row gets all of them back.
    ProfileEditor one({row("Xbox", 1)}, 0);
    // The single row is not kept after the predefined ones: the result is exactly the predefined
    // table.
    one.restore(default_profiles(), kDefaultProfileRow);
    EXPECT_EQ(one.rows(), default_profiles());
}

TEST(ProfileEditor, BoxTexts) {
    Language before = current_language();
    set_current_language(Language::English);
    // The profile's name goes between the backquote and the quote, followed by a second line.
    EXPECT_EQ(profile_exists_text("PAL"), "Profile `PAL' exists.\nPlease select a different name.");
    EXPECT_EQ(profile_delete_question("PAL"), "Profile `PAL' will be deleted.\nAre you sure?");
    set_current_language(before);
}

TEST(SingleLineAnswer, TrimsBlanksAndRefusesNothing) {
    struct Case {
        const char* text;
        std::optional<std::string> expected;
    } cases[] = {
        {"name", "name"},
        {"  name  ", "name"},
        {"\tin between kept ", "in between kept"},
        {"", std::nullopt},
        {"    ", std::nullopt},
        {" \t ", std::nullopt},
    };
    // Blanks and tabs at both ends are removed and inner ones kept. An answer with nothing left
    // after trimming gives no value.
    for (const Case& c : cases)
        EXPECT_EQ(single_line_answer(c.text), c.expected) << '"' << c.text << '"';
}
