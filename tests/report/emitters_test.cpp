/*
 * Tests the report emitters, which append formatted lines to a ReportContext. render gives every
 * call a new context and returns the text it gathered. Each emitter is checked in modes File,
 * Bbcode and Html, and the typed emitters are checked for both their values and the inputs that
 * make them write nothing. The tests also cover settings such as decimals, BBCode styles, percent
 * bars and indent, and helper texts for aspect ratios, times, dates, colours and grouped user
 * data. InZone fixes the process time zone around the tests whose date output depends on it.
 */
#include "report/emitters.h"
#include "recording_sink.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>

using namespace quarvelin;
using quarvelin::testing::RecordingSink;

namespace {

// zone_offset is in seconds east of UTC: 3600 is printed as +0100 by rfc822_date, and converted to
// UTC it turns 11:41:46 into 10:41:46 GMT.
Date date(int y, int mo, int d, int h, int mi, int s, int32_t zone = 0) {
    Date out;
    out.year = y;
    out.month = mo;
    out.day = d;
    out.hour = h;
    out.minute = mi;
    out.second = s;
    out.zone_offset = zone;
    return out;
}

// Sets TZ and calls tzset so the C library's local time conversions use that zone. The destructor
// removes TZ and calls tzset again, so the zone applies only for the scope of the object.
class InZone {
public:
    explicit InZone(const char* tz) {
        setenv("TZ", tz, 1);
        tzset();
    }
    ~InZone() {
        unsetenv("TZ");
        tzset();
    }
};

// A new context per call keeps the output of one case from leaking into the next.
std::string render(DisplayMode mode, const std::function<void(ReportContext&)>& emit,
                   const ReportSettings& settings = {}) {
    ReportContext ctx(settings, mode);
    emit(ctx);
    return ctx.text();
}

}  // namespace

