#include "image/image_file.h"

#include "image/jpeg_file.h"

#include <cstdio>
#include <memory>

namespace quarvelin {

std::optional<Pix> pix_load(const std::string& path) {
    // The readers in turn; the first that accepts the file decides the
    // image's format. There are no readers for "pnm" and "gif".
    if (auto pix = png_load(path))
        return pix;
    return jpeg_load(path);
}

std::optional<PixProbe> pix_probe_file(const std::string& path) {
    if (auto probe = png_probe(path))
        return probe;
    return jpeg_probe(path);
}

std::optional<FileinfoPix> pix_file_info(const std::string& path) {
    // Measured as it is decoded, the readers in pix_load's order: the same
    // figures as from the loaded image, without holding more than a few rows.
    auto measure = png_measure(path);
    if (!measure)
        measure = jpeg_measure(path);
    if (!measure)
        return std::nullopt;
    FileinfoPix info;
    info.format = std::string(pix_format_name(measure->format));
    info.width = measure->width;
    info.height = measure->height;
    info.mean_luminance = measure->sums.mean();
    info.luminance_deviation = measure->sums.deviation();
    return info;
}

std::optional<Pix> pix_from_jpeg_bytes(const std::vector<uint8_t>& bytes, std::optional<size_t> n) {
    size_t length = n ? std::min(*n, bytes.size()) : bytes.size();
    if (length == 0)
        return std::nullopt;
    return jpeg_load_memory(bytes.data(), length);
}

bool pix_save_png(const Pix& pix, const std::string& path) { return png_save(pix, path); }

bool pix_save_jpeg(const Pix& pix, const std::string& path, int quality) {
    return jpeg_save(pix, path, quality);
}

bool pix_save_ppm(const Pix& pix, const std::string& path) {
    if (!pix.is_open() || pix.pixel_count() == 0)
        return false;
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
    if (!file)
        return false;
    if (std::fprintf(file.get(), "P6\n%u %u\n255\n", pix.width(), pix.height()) < 0)
        return false;
    std::vector<uint8_t> row(size_t{pix.width()} * 3);
    for (uint32_t y = 0; y < pix.height(); ++y) {
        const uint8_t* from = pix.row(y);
        for (uint32_t x = 0; x < pix.width(); ++x) {
            row[x * 3] = from[x * 4];
            row[x * 3 + 1] = from[x * 4 + 1];
            row[x * 3 + 2] = from[x * 4 + 2];
        }
        if (std::fwrite(row.data(), 1, row.size(), file.get()) != row.size())
            return false;
    }
    return std::fclose(file.release()) == 0;
}

}  // namespace quarvelin
