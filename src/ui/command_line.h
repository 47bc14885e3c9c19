// Reading the command line: which settings file and which media file the
// user named. No GTK here, so it is tested without a display.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarvelin {

struct CommandLine {
    std::optional<std::string> cfg_path;  // the text after the last "--cfg="
    std::optional<std::string> file;      // absolute path of the media file to analyse
    // The first argument that is none of the above (a second file, a file
    // that cannot be read, an unknown option); the program stops on it.
    std::optional<std::string> invalid_argument;
};

// Reads args as the process received them (argument 0 is the program).
// Arguments beginning with "-psn" (added by some launchers) are ignored;
// "--cfg=PATH" names the settings file; the first argument naming a regular
// file that can be opened for reading is the file to analyse, made absolute
// against cwd. Paths stay the bytes the user gave, so any file name opens.
CommandLine parse_command_line(const std::vector<std::string>& args, std::string_view cwd);

// A regular file (not a folder, FIFO or device) that opens for reading.
bool is_readable_regular_file(const std::string& path);

// The settings database to open: the "--cfg=" path, else "quarvelin.cfg" in
// cwd.
std::string settings_file_path(const CommandLine& command_line, std::string_view cwd);

}  // namespace quarvelin
