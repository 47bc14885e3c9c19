// The built-in 8x8 font of the image text: 128 glyphs indexed by character
// code, one byte per row from the top, the most significant bit leftmost.
#pragma once

#include <cstdint>

namespace quarvelin {

// The eight rows of glyph code (0..127).
const uint8_t* font8x8_glyph(uint8_t code);

}  // namespace quarvelin
