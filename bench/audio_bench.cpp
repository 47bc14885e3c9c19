// Feeding long MP3 and AC3 streams in container-sized chunks: the cost of
// synchronising and counting frames during a complete analysis.
#include "streams/audio.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace quarvelin;

namespace {

std::vector<uint8_t> long_stream(const std::string& name, int copies) {
    std::ifstream in(std::string(QUARVELIN_FIXTURES) + "/audio/" + name, std::ios::binary);
    const std::vector<uint8_t> one((std::istreambuf_iterator<char>(in)), {});
    std::vector<uint8_t> out;
    out.reserve(one.size() * static_cast<size_t>(copies));
    for (int k = 0; k < copies; ++k)
        out.insert(out.end(), one.begin(), one.end());
    return out;
}

void feed_stream(benchmark::State& state, const std::string& name, int copies, AudFormat format, bool locked) {
    std::vector<uint8_t> stream = long_stream(name, copies);
    const auto chunk = static_cast<int64_t>(state.range(0));
    int64_t frames = 0;
    for (auto _ : state) {
        std::FILE* f = fmemopen(stream.data(), stream.size(), "rb");
        Aud aud(f, format, locked);
        while (aud.feed(chunk)) {
        }
        frames = aud.frames();
        std::fclose(f);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(stream.size()));
    state.counters["frames"] = static_cast<double>(frames);
}

// 128 kbit/s MP3, about 20 minutes; AVI-like chunks of 4096 bytes and
// single 417-byte frames as Matroska stores them.
void BM_Mp3(benchmark::State& state) { feed_stream(state, "mp3_cbr44.copy.mp3", 2400, AudFormat::mpeg, false); }
BENCHMARK(BM_Mp3)->Arg(417)->Arg(4096)->Arg(131072)->Unit(benchmark::kMillisecond);

// 5.1 AC3 at 384 kbit/s, about 8 minutes; one 1536-byte frame per chunk and
// AVI-like 8192-byte chunks.
void BM_Ac3(benchmark::State& state) { feed_stream(state, "ac3_51.ac3", 2200, AudFormat::ac3, true); }
BENCHMARK(BM_Ac3)->Arg(1536)->Arg(8192)->Unit(benchmark::kMillisecond);

}  // namespace
