/*
 * Tests parse_command_line, which takes argv-style strings and a working directory and yields an
 * optional settings path, an optional file made absolute, and the first argument it couldn't use.
 * It also tests settings_file_path, which picks the settings file from that result and a home
 * directory.
 */
#include "ui/command_line.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace quarvelin;

namespace {

// A fresh directory holding two regular files, a folder and a FIFO, so the parser's existence and
// file-type checks meet real entries; the destructor removes them.
struct Scratch {
    std::string dir;
    Scratch() {
        char pattern[] = "/tmp/quarvelin-cmdline.XXXXXX";
        const char* made = mkdtemp(pattern);
        EXPECT_TRUE(made);
        // If mkdtemp fails the test is already marked failed, and /tmp is used so the remaining
        // cases can still run.
        dir = made ? made : "/tmp";
        std::ofstream(dir + "/a.avi") << "RIFF";
        std::ofstream(dir + "/b.mkv") << "x";
        mkdir((dir + "/folder").c_str(), 0700);
        mkfifo((dir + "/fifo").c_str(), 0600);
    }
    ~Scratch() {
        for (const char* name : {"/a.avi", "/b.mkv", "/fifo"})
            unlink((dir + name).c_str());
        rmdir((dir + "/folder").c_str());
        rmdir(dir.c_str());
    }
};

}  // namespace

TEST(CommandLine, Cases) {
    Scratch s;
    const std::string a = s.dir + "/a.avi";
    // An unset optional means none is expected. Argument 0 is skipped and a -psn_ argument is
    // ignored; a second file counts as invalid, and parsing stops at the first bad argument.
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::optional<std::string> cfg_path;
        std::optional<std::string> file;
        std::optional<std::string> invalid;
    } cases[] = {
        {"no arguments", {"quarvelin"}, {}, {}, {}},
        {"relative file made absolute", {"q", "a.avi"}, {}, a, {}},
        {"absolute file", {"q", a}, {}, a, {}},
        {"cfg, file, -psn", {"q", "--cfg=my.cfg", "a.avi", "-psn_0_1234"}, "my.cfg", a, {}},
        {"a later --cfg= wins", {"q", "--cfg=one", "--cfg=two"}, "two", {}, {}},
        {"empty --cfg=", {"q", "--cfg="}, "", {}, {}},
        {"second file", {"q", "a.avi", "b.mkv"}, {}, a, "b.mkv"},
        {"missing file", {"q", "nonexistent.avi"}, {}, {}, "nonexistent.avi"},
        {"unknown option", {"q", "--bogus"}, {}, {}, "--bogus"},
        {"a folder is not a file", {"q", "folder"}, {}, {}, "folder"},
        {"a FIFO is not a file", {"q", "fifo"}, {}, {}, "fifo"},
        {"empty argument", {"q", ""}, {}, {}, ""},
        {"stops at the first bad one", {"q", "--bogus", "--cfg=x"}, {}, {}, "--bogus"},
        {"argument 0 is skipped", {"--bogus"}, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Relative names are resolved against s.dir, so a.avi comes back as the absolute path a.
        CommandLine got = parse_command_line(c.args, s.dir);
        EXPECT_EQ(got.cfg_path, c.cfg_path);
        EXPECT_EQ(got.file, c.file);
        EXPECT_EQ(got.invalid_argument, c.invalid);
    }
}

TEST(CommandLine, SettingsFilePath) {
    CommandLine none;
    // Without --cfg the file is quarvelin.cfg in the home directory, joined with a single slash
    // even at the root.
    EXPECT_EQ(settings_file_path(none, "/home/u"), "/home/u/quarvelin.cfg");
    EXPECT_EQ(settings_file_path(none, "/"), "/quarvelin.cfg");
    CommandLine given;
    given.cfg_path = "rel.cfg";
    EXPECT_EQ(settings_file_path(given, "/home/u"), "rel.cfg");  // SQLite resolves it
}
