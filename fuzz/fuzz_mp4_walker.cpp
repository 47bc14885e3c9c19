// The MP4 walker over a file, complete or not, extracting or not (the mode
// comes from the input's last byte, see fuzz_input.h).
#include "analysis/mp4_walker.h"
#include "fuzz_input.h"

using namespace quarvelin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz::walk_input(data, size, "input.mp4", [](FileReader& file, const fuzz::WalkMode& mode) {
        const auto options = mode.walk_options<Mp4WalkOptions>();
        FileinfoMp4 info;
        (void)parse_mp4(file, options, info);
        if (info.extraction)
            (void)info.extraction->flush_output();
        (void)parse_mp4_clean(info);
    });
}
