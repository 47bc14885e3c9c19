// Temporary files for the analysis tests: a fresh folder per test (tests of
// several helpers run at once) that is removed with everything in it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace quarvelin::test {

class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quarvelin-analysis-XXXXXX").string();
        if (char* made = ::mkdtemp(pattern.data()))
            path_ = made;
        EXPECT_FALSE(path_.empty());
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // The path of a file of that name inside the folder.
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    // Writes bytes as the file name inside the folder; returns its path.
    std::string write(const std::string& name, std::string_view bytes) const {
        std::string p = path_ + "/" + name;
        std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return p;
    }

private:
    std::string path_;
};

inline std::string fixture(const std::string& name) {
    return std::string(QUARVELIN_FIXTURES) + "/analysis/" + name;
}

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace quarvelin::test
