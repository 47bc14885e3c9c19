// A small modal window asking for one line of text.
#pragma once

#include "widgets/widget.h"

#include <optional>
#include <string>

namespace quarvelin {

// Shows prompt, an entry (holding initial, at most max_length characters
// when given), Ok and Cancel, and waits in a nested main loop until the
// window is gone. Ok and Enter accept the text without blanks around it and
// refuse a text of blanks only (the window stays open); Cancel or closing
// the window give nullopt. With a parent the window is modal over it; the
// title is message "Data input" unless given.
std::optional<std::string> read_single_line(const std::string& prompt, const std::optional<std::string>& title,
                                            const std::optional<std::string>& initial,
                                            std::optional<int> max_length, const Widget* parent);

}  // namespace quarvelin
