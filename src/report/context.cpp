/*
 * Turns stored settings into typed, range-checked report settings and routes each rendered piece
 * either to a sink or into a collected string. load_report_settings starts from the struct
 * defaults and overwrites only the keys the store holds with the right type, then clamps. Both
 * ReportContext constructors clamp again, so a context always holds in-range values. Emitters call
 * append with a text role; the colour for that role comes from the layout or, for signatures, from
 * the background.
 */
#include "report/context.h"


namespace quarvelin {

namespace {

// The Preferences window's ranges for the number settings; the layout's
// are the settings store's.
constexpr IntRange kPercentLineRange{5, 100};
constexpr IntRange kHexDumpRange{16, 1024};
constexpr IntRange kDecimalsRange{0, 40};

}  // namespace

// Works on a copy, so the caller's settings stay as they were. A decimals value of 99 comes back
// as 40, and a hex_dump_max of 0 comes back as 16.
ReportSettings ReportSettings::clamped() const {
    ReportSettings out = *this;
    out.layout.length_field = kLengthFieldRange.clamp(layout.length_field);
    out.layout.length_divider = kLengthDividerRange.clamp(layout.length_divider);
    out.layout.length_value = kLengthValueRange.clamp(layout.length_value);
    out.decimals = kDecimalsRange.clamp(decimals);
    out.percent_line_length = kPercentLineRange.clamp(percent_line_length);
    out.hex_dump_max = kHexDumpRange.clamp(hex_dump_max);
    return out;
}

ReportSettings load_report_settings(const Settings& settings) {
    ReportSettings out;
    // Each helper writes its target only when the getter returns a value. A missing key or one of
    // another type keeps the default already set in out.
    auto flag = [&](std::string_view key, bool& target) {
        if (auto v = settings.get_bool(key))
            target = *v;
    };
    auto integer = [&](std::string_view key, int64_t& target) {
        if (auto v = settings.get_integer(key))
            target = *v;
    };
    auto color = [&](std::string_view key, Color& target) {
        if (auto v = settings.get_color(key))
            target = *v;
    };
    // The layout has no per-key fallback here; it is whatever cfg_load_layout returns, and its
    // lengths are clamped below.
    out.layout = settings.cfg_load_layout();
    if (auto v = settings.get_string("indent-pattern"))
        out.indent_pattern = *v;
    integer("decimals", out.decimals);
    integer("percent-line-length", out.percent_line_length);
    flag("percent-line-normalize", out.percent_line_normalize);
    color("color-background", out.color_background);
    color("bbcode-color-section", out.bbcode.color_section);
    color("bbcode-color-field", out.bbcode.color_field);
    color("bbcode-color-value", out.bbcode.color_value);
    flag("bbcode-bold-section", out.bbcode.bold_section);
    flag("bbcode-underline-section", out.bbcode.underline_section);
    flag("bbcode-bold-field", out.bbcode.bold_field);
    flag("bbcode-underline-field", out.bbcode.underline_field);
    flag("bbcode-bold-value", out.bbcode.bold_value);
    flag("bbcode-underline-value", out.bbcode.underline_value);
    flag("enabled-utf8bom", out.enabled_utf8bom);
    flag("enabled-magic", out.enabled_magic);
    flag("enabled-id3tag", out.enabled_id3tag);
    flag("enabled-exif", out.enabled_exif);
    flag("enabled-comment", out.enabled_comment);
    flag("enabled-attachments", out.enabled_attachments);
    flag("enabled-chapters", out.enabled_chapters);
    flag("chapter-display-grouped", out.chapter_display_grouped);
    flag("enabled-x264-log", out.enabled_x264_log);
    flag("enabled-debug", out.enabled_debug);
    flag("enabled-profile-compliancy", out.enabled_profile_compliancy);
    flag("user-data-grouped", out.user_data_grouped);
    integer("hex-dump-max", out.hex_dump_max);
    if (auto v = settings.get_profiles())
        out.profiles = *v;
    integer("profile", out.profile);
    // Clamping here means a caller who builds a context from this result gets the same values the
    // context would clamp to itself.
    return out.clamped();
}

// Passing a sink fixes the mode to Text, and every append goes to the sink.
ReportContext::ReportContext(const ReportSettings& settings, ReportSink& sink)
    : settings_(settings.clamped()), mode_(DisplayMode::Text), sink_(&sink) {}

// sink_ stays null, so append collects text in every mode, including Text.
ReportContext::ReportContext(const ReportSettings& settings, DisplayMode mode)
    : settings_(settings.clamped()), mode_(mode) {}

// The precision is the clamped decimals setting, between 0 and 40 digits.
std::string ReportContext::round(const Rational& x) const {
    return num_round_decimals(x, decimals()).to_string();
}

std::optional<Color> ReportContext::role_color(TextRole role) const {
    switch (role) {
    case TextRole::Section:
        return settings_.layout.color_section;
    case TextRole::Field:
        return settings_.layout.color_field;
    case TextRole::Value:
        return settings_.layout.color_value;
    // Each 8-bit channel is inverted against 255, so a background channel of 200 gives 55 and the
    // signature contrasts with the background.
    case TextRole::Signature: {
        const Color& b = settings_.color_background;
        return Color::from8(static_cast<uint8_t>(255 - b.red8()), static_cast<uint8_t>(255 - b.green8()),
                            static_cast<uint8_t>(255 - b.blue8()));
    }
    // Plain text, and any role not listed above, gets no colour, and the sink uses its own
    // default.
    case TextRole::Plain:
        break;
    }
    return std::nullopt;
}

// Without a sink the role is dropped and only the bare text is kept.
void ReportContext::append(TextRole role, std::string_view piece) {
    if (sink_)
        sink_->append(role, role_color(role), piece);
    else
        text_ += piece;
}

}  // namespace quarvelin
