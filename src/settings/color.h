// A colour as the settings keep it: 16-bit components. 8-bit components
// become 16-bit ones by v * 257; the 8-bit view of s is (s + 128) / 257.
#pragma once

#include <cstdint>

namespace quarvelin {

struct Color {
    uint16_t red = 0;
    uint16_t green = 0;
    uint16_t blue = 0;
    uint16_t alpha = 65535;

    static constexpr Color from8(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
        return Color{static_cast<uint16_t>(r * 257), static_cast<uint16_t>(g * 257),
                     static_cast<uint16_t>(b * 257), static_cast<uint16_t>(a * 257)};
    }
    static constexpr uint8_t to8(uint16_t s) { return static_cast<uint8_t>((s + 128) / 257); }
    constexpr uint8_t red8() const { return to8(red); }
    constexpr uint8_t green8() const { return to8(green); }
    constexpr uint8_t blue8() const { return to8(blue); }
    constexpr uint8_t alpha8() const { return to8(alpha); }

    // Colours compare by red, green and blue; alpha is not compared.
    friend constexpr bool operator==(const Color& a, const Color& b) {
        return a.red == b.red && a.green == b.green && a.blue == b.blue;
    }
};

}  // namespace quarvelin
