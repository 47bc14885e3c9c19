#include "ui/icons.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace quarvelin {

namespace {

struct Rgb {
    uint8_t r, g, b;
    uint8_t a = 255;
};

constexpr Rgb kClear{0, 0, 0, 0};  // paints a hole
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kGrey{170, 170, 170};
constexpr Rgb kDarkGrey{90, 90, 90};
constexpr Rgb kBlue{70, 120, 210};
constexpr Rgb kDarkBlue{30, 50, 120};
constexpr Rgb kLightBlue{150, 190, 240};
constexpr Rgb kGreen{40, 170, 40};
constexpr Rgb kDarkGreen{20, 100, 20};
constexpr Rgb kYellow{240, 200, 20};
constexpr Rgb kRed{210, 30, 30};
constexpr Rgb kDarkRed{130, 10, 10};
constexpr Rgb kWood{200, 140, 60};

// A small transparent picture painted with filled shapes. Coordinates are
// pixel indices; shapes are clipped to the picture.
class Canvas {
public:
    explicit Canvas(uint32_t size) : size_(size), rgba_(size_t{size} * size * 4, 0) {}

    void dot(int x, int y, Rgb c) {
        if (x < 0 || y < 0 || x >= static_cast<int>(size_) || y >= static_cast<int>(size_))
            return;
        uint8_t* p = &rgba_[(static_cast<size_t>(y) * size_ + static_cast<size_t>(x)) * 4];
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
        p[3] = c.a;
    }
    // Inclusive corners.
    void fill(int x0, int y0, int x1, int y1, Rgb c) {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                dot(x, y, c);
    }
    void box(int x0, int y0, int x1, int y1, Rgb inside, Rgb border) {
        fill(x0, y0, x1, y1, border);
        fill(x0 + 1, y0 + 1, x1 - 1, y1 - 1, inside);
    }
    // Every pixel whose centre lies within width/2 of the segment.
    void stroke(double ax, double ay, double bx, double by, double width, Rgb c) {
        const double dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
        for (uint32_t y = 0; y < size_; ++y)
            for (uint32_t x = 0; x < size_; ++x) {
                double px = x + 0.5 - ax, py = y + 0.5 - ay;
                double t = len2 > 0 ? std::clamp((px * dx + py * dy) / len2, 0.0, 1.0) : 0.0;
                double ex = px - t * dx, ey = py - t * dy;
                if (ex * ex + ey * ey <= width * width / 4)
                    dot(static_cast<int>(x), static_cast<int>(y), c);
            }
    }
    void disc(double cx, double cy, double radius, Rgb c) { stroke(cx, cy, cx, cy, 2 * radius, c); }

    Pix take() && { return *Pix::from_rgba(size_, size_, std::move(rgba_)); }

private:
    uint32_t size_;
    std::vector<uint8_t> rgba_;
};

void floppy(Canvas& c) {
    c.box(2, 2, 19, 19, kDarkBlue, kBlack);
    c.box(6, 2, 15, 8, kGrey, kBlack);      // the metal shutter
    c.fill(12, 3, 13, 7, kDarkGrey);        // its window
    c.box(5, 11, 16, 19, kWhite, kBlack);   // the label
    c.fill(7, 13, 14, 13, kLightBlue);
    c.fill(7, 15, 14, 15, kLightBlue);
}

void cross(Canvas& c, Rgb colour, Rgb edge, double from, double to) {
    c.stroke(from, from, to, to, 4.2, edge);
    c.stroke(from, to, to, from, 4.2, edge);
    c.stroke(from, from, to, to, 2.6, colour);
    c.stroke(from, to, to, from, 2.6, colour);
}

}  // namespace

Pix icon_open() {
    Canvas c(22);
    c.box(2, 4, 9, 8, kBlue, kDarkBlue);      // the folder's tab
    c.box(2, 6, 19, 18, kBlue, kDarkBlue);    // its back
    c.box(6, 2, 16, 14, kWhite, kDarkGrey);   // the sheet sticking out
    for (int y = 4; y <= 12; y += 2)
        c.fill(8, y, 14, y, kGrey);
    c.box(1, 10, 20, 19, kLightBlue, kDarkBlue);  // the front
    c.fill(2, 11, 19, 11, kWhite);
    return std::move(c).take();
}

