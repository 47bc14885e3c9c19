// Area-averaging resampling: every destination pixel is the exact average
// of the source area it covers, rounded to nearest.
#pragma once

#include "image/pix.h"

#include <optional>

namespace quarvelin {

// Fills the destination from the source. Fails unless both are open and
// have pixels, and when the index tables cannot be allocated.
[[nodiscard]] bool pix_resample(const Pix& source, Pix& destination);

// With a height: a new pix_new(size, height) resampled from the image.
// Without: size (rounded, 1..65535) becomes the longer side and the other
// is (other * size + longer div 2) div longer. nullopt when a side comes
// out 0 or anything fails.
std::optional<Pix> pix_scale(const Pix& pix, double size, std::optional<double> height = std::nullopt);

// The target of a scaling that keeps the aspect: size on the longer side.
// nullopt when the other side comes out 0.
struct PixSize {
    uint32_t width, height;
};
std::optional<PixSize> pix_scaled_size(uint32_t width, uint32_t height, uint32_t size);

}  // namespace quarvelin