// Every emitter in the three collecting modes, with the default settings.
TEST(Emitters, FileBbcodeHtml) {
    // In UTC, report_date shows dates as GMT instead of a numeric offset.
    InZone utc("UTC0");
    struct Case {
        const char* what;
        std::function<void(ReportContext&)> emit;
        std::string file, bbcode, html;
    } cases[] = {
        {"section", [](ReportContext& c) { report_section(c, "About file"); }, "\n[ About file ]\n\n",
         "\n[color=#38b60f][u][b][ About file ][/b][/u][/color]\n",
         "\n<font color=\"#ff0000\">About file</font>\n\n"},
        {"field", [](ReportContext& c) { report_field(c, "Name", "a.avi"); }, "Name: a.avi\n",
         "[color=#1c4a24][b]Name[/b][/color]: [color=#2528eb]a.avi[/color]\n",
         "<font color=\"#0000ff\">Name: </font><font color=\"#000000\">a.avi</font>\n"},
        {"empty name", [](ReportContext& c) { report_field(c, "", "v"); }, "v\n", "[color=#2528eb]v[/color]\n",
         "<font color=\"#000000\">v</font>\n"},
        {"empty value keeps the blank after the colon", [](ReportContext& c) { report_field(c, "N", ""); },
         "N: \n", "[color=#1c4a24][b]N[/b][/color]: \n", "<font color=\"#0000ff\">N: </font>\n"},
        {"value of two lines", [](ReportContext& c) { report_field(c, "N", "a  \r\n  b"); }, "N: a\nb\n",
         "[color=#1c4a24][b]N[/b][/color]: [color=#2528eb]a[/color]\n[color=#2528eb]b[/color]\n",
         "<font color=\"#0000ff\">N: </font><font color=\"#000000\">a</font>\n"
         "<font color=\"#000000\">b</font>\n"},
        {"trailing CR LF and blanks", [](ReportContext& c) { report_field(c, "N", "  a\r\n  "); }, "N:   a\n",
         "[color=#1c4a24][b]N[/b][/color]: [color=#2528eb]  a[/color]\n",
         "<font color=\"#0000ff\">N: </font><font color=\"#000000\">  a</font>\n"},
        {"lone LF does not cut", [](ReportContext& c) { report_field(c, "N", "a\nb"); }, "N: a\nb\n",
         "[color=#1c4a24][b]N[/b][/color]: [color=#2528eb]a\nb[/color]\n",
         "<font color=\"#0000ff\">N: </font><font color=\"#000000\">a\nb</font>\n"},
        {"escaping", [](ReportContext& c) { report_field(c, "a<b", "x&y>"); }, "a<b: x&y>\n",
         "[color=#1c4a24][b]a<b[/b][/color]: [color=#2528eb]x&y>[/color]\n",
         "<font color=\"#0000ff\">a&lt;b: </font><font color=\"#000000\">x&amp;y&gt;</font>\n"},
        {"integer value", [](ReportContext& c) { report_field(c, "N", int64_t{-42}); }, "N: -42\n",
         "[color=#1c4a24][b]N[/b][/color]: [color=#2528eb]-42[/color]\n",
         "<font color=\"#0000ff\">N: </font><font color=\"#000000\">-42</font>\n"},
        {"size in MiB", [](ReportContext& c) { report_size(c, "Size", 1048576); },
         "Size: 1,048,576 bytes (1 MiB)\n",
         "[color=#1c4a24][b]Size[/b][/color]: [color=#2528eb]1,048,576 bytes (1 MiB)[/color]\n",
         "<font color=\"#0000ff\">Size: </font><font color=\"#000000\">1,048,576 bytes (1 MiB)</font>\n"},
        {"size below a MiB", [](ReportContext& c) { report_size(c, "Size", 1048575); },
         "Size: 1,048,575 bytes\n",
         "[color=#1c4a24][b]Size[/b][/color]: [color=#2528eb]1,048,575 bytes[/color]\n",
         "<font color=\"#0000ff\">Size: </font><font color=\"#000000\">1,048,575 bytes</font>\n"},
        {"date", [](ReportContext& c) { report_date(c, "Date", date(2012, 3, 5, 9, 5, 7)); },
         "Date: Mon, 05 Mar 2012 09:05:07 GMT\n",
         "[color=#1c4a24][b]Date[/b][/color]: [color=#2528eb]Mon, 05 Mar 2012 09:05:07 GMT[/color]\n",
         "<font color=\"#0000ff\">Date: </font><font color=\"#000000\">Mon, 05 Mar 2012 09:05:07 GMT</font>\n"},
        {"duration", [](ReportContext& c) { report_duration(c, "Duration", Rational(7323, 2)); },
         "Duration: 01:01:02 (3661.5 s)\n",
         "[color=#1c4a24][b]Duration[/b][/color]: [color=#2528eb]01:01:02 (3661.5 s)[/color]\n",
         "<font color=\"#0000ff\">Duration: </font><font color=\"#000000\">01:01:02 (3661.5 s)</font>\n"},
        {"percent bar", [](ReportContext& c) { report_field(c, "frame I", *report_percent_line(c, 5, 20, 10)); },
         "frame I:  5 ( 25.000 %) #####\n",
         "[color=#1c4a24][b]frame I[/b][/color]: [color=#2528eb] 5 ( 25.000 %) #####[/color]\n",
         "<font color=\"#0000ff\">frame I: </font><font color=\"#000000\"> 5 ( 25.000 %) #####</font>\n"},
        {"aspect text", [](ReportContext& c) { report_field(c, "Aspect", report_aspect_text(c, Rational(67, 50))); },
         "Aspect: 67:50 = 1.34 (~4:3)\n",
         "[color=#1c4a24][b]Aspect[/b][/color]: [color=#2528eb]67:50 = 1.34 (~4:3)[/color]\n",
         "<font color=\"#0000ff\">Aspect: </font><font color=\"#000000\">67:50 = 1.34 (~4:3)</font>\n"},
        {"blank line", [](ReportContext& c) { report_blank_line(c); }, "\n", "\n", "\n"},
        {"signature", [](ReportContext& c) { report_signature(c, date(2012, 3, 5, 9, 5, 7)); },
         "\nThis report was created by Quarvelin (18-12-2011) on 5-03-2012 09:05:07\n",
         "\nThis report was created by [b][url=" + std::string(kHomePageUrl) +
             "]Quarvelin[/url][/b] (18-12-2011) on 5-03-2012 09:05:07\n",
         "\nThis report was created by <b><a href=\"" + std::string(kHomePageUrl) +
             "\">Quarvelin</a></b> (18-12-2011) on 5-03-2012 09:05:07\n"},
    };
    // Each case runs once per mode, each time in its own context.
    for (const auto& c : cases) {
        EXPECT_EQ(render(DisplayMode::File, c.emit), c.file) << c.what;
        EXPECT_EQ(render(DisplayMode::Bbcode, c.emit), c.bbcode) << c.what;
        EXPECT_EQ(render(DisplayMode::Html, c.emit), c.html) << c.what;
    }
}

