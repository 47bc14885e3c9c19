// The Matroska walker over a file, complete or not, extracting or not (the
// mode comes from the input's last byte, see fuzz_input.h).
#include "analysis/mkv_walker.h"
#include "fuzz_input.h"

using namespace quarvelin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz::walk_input(data, size, "input.mkv", [](FileReader& file, const fuzz::WalkMode& mode) {
        const auto options = mode.walk_options<MkvWalkOptions>();
        FileinfoMkv info;
        if (parse_mkv(file, options, info))
            mkv_finish(info);
        if (auto* aud = info.extraction_aud())
            (void)aud->flush_output();
        (void)parse_mkv_clean(info);
    });
}
