// The chapter editions of a Matroska file: one "Edition entry" block per
// edition with its chapter tree, nested chapters indented one step further.
#pragma once

#include "report/context.h"
#include "settings/rational.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quarvelin {

struct ChapterDisplay {
    std::optional<std::string> title;  // ChapString
    std::string language = "eng";      // ChapLanguage
    std::optional<std::string> country;
};

struct ChapterAtom {
    Rational start;              // seconds
    std::optional<Rational> end;  // seconds (ChapterTimeEnd)
    std::vector<ChapterDisplay> displays;
    std::vector<ChapterAtom> children;
};

struct Edition {
    std::optional<uint64_t> uid;
    std::optional<bool> hidden;
    std::optional<bool> is_default;
    std::optional<bool> ordered;
    std::vector<ChapterAtom> chapters;
};

// The chapter lines of one list, at the given nesting depth.
void report_chapters(ReportContext& ctx, const std::vector<ChapterAtom>& chapters, bool grouped, int64_t depth);
// The "Edition entry" blocks.
void report_editions(ReportContext& ctx, const std::vector<Edition>& editions);

}  // namespace quarvelin