// The typed emitters' value texts, and what they leave out.
TEST(Emitters, TypedValues) {
    // Under UTC a date's own zone offset is still applied, converting it to GMT.
    InZone utc("UTC0");
    struct Case {
        const char* what;
        std::function<void(ReportContext&)> emit;
        std::string file;
    } cases[] = {
        {"size 1.5 MiB", [](ReportContext& c) { report_size(c, "S", 1572864); }, "S: 1,572,864 bytes (1.5 MiB)\n"},
        {"size 0", [](ReportContext& c) { report_size(c, "S", 0); }, "S: 0 bytes\n"},
        {"negative size", [](ReportContext& c) { report_size(c, "S", -1); }, ""},
        {"missing size", [](ReportContext& c) { report_size(c, "S", std::nullopt); }, ""},
        {"date in another zone", [](ReportContext& c) { report_date(c, "D", date(2011, 12, 18, 11, 41, 46, 3600)); },
         "D: Sun, 18 Dec 2011 10:41:46 GMT\n"},
        {"invalid date", [](ReportContext& c) { report_date(c, "D", date(2011, 13, 1, 0, 0, 0)); }, ""},
        {"duration from 100 hours", [](ReportContext& c) { report_duration(c, "D", Rational(360000)); },
         "D: 100:00:00 (360000 s)\n"},
        {"duration rounds halves up", [](ReportContext& c) { report_duration(c, "D", Rational(1, 2)); },
         "D: 00:00:01 (0.5 s)\n"},
        {"negative duration", [](ReportContext& c) { report_duration(c, "D", Rational(-1)); }, ""},
        {"kbps with note", [](ReportContext& c) { report_kbps_note(c, "B", Rational(128), "CBR"); },
         "B: 128 kbps CBR\n"},
        {"kbps rounded", [](ReportContext& c) { report_kbps(c, "B", Rational(2, 3)); }, "B: 0.666667 kbps\n"},
        {"resolution", [](ReportContext& c) { report_resolution(c, "R", 720, 576); }, "R: 720 x 576\n"},
        {"resolution width 0", [](ReportContext& c) { report_resolution(c, "R", 0, 576); }, ""},
        {"fps", [](ReportContext& c) { report_fps(c, "F", Rational(30000, 1001)); }, "F: 29.97003 fps\n"},
        {"fps 0", [](ReportContext& c) { report_fps(c, "F", Rational(0)); }, ""},
        {"hz without separators", [](ReportContext& c) { report_hz(c, "H", 44100); }, "H: 44100 Hz\n"},
        {"yes", [](ReportContext& c) { report_yes_no(c, "Y", true); }, "Y: Yes\n"},
        {"no", [](ReportContext& c) { report_yes_no(c, "Y", false); }, "Y: No\n"},
        {"no boolean", [](ReportContext& c) { report_yes_no(c, "Y", std::nullopt); }, ""},
    };
    // Empty expected texts mean the emitter wrote no line at all, not even the name.
    for (const auto& c : cases)
        EXPECT_EQ(render(DisplayMode::File, c.emit), c.file) << c.what;
}

// 30000/1001 with no decimals rounds to 30. With 3 decimals, 1100000 / 1048576 = 1.0490 shows as
// 1.049 MiB.
TEST(Emitters, DecimalsSetting) {
    ReportSettings s;
    s.decimals = 0;
    EXPECT_EQ(render(DisplayMode::File, [](ReportContext& c) { report_fps(c, "F", Rational(30000, 1001)); }, s),
              "F: 30 fps\n");
    s.decimals = 3;
    EXPECT_EQ(render(DisplayMode::File, [](ReportContext& c) { report_size(c, "S", 1100000); }, s),
              "S: 1,100,000 bytes (1.049 MiB)\n");
}

