/*
 * Builds the fixed-point BT.601 studio-range tables once and uses them in three ways: to turn RGBA
 * pixels into Y, Cb and Cr planes, to turn one YCbCr sample back into RGB, and to halve a plane in
 * place. ycbcr_tables keeps the tables in a function-local static, and pix_to_ycbcr and
 * ycbcr_to_rgb both read that one copy. pix_halve_plane does not use the tables.
 */
#include "image/ycbcr.h"

#include <algorithm>
#include <cmath>

namespace quarvelin {

namespace {

// kOne is 2^18, the unit of every table entry. kHalf is 2^17, half a unit, which is added before
// the shift so that the result rounds to nearest.
constexpr double kOne = 1 << kYcbcrFractionBits;
constexpr int32_t kHalf = 1 << (kYcbcrFractionBits - 1);

// Rounds v × 2^18 to the nearest integer, with halves going up. For example, 0.5 gives exactly
// 131072.
int32_t fixed(double v) { return static_cast<int32_t>(std::floor(v * kOne + 0.5)); }

YcbcrTables build_tables() {
    YcbcrTables t{};
    // These factors squeeze the full 0..255 range into the 219 luma steps and the 224 chroma steps
    // of studio range.
    constexpr double luma = 219.0 / 255, chroma = 224.0 / 255;
    // Each coefficient is rounded once to 18 bits and multiplied by the
    // sample, as an integer pipeline would, so the three tables of one
    // plane add up to its exact fixed-point formula.
    const int32_t yr = fixed(0.299 * luma), yg = fixed(0.587 * luma), yb = fixed(0.114 * luma);
    const int32_t br = fixed(-0.168736 * chroma), bg = fixed(-0.331264 * chroma), bb = fixed(0.5 * chroma);
    const int32_t rr = fixed(0.5 * chroma), rg = fixed(-0.418688 * chroma), rb = fixed(-0.081312 * chroma);
    // The forward entries are the coefficient times v, so adding the R, G and B entries gives the
    // dot product. For white (255, 255, 255) the Y sum is 61735311, which shifts to 235. For
    // black, only 16·2^18 + 2^17 is left, which gives 16.
    for (int32_t v = 0; v < 256; ++v) {
        t.y_r[v] = yr * v;
        t.y_g[v] = yg * v;
        t.y_b[v] = yb * v + 16 * (1 << kYcbcrFractionBits) + kHalf;
        t.cb_r[v] = br * v;
        t.cb_g[v] = bg * v;
        t.cb_b[v] = bb * v + 128 * (1 << kYcbcrFractionBits) + kHalf;
        t.cr_r[v] = rr * v;
        t.cr_g[v] = rg * v;
        t.cr_b[v] = rb * v + 128 * (1 << kYcbcrFractionBits) + kHalf;
        // Out-of-range codes act like the nearest legal code. Y values 0 and 16 both give 0, and a
        // Cb or Cr of 250 gives the same result as 240.
        const int32_t y = std::clamp(v, 16, 235) - 16;
        const int32_t c = std::clamp(v - 128, -112, 112);
        t.inverse_y[v] = fixed(y * 255.0 / 219);
        t.inverse_cr_r[v] = fixed(1.402 * 255 / 224 * c);
        t.inverse_cb_g[v] = fixed(-0.344136 * 255 / 224 * c);
        t.inverse_cr_g[v] = fixed(-0.714136 * 255 / 224 * c);
        t.inverse_cb_b[v] = fixed(1.772 * 255 / 224 * c);
    }
    return t;
}

// There is no clamp and no rounding half here, because the blue tables already carry the offset
// and the half.
uint8_t sample(int32_t sum) { return static_cast<uint8_t>(sum >> kYcbcrFractionBits); }

// Adds half a unit, shifts, then clamps. For example, Y 16 with Cr 240 gives 178.755 units for R,
// which rounds to 179.
uint8_t clamped(int32_t sum) {
    return static_cast<uint8_t>(std::clamp((sum + kHalf) >> kYcbcrFractionBits, 0, 255));
}

}  // namespace

// The static is built on the first call, and every later caller gets a reference to the same
// tables.
const YcbcrTables& ycbcr_tables() {
    static const YcbcrTables tables = build_tables();
    return tables;
}

std::array<uint8_t, 3> ycbcr_to_rgb(uint8_t y, uint8_t cb, uint8_t cr) {
    const YcbcrTables& t = ycbcr_tables();
    // The luma term is shared by all three channels. Each channel adds only the chroma terms that
    // its inverse formula uses.
    const int32_t base = t.inverse_y[y];
    return {clamped(base + t.inverse_cr_r[cr]), clamped(base + t.inverse_cb_g[cb] + t.inverse_cr_g[cr]),
            clamped(base + t.inverse_cb_b[cb])};
}

std::optional<std::vector<uint8_t>> pix_to_ycbcr(const Pix& pix) {
    if (!pix.is_open())
        return std::nullopt;
    const uint64_t n = pix.pixel_count();  // at most kMaxPixels, so 3 n fits
    std::vector<uint8_t> planes;
    try {
        // All three planes share one buffer. A bad_alloc becomes nullopt instead of an exception.
        planes.resize(static_cast<size_t>(n * 3));
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    const YcbcrTables& t = ycbcr_tables();
    uint8_t* y = planes.data();
    // Cb starts n bytes in and Cr starts 2n bytes in.
    uint8_t* cb = y + n;
    uint8_t* cr = cb + n;
    const uint8_t* p = pix.data();
    // Pixels are read 4 bytes at a time as R, G, B, A, and the alpha byte is ignored.
    for (uint64_t i = 0; i < n; ++i, p += 4) {
        y[i] = sample(t.y_r[p[0]] + t.y_g[p[1]] + t.y_b[p[2]]);
        cb[i] = sample(t.cb_r[p[0]] + t.cb_g[p[1]] + t.cb_b[p[2]]);
        cr[i] = sample(t.cr_r[p[0]] + t.cr_g[p[1]] + t.cr_b[p[2]]);
    }
    return planes;
}

bool pix_halve_plane(std::span<uint8_t> plane, uint32_t width, uint32_t height) {
    // A plane longer than width × height is accepted. Only its first width × height / 4 bytes are
    // rewritten and the rest keep their old values. For example, a 4 × 2 plane of 8 bytes ends
    // with 2 new bytes at the start.
    if (width % 2 != 0 || height % 2 != 0 || uint64_t{width} * height > plane.size())
        return false;
    // Block (bx, by) is written at by * width / 2 + bx, never past the
    // first byte it still has to read, so the plane can shrink in place.
    uint8_t* out = plane.data();
    for (uint32_t by = 0; by < height / 2; ++by) {
        const uint8_t* top = plane.data() + size_t{by} * 2 * width;
        const uint8_t* bottom = top + width;
        for (uint32_t bx = 0; bx < width / 2; ++bx)
            *out++ = static_cast<uint8_t>((top[2 * bx] + top[2 * bx + 1] + bottom[2 * bx] + bottom[2 * bx + 1]) / 4);
    }
    return true;
}

}  // namespace quarvelin
