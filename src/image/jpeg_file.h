// JPEG files as images: reading through the JPEG codec, writing through
// libjpeg directly.
#pragma once

#include "image/pix.h"
#include "image/png_file.h"

#include <optional>
#include <string>

namespace quarvelin {

// Full size, R, G, B and alpha 255. nullopt when the codec cannot open or
// decode the file (a JPEG narrower or lower than 2 pixels among them).
std::optional<Pix> jpeg_load(const std::string& path);
std::optional<Pix> jpeg_load_memory(const uint8_t* bytes, size_t length);
std::optional<PixProbe> jpeg_probe(const std::string& path);
// The file decoded as jpeg_load decodes it (the same files refused, the same
// pixels), a few rows at a time.
std::optional<PixMeasure> jpeg_measure(const std::string& path);
[[nodiscard]] bool jpeg_save(const Pix& pix, const std::string& path, int quality);

}  // namespace quarvelin
