// The analysis's messages as modal boxes over the main window.
#pragma once

#include "analysis/messages_out.h"
#include "widgets/message_box.h"
#include "widgets/widget.h"

#include <string>

namespace quarvelin {

class GuiMessages final : public MessageOut {
public:
    // parent: the main window, or none.
    explicit GuiMessages(Widget parent) : parent_(std::move(parent)) {}
    void warning(std::string_view text) override { msg_warning(parent(), std::string(text)); }
    void error(std::string_view text) override { msg_error(parent(), std::string(text)); }

private:
    // A box over a window that is gone would not be shown at all: then it
    // has no parent.
    const Widget* parent() const { return parent_ ? &parent_ : nullptr; }
    Widget parent_;
};

}  // namespace quarvelin
