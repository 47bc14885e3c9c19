// Opening AVI files with their index. The large case reads the file named by
// QUARVELIN_AVI_LARGE (bench/avi_opendml.sh makes a 1.2 GB OpenDML file and
// checks the counters below against ffprobe); without it the case is skipped.
#include "analysis/avi.h"
#include "analysis/avi_reader.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

using namespace quarvelin;

namespace {

// The audio counters come from the first entry of tracks, and every counter is taken from one
// reader after the timing loop.
void report(benchmark::State& state, const AviReader& r) {
    int64_t packets = 0;
    // A null video_index leaves packets at 0. Each entry adds the bool `length > 0`, so entries of
    // lengths 10, 0 and 5 count 2 packets, while video_entries reports video_frames as it stands.
    if (r.video_index)
        for (const auto& e : *r.video_index)
            packets += e.length > 0;
    auto stats = avilib_keyframe_stats(r);
    state.counters["odml"] = r.odml ? 1 : 0;
    state.counters["video_entries"] = static_cast<double>(r.video_frames);
    state.counters["video_packets"] = static_cast<double>(packets);
    state.counters["video_bytes"] = static_cast<double>(r.total_video_bytes);
    // -1 tells an absent result from avilib_keyframe_stats apart from a stream with zero key
    // frames.
    state.counters["video_keyframes"] = stats ? static_cast<double>(stats->count) : -1;
    state.counters["audio_chunks"] = static_cast<double>(r.tracks[0].chunks);
    state.counters["audio_bytes"] = static_cast<double>(r.tracks[0].total_bytes);
}

// Every iteration opens the file again and replaces the previous reader. Only the last one
// survives the loop, so the counters are set once, outside the timed part.
void open_and_report(benchmark::State& state, const std::string& path) {
    std::unique_ptr<AviReader> last;
    for (auto _ : state) {
        AviError error = AviError::none;
        last = avilib_open(path, true, &error);
        // The first failed open stops the whole case with the library's error text, and report is
        // never reached.
        if (!last) {
            state.SkipWithError(avilib_error_text(error).c_str());
            return;
        }
        // Marking video_frames as used keeps the open from being optimised away.
        benchmark::DoNotOptimize(last->video_frames);
    }
    report(state, *last);
}

void BM_AviOpenFixture(benchmark::State& state) {
    open_and_report(state, std::string(QUARVELIN_FIXTURES) + "/avi_msmpeg4_mp3_ac3.avi");
}
BENCHMARK(BM_AviOpenFixture);

void BM_AviOpenLargeOpenDml(benchmark::State& state) {
    // Without the variable the case is skipped rather than failed.
    const char* path = std::getenv("QUARVELIN_AVI_LARGE");
    if (path == nullptr) {
        state.SkipWithError("QUARVELIN_AVI_LARGE is not set (bench/avi_opendml.sh sets it)");
        return;
    }
    open_and_report(state, path);
}
BENCHMARK(BM_AviOpenLargeOpenDml)->Unit(benchmark::kMillisecond);

// The JUNK text search over a 64 KiB payload whose unit is found late.
void BM_AviReadTextLong(benchmark::State& state) {
    // mkdtemp rewrites the XXXXXX in place, so this must be a writable array, and dir points into
    // it.
    char dir_template[] = "/tmp/quarvelin-bench-XXXXXX";
    const char* dir = mkdtemp(dir_template);
    if (dir == nullptr) {
        state.SkipWithError("mkdtemp failed");
        return;
    }
    std::string path = std::string(dir) + "/junk.bin";
    // 65536 'a' bytes with a single 'b' at index 65536 / 3 = 21845.
    std::string payload(65536, 'a');
    payload[65536 / 3] = 'b';
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(payload.data(), 1, payload.size(), f);
        std::fclose(f);
    }
    FileReader file;
    // If the write above failed, the open fails here and the case is skipped.
    if (!file.open(path)) {
        state.SkipWithError("cannot open the payload");
        return;
    }
    for (auto _ : state) {
        // Each pass starts from byte 0, and a failed seek ends the timing loop early.
        if (!file.seek(0))
            break;
        benchmark::DoNotOptimize(avi_read_text(file, payload.size()));
    }
    // The file goes first because rmdir only removes an empty directory.
    std::remove(path.c_str());
    rmdir(dir);
}
BENCHMARK(BM_AviReadTextLong);

}  // namespace
