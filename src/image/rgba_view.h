// Pixels held elsewhere (a widget's picture, an image's buffer) for code
// that draws into them in place.
#pragma once

#include "image/pix.h"

#include <cstddef>
#include <cstdint>

namespace quarvelin {

// width x height RGBA pixels whose rows start stride bytes apart.
struct RgbaView {
    uint8_t* data = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
    size_t stride = 0;
};

inline RgbaView rgba_view(Pix& pix) { return RgbaView{pix.data(), pix.width(), pix.height(), size_t{pix.width()} * 4}; }

}  // namespace quarvelin
