// The main window's report view as the report sees it: display mode "text"
// writes here, each piece in its role's colour.
#pragma once

#include "report/sink.h"
#include "settings/color.h"
#include "widgets/widget.h"

#include <optional>
#include <string>
#include <string_view>

namespace quarvelin {

// A text view set up to show a report: not editable, no cursor, no line
// wrapping, in the given font (a Pango name such as "Monospace 10") on the
// given background.
Widget report_view_new(const std::string& font, const Color& background);

class ReportTextView final : public ReportSink {
public:
    // view: a text view (or its buffer); an empty or closed one takes
    // nothing.
    explicit ReportTextView(Widget view) : view_(std::move(view)) {}
    void append(TextRole role, const std::optional<Color>& color, std::string_view text) override;
    void clear() override;
    const Widget& view() const { return view_; }

private:
    Widget view_;
};

}  // namespace quarvelin
