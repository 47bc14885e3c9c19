/*
 * Reads an x264 encoder log and takes from its summary lines, per frame type, the frame count,
 * average quantiser and size. parse_x264_log accepts only a regular file below kX264LogMaxBytes,
 * reads it whole and turns carriage returns into line ends. It then hands the text to
 * x264_log_summary. The scan starts at the first "x264 [info]" and looks in turn for "frame ",
 * "avg qp:" and "size:". The first malformed line ends the scan, and the lines parsed so far are
 * kept. A log with fewer than two frame types counts as none.
 */
#include "analysis/x264_log.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>

namespace quarvelin {
namespace {

// Case-insensitive find of an ASCII needle.
size_t find_nocase(std::string_view text, std::string_view needle) {
    // The cast keeps bytes above 127 in the range std::tolower accepts.
    auto it = std::search(text.begin(), text.end(), needle.begin(), needle.end(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
    return it == text.end() ? std::string_view::npos : static_cast<size_t>(it - text.begin());
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view skip_blanks(std::string_view t) {
    while (!t.empty() && is_blank(t.front()))
        t.remove_prefix(1);
    return t;
}

std::string_view trim_trailing_blanks(std::string_view t) {
    while (!t.empty() && is_blank(t.back()))
        t.remove_suffix(1);
    return t;
}

std::optional<int64_t> read_integer(std::string_view text) {
    auto n = Rational::parse(text);
    // A value that is not whole, such as 12.5, gives nullopt.
    if (!n || !n->is_integer())
        return std::nullopt;
    return n->to_int64();
}

// The text after the first occurrence of needle (case-insensitive), leading
// blanks removed; nullopt when there is none.
std::optional<std::string_view> after(std::string_view t, std::string_view needle) {
    size_t at = find_nocase(t, needle);
    if (at == std::string_view::npos)
        return std::nullopt;
    return skip_blanks(t.substr(at + needle.size()));
}

}  // namespace

X264Log x264_log_summary(std::string_view text) {
    X264Log log;
    // Anything before the first "x264 [info]", matched case-insensitively, is ignored.
    size_t start = find_nocase(text, "x264 [info]");
    if (start == std::string_view::npos)
        return log;
    std::string_view t = text.substr(start);
    for (;;) {
        auto rest = after(t, "frame ");
        if (!rest)
            break;
        t = *rest;
        // For "frame I:12  Avg QP:18.50  size: 45000", t is "I:12 ...", the colon is at 1 and the
        // key is "I".
        size_t colon = t.find(':');
        if (colon == std::string_view::npos)
            break;
        // The frame type has one or two characters; any other "frame "
        // (inside another line of the log) is passed over.
        if (colon != 1 && colon != 2)
            continue;
        std::string key(t.substr(0, colon));
        t = skip_blanks(t.substr(colon + 1));

        // The frame count ends at the first space: "12  Avg..." gives 12.
        size_t blank = t.find(' ');
        if (blank == std::string_view::npos)
            break;
        auto frames = read_integer(t.substr(0, blank));
        if (!frames)
            break;

        auto qp_text = after(t, "avg qp:");
        if (!qp_text)
            break;
        t = *qp_text;
        blank = t.find(' ');
        if (blank == std::string_view::npos)
            break;
        auto avg_qp = Rational::parse(t.substr(0, blank));
        if (!avg_qp)
            break;

        auto size_text = after(t, "size:");
        if (!size_text)
            break;
        t = *size_text;
        // The size runs to the line end, so a last line without '\n' ends the scan unstored.
        size_t line_end = t.find('\n');
        if (line_end == std::string_view::npos)
            break;
        auto size = read_integer(trim_trailing_blanks(t.substr(0, line_end)));
        if (!size)
            break;

        // A later line with the same frame type replaces the earlier one.
        log[key] = X264LogLine{*frames, *avg_qp, *size};
        t = t.substr(line_end + 1);
    }
    return log;
}

std::optional<X264Log> parse_x264_log(const std::string& path) {
    struct stat st {};
    // Checking the size before reading bounds the memory taken, and directories or pipes are
    // refused.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size >= kX264LogMaxBytes)
        return std::nullopt;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file)
        return std::nullopt;
    // The size was checked above; a file that grows meanwhile is cut there.
    std::string text(static_cast<size_t>(st.st_size), '\0');
    // The string is shrunk to what fread delivered, for a file that shrank meanwhile.
    text.resize(std::fread(text.data(), 1, text.size(), file.get()));
    if (std::ferror(file.get()))
        return std::nullopt;
    // The encoder redraws its progress line with carriage returns.
    std::replace(text.begin(), text.end(), '\r', '\n');
    X264Log log = x264_log_summary(text);
    // Fewer than two frame types are treated as no usable summary.
    if (log.size() < 2)
        return std::nullopt;
    return log;
}

}  // namespace quarvelin
