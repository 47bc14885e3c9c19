/*
 * Whole-image operations on buffers of 4-byte pixels, where bytes 0 to 2 are treated as red, green
 * and blue and byte 3 is left alone by the colour operations. Brightness, contrast and gamma all
 * go through apply_transfer: it checks the parameters, skips identity values, rebuilds any stale
 * 256-entry lookup table in one shared static cache under its mutex, then maps every pixel through
 * the tables. pix_init clears that cache. The other operations read or rewrite the buffer
 * directly.
 */
#include "image/pix_adjust.h"

#include "image/ycbcr.h"

#include <array>
#include <cmath>
#include <cstring>
#include <mutex>

namespace quarvelin {

namespace {

// For the non-negative values used here this rounds to nearest with halves going up, so 2.5 gives
// 3.
double round_half_up(double v) { return std::trunc(v + 0.5); }

// The transfer tables: one per operation and channel, each remembering the
// parameter it was built for. The mutex covers building and applying, so
// a caller never sees a table half rebuilt for another parameter.
enum TransferOp { kBrightness = 0, kContrast = 1, kGamma = 2 };

// Indexed [op][channel]. A parameter entry means something only once its built flag is true; every
// flag starts false.
struct TransferCache {
    std::mutex mutex;
    std::array<std::array<std::array<uint8_t, 256>, 3>, 3> table{};
    std::array<std::array<double, 3>, 3> parameter{};
    std::array<std::array<bool, 3>, 3> built{};
};

TransferCache& transfer_cache() {
    static TransferCache cache;
    return cache;
}

// t is a channel value scaled to 0..1. Gamma's p is checked above 0 before this is reached, so 1 /
// p is finite.
double transfer(TransferOp op, double t, double p) {
    switch (op) {
    case kBrightness:
        return t + p;
    case kContrast:
        return (t - 0.5) * p + 0.5;
    case kGamma:
        return std::pow(t, 1 / p);
    }
    return t;
}

// Brightness 0.5 maps v = 0 to trunc(127.5 + 0.5) = 128, and v = 128 to 1.00196, which is clamped
// to 255.
void build_table(std::array<uint8_t, 256>& table, TransferOp op, double p) {
    for (int v = 0; v < 256; ++v) {
        const double result = transfer(op, v / 255.0, p);
        if (result < 0)
            table[v] = 0;
        else if (result > 1)
            table[v] = 255;
        else
            table[v] = static_cast<uint8_t>(std::trunc(result * 255 + 0.5));
    }
}

// All three parameters are checked before anything is touched, so one bad value leaves the image
// unchanged.
bool apply_transfer(Pix& pix, TransferOp op, const std::array<double, 3>& p) {
    if (!pix.is_open())
        return false;
    for (double v : p) {
        if (!std::isfinite(v) || (op == kContrast && v < 0) || (op == kGamma && v <= 0))
            return false;
    }
    const double identity = op == kBrightness ? 0 : 1;
    // Identity values return before the lock is taken and before any table or pixel is touched.
    if (p[0] == identity && p[1] == identity && p[2] == identity)
        return true;
    TransferCache& cache = transfer_cache();
    // The lock is held through the pixel loop as well, so the tables cannot change while they are
    // being applied.
    std::lock_guard lock(cache.mutex);
    auto& tables = cache.table[op];
    for (int channel = 0; channel < 3; ++channel) {
        // A table is rebuilt only when its parameter differs from the one it was built for;
        // repeated calls with the same value reuse it.
        if (!cache.built[op][channel] || cache.parameter[op][channel] != p[channel]) {
            build_table(tables[channel], op, p[channel]);
            cache.parameter[op][channel] = p[channel];
            cache.built[op][channel] = true;
        }
    }
    uint8_t* px = pix.data();
    for (uint64_t i = 0, n = pix.pixel_count(); i < n; ++i, px += 4) {
        px[0] = tables[0][px[0]];
        px[1] = tables[1][px[1]];
        px[2] = tables[2][px[2]];
    }
    return true;
}

void swap_pixels(uint8_t* a, uint8_t* b) {
    uint8_t t[4];
    std::memcpy(t, a, 4);
    std::memcpy(a, b, 4);
    std::memcpy(b, t, 4);
}

}  // namespace

// Clearing every built flag forces each table to be rebuilt on first use. ycbcr_tables is called
// only for its effect and its result is dropped.
void pix_init() {
    TransferCache& cache = transfer_cache();
    {
        std::lock_guard lock(cache.mutex);
        cache.built = {};
    }
    (void)ycbcr_tables();
}

// With width 10, x = 8.6 and w = 3, left is 9 and columns = min(3, 10 - 9) = 1.
std::optional<Pix> pix_crop(const Pix& pix, double x, double y, double w, double h) {
    if (!pix.is_open() || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(w) || !std::isfinite(h))
        return std::nullopt;
    if (x < 0) {
        w += x;
        x = 0;
    }
    if (y < 0) {
        h += y;
        y = 0;
    }
    const double width = pix.width(), height = pix.height();
    // Once this passes, round(x) <= width - 1, so columns and rows are each at least 1.
    if (!(x <= width - 1 && y <= height - 1 && w >= 1 && h >= 1))
        return std::nullopt;
    const double left = round_half_up(x), top = round_half_up(y);
    const auto columns = static_cast<uint32_t>(std::min(round_half_up(w), width - left));
    const auto rows = static_cast<uint32_t>(std::min(round_half_up(h), height - top));
    auto out = pix_blank(columns, rows);
    if (!out)
        return std::nullopt;
    const auto c0 = static_cast<uint32_t>(left), r0 = static_cast<uint32_t>(top);
    for (uint32_t r = 0; r < rows; ++r)
        std::memcpy(out->row(r), pix.row(r0 + r) + size_t{c0} * 4, size_t{columns} * 4);
    return out;
}

// When the width is odd, the middle column stays where it is.
bool pix_mirror(Pix& pix) {
    if (!pix.is_open())
        return false;
    const uint32_t w = pix.width();
    for (uint32_t r = 0; r < pix.height(); ++r) {
        uint8_t* row = pix.row(r);
        for (uint32_t c = 0; c < w / 2; ++c)
            swap_pixels(row + size_t{c} * 4, row + size_t{w - 1 - c} * 4);
    }
    return true;
}

// When the height is odd, the middle row is not swapped.
bool pix_flip(Pix& pix) {
    if (!pix.is_open())
        return false;
    const uint32_t h = pix.height();
    const size_t bytes = size_t{pix.width()} * 4;
    for (uint32_t r = 0; r < h / 2; ++r)
        std::swap_ranges(pix.row(r), pix.row(r) + bytes, pix.row(h - 1 - r));
    return true;
}

bool pix_swap_rb(Pix& pix) {
    if (!pix.is_open())
        return false;
    uint8_t* p = pix.data();
    for (uint64_t i = 0, n = pix.pixel_count(); i < n; ++i, p += 4)
        std::swap(p[0], p[2]);
    return true;
}

bool pix_greyscale(Pix& pix) {
    if (!pix.is_open())
        return false;
    uint8_t* p = pix.data();
    for (uint64_t i = 0, n = pix.pixel_count(); i < n; ++i, p += 4) {
        // The weights add up to 1000 and the + 500 rounds to nearest, so the largest possible
        // value is (255000 + 500) / 1000 = 255.
        const auto y = static_cast<uint8_t>((299u * p[0] + 587u * p[1] + 114u * p[2] + 500u) / 1000u);
        p[0] = p[1] = p[2] = y;
    }
    return true;
}

bool pix_copy_odd_rows(Pix& destination, const Pix& source) {
    // Asking for the same image as both source and destination is refused rather than treated as a
    // no-op.
    if (&destination == &source || !destination.is_open() || !source.is_open() ||
        destination.width() != source.width() || destination.height() != source.height())
        return false;
    const size_t bytes = size_t{source.width()} * 4;
    if (bytes == 0)
        return true;
    // The last row is left out even when it is odd: a caller filling the
    // other field of an interlaced picture has no row below it to pair with.
    for (uint32_t r = 1; r + 1 < source.height(); r += 2)
        std::memcpy(destination.row(r), source.row(r), bytes);
    return true;
}

bool pix_is_bright(const Pix& pix, std::optional<double> threshold) {
    if (!pix.is_open())
        return false;
    // Threshold 127.4 gives 127. A NaN fails the range check below and returns false.
    const double t = threshold ? round_half_up(*threshold) : 255;
    if (!(t >= 0 && t <= 255))
        return false;
    const auto limit = static_cast<uint8_t>(t);
    const uint8_t* p = pix.data();
    for (uint64_t i = 0, n = pix.pixel_count(); i < n; ++i, p += 4) {
        if (p[0] < limit || p[1] < limit || p[2] < limit)
            return false;
    }
    return true;
}

bool pix_brightness(Pix& pix, double offset) { return apply_transfer(pix, kBrightness, {offset, offset, offset}); }
bool pix_brightness_rgb(Pix& pix, double red, double green, double blue) {
    return apply_transfer(pix, kBrightness, {red, green, blue});
}
bool pix_contrast(Pix& pix, double factor) { return apply_transfer(pix, kContrast, {factor, factor, factor}); }
bool pix_contrast_rgb(Pix& pix, double red, double green, double blue) {
    return apply_transfer(pix, kContrast, {red, green, blue});
}
bool pix_gamma(Pix& pix, double gamma) { return apply_transfer(pix, kGamma, {gamma, gamma, gamma}); }
bool pix_gamma_rgb(Pix& pix, double red, double green, double blue) {
    return apply_transfer(pix, kGamma, {red, green, blue});
}

std::optional<Rational> pix_luminance_difference(const Pix& a, const Pix& b) {
    // n is read before is_open is checked, but it is used only after the check has passed.
    const uint64_t n = a.pixel_count();
    if (!a.is_open() || !b.is_open() || a.width() != b.width() || a.height() != b.height() || n == 0)
        return std::nullopt;
    // d^2 is at most (1000 * 255)^2 = 6.5025e10, and an image holds at most
    // 2^28 pixels: the sum stays below 1.75e19 < 2^64.
    static_assert(uint64_t{255000} * 255000 <= UINT64_MAX / kMaxPixels);
    const uint8_t* p = a.data();
    const uint8_t* q = b.data();
    uint64_t sum = 0;
    for (uint64_t i = 0; i < n; ++i, p += 4, q += 4) {
        const int64_t d = 299 * (int64_t{p[0]} - q[0]) + 587 * (int64_t{p[1]} - q[1]) +
                          114 * (int64_t{p[2]} - q[2]);
        // Because d * d is below 2^36 and the sum is below 2^64, the total is exact with no
        // overflow.
        sum += static_cast<uint64_t>(d * d);
    }
    mpz_class numerator;
    // The sum goes in as one native-endian word of sizeof sum bytes, so all 64 bits arrive
    // whatever the width of unsigned long.
    mpz_import(numerator.get_mpz_t(), 1, 1, sizeof sum, 0, 0, &sum);
    // Black against white gives d = 255000 per pixel, so sum / denominator = n · 6.5025e10 / (n ·
    // 6.5025e10) = 1.
    const mpz_class denominator = mpz_class(static_cast<unsigned long>(n)) * 65025 * 1000000;
    return Rational(mpq_class(numerator, denominator));
}

}  // namespace quarvelin
