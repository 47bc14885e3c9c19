// Image loading: a file through the PNG and JPEG readers (probe, load and
// the analysis' measurements), and the bytes as a JPEG in memory through the
// codec with a reduced size and a region.
#include "fuzz_input.h"
#include "image/image_file.h"
#include "image/jpeg_codec.h"
#include "image/jpeg_file.h"

#include <zlib.h>

#include <cstring>
#include <vector>

using namespace quarvelin;

namespace {

// libpng refuses a critical chunk whose CRC is wrong, which would stop the
// mutator at the first changed byte of IHDR or IDAT: the CRCs of a PNG input
// are recomputed, so the damage reaches the reader's checks.
std::vector<uint8_t> with_png_crcs(const uint8_t* data, size_t size) {
    std::vector<uint8_t> b(data, data + size);
    if (size < 8 || std::memcmp(data, "\x89PNG", 4) != 0)
        return b;
    size_t at = 8;
    while (at + 12 <= b.size()) {
        uint32_t length = uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
        if (length > b.size() - at - 12)
            break;
        uint32_t crc = static_cast<uint32_t>(crc32(0, b.data() + at + 4, length + 4));
        for (int k = 0; k < 4; ++k)
            b[at + 8 + length + k] = static_cast<uint8_t>(crc >> (24 - 8 * k));
        at += 12 + length;
    }
    return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    static fuzz::ScratchFile scratch("input.img");
    const std::vector<uint8_t> bytes = with_png_crcs(input, size);
    const uint8_t* data = bytes.data();
    const std::string& path = scratch.write(data, size);
    (void)pix_probe_file(path);
    (void)pix_file_info(path);
    (void)jpeg_load_memory(data, size);
    if (auto codec = JpegCodec::open_memory(data, size)) {
        (void)codec->comment();
        (void)codec->thumbnail_info();
        const int w = codec->source_width(), h = codec->source_height();
        codec->set_size(std::max(1, w / 3), std::max(1, h / 5));
        (void)codec->pixels(-2, -2, 9, 9);
        (void)codec->pixels_rgb(1, 1, 4, 4);
    }
    return 0;
}
