// The image value: an 8-bit RGBA buffer the program loads from PNG and JPEG
// files, measures for the report, draws legends into and hands to the widget
// layer. Colours are settings/color.h's Color (16-bit components).
#pragma once

#include "settings/color.h"
#include "settings/rational.h"
#include "settings/value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarvelin {

// Where an image came from. Every image made in memory or deserialized is
// "png"; no reader ever yields "pnm" or "gif", the codes only keep their place.
enum class PixFormat : uint8_t { png = 1, jpeg = 2, pnm = 3, gif = 4 };

std::string_view pix_format_name(PixFormat format);

// The most pixels any image may hold (a 1 GiB buffer). Larger requests are
// treated as an allocation failure, so that a file header or a caller's
// size can never make the program reserve (and touch) tens of gigabytes.
inline constexpr uint64_t kMaxPixels = uint64_t{1} << 28;

// Owns its pixel buffer: width * height * 4 bytes, rows top to bottom
// without gaps, each pixel R, G, B, A (A 255 opaque). Move-only; closing
// frees the buffer early, after which only printing, equality and
// serialization mean anything.
class Pix {
public:
    Pix(const Pix&) = delete;
    Pix& operator=(const Pix&) = delete;
    // A moved-from image is closed.
    Pix(Pix&& other) noexcept { *this = std::move(other); }
    Pix& operator=(Pix&& other) noexcept;
    ~Pix() = default;

    // An image that takes over rgba, which must hold width * height * 4
    // bytes (0 pixels is allowed); nullopt otherwise.
    static std::optional<Pix> from_rgba(uint32_t width, uint32_t height, std::vector<uint8_t> rgba,
                                        PixFormat format = PixFormat::png);
    // A copy of the bytes at rgba (width * height * 4 of them).
    static std::optional<Pix> copy_of_rgba(uint32_t width, uint32_t height, const uint8_t* rgba);
    // The serialized form as the settings codec holds it.
    static std::optional<Pix> from_image(const Image& image);

    bool is_open() const { return open_; }
    void close();

    // 0 for a closed image.
    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }
    uint64_t pixel_count() const { return uint64_t{width_} * height_; }
    PixFormat format() const { return format_; }

    uint8_t* data() { return rgba_.data(); }
    const uint8_t* data() const { return rgba_.data(); }
    const std::vector<uint8_t>& rgba() const { return rgba_; }
    uint8_t* row(uint32_t y) { return rgba_.data() + size_t{y} * width_ * 4; }
    const uint8_t* row(uint32_t y) const { return rgba_.data() + size_t{y} * width_ * 4; }

    // The colour drawing operations use when given none. A new image's pen
    // holds 255 in each 16-bit component.
    const Color& pen() const { return pen_; }
    void set_pen(const Color& pen) { pen_ = pen; }

    // nullopt for a closed image, which is stored as the undefined value.
    std::optional<Image> to_image() const;

    // Two open images: same size and bytes; two closed ones: equal.
    friend bool operator==(const Pix& a, const Pix& b);

private:
    Pix(uint32_t width, uint32_t height, std::vector<uint8_t> rgba, PixFormat format)
        : width_(width), height_(height), rgba_(std::move(rgba)), format_(format) {}

    uint32_t width_ = 0;
    uint32_t height_ = 0;
    std::vector<uint8_t> rgba_;
    PixFormat format_ = PixFormat::png;
    Color pen_{255, 255, 255, 255};
    bool open_ = true;
};

// A zero-filled buffer of width * height * 4 bytes (empty for 0 pixels);
// nullopt beyond kMaxPixels or when it cannot be allocated.
std::optional<std::vector<uint8_t>> pix_allocate(uint64_t width, uint64_t height);

// Opaque white; nullopt for 0 pixels or when the buffer cannot be had.
std::optional<Pix> pix_blank(uint32_t width, uint32_t height);
// Sizes rounded to nearest (floor(v + 1/2)) and required to lie in
// 1..65535; the height defaults to the width.
std::optional<Pix> pix_new(double width, std::optional<double> height = std::nullopt);

// "#pix#", or "#pix (closed)#".
std::string pix_printed(const Pix& pix);
// "#color r=255, g=255, b=255, a=255#": the 8-bit views, three digits each.
std::string color_printed(const Color& color);

