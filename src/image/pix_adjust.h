// Whole-image operations: cropping, mirroring, flipping, swapping red and
// blue, greyscale, brightness/contrast/gamma through cached transfer
// tables, the odd-row copy, the brightness test and the luminance
// difference of two images. Each fails for a closed image and leaves an
// image of no pixels untouched.
#pragma once

#include "image/pix.h"
#include "settings/rational.h"

#include <optional>

namespace quarvelin {

// Resets the transfer-table cache and builds the colour-conversion tables;
// called once at start-up.
void pix_init();

// A negative x adds x to w and starts at 0, y likewise; then x <= width - 1,
// y <= height - 1, w >= 1 and h >= 1 are required. A new image of
// min(round(w), width - round(x)) x min(round(h), height - round(y)).
std::optional<Pix> pix_crop(const Pix& pix, double x, double y, double w, double h);

[[nodiscard]] bool pix_mirror(Pix& pix);   // left to right
[[nodiscard]] bool pix_flip(Pix& pix);     // top to bottom
[[nodiscard]] bool pix_swap_rb(Pix& pix);  // red and blue bytes
// R = G = B = (299 R + 587 G + 114 B + 500) div 1000.
[[nodiscard]] bool pix_greyscale(Pix& pix);

// Rows 1, 3, ... of the source into the destination, every odd row but the
// last; the two must be distinct images of the same size.
[[nodiscard]] bool pix_copy_odd_rows(Pix& destination, const Pix& source);

// True when every pixel has R, G and B at or above the threshold (rounded,
// 0..255, 255 by default); an open image of no pixels is bright. False for
// a closed image or a threshold out of range.
bool pix_is_bright(const Pix& pix, std::optional<double> threshold = std::nullopt);

// R, G and B through per-channel tables: brightness t + p, contrast
// (t - 0.5) p + 0.5 (p >= 0), gamma t^(1/p) (p > 0), with t = v / 255 and
// the result clamped to 0..1 and stored as trunc(result * 255 + 0.5).
// Alpha is kept.
[[nodiscard]] bool pix_brightness(Pix& pix, double offset);
[[nodiscard]] bool pix_brightness_rgb(Pix& pix, double red, double green, double blue);
[[nodiscard]] bool pix_contrast(Pix& pix, double factor);
[[nodiscard]] bool pix_contrast_rgb(Pix& pix, double red, double green, double blue);
[[nodiscard]] bool pix_gamma(Pix& pix, double gamma);
[[nodiscard]] bool pix_gamma_rgb(Pix& pix, double red, double green, double blue);

// sum(d^2) / (pixels * 255^2 * 1000^2) with d = 299 dR + 587 dG + 114 dB:
// 0 for identical images, 1 for black against white. nullopt unless both
// are open, of the same size and have pixels.
std::optional<Rational> pix_luminance_difference(const Pix& a, const Pix& b);

}  // namespace quarvelin
