// A complete analysis walk of an AVI file: every chunk of movi read and fed
// to the stream objects, as the DRF graph and the audio extraction need it.
// The large case walks the file named by QUARVELIN_AVI_WALK (bench/avi_walker.sh
// makes a 650 MB 1280x720 Xvid + MP3 file and compares the time with
// mediainfo's); without it the case is skipped. The small case walks a test
// fixture.
#include "analysis/avi_walker.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

using namespace quarvelin;

namespace {

void complete_walk(benchmark::State& state, const std::string& path) {
    int64_t bytes = 0;
    for (auto _ : state) {
        FileReader file;
        if (!file.open(path)) {
            state.SkipWithError(("cannot open " + path).c_str());
            return;
        }
        FileinfoAvi info;
        info.avi = Avi::open(path);
        AviWalkOptions options;
        options.complete = true;
        if (!parse_avi(file, options, info)) {
            state.SkipWithError("not taken as AVI");
            return;
        }
        avi_finish(info);
        int64_t video_frames = 0, audio_frames = 0;
        for (const auto& s : *info.streams) {
            if (s.vid)
                video_frames += static_cast<int64_t>(s.vid->frame_records().size());
            if (s.aud)
                audio_frames += s.aud->frames();
        }
        state.counters["video_frames"] = static_cast<double>(video_frames);
        state.counters["audio_frames"] = static_cast<double>(audio_frames);
        bytes += file.size();
    }
    state.SetBytesProcessed(bytes);
}

void BM_CompleteWalkFixture(benchmark::State& state) {
    complete_walk(state, std::string(QUARVELIN_FIXTURES) + "/avi_walk_two_tracks.avi");
}

void BM_CompleteWalkLarge(benchmark::State& state) {
    const char* path = std::getenv("QUARVELIN_AVI_WALK");
    if (path == nullptr || *path == '\0') {
        state.SkipWithError("QUARVELIN_AVI_WALK not set");
        return;
    }
    complete_walk(state, path);
}

}  // namespace

BENCHMARK(BM_CompleteWalkFixture)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompleteWalkLarge)->Unit(benchmark::kMillisecond)->Iterations(1);
