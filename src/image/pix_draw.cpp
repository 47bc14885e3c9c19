#include "image/pix_draw.h"

#include <algorithm>
#include <cmath>

namespace quarvelin {

namespace {

double round_half_up(double v) { return std::trunc(v + 0.5); }

bool finite(double v) { return std::isfinite(v); }

// The colour a drawing call paints with: the given one, else the pen.
std::optional<Color8> paint_of(const Pix& pix, const Color* color) {
    if (!pix.is_open())
        return std::nullopt;
    return color_parts8(color, &pix);
}

// Every pixel write goes through here, so no rounding surprise in the
// callers can reach past the buffer.
void put(Pix& pix, double x, double y, const Color8& c) {
    if (!(x >= 0 && y >= 0 && x <= double(pix.width()) - 1 && y <= double(pix.height()) - 1))
        return;
    const auto ix = static_cast<uint32_t>(round_half_up(x));
    const auto iy = static_cast<uint32_t>(round_half_up(y));
    if (ix >= pix.width() || iy >= pix.height())
        return;
    uint8_t* p = pix.row(iy) + size_t{ix} * 4;
    p[0] = c.red;
    p[1] = c.green;
    p[2] = c.blue;
    p[3] = c.alpha;
}

struct Segment {
    double x1, y1, x2, y2;
};

// Moves end points that lie beyond one border onto it along the line; false
// when both lie beyond it. `beyond` tells whether a coordinate is past the
// border, `border` is its value; `along_x` picks the coordinate tested.
bool clip_border(Segment& s, bool along_x, double border, bool low) {
    double& a1 = along_x ? s.x1 : s.y1;
    double& b1 = along_x ? s.y1 : s.x1;
    double& a2 = along_x ? s.x2 : s.y2;
    double& b2 = along_x ? s.y2 : s.x2;
    auto beyond = [&](double a) { return low ? a < border : a > border; };
    const bool out1 = beyond(a1), out2 = beyond(a2);
    if (out1 && out2)
        return false;
    if (out1) {
        b1 = b1 + (b2 - b1) * (border - a1) / (a2 - a1);
        a1 = border;
    } else if (out2) {
        b2 = b2 + (b1 - b2) * (border - a2) / (a1 - a2);
        a2 = border;
    }
    return true;
}

// The segment cut to [0, width - 1] x [0, height - 1]; false when nothing
// of it is inside. Each border in turn: what is left after one cut lies
// on the inner side of it, so one pass over the four suffices.
bool clip(Segment& s, const Pix& pix) {
    const double right = double(pix.width()) - 1, bottom = double(pix.height()) - 1;
    return clip_border(s, true, 0, true) && clip_border(s, true, right, false) &&
           clip_border(s, false, 0, true) && clip_border(s, false, bottom, false);
}

// Calls draw(x, y, step_length) for each pixel of the clipped segment, from
// (x1, y1) towards (x2, y2) along the longer axis.
template <class Draw>
void step_segment(const Segment& s, Draw draw) {
    const double dx = s.x2 - s.x1, dy = s.y2 - s.y1;
    const bool along_x = std::fabs(dx) >= std::fabs(dy);
    const double from = along_x ? s.x1 : s.y1, to = along_x ? s.x2 : s.y2;
    const double other_from = along_x ? s.y1 : s.x1;
    const double delta = along_x ? dx : dy, other_delta = along_x ? dy : dx;
    if (delta == 0) {
        draw(s.x1, s.y1, 0.0);
        return;
    }
    const double slope = other_delta / delta;
    const double step_length = std::sqrt(1 + slope * slope);
    const double direction = delta > 0 ? 1 : -1;
    const double last = round_half_up(to);
    // The clipped segment lies inside the image, so this runs at most one
    // more time than the image is wide or high.
    for (double p = from;; p += direction) {
        const double r = round_half_up(p);
        if (direction > 0 ? r > last : r < last)
            break;
        const double q = other_from + (p - from) * slope;
        if (along_x)
            draw(p, q, step_length);
        else
            draw(q, p, step_length);
    }
}

bool line_arguments_ok(double x1, double y1, double x2, double y2) {
    return finite(x1) && finite(y1) && finite(x2) && finite(y2);
}

}  // namespace

bool pix_set_pen(Pix& pix, const Color& color) {
    if (!pix.is_open())
        return false;
    pix.set_pen(color);
    return true;
}

std::optional<Color> pix_pen(const Pix& pix) {
    if (!pix.is_open())
        return std::nullopt;
    return pix.pen();
}

bool pix_plot(Pix& pix, double x, double y, const Color* color) {
    auto paint = paint_of(pix, color);
    if (!paint || !finite(x) || !finite(y))
        return false;
    put(pix, x, y, *paint);
    return true;
}

bool pix_line(Pix& pix, double x1, double y1, double x2, double y2, const Color* color) {
    auto paint = paint_of(pix, color);
    if (!paint || !line_arguments_ok(x1, y1, x2, y2))
        return false;
    Segment s{x1, y1, x2, y2};
    if (pix.width() == 0 || pix.height() == 0 || !clip(s, pix))
        return true;
    // Solid lines are stepped from the end with the smaller coordinate, so
    // a line and its reverse set the same pixels.
    const bool along_x = std::fabs(x2 - x1) >= std::fabs(y2 - y1);
    if (along_x ? s.x2 < s.x1 : s.y2 < s.y1)
        s = Segment{s.x2, s.y2, s.x1, s.y1};
    step_segment(s, [&](double x, double y, double) { put(pix, x, y, *paint); });
    return true;
}

bool pix_dashed_line(Pix& pix, double x1, double y1, double x2, double y2, double dash, double gap,
                     const Color* color) {
    auto paint = paint_of(pix, color);
    if (!paint || !line_arguments_ok(x1, y1, x2, y2) || !finite(dash) || !finite(gap) || !(dash > 0) ||
        !(gap > 0))
        return false;
    Segment s{x1, y1, x2, y2};
    if (pix.width() == 0 || pix.height() == 0 || !clip(s, pix))
        return true;
    // The pattern starts at the given first end point even when clipping
    // moved it, so a line partly outside shows the same dashes inside.
    const double period = dash + gap;
    double travelled = std::hypot(s.x1 - x1, s.y1 - y1);
    step_segment(s, [&](double x, double y, double step_length) {
        if (std::fmod(travelled, period) < dash)
            put(pix, x, y, *paint);
        travelled += step_length;
    });
    return true;
}

bool pix_circle(Pix& pix, double x, double y, double r, const Color* color) {
    auto paint = paint_of(pix, color);
    if (!paint || !finite(x) || !finite(y) || !finite(r) || !(r >= 0))
        return false;
    if (pix.width() == 0 || pix.height() == 0)
        return true;
    // A circle whose bounding box misses the image draws nothing; skip the
    // walk, which would otherwise cost time in proportion to r.
    if (x + r < -0.5 || y + r < -0.5 || x - r > double(pix.width()) - 0.5 ||
        y - r > double(pix.height()) - 0.5)
        return true;
    // Nor does one that holds the whole image well inside it.
    const double far_x = std::max(std::fabs(x + 0.5), std::fabs(double(pix.width()) - 0.5 - x));
    const double far_y = std::max(std::fabs(y + 0.5), std::fabs(double(pix.height()) - 0.5 - y));
    if (std::hypot(far_x, far_y) < r - 2)
        return true;
    auto plot4 = [&](double dx, double dy) {
        put(pix, x + dx, y + dy, *paint);
        put(pix, x - dx, y + dy, *paint);
        put(pix, x + dx, y - dy, *paint);
        put(pix, x - dx, y - dy, *paint);
    };
    // The midpoint walk over one quadrant from (0, r) to (r, 0): first
    // stepping x while the arc is flatter than 45 degrees, then stepping y.
    double dx = 0, dy = r;
    double d = 1.25 - r;
    while (dx < dy) {
        plot4(dx, dy);
        if (d < 0) {
            dx += 1;
            d += 2 * dx + 1;
        } else {
            dx += 1;
            dy -= 1;
            d += 2 * (dx - dy) + 1;
        }
    }
    d = (dx + 0.5) * (dx + 0.5) + (dy - 1) * (dy - 1) - r * r;
    while (dy >= 0) {
        plot4(dx, dy);
        if (d > 0) {
            dy -= 1;
            d += 1 - 2 * dy;
        } else {
            dy -= 1;
            dx += 1;
            d += 2 * (dx - dy) + 1;
        }
    }
    return true;
}

bool pix_fill_rect(Pix& pix, double x, double y, double w, double h, const Color* color) {
    auto paint = paint_of(pix, color);
    if (!paint || !finite(x) || !finite(y) || !finite(w) || !finite(h) || !(w > 0) || !(h > 0))
        return false;
    if (x < 0) {
        w += x;
        x = 0;
    }
    if (y < 0) {
        h += y;
        y = 0;
    }
    const double width = pix.width(), height = pix.height();
    if (w <= 0 || h <= 0 || x > width - 1 || y > height - 1)
        return true;
    const double left = round_half_up(x), top = round_half_up(y);
    // The size is cut to what lies right of and below the rounded corner:
    // with x = 3.5 the corner rounds to 4, and min(w, width - x) columns
    // from there would run one column past the row.
    const double columns = std::min(round_half_up(std::min(w, width - x)), width - left);
    const double rows = std::min(round_half_up(std::min(h, height - y)), height - top);
    if (columns <= 0 || rows <= 0)
        return true;
    const auto c0 = static_cast<uint32_t>(left), r0 = static_cast<uint32_t>(top);
    const auto nc = static_cast<uint32_t>(columns), nr = static_cast<uint32_t>(rows);
    for (uint32_t r = r0; r < r0 + nr; ++r) {
        uint8_t* p = pix.row(r) + size_t{c0} * 4;
        for (uint32_t c = 0; c < nc; ++c, p += 4) {
            p[0] = paint->red;
            p[1] = paint->green;
            p[2] = paint->blue;
            p[3] = paint->alpha;
        }
    }
    return true;
}

std::optional<Color> pix_get_pixel(const Pix& pix, double x, double y) {
    if (!pix.is_open() || !(x >= 0) || !(y >= 0) || x > double(pix.width()) - 1 ||
        y > double(pix.height()) - 1)
        return std::nullopt;
    const auto ix = static_cast<uint32_t>(round_half_up(x));
    const auto iy = static_cast<uint32_t>(round_half_up(y));
    if (ix >= pix.width() || iy >= pix.height())
        return std::nullopt;
    const uint8_t* p = pix.row(iy) + size_t{ix} * 4;
    return Color::from8(p[0], p[1], p[2], p[3]);
}

}  // namespace quarvelin
