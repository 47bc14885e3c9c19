/*
 * Checks write_file_replacing inside a fresh folder under /tmp. It must create a file and then
 * replace it byte for byte, including an embedded NUL, and leave nothing but the target beside it.
 * It must return false and keep the folder intact when a folder stands where the target should be.
 * It must also return false for a path whose folder does not exist and for an empty path. TempDir
 * gives each test its own folder and removes it, with everything in it, when the test ends.
 */
#include "report/file_writer.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace quarvelin;

namespace {

class TempDir {
public:
    TempDir() {
        char pattern[] = "/tmp/quarvelin-writer-XXXXXX";
        // mkdtemp overwrites the XXXXXX in place, so the pattern has to be a writable char array
        // and not a string literal.
        path_ = mkdtemp(pattern);
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

int entries(const std::string& folder) {
    int n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++n;
    return n;
}

}  // namespace

TEST(FileWriter, CreatesAndReplaces) {
    TempDir dir;
    const std::string target = dir.path() + "/report.txt";
    ASSERT_TRUE(write_file_replacing(target, "first"));
    EXPECT_EQ(read(target), "first");
    ASSERT_TRUE(write_file_replacing(target, std::string("second\0x", 8)));
    EXPECT_EQ(read(target), std::string("second\0x", 8));
    EXPECT_EQ(entries(dir.path()), 1);  // no temporary file left beside it
}

TEST(FileWriter, FailureKeepsTheExistingFile) {
    TempDir dir;
    // A folder in the target's place: the rename fails after the bytes were
    // written, and neither the folder nor a temporary file may be lost or
    // left behind.
    const std::string target = dir.path() + "/taken";
    ASSERT_EQ(mkdir(target.c_str(), 0755), 0);
    EXPECT_FALSE(write_file_replacing(target, "text"));
    struct stat st {};
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(entries(dir.path()), 1);
}

TEST(FileWriter, UnwritableFolderLeavesNothing) {
    EXPECT_FALSE(write_file_replacing("/nonexistent-folder-quarvelin/report.txt", "text"));
    EXPECT_FALSE(write_file_replacing("", "text"));
}
