// Image loading: a file through the PNG and JPEG readers (probe, load and
// the analysis' measurements), and the bytes as a JPEG in memory through the
// codec with a reduced size and a region.
#include "fuzz_input.h"
#include "image/image_file.h"
#include "image/jpeg_codec.h"
#include "image/jpeg_file.h"

using namespace quarvelin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::ScratchFile scratch("input.img");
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
