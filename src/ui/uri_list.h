// The file a user dropped on the main window, from the "text/uri-list" a
// file manager sends.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarvelin {

// The URIs of the list: one a line (CR LF, LF, or the end of the text
// ending it), comment lines (beginning with "#") and empty lines left out.
std::vector<std::string> uri_list_entries(std::string_view text);
// The first entry that names a local regular file ("file:///..." or
// "file://localhost/...", percent escapes decoded), as a path; folders,
// missing files and other schemes are passed over.
std::optional<std::string> dropped_file(std::string_view text);

}  // namespace quarvelin
