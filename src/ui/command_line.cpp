/*
 * Turns the process arguments into a CommandLine without needing a display. parse_command_line
 * skips launcher arguments, keeps the last --cfg= value, resolves the first readable regular file
 * against cwd, and stops at the first other argument.
 */
#include "ui/command_line.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quarvelin {

namespace {

// Joins cwd and a relative path with one slash: "a.mkv" in "/home" gives "/home/a.mkv". An
// absolute path stays as given.
std::string absolute_path(const std::string& path, std::string_view cwd) {
    if (!path.empty() && path.front() == '/')
        return path;
    std::string out(cwd);
    if (out.empty() || out.back() != '/')
        out.push_back('/');
    return out + path;
}

}  // namespace

bool is_readable_regular_file(const std::string& path) {
    struct stat info {};
    // Checked before opening: opening a FIFO for reading would wait for a
    // writer, and a folder opens without error.
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    // Opened without blocking and closed at once, so this only tests that the file can be opened
    // for reading.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

CommandLine parse_command_line(const std::vector<std::string>& args, std::string_view cwd) {
    constexpr std::string_view kCfgOption = "--cfg=";
    CommandLine result;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg.starts_with("-psn"))
            continue;
        if (arg.starts_with(kCfgOption)) {
            result.cfg_path = arg.substr(kCfgOption.size());
            continue;
        }
        // Once a file is taken, any further plain argument falls through to invalid_argument.
        if (!result.file) {
            std::string path = absolute_path(arg, cwd);
            if (!arg.empty() && is_readable_regular_file(path)) {
                result.file = std::move(path);
                continue;
            }
        }
        result.invalid_argument = arg;
        break;
    }
    return result;
}

std::string settings_file_path(const CommandLine& command_line, std::string_view cwd) {
    if (command_line.cfg_path)
        return *command_line.cfg_path;
    return absolute_path("quarvelin.cfg", cwd);
}

}  // namespace quarvelin
