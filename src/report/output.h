// Delivering the report: drawn into the report view (mode "text"), or as
// plain text, BBcode or an HTML page for the copy-and-paste window or a
// file. Every delivery renders the report again from the analysis.
#pragma once

#include "report/context.h"
#include "report/report.h"
#include "report/sink.h"

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace quarvelin {

// Clears the view and draws the report into it; what was drawn stays even
// when a section fails.
void show_report(const ReportInput& input, ReportSections& sections, const ReportSettings& settings,
                 ReportSink& view);

// The report as text in a collecting mode (the page around it in mode
// "html"), with "\n" line ends and no byte-order mark, as the
// copy-and-paste window shows it. None when the report could not be
// rendered.
std::optional<std::string> render_report(const ReportInput& input, ReportSections& sections,
                                         const ReportSettings& settings, DisplayMode mode);

// The first ten lines of the HTML page; the title is the file's base name.
std::string html_page_head(std::string_view title);
inline constexpr std::string_view kHtmlPageTail = "</pre>\n</body>\n</html>\n";

// No byte above 0x7f (text that is not UTF-8 is not plain ASCII either).
bool is_plain_ascii(std::string_view text);
// The bytes of a report file: a byte-order mark when enabled and the text is
// not plain ASCII, and CR LF line ends.
std::string report_file_bytes(std::string_view text, bool utf8bom);

// Writes the report to out as a report file holds it (quarvelin-dump's
// standard output). False when it could not be rendered, with nothing
// written to out, or could not be written; the reason is then one line on
// err, after the file's path.
[[nodiscard]] bool print_report(const ReportInput& input, ReportSections& sections, const ReportSettings& settings,
                                DisplayMode mode, std::FILE* out, std::FILE* err);

enum class DumpResult {
    Written,
    NotRendered,  // the report could not be rendered; nothing was written
    NotWritten,   // the file could not be written; any earlier file is kept
};
// Renders the report in mode and writes it as the file path.
DumpResult dump_report(const ReportInput& input, ReportSections& sections, const ReportSettings& settings,
                       DisplayMode mode, const std::string& path);
// The error box's text for a report file that could not be written. It is
// Italian in both languages.
std::string report_write_error(const std::string& path);

}  // namespace quarvelin
