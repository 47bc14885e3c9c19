// PNG files through libpng: reading any PNG as 8-bit RGBA, probing its size,
// writing 8-bit RGBA.
#pragma once

#include "image/pix.h"

#include <optional>
#include <string>

namespace quarvelin {

struct PixProbe {
    uint32_t width = 0;
    uint32_t height = 0;
    PixFormat format = PixFormat::png;
};

// 16-bit samples are stripped to 8 bits, palettes and grey expanded to RGB.
// Images without an alpha channel load fully opaque: a transparency chunk
// does not become alpha. nullopt for anything that is not a readable PNG
// or that holds more than kMaxPixels pixels.
std::optional<Pix> png_load(const std::string& path);
// The header's size, without decoding the image.
std::optional<PixProbe> png_probe(const std::string& path);

// An image file measured as it is decoded: its size and format and the
// luminance sums of its pixels.
struct PixMeasure {
    uint32_t width = 0;
    uint32_t height = 0;
    PixFormat format = PixFormat::png;
    LuminanceSums sums;
};
// The file read as png_load reads it (the same files refused, the same
// pixels), one row at a time: memory stays at a row whatever the size.
std::optional<PixMeasure> png_measure(const std::string& path);
// 8-bit RGBA, compression level 9, not interlaced. A file that fails after
// it was created is left behind.
[[nodiscard]] bool png_save(const Pix& pix, const std::string& path);

}  // namespace quarvelin
