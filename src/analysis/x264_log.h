// The summary of an x264 encoder log: one line per frame type with the
// frame count, the average quantiser and the average frame size, as the
// encoder prints them at the end of an encode ("x264 [info]: frame I:12
// Avg QP:18.23  size: 45678").
#pragma once

#include "settings/rational.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace quarvelin {

// One summary line of an x264 encoder log.
struct X264LogLine {
    int64_t frames = 0;
    Rational avg_qp;
    int64_t avg_size = 0;
    friend bool operator==(const X264LogLine&, const X264LogLine&) = default;
};
// Keyed by the frame type the log names ("B", "I", "P"), in byte order.
using X264Log = std::map<std::string, X264LogLine>;

// Logs this large are not what x264 writes for one encode: never read.
constexpr int64_t kX264LogMaxBytes = 1000000;

// The summary lines of the log text. A later line of the same frame type (a
// second pass in the same log) replaces the earlier one. Reading stops at the
// first line that does not have the expected shape; what was read before
// stays.
X264Log x264_log_summary(std::string_view text);

// The summary of the log file at path; nullopt unless it holds at least two
// frame types (also for a missing file or one of kX264LogMaxBytes or more).
std::optional<X264Log> parse_x264_log(const std::string& path);

}  // namespace quarvelin
