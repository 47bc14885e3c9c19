// The FLV walker over a file, complete or not, extracting or not (the mode
// comes from the input's last byte, see fuzz_input.h).
#include "analysis/flv_walker.h"
#include "fuzz_input.h"

using namespace quarvelin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz::walk_input(data, size, "input.flv", [](FileReader& file, const fuzz::WalkMode& mode) {
        const auto options = mode.walk_options<FlvWalkOptions>();
        FileinfoFlv info;
        (void)parse_flv(file, options, info);
        if (info.aud && info.aud->has_output())
            (void)info.aud->flush_output();
        (void)parse_flv_clean(info);
    });
}
