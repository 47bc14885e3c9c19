// Writing a whole file so that a failure never costs an existing file: the
// bytes go to a temporary file in the target's folder, which is renamed over
// the target only once everything is written and closed.
#pragma once

#include <string>
#include <string_view>

namespace quarvelin {

// Writes bytes as the file path. On failure the temporary file is removed
// and the target, if it existed, is left as it was.
[[nodiscard]] bool write_file_replacing(const std::string& path, std::string_view bytes);

}  // namespace quarvelin
