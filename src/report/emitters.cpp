/*
 * Renders report output in one of four display modes (plain text columns, file, BBcode, HTML) and
 * appends each rendered piece straight to the ReportContext, tagged with a TextRole. Every field
 * goes through report_field, then field_with_pattern, then field_line. value_lines splits the
 * value into lines, and only the first line carries the field name. In text mode, text_line pads
 * the name column with the tile pattern and wraps the value to the layout's value width. The typed
 * emitters return without output when their optional is empty or out of range, then format the
 * value and pass it to report_field. The helpers for dates, times, percent bars and aspect ratios
 * build strings only and write nothing.
 */
#include "report/emitters.h"

#include "report/labels.h"
#include "settings/messages.h"
#include "settings/text.h"

#include <cstdio>
#include <ctime>
#include <vector>

namespace quarvelin {

namespace {

// A UTF-8 continuation byte has the bit pattern 10xxxxxx, so masking the top two bits and
// comparing with 0x80 finds it.
bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Counts characters, not bytes, by skipping continuation bytes: "é" (two bytes) counts as 1. Bytes
// that are not UTF-8 each count as a character unless they happen to look like continuations.
size_t char_count(std::string_view s) {
    size_t n = 0;
    for (char c : s)
        n += !is_continuation(c);
    return n;
}

// pos moved forward to the next character boundary.
size_t char_boundary(std::string_view s, size_t pos) {
    // A pos already at or past the end is returned unchanged, so callers may pass an index past
    // the last character.
    while (pos < s.size() && is_continuation(s[pos]))
        ++pos;
    return pos;
}

std::string_view trim_trailing_blanks(std::string_view s) {
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return s;
}

std::string_view trim_leading_blanks(std::string_view s) {
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    return s;
}

// The lines of a field value: trailing blanks go, the value is cut at each
// CR LF (a lone LF does not cut); an empty value is one empty line.
std::vector<std::string_view> value_lines(std::string_view value) {
    std::vector<std::string_view> lines;
    std::string_view rest = trim_trailing_blanks(value);
    if (rest.empty()) {
        lines.push_back(rest);
        return lines;
    }
    while (!rest.empty()) {
        size_t cut = rest.find("\r\n");
        // The last piece needs no trimming of its own, because trailing blanks were already
        // removed from the whole value above.
        if (cut == std::string_view::npos) {
            lines.push_back(rest);
            break;
        }
        lines.push_back(trim_trailing_blanks(rest.substr(0, cut)));
        rest = trim_leading_blanks(rest.substr(cut + 2));
    }
    return lines;
}

// The characters of the tile pattern; a pattern that is not UTF-8 is taken
// byte by byte.
std::vector<std::string_view> fill_characters(std::string_view pattern) {
    std::vector<std::string_view> chars;
    bool utf8 = utf8_valid(pattern);
    for (size_t i = 0; i < pattern.size();) {
        // Starting the boundary search at i + 1 always advances by at least one byte, even when i
        // is itself a continuation byte, so the loop ends.
        size_t end = utf8 ? char_boundary(pattern, i + 1) : i + 1;
        chars.push_back(pattern.substr(i, end - i));
        i = end;
    }
    return chars;
}

// Writes one text-mode line in two appends: the name column (Field role) and then the value (Value
// role). The name is padded or cut to length_field and followed by length_divider spaces. The
// value is wrapped at length_value, and each continuation line is indented by the width of the
// name column plus the divider.
void text_line(ReportContext& ctx, std::string_view name, std::string_view line, std::string_view pattern) {
    const Layout& layout = ctx.layout();
    const auto field_width = static_cast<size_t>(layout.length_field);
    const auto value_width = static_cast<size_t>(layout.length_value);

    std::string shown_name = utf8_valid(name) ? std::string(name) : msg(label::invalid_utf8);
    // The length test is in bytes, while the cut point is found by char_boundary, so "..." never
    // lands inside a multi-byte character.
    if (shown_name.size() > field_width) {
        size_t cut = char_boundary(shown_name, field_width - 3);
        shown_name = shown_name.substr(0, cut) + "...";
    }
    std::string fill;
    const size_t name_chars = char_count(shown_name);
    // The fill makes up the missing characters by repeating the pattern from its start. With width
    // 10, name "Size" and pattern ".:", the fill is ".:.:.:". An empty pattern falls back to a
    // single space, which also keeps the modulo below from dividing by zero.
    if (name_chars < field_width) {
        auto chars = fill_characters(pattern.empty() ? std::string_view(" ") : pattern);
        for (size_t i = 0; i < field_width - name_chars; ++i)
            fill += chars[i % chars.size()];
    }
    // With tile_left the name is right-aligned behind the fill; otherwise the fill trails the
    // name.
    std::string column = layout.tile_left ? fill + shown_name : shown_name + fill;
    column.append(static_cast<size_t>(layout.length_divider), ' ');
    ctx.append(TextRole::Field, column);

    const std::string indent(field_width + static_cast<size_t>(layout.length_divider), ' ');
    std::string owned = utf8_valid(line) ? std::string(line) : msg(label::invalid_utf8);
    std::string_view rest = owned;
    // The widths are at least 1 once clamped; the max keeps the loop finite
    // whatever reaches it.
    const size_t width = value_width > 0 ? value_width : 1;
    // Wraps at the last space, comma or dot within the first width bytes. The break character
    // stays on the current line. With no such character, the line is cut hard after width bytes.
    // Example with width 10: "hello world again" gives "hello", then "world", then "again". Each
    // round removes at least brk + 1 bytes, so the loop ends.
    while (char_count(rest) > width) {
        size_t chunk = char_boundary(rest, width);
        size_t brk = rest.substr(0, chunk).find_last_of(" ,.");
        if (brk == std::string_view::npos)
            brk = chunk - 1;
        // Trailing blanks are dropped before the newline and leading blanks after it, so a break
        // at a space leaves no blank at either edge.
        std::string piece(trim_trailing_blanks(rest.substr(0, brk + 1)));
        piece += "\n";
        piece += indent;
        ctx.append(TextRole::Value, piece);
        rest = trim_leading_blanks(rest.substr(brk + 1));
    }
    std::string last(rest);
    last += "\n";
    ctx.append(TextRole::Value, last);
}

// Opens the tags in the order color, underline, bold. bbcode_close closes them in reverse order so
// the tags nest properly.
std::string bbcode_open(const Color& color, bool underline, bool bold) {
    std::string out = "[color=" + color_to_hex(color) + "]";
    if (underline)
        out += "[u]";
    if (bold)
        out += "[b]";
    return out;
}

std::string bbcode_close(bool underline, bool bold) {
    std::string out;
    if (bold)
        out += "[/b]";
    if (underline)
        out += "[/u]";
    return out + "[/color]";
}

// Text mode gets columns and wrapping. The other modes write "name: value" on one line with no
// wrapping. An empty name, as on continuation lines, drops the name and the ": " as well. The
// BBcode and HTML modes also leave out the markup around an empty value.
void field_line(ReportContext& ctx, std::string_view name, std::string_view line, std::string_view pattern) {
    switch (ctx.mode()) {
    case DisplayMode::Text:
        text_line(ctx, name, line, pattern);
        return;
    case DisplayMode::File: {
        std::string out;
        if (!name.empty()) {
            out += name;
            out += ": ";
        }
        out += line;
        out += "\n";
        ctx.append(TextRole::Plain, out);
        return;
    }
    case DisplayMode::Bbcode: {
        const BbcodeStyle& s = ctx.settings().bbcode;
        std::string out;
        if (!name.empty()) {
            out += bbcode_open(s.color_field, s.underline_field, s.bold_field);
            out += name;
            out += bbcode_close(s.underline_field, s.bold_field);
            out += ": ";
        }
        if (!line.empty()) {
            out += bbcode_open(s.color_value, s.underline_value, s.bold_value);
            out += line;
            out += bbcode_close(s.underline_value, s.bold_value);
        }
        out += "\n";
        ctx.append(TextRole::Plain, out);
        return;
    }
    case DisplayMode::Html: {
        std::string out;
        if (!name.empty())
            out += "<font color=\"#0000ff\">" + html_escape(name) + ": </font>";
        if (!line.empty())
            out += "<font color=\"#000000\">" + html_escape(line) + "</font>";
        out += "\n";
        ctx.append(TextRole::Plain, out);
        return;
    }
    }
}

// Only the first line of the value carries the name. The following lines pass an empty name, so in
// text mode their name column is fill only.
void field_with_pattern(ReportContext& ctx, std::string_view name, std::string_view value,
                        std::string_view pattern) {
    bool first = true;
    for (std::string_view line : value_lines(value)) {
        field_line(ctx, first ? name : std::string_view(), line, pattern);
        first = false;
    }
}

std::string two_digits(int64_t n) {
    char buf[32];
    // Pads to two digits only; values of 100 or more keep all their digits.
    std::snprintf(buf, sizeof buf, "%02lld", static_cast<long long>(n));
    return buf;
}

}  // namespace

// The title is framed differently per mode: bare with blank lines in text, "[ title ]" in file and
// BBcode modes, and a red font in HTML. The BBcode form is followed by one newline, where the
// other modes end with a blank line.
void report_section(ReportContext& ctx, std::string_view title) {
    std::string t(title);
    switch (ctx.mode()) {
    case DisplayMode::Text:
        ctx.append(TextRole::Section, "\n" + t + "\n\n");
        return;
    case DisplayMode::File:
        ctx.append(TextRole::Plain, "\n[ " + t + " ]\n\n");
        return;
    case DisplayMode::Bbcode: {
        const BbcodeStyle& s = ctx.settings().bbcode;
        ctx.append(TextRole::Plain, "\n" + bbcode_open(s.color_section, s.underline_section, s.bold_section) +
                                        "[ " + t + " ]" + bbcode_close(s.underline_section, s.bold_section) +
                                        "\n");
        return;
    }
    case DisplayMode::Html:
        ctx.append(TextRole::Plain, "\n<font color=\"#ff0000\">" + html_escape(t) + "</font>\n\n");
        return;
    }
}

void report_field(ReportContext& ctx, std::string_view name, std::string_view value) {
    field_with_pattern(ctx, name, value, ctx.layout().tile_pattern);
}

void report_field(ReportContext& ctx, std::string_view name, int64_t value) {
    report_field(ctx, name, std::to_string(value));
}

void report_field(ReportContext& ctx, std::string_view name, const char* value) {
    report_field(ctx, name, std::string_view(value));
}

// With an empty name, value and pattern, text mode pads the name column with spaces and the other
// modes write just a newline.
void report_blank_line(ReportContext& ctx) { field_with_pattern(ctx, "", "", ""); }

// Returns the date unchanged when the floored Unix time does not fit a long or localtime_r fails.
// Otherwise it rebuilds the date from the same instant with the local UTC offset in seconds from
// tm_gmtoff.
Date to_local_time(const Date& date) {
    Rational seconds = date.unix_seconds();
    mpz_class whole = seconds.floor();
    if (!whole.fits_slong_p())
        return date;
    auto t = static_cast<time_t>(whole.get_si());
    tm local{};
    if (!localtime_r(&t, &local))
        return date;
    return Date::from_unix(seconds, static_cast<int32_t>(local.tm_gmtoff));
}

std::string rfc822_date(const Date& d) {
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Day of the week from the days since 1970-01-01, a Thursday.
    Date midnight_utc;
    midnight_utc.year = d.year;
    midnight_utc.month = d.month;
    midnight_utc.day = d.day;
    // Midnight UTC of the date's own calendar day is used, so the time of day and the zone offset
    // do not move the weekday. Example: 2012-03-05 is day 15404; 15404 % 7 = 4, and (4 + 7 + 4) %
    // 7 = 1, which is Mon.
    mpz_class days = midnight_utc.unix_seconds().floor() / 86400;
    // The + 7 keeps the index non-negative for dates before 1970, where the C++ remainder is
    // negative.
    long weekday = (days.get_si() % 7 + 7 + 4) % 7;
    char buf[96];
    std::snprintf(buf, sizeof buf, "%s, %02u %s %04u %02u:%02u:%02u", kDays[weekday], unsigned(d.day),
                  kMonths[(d.month - 1) % 12], unsigned(d.year), unsigned(d.hour), unsigned(d.minute),
                  unsigned(d.second));
    std::string out = buf;
    if (d.zone_offset == 0)
        return out + " GMT";
    int32_t offset = d.zone_offset;
    char sign = offset < 0 ? '-' : '+';
    if (offset < 0)
        offset = -offset;
    // The offset is in seconds: 3600 gives "+0100" and -19800 gives "-0530". A zero offset was
    // written as " GMT" above.
    std::snprintf(buf, sizeof buf, " %c%02d%02d", sign, offset / 3600, offset % 3600 / 60);
    return out + buf;
}

void report_date(ReportContext& ctx, std::string_view name, const std::optional<Date>& date) {
    if (!date || !date->valid())
        return;
    report_field(ctx, name, rfc822_date(to_local_time(*date)));
}

void report_size(ReportContext& ctx, std::string_view name, std::optional<int64_t> bytes) {
    if (!bytes || *bytes < 0)
        return;
    // The MiB note starts at exactly 1048576 bytes, so 1048575 bytes show only the byte count.
    std::string value = num_thousands(*bytes) + " bytes";
    constexpr int64_t kMiB = 1048576;
    if (*bytes >= kMiB)
        value += " (" + ctx.round(Rational(*bytes, kMiB)) + " MiB)";
    report_field(ctx, name, value);
}

std::optional<std::string> report_hms(const Rational& seconds) {
    if (seconds.sign() < 0)
        return std::nullopt;
    // The time is rounded to whole seconds before splitting. Example: 3725.4 s becomes 3725, which
    // gives "01:02:05". From 100 hours on, all hour digits are written.
    mpz_class whole = num_round_to(seconds, Rational(1)).floor();
    mpz_class hours = whole / 3600;
    mpz_class minutes = whole % 3600 / 60;
    mpz_class secs = whole % 60;
    std::string h = hours < 100 ? two_digits(hours.get_si()) : to_string(hours);
    return h + ":" + two_digits(minutes.get_si()) + ":" + two_digits(secs.get_si());
}

std::optional<std::string> report_time_ms(const Rational& seconds) {
    if (seconds.sign() < 0)
        return std::nullopt;
    // Rounds once to whole milliseconds, so the second and millisecond parts never disagree.
    // Example: 3725.4567 s becomes 3725457 ms, which gives "01:02:05,457". Dereferencing hms is
    // valid because whole is never negative here.
    mpz_class ms = num_round_to(seconds * Rational(1000), Rational(1)).floor();
    mpz_class whole = ms / 1000;
    auto hms = report_hms(Rational(whole));
    return *hms + "," + str_pad_left(mpz_class(ms % 1000).get_si(), 3, "0");
}

void report_duration(ReportContext& ctx, std::string_view name, const std::optional<Rational>& seconds) {
    if (!seconds)
        return;
    auto hms = report_hms(*seconds);
    if (!hms)
        return;
    // A negative duration writes nothing, because report_hms returns none for it.
    report_field(ctx, name, *hms + " (" + ctx.round(*seconds) + " s)");
}

void report_kbps_note(ReportContext& ctx, std::string_view name, const std::optional<Rational>& kbps,
                      std::string_view note) {
    if (!kbps)
        return;
    std::string value = ctx.round(*kbps) + " kbps";
    if (!note.empty()) {
        value += " ";
        value += note;
    }
    report_field(ctx, name, value);
}

void report_kbps(ReportContext& ctx, std::string_view name, const std::optional<Rational>& kbps) {
    report_kbps_note(ctx, name, kbps, "");
}

void report_resolution(ReportContext& ctx, std::string_view name, std::optional<int64_t> width,
                       std::optional<int64_t> height) {
    if (!width || !height || *width <= 0 || *height <= 0)
        return;
    report_field(ctx, name, std::to_string(*width) + " x " + std::to_string(*height));
}

void report_fps(ReportContext& ctx, std::string_view name, const std::optional<Rational>& fps) {
    if (!fps || fps->sign() <= 0)
        return;
    report_field(ctx, name, ctx.round(*fps) + " fps");
}

void report_hz(ReportContext& ctx, std::string_view name, std::optional<int64_t> hz) {
    if (!hz || *hz < 0)
        return;
    report_field(ctx, name, std::to_string(*hz) + " Hz");
}

void report_yes_no(ReportContext& ctx, std::string_view name, std::optional<bool> value) {
    if (!value)
        return;
    // The positive answer comes from the message table, while the negative one is a fixed string.
    report_field(ctx, name, *value ? std::string_view(msg(label::yes)) : std::string_view("No"));
}

void report_user_data(ReportContext& ctx, bool grouped, int64_t width, std::string& pending,
                      std::string_view item) {
    if (!grouped) {
        report_field(ctx, "User data", item);
        return;
    }
    // The 3 reserves room for the " | " separator; it is counted even while pending is empty.
    // Example with width 20: pending "abc" and item "defgh" give 3 + 3 + 5 = 11 bytes, so the item
    // joins as "abc | defgh".
    if (static_cast<int64_t>(pending.size() + 3 + item.size()) <= width) {
        if (!pending.empty())
            pending += " | ";
        pending += item;
        return;
    }
    // When the item does not fit, the pending line is written and the item starts a new pending
    // line, even if it is longer than width on its own.
    if (!pending.empty())
        report_field(ctx, "User data", pending);
    pending = item;
}

std::string report_indent(const ReportContext& ctx, int64_t depth) {
    // Repeats the indent pattern depth times; a depth of 0 or less gives an empty string.
    std::string out;
    for (int64_t i = 0; i < depth; ++i)
        out += ctx.settings().indent_pattern;
    return out;
}

std::string report_indent_one(const ReportContext& ctx) { return ctx.settings().indent_pattern; }

std::string report_aspect_approx(const Rational& r, const Rational& target, std::string_view label) {
    if (r == target || target.sign() <= 0)
        return "";
    Rational diff = r - target;
    if (diff.sign() < 0)
        diff = -diff;
    // 3/250 is the 1.2 % tolerance, measured against the target. Example: 1.78 is about 0.125 %
    // from 16/9 and gets "(~16:9)", but it is about 3.8 % from 1.85 and gets no note for it.
    if (diff / target < Rational(3, 250))
        return " (~" + std::string(label) + ")";
    return "";
}

std::string report_aspect_text(const ReportContext& ctx, const Rational& r) {
    // An exact match gets no note, so 16:9 shows "16:9 = …" without "(~16:9)". A ratio close to
    // two targets gets both notes.
    return to_string(r.numerator()) + ":" + to_string(r.denominator()) + " = " + ctx.round(r) +
           report_aspect_approx(r, Rational(4, 3), "4:3") + report_aspect_approx(r, Rational(16, 9), "16:9") +
           report_aspect_approx(r, Rational(37, 20), "1.85:1") +
           report_aspect_approx(r, Rational(47, 20), "2.35:1");
}

// Counts divisions by 10 of the floored value: 1234 gives 3, and anything below 10, negatives
// included, gives 0.
int64_t num_log10(const Rational& x) {
    int64_t digits = 0;
    mpz_class n = x.floor();
    while (n >= 10) {
        n /= 10;
        ++digits;
    }
    return digits;
}

std::optional<std::string> report_percent_line(const ReportContext& ctx, int64_t count, int64_t total,
                                               int64_t maximum) {
    const int64_t cells = ctx.settings().percent_line_length;
    // With normalising, the largest count fills the whole bar; otherwise the bar shows the share
    // of the total. The percentage below is always of the total.
    const int64_t reference = ctx.settings().percent_line_normalize ? maximum : total;
    if (reference <= 0 || total <= 0)
        return std::nullopt;
    // The cell count is clamped to 0 through cells, so a count above the reference or below 0
    // cannot overrun the bar.
    mpz_class filled = num_round_to(Rational(count) * Rational(cells) / Rational(reference), Rational(1)).floor();
    if (filled < 0)
        filled = 0;
    if (filled > cells)
        filled = cells;
    mpz_class thousandths =
        num_round_to(Rational(count) * Rational(100000) / Rational(total), Rational(1)).floor();
    mpz_class whole, fraction;
    mpz_fdiv_qr_ui(whole.get_mpz_t(), fraction.get_mpz_t(), thousandths.get_mpz_t(), 1000);

    const auto n = static_cast<size_t>(filled.get_si());
    // The count is padded to the digit count of maximum so that the bars of one table line up.
    // Example: with maximum 200 and 20 cells, count 30 of total 200 gives " 30 ( 15.000 %) ###"
    // followed by 17 spaces.
    std::string out = str_pad_left(std::to_string(count), static_cast<size_t>(num_log10(Rational(maximum)) + 1), " ");
    out += " (";
    out += str_pad_left(to_string(whole), 3, " ");
    out += ".";
    out += str_pad_left(to_string(fraction), 3, "0");
    out += " %) ";
    out.append(n, '#');
    out.append(static_cast<size_t>(cells) - n, ' ');
    return out;
}

std::string color_to_hex(const Color& color) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", color.red8(), color.green8(), color.blue8());
    return buf;
}

