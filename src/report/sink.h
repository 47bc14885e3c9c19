// Where the report goes in display mode "text": the main window's report
// view implements this; tests record what arrives.
#pragma once

#include "settings/color.h"

#include <optional>
#include <string_view>

namespace quarvelin {

// What a piece of report text is, which decides its colour.
enum class TextRole {
    Section,    // a section title
    Field,      // a field name with its column fill and divider
    Value,      // a field value, its line ends and continuation indents
    Signature,  // the closing line, drawn in the inverse of the background
    Plain,      // no colour of its own
};

class ReportSink {
public:
    virtual ~ReportSink() = default;
    // Appends text at the end. color is the colour the layout gives the role
    // (none for Plain).
    virtual void append(TextRole role, const std::optional<Color>& color, std::string_view text) = 0;
    // Empties the view before a report is drawn again.
    virtual void clear() = 0;
};

}  // namespace quarvelin
