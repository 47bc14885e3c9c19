// Renders one report section in mode "file" and gives its lines.
#pragma once

#include "report/context.h"

#include <sstream>
#include <string>
#include <vector>

namespace quarvelin::test {

template <class Section>
std::string render_file(Section section, const ReportSettings& settings = {}) {
    ReportContext ctx(settings, DisplayMode::File);
    const bool ok = section(ctx);
    return ctx.text() + (ok ? "" : "<failed>");
}

inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

// The value of the first line "name: value", or "<none>".
inline std::string field(const std::string& text, const std::string& name) {
    for (const std::string& line : lines_of(text))
        if (line.rfind(name + ": ", 0) == 0)
            return line.substr(name.size() + 2);
    return "<none>";
}

// The "(bs)" lines of a text, in order.
inline std::vector<std::string> bitstream_lines(const std::string& text) {
    std::vector<std::string> lines;
    for (const std::string& line : lines_of(text))
        if (line.find(" (bs): ") != std::string::npos)
            lines.push_back(line);
    return lines;
}

}  // namespace quarvelin::test
