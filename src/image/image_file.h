// Image files: loading a file as an image (PNG, then JPEG), the still-image
// facts the analysis reports, and writing images as PNG, JPEG or PPM.
#pragma once

#include "image/pix.h"
#include "image/png_file.h"

#include <optional>
#include <string>

namespace quarvelin {

// The image in the file, or nullopt when no reader accepts it. The format
// is the reader's ("png" or "jpeg").
std::optional<Pix> pix_load(const std::string& path);

// The size and format from the file's header alone (PNG, then JPEG).
std::optional<PixProbe> pix_probe_file(const std::string& path);

// The still-image result of an analysis.
struct FileinfoPix {
    std::string format;  // "png" or "jpeg"
    uint32_t width = 0;
    uint32_t height = 0;
    // The report's "Luminance" and "Contrast"; see pix_mean_luminance and
    // pix_luminance_deviation (the deviation rounds exactly to up to 63
    // decimals). Loaded images always have pixels, so both are set.
    std::optional<Rational> mean_luminance;
    std::optional<Rational> luminance_deviation;
};

// Measures the file as it is decoded (the figures of pix_load's image,
// without holding it); nullopt when the file is not an image the program
// reads.
std::optional<FileinfoPix> pix_file_info(const std::string& path);

// A JPEG held in memory: the first n bytes (all when n is omitted or
// larger). nullopt for n = 0 or a failed decode.
std::optional<Pix> pix_from_jpeg_bytes(const std::vector<uint8_t>& bytes,
                                       std::optional<size_t> n = std::nullopt);

// Writers. Each fails for a closed image; a file that fails after it was
// created is left behind.
[[nodiscard]] bool pix_save_png(const Pix& pix, const std::string& path);
// Quality 0..100 (75 by default); baseline, optimised Huffman tables,
// alpha dropped. Fails without creating the file for a quality above 100.
[[nodiscard]] bool pix_save_jpeg(const Pix& pix, const std::string& path, int quality = 75);
// Binary PPM ("P6"), alpha dropped.
[[nodiscard]] bool pix_save_ppm(const Pix& pix, const std::string& path);

}  // namespace quarvelin
