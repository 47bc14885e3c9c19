// The layout of mode "text": name column, fill, cutting and wrapping, and
// the colour of each piece, seen through a recording sink.
#include "report/emitters.h"
#include "recording_sink.h"

#include <gtest/gtest.h>

#include <functional>

using namespace quarvelin;
using quarvelin::testing::RecordingSink;

namespace {

// Builds the context on a recording sink rather than a display mode, so the test sees the text
// mode's output.
std::string text_of(const ReportSettings& settings, const std::function<void(ReportContext&)>& emit) {
    RecordingSink sink;
    ReportContext ctx(settings, sink);
    emit(ctx);
    return sink.text();
}

// Sets only the three column widths and the tile, leaving every other setting at its default.
ReportSettings layout(int64_t field, int64_t divider, int64_t value, std::string tile = "", bool left = false) {
    ReportSettings s;
    s.layout.length_field = field;
    s.layout.length_divider = divider;
    s.layout.length_value = value;
    s.layout.tile_pattern = std::move(tile);
    s.layout.tile_left = left;
    return s;
}

std::string blanks(size_t n) { return std::string(n, ' '); }

}  // namespace

// By default the name column is 26 characters, the divider 2 and the value 68: "Size" plus 22
// blanks fills 26, then 2 blanks come before the value. A name one character too long is cut to 23
// characters plus "...". Widths count characters, not bytes: the two-byte tile fills 4 characters
// in 8 bytes. A line break ends a value line, and the next line starts with the fill and drops the
// value's leading blanks. Invalid UTF-8 is replaced by "invalid utf8 string", and continuation
// lines are indented by field plus divider.
TEST(TextLayout, Fields) {
    const std::string name26(26, 'n');
    const std::string value69 = std::string(68, 'v') + "w";
    struct Case {
        const char* what;
        ReportSettings settings;
        std::function<void(ReportContext&)> emit;
        std::string text;
    } cases[] = {
        {"default column", {}, [](ReportContext& c) { report_field(c, "Size", "12"); },
         "Size" + blanks(22) + "  12\n"},
        {"tile after the name", layout(10, 2, 68, "."), [](ReportContext& c) { report_field(c, "Size", "1"); },
         "Size......  1\n"},
        {"tile before the name", layout(10, 2, 68, ".", true), [](ReportContext& c) { report_field(c, "Size", "1"); },
         "......Size  1\n"},
        {"tile repeats cyclically", layout(10, 0, 68, "-="), [](ReportContext& c) { report_field(c, "ab", "1"); },
         "ab-=-=-=-=1\n"},
        {"multi-byte tile counts characters", layout(6, 1, 68, "\xC2\xB7"),
         [](ReportContext& c) { report_field(c, "ab", "1"); }, "ab\xC2\xB7\xC2\xB7\xC2\xB7\xC2\xB7 1\n"},
        {"name of exactly the column width", {}, [&](ReportContext& c) { report_field(c, name26, "v"); },
         name26 + "  v\n"},
        {"one byte more is cut", {}, [&](ReportContext& c) { report_field(c, name26 + "x", "v"); },
         std::string(23, 'n') + "...  v\n"},
        {"cut moves past a multi-byte character", layout(6, 1, 68),
         [](ReportContext& c) { report_field(c, "ab\xC3\xA9" "defg", "v"); }, "ab\xC3\xA9... v\n"},
        {"empty value", {}, [](ReportContext& c) { report_field(c, "Note", ""); }, "Note" + blanks(24) + "\n"},
        {"second line has only the fill", layout(6, 1, 68, "."),
         [](ReportContext& c) { report_field(c, "N", "a\r\n  b"); }, "N..... a\n...... b\n"},
        {"invalid name", {}, [](ReportContext& c) { report_field(c, "\xFF", "v"); },
         "invalid utf8 string" + blanks(9) + "v\n"},
        {"invalid value", {}, [](ReportContext& c) { report_field(c, "N", "a\xC3"); },
         "N" + blanks(27) + "invalid utf8 string\n"},
        {"blank line ignores the tile", layout(10, 2, 68, "."), [](ReportContext& c) { report_blank_line(c); },
         blanks(12) + "\n"},
        {"69 characters without a break", {}, [&](ReportContext& c) { report_field(c, "N", value69); },
         "N" + blanks(27) + std::string(68, 'v') + "\n" + blanks(28) + "w\n"},
        {"breaks after a comma", layout(4, 1, 10), [](ReportContext& c) { report_field(c, "N", "aaaa,bbbbb cc"); },
         "N    aaaa,\n     bbbbb cc\n"},
        {"a blank after the full stop wins", layout(4, 1, 10),
         [](ReportContext& c) { report_field(c, "N", "aaaaab. cdefgh"); }, "N    aaaaab.\n     cdefgh\n"},
        {"the separating blank disappears", layout(4, 1, 10),
         [](ReportContext& c) { report_field(c, "N", "aaaaa     bbbbbbbbbbbbbbb"); },
         "N    aaaaa\n     bbbbbbbbbb\n     bbbbb\n"},
        {"multi-byte values wrap on characters", layout(4, 1, 10),
         [](ReportContext& c) { report_field(c, "N", "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9xxxxx"); },
         // 11 characters wrap; the 10-byte chunk holds five of them.
         "N    \xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\n     \xC3\xA9xxxxx\n"},
        {"exactly the value width does not wrap", layout(4, 1, 10),
         [](ReportContext& c) { report_field(c, "N", "0123456789"); }, "N    0123456789\n"},
        {"a value width of 0 is raised to 10", layout(4, 1, 0),
         [](ReportContext& c) { report_field(c, "N", "0123456789ab"); }, "N    0123456789\n     ab\n"},
        {"a field width below 4 is raised to 4", layout(1, 1, 68),
         [](ReportContext& c) { report_field(c, "Name", "v"); }, "Name v\n"},
        {"section", {}, [](ReportContext& c) { report_section(c, "About file"); }, "\nAbout file\n\n"},
        {"signature has no line end", {}, [](ReportContext& c) { report_signature(c, std::nullopt); },
         "\nThis report was created by Quarvelin (18-12-2011) on "},
    };
    // The case name labels any failure.
    for (const auto& c : cases)
        EXPECT_EQ(text_of(c.settings, c.emit), c.text) << c.what;
}

