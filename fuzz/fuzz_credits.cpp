// The frame search and the credits detection over frame records made from
// the input: two bytes a frame (type and quantiser), the record count grown
// past the 4500 frames below which no credits are looked for.
#include "fuzz_input.h"
#include "streams/credits.h"

using namespace quarvelin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 8)
        return 0;
    Vid vid(stdin);
    const size_t frames = 4500 + (data[0] | data[1] << 8) % 8000;
    const uint8_t* body = data + 8;
    const size_t n = size - 8;
    for (size_t i = 0; i < frames; ++i) {
        const uint8_t type = n ? body[(2 * i) % n] : 0;
        const uint8_t quant = n ? body[(2 * i + 1) % n] : 0;
        vid.add_frame(static_cast<VidCodec>(data[2] % 4), type % kFrameTypeCount,
                      static_cast<int8_t>(quant) * (data[3] % 4));
    }
    (void)vid_credits_start(vid);
    (void)vid_credits_end(vid);
    FrameSearch s{data[4] * 17, data[5], data[6] * 1000, data[7] % 64, 0, 40, std::nullopt};
    (void)vid_search_forward(vid, s);
    s.type = data[7] % 8;
    (void)vid_search_backward(vid, s);
    return 0;
}
