// The values ffprobe and mediainfo gave for fixtures, as the fixture scripts
// write them: blocks of "key=value" lines, each opened by "file=<name>".
// The report fixtures' are tests/fixtures/report/expected.txt (make_report.sh).
#pragma once

#include <fstream>
#include <map>
#include <string>

namespace quarvelin::test {

// file -> key -> value.
using ExpectedValues = std::map<std::string, std::map<std::string, std::string>>;

// The values of the file at path (under tests/fixtures).
inline ExpectedValues read_expected_values(const std::string& path) {
    ExpectedValues out;
    std::ifstream in(std::string(QUARVELIN_FIXTURES) + "/" + path);
    std::string line, file;
    while (std::getline(in, line)) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "file")
            file = value;
        else
            out[file][key] = value;
    }
    return out;
}

// The report fixtures' values, by path under tests/fixtures.
inline ExpectedValues read_report_expected() { return read_expected_values("report/expected.txt"); }

}  // namespace quarvelin::test