Pix icon_save() {
    Canvas c(22);
    floppy(c);
    return std::move(c).take();
}

Pix icon_save_as() {
    Canvas c(22);
    floppy(c);
    c.stroke(20.5, 9.5, 11.5, 18.5, 4.0, kBlack);
    c.stroke(20.5, 9.5, 11.5, 18.5, 2.4, kYellow);
    c.stroke(20.5, 9.5, 19.0, 11.0, 2.4, kRed);     // the eraser
    c.stroke(12.8, 17.2, 10.6, 19.4, 2.0, kWood);   // the sharpened tip
    c.dot(10, 19, kBlack);
    return std::move(c).take();
}

Pix icon_drf() {
    Canvas c(22);
    c.fill(1, 20, 20, 20, kBlack);
    struct Bar {
        int x, top;
        Rgb colour;
    } bars[] = {{2, 13, kGreen}, {6, 6, kGreen}, {10, 9, kYellow}, {14, 4, kYellow}, {18, 8, kRed}};
    for (const Bar& b : bars)
        c.fill(b.x, b.top, b.x + 2, 19, b.colour);
    c.fill(1, 11, 20, 11, kBlue);  // the centre line
    c.fill(1, 12, 20, 12, kDarkBlue);
    return std::move(c).take();
}

Pix icon_subtitles() {
    Canvas c(22);
    c.box(1, 1, 20, 20, kWhite, kDarkGrey);
    c.fill(2, 19, 19, 19, kGrey);  // the key's lower edge
    c.stroke(6, 17, 11, 4, 2.6, kBlack);
    c.stroke(16, 17, 11, 4, 2.6, kBlack);
    c.stroke(8, 12.5, 14, 12.5, 2.0, kBlack);
    return std::move(c).take();
}

Pix icon_preferences() {
    Canvas c(22);
    // The wrench: a handle from the lower left with an open ring at the
    // upper right.
    c.stroke(3.5, 18.5, 15.0, 7.0, 3.8, kDarkGrey);
    c.stroke(3.5, 18.5, 15.0, 7.0, 2.2, kGrey);
    c.disc(16.5, 5.5, 4.6, kDarkGrey);
    c.disc(16.5, 5.5, 3.4, kGrey);
    c.stroke(16.5, 5.5, 21.5, 0.5, 3.4, kClear);  // the jaws' opening
    // The screwdriver: a blade from the upper left, a red handle below right.
    c.stroke(3.0, 3.0, 12.0, 12.0, 2.0, kDarkGrey);
    c.stroke(11.0, 11.0, 19.0, 19.0, 4.6, kDarkRed);
    c.stroke(11.0, 11.0, 19.0, 19.0, 3.2, kRed);
    return std::move(c).take();
}

Pix icon_abort() {
    Canvas c(16);
    cross(c, kRed, kDarkRed, 3, 13);
    return std::move(c).take();
}

Pix icon_close() {
    Canvas c(16);
    c.box(1, 1, 14, 14, kWhite, kDarkGrey);
    c.fill(2, 2, 13, 3, kBlue);
    cross(c, kDarkGrey, kBlack, 5, 12);
    return std::move(c).take();
}

Pix icon_ok() {
    Canvas c(16);
    c.stroke(2.5, 8.5, 6.5, 12.5, 3.6, kDarkGrey);
    c.stroke(6.5, 12.5, 13.5, 3.5, 3.6, kDarkGrey);
    c.stroke(2.5, 8.5, 6.5, 12.5, 2.2, kGreen);
    c.stroke(6.5, 12.5, 13.5, 3.5, 2.2, kGreen);
    return std::move(c).take();
}

