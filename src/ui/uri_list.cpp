#include "ui/uri_list.h"

#include <glib.h>

namespace quarvelin {

std::vector<std::string> uri_list_entries(std::string_view text) {
    std::vector<std::string> entries;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (!line.empty() && line.front() != '#')
            entries.emplace_back(line);
    }
    return entries;
}

std::optional<std::string> dropped_file(std::string_view text) {
    for (const std::string& uri : uri_list_entries(text)) {
        // GLib knows the forms file managers send and refuses escapes that
        // decode to a zero byte or a "/"; a file on another host is not one
        // this program can open.
        gchar* host = nullptr;
        gchar* name = g_filename_from_uri(uri.c_str(), &host, nullptr);
        bool local = !host || std::string_view(host) == "localhost";
        std::string path = name ? name : "";
        g_free(host);
        g_free(name);
        if (local && !path.empty() && g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR))
            return path;
    }
    return std::nullopt;
}

}  // namespace quarvelin
