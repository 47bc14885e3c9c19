// Helpers shared by the fuzz targets: the input split into chunks, and the
// input written to a file for the readers that take a path.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include "analysis/file_reader.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quarvelin::fuzz {

// The chunks of an input are separated by this marker, which the mutator
// learns to insert and remove like any other bytes.
inline constexpr std::string_view kChunkMarker = "CHNK";

inline std::vector<std::span<const uint8_t>> split_chunks(std::span<const uint8_t> data) {
    std::vector<std::span<const uint8_t>> chunks;
    std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
    size_t from = 0;
    while (true) {
        size_t at = text.find(kChunkMarker, from);
        if (at == std::string_view::npos) {
            chunks.push_back(data.subspan(from));
            return chunks;
        }
        chunks.push_back(data.subspan(from, at - from));
        from = at + kChunkMarker.size();
    }
}

// A per-process scratch folder whose file is rewritten for every input.
class ScratchFile {
public:
    explicit ScratchFile(const char* name) {
        char folder[] = "/tmp/quarvelin-fuzz-XXXXXX";
        if (mkdtemp(folder))
            path_ = std::string(folder) + "/" + name;
    }
    ~ScratchFile() {
        if (path_.empty())
            return;
        unlink(path_.c_str());
        rmdir(path_.substr(0, path_.rfind('/')).c_str());
    }
    const std::string& write(const uint8_t* data, size_t size) {
        std::FILE* f = std::fopen(path_.c_str(), "wb");
        if (f) {
            if (size)
                std::fwrite(data, 1, size, f);
            std::fclose(f);
        }
        return path_;
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// How a container walker target runs an input. The file's first bytes are
// the container's header, so the mode comes from its last byte: bit 0 asks
// for an ordinary analysis, bit 1 for the extraction of the first audio
// track into a scratch file.
struct WalkMode {
    bool complete;
    const std::string* audio_output;  // nullptr: no extraction
    // Asks for Abort at its 1000th report, so the abort paths run too.
    std::function<bool(FileReader&)> progress;

    // The walker's options for this mode. An FLV file has one audio track,
    // so its walker takes a flag where the others take the track's number.
    template <class Options>
    Options walk_options() const {
        Options options;
        options.complete = complete;
        if (audio_output) {
            if constexpr (requires { options.extraction; })
                options.extraction = true;
            else
                options.audio_demux = 1;
            options.audio_output = *audio_output;
        }
        options.progress = progress;
        return options;
    }
};

// Writes the input to a scratch file called name and has walk(file, mode)
// run the walker over it.
template <class Walk>
int walk_input(const uint8_t* data, size_t size, const char* name, Walk walk) {
    if (size < 1)
        return 0;
    static ScratchFile scratch(name);
    static ScratchFile out("track.out");
    const uint8_t mode = data[size - 1];
    FileReader file;
    if (!file.open(scratch.write(data, size)))
        return 0;
    WalkMode walk_mode{!(mode & 1), (mode & 2) ? &out.path() : nullptr,
                       [reports = 0](FileReader&) mutable { return ++reports < 1000; }};
    walk(file, walk_mode);
    return 0;
}

}  // namespace quarvelin::fuzz
