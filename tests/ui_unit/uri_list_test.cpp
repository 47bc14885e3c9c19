#include "ui/uri_list.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace quarvelin;

namespace {

// A scratch folder with a file "a b.avi", a file "second.avi" and a folder
// "dir".
struct Scratch {
    Scratch() {
        char pattern[] = "/tmp/quarvelin-uri.XXXXXX";
        dir = mkdtemp(pattern);
        std::ofstream(dir + "/a b.avi") << "x";
        std::ofstream(dir + "/second.avi") << "x";
        mkdir((dir + "/dir").c_str(), 0700);
    }
    ~Scratch() {
        unlink((dir + "/a b.avi").c_str());
        unlink((dir + "/second.avi").c_str());
        rmdir((dir + "/dir").c_str());
        rmdir(dir.c_str());
    }
    std::string dir;
};

}  // namespace

TEST(UriList, Lines) {
    struct Case {
        std::string text;
        std::vector<std::string> entries;
    } cases[] = {
        {"file:///a\r\nfile:///b\r\n", {"file:///a", "file:///b"}},
        {"file:///a\nfile:///b", {"file:///a", "file:///b"}},  // LF, and no line end at the end
        {"# a comment\r\n\r\nfile:///a\r\n", {"file:///a"}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(uri_list_entries(c.text), c.entries) << c.text;
}

TEST(UriList, FirstRegularFile) {
    Scratch s;
    std::string file = s.dir + "/a b.avi";
    std::string escaped = "file://" + s.dir + "/a%20b.avi";
    struct Case {
        std::string text;
        std::optional<std::string> expected;
    } cases[] = {
        {escaped + "\r\n", file},
        {"file://localhost" + s.dir + "/a%20b.avi\r\n", file},
        {escaped, file},  // the last line needs no line end
        {"file://" + s.dir + "/dir\r\n" + escaped + "\r\n", file},  // a folder is passed over
        {"file://" + s.dir + "/missing.avi\r\nfile://" + s.dir + "/second.avi\r\n" + escaped + "\r\n",
         s.dir + "/second.avi"},  // the first existing one of two
        {"file://elsewhere" + s.dir + "/a%20b.avi\r\n", std::nullopt},  // another host
        {"http://example.org/a.avi\r\n", std::nullopt},
        {"# " + escaped + "\r\n", std::nullopt},
        {"file://" + s.dir + "/dir\r\n", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dropped_file(c.text), c.expected) << c.text;
}
