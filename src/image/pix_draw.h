// Drawing on images: the pen, points, solid and dashed lines, circle
// outlines, filled rectangles and reading one pixel back. Coordinates are
// floating point and a pixel is addressed by round(v) = trunc(v + 0.5).
// Every drawing call takes an optional colour and otherwise draws in the
// image's pen (its 8-bit view); it fails for a closed image or a coordinate
// that is not a finite number, and draws nothing (successfully) outside.
#pragma once

#include "image/pix.h"

#include <optional>

namespace quarvelin {

[[nodiscard]] bool pix_set_pen(Pix& pix, const Color& color);
// nullopt for a closed image.
std::optional<Color> pix_pen(const Pix& pix);

// The pixel (round(x), round(y)) when 0 <= x <= width - 1 and
// 0 <= y <= height - 1.
[[nodiscard]] bool pix_plot(Pix& pix, double x, double y, const Color* color = nullptr);

// A line clipped to the image, stepped along its longer axis one pixel at a
// time.
[[nodiscard]] bool pix_line(Pix& pix, double x1, double y1, double x2, double y2,
                            const Color* color = nullptr);
// The same line in runs of about dash units drawn and gap units skipped,
// measured along the line from (x1, y1); dash and gap must be above 0.
[[nodiscard]] bool pix_dashed_line(Pix& pix, double x1, double y1, double x2, double y2, double dash,
                                   double gap, const Color* color = nullptr);

// The outline of a circle of radius r >= 0 by the midpoint method.
[[nodiscard]] bool pix_circle(Pix& pix, double x, double y, double r, const Color* color = nullptr);

// w x h pixels from (round(x), round(y)), cut to the image; w and h must be
// above 0. A negative x or y shortens the rectangle and starts it at 0.
[[nodiscard]] bool pix_fill_rect(Pix& pix, double x, double y, double w, double h,
                                 const Color* color = nullptr);

// The colour of pixel (round(x), round(y)), components v * 257; nullopt
// outside the image or for a closed one.
std::optional<Color> pix_get_pixel(const Pix& pix, double x, double y);

}  // namespace quarvelin
