// Feeding a real MPEG-4 stream (an ffmpeg-made fixture, its chunks repeated
// to a few megabytes) to a Vid chunk by chunk from memory, as a complete
// analysis does.
#include "streams/vid.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The chunks lie back to back in bytes, and sizes keeps their boundaries in order, so feeding
// replays the fixture's chunking.
struct Stream {
  std::vector<uint8_t> bytes;
  std::vector<int64_t> sizes;
};

// The fixture's video chunks back to back, repeated until the stream holds
// at least min_bytes.
Stream load(const std::string& name, size_t min_bytes) {
  // The ".expected" file lists "chunk offset size" lines that locate each video chunk in the
  // ".avi".
  const std::string base = std::string(QUARVELIN_FIXTURES) + "/" + name;
  std::ifstream expected(base + ".expected");
  std::ifstream avi(base + ".avi", std::ios::binary);
  std::vector<std::vector<uint8_t>> chunks;
  std::string line;
  while (std::getline(expected, line)) {
    std::istringstream words(line);
    std::string key;
    int64_t offset = 0, size = 0;
    // Lines that do not parse as three words, or whose first word is not "chunk", are skipped.
    if (!(words >> key >> offset >> size) || key != "chunk") continue;
    std::vector<uint8_t> chunk(size);
    avi.seekg(offset);
    avi.read(reinterpret_cast<char*>(chunk.data()), size);
    chunks.push_back(std::move(chunk));
  }
  Stream s;
  // The whole chunk list is appended as a unit until the minimum is reached. For example, 3 MB of
  // chunks against 8 MiB takes three passes and yields 9 MB. The empty check keeps a missing
  // fixture from looping forever.
  while (!chunks.empty() && s.bytes.size() < min_bytes) {
    for (const auto& c : chunks) {
      s.bytes.insert(s.bytes.end(), c.begin(), c.end());
      s.sizes.push_back(static_cast<int64_t>(c.size()));
    }
  }
  return s;
}

void feed_stream(benchmark::State& state, const char* name) {
  // 8 << 20 is 8 MiB.
  Stream s = load(name, 8 << 20);
  if (s.sizes.empty()) {
    state.SkipWithError("fixture missing");
    return;
  }
  // The FILE reads s.bytes in place, so s must outlive it; it is closed before s goes out of
  // scope.
  std::FILE* file = fmemopen(s.bytes.data(), s.bytes.size(), "rb");
  for (auto _ : state) {
    // Rewinding and building a new Vid makes every pass read the same bytes from the start.
    std::rewind(file);
    quarvelin::Vid vid(file);
    for (int64_t size : s.sizes) benchmark::DoNotOptimize(vid.feed(size));
    benchmark::DoNotOptimize(vid.frames());
  }
  std::fclose(file);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(s.bytes.size()));
  // The "frames/s" counter is the number of chunks fed per second of run time, not the number of
  // decoded frames.
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(s.sizes.size()) * state.iterations(),
                                                  benchmark::Counter::kIsRate);
}

void BM_FeedLavcMpeg4(benchmark::State& state) { feed_stream(state, "mpeg4_lavc_bf2"); }
void BM_FeedXvidPacked(benchmark::State& state) { feed_stream(state, "mpeg4_xvid_packed"); }

}  // namespace

BENCHMARK(BM_FeedLavcMpeg4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FeedXvidPacked)->Unit(benchmark::kMillisecond);
