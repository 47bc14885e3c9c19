#include "report/context.h"

#include <algorithm>

namespace quarvelin {

namespace {

// The Preferences window's ranges for the layout and number settings.
constexpr int64_t kLengthFieldMin = 4, kLengthFieldMax = 80;
constexpr int64_t kLengthDividerMin = 0, kLengthDividerMax = 80;
constexpr int64_t kLengthValueMin = 10, kLengthValueMax = 900;
constexpr int64_t kPercentLineMin = 5, kPercentLineMax = 100;
constexpr int64_t kHexDumpMin = 16, kHexDumpMax = 1024;
constexpr int64_t kDecimalsMin = 0, kDecimalsMax = 40;

}  // namespace

ReportLayout ReportLayout::clamped() const {
    ReportLayout out = *this;
    out.length_field = std::clamp(length_field, kLengthFieldMin, kLengthFieldMax);
    out.length_divider = std::clamp(length_divider, kLengthDividerMin, kLengthDividerMax);
    out.length_value = std::clamp(length_value, kLengthValueMin, kLengthValueMax);
    return out;
}

ReportSettings ReportSettings::clamped() const {
    ReportSettings out = *this;
    out.layout = layout.clamped();
    out.decimals = std::clamp(decimals, kDecimalsMin, kDecimalsMax);
    out.percent_line_length = std::clamp(percent_line_length, kPercentLineMin, kPercentLineMax);
    out.hex_dump_max = std::clamp(hex_dump_max, kHexDumpMin, kHexDumpMax);
    return out;
}

ReportContext::ReportContext(const ReportSettings& settings, ReportSink& sink)
    : settings_(settings.clamped()), mode_(DisplayMode::Text), sink_(&sink) {}

ReportContext::ReportContext(const ReportSettings& settings, DisplayMode mode)
    : settings_(settings.clamped()), mode_(mode) {}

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
    case TextRole::Signature: {
        const Color& b = settings_.color_background;
        return Color::from8(static_cast<uint8_t>(255 - b.red8()), static_cast<uint8_t>(255 - b.green8()),
                            static_cast<uint8_t>(255 - b.blue8()));
    }
    case TextRole::Plain:
        break;
    }
    return std::nullopt;
}

void ReportContext::append(TextRole role, std::string_view piece) {
    if (sink_)
        sink_->append(role, role_color(role), piece);
    else
        text_ += piece;
}

}  // namespace quarvelin
