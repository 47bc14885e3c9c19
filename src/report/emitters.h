// The emitters every report section writes through: section titles, field
// lines, typed field lines and the small text builders. An emitter renders at
// once into the context's sink or text; there is no report tree.
//
// Typed emitters take std::optional values and write nothing when the value
// is missing or out of range, so sections pass analysis results straight on
// and leave out what a file did not give.
#pragma once

#include "report/context.h"
#include "settings/date.h"
#include "settings/rational.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quarvelin {

// The maker's home page, linked from the BBcode and HTML signature lines.
inline constexpr std::string_view kHomePageUrl = "http://www.quarvelin.org/";

void report_section(ReportContext& ctx, std::string_view title);
// One field line per line of the value (lines are cut at CR LF).
void report_field(ReportContext& ctx, std::string_view name, std::string_view value);
void report_field(ReportContext& ctx, std::string_view name, int64_t value);
void report_field(ReportContext& ctx, std::string_view name, const char* value);

void report_date(ReportContext& ctx, std::string_view name, const std::optional<Date>& date);
void report_size(ReportContext& ctx, std::string_view name, std::optional<int64_t> bytes);
void report_duration(ReportContext& ctx, std::string_view name, const std::optional<Rational>& seconds);
void report_kbps_note(ReportContext& ctx, std::string_view name, const std::optional<Rational>& kbps,
                      std::string_view note);
void report_kbps(ReportContext& ctx, std::string_view name, const std::optional<Rational>& kbps);
void report_resolution(ReportContext& ctx, std::string_view name, std::optional<int64_t> width,
                       std::optional<int64_t> height);
void report_fps(ReportContext& ctx, std::string_view name, const std::optional<Rational>& fps);
void report_hz(ReportContext& ctx, std::string_view name, std::optional<int64_t> hz);
void report_yes_no(ReportContext& ctx, std::string_view name, std::optional<bool> value);

// "User data" lines. Grouped, items are joined by " | " into pending lines
// of at most width bytes; a full pending line is written when the next item
// does not fit. The caller writes the last pending text itself.
void report_user_data(ReportContext& ctx, bool grouped, int64_t width, std::string& pending,
                      std::string_view item);

// An empty field line: in mode "text" the blank name column and divider.
void report_blank_line(ReportContext& ctx);

std::string report_indent(const ReportContext& ctx, int64_t depth);
std::string report_indent_one(const ReportContext& ctx);

// " (~label)" when r lies within 1.2 % of target without being equal to it.
std::string report_aspect_approx(const Rational& r, const Rational& target, std::string_view label);
// "16:9 = 1.777778", with the notes for 4:3, 16:9, 1.85:1 and 2.35:1.
std::string report_aspect_text(const ReportContext& ctx, const Rational& r);

// The number of decimal digits of floor(x) less one (0 below 10).
int64_t num_log10(const Rational& x);

// The percent bar: count right-aligned, the percentage of the total with
// three decimals, then cells of "#" against the total (or the maximum when
// normalising). None when the reference is 0: such a line is left out.
std::optional<std::string> report_percent_line(const ReportContext& ctx, int64_t count, int64_t total,
                                               int64_t maximum);

// Whole seconds (halves up) as "HH:MM:SS", from 100 hours "H:MM:SS"; none
// for a negative time.
std::optional<std::string> report_hms(const Rational& seconds);
// "HH:MM:SS,mmm", rounded to the millisecond; none for a negative time.
std::optional<std::string> report_time_ms(const Rational& seconds);

// "#" and two lower-case hex digits each of the 8-bit red, green and blue.
std::string color_to_hex(const Color& color);
// "5-03-2012 09:05:07".
std::string report_date_time(const Date& date);
// "Mon, 05 Mar 2012 09:05:07 +0100" (or " GMT") in the date's own zone.
std::string rfc822_date(const Date& date);
// The date shown in the local time zone.
Date to_local_time(const Date& date);

// "&", "<" and ">" as character references.
std::string html_escape(std::string_view text);

// The closing line naming the program, its build date and the time of the
// analysis.
void report_signature(ReportContext& ctx, const std::optional<Date>& analysis_time);

}  // namespace quarvelin
