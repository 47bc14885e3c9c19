/*
 * Implements the Pix image value and its helpers: bounded allocation, construction, moving and
 * closing, conversion to the settings codec's Image and its bytes, colours and their 8-bit views,
 * luminance statistics, 8x8 text, blitting and colour keying. pix_blank and copy_of_rgba get their
 * buffers from pix_allocate, which enforces kMaxPixels. A closed image has width and height 0 and
 * an empty buffer, and the drawing and measuring functions refuse it.
 */
#include "image/pix.h"

#include "image/font8x8.h"
#include "settings/encoded_value.h"

#include <cmath>
#include <cstring>
#include <new>

namespace quarvelin {

// The fallback return covers a byte outside the four enumerators, which also reads as "png".
std::string_view pix_format_name(PixFormat format) {
    switch (format) {
    case PixFormat::png:
        return "png";
    case PixFormat::jpeg:
        return "jpeg";
    case PixFormat::pnm:
        return "pnm";
    case PixFormat::gif:
        return "gif";
    }
    return "png";
}

std::optional<std::vector<uint8_t>> pix_allocate(uint64_t width, uint64_t height) {
    // This test is the overflow-free form of width * height > kMaxPixels. For example, width 2^14
    // and height 2^14 + 1 is refused, since 2^28 / 2^14 = 2^14. A zero width passes with any
    // height and yields an empty vector.
    if (width != 0 && height > kMaxPixels / width)
        return std::nullopt;
    try {
        // The vector value-initializes its bytes, so the buffer starts zero-filled. A bad_alloc
        // becomes nullopt instead of escaping.
        return std::vector<uint8_t>(static_cast<size_t>(width * height * 4));
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

std::optional<Pix> Pix::from_rgba(uint32_t width, uint32_t height, std::vector<uint8_t> rgba,
                                  PixFormat format) {
    // Both tests together demand exactly 4 bytes a pixel. Division alone would accept 9 bytes for
    // 2 pixels.
    if (rgba.size() / 4 != uint64_t{width} * height || rgba.size() % 4 != 0)
        return std::nullopt;
    return Pix(width, height, std::move(rgba), format);
}

std::optional<Pix> Pix::copy_of_rgba(uint32_t width, uint32_t height, const uint8_t* rgba) {
    auto buffer = pix_allocate(width, height);
    if (!buffer)
        return std::nullopt;
    // memcpy is skipped for 0 pixels, so rgba may then be null.
    if (!buffer->empty())
        std::memcpy(buffer->data(), rgba, buffer->size());
    return Pix(width, height, std::move(*buffer), PixFormat::png);
}

std::optional<Pix> Pix::from_image(const Image& image) {
    return from_rgba(image.width, image.height, image.rgba);
}

// The move constructor also lands here, after default member initialisation. Closing the source
// afterwards empties its buffer and marks it closed. Its pen is left as it was.
Pix& Pix::operator=(Pix&& other) noexcept {
    if (this != &other) {
        width_ = other.width_;
        height_ = other.height_;
        rgba_ = std::move(other.rgba_);
        format_ = other.format_;
        pen_ = other.pen_;
        open_ = other.open_;
        other.close();
    }
    return *this;
}

void Pix::close() {
    // Swapping with a temporary releases the capacity, which clear() would keep.
    std::vector<uint8_t>().swap(rgba_);
    width_ = 0;
    height_ = 0;
    open_ = false;
}

std::optional<Image> Pix::to_image() const {
    if (!open_)
        return std::nullopt;
    return Image{width_, height_, rgba_};
}

bool operator==(const Pix& a, const Pix& b) {
    // A closed image equals only another closed one. Format and pen are never compared.
    if (!a.open_ || !b.open_)
        return a.open_ == b.open_;
    if (&a == &b)
        return true;
    return a.width_ == b.width_ && a.height_ == b.height_ && a.rgba_ == b.rgba_;
}

std::optional<Pix> pix_blank(uint32_t width, uint32_t height) {
    if (width == 0 || height == 0)
        return std::nullopt;
    auto buffer = pix_allocate(width, height);
    if (!buffer)
        return std::nullopt;
    // 255 in every byte gives white with alpha 255. Zero sizes were refused above, so the buffer
    // is not empty.
    std::memset(buffer->data(), 255, buffer->size());
    return Pix::from_rgba(width, height, std::move(*buffer));
}

namespace {

// floor(v + 1/2) when that lies in 1..65535.
std::optional<uint32_t> image_side(double v) {
    // For example, 0.5 gives 1, 0.49 gives 0 (refused) and 65535.4 gives 65535. A NaN fails both
    // comparisons, so the negated test refuses it too.
    double rounded = std::floor(v + 0.5);
    if (!(rounded >= 1 && rounded <= 65535))
        return std::nullopt;
    return static_cast<uint32_t>(rounded);
}

}  // namespace

std::optional<Pix> pix_new(double width, std::optional<double> height) {
    auto w = image_side(width);
    auto h = image_side(height.value_or(width));
    if (!w || !h)
        return std::nullopt;
    return pix_blank(*w, *h);
}

std::string pix_printed(const Pix& pix) { return pix.is_open() ? "#pix#" : "#pix (closed)#"; }

std::string color_printed(const Color& color) { return printed(SettingValue(color)); }

size_t pix_serialized_size(const Pix& pix) {
    // The undefined value takes 2 bytes. An open image takes 2 tag bytes, two 4-byte sides and 4
    // bytes a pixel.
    if (!pix.is_open())
        return 2;
    return 10 + static_cast<size_t>(pix.pixel_count()) * 4;
}

std::optional<std::string> pix_serialize(const Pix& pix) {
    std::string out;
    auto image = pix.to_image();
    bool ok = image ? serialize_value(SettingValue(std::move(*image)), out)
                    : serialize_value(SettingValue(Undefined{}), out);
    if (!ok)
        return std::nullopt;
    return out;
}

std::optional<Pix> pix_deserialize(std::string_view bytes) {
    auto value = deserialize_value(bytes);
    if (!value)
        return std::nullopt;
    // get<Image> yields null for any other value, such as a colour or the undefined value.
    const Image* image = value->get<Image>();
    if (!image)
        return std::nullopt;
    return Pix::from_image(*image);
}

std::string color_serialize(const Color& color) {
    std::string out;
    // A colour always fits its fixed ten bytes.
    (void)serialize_value(SettingValue(color), out);
    return out;
}

std::optional<Color> color_deserialize(std::string_view bytes) {
    auto value = deserialize_value(bytes);
    if (!value || !value->is<Color>())
        return std::nullopt;
    return *value->get<Color>();
}

std::optional<Color> color_new(int64_t red, int64_t green, int64_t blue, std::optional<int64_t> alpha) {
    auto in_range = [](int64_t v) { return v >= 0 && v <= 255; };
    if (!in_range(red) || !in_range(green) || !in_range(blue) || (alpha && !in_range(*alpha)))
        return std::nullopt;
    Color c = Color::from8(static_cast<uint8_t>(red), static_cast<uint8_t>(green),
                           static_cast<uint8_t>(blue));
    // Multiplying by 257 spreads 0..255 over 0..65535: 255 gives 65535 and 128 gives 32896.
    if (alpha)
        c.alpha = static_cast<uint16_t>(*alpha * 257);
    return c;
}

std::optional<Color8> color_parts8(const Color* color, const Pix* pix) {
    const Color* source = color;
    if (!source) {
        if (!pix || !pix->is_open())
            return std::nullopt;
        source = &pix->pen();
    } else if (pix && !pix->is_open()) {
        return std::nullopt;
    }
    return Color8{source->red8(), source->green8(), source->blue8(), source->alpha8()};
}

namespace {

LuminanceSums sums_of(const Pix& pix) {
    LuminanceSums sums;
    for (uint32_t y = 0; y < pix.height(); ++y)
        sums.add_row(pix.row(y), pix.width(), 4);
    return sums;
}

}  // namespace

std::optional<Rational> pix_mean_luminance(const Pix& pix) {
    if (!pix.is_open() || pix.pixel_count() == 0)
        return std::nullopt;
    return sums_of(pix).mean();
}

std::optional<Rational> pix_luminance_deviation(const Pix& pix) {
    if (!pix.is_open() || pix.pixel_count() == 0)
        return std::nullopt;
    return sums_of(pix).deviation();
}

std::optional<Rational> LuminanceSums::mean() const {
    if (pixels_ == 0)
        return std::nullopt;
    // The weighted sum is kept unrounded, so the mean is exact. One white pixel gives 255000 /
    // 1000 = 255.
    return Rational(mpq_class(mpz_class(static_cast<unsigned long>(weighted_)),
                              mpz_class(static_cast<unsigned long>(pixels_)) * 1000));
}

std::optional<Rational> LuminanceSums::deviation() const {
    if (pixels_ == 0)
        return std::nullopt;
    // variance = (n S2 - S1^2) / n^2, so the deviation is sqrt(n S2 - S1^2) / n.
    const mpz_class count(static_cast<unsigned long>(pixels_));
    const mpz_class sum1(static_cast<unsigned long>(s1_));
    // By Cauchy–Schwarz, n S2 - S1^2 is never negative. Two pixels with Y 0 and 2 give 2 * 4 - 2^2
    // = 4.
    const mpz_class scaled = count * mpz_class(static_cast<unsigned long>(s2_)) - sum1 * sum1;
    mpz_class root;
    // For a perfect square the deviation is exactly root / n. In the example, 2 / 2 = 1.
    if (mpz_perfect_square_p(scaled.get_mpz_t())) {
        mpz_sqrt(root.get_mpz_t(), scaled.get_mpz_t());
        return Rational(mpq_class(root, count));
    }
    mpz_class ten_k;
    mpz_ui_pow_ui(ten_k.get_mpz_t(), 10, kDeviationDigits);
    // Scaling by 10^(2k) lets the integer root carry k decimals. Dividing that floor by n with
    // floor equals floor(sqrt(scaled) * 10^k / n). For Y values 0, 0, 1, scaled is 2, which gives
    // sqrt(2)/3 ≈ 0.4714 truncated.
    mpz_class widened = scaled * ten_k * ten_k;
    mpz_sqrt(root.get_mpz_t(), widened.get_mpz_t());  // floor(sqrt(scaled) * 10^k)
    mpz_class digits = root / count;                    // floor(deviation * 10^k)
    return Rational(mpq_class(digits, ten_k));
}

std::optional<Pix> pix_text(std::string_view text) {
    // The limit keeps text.size() * 8 within uint32_t for the width.
    if (text.empty() || text.size() > UINT32_MAX / 8)
        return std::nullopt;
    auto pix = pix_blank(static_cast<uint32_t>(text.size() * 8), 8);
    if (!pix)
        return std::nullopt;
    for (size_t index = 0; index < text.size(); ++index) {
        const uint8_t* glyph = font8x8_glyph(static_cast<uint8_t>(text[index]) % 128);
        for (uint32_t r = 0; r < 8; ++r) {
            uint8_t* px = pix->row(r) + index * 8 * 4;
            // Bit 7 is each glyph row's leftmost pixel. Clear bits keep pix_blank's white colour
            // and only become transparent.
            for (int bit = 7; bit >= 0; --bit, px += 4) {
                if (glyph[r] & (1u << bit)) {
                    px[0] = px[1] = px[2] = 0;
                    px[3] = 255;
                } else {
                    px[3] = 0;
                }
            }
        }
    }
    return pix;
}

namespace {

// Where a copy along one axis starts in the source and in the destination,
// and how long it is; nullopt when nothing is copied.
struct Span {
    uint32_t from, to, length;
};

// An `at` beyond the last destination pixel copies nothing. The rounding is half up: 2.5 starts at
// 3, and -1.4 skips 1 source pixel (trunc 1.9). -0.3 skips none.
std::optional<Span> blit_span(double at, uint32_t source_size, uint32_t destination_size) {
    if (destination_size == 0 || source_size == 0 || at > double(destination_size) - 1)
        return std::nullopt;
    uint32_t from = 0, to = 0;
    if (at < 0) {
        double skip = std::trunc(-at + 0.5);
        // This also catches -infinity, because the skip becomes infinite.
        if (skip >= source_size)
            return std::nullopt;
        from = static_cast<uint32_t>(skip);
    } else {
        to = static_cast<uint32_t>(std::trunc(at + 0.5));
    }
    // For source 10, destination 8 and `at` 3, the copy starts at 3 and is min(10, 5) = 5 long.
    uint32_t length = std::min(source_size - from, destination_size - to);
    if (length == 0)
        return std::nullopt;
    return Span{from, to, length};
}

}  // namespace

bool pix_blit(Pix& destination, double x, double y, const Pix& source) {
    // Blitting an image into itself would make memcpy copy between overlapping rows of one buffer.
    if (&destination == &source || !destination.is_open() || !source.is_open() || std::isnan(x) ||
        std::isnan(y))
        return false;
    auto columns = blit_span(x, source.width(), destination.width());
    auto rows = blit_span(y, source.height(), destination.height());
    // A copy that misses the destination counts as success with nothing changed.
    if (!columns || !rows)
        return true;
    for (uint32_t r = 0; r < rows->length; ++r)
        std::memcpy(destination.row(rows->to + r) + size_t{columns->to} * 4,
                    source.row(rows->from + r) + size_t{columns->from} * 4, size_t{columns->length} * 4);
    return true;
}

bool pix_color_key(Pix& pix, const Color* key) {
    // This refuses a closed image and falls back to the pen when no key is given.
    auto parts = color_parts8(key, &pix);
    if (!parts)
        return false;
    uint8_t* p = pix.data();
    for (uint64_t i = 0, n = pix.pixel_count(); i < n; ++i, p += 4)
        p[3] = (p[0] == parts->red && p[1] == parts->green && p[2] == parts->blue) ? 0 : 255;
    return true;
}

}  // namespace quarvelin