// Serialized form: 14 00, width and height (32-bit little-endian), the RGBA
// bytes; a closed image is the undefined value (00 00). nullopt when the
// image is too large for the form's 32-bit lengths.
size_t pix_serialized_size(const Pix& pix);
std::optional<std::string> pix_serialize(const Pix& pix);
// An image from its serialized form; nullopt for the undefined value, a
// colour or damaged bytes.
std::optional<Pix> pix_deserialize(std::string_view bytes);
// Serialized colour: 14 01, then alpha, red, green, blue (16-bit LE).
std::string color_serialize(const Color& color);
std::optional<Color> color_deserialize(std::string_view bytes);

// Components 0..255 each; alpha opaque when omitted.
std::optional<Color> color_new(int64_t red, int64_t green, int64_t blue,
                               std::optional<int64_t> alpha = std::nullopt);

// The 8-bit views of a colour, or of the image's pen when no colour is
// given; nullopt when the image is closed or neither is given.
struct Color8 {
    uint8_t red, green, blue, alpha;
    friend bool operator==(const Color8&, const Color8&) = default;
};
std::optional<Color8> color_parts8(const Color* color, const Pix* pix);

// sum(299 R + 587 G + 114 B) / (1000 * pixels), exactly; nullopt for a
// closed image or one without pixels.
std::optional<Rational> pix_mean_luminance(const Pix& pix);

// The sums behind pix_mean_luminance and pix_luminance_deviation, taken a
// pixel at a time, so that a file can be measured row by row as it is
// decoded instead of being held whole. mean() and deviation() give what the
// two functions give for an image of the pixels added; nullopt before any.
class LuminanceSums {
public:
    void add(uint8_t red, uint8_t green, uint8_t blue) {
        const uint32_t weighted = 299u * red + 587u * green + 114u * blue;
        const uint32_t y = (weighted + 500u) / 1000u;
        ++pixels_;
        weighted_ += weighted;  // at most 255000 a pixel: no overflow below 7e13 pixels
        s1_ += y;
        s2_ += uint64_t{y} * y;  // at most 65025 a pixel
    }
    // width pixels of 'step' bytes each, R, G, B first.
    void add_row(const uint8_t* row, size_t width, size_t step) {
        for (size_t x = 0; x < width; ++x, row += step)
            add(row[0], row[1], row[2]);
    }
    uint64_t pixels() const { return pixels_; }
    std::optional<Rational> mean() const;
    std::optional<Rational> deviation() const;

private:
    uint64_t pixels_ = 0;
    uint64_t weighted_ = 0;
    uint64_t s1_ = 0;
    uint64_t s2_ = 0;
};

// The standard deviation of Y = (299 R + 587 G + 114 B + 500) div 1000 over
// the pixels (the report's contrast). When the variance is the square of a
// rational the result is that exact root. Otherwise the root is irrational
// and the result is it truncated to kDeviationDigits decimals: since every
// rounding boundary with fewer digits is itself a multiple of
// 10^-kDeviationDigits, rounding the result to any number of decimals below
// kDeviationDigits gives exactly what rounding the true root would.
// nullopt for a closed image or one without pixels.
inline constexpr unsigned kDeviationDigits = 64;
std::optional<Rational> pix_luminance_deviation(const Pix& pix);

// The text in the built-in 8x8 font: one 8 x 8 cell per byte (glyph
// byte mod 128), black opaque on a fully transparent background. nullopt
// for an empty text or one too long to allocate.
std::optional<Pix> pix_text(std::string_view text);

// Copies the source's RGBA bytes (alpha too, no blending) into the
// destination with the source's top left corner at (round(x), round(y)),
// clipped to the destination; a negative x or y skips that many source
// columns or rows. Fails when the two are the same image, either is closed
// or x or y is not a number; a copy that falls wholly outside succeeds.
[[nodiscard]] bool pix_blit(Pix& destination, double x, double y, const Pix& source);

// Every pixel whose R, G and B equal the key's gets alpha 0, every other
// alpha 255. The key is the colour's 8-bit view, or the image's pen when no
// colour is given. Fails for a closed image.
[[nodiscard]] bool pix_color_key(Pix& pix, const Color* key = nullptr);

}  // namespace quarvelin
