// The x264 log reader: the text's summary lines, and the file read by path.
#include "analysis/x264_log.h"
#include "fuzz_input.h"

using namespace quarvelin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::ScratchFile scratch("x264.log");
    (void)x264_log_summary(std::string_view(reinterpret_cast<const char*>(data), size));
    (void)parse_x264_log(scratch.write(data, size));
    return 0;
}
