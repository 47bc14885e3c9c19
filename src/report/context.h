// The report context: what every emitter needs to know while a report is
// rendered. It is built from plain typed settings values, so the report can
// be rendered without a settings database (tests, the headless dump tool).
#pragma once

#include "report/sink.h"
#include "settings/color.h"
#include "settings/rational.h"
#include "settings/settings.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quarvelin {

// "text" draws into the report view; the others collect the text of a
// plain text, BBcode or HTML report.
enum class DisplayMode { Text, File, Bbcode, Html };

// Colours and styles of mode "bbcode".
struct BbcodeStyle {
    Color color_section = Color::from8(56, 182, 15);
    Color color_field = Color::from8(28, 74, 36);
    Color color_value = Color::from8(37, 40, 235);
    bool bold_section = true;
    bool underline_section = true;
    bool bold_field = true;
    bool underline_field = false;
    bool bold_value = false;
    bool underline_value = false;
};

// Every setting the report reads, as typed values with the built-in
// defaults.
struct ReportSettings {
    // The layout of mode "text".
    Layout layout{26, 2, 68, "", false, Color::from8(255, 0, 0), Color::from8(255, 255, 0),
                  Color::from8(255, 255, 255)};
    std::string indent_pattern = "  ";
    int64_t decimals = 6;
    int64_t percent_line_length = 20;
    bool percent_line_normalize = false;
    Color color_background{19789, 8995, 6425, 65535};
    BbcodeStyle bbcode;
    bool enabled_utf8bom = true;

    // Which optional parts the whole report shows.
    bool enabled_magic = true;
    bool enabled_id3tag = true;
    bool enabled_exif = true;
    bool enabled_comment = false;
    bool enabled_attachments = true;
    bool enabled_chapters = true;
    bool chapter_display_grouped = true;
    bool enabled_x264_log = true;
    bool enabled_debug = false;
    bool enabled_profile_compliancy = true;
    bool user_data_grouped = true;
    int64_t hex_dump_max = 160;
    ProfileTable profiles = default_profiles();
    int64_t profile = kDefaultProfileRow;

    // The layout and the numbers brought into the ranges the Preferences
    // window offers, so that a hand-edited settings file cannot make the
    // wrapping loop forever (a value width of 0) or ask for absurd columns.
    ReportSettings clamped() const;
};

// The report's settings read from the store, each falling back to its
// default when it is missing or has another type.
ReportSettings load_report_settings(const Settings& settings);

class ReportContext {
public:
    // Mode "text": every piece goes to the sink in its role's colour.
    ReportContext(const ReportSettings& settings, ReportSink& sink);
    // Modes "file", "bbcode" and "html" (or "text" without a view, which
    // collects the bare text): the pieces are collected.
    ReportContext(const ReportSettings& settings, DisplayMode mode);

    DisplayMode mode() const { return mode_; }
    const ReportSettings& settings() const { return settings_; }
    const Layout& layout() const { return settings_.layout; }
    unsigned decimals() const { return static_cast<unsigned>(settings_.decimals); }

    // x rounded to the decimals, halves up, printed without trailing zeros.
    std::string round(const Rational& x) const;

    // Appends one piece: to the sink in mode "text", else to the text.
    void append(TextRole role, std::string_view piece);

    // The text collected so far (modes other than "text").
    const std::string& text() const { return text_; }
    std::string take_text() { return std::move(text_); }

private:
    std::optional<Color> role_color(TextRole role) const;

    ReportSettings settings_;
    DisplayMode mode_;
    ReportSink* sink_ = nullptr;
    std::string text_;
};

}  // namespace quarvelin