std::string report_date_time(const Date& d) {
    char buf[64];
    // The order is day, month, year, and the day is not zero-padded.
    std::snprintf(buf, sizeof buf, "%d-%02d-%02d %02d:%02d:%02d", d.day, d.month, d.year, d.hour, d.minute,
                  d.second);
    return buf;
}

// Only "&", "<" and ">" are replaced; every other byte, quotes included, passes through unchanged.
std::string html_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

void report_signature(ReportContext& ctx, const std::optional<Date>& analysis_time) {
    // Without an analysis time, the line ends right after the "created on" label.
    const std::string when = analysis_time ? report_date_time(*analysis_time) : std::string();
    const std::string& by = msg(label::created_by);
    const std::string& on = msg(label::created_on);
    const std::string url(kHomePageUrl);
    switch (ctx.mode()) {
    case DisplayMode::Text:
        // Text mode ends without a newline. The other modes end the line, and the BBcode and HTML
        // forms link the program name to the home page.
        ctx.append(TextRole::Signature, "\n" + by + " Quarvelin (" + build_date() + on + when);
        return;
    case DisplayMode::File:
        ctx.append(TextRole::Plain, "\n" + by + " Quarvelin (" + build_date() + on + when + "\n");
        return;
    case DisplayMode::Bbcode:
        ctx.append(TextRole::Plain, "\n" + by + " [b][url=" + url + "]Quarvelin[/url][/b] (" + build_date() +
                                        on + when + "\n");
        return;
    case DisplayMode::Html:
        ctx.append(TextRole::Plain, "\n" + by + " <b><a href=\"" + url + "\">Quarvelin</a></b> (" +
                                        build_date() + on + when + "\n");
        return;
    }
}

}  // namespace quarvelin
