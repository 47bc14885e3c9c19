#include "report/drf_graph.h"

#include <algorithm>
#include <utility>
#include <cmath>
#include <cstring>

namespace quarvelin {

namespace {

struct Rgb {
    uint8_t r, g, b;
};

constexpr Rgb kGreen{0, 187, 0};
constexpr Rgb kCyan{24, 194, 222};
constexpr Rgb kYellow{204, 187, 0};
constexpr Rgb kRed{204, 0, 0};
constexpr Rgb kBlue{0, 0, 204};
constexpr Rgb kBlack{0, 0, 0};

// What one mode shows at full height (scale), its three band limits and
// the colour of the lowest band.
struct Bands {
    uint64_t scale;
    uint64_t g1, g2, g3;
    Rgb low;
    Rgb above_g3;
};

bool fits_u32(int64_t v) { return v >= 0 && v <= int64_t{UINT32_MAX}; }

bool picture_fits(const RgbaView& picture) {
    return picture.data && picture.width > 0 && picture.height > 0 &&
           picture.stride == size_t{picture.width} * 4;
}

void set(const RgbaView& picture, uint32_t column, uint32_t row, Rgb c) {
    uint8_t* p = picture.data + row * picture.stride + size_t{column} * 4;
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
}

// The row a value reaches: (H - 1) - floor(H v / S), row 0 at S and above.
uint32_t top_row(uint64_t value, uint64_t scale, uint32_t height) {
    if (value >= scale)
        return 0;
    return height - 1 - static_cast<uint32_t>(uint64_t{height} * value / scale);
}

Rgb band_colour(const Bands& bands, uint64_t v) {
    if (v <= bands.g1)
        return bands.low;
    if (v <= bands.g2)
        return kYellow;
    if (v <= bands.g3)
        return kRed;
    return bands.above_g3;
}

// Clears the picture, then for each column the guide dots and, while
// frames remain, the bar of value(i) for frame i (first, first + 1, ...).
// value gives nullopt for an empty column, else the value and whether the
// frame is a key frame.
struct Bar {
    uint64_t value;
    bool key;
};
template <class Value>
void paint(const RgbaView& picture, const Bands& bands, int64_t first, int64_t frames, Value value) {
    for (uint32_t row = 0; row < picture.height; ++row)
        std::memset(picture.data + row * picture.stride, 255, size_t{picture.width} * 4);
    const uint32_t h = picture.height;
    int64_t i = first;
    for (uint32_t c = 0; c < picture.width; ++c) {
        if (c % 3 == 0) {
            // The later guide wins where two share a row.
            const std::pair<uint64_t, Rgb> guides[] = {{bands.g3, kRed}, {bands.g2, kYellow}, {bands.g1, bands.low}};
            for (const auto& [level, colour] : guides) {
                if (level < bands.scale)
                    set(picture, c, top_row(level, bands.scale, h), colour);
            }
        }
        if (i >= frames)
            continue;
        const Bar bar = value(i);
        ++i;
        if (bar.value == 0)
            continue;
        const Rgb colour = bar.key ? kBlack : band_colour(bands, bar.value);
        for (uint32_t row = top_row(bar.value, bands.scale, h); row < h; ++row)
            set(picture, c, row, colour);
    }
}

int key_type(const DrfGraphSource& source) { return source.h264() ? 2 : 0; }

}  // namespace

DrfGraphSource::DrfGraphSource(const Vid& vid)
    : vid_(&vid), codec_(vid.codec()) {
    precompute();
}

DrfGraphSource::DrfGraphSource(std::vector<FrameStat> records, VidCodec codec)
    : own_records_(std::move(records)), codec_(codec) {
    int64_t sum = 0, nonzero = 0;
    for (const FrameStat& r : own_records_) {
        largest_ = std::max<int64_t>(largest_, r.size);
        sum += r.size;
        nonzero += r.size != 0;
    }
    average_ = nonzero == 0 ? 0 : (sum + nonzero / 2) / nonzero;
    precompute();
}

void DrfGraphSource::precompute() {
    const auto all = records();
    prefix_.reserve(all.size() + 1);
    prefix_.push_back(0);
    for (const FrameStat& r : all)
        prefix_.push_back(prefix_.back() + r.size);
}

int64_t DrfGraphSource::largest_frame_size() const {
    return vid_ ? vid_->max_frame_size().value_or(0) : largest_;
}

int64_t DrfGraphSource::average_frame_size() const {
    return vid_ ? vid_->avg_frame_size().value_or(0) : average_;
}

VbvStep vbv_step(uint64_t level, uint32_t frame_size, uint64_t buffer, uint64_t initial, uint64_t budget) {
    level += budget;
    if (level < frame_size)
        return VbvStep{initial, true};
    return VbvStep{std::min(level - frame_size, buffer), false};
}

uint64_t DrfGraphSource::vbv_level_before(int64_t i, uint64_t buffer, uint64_t initial, uint64_t budget) {
    const std::array<uint64_t, 3> key{buffer, initial, budget};
    if (vbv_key_ != key) {
        // Once per profile: the level the whole stream has reached at each
        // frame, so that a redraw from any frame starts where it should.
        const auto all = records().first(static_cast<size_t>(frame_count()));
        vbv_levels_.clear();
        vbv_levels_.reserve(all.size() + 1);
        uint64_t level = initial;
        vbv_levels_.push_back(level);
        for (const FrameStat& r : all) {
            level = vbv_step(level, r.size, buffer, initial, budget).level;
            vbv_levels_.push_back(level);
        }
        vbv_key_ = key;
    }
    return vbv_levels_[static_cast<size_t>(std::clamp<int64_t>(i, 0, frame_count()))];
}

bool drf_paint_quant(DrfGraphSource& source, const RgbaView& picture, int64_t first) {
    if (!picture_fits(picture) || !fits_u32(first) || !source.is_open())
        return false;
    const bool h264 = source.h264();
    const Bands bands{h264 ? 45u : 18u, h264 ? 10u : 4u, h264 ? 20u : 8u, h264 ? 40u : 16u, kGreen, kBlue};
    const auto records = source.records();
    const int key = key_type(source);
    paint(picture, bands, first, source.frame_count(), [&](int64_t i) {
        const FrameStat& r = records[static_cast<size_t>(i)];
        // High-bit-depth H.264 records quantisers below 0; like 0 they draw
        // no bar.
        return Bar{r.quant > 0 ? static_cast<uint64_t>(r.quant) : 0, r.type == key};
    });
    return true;
}

bool drf_paint_size(DrfGraphSource& source, const RgbaView& picture, int64_t first, double magnification,
                    int64_t window) {
    if (!picture_fits(picture) || !fits_u32(first) || !source.is_open())
        return false;
    const auto largest = static_cast<uint64_t>(source.largest_frame_size());
    const auto average = static_cast<uint64_t>(source.average_frame_size());
    const int64_t n = source.frame_count();
    if (!std::isfinite(magnification) || !fits_u32(window) || n == 0 || !(magnification >= 1))
        return false;
    const double scaled = std::trunc(double((11 * largest + 5) / 10) / magnification + 0.5);
    const Bands bands{static_cast<uint64_t>(scaled), average, average, largest, kGreen, kRed};
    const auto records = source.records();
    const int key = key_type(source);
    paint(picture, bands, first, n, [&](int64_t i) {
        const FrameStat& r = records[static_cast<size_t>(i)];
        if (window == 0)
            return Bar{r.size, r.type == key};
        // The frames i - n .. i + n that exist, from the precomputed sums.
        const int64_t lo = std::max<int64_t>(0, i - window), hi = std::min(n, i + window + 1);
        return Bar{source.size_sum(lo, hi) / static_cast<uint64_t>(hi - lo), r.type == key};
    });
    return true;
}

bool drf_paint_vbv(DrfGraphSource& source, const RgbaView& picture, int64_t first, int64_t buffer_bits,
                   int64_t initial_bits, int64_t rate, double fps) {
    if (!picture_fits(picture) || !fits_u32(first) || !source.is_open())
        return false;
    const int64_t n = source.frame_count();
    if (!fits_u32(buffer_bits) || !fits_u32(initial_bits) || !fits_u32(rate) || !std::isfinite(fps) || n == 0 ||
        !(fps > 0))
        return false;
    const uint64_t buffer = static_cast<uint64_t>(buffer_bits) / 8;
    const uint64_t initial = static_cast<uint64_t>(initial_bits) / 8;
    const double per_frame = std::trunc(double(rate) / fps * 0.125 + 0.5);
    // A rate far beyond the frame sizes only ever fills the buffer: the
    // same picture as a budget of 2^32 bytes.
    const uint64_t budget = static_cast<uint64_t>(std::min(per_frame, double(UINT32_MAX)));
    const Bands bands{(11 * buffer + 5) / 10, buffer, buffer, buffer, kCyan, kRed};
    uint64_t level = source.vbv_level_before(std::min(first, n), buffer, initial, budget);
    const auto records = source.records();
    const int key = key_type(source);
    paint(picture, bands, first, n, [&](int64_t i) {
        const FrameStat& r = records[static_cast<size_t>(i)];
        const VbvStep step = vbv_step(level, r.size, buffer, initial, budget);
        level = step.level;
        // An underflow is a bar over the full height.
        return Bar{step.underflow ? 2 * buffer : step.level, r.type == key};
    });
    return true;
}

}  // namespace quarvelin