// Bold and underline on sections and field names are turned off, and turned on for values; the
// colours stay either way.
TEST(Emitters, BbcodeStyleSwitches) {
    ReportSettings s;
    s.bbcode.bold_section = false;
    s.bbcode.underline_section = false;
    s.bbcode.bold_field = false;
    s.bbcode.underline_value = true;
    s.bbcode.bold_value = true;
    EXPECT_EQ(render(DisplayMode::Bbcode, [](ReportContext& c) { report_section(c, "T"); }, s),
              "\n[color=#38b60f][ T ][/color]\n");
    EXPECT_EQ(render(DisplayMode::Bbcode, [](ReportContext& c) { report_field(c, "N", "v"); }, s),
              "[color=#1c4a24]N[/color]: [color=#2528eb][u][b]v[/b][/u][/color]\n");
}

// Aspect texts give the reduced fraction and its decimal. A "(~x)" note is added when the ratio
// lies within less than 3/250 (1.2 %) of a known ratio without equalling it: 1.86 is 0.54 % from
// 1.85 and gets the note, while 4/3 × 253/250 is exactly 1.2 % away and does not.
TEST(Emitters, AspectText) {
    ReportContext ctx(ReportSettings{}, DisplayMode::File);
    struct Case {
        Rational r;
        const char* text;
    } cases[] = {
        {Rational(16, 9), "16:9 = 1.777778"},
        {Rational(4, 3), "4:3 = 1.333333"},
        {Rational(67, 50), "67:50 = 1.34 (~4:3)"},
        {Rational(2), "2:1 = 2"},
        {Rational(185, 100), "37:20 = 1.85"},
        {Rational(186, 100), "93:50 = 1.86 (~1.85:1)"},
        {Rational(235, 100) + Rational(1, 100), "59:25 = 2.36 (~2.35:1)"},
        {Rational(179, 100), "179:100 = 1.79 (~16:9)"},
        // Exactly 3/250 away is not close enough; 1.825 is 1.35 % below 1.85.
        {Rational(4, 3) * Rational(253, 250), "506:375 = 1.349333"},
        {Rational(73, 40), "73:40 = 1.825"},
    };
    // All cases share one context, since report_aspect_text only returns text.
    for (const auto& c : cases)
        EXPECT_EQ(report_aspect_text(ctx, c.r), c.text);
}

// The third argument sets the width of the count: 5 against 20 is padded to " 5", and 0 against
// 1000 to "   0". The bar is out of the default length of 20: 1 of 3 is 6.67 marks, rounded to 7,
// then padded with blanks to 20.
TEST(Emitters, PercentLine) {
    ReportSettings s;
    ReportContext plain(s, DisplayMode::File);
    EXPECT_EQ(report_percent_line(plain, 5, 20, 10), " 5 ( 25.000 %) #####" + std::string(15, ' '));
    EXPECT_EQ(report_percent_line(plain, 1, 3, 1), "1 ( 33.333 %) " + std::string(7, '#') + std::string(13, ' '));
    EXPECT_EQ(report_percent_line(plain, 20, 20, 20), "20 (100.000 %) " + std::string(20, '#'));
    EXPECT_EQ(report_percent_line(plain, 0, 20, 1000), "   0 (  0.000 %) " + std::string(20, ' '));
    // A zero total has no percentage: the caller leaves the line out.
    EXPECT_EQ(report_percent_line(plain, 0, 0, 0), std::nullopt);

    // Normalized, the bar is measured against the third argument rather than the total: 5 against
    // 10 fills 5 of 10 marks. A third argument of 0 gives no line.
    s.percent_line_normalize = true;
    s.percent_line_length = 10;
    ReportContext normalized(s, DisplayMode::File);
    EXPECT_EQ(report_percent_line(normalized, 5, 20, 10), " 5 ( 25.000 %) #####" + std::string(5, ' '));
    EXPECT_EQ(report_percent_line(normalized, 0, 20, 0), std::nullopt);
}

// num_log10 gives the floor of log10 for values of 10 and up, and 0 for anything below 10, zero
// and negatives included; 99.5 gives 1.
TEST(Emitters, NumLog10) {
    struct Case {
        Rational x;
        int64_t digits;
    } cases[] = {{Rational(0), 0}, {Rational(9), 0}, {Rational(10), 1}, {Rational(999), 2},
                 {Rational(1000), 3}, {Rational(199, 2), 1}, {Rational(-50), 0}};
    for (const auto& c : cases)
        EXPECT_EQ(num_log10(c.x), c.digits) << c.x.to_string();
}

