/*
 * Turns a built report into output. show_report fills an on-screen sink, while render_report
 * builds the whole text in memory and wraps HTML in a page head and tail. That text then goes
 * either to a stdio stream (print_report) or to a file written by replacement (dump_report). Both
 * outputs first pass through report_file_bytes, which converts line ends and may add a byte order
 * mark.
 */
#include "report/output.h"

#include "report/emitters.h"
#include "report/file_writer.h"

namespace quarvelin {

void show_report(const ReportInput& input, ReportSections& sections, const ReportSettings& settings,
                 ReportSink& view) {
    // The view is emptied first so that a new report never follows the previous one. The build
    // result is not used here, so a failed build leaves whatever it had appended.
    view.clear();
    ReportContext ctx(settings, view);
    (void)report_build(ctx, input, sections);
}

// The page title is the escaped short path. The opening <pre> keeps the report's line layout, and
// kHtmlPageTail is expected to close it.
std::string html_page_head(std::string_view title) {
    return "<html>\n"
           "<head>\n"
           "<title>" +
           html_escape(title) +
           "</title>\n"
           "<meta http-equiv=\"Content-Type\" content=\"text/html;charset=UTF-8\" />\n"
           "<meta name=\"author\" content=\"Quarvelin\" />\n"
           "<meta name=\"keywords\" content=\"Quarvelin\" />\n"
           "<meta name=\"description\" content=\"Quarvelin report\" />\n"
           "</head>\n"
           "<body bgcolor=\"#FFEBCD\" text=\"#000000\">\n"
           "<pre>\n";
}

std::optional<std::string> render_report(const ReportInput& input, ReportSections& sections,
                                         const ReportSettings& settings, DisplayMode mode) {
    ReportContext ctx(settings, mode);
    if (mode == DisplayMode::Html)
        ctx.append(TextRole::Plain, html_page_head(input.short_path));
    // Nothing is returned when the build fails, so a partial text never reaches a stream or file.
    if (!report_build(ctx, input, sections))
        return std::nullopt;
    if (mode == DisplayMode::Html)
        ctx.append(TextRole::Plain, kHtmlPageTail);
    return ctx.take_text();
}

bool is_plain_ascii(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// Every LF becomes CR LF, including LFs inside field values. The reserve allows for about one line
// end per 16 bytes plus the three-byte mark.
std::string report_file_bytes(std::string_view text, bool utf8bom) {
    std::string out;
    out.reserve(text.size() + text.size() / 16 + 3);
    // The byte order mark is added only when the setting is on and the text has a byte of 0x80 or
    // above, so pure ASCII output stays unmarked.
    if (utf8bom && !is_plain_ascii(text))
        out += "\xEF\xBB\xBF";
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

bool print_report(const ReportInput& input, ReportSections& sections, const ReportSettings& settings,
                  DisplayMode mode, std::FILE* out, std::FILE* err) {
    auto text = render_report(input, sections, settings, mode);
    if (!text) {
        std::fprintf(err, "%s: the report cannot be rendered\n", input.path.c_str());
        return false;
    }
    const std::string bytes = report_file_bytes(*text, settings.enabled_utf8bom);
    // Success also requires the flush, so buffered bytes that fail to reach the stream are
    // reported as a write failure.
    if (std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() || std::fflush(out) != 0) {
        std::fprintf(err, "%s: the report cannot be written\n", input.path.c_str());
        return false;
    }
    return true;
}

DumpResult dump_report(const ReportInput& input, ReportSections& sections, const ReportSettings& settings,
                       DisplayMode mode, const std::string& path) {
    auto text = render_report(input, sections, settings, mode);
    if (!text)
        return DumpResult::NotRendered;
    // A write failure leaves any existing file at path unchanged, as write_file_replacing does.
    if (!write_file_replacing(path, report_file_bytes(*text, settings.enabled_utf8bom)))
        return DumpResult::NotWritten;
    return DumpResult::Written;
}

// The message for a failed dump: a fixed sentence with the path on its own line.
std::string report_write_error(const std::string& path) { return "fallita la generazione del file\n" + path; }

}  // namespace quarvelin
