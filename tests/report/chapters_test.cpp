/*
 * Checks the chapter section of a report by rendering editions and chapter trees into a
 * ReportContext and comparing its text. The helpers build the settings, a context and the atoms,
 * and each test reads ctx.text() after one report call. The expected strings show time ranges as
 * hh:mm:ss,mmm and indent nested atoms. A display without a name is numbered as "Chapter nr. N".
 */
#include "report/chapters.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace quarvelin;

namespace {

// Only chapter_display_grouped is set, so the rest of ReportSettings keeps its defaults, and the
// mode defaults to File.
std::string editions_text(const std::vector<Edition>& editions, bool grouped, DisplayMode mode = DisplayMode::File) {
    ReportSettings s;
    s.chapter_display_grouped = grouped;
    ReportContext ctx(s, mode);
    report_editions(ctx, editions);
    return ctx.text();
}

ChapterAtom atom(Rational start, Rational end, std::vector<ChapterDisplay> displays,
                 std::vector<ChapterAtom> children = {}) {
    return ChapterAtom{start, end, std::move(displays), std::move(children)};
}

}  // namespace

TEST(Chapters, Editions) {
    // Times are seconds, so 301/2 prints as 00:02:30,500 and 7323/2 = 3661.5 prints as
    // 01:01:01,500. The child's display has no name and the second atom has no display at all, so
    // both get numbered names, the second without a language.
    const std::vector<ChapterAtom> tree = {
        atom(Rational(60), Rational(301, 2), {{"Scene 2", "eng", std::nullopt}, {"Scena 2", "ita", "it"}},
             {atom(Rational(7323, 2), Rational(3700), {{std::nullopt, "eng", std::nullopt}})}),
        atom(Rational(3700), Rational(3800), {}),
    };
    struct Case {
        const char* what;
        std::vector<Edition> editions;
        bool grouped;
        std::string text;
    } cases[] = {
        {"one edition, grouped", {{42, false, true, false, tree}}, true,
         "\n[ Edition entry ]\n\nUID: 42\nHidden: No\nSelected by default: Yes\nPlaylist: No\nChapters: \n"
         "00:01:00,000-00:02:30,500: Scene 2 {eng}\nScena 2 {ita} [it]\n"
         "  01:01:01,500-01:01:40,000:   Chapter nr. 1 {eng}\n"
         "01:01:40,000-01:03:20,000: Chapter nr. 2\n"},
        {"ungrouped repeats the times", {{std::nullopt, std::nullopt, std::nullopt, std::nullopt, {tree[0]}}}, false,
         "\n[ Edition entry ]\n\nChapters: \n"
         "00:01:00,000-00:02:30,500: Scene 2 {eng}\n00:01:00,000-00:02:30,500: Scena 2 {ita} [it]\n"
         "  01:01:01,500-01:01:40,000:   Chapter nr. 1 {eng}\n"},
        {"two editions are numbered", {{}, {}}, true,
         "\n[ Edition entry nr. 1 ]\n\nChapters: \n\n[ Edition entry nr. 2 ]\n\nChapters: \n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(editions_text(c.editions, c.grouped), c.text) << c.what;
}

TEST(Chapters, DeepTimeRangeIsCutInTextMode) {
    ReportSettings s;
    ReportContext ctx(s, DisplayMode::Text);
    report_chapters(ctx, {atom(Rational(0), Rational(1), {{"x", "eng", std::nullopt}})}, true, 1);
    // Two blanks and 25 characters exceed the 26-character column.
    EXPECT_EQ(ctx.text(), "  00:00:00,000-00:00:01...    x {eng}\n");
}

// A tree nested deeper than the walker keeps is shown 64 levels deep, the
// last of them indented 63 times.
TEST(Chapters, NestingStopsAt64Levels) {
    // One atom wrapped 99 times gives 100 levels, so 36 of them fall outside the 64 expected
    // lines.
    ChapterAtom root = atom(Rational(0), Rational(1), {{"x", "eng", std::nullopt}});
    for (int level = 0; level < 99; ++level)
        root = atom(Rational(0), Rational(1), {{"x", "eng", std::nullopt}}, {std::move(root)});
    ReportSettings s;
    // A one-character indent makes the depth of each line countable in the expected text.
    s.indent_pattern = ".";
    ReportContext ctx(s, DisplayMode::File);
    report_chapters(ctx, {root}, true, 0);
    std::vector<std::string> lines;
    std::istringstream text(ctx.text());
    for (std::string line; std::getline(text, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 64u);
    const std::string deepest(63, '.');
    EXPECT_EQ(lines.back(), deepest + "00:00:00,000-00:00:01,000: " + deepest + "x {eng}");
}