// Milliseconds round half up and carry: 1/2000 s gives ,001, and 59.9996 s becomes a whole minute.
// A 16-bit colour channel reduces to 8 bits, 14392 being 56 × 257. A zone of -19800 s prints as
// -0530.
TEST(Emitters, TimesAndTexts) {
    EXPECT_EQ(report_time_ms(Rational(7323, 2)), "01:01:01,500");
    EXPECT_EQ(report_time_ms(Rational(1, 2000)), "00:00:00,001");
    EXPECT_EQ(report_time_ms(Rational(59999, 1000) + Rational(6, 10000)), "00:01:00,000");
    EXPECT_EQ(report_time_ms(Rational(-1)), std::nullopt);
    EXPECT_EQ(report_hms(Rational(360000 + 61)), "100:01:01");
    EXPECT_EQ(color_to_hex(Color::from8(56, 182, 15)), "#38b60f");
    EXPECT_EQ(color_to_hex(Color{14392, 46774, 3855, 65535}), "#38b60f");
    EXPECT_EQ(report_date_time(date(2012, 3, 5, 9, 5, 7)), "5-03-2012 09:05:07");
    EXPECT_EQ(rfc822_date(date(2012, 3, 5, 9, 5, 7, 3600)), "Mon, 05 Mar 2012 09:05:07 +0100");
    EXPECT_EQ(rfc822_date(date(1969, 12, 31, 23, 0, 0, -5 * 3600 - 1800)), "Wed, 31 Dec 1969 23:00:00 -0530");
    EXPECT_EQ(html_escape("<a & b>"), "&lt;a &amp; b&gt;");
}

// Dates with zone 0 are shown in local time: +1 h in winter, and +2 h under the summer rule of
// this zone.
TEST(Emitters, DateInLocalZone) {
    InZone cet("CET-1CEST,M3.5.0,M10.5.0/3");
    ReportContext ctx(ReportSettings{}, DisplayMode::File);
    report_date(ctx, "D", date(2012, 3, 5, 9, 5, 7));
    report_date(ctx, "D", date(2012, 7, 5, 9, 5, 7));
    EXPECT_EQ(ctx.text(), "D: Mon, 05 Mar 2012 10:05:07 +0100\nD: Thu, 05 Jul 2012 11:05:07 +0200\n");
}

// Ungrouped, every item gets its own line. Grouped, items join with " | " in pending while the
// result fits the width. When the next item would not fit, pending is written as a line and
// restarts with that item; an item longer than the width is still held alone, as in the width 2
// case.
TEST(Emitters, UserData) {
    struct Case {
        bool grouped;
        int64_t width;
        std::vector<std::string> items;
        std::string lines, pending;
    } cases[] = {
        {false, 68, {"a", "b"}, "User data: a\nUser data: b\n", ""},
        {true, 68, {"a", "b", "c"}, "", "a | b | c"},
        // "aaaa" + 3 + "bbb" is 10 bytes: fits in 10, not in 9.
        {true, 10, {"aaaa", "bbb"}, "", "aaaa | bbb"},
        {true, 9, {"aaaa", "bbb", "cc"}, "User data: aaaa\n", "bbb | cc"},
        {true, 2, {"long", "next"}, "User data: long\n", "next"},
    };
    for (const auto& c : cases) {
        ReportContext ctx(ReportSettings{}, DisplayMode::File);
        std::string pending;
        for (const auto& item : c.items)
            report_user_data(ctx, c.grouped, c.width, pending, item);
        EXPECT_EQ(ctx.text(), c.lines);
        EXPECT_EQ(pending, c.pending);
    }
}

// The indent repeats indent_pattern once per level, so the default two blanks give four at level
// 2. An empty pattern gives nothing at any level.
TEST(Emitters, Indent) {
    ReportSettings s;
    ReportContext ctx(s, DisplayMode::File);
    EXPECT_EQ(report_indent(ctx, 0), "");
    EXPECT_EQ(report_indent(ctx, 2), "    ");
    EXPECT_EQ(report_indent_one(ctx), "  ");
    s.indent_pattern = "";
    ReportContext empty(s, DisplayMode::File);
    EXPECT_EQ(report_indent(empty, 3), "");
}