// Section, field, value and signature each come out as exactly one piece, four in all, each
// coloured by its role. The signature colour equals 255 minus each background channel: 255 - 77 =
// 178, 255 - 35 = 220 and 255 - 25 = 230.
TEST(TextLayout, ColoursByRole) {
    RecordingSink sink;
    ReportSettings s;
    s.layout.color_section = Color::from8(1, 2, 3);
    s.layout.color_field = Color::from8(4, 5, 6);
    s.layout.color_value = Color::from8(7, 8, 9);
    s.color_background = Color::from8(77, 35, 25);
    ReportContext ctx(s, sink);
    report_section(ctx, "T");
    report_field(ctx, "N", "v");
    report_signature(ctx, std::nullopt);
    ASSERT_EQ(sink.pieces.size(), 4u);
    EXPECT_EQ(sink.pieces[0].role, TextRole::Section);
    EXPECT_EQ(sink.pieces[0].color, Color::from8(1, 2, 3));
    EXPECT_EQ(sink.pieces[1].role, TextRole::Field);
    EXPECT_EQ(sink.pieces[1].color, Color::from8(4, 5, 6));
    EXPECT_EQ(sink.pieces[2].role, TextRole::Value);
    EXPECT_EQ(sink.pieces[2].color, Color::from8(7, 8, 9));
    EXPECT_EQ(sink.pieces[3].role, TextRole::Signature);
    EXPECT_EQ(sink.pieces[3].color, Color::from8(178, 220, 230));
}

// The context clamps the widths itself, with no settings store involved: field 4 to 80, divider 0
// to 80, value 10 to 900. It also caps decimals at 40 and the hex dump at 1024, and raises the
// percent line length to at least 5.
TEST(TextLayout, ClampedToPreferencesRanges) {
    struct Case {
        int64_t field, divider, value;
        int64_t want_field, want_divider, want_value;
    } cases[] = {
        {26, 2, 68, 26, 2, 68},   {0, -5, 0, 4, 0, 10},     {100, 81, 901, 80, 80, 900},
        {4, 0, 10, 4, 0, 10},     {80, 80, 900, 80, 80, 900},
    };
    for (const auto& c : cases) {
        ReportContext ctx(layout(c.field, c.divider, c.value), DisplayMode::Text);
        EXPECT_EQ(ctx.layout().length_field, c.want_field);
        EXPECT_EQ(ctx.layout().length_divider, c.want_divider);
        EXPECT_EQ(ctx.layout().length_value, c.want_value);
    }
    ReportSettings s;
    s.decimals = 99;
    s.percent_line_length = 0;
    s.hex_dump_max = 1 << 30;
    ReportContext ctx(s, DisplayMode::File);
    EXPECT_EQ(ctx.decimals(), 40u);
    EXPECT_EQ(ctx.settings().percent_line_length, 5);
    EXPECT_EQ(ctx.settings().hex_dump_max, 1024);
}
