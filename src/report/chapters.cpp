/*
 * Writes the chapter editions of a Matroska file. report_editions writes one titled block per
 * edition with its UID and flags, then passes its chapter list to report_chapters. report_chapters
 * walks the tree depth first, writing each atom's own lines before its children, one indent step
 * deeper per level.
 */
#include "report/chapters.h"

#include "analysis/ebml.h"
#include "report/emitters.h"
#include "report/labels.h"
#include "settings/messages.h"

namespace quarvelin {

namespace {

// The walker keeps at most this many levels of a chapter tree; a tree built
// otherwise is shown to the same depth, so the recursion stays bounded.
constexpr int64_t kMaxDepth = kMkvMaxChapterDepth;

// Gives empty text for a missing time or one report_time_ms cannot render, so a chapter without an
// end shows as "start-".
std::string time_text(const std::optional<Rational>& seconds) {
    if (!seconds)
        return "";
    return report_time_ms(*seconds).value_or("");
}

}  // namespace

void report_chapters(ReportContext& ctx, const std::vector<ChapterAtom>& chapters, bool grouped, int64_t depth) {
    if (depth < 0 || depth >= kMaxDepth)
        return;
    const std::string indent = report_indent(ctx, depth);
    // Numbering restarts from 1 in every list, so nested chapters count from 1 again under their
    // parent.
    int64_t n = 0;
    for (const ChapterAtom& atom : chapters) {
        ++n;
        const std::string range = indent + time_text(atom.start) + "-" + time_text(atom.end);
        if (atom.displays.empty()) {
            // A chapter with no displays still gets one line, labelled with its place in this
            // list.
            report_field(ctx, range, indent + msg(label::chapter_nr) + std::to_string(n));
        } else {
            int64_t d = 0;
            for (const ChapterDisplay& display : atom.displays) {
                ++d;
                std::string value = indent;
                // An untitled display is numbered by its place among this atom's displays (d), not
                // by the chapter's own number.
                value += display.title ? *display.title : msg(label::chapter_nr) + std::to_string(d);
                value += " {" + display.language + "}";
                if (display.country)
                    value += " [" + *display.country + "]";
                // With grouped, only the first display carries the time range. Three displays give
                // the range once, followed by two lines with an empty name.
                report_field(ctx, grouped && d > 1 ? std::string() : range, value);
            }
        }
        // The children come after all of this atom's own lines, so a subtree sits directly under
        // its parent.
        report_chapters(ctx, atom.children, grouped, depth + 1);
    }
}

void report_editions(ReportContext& ctx, const std::vector<Edition>& editions) {
    int64_t i = 0;
    for (const Edition& edition : editions) {
        ++i;
        std::string title = "Edition entry";
        // A single edition gets the bare title; with two or more, each is numbered from 1.
        if (editions.size() != 1)
            title += " nr. " + std::to_string(i);  // fixed English, like the title
        report_section(ctx, title);
        if (edition.uid)
            report_field(ctx, "UID", std::to_string(*edition.uid));
        report_yes_no(ctx, msg(label::hidden), edition.hidden);
        report_yes_no(ctx, msg(label::selected_by_default), edition.is_default);
        report_yes_no(ctx, "Playlist", edition.ordered);
        // The empty value makes this line a heading for the chapter lines below it.
        report_field(ctx, msg(label::chapters), "");
        report_chapters(ctx, edition.chapters, ctx.settings().chapter_display_grouped, 0);
    }
}

}  // namespace quarvelin
