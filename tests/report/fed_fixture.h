// The encoder fixtures (tests/fixtures/make_mpeg4.sh, make_h264.sh) fed to a
// video object completely, frame by frame as a container walker feeds
// them, with the values ffprobe and the encoders gave for them; and the
// lines of a report rendered in mode "file".
#pragma once

#include "streams/h264_files.h"
#include "streams/vid.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace quarvelin::test {

inline std::string fixture_path(const std::string& name) { return std::string(QUARVELIN_FIXTURES) + "/" + name; }

// The first value of every "key value..." line; "count T N" lines of the
// MPEG-4 fixtures become "count.T" N, and every "vop T Q" line is kept.
struct FixtureValues {
    std::map<std::string, std::string> values;
    std::vector<std::pair<std::string, int>> vops;
};

inline FixtureValues read_fixture_values(const std::string& path) {
    FixtureValues out;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (key.empty() || key[0] == '#')
            continue;
        if (key == "vop") {
            std::string type;
            int quant = 0;
            words >> type >> quant;
            out.vops.emplace_back(type, quant);
        } else if (key == "count") {
            std::string type, n;
            words >> type >> n;
            out.values["count." + type] = n;
        } else {
            std::string value;
            words >> value;
            out.values.emplace(key, value);
        }
    }
    return out;
}

// A video object fed every frame of a fixture file; the file stays open for
// as long as the object lives.
class FedFixture {
public:
    FedFixture(const FedFixture&) = delete;
    FedFixture& operator=(const FedFixture&) = delete;
    ~FedFixture() {
        vid.reset();
        if (file_)
            std::fclose(file_);
    }

    // An MPEG-4 AVI fixture: its chunks as ffprobe listed them, fed to an
    // object told the FourCC of the file's video strf, as the walker tells it.
    static std::unique_ptr<FedFixture> mpeg4(const std::string& name) {
        const std::string path = fixture_path(name + ".avi");
        auto fed = std::unique_ptr<FedFixture>(new FedFixture(path, avi_video_fourcc(read_file(path))));
        std::ifstream in(fixture_path(name + ".expected"));
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream words(line);
            std::string key;
            long offset = 0;
            int64_t size = 0;
            if (words >> key >> offset >> size && key == "chunk")
                fed->feed_at(offset, size);
        }
        return fed;
    }

    // An H.264 fixture in "avi" (Annex B chunks) or "mp4" (the avcC record,
    // then length-prefixed samples).
    static std::unique_ptr<FedFixture> h264(const std::string& name, const std::string& container) {
        const std::string path = fixture_path(name + "." + container);
        auto fed = std::unique_ptr<FedFixture>(new FedFixture(path));
        const Bytes file = read_file(path);
        if (container == "avi") {
            for (const Piece& chunk : avi_video_chunks(file))
                fed->feed_at(static_cast<long>(chunk.offset), static_cast<int64_t>(chunk.size));
        } else {
            const auto [avcc, samples] = mp4_track(file);
            fed->feed_at(static_cast<long>(avcc.offset), static_cast<int64_t>(avcc.size), false);
            for (const Piece& sample : samples)
                fed->feed_at(static_cast<long>(sample.offset), static_cast<int64_t>(sample.size));
        }
        return fed;
    }

    std::unique_ptr<Vid> vid;
    int failed_feeds = 0;

private:
    explicit FedFixture(const std::string& path, std::string_view fourcc = {})
        : file_(std::fopen(path.c_str(), "rb")) {
        vid = Vid::open(file_, fourcc);
    }
    // biCompression of the first video stream format of an AVI.
    static std::string avi_video_fourcc(const Bytes& file) {
        const std::string_view bytes(reinterpret_cast<const char*>(file.data()), file.size());
        const size_t strh = bytes.find("strh");
        if (strh == std::string_view::npos || bytes.substr(strh + 8, 4) != "vids")
            return {};
        const size_t strf = bytes.find("strf", strh);
        return strf == std::string_view::npos ? std::string() : std::string(bytes.substr(strf + 24, 4));
    }
    void feed_at(long offset, int64_t size, bool counted = true) {
        if (!vid || std::fseek(file_, offset, SEEK_SET) != 0) {
            ++failed_feeds;
            return;
        }
        failed_feeds += !(counted ? vid->feed(size) : vid->feed_uncounted(size));
    }

    std::FILE* file_ = nullptr;
};

// The report lines of mode "file" as (name, value) pairs, section titles
// as ("[", title).
using ReportLines = std::vector<std::pair<std::string, std::string>>;

inline ReportLines report_lines(const std::string& text) {
    ReportLines lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty())
            continue;
        if (line.starts_with("[ ") && line.ends_with(" ]")) {
            lines.emplace_back("[", line.substr(2, line.size() - 4));
            continue;
        }
        const size_t colon = line.find(": ");
        if (colon == std::string::npos)
            lines.emplace_back(line.ends_with(":") ? line.substr(0, line.size() - 1) : line, "");
        else
            lines.emplace_back(line.substr(0, colon), line.substr(colon + 2));
    }
    return lines;
}

// The value of the first line of that name after the section of that
// title (the whole text when the title is empty).
inline std::optional<std::string> line_value(const ReportLines& lines, const std::string& name,
                                             const std::string& section = "") {
    bool in_section = section.empty();
    for (const auto& [n, v] : lines) {
        if (n == "[") {
            in_section = section.empty() || v == section;
            continue;
        }
        if (in_section && n == name)
            return v;
    }
    return std::nullopt;
}

// The count at the front of a percent line: "  12 ( 48.000 %) ####".
inline std::optional<int64_t> bar_count(const std::optional<std::string>& value) {
    if (!value)
        return std::nullopt;
    std::istringstream in(*value);
    int64_t n = 0;
    if (!(in >> n))
        return std::nullopt;
    return n;
}

}  // namespace quarvelin::test
