#include "image/pix_resample.h"

#include <cmath>
#include <mutex>
#include <vector>

namespace quarvelin {

namespace {

// For one destination row (or column): the first source row it covers, how
// many, and where their weights start in the weight table.
struct Cover {
    uint64_t first;
    uint64_t count;
    size_t weights;
};

// The index and weight tables of the last resampling, reused while the four
// sizes repeat (thumbnails of one size cost only the averaging). The
// buffers only grow; the mutex is held for a whole resampling.
struct ResampleCache {
    std::mutex mutex;
    bool valid = false;
    uint64_t source_width = 0, source_height = 0, destination_width = 0, destination_height = 0;
    std::vector<Cover> rows, columns;
    std::vector<uint64_t> weights;
};

ResampleCache& resample_cache() {
    static ResampleCache cache;
    return cache;
}

// Destination index i of d covers source indexes first..last of s; the
// first weighs d (first + 1) - i s, the last (i + 1) s - d last, those
// between d; a single one weighs s. The weights of one index add up to s.
void build_axis(uint64_t s, uint64_t d, std::vector<Cover>& covers, std::vector<uint64_t>& weights) {
    covers.clear();
    for (uint64_t i = 0; i < d; ++i) {
        const uint64_t first = (i * s) / d;
        const uint64_t last = ((i + 1) * s + d - 1) / d - 1;
        covers.push_back(Cover{first, last - first + 1, weights.size()});
        if (first == last) {
            weights.push_back(s);
            continue;
        }
        weights.push_back(d * (first + 1) - i * s);
        for (uint64_t k = first + 1; k < last; ++k)
            weights.push_back(d);
        weights.push_back((i + 1) * s - d * last);
    }
}

bool build_tables(ResampleCache& cache, uint64_t sw, uint64_t sh, uint64_t dw, uint64_t dh) {
    if (cache.valid && cache.source_width == sw && cache.source_height == sh && cache.destination_width == dw &&
        cache.destination_height == dh)
        return true;
    cache.valid = false;
    try {
        cache.weights.clear();
        // Each axis holds at most s + d weights (the d covers overlap by at
        // most one index each).
        cache.weights.reserve(static_cast<size_t>(sw + dw + sh + dh));
        cache.rows.reserve(static_cast<size_t>(dh));
        cache.columns.reserve(static_cast<size_t>(dw));
        build_axis(sh, dh, cache.rows, cache.weights);
        build_axis(sw, dw, cache.columns, cache.weights);
    } catch (const std::bad_alloc&) {
        return false;
    }
    cache.source_width = sw;
    cache.source_height = sh;
    cache.destination_width = dw;
    cache.destination_height = dh;
    cache.valid = true;
    return true;
}

bool has_pixels(const Pix& pix) { return pix.is_open() && pix.width() != 0 && pix.height() != 0; }

}  // namespace

bool pix_resample(const Pix& source, Pix& destination) {
    if (!has_pixels(source) || !has_pixels(destination))
        return false;
    const uint64_t sw = source.width(), sh = source.height();
    const uint64_t dw = destination.width(), dh = destination.height();
    ResampleCache& cache = resample_cache();
    std::lock_guard lock(cache.mutex);
    if (!build_tables(cache, sw, sh, dw, dh))
        return false;
    // The weights of one destination pixel add up to sw * sh <= 2^28, so
    // a channel's sum stays below 2^36.
    const uint64_t area = sw * sh, half = area / 2;
    const uint64_t* weights = cache.weights.data();
    for (uint64_t i = 0; i < dh; ++i) {
        const Cover& row = cache.rows[i];
        uint8_t* out = destination.row(static_cast<uint32_t>(i));
        for (uint64_t j = 0; j < dw; ++j, out += 4) {
            const Cover& column = cache.columns[j];
            uint64_t sum[4] = {0, 0, 0, 0};
            for (uint64_t r = 0; r < row.count; ++r) {
                const uint64_t row_weight = weights[row.weights + r];
                const uint8_t* in = source.row(static_cast<uint32_t>(row.first + r)) + column.first * 4;
                uint64_t line[4] = {0, 0, 0, 0};
                for (uint64_t c = 0; c < column.count; ++c, in += 4) {
                    const uint64_t w = weights[column.weights + c];
                    line[0] += w * in[0];
                    line[1] += w * in[1];
                    line[2] += w * in[2];
                    line[3] += w * in[3];
                }
                for (int k = 0; k < 4; ++k)
                    sum[k] += row_weight * line[k];
            }
            for (int k = 0; k < 4; ++k)
                out[k] = static_cast<uint8_t>((sum[k] + half) / area);
        }
    }
    return true;
}

std::optional<PixSize> pix_scaled_size(uint32_t width, uint32_t height, uint32_t size) {
    if (width == 0 || height == 0 || size == 0)
        return std::nullopt;
    const bool wide = width >= height;
    const uint64_t longer = wide ? width : height, other = wide ? height : width;
    const uint64_t scaled = (other * size + longer / 2) / longer;
    if (scaled == 0)
        return std::nullopt;
    const auto side = static_cast<uint32_t>(scaled);
    return wide ? PixSize{size, side} : PixSize{side, size};
}

std::optional<Pix> pix_scale(const Pix& pix, double size, std::optional<double> height) {
    if (!has_pixels(pix) || !std::isfinite(size))
        return std::nullopt;
    std::optional<Pix> target;
    if (height) {
        target = pix_new(size, *height);
    } else {
        const double rounded = std::floor(size + 0.5);
        if (!(rounded >= 1 && rounded <= 65535))
            return std::nullopt;
        auto scaled = pix_scaled_size(pix.width(), pix.height(), static_cast<uint32_t>(rounded));
        if (!scaled)
            return std::nullopt;
        target = pix_blank(scaled->width, scaled->height);
    }
    if (!target || !pix_resample(pix, *target))
        return std::nullopt;
    return target;
}

}  // namespace quarvelin
