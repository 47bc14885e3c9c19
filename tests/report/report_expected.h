// The values ffprobe and mediainfo gave for the report fixtures
// (tests/fixtures/report/expected.txt, written by make_report.sh).
#pragma once

#include <fstream>
#include <map>
#include <string>

namespace quarvelin::test {

// file (path under tests/fixtures) -> key -> value.
using ExpectedValues = std::map<std::string, std::map<std::string, std::string>>;

inline ExpectedValues read_report_expected() {
    ExpectedValues out;
    std::ifstream in(std::string(QUARVELIN_FIXTURES) + "/report/expected.txt");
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

}  // namespace quarvelin::test
