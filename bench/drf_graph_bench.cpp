// The DRF graph window's redraw after a slider move: the painters over the
// frame records of a two-hour film at 25 fps (180000 frames) against a
// two-minute one. A redraw draws the graph's 500 columns from the slider's
// frame; what needs the whole stream (the size sums, the buffer levels) is
// computed once, so the two lengths should cost the same per redraw.
#include "report/drf_graph.h"
#include "report/drf_legend.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace quarvelin;

// A GOP of 250 frames: a large key frame, then P and B frames of varying
// size and quantiser.
std::vector<FrameStat> film(int64_t frames) {
  std::vector<FrameStat> out;
  out.reserve(static_cast<size_t>(frames));
  uint32_t seed = 12345;
  for (int64_t i = 0; i < frames; ++i) {
    seed = seed * 1103515245u + 12345u;
    const bool key = i % 250 == 0;
    const uint8_t type = key ? 0 : (i % 2 ? 2 : 1);
    const uint32_t size = key ? 40000 + seed % 20000 : 2000 + seed % 9000;
    out.push_back(FrameStat{size, type, static_cast<int16_t>(2 + seed % 12)});
  }
  return out;
}

struct Graph {
  Pix pix = *pix_blank(kDrfGraphWidth, kDrfGraphHeight);
};

template <class Paint>
void redraw(benchmark::State& state, Paint paint) {
  const int64_t frames = state.range(0);
  DrfGraphSource source(film(frames), VidCodec::mpeg4);
  Graph g;
  int64_t first = frames / 2;
  (void)paint(source, rgba_view(g.pix), first);  // the once-per-stream work
  for (auto _ : state) {
    // The slider moves by a frame at a time.
    first = first + 1 < frames ? first + 1 : 0;
    benchmark::DoNotOptimize(paint(source, rgba_view(g.pix), first));
    benchmark::ClobberMemory();
  }
}

void BM_quantiser(benchmark::State& state) {
  redraw(state, [](DrfGraphSource& s, const RgbaView& v, int64_t f) { return drf_paint_quant(s, v, f); });
}
void BM_frame_size_averaged(benchmark::State& state) {
  redraw(state, [](DrfGraphSource& s, const RgbaView& v, int64_t f) { return drf_paint_size(s, v, f, 1.4, 300); });
}
void BM_vbv_buffer(benchmark::State& state) {
  redraw(state, [](DrfGraphSource& s, const RgbaView& v, int64_t f) {
    return drf_paint_vbv(s, v, f, 2 * 1024 * 1024 * 8, 1024 * 1024 * 8, 4854000, 25.0);
  });
}
// Opening the window: the source sums the sizes once.
void BM_open_source(benchmark::State& state) {
  const auto records = film(state.range(0));
  for (auto _ : state) {
    DrfGraphSource source(records, VidCodec::mpeg4);
    benchmark::DoNotOptimize(source.size_sum(0, source.frame_count()));
  }
}

}  // namespace

BENCHMARK(BM_quantiser)->Arg(3000)->Arg(180000);
BENCHMARK(BM_frame_size_averaged)->Arg(3000)->Arg(180000);
BENCHMARK(BM_vbv_buffer)->Arg(3000)->Arg(180000);
BENCHMARK(BM_open_source)->Arg(180000)->Unit(benchmark::kMillisecond);
