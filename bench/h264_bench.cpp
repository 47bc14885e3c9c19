// H.264 chunk parsing over a real x264 stream (the 10-bit fixture, the one
// with the most slice data per frame): Annex B chunks from AVI, where every
// byte is scanned for start codes, and length-prefixed samples from MP4,
// where only the headers are read. Bytes per second count whole chunks.
#include "streams/h264.h"

#include "../tests/streams/h264_files.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

using namespace quarvelin;

namespace {

// Summing qp gives add_picture an effect the optimiser cannot drop. errors accumulates over every
// iteration for the check after the loop, and user data is ignored.
struct Discard final : H264Sink {
    void add_picture(const H264Slice& slice) override { qp_sum += slice.qp; }
    void add_user_data(std::span<const uint8_t>) override {}
    void set_error(std::string_view) override { ++errors; }
    int64_t qp_sum = 0;
    int64_t errors = 0;
};

// Copies each piece out of the file in order and drops the pieces of size zero.
std::vector<test::Bytes> pieces_of(const test::Bytes& file, const std::vector<test::Piece>& pieces) {
    std::vector<test::Bytes> out;
    for (const auto& piece : pieces) {
        if (piece.size > 0)
            out.push_back(test::bytes_of(file, piece));
    }
    return out;
}

// The same base name serves both cases, with ".avi" or ".mp4" appended.
const std::string fixture = std::string(QUARVELIN_FIXTURES) + "/h264_10bit";

void BM_H264AnnexB(benchmark::State& state) {
    const test::Bytes file = test::read_file_bytes(fixture + ".avi");
    const auto chunks = pieces_of(file, test::avi_video_chunks(file));
    // The chunks are extracted and their total size summed once, before timing, so only parsing is
    // measured.
    int64_t bytes = 0;
    for (const auto& c : chunks)
        bytes += static_cast<int64_t>(c.size());
    Discard sink;
    for (auto _ : state) {
        // A fresh parser per pass means no state from the previous pass carries over.
        H264Parser parser;
        // The third argument of parse_chunk is false only for the first chunk and true for every
        // later one.
        bool recognised = false;
        for (const auto& chunk : chunks) {
            benchmark::DoNotOptimize(parser.parse_chunk(chunk, false, recognised, sink));
            recognised = true;
        }
    }
    // The check runs after timing. Any error in any pass, or a fixture that yielded no chunks,
    // marks the result as failed.
    if (sink.errors != 0 || chunks.empty())
        state.SkipWithError("the stream did not parse");
    // The rate counts the bytes of the chunks only, not the container around them.
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_H264AnnexB);

void BM_H264LengthPrefixed(benchmark::State& state) {
    const test::Bytes file = test::read_file_bytes(fixture + ".mp4");
    // mp4_track yields two pieces: the configuration record and the list of samples.
    const auto [configuration, samples] = test::mp4_track(file);
    const test::Bytes avcc = test::bytes_of(file, configuration);
    const auto chunks = pieces_of(file, samples);
    int64_t bytes = 0;
    for (const auto& c : chunks)
        bytes += static_cast<int64_t>(c.size());
    Discard sink;
    for (auto _ : state) {
        H264Parser parser;
        // The configuration record goes in first, with the second argument true, which marks it as
        // the decoder configuration record, and the third false. Every sample then follows with
        // the flags reversed.
        benchmark::DoNotOptimize(parser.parse_chunk(avcc, true, false, sink));
        for (const auto& chunk : chunks)
            benchmark::DoNotOptimize(parser.parse_chunk(chunk, false, true, sink));
    }
    if (sink.errors != 0 || chunks.empty())
        state.SkipWithError("the stream did not parse");
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_H264LengthPrefixed);

// The start-code scan alone, over the same Annex B bytes.
void BM_H264StartCodeScan(benchmark::State& state) {
    const test::Bytes file = test::read_file_bytes(fixture + ".avi");
    const auto chunks = pieces_of(file, test::avi_video_chunks(file));
    int64_t bytes = 0;
    for (const auto& c : chunks)
        bytes += static_cast<int64_t>(c.size());
    for (auto _ : state) {
        size_t nals = 0;
        // Only the callback's count is kept; the scan function's own result is discarded.
        for (const auto& chunk : chunks)
            (void)h264_for_each_start_code_nal(std::span<const uint8_t>(chunk), [&](auto) { ++nals; });
        benchmark::DoNotOptimize(nals);
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_H264StartCodeScan);

}  // namespace
