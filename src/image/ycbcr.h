// ITU-R BT.601 studio-range YCbCr: the forward conversion of an image into
// three planes and the halving of a plane to quarter size.
#pragma once

#include "image/pix.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quarvelin {

// Fixed-point tables with 18 fractional bits. A sample is
// (r[R] + g[G] + b[B]) >> 18; the offset (16 for Y, 128 for Cb and Cr) and
// the rounding constant 2^17 are folded into the blue table. The inverse
// tables take Y and the centred chroma back to R, G, B in the same units:
// R = y[Y] + cr_r[Cr], G = y[Y] + cb_g[Cb] + cr_g[Cr], B = y[Y] + cb_b[Cb],
// each (sum + 2^17) >> 18 clamped to 0..255.
struct YcbcrTables {
    std::array<int32_t, 256> y_r, y_g, y_b;
    std::array<int32_t, 256> cb_r, cb_g, cb_b;
    std::array<int32_t, 256> cr_r, cr_g, cr_b;
    std::array<int32_t, 256> inverse_y;     // (Y - 16) * 255 / 219, Y clamped to 16..235
    std::array<int32_t, 256> inverse_cr_r;  // 1.402 * 255 / 224 * (Cr - 128), clamped to +-112
    std::array<int32_t, 256> inverse_cb_g;  // -0.344136 * 255 / 224 * (Cb - 128)
    std::array<int32_t, 256> inverse_cr_g;  // -0.714136 * 255 / 224 * (Cr - 128)
    std::array<int32_t, 256> inverse_cb_b;  // 1.772 * 255 / 224 * (Cb - 128)
};

inline constexpr int kYcbcrFractionBits = 18;

// Built on first use (start-up calls pix_init, which builds them).
const YcbcrTables& ycbcr_tables();

// R, G, B of one studio-range sample through the inverse tables.
std::array<uint8_t, 3> ycbcr_to_rgb(uint8_t y, uint8_t cb, uint8_t cr);

// The Y plane, then Cb, then Cr, width x height bytes each; nullopt for a
// closed image or when the buffer cannot be had. An image of no pixels
// gives an empty buffer.
std::optional<std::vector<uint8_t>> pix_to_ycbcr(const Pix& pix);

// In place: each 2 x 2 block of the width x height plane becomes its
// truncated mean, written row after row from the start. Width and height
// must be even and the plane must hold width x height bytes.
[[nodiscard]] bool pix_halve_plane(std::span<uint8_t> plane, uint32_t width, uint32_t height);

}  // namespace quarvelin