Pix icon_logo() {
    Canvas c(128);
    // The film strip across the picture, with its sprocket holes.
    c.fill(0, 34, 127, 93, kBlack);
    for (int x = 4; x < 128; x += 14) {
        c.fill(x, 38, x + 7, 45, kWhite);
        c.fill(x, 82, x + 7, 89, kWhite);
    }
    for (int x = 2; x < 128; x += 42)
        c.box(x, 49, x + 37, 78, kDarkBlue, kDarkGrey);  // the frames
    // The magnifying glass: a handle to the lower right, a ring, and in the
    // lens the quantiser bars the report measures.
    c.stroke(84, 84, 120, 120, 15, kDarkRed);
    c.stroke(84, 84, 120, 120, 10, kRed);
    c.disc(56, 56, 42, kDarkGrey);
    c.disc(56, 56, 37, kGrey);
    c.disc(56, 56, 32, kLightBlue);
    struct Bar {
        int x, top;
        Rgb colour;
    } bars[] = {{34, 60, kGreen}, {44, 44, kGreen}, {54, 52, kYellow}, {64, 38, kYellow}, {74, 56, kRed}};
    for (const Bar& b : bars)
        c.fill(b.x, b.top, b.x + 6, 76, b.colour);
    c.fill(28, 77, 84, 78, kDarkBlue);
    c.stroke(38, 34, 48, 28, 4, kWhite);  // a glint on the glass
    return std::move(c).take();
}

Pix icon_add() {
    Canvas c(16);
    c.fill(6, 1, 9, 14, kDarkBlue);
    c.fill(1, 6, 14, 9, kDarkBlue);
    c.fill(7, 2, 8, 13, kGreen);
    c.fill(2, 7, 13, 8, kGreen);
    return std::move(c).take();
}

Pix icon_delete() {
    Canvas c(16);
    c.fill(1, 6, 14, 9, kDarkRed);
    c.fill(2, 7, 13, 8, kRed);
    return std::move(c).take();
}

Pix icon_restore() {
    Canvas c(16);
    // Three quarters of a ring, open at the upper left, with the arrow head
    // at its start.
    constexpr double kPi = 3.14159265358979323846;
    for (int step = 0; step <= 24; ++step) {
        double a = kPi * (0.75 + 1.5 * step / 24.0);
        double x = 8.0 + 5.0 * std::cos(a), y = 8.0 - 5.0 * std::sin(a);
        c.disc(x, y, 1.6, kDarkBlue);
    }
    for (int step = 0; step <= 24; ++step) {
        double a = kPi * (0.75 + 1.5 * step / 24.0);
        double x = 8.0 + 5.0 * std::cos(a), y = 8.0 - 5.0 * std::sin(a);
        c.disc(x, y, 0.9, kLightBlue);
    }
    c.stroke(1.0, 4.0, 7.0, 4.0, 2.0, kDarkBlue);
    c.stroke(4.5, 1.0, 4.5, 7.0, 2.0, kDarkBlue);
    return std::move(c).take();
}

namespace {

// A filled triangle pointing left (direction -1) or right (+1) with a shaft.
Pix arrow(int direction) {
    Canvas c(16);
    for (int x = 0; x < 7; ++x) {
        const int column = direction < 0 ? 2 + x : 13 - x;
        c.fill(column, 8 - x, column, 7 + x, kDarkGreen);
        if (x > 0)
            c.fill(column, 9 - x, column, 6 + x, kGreen);
    }
    const int from = direction < 0 ? 9 : 3, to = direction < 0 ? 13 : 6;
    c.fill(from, 5, to, 10, kDarkGreen);
    c.fill(from, 6, to, 9, kGreen);
    return std::move(c).take();
}

}  // namespace

Pix icon_left() { return arrow(-1); }
Pix icon_right() { return arrow(1); }

Pix icon_goto() {
    Canvas c(16);
    // Half a circle from the left up and over to the right, its tail
    // hanging down on the left, the arrow head pointing down on the right.
    for (int step = 0; step <= 40; ++step) {
        const double angle = 3.14159265 * (1.0 - step / 40.0);
        c.disc(8.0 + 5.0 * std::cos(angle), 10.0 - 6.0 * std::sin(angle), 1.3, kBlue);
    }
    for (int k = 0; k < 4; ++k)
        c.fill(13 - k, 13 - k, 13 + k, 13 - k, kDarkBlue);
    c.fill(2, 10, 4, 14, kBlue);
    return std::move(c).take();
}

}  // namespace quarvelin
