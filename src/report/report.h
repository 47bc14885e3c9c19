// The whole report of one analysis, in its fixed order of sections, in the
// display mode of the context.
#pragma once

#include "analysis/file_type.h"
#include "analysis/probes.h"
#include "analysis/x264_log.h"
#include "report/chapters.h"
#include "report/context.h"
#include "report/relevant_data.h"
#include "settings/date.h"
#include "settings/rational.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quarvelin {

// A Matroska attachment.
struct Attachment {
    std::optional<std::string> description;
    std::optional<std::string> file_name;
    std::optional<std::string> mime_type;
    std::optional<int64_t> size;
    std::optional<uint64_t> uid;
};

// What the report shows of an analysis, beyond the sections below. The
// analysis driver fills it from its result.
struct ReportInput {
    std::string path;  // empty: no file, nothing is rendered
    std::string short_path;
    std::optional<Date> filetime;
    std::optional<int64_t> filesize;
    std::optional<FileType> filetype;  // none: the format was not recognised
    bool complete = false;
    bool aborted = false;
    std::optional<std::string> magic;   // libmagic's description
    std::vector<Id3Frame> id3tag;
    bool exif = false;                  // the EXIF probe found data
    RelevantVideo relevant_video;
    std::optional<X264Log> log_x264;
    std::vector<Attachment> attachments;  // Matroska only
    std::vector<Edition> editions;        // Matroska only
    std::optional<Date> time;             // when the analysis ran
};

// The sections drawn from the container walkers' results and the stream
// objects. Each returns false when it could not be rendered; the report
// stops there (the profile check excepted).
class ReportSections {
public:
    virtual ~ReportSections() = default;
    [[nodiscard]] virtual bool container(ReportContext&) { return true; }
    [[nodiscard]] virtual bool video(ReportContext&) { return true; }
    [[nodiscard]] virtual bool audio(ReportContext&) { return true; }
    [[nodiscard]] virtual bool video_bitstream(ReportContext&) { return true; }
    [[nodiscard]] virtual bool profile_compliancy(ReportContext&) { return true; }
};

// The "Magic" section's pieces: libmagic joins several matches with the
// characters backslash, "012", "-" and blank.
std::vector<std::string> magic_matches(const std::string& description);
// The "x264 log" block.
void report_x264_log(ReportContext& ctx, const X264Log& log);

// Renders the whole report. False when there is no file or a section
// failed (what was written until then stays).
[[nodiscard]] bool report_build(ReportContext& ctx, const ReportInput& input, ReportSections& sections);

}  // namespace quarvelin
